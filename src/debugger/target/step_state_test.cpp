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

// rowsFrom100, with the addresses below 100 in the function A.
Location rowsFrom100BelowInA(const Location& l) {
  Location completed = rowsFrom100(l);
  if (number(l) < 100)
    completed.locFunction = info::FunctionInfo{"A", std::nullopt};
  return completed;
}

TEST(StepUpdate, AReturnOutOfTheUnitsFunctionEndsTheUnitWhereNoLineRowIs) {
  const StepState state{2, untilAt(10), rowsFrom100BelowInA};
  const auto [done, next] = stepUpdate(reached(12), state, StepActivation::Returned);
  EXPECT_FALSE(done);
  EXPECT_EQ(next._stepCounter, 1);
  // The next unit's criterion starts from where the return landed.
  EXPECT_TRUE(stepUntilCriteria(next._stepStrategy)(at(13)));
  EXPECT_TRUE(stepUpdate(reached(12), next, StepActivation::Returned).first);
  // Any other step there goes on, and so does a return onto a row that
  // the criterion does not take.
  EXPECT_FALSE(stepUpdate(reached(12), state).first);
  EXPECT_EQ(stepUpdate(reached(100), state, StepActivation::Returned).second._stepCounter, 2);
  EXPECT_EQ(stepUpdate(reached(10), state, StepActivation::Returned).second._stepCounter, 1);
  // An instruction step counts the return as one step.
  EXPECT_TRUE(
      stepUpdate(reached(12), StepState{1, StepOver{}, rowsFrom100}, StepActivation::Returned)
          .first);
}

// A completion of a program without line rows below 100: F at 0 to 9, G
// at 10 alone (a label at its section's end), H at 20 to 29, no function
// elsewhere below 100; from 100 on, L's line rows.
Location functionsBelow100(const Location& l) {
  Location completed = rowsFrom100(l);
  const std::uint64_t a = number(l);
  const char* name = a < 10 ? "F" : a == 10 ? "G" : a >= 20 && a < 30 ? "H" : a >= 100 ? "L" : "";
  if (*name)
    completed.locFunction = info::FunctionInfo{name, std::nullopt};
  return completed;
}

// The code of functionsBelow100's functions: F 0 to 9, G 10 alone, H 20 to
// 29; L has its rows and is never stepped through.
std::optional<FullAddressRange> codeBelow100(const FullAddress& place) {
  const std::uint64_t a = place._address._unAddress;
  const auto from = [&](std::uint64_t first, std::uint64_t last) {
    FullAddress start = place;
    start._address._unAddress = first;
    return FullAddressRange{start, Address{last}};
  };
  if (a < 10)
    return from(0, 9);
  if (a == 10)
    return from(10, 10);
  if (a >= 20 && a < 30)
    return from(20, 29);
  return std::nullopt;
}

// A driver whose rendezvous completes locations with functionsBelow100 and
// whose debug information gives their code.
Driver completingWithFunctions() {
  const Driver driver = test_support::newDriver();
  kernel::ProgramDebugInfo info;
  info._functionCode = codeBelow100;
  atomically([&](Transaction& tx) {
    driver.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(functionsBelow100));
    driver.rendezvous->debugInfo.write(
        tx, std::make_shared<const kernel::ProgramDebugInfo>(std::move(info)));
  });
  return driver;
}

// A line step from where no line row is: it ends at any line row.
ExecutionStrategy untilALine() {
  return stepUntil(
      SingleStep{}, [](const Location& l) { return locationHasStepPoint(l); },
      [](const Location&) {
        return LocationCriterion([](const Location& l) { return locationHasStepPoint(l); });
      });
}

// A unit that began in F on no line row ends where a step in F's own
// activation leaves F's code, for another function or for none, as GDB's
// step range ends at the function's extent; a step into a call that F made,
// or one that stays in F's code, goes on. The next unit steps through the function
// it began in; one that ends in no function ends the command.
TEST(StepUpdate, AUnitWithoutLineRowsEndsWhereItsActivationLeavesItsFunction) {
  const Driver driver = completingWithFunctions();
  const StepState inF = newStepState(2, untilALine(), at(3), *driver.rendezvous);
  ASSERT_EQ(inF._stepUnitCode, codeBelow100(at(3).locAdr));
  struct Case {
    std::string what;
    std::uint64_t address;
    StepActivation activation;
    bool ends;
    bool finished;
    // The first word of the next unit's function; none for no function.
    std::optional<std::uint64_t> nextFunction;
  };
  const std::vector<Case> cases = {
      {"a word of F", 5, StepActivation::Own, false, false, 0},
      {"G's own word", 10, StepActivation::Own, true, false, 10},
      {"H, by a jump", 20, StepActivation::Own, true, false, 20},
      {"the fill past G", 11, StepActivation::Own, true, true, std::nullopt},
      {"H, called from F", 20, StepActivation::Called, false, false, 0},
      {"the fill, in a call", 11, StepActivation::Called, false, false, 0},
      {"H, returned to", 25, StepActivation::Returned, true, false, 20},
      {"F, returned to from a deeper activation", 5, StepActivation::Returned, false, false, 0},
      {"the fill, returned to", 11, StepActivation::Returned, true, true, std::nullopt},
      {"a line row of L", 100, StepActivation::Own, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [done, next] = stepUpdate(reached(c.address), inF, c.activation);
    EXPECT_EQ(done, c.finished);
    EXPECT_EQ(next._stepCounter, c.ends ? 1 : 2);
    EXPECT_EQ(next._stepUnitCode.has_value(), c.nextFunction.has_value());
    if (c.nextFunction && next._stepUnitCode) {
      EXPECT_EQ(next._stepUnitCode->_addressRangeStart._address._unAddress, *c.nextFunction);
    }
  }
  // Where the program gives no extents, such a unit steps by the rows and
  // its returns alone.
  StepState withoutExtents = inF;
  withoutExtents._stepUnitCode.reset();
  EXPECT_EQ(stepUpdate(reached(10), withoutExtents).second._stepCounter, 2);
}

// A unit that began on a line row ends where a step in its own activation
// lands on no line row, in a function or in none, as GDB's step ends where
// it lands in code with no line number other than by a call; a step into a
// call the unit made goes on, and so does one onto a row. The next unit
// begins on no line row there, in the function's code; one that ends in no
// function ends the command.
TEST(StepUpdate, AUnitFromALineRowEndsWhereItsActivationLandsOnNoLineRow) {
  struct Case {
    std::string what;
    std::uint64_t address;
    StepActivation activation;
    bool ends;
    bool finished;
    // The first word of the next unit's function; none for no function.
    std::optional<std::uint64_t> nextFunction;
  };
  const std::vector<Case> cases = {
      {"another word of its line", 101, StepActivation::Own, false, false, std::nullopt},
      {"F, by a jump", 3, StepActivation::Own, true, false, 0},
      {"G's own word, by a jump", 10, StepActivation::Own, true, false, 10},
      {"the fill, by a jump", 50, StepActivation::Own, true, true, std::nullopt},
      {"F, called", 3, StepActivation::Called, false, false, std::nullopt},
      {"the fill, in a call", 50, StepActivation::Called, false, false, std::nullopt},
      {"F, returned to", 3, StepActivation::Returned, true, false, 0},
      {"a row the criterion takes", 150, StepActivation::Own, true, false, std::nullopt},
  };
  // L's word 100 is on a row; the criterion holds at 150 alone.
  const Driver driver = completingWithFunctions();
  const StepState onL = newStepState(2, untilAt(150), at(100), *driver.rendezvous);
  ASSERT_TRUE(onL._stepUnitOnLine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [done, next] = stepUpdate(reached(c.address), onL, c.activation);
    EXPECT_EQ(done, c.finished);
    EXPECT_EQ(next._stepCounter, c.ends ? 1 : 2);
    if (c.ends) {
      EXPECT_EQ(next._stepUnitOnLine, c.address >= 100);
      EXPECT_EQ(next._stepUnitCode.has_value(), c.nextFunction.has_value());
      if (c.nextFunction && next._stepUnitCode) {
        EXPECT_EQ(next._stepUnitCode->_addressRangeStart._address._unAddress, *c.nextFunction);
      }
    }
  }
  // Without extents in the debug information the unit ends there too.
  const Driver without = test_support::newDriver();
  atomically([&](Transaction& tx) {
    without.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(functionsBelow100));
  });
  const StepState bare = newStepState(2, untilAt(150), at(100), *without.rendezvous);
  EXPECT_EQ(stepUpdate(reached(3), bare).second._stepCounter, 1);
  EXPECT_EQ(stepUpdate(reached(3), bare, StepActivation::Called).second._stepCounter, 2);
}

TEST(NewStepState, AUnitsCodeWithoutLineRowsAndItsLineRowAreThoseOfItsStart) {
  const Driver driver = completingWithFunctions();
  EXPECT_FALSE(newStepState(1, untilALine(), at(100), *driver.rendezvous)._stepUnitCode);
  EXPECT_FALSE(newStepState(1, untilALine(), at(50), *driver.rendezvous)._stepUnitCode);
  EXPECT_FALSE(newStepState(1, StepOver{}, at(3), *driver.rendezvous)._stepUnitCode);
  EXPECT_TRUE(newStepState(1, untilALine(), at(3), *driver.rendezvous)._stepUnitCode);
  // A unit knows whether it began on a line row.
  EXPECT_TRUE(newStepState(1, untilALine(), at(100), *driver.rendezvous)._stepUnitOnLine);
  EXPECT_FALSE(newStepState(1, untilALine(), at(3), *driver.rendezvous)._stepUnitOnLine);
  EXPECT_FALSE(newStepState(1, StepOver{}, at(100), *driver.rendezvous)._stepUnitOnLine);
  // Without extents in the debug information, a unit has none.
  const Driver without = test_support::newDriver();
  atomically([&](Transaction& tx) {
    without.rendezvous->upgradeLocationSource.write(tx, SourceUpgrade(functionsBelow100));
  });
  EXPECT_FALSE(newStepState(1, untilALine(), at(3), *without.rendezvous)._stepUnitCode);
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
  const StepState state = newStepState(3, StepOver{}, at(10), *driver.rendezvous);
  atomically(
      [&](Transaction& tx) { driver.rendezvous->upgradeLocationSource.write(tx, completion(2)); });
  EXPECT_EQ(state._stepCounter, 3);
  EXPECT_TRUE(std::holds_alternative<StepOver>(state._stepStrategy));
  EXPECT_EQ(number(state._stepLocation(at(10))), 11u);
}

} // namespace
} // namespace vornale::debugger::target
