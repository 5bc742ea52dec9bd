/*
 * Checks the two writers on a screen file and, with logging on, on a log file, comparing the bytes
 * of both. The cases go from logging off, through two threads writing at once, to a log that
 * cannot take its text.
 */
#include "debugger/terminal/output.hpp"

#include "debugger/terminal/terminal_test_support.hpp"

#include <map>
#include <sstream>
#include <thread>

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using Writers = testing::Terminal;

TEST_F(Writers, WithLoggingOffOnlyTheTerminalGetsTheText) {
  putLogged(cell, screen, "ab");
  putLoggedLn(cell, screen, "c");
  EXPECT_EQ(screenText(), "abc\n");
}

TEST_F(Writers, WithLoggingOnTheLogGetsTheSameBytes) {
  const auto log = logTo("run.log");
  putLogged(cell, screen, "(gdb) ");
  // An empty text still gets its line feed, which here ends the prompt's line.
  putLoggedLn(cell, screen, "");
  putLoggedLn(cell, screen, "x\ty");
  log->close();
  EXPECT_EQ(screenText(), "(gdb) \nx\ty\n");
  EXPECT_EQ(testing::fileText(path("run.log")), "(gdb) \nx\ty\n");
}

TEST_F(Writers, TwoThreadsInterleaveAtLineBoundariesOnlyAndInOneOrder) {
  const auto log = logTo("run.log");
  const auto write = [&](char tag) {
    for (int i = 0; i < 1000; ++i)
      putLoggedLn(cell, screen, std::string(1, tag) + " " + std::to_string(i));
  };
  std::jthread a(write, 'a');
  std::jthread b(write, 'b');
  a.join();
  b.join();
  log->close();
  const std::string onScreen = screenText();
  // Equal files mean that each line's two copies were written within one hold of the state, so no
  // other thread's line came between them.
  EXPECT_EQ(testing::fileText(path("run.log")), onScreen);
  std::map<char, int> next{{'a', 0}, {'b', 0}};
  std::istringstream lines(onScreen);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.size() >= 3 && next.contains(line[0]) && line[1] == ' ') << line;
    // Each thread's numbers must come in rising order without gaps, however the threads mix.
    EXPECT_EQ(line.substr(2), std::to_string(next[line[0]]++));
  }
  EXPECT_EQ(next, (std::map<char, int>{{'a', 1000}, {'b', 1000}}));
}

TEST_F(Writers, FailedLogWriteIsToldOnceEndsLoggingAndKeepsTheTerminalCopy) {
  // Writes to `/dev/full` fail for lack of space, although opening it succeeds.
  logTo("/dev/full");
  ::testing::internal::CaptureStderr();
  putLoggedLn(cell, screen, "first");
  putLoggedLn(cell, screen, "second");
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(screenText(), "first\nsecond\n");
  EXPECT_EQ(told, "failed to write log file /dev/full: hPutStr: resource exhausted (No space left "
                  "on device)\n");
  EXPECT_EQ(state()._logHandle, nullptr);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
