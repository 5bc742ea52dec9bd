// Lua functions that the debugger calls back, in the real kernel on the
// simulated HP-41: console commands that scripts add, typed at the console
// or run from scripts, and breakpoint functions at a running program's
// hits.

#include "lua_session.hpp"
#include "run_control_support.hpp"
#include "simulator_session.hpp"

#include "common/symbol.hpp"
#include "debugger/expression/evaluation/services.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace lua_callbacks_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace target = debugger::target;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Scripts add commands whose handlers write to calls.txt in the scratch directory. The tests type
// lines at the console and compare two things: the answer that comes back, and what the handlers
// wrote.
class AddedCommands : public LuaSession {
protected:
  // A function for `addCommand` that appends "name|argument|..." to
  // calls.txt, with "db" for the `db` table as first argument.
  std::string recorder(const std::string& name) {
    // The handler is Lua source text, so the path and the name go into single-quoted Lua strings
    // as they are, and neither may hold a quote or a backslash. Append mode keeps the lines of
    // successive calls in order, and closing the file makes a line visible to `calls` at once. The
    // handler of recorder("say"), called with "a  b", writes "say|db|a  b". The returned 1, 2, 3
    // are there to show that a handler's results do not change the answer.
    return "function (d, ...) local f = io.open('" + (dir_ / "calls.txt").string() +
           "', 'a'); f:write(table.concat({'" + name +
           "', d == db and 'db' or 'other', ...}, '|'), '\\n'); f:close(); "
           "return 1, 2, 3 end";
  }

  std::string calls() {
    // A stream buffer iterator copies the file byte for byte, blanks and newlines included. If no
    // handler ran, the file does not exist and the result is the empty string.
    std::ifstream file(dir_ / "calls.txt");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

TEST_F(AddedCommands, EachKindTakesItsArgumentFromTheTypedLine) {
  // The script puts nothing, so empty output means that all three additions went through. The
  // kinds are written 'RAW' and 'FileName' on purpose: their case does not matter.
  ASSERT_EQ(script("db:addCommand('hello', " + recorder("hello") +
                   ")\n"
                   "db:addCommand('say', 'RAW', " +
                   recorder("say") +
                   ")\n"
                   "db:addCommand('load', 'FileName', " +
                   recorder("load") + ")\n"),
            "");
  // Without a kind the command takes no argument. The refused "hello x" never reaches the handler,
  // which is why calls.txt has a single hello line.
  EXPECT_EQ(type("hello"), Strings{"Done"});
  EXPECT_EQ(type("hello x"), Strings{"Error unexpected extra characters after command: x"});
  // A raw argument loses the blanks around it but keeps those inside: "   a  b  " arrives as "a
  // b". With nothing typed after the name, the handler still gets an argument, the empty string,
  // hence the trailing bar in "say|db|".
  EXPECT_EQ(type("say   a  b  "), Strings{"Done"});
  EXPECT_EQ(type("say"), Strings{"Done"});
  EXPECT_EQ(type("load a.lua"), Strings{"Done"});
  // A file name is one word, so a second word is refused before the handler is called.
  EXPECT_EQ(type("load a b"), Strings{"Error unexpected 'b', expecting end of input"});
  EXPECT_EQ(calls(), "hello|db\n"
                     "say|db|a  b\n"
                     "say|db|\n"
                     "load|db|a.lua\n");
  EXPECT_TRUE(reports().empty());
}

// The refusals are the script's own errors: nothing else tells them.
TEST_F(AddedCommands, RefusedCallsRaiseAndNothingElseTellsThem) {
  const std::string f = recorder("f");
  // Each call goes through `shown`, which turns the raised error into text, so one refusal does
  // not end the chunk and all nine can be compared in order.
  const std::string out = script("local f = " + f +
                                 "\n"
                                 "put(shown(db.addCommand, db, 'x'))\n"
                                 "put(shown(db.addCommand, db, 'x', 'raw', f, 1))\n"
                                 "put(shown(db.addCommand, db, 'x', 'text', f))\n"
                                 "put(shown(db.addCommand, db, 'x', 'raw ', f))\n"
                                 "put(shown(db.addCommand, db, 'x', 5))\n"
                                 "put(shown(db.addCommand, 1, 'x', f))\n"
                                 "put(shown(db.addCommand, db, '   ', f))\n"
                                 "put(shown(db.addCommand, db, ' quit ', f))\n"
                                 "put(shown(db.addCommand, db, {}, f))\n");
  // The expected text follows the order of the calls above. The first two have one argument too
  // few and one too many. A kind is not trimmed, so 'raw ' is unknown, while a command name is: '
  // quit ' is refused as quit and '   ' counts as no name.
  const std::string prefix = "ERR Error during function call: ";
  const std::string mismatch = "argument count or type mismatch calling \"addCommand\"\n";
  EXPECT_EQ(out, prefix + mismatch + prefix + mismatch + prefix + "unknown argument kind: text\n" +
                     prefix + "unknown argument kind: raw \n" + prefix +
                     "incorrect type, expecting a Lua function\n" + prefix +
                     "incorrect first argument, should be a table\n" + prefix +
                     "cannot add a console command without a name\n" + prefix +
                     "cannot add a console command named quit: it ends the session\n" + prefix +
                     "expected string, got 'table: X' (table)\n");
  EXPECT_TRUE(reports().empty());
  // None of the refused calls may leave a command behind, although several of them named it 'x'.
  EXPECT_EQ(type("x"), Strings{"Error undefined command: x"});
}

TEST_F(AddedCommands, TheSameWordsReplaceTheCommandOtherWordsAddOne) {
  // Names are compared word by word: 'a  b' and ' a b ' are both the words a and b, so the second
  // handler takes the place of the first. 'a c' shares only its first word with them and is a
  // command of its own.
  script("db:addCommand('a  b', " + recorder("first") + ")\n" + "db:addCommand(' a b ', " +
         recorder("second") + ")\n" + "db:addCommand('a c', " + recorder("third") + ")\n");
  EXPECT_EQ(type("a b"), Strings{"Done"});
  EXPECT_EQ(type("a c"), Strings{"Done"});
  EXPECT_EQ(calls(), "second|db\nthird|db\n");
}

TEST_F(AddedCommands, AFailingHandlerAnswersItsErrorAndTheNextCommandsWork) {
  // Level 0 keeps Lua from putting the script position in front of the message, so the answer can
  // be compared exactly.
  script("db:addCommand('fail', function () error('no luck', 0) end)\n"
         "db:addCommand('hello', " +
         recorder("hello") + ")\n");
  EXPECT_EQ(type("fail"), Strings{"Error no luck"});
  EXPECT_EQ(type("hello"), Strings{"Done"});
  // Typed a second time to show that a failure does not remove the command.
  EXPECT_EQ(type("fail"), Strings{"Error no luck"});
  EXPECT_EQ(calls(), "hello|db\n");
}

TEST_F(AddedCommands, AScriptRunsItsOwnCommandWithoutWaitingForItself) {
  // The handler belongs to the instance whose chunk is still running and holds the lock; taking
  // that lock afresh would wait forever. The empty brackets show that the handler's return values
  // do not become the command's text.
  EXPECT_EQ(script("db:addCommand('hello', " + recorder("hello") +
                   ")\n"
                   "put('[' .. db:consoleCommand('hello') .. ']')\n"),
            "[]\n");
  EXPECT_EQ(calls(), "hello|db\n");
}

// The kernel only tries the lock of another instance: instance 1 holds its
// own for the whole run of its script.
TEST_F(AddedCommands, AnotherInstancesCommandIsBusyWhileItsScriptRuns) {
  // Script a.lua loops until this file exists, which lets the test decide how long instance 1
  // stays busy.
  const auto stop = dir_ / "stop";
  startScript("a.lua",
              "db:addCommand('hello', " + recorder("hello") +
                  ")\n"
                  "put('added')\n"
                  "while not io.open('" +
                  stop.string() + "') do db:consoleCommand('show version') end\n",
              (dir_ / "a.txt").string());
  // Once "added" is there, the command exists and the chunk that holds the lock is still looping,
  // so b.lua is sure to meet a busy instance.
  ASSERT_EQ(awaitLines(dir_ / "a.txt", 1), "added\n");
  startScript("b.lua", "put(shown(db.consoleCommand, db, 'hello'))\n", (dir_ / "b.txt").string());
  EXPECT_EQ(awaitLines(dir_ / "b.txt", 1),
            "ERR Error during function call: Lua instance 1 is busy\n");
  // The temporary stream creates the file and closes it at the end of the statement, which ends
  // the loop of a.lua.
  std::ofstream(stop).put('\n');
  // Each of the two scripts ends with two answers. They are taken here so that the next typed line
  // reads its own answer.
  awaitAnswers(4);
  EXPECT_EQ(type("hello"), Strings{"Done"});
  // One line only: the refused call from b.lua did not enter the handler.
  EXPECT_EQ(calls(), "hello|db\n");
}

TEST_F(AddedCommands, AHandlerThatWaitsForTheKernelFailsAndTheKernelGoesOn) {
  // The handlers run while the kernel is busy with the typed command, so a db call that needs the
  // kernel's answer could never get one. The first two handlers make such calls by a console line
  // and by a db method; enabling notifications needs no such answer.
  script("db:addCommand('nested', function (d) d:consoleCommand('show version') end)\n"
         "db:addCommand('adapted', function (d) d:stepInstruction() end)\n"
         "db:addCommand('subscribe', function (d) d:enableNotifications(true) end)\n");
  for (const char* line : {"nested", "adapted"}) {
    const Strings answer = type(line);
    // The size is asserted first because `front` on an empty vector is undefined.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer.front().starts_with("Error Error during function call: ")) << line;
  }
  EXPECT_EQ(type("subscribe"), Strings{"Done"});
}

// Sessions with a small looping program loaded, whose breakpoints at LOOP call Lua functions that
// decide whether a hit counts.
class BreakpointFunctions : public LuaSession {
protected:
  void SetUp() override {
    // The program, its path and the expression services are set before the base class sets up the
    // session.
    linkOnePageProgram(dir_, loopProgram, DebugInformation::With);
    executable_ = (dir_ / "prog.elf").string();
    services_.load.expressions = debugger::expression::nutExpressionServices();
    LuaSession::SetUp();
  }

  // The stop report, once the command that let the program run is answered
  // in full.
  std::optional<interaction::AsyncStopped> awaitStop(std::chrono::milliseconds time) {
    // This waits in two steps, first for the stop report and then for the marker that commands are
    // accepted again. Without the second step the marker would be left over for the next command.
    // The result is empty if no stop came in time.
    const auto stop = stopIn(answersUntil(isStopReport, time));
    answersUntil(isAccepting, 2s);
    return stop;
  }

  // Runs the program and interrupts it in its power-up sleep.
  void runAndInterrupt() {
    send(interaction::Run{"", {}, false});
    // The interrupt may go out only once the program is reported as running; the pause after that
    // gives it time to fall asleep.
    answersUntil(
        [](const interaction::Response& answer) {
          return std::holds_alternative<interaction::RespRunning>(answer.response);
        },
        10s);
    std::this_thread::sleep_for(100ms);
    send(interaction::Interrupt{true});
    ASSERT_TRUE(awaitStop(10s)) << "no stop after the interrupt";
  }

  std::int64_t hitCount(std::int64_t number) {
    const auto breakpoints =
        answerAs<interaction::RespBreakList>(interaction::BreakList{}).breakpoints;
    const auto found = breakpoints.find(debugger::kernel::BPNo{number});
    // A missing breakpoint gives -1, which keeps it apart from one that exists and has 0 hits.
    return found == breakpoints.end() ? -1 : found->second.bpHitCount;
  }
  // The hit count once it is `expected`, or as it stands after ten
  // seconds: a hit counts once its breakpoint function has returned,
  // which may be after what the function wrote is seen.
  std::int64_t awaitHitCount(std::int64_t number, std::int64_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The last count read is returned even when time runs out, so a failed comparison shows the
    // real number.
    std::int64_t count = hitCount(number);
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      count = hitCount(number);
    }
    return count;
  }
};

TEST_F(BreakpointFunctions, FalseDropsAHitAndAFailureCountsAsOne) {
  runAndInterrupt();
  const std::string calls = (dir_ / "calls.txt").string();
  // The local n lives on in the function after the chunk has ended. Passes 1 and 2 return false
  // and the program runs on; pass 3 raises an error, which must stop it just as a true hit would.
  ASSERT_EQ(script("local n = 0\n"
                   "put(db:breakInsert('LOOP', function (d, bp)\n"
                   "  n = n + 1\n"
                   "  local f = io.open('" +
                   calls +
                   "', 'a')\n"
                   "  f:write(n, ' ', d == db and 'db' or 'other', ' ', bp.number, ' ',\n"
                   "          bp.location.memory, '\\n')\n"
                   "  f:close()\n"
                   "  if n < 3 then return false end\n"
                   "  error('third pass', 0)\n"
                   "end).bkpt.number)\n"),
            "1\n");
  send(interaction::Continue{true});
  const std::optional<interaction::AsyncStopped> stop = awaitStop(30s);
  ASSERT_TRUE(stop) << "the breakpoint did not stop the calculator";
  // The stop may have another reason, in which case the pointer is null and the test ends before
  // it is used.
  const auto* hit = std::get_if<interaction::BreakpointHit>(&stop->reason);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->breakpoints, std::vector<debugger::kernel::BPId>{debugger::kernel::BPNo{1}});
  EXPECT_EQ(awaitLines(calls, 3), "1 db 1 code\n2 db 1 code\n3 db 1 code\n");
  EXPECT_EQ(reports(), Strings{"1 Lua call error: third pass"});
  // The function ran three times, but the two dropped passes are not counted: 3 - 2 = 1.
  EXPECT_EQ(hitCount(1), 1);
}

// A script holds its instance's lock for the whole run of its main chunk:
// the calculator, which passes LOOP again and again, waits at its first
// pass until the chunk has ended.
TEST_F(BreakpointFunctions, AScriptsOwnBreakpointWaitsForItsMainChunk) {
  runAndInterrupt();
  // A plain breakpoint first brings the calculator into the loop, so that the script's own
  // breakpoint is reached soon after its continue.
  const auto loop = std::make_shared<const debugger::LocationDesc>(
      debugger::LocationDesc{debugger::SymbolLocation{common::intern("LOOP")}});
  answerAs<interaction::RespBreakpoint>(interaction::Break{{}, loop, {}});
  send(interaction::Continue{true});
  ASSERT_TRUE(awaitStop(30s)) << "the calculator did not reach LOOP";
  // Deleting the plain breakpoint, number 1, leaves the script's as the only one. Numbers go on
  // from there, so the script's breakpoint is number 2 in the count below.
  run(interaction::BreakDelete{});
  const std::string calls = (dir_ / "calls.txt").string();
  const std::string note = "local function note(text) local f = io.open('" + calls +
                           "', 'a'); f:write(text, '\\n'); f:close() end\n";
  // The chunk continues the program, sleeps long enough for LOOP to be passed and only then writes
  // its note. If the breakpoint function did not wait for the lock, "hit" would come before "chunk
  // end".
  startScript("w.lua",
              note + "db:breakInsert('LOOP', function () note('hit') end)\n"
                     "put(db.miCommand('-exec-continue').class)\n"
                     "os.execute('sleep 0.3')\n"
                     "note('chunk end')\n",
              (dir_ / "w.txt").string());
  EXPECT_EQ(awaitLines(dir_ / "w.txt", 1), "running\n");
  EXPECT_EQ(awaitLines(calls, 2), "chunk end\nhit\n");
  // The stop report goes to the script, which sent the continue; the
  // test's channel has the script's end.
  awaitAnswers(2);
  // The function returns nothing, which counts as a hit, so the calculator stops at its first pass
  // and the count stays at 1.
  EXPECT_EQ(awaitHitCount(2, 1), 1);
}

} // namespace
} // namespace lua_callbacks_test
} // namespace vornale::e2e
