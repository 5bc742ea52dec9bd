#include "translator/compiler/cg/register_allocator_failure.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the helpers share batches with other tests.
namespace vornale::translator::compiler::cg::ra::failure_test {
namespace {

using namespace test_targets;
using enum SplitClass;
using enum SplitReg;
using SNode = Node<SplitClass, SplitReg>;
using SGraph = Graph<SplitClass, SplitReg>;
using SColor = Color<SplitReg>;
using Friends = IntMap<SplitInfo<SplitClass>>;
using Origins = IntMap<std::pair<SplitClass, std::int64_t>>;

SNode failNode(std::int64_t identity, SplitClass regClass = L, IntSet neighbors = {},
               IntSet coalesced = {}, SColor color = NotColored{}) {
  return {identity, regClass, std::move(neighbors), 0, {}, {}, std::move(coalesced),
          std::move(color), {}};
}

SGraph failGraph(const std::vector<SNode>& nodes) {
  SGraph g;
  for (const SNode& n : nodes)
    g = g.insert(n.nIdentity, n);
  return g;
}

// The value 10 of class W with its part 12, and the value 20 with the
// parts 21 and 22.
const Friends friends{{10, {W, {{H, 12}}}}, {20, {W, {{H, 21}, {L, 22}}}}};

ColoringFailed<SplitClass, SplitReg> report(const IntSet& failed, const SGraph& graph,
                                            const Friends& splits = friends) {
  return coloringFailure(failGraph({failNode(99)}), splits, splitsFullRC(splits),
                         splitIntroduces(splits), failed, graph);
}

TEST(UncoloredIds, TheIdentitiesOfTheNodes) {
  EXPECT_EQ(uncoloredIds(std::vector{failNode(4), failNode(-2), failNode(4)}), (IntSet{-2, 4}));
  EXPECT_TRUE(uncoloredIds(std::vector<SNode>{}).empty());
}

TEST(SpillSet, WholeValuesOfTheFailedAndTheirCoalescedIdentities) {
  struct Case {
    const char* name;
    IntSet failed;
    std::vector<SNode> nodes;
    IntSet expected;
  };
  const std::vector<Case> cases{
      {"coalesced identities, no splits", {4}, {failNode(4, L, {}, {9})}, {4, 9}},
      {"coalesced with a part", {4}, {failNode(4, L, {}, {12})}, {4, 10}},
      {"a part without its node, as after recombination", {12}, {failNode(10)}, {10}},
      {"a failing part node", {12}, {failNode(12, H)}, {10}},
      {"a failing identity without a node", {30, 4}, {failNode(4)}, {4, 30}},
      {"the value found brings in nothing more",
       {4},
       {failNode(4, L, {}, {21}), failNode(20, W, {}, {50})},
       {4, 20}},
      {"a failing value", {20}, {failNode(20, W, {}, {5})}, {5, 20}},
      {"nothing failing", {}, {failNode(4, L, {}, {9})}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spillSet(c.failed, failGraph(c.nodes), splitsFullRC(friends), splitIntroduces(friends)),
              c.expected)
        << c.name;
}

TEST(ColoringFailure, ListsTheSpillSetAscendingAndHoldsTheInitialGraph) {
  const ColoringFailed<SplitClass, SplitReg> r =
      report({5, -3, 12}, failGraph({failNode(5, L, {}, {-7}), failNode(-3)}));
  EXPECT_EQ(r.identities, (std::vector<std::int64_t>{-7, -3, 5, 10}));
  EXPECT_EQ(common::show(r.heldGraph), common::show(failGraph({failNode(99)})));
  EXPECT_TRUE(report({}, SGraph{}).identities.empty());
  EXPECT_TRUE(report({}, SGraph{}).failedGraph.empty());
}

TEST(WidenWithSplitOriginals, AddsTheValueBehindEachNeighbour) {
  struct Case {
    const char* name;
    IntSet neighbors;
    IntSet expected;
  };
  const std::vector<Case> cases{
      {"no split neighbour", {3, 4}, {3, 4}},
      {"a part without a node under its value", {3, 12}, {3, 10, 12}},
      {"two parts of one value", {21, 22}, {20, 21, 22}},
      {"a value itself", {20}, {20}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(widenWithSplitOriginals(splitsFullRC(friends), failNode(1, L, c.neighbors)).nNeighbors,
              c.expected)
        << c.name;
}

TEST(FailedColoringGraph, WithoutSplitsOnlyTheNeighboursWiden) {
  const SGraph g = failGraph({failNode(4, L, {12}), failNode(12, H, {4})});
  EXPECT_EQ(common::show(report({4}, g, Friends{}).failedGraph), common::show(g));
  const SGraph widened = report({}, g).failedGraph;
  EXPECT_EQ(widened.find(4)->nNeighbors, (IntSet{10, 12}));
  EXPECT_EQ(common::show(*widened.find(12)), common::show(*g.find(12)));
}

TEST(FailedColoringGraph, ReformsASpilledValueFromItsParts) {
  // Phases exhausted: the part 12 fails, so its value 10 is spilled without
  // failing itself and is formed again from the part.
  const SNode part = failNode(12, H, {6}, {}, Colored<SplitReg>{x1});
  const SGraph g = failGraph({failNode(10, L, {5}), part, failNode(5), failNode(6)});
  const SGraph out = report({12}, g).failedGraph;
  SNode value = part;
  value.nIdentity = 10;
  value.nRegClass = W;
  value.nNeighbors = {5, 6};
  EXPECT_EQ(common::show(*out.find(10)), common::show(value));
  SNode reclassed = part;
  reclassed.nRegClass = W;
  EXPECT_EQ(common::show(*out.find(12)), common::show(reclassed));
  EXPECT_EQ(keysSet(out), (IntSet{5, 6, 10, 12}));
}

TEST(ReassembleSplitValues, TheValueTakesTheFirstPartsFieldsAndAllNeighbours) {
  SNode first = failNode(21, H, {1}, {}, Colored<SplitReg>{x1});
  first.nSqueeze = 3;
  SNode second = failNode(22, L, {2}, {}, Colored<SplitReg>{x2});
  const SGraph g = failGraph({first, second, failNode(1), failNode(2)});
  const SGraph out = reassembleSplitValues(g, IntSet{20}, friends, splitsFullRC(friends));
  SNode value = first;
  value.nIdentity = 20;
  value.nRegClass = W;
  value.nNeighbors = {1, 2};
  EXPECT_EQ(common::show(*out.find(20)), common::show(value));
  EXPECT_EQ(out.find(21)->nRegClass, W);
  EXPECT_EQ(out.find(22)->nRegClass, W);
  EXPECT_EQ(common::show(out.find(22)->nColor), "Color x2");
}

TEST(ReassembleSplitValues, PartsCoalescedWithOtherPartsStandForTheirValuesToo) {
  const SNode part = failNode(12, H, {7}, {21, 8}, Colored<SplitReg>{x3});
  const SGraph g = failGraph({part, failNode(20, W, {9})});
  const SGraph out = reassembleSplitValues(g, IntSet{10}, friends, splitsFullRC(friends));
  SNode asOther = part;
  asOther.nIdentity = 20;
  asOther.nRegClass = W;
  asOther.nNeighbors = {7, 9};
  EXPECT_EQ(common::show(*out.find(20)), common::show(asOther));
  EXPECT_EQ(out.find(10)->nIdentity, 10);
  EXPECT_FALSE(out.contains(8));
}

TEST(ReassembleSplitValues, PassesOverWhatIsMissing) {
  const SGraph g = failGraph({failNode(10, L, {5}), failNode(3)});
  EXPECT_EQ(common::show(reassembleSplitValues(g, IntSet{10, 20, 3}, friends,
                                               splitsFullRC(friends))),
            common::show(g));
  EXPECT_TRUE(reassembleSplitValues(SGraph{}, IntSet{10}, friends, splitsFullRC(friends)).empty());
}

TEST(FailedColoringGraph, AFailingValueIsNotReformed) {
  const SGraph g = failGraph({failNode(20, W, {1}), failNode(21, H, {2}), failNode(1), failNode(2)});
  const SGraph out = report({20}, g).failedGraph;
  EXPECT_EQ(common::show(*out.find(20)), common::show(*g.find(20)));
  EXPECT_EQ(out.find(21)->nRegClass, H);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::failure_test
