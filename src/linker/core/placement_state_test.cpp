/*
 * These tests pin down where an added text lands, that the state passed in keeps its value, and
 * that repeats are dropped only when the lines are built.
 */
#include "linker/core/placement_state.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_state_test {
namespace {

using Texts = std::vector<std::string>;

TEST(PlacementState, WarningsAndErrorsGoToTheEndAndPushedErrorsToTheFront) {
  PlacementState state = addPlacementWarning(emptyPlacementState, "a");
  state = addPlacementError(state, "e1");
  state = addPlacementWarning(state, "b");
  state = addPlacementErrors(state, {"e2", "e3"});
  state = pushPlacementError(state, "e0");
  EXPECT_EQ(state.ps_warnings, (Texts{"a", "b"}));
  EXPECT_EQ(state.ps_errors, (Texts{"e0", "e1", "e2", "e3"}));
}

TEST(PlacementState, AnAdditionLeavesTheStateItWasGivenUnchanged) {
  const PlacementState before = addPlacementError(emptyPlacementState, "e1");
  // Both calls start from copies, so `before` must still hold only "e1" afterwards.
  const PlacementState after = pushPlacementError(addPlacementWarning(before, "w"), "e0");
  EXPECT_EQ(before, (PlacementState{{}, {"e1"}}));
  EXPECT_EQ(after, (PlacementState{{"w"}, {"e0", "e1"}}));
  EXPECT_EQ(addPlacementErrors(before, {}), before);
}

TEST(PlacementState, RepeatedTextsAreKeptButReportedOnceInFirstOrder) {
  // "b" leads although "a" sorts before it: the set in appendDistinct only tells repeats apart,
  // and the lines follow the lists. The sizes stay at three and four texts.
  const PlacementState state{{"b", "a", "b"}, {"x", "y", "x", "y"}};
  EXPECT_EQ(state.ps_warnings.size(), 3u);
  EXPECT_EQ(placementStateLines(state), (Texts{"warning: b", "warning: a", "x", "y"}));
  EXPECT_TRUE(placementStateLines(emptyPlacementState).empty());
}

} // namespace
} // namespace placement_state_test
} // namespace vornale::translator::linker
