#pragma once
// The Lua end-to-end fixture: the real kernel on the simulated HP-41 with
// the console command table and the MI decoder behind the lookups that
// scripts' command lines go through, the console table extended by the
// commands that scripts add as the terminal front end extends it, the Lua
// deliverer thread, and a reporter of Lua errors that the test reads.

#include "command_executor_session.hpp"

#include "debugger/console/match.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/mi/line.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::e2e {

class LuaSession : public CommandExecutor {
public:
  // Starts the script without waiting for it; its `put` lines go to
  // `file`.
  void startScript(const std::string& name, const std::string& body, const std::string& file);

protected:
  // Starts the kernel with the lookups, the deliverer and the reporter.
  void SetUp() override;

  // Runs the script to its end (its two answers under no token) and gives
  // what it wrote with `put`, one line each. The script has "db" and
  // `shown(f, ...)`, the result of a call or "ERR " and its error (table
  // addresses as X).
  std::string script(const std::string& body);

  // The console's reading of a line as typed, the added commands included.
  std::expected<
      std::shared_ptr<const debugger::kernel::interaction::interpreter::console::MatchInfo>,
      std::string>
  lookUp(std::string_view line);

  // The answers of a line typed at the console, executed as the front end
  // executes it: its command's answers, or "Error" and the refusal.
  std::vector<std::string> type(const std::string& line);

  // The reports of Lua errors so far, as "instance text".
  std::vector<std::string> reports();
  // The same once that many came, or after 10 s.
  std::vector<std::string> awaitReports(std::size_t count);

  void post(debugger::kernel::interaction::Notification notification);

  std::unique_ptr<debugger::kernel::interaction::interpreter::console::ConsoleCommandTree> tree_;
  std::unique_ptr<debugger::kernel::interaction::interpreter::mi::MIDecoder> decoder_;

private:
  std::mutex reportsLock_;
  std::vector<std::string> reports_;
  // The commands that scripts added, the latest first, as the kernel
  // announced them.
  std::mutex addedLock_;
  std::vector<debugger::kernel::interaction::AddedCommand> added_;
};

// Waits up to 10 s for the file to hold that many lines; gives its text.
std::string awaitLines(const std::filesystem::path& path, std::size_t count);

} // namespace vornale::e2e
