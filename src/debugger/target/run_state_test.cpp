/*
 * Pins down the text, the control answer, the equality and the unwrapping of run states. The tests
 * share no state: each builds its values from a kind and nested `Starting` calls. The tables use
 * non-fatal expectations, so a failing row does not hide the later ones.
 */
#include "debugger/target/run_state.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace vornale::debugger::target {
namespace {

using K = RunStateKind;

// Nesting is kept as a count, so a state of any depth copies as plain bytes.
static_assert(std::is_trivially_copyable_v<RunState>);

TEST(RunStateText, NamesAndNestedStartingParenthesised) {
  const std::vector<std::pair<RunState, std::string>> cases = {
      {K::Stopped, "Stopped"},
      {K::SegmentationFault, "SegmentationFault"},
      {Starting(K::Stopped), "Starting Stopped"},
      {Starting(Starting(K::Running)), "Starting (Starting Running)"},
      {Starting(Starting(K::HitBreakpoint)), "Starting (Starting HitBreakpoint)"},
      {Starting(Starting(Starting(K::Sleeping))), "Starting (Starting (Starting Sleeping))"},
  };
  for (const auto& [state, text] : cases)
    EXPECT_EQ(common::show(state), text);
}

TEST(RunStateText, StartingAsAnArgumentIsParenthesised) {
  // At precedence 11 the outermost wrapper opens a parenthesis too, so two wrappers end in two; a
  // bare kind gets none.
  EXPECT_EQ(common::showPrec(11, Starting(K::Stopped)), "(Starting Stopped)");
  EXPECT_EQ(common::showPrec(11, Starting(Starting(K::Running))), "(Starting (Starting Running))");
  EXPECT_EQ(common::showPrec(11, RunState{K::Running}), "Running");
  // List elements are shown below precedence 11, so the wrapped one stands bare.
  EXPECT_EQ(common::show(std::vector<RunState>{K::Running, Starting(K::Stopped)}),
            "[Running,Starting Stopped]");
}

TEST(RunStateControl, StopsAndTrapsAreTheDebuggersStartingNeverIs) {
  const std::vector<std::pair<RunState, bool>> cases = {
      {K::Stopped, true},
      {K::HitBreakpoint, true},
      {K::HitFalseBreakpoint, true},
      {K::HitStepPoint, true},
      {K::HitExitPoint, true},
      {K::IllegalInstr, true},
      {K::StopInstr, true},
      {K::BusError, true},
      {K::SegmentationFault, true},
      {K::Running, false},
      {K::Sleeping, false},
      {Starting(K::Stopped), false},
      {Starting(K::Running), false},
      {Starting(Starting(K::HitBreakpoint)), false},
  };
  // The streamed text names the failing row, which two booleans would not.
  for (const auto& [state, inControl] : cases)
    EXPECT_EQ(debuggerInControl(state), inControl) << common::show(state);
}

TEST(RunStateEquality, StartingComparesWhatItCarries) {
  EXPECT_EQ(Starting(K::Stopped), Starting(K::Stopped));
  EXPECT_NE(Starting(K::Stopped), Starting(K::Running));
  // Both bases are Stopped; the wrapper count alone tells them apart.
  EXPECT_NE(Starting(K::Stopped), RunState{K::Stopped});
  EXPECT_NE(Starting(Starting(K::Stopped)), Starting(K::Stopped));
}

TEST(RunStateStarting, IsStartingAndWhatItStartedFrom) {
  EXPECT_TRUE(isStarting(Starting(K::Running)));
  EXPECT_FALSE(isStarting(K::Running));
  // One wrapper comes off, not all: a count of 2 becomes 1.
  EXPECT_EQ(startedFrom(Starting(Starting(K::Sleeping))), Starting(K::Sleeping));
  EXPECT_EQ(startedFrom(K::Sleeping), std::nullopt);
}

} // namespace
} // namespace vornale::debugger::target
