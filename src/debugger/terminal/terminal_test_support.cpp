#include "debugger/terminal/terminal_test_support.hpp"

#include "debugger/kernel/interaction/command_test_support.hpp"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vornale::debugger::kernel::interaction::terminal::testing {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> sentCommands(CommandChannel& channel) {
  using interaction::testing::describe;
  channel.write({noToken, Echo{"marker"}});
  std::vector<std::string> commands;
  for (auto pair = channel.read(); describe(pair.second) != describe(Echo{"marker"});
       pair = channel.read())
    commands.push_back(describe(pair.second));
  return commands;
}

Token numbered(std::int64_t number) {
  Token token;
  token.tokenNumber = number;
  return token;
}

void awaitOnlyTheGate(MainThreadGate& gate) {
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

AddedCommand addedCommand(std::string name) {
  return {
      {}, std::move(name), std::nullopt, [](const auto&, const auto&, const auto&, const auto&) {
        return CallBackResult(std::unexpected(std::string("none")));
      }};
}

Notification stopAt(StopReason reason, Location location) {
  AsyncStopped stop;
  stop.reason = std::move(reason);
  stop.location = std::move(location);
  return stop;
}

std::vector<std::pair<Notification, bool>> everyNotification(const std::string& logFile) {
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
      {NotifyBreakpointModified{}, true},
  };
}

Terminal::Terminal()
    : cell{newCmdState(std::make_shared<const ConsoleCommandTree>(), {})},
      directory{std::filesystem::temp_directory_path() /
                ("terminal_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())},
      screen{std::tmpfile()}, startDirectory{std::filesystem::current_path()} {}

Terminal::~Terminal() = default;

void Terminal::SetUp() { std::filesystem::create_directories(directory); }

void Terminal::TearDown() {
  std::filesystem::current_path(startDirectory);
  std::fclose(screen);
  std::filesystem::remove_all(directory);
}

std::string Terminal::screenText() {
  std::fflush(screen);
  std::rewind(screen);
  std::string text;
  for (int c; (c = std::fgetc(screen)) != EOF;)
    text += static_cast<char>(c);
  return text;
}

std::string Terminal::path(const std::string& name) const { return (directory / name).string(); }

std::shared_ptr<TerminalLog> Terminal::logTo(const std::string& file, bool commands) {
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

CmdState Terminal::state() {
  return lockedRead(cell, [](const CmdState& s) { return s; });
}

NotificationHandling::NotificationHandling()
    : consoleCell{CommandLookup()}, miCell{MICommandLookup()}, reconnects{ReconnectTimes{}},
      original{state()._commandTree}, now{}, options{translator::target::nut::defaultOptionsNut()},
      setup{{cell, consoleCell, miCell, channel,
             std::make_shared<const interpreter::mi::MIDecoder>(
                 interpreter::console::testing::nutConfig())},
            reconnects,
            original,
            {&options, interpreter::console::testing::nutConfig()},
            [this] { return now; },
            [this](const std::string& text) { messages.push_back(text); },
            [this](const Command& carried) { stopActions.push_back(carried); }} {}

NotificationHandling::~NotificationHandling() = default;

std::vector<std::string> NotificationHandling::sent() { return sentCommands(channel); }

void NotificationHandling::checkScriptEnds(
    const std::function<std::string(const Notification&)>& handle) {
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
    const std::vector<std::string> quit{interaction::testing::describe(Quit{0, true})};
    EXPECT_EQ(sent(), row.quits ? quit : std::vector<std::string>{});
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal::testing
