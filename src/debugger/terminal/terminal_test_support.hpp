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

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The commands written to `channel`, described, up to a marker written now.
inline std::vector<std::string> sentCommands(CommandChannel& channel) {
  using interaction::testing::describe;
  channel.write({noToken, Echo{"marker"}});
  std::vector<std::string> commands;
  for (auto pair = channel.read(); describe(pair.second) != describe(Echo{"marker"});
       pair = channel.read())
    commands.push_back(describe(pair.second));
  return commands;
}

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

inline Token numbered(std::int64_t number) {
  Token token;
  token.tokenNumber = number;
  return token;
}

// A table of plain breakpoints with these numbers.
inline BreakpointTable tableOf(const std::vector<std::int64_t>& numbers) {
  BreakpointTable table;
  for (const std::int64_t number : numbers) {
    Breakpoint breakpoint;
    breakpoint.bpId = BPNo{number};
    table.emplace(BPNo{number}, breakpoint);
  }
  return table;
}

// Waits on a pipe that nothing is written to, so that only what the gate
// raises ends the wait.
inline void awaitOnlyTheGate(MainThreadGate& gate) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  try {
    gate.awaitReadable(pipeEnds[0]);
  } catch (...) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    throw;
  }
}

// A console command `name` added by a script; calling it fails.
inline AddedCommand addedCommand(std::string name) {
  return {{}, std::move(name), std::nullopt, [](const auto&, const auto&, const auto&) {
            return CallBackResult(std::unexpected(std::string("none")));
          }};
}

inline Notification stopAt(StopReason reason, Location location = basicLocation(FullAddress{})) {
  AsyncStopped stop;
  stop.reason = std::move(reason);
  stop.location = std::move(location);
  return stop;
}

// Each notification constructor once, in declaration order, with whether
// the notification handlers show it: false for those about the front end
// itself and for a first `Reconnect`. Starting logging opens `logFile`
// anew; the rows after it stop logging again.
inline std::vector<std::pair<Notification, bool>> everyNotification(const std::string& logFile) {
  return {
      {AttachTarget{true}, true},
      {StreamOutput{Stream::ConsoleStream, "line"}, true},
      {StreamOutputOnlyText{Stream::ConsoleStream, "part"}, true},
      {Reconnect{"again"}, false},
      {AsyncRunning{}, true},
      {stopAt(EndSteppingRange{}), true},
      {NotifyThreadGroupAdded{}, true},
      {NotifyThreadGroupRemoved{}, true},
      {NotifyThreadGroupStarted{}, true},
      {NotifyThreadGroupExited{}, true},
      {NotifyThreadCreated{}, true},
      {NotifyThreadExited{}, true},
      {NotifyThreadSelected{}, true},
      {Terminate{0}, true},
      {NotifyNewCommand{addedCommand("hello")}, false},
      {NotifyReconfigureCommands{}, false},
      {SetSourceLanguage{common::Language::C}, false},
      {SetDebugInfo{}, false},
      {WrapNotify{}, true},
      {LuaLogError{Stream::LogStream, lua::LuaId{1}, "bad"}, true},
      {NotifyStartLogging{logFile, true, logFileOpener(logFile, false)}, false},
      {NotifyStopLogging{}, false},
      {NotifyScriptStopped{false}, false},
      {EnqueueCommands{StepCommands{}}, false},
      {RemoteTargetNotify{}, true},
  };
}

struct Terminal : ::testing::Test {
  StateCell cell{newCmdState(std::make_shared<const ConsoleCommandTree>(), {})};
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("terminal_" + std::to_string(::getpid()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Stands for the terminal: a file that the test reads back.
  std::FILE* screen = std::tmpfile();

  // A test may work in the scratch directory; the next starts where this
  // one did.
  std::filesystem::path startDirectory = std::filesystem::current_path();

  void SetUp() override { std::filesystem::create_directories(directory); }
  void TearDown() override {
    std::filesystem::current_path(startDirectory);
    std::fclose(screen);
    std::filesystem::remove_all(directory);
  }

  std::string screenText() {
    std::fflush(screen);
    std::rewind(screen);
    std::string text;
    for (int c; (c = std::fgetc(screen)) != EOF;)
      text += static_cast<char>(c);
    return text;
  }
  std::string path(const std::string& name) const { return (directory / name).string(); }
  // Logging on to `name` in the scratch directory.
  std::shared_ptr<TerminalLog> logTo(const std::string& file, bool commands = true) {
    const std::string name = file.starts_with("/") ? file : path(file);
    auto log = std::make_shared<TerminalLog>(name, logFileOpener(name, true)());
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._logHandle = log;
      next._logCommands = commands;
      return next;
    });
    return log;
  }
  CmdState state() {
    return lockedRead(cell, [](const CmdState& s) { return s; });
  }
};

// The notification handlers bound to a fresh state, its lookups and the
// kernel's command channel; the options are the debugger's defaults.
struct NotificationHandling : Terminal {
  LockedCell<CommandLookup> consoleCell{CommandLookup()};
  LockedCell<MICommandLookup> miCell{MICommandLookup()};
  CommandChannel channel;
  ReconnectsCell reconnects{ReconnectTimes{}};
  std::shared_ptr<const ConsoleCommandTree> original = state()._commandTree;
  // The time of a `Reconnect`.
  std::chrono::system_clock::time_point now{};
  // What the handlers printed as messages.
  std::vector<std::string> messages;
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  ConsoleNotificationSetup setup{{cell, consoleCell, miCell, channel,
                                  std::make_shared<const interpreter::mi::MIDecoder>(
                                      interpreter::console::testing::nutConfig())},
                                 reconnects,
                                 original,
                                 {&options, interpreter::console::testing::nutConfig()},
                                 [this] { return now; },
                                 [this](const std::string& text) { messages.push_back(text); }};

  std::vector<std::string> sent() { return sentCommands(channel); }

  // Script ends, each handed to `handle` (which gives what it printed) in a
  // state with the scripts started and the start-up lines of the row: the
  // count after it and whether (`noToken`, `Quit 0`) was sent.
  void checkScriptEnds(const std::function<std::string(const Notification&)>& handle) {
    struct Row {
      bool batch;
      std::int64_t scripts;
      std::vector<std::string> lines;
      bool counted;
      std::int64_t scriptsAfter;
      bool quits;
    };
    const std::vector<Row> rows = {
        {true, 1, {}, true, 0, true},   {true, 1, {"info"}, true, 0, false},
        {false, 1, {}, true, 0, false}, {true, 0, {}, false, 0, true},
        {true, 2, {}, true, 1, false},
    };
    for (const Row& row : rows) {
      options._optBatch = row.batch;
      lockedUpdate(cell, [&](const CmdState& s) {
        CmdState next = s;
        next._scriptsStarted = row.scripts;
        next._executeCommands = row.lines;
        return next;
      });
      EXPECT_EQ(handle(NotifyScriptStopped{row.counted}), "");
      EXPECT_EQ(state()._scriptsStarted, row.scriptsAfter);
      const std::vector<std::string> quit{interaction::testing::describe(Quit{0})};
      EXPECT_EQ(sent(), row.quits ? quit : std::vector<std::string>{});
    }
  }
};

} // namespace vornale::debugger::kernel::interaction::terminal::testing
