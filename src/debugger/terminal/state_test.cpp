/*
 * Checks the state record's start values, its single-field updates and the ending of logging, on a
 * cell that each test gets fresh from the `State` fixture. A test changes the cell through the
 * functions under test or a `lockedUpdate` of its own, then copies the record out with `read` and
 * checks that copy. Pointer members are compared by address, which shows that an update passes the
 * objects on instead of copying them.
 */
#include "debugger/terminal/state.hpp"

#include "common/io_failure.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/terminal/queues.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using interpreter::console::insertCommand;

std::shared_ptr<const ConsoleCommandTree> treeOf(const std::vector<std::string>& name) {
  return std::make_shared<const ConsoleCommandTree>(
      insertCommand(name, nullptr, ConsoleCommandTree{}));
}

CmdState read(StateCell& cell) {
  return lockedRead(cell, [](const CmdState& s) { return s; });
}

// Every field of the two states is the same value (shared members the same
// object).
void expectSameState(const CmdState& a, const CmdState& b) {
  // Only presence is compared here, and only the count for `_commands`: two states whose queued
  // commands differ but are equally many pass.
  EXPECT_EQ(a._lastCommand.has_value(), b._lastCommand.has_value());
  EXPECT_EQ(a._accepting, b._accepting);
  EXPECT_EQ(a._aToken, b._aToken);
  EXPECT_EQ(a._language, b._language);
  EXPECT_EQ(a._debugInfo, b._debugInfo);
  EXPECT_EQ(a._logHandle, b._logHandle);
  EXPECT_EQ(a._logCommands, b._logCommands);
  EXPECT_EQ(a._commandTree, b._commandTree);
  EXPECT_EQ(a._executeCommands, b._executeCommands);
  EXPECT_EQ(a._commands.size(), b._commands.size());
  EXPECT_EQ(a._scriptsStarted, b._scriptsStarted);
  EXPECT_EQ(a._cache, b._cache);
}

struct State : ::testing::Test {
  std::shared_ptr<const ConsoleCommandTree> original = treeOf({"info"});
  StateCell cell{newCmdState(original, {"break 1", "run"})};
  // The process id and the test's name keep tests that run at the same time out of each other's
  // files, as `TearDown` removes the whole directory.
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("terminal_state_" + std::to_string(::getpid()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(directory); }
  void TearDown() override { std::filesystem::remove_all(directory); }

  void startLogging(std::shared_ptr<TerminalLog> log, bool commands) {
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._logHandle = log;
      next._logCommands = commands;
      return next;
    });
  }
};

TEST_F(State, StartsAsTheFrontEndStartsIt) {
  const CmdState start = read(cell);
  EXPECT_FALSE(start._lastCommand);
  EXPECT_FALSE(start._accepting);
  EXPECT_EQ(start._aToken, noToken);
  EXPECT_EQ(start._language, common::Language::C);
  EXPECT_EQ(start._debugInfo, nullptr);
  EXPECT_EQ(start._logHandle, nullptr);
  EXPECT_FALSE(start._logCommands);
  EXPECT_EQ(start._commandTree, original);
  EXPECT_EQ(start._executeCommands, (std::vector<std::string>{"break 1", "run"}));
  EXPECT_TRUE(start._commands.empty());
  EXPECT_EQ(start._scriptsStarted, 0);
  ASSERT_NE(start._cache, nullptr);
  EXPECT_TRUE(start._cache->_cache.empty());
}

// Every update makes a new state, and each line taken leaves the state
// without it: neither copies the lines still queued, so a line's cost does
// not grow with the lines after it. After each take the next line is the
// very string queued at the start.
TEST_F(State, UpdatesAndTakesCopyNoneOfTheQueuedLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i)
    lines.push_back("echo " + std::to_string(i));
  StateCell queued{newCmdState(original, lines)};
  // The record read here is gone after this line, but the pointer stays valid: the cell's record
  // shares the same vector, and taking lines only moves past them.
  const std::string* const first = read(queued)._executeCommands.begin();
  for (std::size_t i = 0; i < 100; ++i) {
    // Puts one more copy of the record between two takes; a copied vector would show as another
    // address below.
    storeAccepting(queued, i % 2 == 0);
    ASSERT_EQ(nextQueuedLine(queued, false), lines[i]);
    const CmdState state = read(queued);
    // For `i` = 0 the take returns "echo 0" and `begin()` is `first + 1`, while `end()` stays at
    // `first + 10000`.
    ASSERT_EQ(state._executeCommands.begin(), first + i + 1);
    ASSERT_EQ(state._executeCommands.end(), first + lines.size());
  }
}

TEST_F(State, ResetCommandTreeTwiceGivesTheStartUpTree) {
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    // Another tree goes in first, as the fixture starts with `original` and a reset that did
    // nothing would pass.
    next._commandTree = treeOf({"module", "list"});
    return next;
  });
  resetCommandTree(cell, original);
  resetCommandTree(cell, original);
  EXPECT_EQ(read(cell)._commandTree, original);
}

TEST_F(State, StoringTheSameLanguageGivesAnEqualState) {
  const CmdState before = read(cell);
  storeLanguage(cell, common::Language::C);
  expectSameState(read(cell), before);
  storeLanguage(cell, common::Language::RPN);
  EXPECT_EQ(read(cell)._language, common::Language::RPN);
}

TEST_F(State, NoDebugInformationClearsTheField) {
  const std::shared_ptr<const ProgramDebugInfo> info = std::make_shared<ProgramDebugInfo>();
  storeDebugInfo(cell, info);
  EXPECT_EQ(read(cell)._debugInfo, info);
  storeDebugInfo(cell, nullptr);
  EXPECT_EQ(read(cell)._debugInfo, nullptr);
}

TEST_F(State, StopLoggingClosesTheFileAndKeepsTheCommandsFlag) {
  // No log is open yet: without a handle the call closes nothing and must not fail.
  stopLogging(cell);
  EXPECT_EQ(read(cell)._logHandle, nullptr);

  const std::string path = (directory / "run.log").string();
  // The test's own pointer keeps the log alive once the cell drops its handle, so that a write
  // after the close can be tried.
  const auto log = std::make_shared<TerminalLog>(path, logFileOpener(path, true)());
  startLogging(log, true);
  log->write("partial");
  stopLogging(cell);
  const CmdState after = read(cell);
  EXPECT_EQ(after._logHandle, nullptr);
  EXPECT_TRUE(after._logCommands);
  // Closed: the buffered text reached the file, and the handle takes no more.
  std::ifstream file(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "partial");
  EXPECT_THROW(log->write("x"), common::IOFailure);
}

TEST_F(State, FailingCloseKeepsTheHandleAndPropagates) {
  // `/dev/full` opens normally but refuses written data for lack of space. The text below has no
  // line end and stays buffered, so the failure comes at the close, not at `write`.
  const auto log = std::make_shared<TerminalLog>("/dev/full", logFileOpener("/dev/full", false)());
  startLogging(log, false);
  log->write("waits for its line end");
  try {
    stopLogging(cell);
    ADD_FAILURE() << "the close did not fail";
  } catch (const common::IOFailure& e) {
    EXPECT_EQ(std::string(e.what()), "hClose: resource exhausted (No space left on device)");
  }
  EXPECT_EQ(read(cell)._logHandle, log);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
