#include "debugger/terminal/mi_answers.hpp"

#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::mi_answers_test {
namespace {

using common::options::Interpreter;
using interpreter::console::testing::nutConfig;
using testing::numbered;

// Standard output in a file for as long as it lives, fully buffered, so
// that what reaches the file is what was flushed.
class StdoutInFile {
public:
  StdoutInFile() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  }
  StdoutInFile(const StdoutInFile&) = delete;
  StdoutInFile& operator=(const StdoutInFile&) = delete;
  ~StdoutInFile() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }

  // What has been flushed so far.
  std::string flushed() const {
    struct stat status {};
    ::fstat(::fileno(file_), &status);
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    const ssize_t n = ::pread(::fileno(file_), text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
  }
  // Everything written.
  std::string all() const {
    std::fflush(stdout);
    return flushed();
  }

private:
  std::FILE* file_ = std::tmpfile();
  int saved_ = -1;
};

const LocationFunction unresolved = [](const Location& location) { return location; };

BreakpointTable tableOf(std::vector<BPId> identifiers) {
  BreakpointTable table;
  for (const BPId& identifier : identifiers) {
    Breakpoint breakpoint;
    breakpoint.bpId = identifier;
    table.emplace(identifier, breakpoint);
  }
  return table;
}

struct MIAnswers : testing::Terminal {
  std::mutex consoleLock;
  CommandChannel commands;
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  MIAnswerSetup mi{cell,
                   consoleLock,
                   Interpreter::MI,
                   target::nut::testing::registerText,
                   nutConfig(),
                   miRecordText(nutConfig())};
  MIAnswerSetup console = withInterpreter(Interpreter::Console);
  ConsoleAnswerSetup consoleAnswers{
      cell, commands, target::nut::testing::registerText, {&options, nutConfig()}, {}};

  MIAnswerSetup withInterpreter(Interpreter interpreter) const {
    MIAnswerSetup setup = mi;
    setup.interpreter = interpreter;
    return setup;
  }
};

TEST_F(MIAnswers, AnMIFrontEndEndsEachRecordWithThePromptAndAFlush) {
  const StdoutInFile out;
  printResponseMI(mi, numbered(12), RespDone{});
  EXPECT_EQ(out.flushed(), "12^done\n(gdb) \n");
  printResponseMI(mi, noToken, RespDone{});
  EXPECT_EQ(out.flushed(), "12^done\n(gdb) \n^done\n(gdb) \n");
}

TEST_F(MIAnswers, AConsoleFrontEndWritesTheRecordAloneWithoutFlush) {
  const StdoutInFile out;
  printResponseMI(console, numbered(12), RespDone{});
  EXPECT_EQ(out.flushed(), "");
  EXPECT_EQ(out.all(), "12^done\n");
}

TEST_F(MIAnswers, AnAnswerWithoutRecordWritesNothingAndTakesNoLock) {
  const StdoutInFile out;
  // The lock is held: an answer that took it would not return while it is.
  std::unique_lock held(consoleLock);
  std::future<void> printed = std::async(std::launch::async, [&] {
    for (const MIAnswerSetup& setup : {mi, console})
      printResponseMI(setup, numbered(3), AcceptingCommands{true});
  });
  EXPECT_EQ(printed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  held.unlock();
  printed.get();
  EXPECT_EQ(out.all(), "");
}

TEST_F(MIAnswers, AnswersOfTwoThreadsStayWholeOnTheTerminalAndInTheLog) {
  logTo("session.log");
  const StdoutInFile out;
  const auto answers = [&](std::int64_t first) {
    for (std::int64_t n = first; n < first + 500; ++n)
      printResponseMI(mi, numbered(n), RespDone{});
  };
  std::thread other(answers, 1000);
  answers(0);
  other.join();
  const std::string text = out.all();
  EXPECT_EQ(testing::fileText(path("session.log")), text);
  std::istringstream lines(text);
  std::map<std::int64_t, int> seen;
  for (std::string record, prompt; std::getline(lines, record);) {
    ASSERT_TRUE(record.ends_with("^done")) << record;
    ASSERT_TRUE(std::getline(lines, prompt));
    ASSERT_EQ(prompt, "(gdb) ");
    ++seen[std::stoll(record)];
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// A failure is told on the log stream and answered with its error record,
// as GDB answers a failed console command; a marker prints nothing.
TEST_F(MIAnswers, AConsoleCommandInAnMISessionGivesStreamAndResultRecords) {
  const StdoutInFile out;
  struct Row {
    Response answer;
    std::string printed;
  };
  const std::vector<Row> rows = {
      {ErrorMessage{"abc"}, "&\"abc\\n\"\n4^error,msg=\"abc\"\n(gdb) \n"},
      // A text without line end gets no newline, and still ends its line.
      {RespOnlyText{"abc"}, "~\"abc\"\n4^done\n(gdb) \n"},
      {RespDone{}, "4^done\n(gdb) \n"},
      // A command that starts the program is answered as GDB answers it,
      // after the console's text of the start.
      {RespRunning{}, "~\"running\\n\"\n4^running\n(gdb) \n"},
      {RespStepping{}, "4^running\n(gdb) \n"},
      // The marker that follows an interrupt's stop is no answer of it.
      {AcceptingCommands{true}, ""},
      {AcceptingCommands{false}, ""},
  };
  std::string expected;
  for (const Row& row : rows) {
    printConsoleResultMI(mi, consoleAnswers, numbered(4), row.answer);
    expected += row.printed;
    EXPECT_EQ(out.flushed(), expected);
  }
  // Two answers through the callback: two groups.
  const ResponseSink callback = consoleResponseWrapper(mi, consoleAnswers);
  callback({numbered(5), ErrorMessage{"x"}});
  callback({numbered(5), ErrorMessage{"y"}});
  EXPECT_EQ(out.flushed(),
            expected +
                "&\"x\\n\"\n5^error,msg=\"x\"\n(gdb) \n&\"y\\n\"\n5^error,msg=\"y\"\n(gdb) \n");
}

// An MI command's breakpoint answer in a console session is its one record,
// with no prompt after it.
TEST_F(MIAnswers, AnMICommandsBreakpointAnswerInAConsoleSessionIsOneRecord) {
  const BreakpointTable two = tableOf({BPNo{1}, BPNo{2}});
  const BreakpointTable step = tableOf({BPStep{}});
  Breakpoint special;
  special.bpId = BPStep{};
  const std::vector<Response> answers = {
      RespBreakpoint{two, unresolved, special},
      RespBreakList{unresolved, step},
      RespDeleted{{}, {BPNo{1}}},
  };
  const StdoutInFile out;
  const ResponseSink callback = responseCallbackMI(console, consoleAnswers);
  for (const Response& answer : answers) {
    const std::string before = out.all();
    callback({numbered(7), answer});
    const std::string line = out.all().substr(before.size());
    EXPECT_TRUE(line.starts_with("7^done")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
  EXPECT_EQ(out.all().find("(gdb)"), std::string::npos);
}

TEST_F(MIAnswers, TheAcceptingMarkerOfAWrappedMICommandIsDropped) {
  const StdoutInFile out;
  const CmdState before = state();
  printWrappedResponseMI(console, consoleAnswers, numbered(7), AcceptingCommands{true});
  printWrappedResponseMI(console, consoleAnswers, numbered(7), AcceptingCommands{false});
  EXPECT_EQ(out.all(), "");
  EXPECT_EQ(state()._accepting, before._accepting);
  // Any other answer is printed.
  printWrappedResponseMI(console, consoleAnswers, numbered(7), RespDone{});
  EXPECT_EQ(out.all(), "7^done\n");
}

// An MI command's run in a console session is the console line's: its
// stop, printed as its record, ends the run of a list's resume, and what
// the stop hands over runs as for a console line's run, the list holding
// the next line, with no record.
TEST_F(MIAnswers, AnMICommandsStopInAConsoleSessionRunsItsActions) {
  std::vector<bool> holdLine;
  ConsoleAnswerSetup answers = consoleAnswers;
  answers.runStopActions = [&](const Command&, bool holdsLine) { holdLine.push_back(holdsLine); };
  const auto listRuns = [&](bool runs) {
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._queuedRunning = runs;
      return next;
    });
  };
  const StdoutInFile out;
  listRuns(true);
  printWrappedResponseMI(console, answers, noToken,
                         WrappedNotification{testing::stopAt(BreakpointHit{{BPNo{1}}})});
  EXPECT_FALSE(state()._queuedRunning);
  EXPECT_TRUE(out.all().starts_with("*stopped,reason=\"breakpoint-hit\"")) << out.all();
  const std::string stopRecord = out.all();
  listRuns(true);
  printWrappedResponseMI(
      console, answers, noToken,
      WrappedNotification{Notification(EnqueueCommands{BreakCommands{{Echo{"x"}}, {BPNo{1}}}})});
  EXPECT_EQ(holdLine, std::vector<bool>{true});
  EXPECT_FALSE(state()._queuedRunning);
  EXPECT_EQ(out.all(), stopRecord);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::mi_answers_test
