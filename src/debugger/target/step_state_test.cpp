#include "debugger/target/step_state.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

using test_support::at;

StepOutcome reached(std::uint64_t address) {
  return StepOutcome{RunStateKind::Stopped, at(address)};
}

std::uint64_t number(const Location& location) { return location.locAdr._address._unAddress; }

Location unchanged(const Location& location) { return location; }

TEST(StepUpdate, AnInstructionStepCompletesOneUnitPerStep) {
  struct Case {
    std::string name;
    ExecutionStrategy strategy;
    std::int64_t counter;
    std::vector<std::pair<bool, std::int64_t>> results;
  };
  const std::vector<Case> cases = {
      {"three single steps", SingleStep{}, 3, {{false, 2}, {false, 1}, {true, 0}}},
      {"one step over", StepOver{}, 1, {{true, 0}}},
      {"no step left", SingleStep{}, 0, {{true, -1}}},
      {"the counter wraps at its bottom",
       SingleStep{},
       std::numeric_limits<std::int64_t>::min(),
       {{true, std::numeric_limits<std::int64_t>::max()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepState state{c.counter, c.strategy, unchanged};
    for (const auto& [finished, counter] : c.results) {
      auto [done, next] = stepUpdate(reached(1), state);
      EXPECT_EQ(done, finished);
      EXPECT_EQ(next._stepCounter, counter);
      EXPECT_EQ(next._stepStrategy.index(), c.strategy.index());
      state = std::move(next);
    }
  }
}

// Holds at the address; after a unit ends at y, the next holds at y + 1.
ExecutionStrategy untilAt(std::uint64_t address) {
  const auto holdsAt = [](std::uint64_t wanted) {
    return LocationCriterion([wanted](const Location& l) { return number(l) == wanted; });
  };
  return stepUntil(SingleStep{}, holdsAt(address),
                   [holdsAt](const Location& y) { return holdsAt(number(y) + 1); });
}

TEST(StepUpdate, AStepUntilGoesOnWhileItsCriterionFails) {
  const StepState state{2, untilAt(10), unchanged};
  const auto [done, next] = stepUpdate(reached(11), state);
  EXPECT_FALSE(done);
  EXPECT_EQ(next._stepCounter, 2);
  EXPECT_EQ(std::get<StepUntil>(next._stepStrategy).stepUntilCriteria,
            std::get<StepUntil>(state._stepStrategy).stepUntilCriteria);
}

TEST(StepUpdate, AMetCriterionCompletesAUnitAndRenewsTheCriterionFromThere) {
  const StepState state{2, untilAt(10), unchanged};
  const auto [firstDone, first] = stepUpdate(reached(10), state);
  EXPECT_FALSE(firstDone);
  EXPECT_EQ(first._stepCounter, 1);
  const LocationCriterion& renewed = stepUntilCriteria(first._stepStrategy);
  EXPECT_TRUE(renewed(at(11)));
  EXPECT_FALSE(renewed(at(10)));
  EXPECT_TRUE(std::holds_alternative<SingleStep>(stepUntilStrategy(first._stepStrategy)));

  EXPECT_FALSE(stepUpdate(reached(10), first).first);
  const auto [secondDone, second] = stepUpdate(reached(11), first);
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(second._stepCounter, 0);
}

TEST(StepUpdate, TheCriterionSeesTheCompletedLocation) {
  const StepState state{1, untilAt(105), [](const Location& l) { return at(number(l) + 100); }};
  EXPECT_TRUE(stepUpdate(reached(5), state).first);
  EXPECT_FALSE(stepUpdate(reached(105), state).first);
}

// A completion that gives the addresses from 100 on a line row.
Location rowsFrom100(const Location& l) {
  Location completed = l;
  if (number(l) >= 100)
    completed.locPos = common::Pos<info::SourceFileInfo>{
        info::SourceFileInfo{"b.s", std::nullopt, false, ""}, 5, 1};
  return completed;
}

TEST(StepUpdate, AReturnOutOfTheUnitsFunctionEndsTheUnitWhereNoLineRowIs) {
  const StepState state{2, untilAt(10), rowsFrom100};
  const auto [done, next] = stepUpdateAfterReturn(reached(12), state);
  EXPECT_FALSE(done);
  EXPECT_EQ(next._stepCounter, 1);
  // The next unit's criterion starts from where the return landed.
  EXPECT_TRUE(stepUntilCriteria(next._stepStrategy)(at(13)));
  EXPECT_TRUE(stepUpdateAfterReturn(reached(12), next).first);
  // Any other step there goes on, and so does a return onto a row that
  // the criterion does not take.
  EXPECT_FALSE(stepUpdate(reached(12), state).first);
  EXPECT_EQ(stepUpdateAfterReturn(reached(100), state).second._stepCounter, 2);
  EXPECT_EQ(stepUpdateAfterReturn(reached(10), state).second._stepCounter, 1);
  // An instruction step counts the return as one step.
  EXPECT_TRUE(stepUpdateAfterReturn(reached(12), StepState{1, StepOver{}, rowsFrom100}).first);
}

TEST(StepUpdate, AStrategyThatIsNoStepIsAnInternalError) {
  const StepState state{1, Go{}, unchanged};
  EXPECT_EQ(internalErrorOf([&] { stepUpdate(reached(1), state); }),
            "stepUpdate: go is no step strategy");
}

TEST(NewStepState, KeepsTheSourceCompletionOfItsStart) {
  const Driver driver = test_support::newDriver();
  const auto completion = [](std::uint64_t offset) {
    return SourceUpgrade([offset](const Location& l) { return at(number(l) + offset); });
  };
  atomically(
      [&](Transaction& tx) { driver.rendezvous->upgradeLocationSource.write(tx, completion(1)); });
  const StepState state = newStepState(3, StepOver{}, *driver.rendezvous);
  atomically(
      [&](Transaction& tx) { driver.rendezvous->upgradeLocationSource.write(tx, completion(2)); });
  EXPECT_EQ(state._stepCounter, 3);
  EXPECT_TRUE(std::holds_alternative<StepOver>(state._stepStrategy));
  EXPECT_EQ(number(state._stepLocation(at(10))), 11u);
}

} // namespace
} // namespace vornale::debugger::target
