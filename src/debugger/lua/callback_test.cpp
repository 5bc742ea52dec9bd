#include "debugger/lua/callback.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/lua_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/core.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::lua::callback_test {
namespace {

namespace pl = platform::lua;
using namespace std::chrono_literals;
using kernel::interaction::LogError;

class CallBacks : public ::testing::Test {
protected:
  // The function that the chunk gives, kept with a table that the chunk
  // finds as the global `kept`.
  LuaCallBack keep(const std::string& function) {
    EXPECT_EQ(test::run(state, "kept = {name = 'the kept table'}"), "TypeNil");
    pl::getGlobal(state, "kept");
    EXPECT_TRUE(pl::loadText(state, "return " + function, "=f") && pl::protectedCall(state, 0, 1));
    const LuaCallBack callBack = addFunctionPointer(2, state)(instance);
    pl::pop(state, 2);
    return callBack;
  }

  bool hit(const LuaCallBack& callBack, std::int64_t number = 1) {
    return callBackLuaBreakpoint(config, callBack, logError, core, location, kernel::BPNo{number},
                                 stopAsked);
  }

  std::vector<std::string> reports() {
    const std::lock_guard lock(reportsLock);
    return reported;
  }

  KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  target::DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  target::Core core{};
  Location location = basicLocation(FullAddress{Address{0x1A2}, MemoryKind::Code, std::nullopt});
  std::mutex reportsLock;
  std::vector<std::string> reported;
  std::shared_ptr<SharedCell<LogError>> logError =
      std::make_shared<SharedCell<LogError>>([this](LuaId id, const std::string& text) {
        const std::lock_guard lock(reportsLock);
        reported.push_back(std::to_string(id.unLuaId) + " " + text);
      });
  std::atomic<bool> stopped{false};
  std::function<bool()> stopAsked = [this] { return stopped.load(); };
};

TEST_F(CallBacks, OnlyTheBooleanFalseDropsTheHit) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"function () return false end", false},   {"function () return true end", true},
      {"function () return nil end", true},      {"function () end", true},
      {"function () return 0 end", true},        {"function () return 'x' end", true},
      {"function () return false, 1 end", false}};
  for (const auto& [function, counts] : cases) {
    const LuaCallBack callBack = keep(function);
    const int height = pl::top(state);
    EXPECT_EQ(hit(callBack), counts) << function;
    EXPECT_EQ(pl::top(state), height) << function;
  }
}

TEST_F(CallBacks, SuccessiveCallsAnswerEachForItself) {
  const LuaCallBack callBack = keep("(function () local n = 0; return function () n = n + 1; "
                                    "if n == 1 then return 1 end; return false end end)()");
  EXPECT_TRUE(hit(callBack));
  EXPECT_FALSE(hit(callBack));
  EXPECT_EQ(pl::top(state), 0);
}

TEST_F(CallBacks, TheFunctionGetsTheKeptTableTheNumberAndTheLocation) {
  const LuaCallBack callBack =
      keep("function (d, bp) seen = table.concat({d.name, math.type(bp.number), bp.number, "
           "bp.location.formatted, bp.location.address, bp.location.memory, "
           "tostring(bp.location.filename), tostring(bp.location.type)}, ' ') end");
  EXPECT_TRUE(hit(callBack, 7));
  EXPECT_EQ(test::run(state, "return seen"),
            "the kept table integer 7 " +
                config.showFullAddress(common::options::Interpreter::MI, location.locAdr) +
                " 418 code nil nil");
}

TEST_F(CallBacks, AFailingFunctionIsReportedAndTheHitCounts) {
  const LuaCallBack callBack = keep("function () error('boom', 0) end");
  EXPECT_TRUE(hit(callBack));
  EXPECT_EQ(reports(), std::vector<std::string>{"1 Lua call error: boom"});
  EXPECT_EQ(pl::top(state), 0);
  EXPECT_TRUE(instance.luaLock->try_lock());
  instance.luaLock->unlock();
}

// A function that never returns ends once a stop is asked for, as a failed
// call: the hit counts, and the instance serves the next hit.
TEST_F(CallBacks, AStopAskedForInterruptsAFunctionThatNeverReturns) {
  const LuaCallBack looping = keep("function () while true do end end");
  stopped = true;
  EXPECT_TRUE(hit(looping));
  EXPECT_EQ(reports(), std::vector<std::string>{"1 Lua call error: interrupted Lua instance 1"});
  EXPECT_EQ(pl::top(state), 0);
  stopped = false;
  EXPECT_FALSE(hit(keep("function () for i = 1, 100000 do end return false end")));
}

TEST_F(CallBacks, ABreakpointCallWaitsForTheInstancesLock) {
  const LuaCallBack callBack = keep("function () return false end");
  std::unique_lock held(*instance.luaLock);
  auto call = std::async(std::launch::async, [&] { return hit(callBack); });
  EXPECT_EQ(call.wait_for(50ms), std::future_status::timeout);
  held.unlock();
  EXPECT_FALSE(call.get());
}

TEST_F(CallBacks, OnlyNumberedBreakpointsCarryLuaCallBacks) {
  const LuaCallBack callBack = keep("function () return false end");
  try {
    callBackLuaBreakpoint(config, callBack, logError, core, location, kernel::BPStep{}, stopAsked);
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("internal error: callBackLuaBreakpoint"))
        << failure.what();
  }
  EXPECT_EQ(pl::top(state), 0);
}

TEST_F(CallBacks, TheBreakCallBackBelongsToTheInstance) {
  const auto [owner, function] = luaBreakpointCallBack(config, keep("function () end"), logError);
  EXPECT_EQ(std::get<LuaOwner>(owner).instance->luaId, instance.luaId);
  EXPECT_TRUE(function(core, location, kernel::BPNo{1}, stopAsked));
}

// What the handler saw: its arguments' count, then each one's Lua type and
// text.
const char* const recorder =
    "function (...) local parts = {select('#', ...)}\n"
    "  for i = 2, select('#', ...) do local v = select(i, ...)\n"
    "    parts[#parts + 1] = (math.type(v) or type(v)) .. ':' .. tostring(v) end\n"
    "  seen = table.concat(parts, ' ') end";

TEST_F(CallBacks, ACommandHandlerGetsTheTableAndTheArgumentsInOrder) {
  const LuaCallBack callBack = keep(recorder);
  using Arguments = std::vector<CommandArgument>;
  const std::vector<std::pair<Arguments, std::string>> cases = {
      {{}, "1"},
      {{ArgInt{42}}, "2 integer:42"},
      {{ArgString{"a  b"}, ArgInt{-1}}, "3 string:a  b integer:-1"}};
  for (const auto& [arguments, expected] : cases) {
    const auto result = callBackLua(callBack, nullptr, {}, arguments, stopAsked);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, callBackSuccess());
    EXPECT_EQ(test::run(state, "return seen"), expected);
    EXPECT_EQ(pl::top(state), 0);
  }
  ASSERT_TRUE(
      callBackLua(callBack, nullptr, {}, {ArgString{std::string("a\0\xff", 3)}}, stopAsked));
  EXPECT_EQ(test::run(state, "return #select(2, string.match(seen, '(%S+) string:(.*)'))"), "3");
}

TEST_F(CallBacks, AFailingHandlerGivesItsErrorText) {
  for (const auto& [function, text] : std::vector<std::pair<std::string, std::string>>{
           {"function () error('boom', 0) end", "boom"}, {"function () error(12, 0) end", "12"}}) {
    const auto result = callBackLua(keep(function), nullptr, {}, {}, stopAsked);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), text);
    EXPECT_EQ(pl::top(state), 0);
    EXPECT_TRUE(instance.luaLock->try_lock());
    instance.luaLock->unlock();
  }
}

// A handler ends even in a loop that calls nothing, once its instance is
// stopped or once an interrupt waits behind its command; the instance
// serves the next command when only the interrupt came.
TEST_F(CallBacks, AHandlerThatNeverReturnsIsInterrupted) {
  const LuaCallBack looping = keep("function () while true do end end");
  const LuaCallBack counting = keep("function () for i = 1, 100000 do end end");
  stopped = true;
  const auto interrupted = callBackLua(looping, nullptr, {}, {}, stopAsked);
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error(), "interrupted Lua instance 1");
  EXPECT_EQ(pl::top(state), 0);
  stopped = false;
  EXPECT_TRUE(callBackLua(counting, nullptr, {}, {}, stopAsked));
  instance.luaStop->store(true);
  const auto stoppedInstance = callBackLua(looping, nullptr, {}, {}, stopAsked);
  ASSERT_FALSE(stoppedInstance);
  EXPECT_EQ(stoppedInstance.error(), "interrupted Lua instance 1");
  EXPECT_EQ(pl::top(state), 0);
}

// The kernel thread's view: a script of the instance holds its lock.
TEST_F(CallBacks, TheIssuersOwnInstanceRunsWithoutItsLockAnotherFindsItBusy) {
  const LuaCallBack callBack = keep(recorder);
  const std::lock_guard held(*instance.luaLock);
  const auto onKernelThread = [&](std::shared_ptr<const KeptLuaState> issuer) {
    return std::async(std::launch::async,
                      [&, issuer] { return callBackLua(callBack, issuer, {}, {}, stopAsked); })
        .get();
  };
  EXPECT_TRUE(onKernelThread(std::make_shared<const KeptLuaState>(instance)));
  for (const auto& issuer : {std::make_shared<const KeptLuaState>(test::scriptInstance(2)),
                             std::shared_ptr<const KeptLuaState>()}) {
    const auto busy = onKernelThread(issuer);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), "Lua instance 1 is busy");
  }
}

TEST_F(CallBacks, ArgumentsBeyondTheStacksRoomAreRefused) {
  const LuaCallBack callBack = keep(recorder);
  ASSERT_TRUE(
      callBackLua(callBack, nullptr, {}, std::vector<CommandArgument>(100, ArgInt{1}), stopAsked));
  EXPECT_TRUE(test::run(state, "return seen").starts_with("101 integer:1"));
  const auto refused = callBackLua(callBack, nullptr, {},
                                   std::vector<CommandArgument>(1'000'000, ArgInt{1}), stopAsked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "out of Lua stack");
  EXPECT_EQ(pl::top(state), 0);
}

} // namespace
} // namespace vornale::debugger::lua::callback_test
