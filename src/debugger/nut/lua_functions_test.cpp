/*
 * Runs short Lua scripts against a real CPU state cell and UI record and checks both the text they
 * return and what they leave behind. The key functions act during the call and put their events
 * into the CPU's key queue, while the module functions yield a command whose callback the fixture
 * calls at once, with an executor that only records. Scripts pass the global `db` as the first
 * argument. A raised Lua error comes back from `run` as text starting with "error: ", so refusals
 * are compared as strings, together with a check that the queue or the command list stayed empty.
 */
#include "debugger/nut/lua_functions.hpp"

#include "common/file_io.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/lua/lua_test_support.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/key.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace pl = platform::lua;
using lua::test::run;

// Reduces a response to its kind, since a script can hand back only a Lua value for the test to
// compare.
std::string answerName(const kernel::interaction::Response& answer) {
  if (std::holds_alternative<kernel::interaction::RespDone>(answer.response))
    return "RespDone";
  return std::holds_alternative<kernel::interaction::NutRespModules>(answer.response)
             ? "NutRespModules"
             : "another response";
}

// The simulator's Lua functions as globals of a script instance, over a
// real CPU state and UI record; the module functions' commands are run as
// the kernel runs a `DoCallBack`, and answer the name of their response or
// their error.
class TargetLuaFunctions : public ::testing::Test {
protected:
  void SetUp() override {
    const CoreAccess core = [this] { return cpu; };
    const KeyEventHandler keyEvent = [this](std::int64_t code, simulator::KeyStatus status,
                                            std::uint64_t time) {
      return addKeyEvent(*ui, *cpu, noRunState, code, status, time);
    };
    const KeyPressHandler keyPress = [this](std::int64_t code, std::uint64_t hold) {
      return addKeyPressed(*ui, *cpu, noRunState, code, hold);
    };
    // The lambda copies `function`: the vector walked here is a temporary that ends with the loop,
    // while scripts call the function later.
    for (const lua::TargetFunction& function : targetLuaFunctions(core, keyEvent, keyPress))
      lua::test::define(state, function.name.c_str(), [this, function](lua_State* s) {
        return lua::targetFunction(function.name, function.signatures, context, s);
      });
    // Records the command and reports success without running it, so no module file or ROM page is
    // touched.
    const CommandExecutor doCommand = [this](const Command& command) {
      commands.push_back(command);
      return std::expected<void, std::string>();
    };
    for (const lua::AdaptedTargetFunction& function : targetLuaAdaptedFunctions(
             [](const std::string& name) { return name; }, doCommand, core, "/home/u"))
      lua::test::define(state, function.name.c_str(), [this, function](lua_State* s) {
        // Here the result is a command, not a count of Lua results. It has to hold a `DoCallBack`,
        // or the `std::get` below throws.
        const auto command = lua::targetFunction(function.name, function.signatures, context, s);
        const auto& call = std::get<kernel::interaction::DoCallBack>(command.command);
        const auto answer = call.callBack(nullptr, {}, call.arguments, {});
        pl::pushString(s, answer ? answerName(**answer) : "error: " + answer.error());
        // One value was pushed in either case, the response's name or the error text, and Lua
        // takes the count from this return.
        return 1;
      });
    // The scripts name `db` as a global, so it has to exist before the first call.
    run(state, "db = {}");
    // An earlier key event at 1 ms, cycle 7; the CPU is one second later,
    // its program waiting for a key.
    ui->modify([](UI record) {
      record._lastKeyTime = 1;
      record._lastKeyCycle = 7;
      record._keyClockTied = true;
      return record;
    });
    cpu->modify([](NutState cpuState) {
      // Exactly one second of cycles past the tied cycle 7, so a key pressed now is stamped 1 +
      // 1000 = 1001 ms.
      cpuState._cycles = 7 + cyclesPerSecond;
      cpuState._pers._keyboardIdle = true;
      return cpuState;
    });
  }

  // Sets the annunciators as a raw bit mask; the display stays off in a test that doesn't call
  // this.
  void displayOn(std::uint16_t annunciators) {
    cpu->modify([&](NutState cpuState) {
      cpuState._pers._lcd._lcdOn = true;
      cpuState._pers._lcd._annunciators = annunciators;
      return cpuState;
    });
  }

  // Returns a copy, so a test can go on reading it after the cell is released or the queue
  // replaced.
  std::vector<simulator::KeyEvent> keyQueue() {
    return cpu->with([](const NutState& s) { return *s._pers._keyQueue; });
  }

  std::shared_ptr<CPUStateCell> cpu = std::make_shared<CPUStateCell>(testing::newState());
  std::shared_ptr<UICell> ui = std::make_shared<UICell>(newUI(simulator::newLCD));
  KeyControl noRunState{};
  std::vector<Command> commands;
  lua::KeptLuaState instance = lua::test::scriptInstance();
  // Initialised from `instance`, as is `context`, so both must stay declared after it.
  lua_State* state = instance.luaState.get();
  lua::LuaCommandContext context{instance, nullptr, common::Language::C, DebuggerConfig{}};
};

// `pairs` visits keys in no fixed order, so they are sorted to give one comparable string.
constexpr const char* fieldsOf = R"(
  local t = readLCD(db)
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  table.sort(keys)
  return table.concat(keys, ","))";

TEST_F(TargetLuaFunctions, ReadLcdWhileOffHoldsOnlyTheSwitch) {
  EXPECT_EQ(run(state, fieldsOf), "on");
  EXPECT_EQ(run(state, "return tostring(readLCD(db).on)"), "false");
}

TEST_F(TargetLuaFunctions, ReadLcdWhileOnHoldsTextCodesAndTrimmedAnnunciators) {
  displayOn(0);
  EXPECT_EQ(run(state, fieldsOf), "annunciators,ascii,charCodes,on");
  // Gives the count of codes, the first code (32, a space), the number subtype of the last, and
  // the count of annunciators, which is 0 for an empty mask.
  EXPECT_EQ(run(state, "local t = readLCD(db) return #t.charCodes .. ' ' .. t.charCodes[1] .. ' ' "
                       ".. math.type(t.charCodes[12]) .. ' ' .. #t.annunciators"),
            "12 32 integer 0");
  EXPECT_EQ(run(state, "return readLCD(db).ascii"), std::string(12, ' '));
  // BAT (bit 11), "0" (bit 6) and ALPHA (bit 0).
  displayOn(0x800 | 0x040 | 0x001);
  // The names come from the highest bit to the lowest, so the mask 0x841 gives BAT before ALPHA.
  EXPECT_EQ(run(state, "return table.concat(readLCD(db).annunciators, '|')"), "BAT|0|ALPHA");
}

TEST_F(TargetLuaFunctions, KeyPressQueuesAPressAndAReleaseAHundredMillisecondsLater) {
  EXPECT_EQ(run(state, "local t = keyPress(db, 24) return math.type(t) .. ' ' .. t"),
            "integer 1001");
  const auto queued = keyQueue();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0]._keyCode, 24);
  EXPECT_EQ(queued[0]._keyStatus, simulator::KeyStatus::KeyPressed);
  EXPECT_EQ(queued[1]._keyStatus, simulator::KeyStatus::KeyReleased);
  // Queue times are not milliseconds: the 1000 ms hold in the next test spans 6786 units, so the
  // default 100 ms spans 678.6, cut to 678.
  EXPECT_EQ(queued[1]._keyTime - queued[0]._keyTime, 678u);
}

TEST_F(TargetLuaFunctions, KeyPressTakesAHoldTime) {
  EXPECT_EQ(run(state, "return keyPress(db, 24, 1000)"), "1001");
  const auto queued = keyQueue();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[1]._keyTime - queued[0]._keyTime, 6786u);
}

TEST_F(TargetLuaFunctions, KeyEventWithFalseQueuesARelease) {
  EXPECT_EQ(run(state, "keyEvent(db, 24, true, 10) keyEvent(db, 24, false, 20) return 'ok'"), "ok");
  const auto queued = keyQueue();
  ASSERT_EQ(queued.size(), 2u);
  // The third argument alone decides between press and release; both calls name the same key.
  EXPECT_EQ(queued[1]._keyStatus, simulator::KeyStatus::KeyReleased);
}

TEST_F(TargetLuaFunctions, CallsThatMatchNoOverloadAreRefused) {
  // In turn: a string for a code, one argument too many, a number for the boolean, a string for a
  // page, and a missing path.
  for (const char* call : {"keyPress(db, 'a')", "readLCD(db, 1)", "keyEvent(db, 24, 1, 2)",
                           "moduleDetach(db, 'x')", "moduleInsert(db)"})
    EXPECT_NE(run(state, call).find("argument count or type mismatch calling"), std::string::npos)
        << call;
  // 1.5 does match the overload, being a number, and fails only when it is converted to an
  // integer.
  EXPECT_EQ(run(state, "keyPress(db, 1.5)").rfind("error: ", 0), 0u)
      << "a number without an integer form is not truncated";
  EXPECT_TRUE(keyQueue().empty());
}

// A key code and a time are taken as the script wrote them: a number past
// 64 bits is not cut, a code that no key has and a negative time are
// refused, and nothing reaches the keyboard.
TEST_F(TargetLuaFunctions, KeyCodesAndTimesOutsideTheirRangeRaise) {
  struct Row {
    const char* call;
    const char* refusal; // null: the key is queued
  };
  // Several codes would turn into 0x32 if they were narrowed: 306 holds it in its low 8 bits,
  // 4294967346 in its low 32. `2^64 + 0x32` is a float sum, and floats just above 2^64 lie 4096
  // apart, so the 50 is lost and the refusal prints 2^64 itself.
  const Row rows[] = {
      {"keyPress(db, 24, 100)", nullptr},
      {"keyEvent(db, 24, true, 5)", nullptr},
      {"keyPress(db, 256 + 0x32, 100)", "no key of the calculator has code 306"},
      {"keyPress(db, 4294967296 + 0x32)", "no key of the calculator has code 4294967346"},
      {"keyPress(db, -1)", "no key of the calculator has code -1"},
      {"keyPress(db, 2^64 + 0x32)", "no key of the calculator has code 18446744073709551616"},
      {"keyEvent(db, 306, true, 5)", "no key of the calculator has code 306"},
      {"keyPress(db, 0x32, -1)", "hold time -1 is out of range (0 to 18446744073709551615)"},
      {"keyPress(db, 0x32, 2^64)",
       "hold time 18446744073709551616 is out of range (0 to 18446744073709551615)"},
      {"keyEvent(db, 0x32, true, -5)", "timestamp -5 is out of range (0 to 18446744073709551615)"},
      {"keyPress(db, 0x32, 0.5)", "integer expected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // Each row starts with an empty queue and an idle keyboard, or a key queued by an earlier row
    // would be counted for this one.
    cpu->modify([](NutState cpuState) {
      cpuState._pers._keyQueue = std::make_shared<const simulator::KeyQueue>();
      cpuState._pers._keyboardIdle = true;
      return cpuState;
    });
    // The appended `return` is reached only when the call did not raise.
    const std::string answer = run(state, std::string(row.call) + " return 'queued'");
    if (row.refusal) {
      EXPECT_NE(answer.find(row.refusal), std::string::npos) << answer;
      EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
      EXPECT_TRUE(keyQueue().empty());
    } else {
      EXPECT_EQ(answer, "queued");
      EXPECT_FALSE(keyQueue().empty());
    }
  }
}

// A page is read whole: a float past 64 bits is refused, not taken modulo
// 2^64; one without an integer value is no integer.
TEST_F(TargetLuaFunctions, ModuleDetachTakesThePageAsWritten) {
  struct Row {
    const char* page;
    const char* refusal;
  };
  const Row rows[] = {
      {"2^64", "page 18446744073709551616 is not a page (0 to 15)"},
      {"-2^64", "page -18446744073709551616 is not a page (0 to 15)"},
      {"1.5", "integer expected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    const std::string answer = run(state, "return moduleDetach(db, " + std::string(row.page) + ")");
    EXPECT_NE(answer.find(row.refusal), std::string::npos) << answer;
  }
  // The refusals came before the executor was called, so no command was recorded.
  EXPECT_TRUE(commands.empty());
  // `^` gives a float in Lua, so this passes 8.0, which is accepted because it has an integer
  // value.
  EXPECT_EQ(run(state, "return moduleDetach(db, 2^3)"), "RespDone");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<ModuleDetach>(commands[0]).page, 8);
}

TEST_F(TargetLuaFunctions, ModuleFunctionsBuildTheModuleCommands) {
  EXPECT_EQ(run(state, "return moduleInsert(db, '/m/x.mod')"), "RespDone");
  EXPECT_EQ(run(state, "return moduleDetach(db, 8)"), "RespDone");
  EXPECT_EQ(run(state, "return moduleList(db)"), "NutRespModules");
  // Three calls but two commands: `moduleList` answers without going through the executor.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(std::get<ModuleAttach>(commands[0]).path, "/m/x.mod");
  EXPECT_EQ(std::get<ModuleDetach>(commands[1]).page, 8);
}

} // namespace
} // namespace vornale::debugger::target::nut
