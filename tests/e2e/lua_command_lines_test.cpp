// Console and MI command lines run from Lua scripts, and the scripts'
// notification subscriptions with the deliverer thread, in the real kernel
// on the simulated HP-41. The lookups are the console table's and the MI
// decoder's; each script writes what it saw into a file of the scratch
// directory.

#include "lua_session.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"

#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace {

using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::Transaction;
using namespace std::chrono_literals;

using LuaCommandLines = LuaSession;

// The failures are the script's own errors: nothing else tells them.
TEST_F(LuaCommandLines, ConsoleLinesThatNameNoCommandAreRaised) {
  const std::string out = script(R"(
for _, line in ipairs({'', '   ', 'nosuchword', 'interpreter-exec console x',
                       'interpreter-exec mi x', 'commands 1', 'commands', 'step-commands'}) do
  put('[' .. line .. ']', shown(db.consoleCommand, db, line))
end
put(shown(db.consoleCommand))
)");
  EXPECT_EQ(out, "[] ERR Error during function call: empty command\n"
                 "[   ] ERR Error during function call: empty command\n"
                 "[nosuchword] ERR Error during function call: undefined command: nosuchword\n"
                 "[interpreter-exec console x] ERR Error during function call: "
                 "interpreter-exec not currently supported\n"
                 "[interpreter-exec mi x] ERR Error during function call: "
                 "interpreter-exec not currently supported\n"
                 // A block command's block follows it on the console's lines.
                 "[commands 1] ERR Error during function call: block command without its block: "
                 "commands 1\n"
                 "[commands] ERR Error during function call: block command without its block: "
                 "commands\n"
                 "[step-commands] ERR Error during function call: block command without its "
                 "block: step-commands\n"
                 "ERR Error during function call: expected string, got 'nil' (nil)\n");
  EXPECT_TRUE(reports().empty());
}

TEST_F(LuaCommandLines, AmbiguousAndIncompleteLinesAreRaised) {
  const std::string out = script(R"(
for _, line in ipairs({'dis', 'source ', 'cd '}) do
  put('[' .. line .. ']', shown(db.consoleCommand, line))
end
)");
  EXPECT_EQ(out, "[dis] ERR Error during function call: ambiguous command: dis: disable, "
                 "disassemble or display\n"
                 "[source ] ERR Error during function call: incomplete command: source \n"
                 "[cd ] ERR Error during function call: incomplete command: cd \n");
  EXPECT_TRUE(reports().empty());
}

// The console leaves the last word of a command that completes file names
// to the caller, as the word may still be being typed. A command that the
// kernel refuses raises its text.
TEST_F(LuaCommandLines, AFileNameAtTheEndOfTheLineIsTheCommandsArgument) {
  const std::string home = (dir_ / "home").string();
  std::filesystem::create_directories(home);
  EXPECT_EQ(script("db:consoleCommand('directory " + home +
                   "')\n"
                   "put(db:consoleCommand('show directories'))\n"
                   "put(shown(db.consoleCommand, 'source nosuch'))\n"),
            "source directories searched: " + home + ":$cdir:$cwd\n" +
                "ERR Error during function call: can only source Lua files, which need to have "
                ".lua extension\n");
}

TEST_F(LuaCommandLines, ConsoleCommandsRunAndGiveTheirText) {
  const std::string out = script(R"(
put('[' .. shown(db.consoleCommand, 'show version') .. ']')
put('[' .. shown(db.consoleCommand, db, 'show version') .. ']')
put('[' .. shown(db.consoleCommand, db, 'nosuchword', 'show version') .. ']')
put('[' .. shown(db.consoleCommand, 'nosuchword', 'show version') .. ']')
put('[' .. shown(db.consoleCommand, 5) .. ']')
)");
  const std::string mismatch =
      "[ERR Error during function call: argument count or type mismatch calling "
      "\"consoleCommand\"]\n";
  EXPECT_EQ(out, "[Vornale debugger for Hewlett-Packard Nut 5.16]\n"
                 "[Vornale debugger for Hewlett-Packard Nut 5.16]\n" +
                     mismatch + mismatch +
                     "[ERR Error during function call: undefined command: 5]\n");
}

TEST_F(LuaCommandLines, MiCommandsTakeTheInstancesNumbersAndGiveTheRecord) {
  const std::string out = script(R"(
local r = db.miCommand('77-list-features')
put(r.type, r.class, type(r.value))
put(shown(db.miCommand, db, '-list-features'))
put(shown(db.miCommand, '-no-such-command'))
local s = db.miCommand('-list-features')
put(s.class)
)");
  EXPECT_EQ(out, "result done table\n"
                 "ERR Error during function call: expected string, got 'table: X' (table)\n"
                 "ERR Error during function call: unexpected \"no-such-command\", expecting "
                 "\"MI command\"\n"
                 "done\n");
}

// A console line in an MI line is answered as the MI answers it: a blank
// one is done, a console command is done and gives its console text, an
// unknown one is refused by name; "-interpreter-exec mi" nests. A blank
// line of the script's own names no command, as for consoleCommand.
TEST_F(LuaCommandLines, MiConsoleLinesAreAnsweredAsTheMIAnswersThem) {
  const std::string out = script(R"(
for _, line in ipairs({'', '   ', '-interpreter-exec console "echo hi"',
                       '-interpreter-exec console ""',
                       '-interpreter-exec mi "-interpreter-exec console \\"echo deep\\""',
                       '-interpreter-exec console "frobnicate"'}) do
  local ok, r, text = pcall(db.miCommand, line)
  if ok then put(r.type, r.class, '[' .. text .. ']') else put('ERR ' .. r) end
end
)");
  EXPECT_EQ(out, "ERR Error during function call: empty command\n"
                 "ERR Error during function call: empty command\n"
                 "result done [hi]\n"
                 "result done []\n"
                 "result done [deep]\n"
                 "ERR Error during function call: undefined command: frobnicate\n");
  EXPECT_TRUE(reports().empty());
}

TEST_F(LuaCommandLines, CollectedNotificationsComeInPostingOrderWithAnMIForm) {
  const std::string out = script(R"(
put(#db:collectNotifications(), #db:collectNotifications())
db:enableNotifications(true)
)");
  EXPECT_EQ(out, "0 0\n");
}

TEST_F(LuaCommandLines, EnableNotificationsChecksItsArguments) {
  const std::string out = script(R"(
put(shown(db.enableNotifications, db))
put(shown(db.enableNotifications, db, true, 1))
put(shown(db.enableNotifications, db, 3))
put(shown(db.enableNotifications, nil, function () end))
put(shown(db.enableNotifications, db, false))
)");
  const std::string wrongCount = "argument count or type mismatch calling \"enableNotifications\"";
  EXPECT_EQ(out, "ERR Error during function call: " + wrongCount + "\n" +
                     "ERR Error during function call: " + wrongCount + "\n" +
                     "ERR Error during function call: expecting a boolean or a function as "
                     "second argument to enableNotifications\n"
                     "ERR Error during function call: incorrect first argument, should be a "
                     "table\n"
                     "nil\n");
  EXPECT_TRUE(reports().empty());
}

// The callback that writes each batch as "n: 1=text,2=text" into calls.txt.
std::string batchWriter(const ScratchDirectory& dir) {
  return "db:enableNotifications(function (d, batch)\n"
         "  local parts = {}\n"
         "  for k, t in ipairs(batch) do parts[#parts + 1] = k .. '=' .. tostring(t.text) end\n"
         "  local f = io.open('" +
         (dir / "calls.txt").string() +
         "', 'a')\n"
         "  f:write(#batch, ': ', table.concat(parts, ','), '\\n')\n"
         "  f:close()\n"
         "end)\n";
}

TEST_F(LuaCommandLines, TheDelivererCallsTheCallbackOncePerBatchInPostingOrder) {
  script(batchWriter(dir_));
  atomically([&](Transaction& tx) {
    for (const char* text : {"one", "two"})
      debugger::target::notify(tx, kernel_->driver, noTokenPlus,
                               StreamOutput{Stream::ConsoleStream, text});
    debugger::target::notify(tx, kernel_->driver, noTokenPlus, NotifyStopLogging{});
    debugger::target::notify(tx, kernel_->driver, noTokenPlus,
                             StreamOutput{Stream::ConsoleStream, "three"});
  });
  EXPECT_EQ(awaitLines(dir_ / "calls.txt", 1), "3: 1=one,2=two,3=three\n");
}

TEST_F(LuaCommandLines, AFailingCallbackIsReportedAndServedAgain) {
  script("db:enableNotifications(function () error('boom', 0) end)");
  post(StreamOutput{Stream::ConsoleStream, "x"});
  EXPECT_EQ(awaitReports(1), std::vector<std::string>{"1 Lua call back error: boom"});
  post(StreamOutput{Stream::ConsoleStream, "y"});
  awaitReports(2);
  EXPECT_EQ(reports().size(), 2u);
}

// Lua that waits for the test: `waitFor(path)` returns once the file
// exists.
const char* const waiting = R"(
function waitFor(path)
  while true do
    local f = io.open(path)
    if f then f:close() return end
    os.execute('sleep 0.01')
  end
end
)";

TEST_F(LuaCommandLines, CollectedNotificationsComeInPostingOrderOnlyOnce) {
  const auto go = [this](const char* name) { return (dir_ / name).string(); };
  startScript(
      "c.lua",
      std::string(waiting) + "db:enableNotifications(false)\n" + "db:enableNotifications(true)\n" +
          "put('ready')\n" + "waitFor('" + go("go1") + "')\n" +
          "local c = db:collectNotifications()\n" + "put(#c, c[1].text, c[2].text, c[3].text)\n" +
          "put(#db:collectNotifications())\n" + "put('collected')\n" + "waitFor('" + go("go2") +
          "')\n" + "db:enableNotifications(true)\n" + "put(#db:collectNotifications())\n",
      go("c.txt"));
  ASSERT_EQ(awaitLines(dir_ / "c.txt", 1), "ready\n");
  atomically([&](Transaction& tx) {
    debugger::target::notify(tx, kernel_->driver, noTokenPlus,
                             StreamOutput{Stream::ConsoleStream, "one"});
    debugger::target::notify(tx, kernel_->driver, noTokenPlus, NotifyStopLogging{});
    for (const char* text : {"two", "three"})
      debugger::target::notify(tx, kernel_->driver, noTokenPlus,
                               StreamOutput{Stream::ConsoleStream, text});
  });
  dir_.write("go1", "");
  ASSERT_EQ(awaitLines(dir_ / "c.txt", 4), "ready\n3 one two three\n0\ncollected\n");
  post(StreamOutput{Stream::ConsoleStream, "discarded"});
  dir_.write("go2", "");
  EXPECT_EQ(awaitLines(dir_ / "c.txt", 5), "ready\n3 one two three\n0\ncollected\n0\n");
  awaitAnswers(2);
}

// The script's main chunk holds its instance's lock: the deliverer serves
// the instance once the chunk has ended, with everything in one call,
// unless the script collected it first.
// Starts a script that subscribes with `batchWriter`, puts "ready" into
// w.txt and waits for the file "go" before it runs `rest`; returns once it
// is ready.
void startWaitingSubscriber(LuaSession& session, const ScratchDirectory& dir,
                            const std::string& rest) {
  session.startScript("w.lua",
                      std::string(waiting) + batchWriter(dir) + "put('ready')\n" + "waitFor('" +
                          (dir / "go").string() + "')\n" + rest,
                      (dir / "w.txt").string());
  ASSERT_EQ(awaitLines(dir / "w.txt", 1), "ready\n");
}

TEST_F(LuaCommandLines, NotificationsPostedDuringTheMainChunkComeRightAfterIt) {
  startWaitingSubscriber(*this, dir_, "");
  post(StreamOutput{Stream::ConsoleStream, "a"});
  post(StreamOutput{Stream::ConsoleStream, "b"});
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "calls.txt"));
  dir_.write("go", "");
  EXPECT_EQ(awaitLines(dir_ / "calls.txt", 1), "2: 1=a,2=b\n");
  awaitAnswers(2);
}

TEST_F(LuaCommandLines, CollectingFromACallbackSubscriptionTakesWhatTheDelivererHasNotSeen) {
  startWaitingSubscriber(*this, dir_,
                         "local c = db:collectNotifications()\n"
                         "put(#c, c[1].text)\n");
  post(StreamOutput{Stream::ConsoleStream, "a"});
  dir_.write("go", "");
  EXPECT_EQ(awaitLines(dir_ / "w.txt", 2), "ready\n1 a\n");
  awaitAnswers(2);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "calls.txt"));
}

TEST_F(LuaCommandLines, PendingInstancesAreServedInAscendingOrder) {
  const std::string calls = (dir_ / "calls.txt").string();
  const auto subscriber = [&](int number) {
    return "db:enableNotifications(function () local f = io.open('" + calls + "', 'a'); f:write('" +
           std::to_string(number) + "\\n'); f:close() end)\n";
  };
  script(subscriber(1));
  script("");
  script(subscriber(3));
  post(StreamOutput{Stream::ConsoleStream, "x"});
  EXPECT_EQ(awaitLines(calls, 2), "1\n3\n");
}

// Every `echo` answers twice: each line's call takes the first answer to
// its own command, and what is left of an earlier command's answers is
// dropped, by console and MI lines alike.
class LeftOverAnswers : public LuaSession {
protected:
  void SetUp() override {
    extraHandlers_ = [](debugger::kernel::DispatchTable& table) {
      debugger::kernel::setHandler<Echo>(table, [](const debugger::kernel::CommandRun& run,
                                                   const Echo& echo,
                                                   debugger::kernel::KernelState&) {
        run.answers.sendAnswer(RespOnlyText{"first " + echo.text});
        run.answers.sendAnswer(RespOnlyText{"second " + echo.text});
      });
    };
    LuaSession::SetUp();
  }
};

TEST_F(LeftOverAnswers, EachLineTakesItsOwnAnswer) {
  EXPECT_EQ(script("put(db:consoleCommand('echo a'))\n"
                   "put(db:consoleCommand('show version'))\n"
                   "put(db.miCommand('-list-features').class)\n"
                   "put(db:consoleCommand('echo b'))\n"
                   "put(db.miCommand('-list-features').class)\n"
                   "put(db:consoleCommand('show version'))\n"),
            "first a\n"
            "Vornale debugger for Hewlett-Packard Nut 5.16\n"
            "done\n"
            "first b\n"
            "done\n"
            "Vornale debugger for Hewlett-Packard Nut 5.16\n");
}

} // namespace
} // namespace vornale::e2e
