// Console and MI command lines run from Lua scripts, and the scripts'
// notification subscriptions with the deliverer thread, in the real kernel
// on the simulated HP-41. The lookups are the console table's and the MI
// decoder's; each script writes what it saw into a file of the scratch
// directory.

#include "command_executor_session.hpp"

#include "debugger/expression/tokenizer.hpp"
#include "debugger/kernel/interaction/interpreter/console/commands.hpp"
#include "debugger/kernel/interaction/interpreter/console/match.hpp"
#include "debugger/kernel/interaction/interpreter/mi/line.hpp"
#include "debugger/lua/notification_deliverer.hpp"
#include "debugger/target/nut/console_commands.hpp"
#include "debugger/target/nut/cpu_test_support.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace console = debugger::kernel::interaction::interpreter::console;
namespace mi = debugger::kernel::interaction::interpreter::mi;
namespace lua = debugger::lua;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::Transaction;

using namespace std::chrono_literals;

class LuaCommandLines : public CommandExecutor {
protected:
  void SetUp() override {
    services_.startNotificationDeliverer =
        [this](const debugger::kernel::DebuggerConfig& config,
               const debugger::target::Driver& driver,
               std::shared_ptr<debugger::SharedCell<LogError>> logError) {
          logError->write([this](lua::LuaId id, const std::string& text) {
            const std::lock_guard lock(reportsLock_);
            reports_.push_back(std::to_string(id.unLuaId) + " " + text);
          });
          return lua::startNotificationDeliverer(config, driver, std::move(logError));
        };
    start(true, false);
    tree_ = std::make_unique<console::ConsoleCommandTree>(console::consoleCommands(
        debugger::expression::nutRegisterDescription(), kernel_->config, false,
        [this](console::ConsoleCommandTree tree) {
          return debugger::target::nut::registerTargetCommands(
              std::move(tree), kernel_->config,
              [](const debugger::target::nut::Command&) -> std::expected<void, std::string> {
                return std::unexpected(std::string("no simulator commands here"));
              },
              std::make_shared<debugger::target::nut::CPUStateCell>(
                  debugger::target::nut::testing::newState()),
              (dir_ / "home").string());
        }));
    decoder_ = std::make_unique<mi::MIDecoder>(kernel_->config);
    commandLookup_->modify([this](const CommandLookup&) -> CommandLookup {
      return [this](std::string_view line)
                 -> std::expected<std::shared_ptr<const console::MatchInfo>, std::string> {
        auto match = console::matchCommand(nullptr, common::Language::C, line, false, *tree_);
        if (!match)
          return std::unexpected(match.error());
        return std::make_shared<const console::MatchInfo>(std::move(*match));
      };
    });
    miCommandLookup_->modify([this](const MICommandLookup&) -> MICommandLookup {
      return [this](std::string_view line) -> std::expected<TokenCommand, TokenResponse> {
        mi::MIDecoded decoded = mi::parseMI(*decoder_, nullptr, common::Language::C, *tree_, line);
        if (auto* command = std::get_if<Command>(&decoded.result))
          return TokenCommand{decoded.token, std::move(*command)};
        return std::unexpected(
            TokenResponse{decoded.token, ErrorMessage{std::get<std::string>(decoded.result)}});
      };
    });
  }

  // Runs the script to its end (its two answers under no token) and gives
  // what it wrote with `put`, one line each.
  std::string script(const std::string& body) {
    const std::string out = (dir_ / "out.txt").string();
    dir_.write("s.lua", "local out = io.open('" + out +
                            "', 'w')\n"
                            "function put(...) out:write(table.concat({...}, ' '), '\\n') end\n"
                            "db = require 'db'\n" +
                            body + "\nout:close()\n");
    kernel_->commandChannel->write({Token{}, Source{false, (dir_ / "s.lua").string(), {}}});
    awaitAnswers(2);
    std::ifstream file(out);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::vector<std::string> reports() {
    const std::lock_guard lock(reportsLock_);
    return reports_;
  }

  void post(Notification notification) {
    atomically([&](Transaction& tx) {
      debugger::target::notify(tx, kernel_->driver, noTokenPlus, std::move(notification));
    });
  }

  std::unique_ptr<console::ConsoleCommandTree> tree_;
  std::unique_ptr<mi::MIDecoder> decoder_;
  std::mutex reportsLock_;
  std::vector<std::string> reports_;
};

// A call's result or its error, as the script puts it.
const char* const shown = R"(
function shown(f, ...)
  local ok, v = pcall(f, ...)
  if ok then return tostring(v) end
  return 'ERR ' .. (tostring(v):gsub('0x%x+', 'X'))
end
)";

TEST_F(LuaCommandLines, ConsoleLinesThatNameNoCommandAreReportedAndRaised) {
  const std::string out = script(std::string(shown) + R"(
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
  const std::string out = script(std::string(shown) + R"(
put('[' .. shown(db.consoleCommand, 'show version') .. ']')
put('[' .. shown(db.consoleCommand, db, 'nosuchword', 'show version') .. ']')
put('[' .. shown(db.consoleCommand, 5) .. ']')
)");
  EXPECT_EQ(out, "[Vornale debugger for Hewlett-Packard Nut 5.16]\n"
                 "[Vornale debugger for Hewlett-Packard Nut 5.16]\n"
                 "[ERR Error during function call: undefined command: 5]\n");
}

TEST_F(LuaCommandLines, MiCommandsTakeTheInstancesNumbersAndGiveTheRecord) {
  const std::string out = script(std::string(shown) + R"(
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
  const std::string out = script(std::string(shown) + R"(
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

// Waits up to 10 s for the file to hold that many lines; gives its text.
std::string awaitLines(const std::filesystem::path& path, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    text.assign(std::istreambuf_iterator<char>(file), {});
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count)
      break;
    std::this_thread::sleep_for(2ms);
  }
  return text;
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
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (reports().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(reports(), std::vector<std::string>{"1 Lua call back error: boom"});
  post(StreamOutput{Stream::ConsoleStream, "y"});
  const auto again = std::chrono::steady_clock::now() + 10s;
  while (reports().size() < 2 && std::chrono::steady_clock::now() < again)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(reports().size(), 2u);
}

} // namespace
} // namespace vornale::e2e
