#include "debugger/terminal/queues.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/mi/decoder_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::queues_test {
namespace {

using common::options::Interpreter;
using interaction::testing::describe;

// Commands that tell themselves apart when described.
Command echo(const std::string& text) { return Echo{text}; }
const Command end = EndMarker{};

std::vector<std::string> described(const std::vector<Command>& commands) {
  std::vector<std::string> texts;
  for (const Command& command : commands)
    texts.push_back(describe(command));
  return texts;
}

TEST(AdaptTo, WrapsConsoleLinesOnlyInMachineInterfaceMode) {
  struct Row {
    Interpreter interpreter;
    std::string line;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {Interpreter::Console, "-exec-run", "-exec-run"},
      {Interpreter::Console, "info registers", "info registers"},
      {Interpreter::MI, "-exec-run", "-exec-run"},
      {Interpreter::MI, "12-exec-run", "12-exec-run"},
      {Interpreter::MI, "12", "-interpreter-exec console \"12\""},
      {Interpreter::MI, "12x", "-interpreter-exec console \"12x\""},
      {Interpreter::MI, "info registers", "-interpreter-exec console \"info registers\""},
      {Interpreter::MI, "print \"a\\b\"", "-interpreter-exec console \"print \\\"a\\\\b\\\"\""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(adaptTo(row.interpreter, row.line), row.expected) << row.line;
}

TEST(AdaptTo, TheDecoderReadsAWrappedLineBackWhole) {
  const std::string line = "print \"a\\b\" \\\"";
  const auto decoded =
      interpreter::mi::parseMI(interpreter::mi::test::plainDecoder(), nullptr,
                               common::Language::Assembly, {}, adaptTo(Interpreter::MI, line));
  const auto* command = std::get_if<Command>(&decoded.result);
  ASSERT_NE(command, nullptr);
  const auto* exec = std::get_if<InterpreterExec>(&command->command);
  ASSERT_NE(exec, nullptr);
  EXPECT_EQ(exec->interpreter, Interpreter::Console);
  EXPECT_EQ(exec->command, line);
}

TEST(TakeQueuedCommand, SkipsMarkersAndTakesOneCommand) {
  struct Row {
    std::vector<Command> before;
    std::optional<std::string> taken;
    std::vector<Command> after;
  };
  const std::vector<Row> rows = {
      {{}, std::nullopt, {}},
      {{echo("c1"), end}, describe(echo("c1")), {end}},
      {{end, echo("d1"), end}, describe(echo("d1")), {end}},
      {{end, end}, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    CmdState state = newCmdState(nullptr, {});
    state._commands = row.before;
    const auto [rest, command] = takeQueuedCommand(state);
    EXPECT_EQ(command ? std::optional(describe(*command)) : std::nullopt, row.taken);
    EXPECT_EQ(described(rest._commands), described(row.after));
  }
}

struct Queues : testing::Terminal {
  // A queued command is on its way.
  void setRunningQueued() {
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._runningQueued = true;
      return next;
    });
  }
  // The commands queued as one block, as a stop hands them over.
  void queue(std::vector<Command> block) {
    block.push_back(end);
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._commands.insert(next._commands.end(), block.begin(), block.end());
      return next;
    });
  }
};

struct LineRow {
  std::vector<std::string> lines;
  bool batch;
  std::vector<std::optional<std::string>> expected;
};

TEST_F(Queues, NextQueuedLineSkipsEmptyLinesAndEndsABatchWithQuit) {
  const std::vector<LineRow> rows = {
      {{"a", "", "b"}, true, {"a", "b", "quit", "quit"}},
      {{"a"}, false, {"a", std::nullopt, std::nullopt}},
      {{"", ""}, false, {std::nullopt}},
  };
  for (const LineRow& row : rows) {
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._executeCommands = row.lines;
      return next;
    });
    for (const auto& expected : row.expected)
      EXPECT_EQ(nextQueuedLine(cell, row.batch), expected);
    // "quit" is made afresh, never stored.
    EXPECT_TRUE(state()._executeCommands.empty());
  }
}

// A block's lines from the start-up lines: each in its turn, shown first,
// empty ones skipped, none at their end (no "quit"); the lines that the
// block did not take stay queued.
TEST_F(Queues, StartUpLinesGiveTheQueuedLinesToABlock) {
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    next._executeCommands = {"echo IN", "", "end", "run"};
    return next;
  });
  std::vector<std::string> shown;
  StartUpLines lines(cell, [&](const std::string& line) { shown.push_back(line); });
  EXPECT_FALSE(lines.isTerminal());
  EXPECT_EQ(lines.readLine("> "), "echo IN");
  EXPECT_EQ(lines.readLine("> "), "end");
  EXPECT_EQ(shown, (std::vector<std::string>{"echo IN", "end"}));
  EXPECT_EQ(state()._executeCommands, (std::vector<std::string>{"run"}));
  EXPECT_EQ(lines.readLine("> "), "run");
  EXPECT_EQ(lines.readLine("> "), std::nullopt);
  EXPECT_EQ(nextQueuedLine(cell, true), "quit");
}

TEST_F(Queues, ABatchWaitsForItsScriptsBeforeQuit) {
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    next._scriptsStarted = 2;
    return next;
  });
  EXPECT_EQ(nextQueuedLine(cell, true), std::nullopt);
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    next._scriptsStarted = 0;
    return next;
  });
  EXPECT_EQ(nextQueuedLine(cell, true), "quit");
}

// While a queued command is on its way, what a stop hands over is only
// queued: each as one block ended by a marker.
TEST_F(Queues, StartQueuedCommandsAppendsOneBlockEndedByAMarker) {
  const auto display = DisplayExpressions{};
  setRunningQueued();
  EXPECT_FALSE(startQueuedCommands(cell, StepCommands{{echo("x")}}));
  EXPECT_FALSE(startQueuedCommands(cell, BreakCommands{{echo("a"), echo("b")}, {}}));
  EXPECT_FALSE(startQueuedCommands(cell, StepCommands{}));
  EXPECT_FALSE(startQueuedCommands(cell, display));
  EXPECT_EQ(described(state()._commands),
            described({echo("x"), end, echo("a"), echo("b"), end, end, display, end}));
}

TEST_F(Queues, StartQueuedCommandsRefusesAnyOtherCommand) {
  setRunningQueued();
  EXPECT_FALSE(startQueuedCommands(cell, StepCommands{{echo("x")}}));
  try {
    startQueuedCommands(cell, Quit{0});
    FAIL() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("startQueuedCommands"), std::string::npos);
  }
  EXPECT_EQ(described(state()._commands), described({echo("x"), end}));
}

TEST_F(Queues, DropTakesTheWholeQueueAndReadLeavesIt) {
  queue({echo("a")});
  EXPECT_EQ(described(readPendingCommands(cell)), described({echo("a"), end}));
  EXPECT_EQ(described(state()._commands), described({echo("a"), end}));
  EXPECT_EQ(described(dropPendingCommands(cell)), described({echo("a"), end}));
  EXPECT_TRUE(readPendingCommands(cell).empty());
  EXPECT_TRUE(dropPendingCommands(cell).empty());
}

// A list's resume drops the rest of its own block: the list of a stop that
// came meanwhile stays queued, to run next.
TEST_F(Queues, DroppingTheCurrentBlockLeavesTheBlocksBehindIt) {
  queue({echo("a"), echo("b")});
  queue({echo("c")});
  EXPECT_EQ(described(dropCurrentBlock(cell)), described({echo("a"), echo("b"), end}));
  EXPECT_EQ(described(state()._commands), described({echo("c"), end}));
  EXPECT_EQ(described(dropCurrentBlock(cell)), described({echo("c"), end}));
  EXPECT_TRUE(dropCurrentBlock(cell).empty());
}

// A Ctrl-C drops the queued lists, the rest of the one that runs among
// them, and keeps the displays in their order.
TEST(QueuedDisplays, KeepsTheDisplaysAndDropsTheLists) {
  const Command list{EndMarker{.list = true}};
  const Command displays{EndMarker{}};
  EXPECT_EQ(described(queuedDisplays({echo("a"), list, DisplayExpressions{}, displays, echo("b"),
                                      echo("c"), list, DisplayExpressions{}, displays})),
            described({DisplayExpressions{}, displays, DisplayExpressions{}, displays}));
  EXPECT_TRUE(queuedDisplays({echo("a"), list}).empty());
  EXPECT_TRUE(queuedDisplays({}).empty());
}

// In an MI session each list counts as received, and once none is left to
// run the count says that all of them have run.
// Displays queued among the lists run in their turn and count as no list.
TEST_F(Queues, TheLastQueuedCommandTellsHowManyListsRan) {
  const std::optional<NextQueued> first = startQueuedCommands(cell, StepCommands{{echo("a")}});
  ASSERT_TRUE(first && first->command);
  EXPECT_EQ(describe(*first->command), describe(echo("a")));
  EXPECT_FALSE(startQueuedCommands(cell, DisplayExpressions{}));
  EXPECT_FALSE(startQueuedCommands(cell, StepCommands{{echo("b")}}));
  NextQueued next = nextCommandToRun(cell);
  ASSERT_TRUE(next.command);
  EXPECT_EQ(describe(*next.command), describe(DisplayExpressions{}));
  next = nextCommandToRun(cell);
  ASSERT_TRUE(next.command);
  EXPECT_EQ(describe(*next.command), describe(echo("b")));
  next = nextCommandToRun(cell);
  EXPECT_FALSE(next.command);
  EXPECT_EQ(next.listsEnded, 2U);
  EXPECT_FALSE(state()._runningQueued);
}

// A list that ends while a later stop's list waits behind it is told at
// once, whether its commands ran out or a resume dropped the rest: the
// kernel holds the lines that came during it until it learns that. A line
// waits for the lists received before it alone.
TEST_F(Queues, AListThatEndsWithALaterListQueuedIsToldAtOnce) {
  const std::optional<NextQueued> first =
      startQueuedCommands(cell, BreakCommands{{echo("a"), echo("b")}, {}});
  ASSERT_TRUE(first && first->command);
  EXPECT_EQ(first->listsEnded, std::nullopt);
  const std::uint64_t before = listsReceived(cell);
  EXPECT_EQ(before, 1U);
  EXPECT_TRUE(runningQueuedCommandsBefore(cell, before));
  EXPECT_FALSE(startQueuedCommands(cell, BreakCommands{{echo("c"), echo("d")}, {}}));
  EXPECT_FALSE(startQueuedCommands(cell, BreakCommands{{echo("e")}, {}}));
  NextQueued next = nextCommandToRun(cell);
  EXPECT_EQ(describe(*next.command), describe(echo("b")));
  EXPECT_EQ(next.listsEnded, std::nullopt);
  EXPECT_TRUE(runningQueuedCommandsBefore(cell, before));
  next = nextCommandToRun(cell);
  EXPECT_EQ(describe(*next.command), describe(echo("c")));
  EXPECT_EQ(next.listsEnded, 1U);
  EXPECT_FALSE(runningQueuedCommandsBefore(cell, before));
  EXPECT_TRUE(runningQueuedCommandsBefore(cell, listsReceived(cell)));
  // "c" resumed the program: the rest of its list is dropped.
  EXPECT_EQ(described(dropCurrentBlock(cell)).size(), 2U);
  next = nextCommandToRun(cell);
  EXPECT_EQ(describe(*next.command), describe(echo("e")));
  EXPECT_EQ(next.listsEnded, 2U);
  next = nextCommandToRun(cell);
  EXPECT_FALSE(next.command);
  EXPECT_EQ(next.listsEnded, 3U);
  EXPECT_FALSE(runningQueuedCommandsBefore(cell, listsReceived(cell)));
}

// While a Ctrl-C ends the lists, a list handed over is dropped but counted,
// so that the kernel learns that it has run: at once when nothing else
// runs, else at the end of what runs. Displays still run.
TEST_F(Queues, ListsThatACtrlCEndsAreCountedNotRun) {
  for (const ListInterrupt course :
       {ListInterrupt::Asked, ListInterrupt::Requested, ListInterrupt::Served}) {
    SCOPED_TRACE(static_cast<int>(course));
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._listInterrupt = course;
      next._listsReceived = 0;
      return next;
    });
    const std::optional<NextQueued> alone =
        startQueuedCommands(cell, BreakCommands{{echo("a")}, {}});
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->command);
    EXPECT_EQ(alone->listsEnded, 1U);
    EXPECT_FALSE(state()._runningQueued);
    const std::optional<NextQueued> shown = startQueuedCommands(cell, DisplayExpressions{});
    ASSERT_TRUE(shown && shown->command);
    EXPECT_EQ(describe(*shown->command), describe(DisplayExpressions{}));
    EXPECT_FALSE(startQueuedCommands(cell, StepCommands{{echo("b")}}));
    const NextQueued next = nextCommandToRun(cell);
    EXPECT_FALSE(next.command);
    EXPECT_EQ(next.listsEnded, 2U);
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::queues_test
