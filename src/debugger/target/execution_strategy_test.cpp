/*
 * Checks strategies through one shared table and then the field readers and the token's text by
 * themselves. The table has a row for each alternative, with StepUntil present three times over
 * different inner strategies, and the tests of predicates, text and numbers walk it in order.
 */
#include "debugger/target/execution_strategy.hpp"

#include "common/show.hpp"
#include "debugger/internal_error_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

// Wraps a strategy with placeholder criteria. The tests over the table never call them; what
// counts there is the inner strategy.
StepUntil until(ExecutionStrategy inner) {
  return stepUntil(
      std::move(inner), [](const Location&) { return true; },
      [](const Location&) { return LocationCriterion([](const Location&) { return false; }); });
}

// The name labels a failing row, which the text could not do: three rows share "step until".
struct StrategyRow {
  std::string name;
  ExecutionStrategy strategy;
  std::string text;
  bool step, instructionStepping, nudge, wake, startBeginning;
};

// The order of rows matters, because AlternativesKeepTheirNumbers pairs them with its numbers by
// position.
std::vector<StrategyRow> strategyRows() {
  return {
      {"SingleStep", SingleStep{}, "single step", true, true, false, false, false},
      {"StepOver", StepOver{}, "step over", true, false, false, false, false},
      {"Go", Go{}, "go", false, false, false, false, false},
      {"StepUntilSingleStep", until(SingleStep{}), "step until", true, true, false, false, false},
      {"StepUntilStepOver", until(StepOver{}), "step until", true, false, false, false, false},
      {"StepUntilStepUntil", until(until(SingleStep{})), "step until", true, false, false, false,
       false},
      {"Nudge", Nudge{}, "nudge", false, false, true, false, false},
      {"Wake", Wake{}, "wake", false, false, false, true, false},
      {"StartBeginning", StartBeginning{{"a", "b"}}, "start from beginning", false, false, false,
       false, true},
      {"Kill", Kill{}, "kill", false, false, false, false, false},
  };
}

TEST(ExecutionStrategy, PredicatesClassifyEveryAlternative) {
  for (const StrategyRow& row : strategyRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(stepP(row.strategy), row.step);
    EXPECT_EQ(instructionSteppingP(row.strategy), row.instructionStepping);
    EXPECT_EQ(nudgeP(row.strategy), row.nudge);
    EXPECT_EQ(wakeP(row.strategy), row.wake);
    EXPECT_EQ(startBeginningP(row.strategy), row.startBeginning);
  }
}

TEST(ExecutionStrategy, TextIsFixedAtAnyPrecedence) {
  for (const StrategyRow& row : strategyRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(common::showPrec(0, row.strategy), row.text);
    EXPECT_EQ(common::showPrec(11, row.strategy), row.text);
  }
}

TEST(ExecutionStrategy, AlternativesKeepTheirNumbers) {
  const std::vector<StrategyRow> rows = strategyRows();
  // Ten rows cover eight alternatives: 3 stands three times for the StepUntil rows, whose index
  // does not depend on the inner strategy. A new row needs an entry at the same position, as the
  // loop runs over the rows and indexes this list unchecked.
  const std::vector<std::size_t> numbers = {0, 1, 2, 3, 3, 3, 4, 5, 6, 7};
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].strategy.index(), numbers[i]) << rows[i].name;
}

TEST(ExecutionStrategy, FieldReadersGiveTheFields) {
  Location seen = basicLocation(FullAddress{Address{5}, MemoryKind::Code, {}});
  const ExecutionStrategy strategy = stepUntil(
      StepOver{}, [](const Location& l) { return l.locAdr._address._unAddress == 5; },
      [](const Location& from) {
        // The location is captured by value, since the returned criterion can outlive the
        // reference it was built from.
        return LocationCriterion([from](const Location& l) { return l.locAdr != from.locAdr; });
      });
  EXPECT_TRUE(std::holds_alternative<StepOver>(stepUntilStrategy(strategy)));
  EXPECT_TRUE(stepUntilCriteria(strategy)(seen));
  // The next criterion is built from address 5 and asked about address 5; it wants a different
  // address, so the answer is false.
  EXPECT_FALSE(stepUntilNewCriteria(strategy)(seen)(seen));

  const ExecutionStrategy copy = strategy;
  // Comparing addresses shows that the copy shares the same criterion object; std::function has no
  // equality to compare by.
  EXPECT_EQ(&stepUntilCriteria(copy), &stepUntilCriteria(strategy));

  // The temporary strategy lives until the end of the full expression, so the returned reference
  // is still valid during the comparison.
  EXPECT_EQ(argumentLine(StartBeginning{{"x", "y"}}), (std::vector<std::string>{"x", "y"}));
}

TEST(ExecutionStrategy, ReadingAFieldOfAnotherAlternativeNamesTheField) {
  const ExecutionStrategy go = Go{};
  EXPECT_EQ(internalErrorOf([&] { argumentLine(go); }), "No match in record selector argumentLine");
  // StartBeginning has a field too, but the reader asks for one of StepUntil, so the lookup fails
  // all the same.
  EXPECT_EQ(internalErrorOf([&] { stepUntilStrategy(StartBeginning{}); }),
            "No match in record selector stepUntilStrategy");
  EXPECT_EQ(internalErrorOf([&] { stepUntilCriteria(go); }),
            "No match in record selector stepUntilCriteria");
  EXPECT_EQ(internalErrorOf([&] { stepUntilNewCriteria(Kill{}); }),
            "No match in record selector stepUntilNewCriteria");
}

TEST(ExecutionToken, ShowsAsARecord) {
  const ExecutionToken token{kernel::interaction::noTokenPlus, 3, Go{}};
  const std::string text =
      "ExecutionToken {execTokenPlus = token-plus token Nothing, execCount = 3, execStrategy = go}";
  EXPECT_EQ(common::show(token), text);
  // Precedence 11 puts the record in parentheses, while the strategy inside it stays bare.
  EXPECT_EQ(common::showPrec(11, token), "(" + text + ")");
  // A negative count is written as -2, without parentheses of its own.
  EXPECT_EQ(common::show(ExecutionToken{kernel::interaction::noTokenPlus, -2, Kill{}}),
            "ExecutionToken {execTokenPlus = token-plus token Nothing, execCount = -2, "
            "execStrategy = kill}");
}

} // namespace
} // namespace vornale::debugger::target
