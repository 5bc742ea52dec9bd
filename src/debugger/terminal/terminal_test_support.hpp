#pragma once
// For the terminal front end's tests: a state cell, a scratch directory and
// an in-memory terminal handle; notifications of every kind and the
// handlers of notifications over a fresh state.

#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/location.hpp"
#include "debugger/terminal/log_file.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/notifications.hpp"
#include "debugger/terminal/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::testing {

std::string fileText(const std::filesystem::path& path);

// The commands written to `channel`, described, up to a marker written now.
std::vector<std::string> sentCommands(CommandChannel& channel);

// What `run` writes on standard output; a failure of `run` propagates.
template <typename F> std::string printedBy(F&& run) {
  ::testing::internal::CaptureStdout();
  try {
    run();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

Token numbered(std::int64_t number);

// Waits on a pipe that nothing is written to, so that only what the gate
// raises ends the wait.
void awaitOnlyTheGate(MainThreadGate& gate);

// A console command `name` added by a script; calling it fails.
AddedCommand addedCommand(std::string name);

Notification stopAt(StopReason reason, Location location = basicLocation(FullAddress{}));

// Each notification constructor once, in declaration order, with whether
// the notification handlers show it: false for those about the front end
// itself and for a first `Reconnect`. Starting logging opens `logFile`
// anew; the rows after it stop logging again.
std::vector<std::pair<Notification, bool>> everyNotification(const std::string& logFile);

struct Terminal : ::testing::Test {
  StateCell cell;
  std::filesystem::path directory;
  // Stands for the terminal: a file that the test reads back.
  std::FILE* screen;

  // A test may work in the scratch directory; the next starts where this
  // one did.
  std::filesystem::path startDirectory;

  Terminal();
  ~Terminal() override;

  void SetUp() override;
  void TearDown() override;

  std::string screenText();
  std::string path(const std::string& name) const;
  // Logging on to `name` in the scratch directory.
  std::shared_ptr<TerminalLog> logTo(const std::string& file, bool commands = true);
  CmdState state();
};

// The notification handlers bound to a fresh state, its lookups and the
// kernel's command channel; the options are the debugger's defaults.
struct NotificationHandling : Terminal {
  LockedCell<CommandLookup> consoleCell;
  LockedCell<MICommandLookup> miCell;
  CommandChannel channel;
  ReconnectsCell reconnects;
  std::shared_ptr<const ConsoleCommandTree> original;
  // The time of a `Reconnect`.
  std::chrono::system_clock::time_point now;
  // What the handlers printed as messages.
  std::vector<std::string> messages;
  // The commands of the stops' actions that the handlers ran.
  std::vector<Command> stopActions;
  translator::target::nut::NutOptions options;
  ConsoleNotificationSetup setup;

  NotificationHandling();
  ~NotificationHandling() override;

  std::vector<std::string> sent();

  // Script ends, each handed to `handle` (which gives what it printed) in a
  // state with the scripts started and the start-up lines of the row: the
  // count after it and whether (`noToken`, `Quit 0`) was sent.
  void checkScriptEnds(const std::function<std::string(const Notification&)>& handle);
};

} // namespace vornale::debugger::kernel::interaction::terminal::testing
