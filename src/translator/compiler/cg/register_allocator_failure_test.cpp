/*
 * Checks the report of a failed colouring from its parts to the whole: the spill set and the
 * widening of neighbours on their own, then split values formed again from their parts, and last
 * the full report against a second computation on random graphs. The hand-made cases share one
 * split table, and `report` derives from it the two views that `coloringFailure` also takes, so
 * the three tables always agree. Whole nodes and graphs are compared through their text form.
 */
#include "translator/compiler/cg/register_allocator_failure.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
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

// The squeeze is 0 and the fields without a parameter are empty, so a colour or an `nSqueeze` that
// a test sets shows which node a result took its fields from.
SNode failNode(std::int64_t identity, SplitClass regClass = L, IntSet neighbors = {},
               IntSet coalesced = {}, SColor color = NotColored{}) {
  return {identity,         regClass, std::move(neighbors), 0, {}, {}, std::move(coalesced),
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

// The initial graph is the single node 99. No hand-made graph here has that node, so the held
// graph can't be mistaken for the failed one. An empty `splits` reads the same graph as one
// without split values.
ColoringFailed<SplitClass, SplitReg> report(const IntSet& failed, const SGraph& graph,
                                            const Friends& splits = friends) {
  return coloringFailure(failGraph({failNode(99)}), splits, splitsFullRC(splits),
                         splitIntroduces(splits), failed, graph);
}

TEST(UncoloredIds, TheIdentitiesOfTheNodes) {
  // The identity 4 is given twice and counts once, because the result is a set.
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
  // In the second case the failing 4 brings in the part 12, whose value 10 is added before 12
  // itself is dropped, which leaves {4, 10}. The split table alone leads from part to value, so a
  // failing 12 gives 10 even when 12 has no node. In the sixth case 4 brings in 21 and so 20, but
  // 50, coalesced into 20, stays out: coalesced identities are looked up for the failing ones
  // only, before the values are added.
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
    EXPECT_EQ(
        spillSet(c.failed, failGraph(c.nodes), splitsFullRC(friends), splitIntroduces(friends)),
        c.expected)
        << c.name;
}

TEST(ColoringFailure, ListsTheSpillSetAscendingAndHoldsTheInitialGraph) {
  // The failing 5 brings in -7 and the failing 12 brings in 10. With 12 dropped as a part, the set
  // is {-7, -3, 5, 10}, and the vector must keep that order.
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
  // The function takes no graph, so the value 10 joins the neighbours of a node that names 12,
  // whether or not 10 has a node. The part stays in the set beside its value.
  const std::vector<Case> cases{
      {"no split neighbour", {3, 4}, {3, 4}},
      {"a part without a node under its value", {3, 12}, {3, 10, 12}},
      {"two parts of one value", {21, 22}, {20, 21, 22}},
      {"a value itself", {20}, {20}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        widenWithSplitOriginals(splitsFullRC(friends), failNode(1, L, c.neighbors)).nNeighbors,
        c.expected)
        << c.name;
}

TEST(FailedColoringGraph, WithoutSplitsOnlyTheNeighboursWiden) {
  const SGraph g = failGraph({failNode(4, L, {12}), failNode(12, H, {4})});
  EXPECT_EQ(common::show(report({4}, g, Friends{}).failedGraph), common::show(g));
  // Nothing fails, so nothing is spilled and no value is formed again; the widening still runs
  // over every node. The node 4 gains the neighbour 10 through its part 12, although the graph has
  // no node 10.
  const SGraph widened = report({}, g).failedGraph;
  EXPECT_EQ(widened.find(4)->nNeighbors, (IntSet{10, 12}));
  EXPECT_EQ(common::show(*widened.find(12)), common::show(*g.find(12)));
}

TEST(FailedColoringGraph, ReformsASpilledValueFromItsParts) {
  // Phases exhausted: the part 12 fails, so its value 10 is spilled without
  // failing itself and is formed again from the part.
  const SNode part = failNode(12, H, {6}, {}, Colored<SplitReg>{x1});
  // The node 10 is present but uncoloured and has the neighbour 5, while its part has the colour
  // x1 and the neighbour 6. The result therefore shows that the fields come from the part and the
  // neighbours from both.
  const SGraph g = failGraph({failNode(10, L, {5}), part, failNode(5), failNode(6)});
  const SGraph out = report({12}, g).failedGraph;
  SNode value = part;
  value.nIdentity = 10;
  value.nRegClass = W;
  value.nNeighbors = {5, 6};
  EXPECT_EQ(common::show(*out.find(10)), common::show(value));
  // The part stays in the graph beside its value with its own neighbours; only its class changes,
  // from H to W.
  SNode reclassed = part;
  reclassed.nRegClass = W;
  EXPECT_EQ(common::show(*out.find(12)), common::show(reclassed));
  EXPECT_EQ(keysSet(out), (IntSet{5, 6, 10, 12}));
}

TEST(ReassembleSplitValues, TheValueTakesTheFirstPartsFieldsAndAllNeighbours) {
  SNode first = failNode(21, H, {1}, {}, Colored<SplitReg>{x1});
  // A squeeze unlike the 0 of the second part makes visible whose fields the value ends up with.
  first.nSqueeze = 3;
  SNode second = failNode(22, L, {2}, {}, Colored<SplitReg>{x2});
  const SGraph g = failGraph({first, second, failNode(1), failNode(2)});
  // The part 22 is stored as 20 first, with the neighbour 2. Then 21 is stored over it and joins
  // that set, so the fields are those of 21 and the neighbours {1, 2}. Walking the parts forwards
  // would leave the fields of 22.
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
  // Of the identities coalesced into 12, only 21 belongs to a split value, so the part is also
  // stored as 20 and joins the neighbour 9 found there. The plain identity 8 must get no node.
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
  // The value 10 has a node but no part in the graph, 20 has neither, and 3 is no split value.
  // Each is passed over, so no node appears or changes.
  const SGraph g = failGraph({failNode(10, L, {5}), failNode(3)});
  EXPECT_EQ(
      common::show(reassembleSplitValues(g, IntSet{10, 20, 3}, friends, splitsFullRC(friends))),
      common::show(g));
  EXPECT_TRUE(reassembleSplitValues(SGraph{}, IntSet{10}, friends, splitsFullRC(friends)).empty());
}

TEST(FailedColoringGraph, AFailingValueIsNotReformed) {
  const SGraph g =
      failGraph({failNode(20, W, {1}), failNode(21, H, {2}), failNode(1), failNode(2)});
  // The spill set is {20} and so is the failing set. Their difference is empty, so 20 keeps its
  // own node and 21 its class H.
  const SGraph out = report({20}, g).failedGraph;
  EXPECT_EQ(common::show(*out.find(20)), common::show(*g.find(20)));
  EXPECT_EQ(out.find(21)->nRegClass, H);
}

// ---------------------------------------------------------------------------
// Generated graphs of an attempt whose phases ran out: the graph still
// holds split values' parts, and nodes may be coalesced with parts.

TEST(ColoringFailure, AgreesWithAnIndependentReadingOnGeneratedGraphs) {
  // The seed is fixed, so each run sees the same graphs and a reported round can be repeated.
  std::mt19937_64 random(2830);
  for (int round = 0; round < 400; ++round) {
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto pick = [&](const std::vector<std::int64_t>& from) {
      return from[random() % from.size()];
    };
    Friends splits;
    std::vector<std::int64_t> identities;
    // The ranges of identities stay apart: values lie in -6 to 19, and parts count up from 100, at
    // most two for each value, so they end by 151.
    std::int64_t nextPart = 100;
    for (std::int64_t k = -6; k < 20; ++k) {
      if (!chance(70))
        continue;
      identities.push_back(k);
      if (!chance(30))
        continue;
      std::vector<std::pair<SplitClass, std::int64_t>> parts;
      for (std::size_t i = 1 + random() % 2; i > 0; --i) {
        parts.emplace_back(H, nextPart);
        identities.push_back(nextPart++);
      }
      splits = splits.insert(k, {W, std::move(parts)});
    }
    if (identities.empty())
      continue;
    const Origins origins = splitsFullRC(splits);
    const IntSet parts = splitIntroduces(splits);
    SGraph g;
    for (const std::int64_t k : identities) {
      if (!chance(85))
        continue;
      IntSet neighbors;
      IntSet coalesced;
      for (int i = 0; i < 3; ++i)
        if (chance(50))
          neighbors = neighbors.insert(pick(identities));
      // Parts get no coalesced identities here, so the second computation needn't store a part
      // under other values. The identities from 200 + k are neither values nor parts.
      if (!parts.contains(k) && chance(30))
        coalesced = coalesced.insert(chance(50) ? pick(identities) : 200 + k);
      SNode n = failNode(k, parts.contains(k) ? H : L, neighbors, coalesced,
                         Colored<SplitReg>{chance(50) ? x0 : x2});
      // The squeeze is the node's own identity, so the text of a formed value names the part that
      // gave it its fields.
      n.nSqueeze = k;
      g = g.insert(k, std::move(n));
    }
    IntSet failed;
    for (const std::int64_t k : identities)
      if (chance(20))
        failed = failed.insert(k);
    // The identity 300 has no node and no split value, and must still be listed for itself.
    if (chance(30))
      failed = failed.insert(300);

    const ColoringFailed<SplitClass, SplitReg> r =
        coloringFailure(SGraph{}, splits, origins, parts, failed, g);

    // Field 1: x is listed when it is no part and it fails, is coalesced
    // into a failing node, or is the value of one of those.
    IntSet first;
    for (const std::int64_t f : failed)
      first = first.insert(f);
    // This loop runs over the failing identities and not over the growing `first`, so coalesced
    // sets are followed one step only.
    for (const std::int64_t f : failed)
      if (const SNode* n = g.find(f))
        for (const std::int64_t c : n->nCoalescedWith)
          first = first.insert(c);
    std::vector<std::int64_t> expected;
    // The scan covers every identity the round can use and goes upwards, so `expected` needs no
    // sorting.
    for (std::int64_t x = -300; x <= 400; ++x) {
      if (parts.contains(x))
        continue;
      bool listed = first.contains(x);
      for (const std::int64_t y : first)
        if (const auto* o = origins.find(y); o != nullptr && o->second == x)
          listed = true;
      if (listed)
        expected.push_back(x);
    }
    ASSERT_EQ(r.identities, expected) << round;

    // Field 2: the spilled values that do not fail are formed from their
    // present parts, the first present part giving the fields; then every
    // neighbour set gains the values behind its members.
    const auto widen = [&](IntSet neighbors) {
      for (const std::int64_t n : neighbors)
        if (const auto* o = origins.find(n))
          neighbors = neighbors.insert(o->second);
      return neighbors;
    };
    SGraph reformed;
    IntSet reclassed;
    for (const std::int64_t v : expected) {
      const SplitInfo<SplitClass>* info = splits.find(v);
      if (info == nullptr || failed.contains(v))
        continue;
      std::optional<SNode> value;
      // A value's own node gives only its neighbours once a part is present; its other fields are
      // replaced.
      IntSet neighbors = g.contains(v) ? g.find(v)->nNeighbors : IntSet{};
      for (const auto& part : info->splits)
        if (const SNode* p = g.find(part.second)) {
          // Going forwards and keeping the first part found must match storing from last to first,
          // where the first part is written last.
          if (!value)
            value = *p;
          neighbors = unite(neighbors, p->nNeighbors);
          reclassed = reclassed.insert(part.second);
        }
      if (!value)
        continue;
      value->nIdentity = v;
      value->nRegClass = W;
      value->nNeighbors = neighbors;
      reformed = reformed.insert(v, *value);
    }
    // Equal key sets are required before the loop below: they ensure that a node missing from
    // `reformed` is found in `g`.
    ASSERT_EQ(keysSet(r.failedGraph), unite(keysSet(g), keysSet(reformed))) << round;
    for (const auto& [k, n] : r.failedGraph) {
      SNode want = reformed.contains(k) ? *reformed.find(k) : *g.find(k);
      if (reclassed.contains(k))
        want.nRegClass = W;
      // Widening comes after the neighbours of the parts are joined, so values behind neighbours
      // taken from a part are included too.
      want.nNeighbors = widen(want.nNeighbors);
      EXPECT_EQ(common::show(n), common::show(want)) << round << " node " << k;
    }
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::failure_test
