/*
 * Runs Lua scripts and typed console lines against a started kernel and collects what comes back.
 * Setup installs an error reporter, starts the kernel, builds the console table and the MI
 * decoder, then plugs in the two lookups that use them. Console lines, from a script or from a
 * test, go through one lookup, which first takes in newly announced commands. Script output
 * returns through a file, while Lua errors gather in a list that the reporter fills and the tests
 * poll; each shared list has its own lock.
 */
#include "lua_session.hpp"

#include "debugger/console/commands.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/lua/notification_deliverer.hpp"
#include "debugger/nut/console_commands.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/terminal/added_commands.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <variant>

namespace vornale::e2e {

namespace console = debugger::kernel::interaction::interpreter::console;
namespace mi = debugger::kernel::interaction::interpreter::mi;
namespace lua = debugger::lua;
using namespace debugger::kernel::interaction;
using namespace std::chrono_literals;

void LuaSession::SetUp() {
  services_.startNotificationDeliverer =
      [this](const debugger::kernel::DebuggerConfig& config, const debugger::target::Driver& driver,
             std::shared_ptr<debugger::SharedCell<LogError>> logError) {
        // The reporter goes in before the deliverer starts, so an early error is not missed. An
        // error "boom" of instance 3 is kept as "3 boom".
        logError->write([this](lua::LuaId id, const std::string& text) {
          const std::lock_guard lock(reportsLock_);
          reports_.push_back(std::to_string(id.unLuaId) + " " + text);
        });
        return lua::startNotificationDeliverer(config, driver, std::move(logError));
      };
  // `kernel_` is dereferenced from here on, so nothing below can move above this call.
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
  // Both lookups dereference `tree_`, and the MI one `decoder_` too, so they are installed once
  // these are filled. The MI lookup reads the plain `tree_`, without the commands that scripts
  // added.
  commandLookup_->modify([this](const CommandLookup&) -> CommandLookup {
    return [this](std::string_view line) { return lookUp(line); };
  });
  miCommandLookup_->modify([this](const MICommandLookup&) -> MICommandLookup {
    return [this](std::string_view line) -> std::expected<TokenCommand, TokenResponse> {
      mi::MIDecoded decoded = mi::parseMI(*decoder_, nullptr, common::Language::C, *tree_, line);
      // The token is kept on success and on failure alike, so that a refusal can still be matched
      // to its request.
      if (auto* command = std::get_if<Command>(&decoded.result))
        return TokenCommand{decoded.token, std::move(*command)};
      return std::unexpected(
          TokenResponse{decoded.token, ErrorMessage{std::get<std::string>(decoded.result)}});
    };
  });
}

std::expected<std::shared_ptr<const console::MatchInfo>, std::string>
LuaSession::lookUp(std::string_view line) {
  std::vector<AddedCommand> added;
  {
    // One lock covers taking the announcements and storing them, so concurrent lookups cannot mix
    // up their order. Each goes to the front: A, then B, gives B, A.
    const std::lock_guard lock(addedLock_);
    for (const auto& [token, notification] :
         debugger::target::test_support::takeNotifications(kernel_->driver))
      if (const auto* announced = std::get_if<NotifyNewCommand>(&notification.notification))
        added_.insert(added_.begin(), announced->command);
    added = added_;
  }
  // Built afresh for each lookup from the local copy, outside the lock; `tree_` itself stays
  // unextended, so no command is added to it twice.
  const console::ConsoleCommandTree tree =
      debugger::kernel::interaction::terminal::extendCommandTree(kernel_->config, *tree_, added)
          .tree;
  auto match = console::matchCommand(nullptr, common::Language::C, line, false, tree);
  if (!match)
    return std::unexpected(match.error());
  return std::make_shared<const console::MatchInfo>(std::move(*match));
}

std::vector<std::string> LuaSession::type(const std::string& line) {
  const auto found = lookUp(line);
  if (!found)
    return {"Error " + found.error()};
  const console::MatchInfo& match = **found;
  if (match.matchedCommand)
    return run(*match.matchedCommand);
  // As the front end executes it: the last word still being typed is the
  // argument of the command that completes it.
  if (match.matchWithCompleter) {
    auto parsed = match.matchWithCompleter->cdParser(nullptr, common::Language::C, std::nullopt,
                                                     match.lastMatchedWord);
    if (!parsed)
      return {"Error " + parsed.error()};
    return run(std::move(*parsed));
  }
  return {"Error " + console::showCommandLookupFailure(match)};
}

namespace {

// A call's result or its error, as the scripts put it.
const char* const shownFunction = R"(
function shown(f, ...)
  local ok, v = pcall(f, ...)
  if ok then return tostring(v) end
  return 'ERR ' .. (tostring(v):gsub('0x%x+', 'X'))
end
)";

} // namespace

// `put` flushes each line, so the file can be polled while the script runs, and lines written
// before an error survive it. The file is closed after `body`, so a callback that outlives the
// script can no longer use `put`.
void LuaSession::startScript(const std::string& name, const std::string& body,
                             const std::string& file) {
  dir_.write(name,
             "local out = io.open('" + file +
                 "', 'w')\n"
                 "function put(...) out:write(table.concat({...}, ' '), '\\n'); out:flush() end\n"
                 "db = require 'db'\n" +
                 shownFunction + body + "\nout:close()\n");
  kernel_->commandChannel->write({Token{}, Source{false, (dir_ / name).string(), {}}});
}

std::string LuaSession::script(const std::string& body) {
  const std::string out = (dir_ / "out.txt").string();
  startScript("s.lua", body, out);
  // The file is complete only after both answers; reading earlier could give part of the output.
  awaitAnswers(2);
  std::ifstream file(out);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> LuaSession::reports() {
  const std::lock_guard lock(reportsLock_);
  return reports_;
}

// The lock is free during each sleep, so the reporter can add entries. On timeout the list is
// shorter than `count`, and the caller has to check.
std::vector<std::string> LuaSession::awaitReports(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (reports().size() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  return reports();
}

void LuaSession::post(Notification notification) {
  debugger::atomically([&](debugger::Transaction& tx) {
    debugger::target::notify(tx, kernel_->driver, noTokenPlus, std::move(notification));
  });
}

// Counts newlines, so "a\nb" is one line so far. The file is reopened each round, and one that
// does not exist yet counts as empty.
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

} // namespace vornale::e2e
