// Console and MI command lines run from Lua scripts, and the scripts'
// notification subscriptions with the deliverer thread, in the real kernel
// on the simulated HP-41. The lookups are the console table's and the MI
// decoder's; each script writes what it saw into a file of the scratch
// directory.

#include "lua_session.hpp"

#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::Transaction;

using LuaCommandLines = LuaSession;

TEST_F(LuaCommandLines, ConsoleLinesThatNameNoCommandAreReportedAndRaised) {
  const std::string out = script(R"(
for _, line in ipairs({'', '   ', 'nosuchword', 'interpreter-exec console x',
                       'interpreter-exec mi x'}) do
  put('[' .. line .. ']', shown(db.consoleCommand, db, line))
end
put(shown(db.consoleCommand))
)");
  // The console's own matching reads a blank line as the command that does
  // nothing, so it runs and answers no text.
  EXPECT_EQ(out, "[] \n"
                 "[   ] \n"
                 "[nosuchword] ERR Error during function call: undefined command: nosuchword\n"
                 "[interpreter-exec console x] ERR Error during function call: "
                 "interpreter-exec not currently supported\n"
                 "[interpreter-exec mi x] ERR Error during function call: "
                 "interpreter-exec not currently supported\n"
                 "ERR Error during function call: expected string, got 'nil' (nil)\n");
  EXPECT_EQ(reports(), (std::vector<std::string>{
                           "1 Lua call error: undefined command: nosuchword",
                           "1 Lua call error: interpreter-exec not currently supported",
                           "1 Lua call error: interpreter-exec not currently supported"}));
}

TEST_F(LuaCommandLines, ConsoleCommandsRunAndGiveTheirText) {
  const std::string out = script(R"(
put('[' .. shown(db.consoleCommand, 'show version') .. ']')
put('[' .. shown(db.consoleCommand, db, 'nosuchword', 'show version') .. ']')
put('[' .. shown(db.consoleCommand, 5) .. ']')
)");
  EXPECT_EQ(out, "[Vornale debugger for Hewlett-Packard Nut 5.16]\n"
                 "[Vornale debugger for Hewlett-Packard Nut 5.16]\n"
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
  const std::string wrongCount = "expecting twos arguments, db and flag (or function) to "
                                 "enableNotificationes";
  EXPECT_EQ(out, "ERR Error during function call: " + wrongCount + "\n" +
                     "ERR Error during function call: " + wrongCount + "\n" +
                     "ERR Error during function call: expecting a boolean or a function as "
                     "second argument to enableNotifications\n"
                     "ERR Error during function call: incorrect first argument, should be a "
                     "table\n"
                     "nil\n");
  EXPECT_EQ(reports(), (std::vector<std::string>{"1 Lua call error: " + wrongCount,
                                                 "1 Lua call error: " + wrongCount}));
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

} // namespace
} // namespace vornale::e2e
