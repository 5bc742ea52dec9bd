/*
 * Checks the views of the allocator's node maps, and the split-group indexes, on small hand-built
 * inputs with known answers. viewNode and viewGraph make the graphs, each test passes them to one
 * view, and the result is compared directly, as short strings, or through its shown text where
 * whole nodes matter. The tests share no state, so they can run in any order.
 */
#include "translator/compiler/cg/register_allocator_views.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/register_allocator_choice.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the helpers share batches with other tests.
namespace vornale::translator::compiler::cg::ra::views_test {
namespace {

using namespace test_targets;
using enum PairReg;
using enum PairClass;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PColor = Color<PairReg>;

// Every node gets class S and fixed values in the fields without a parameter, so two nodes can
// differ only in identity, coalesced set, colour and neighbours.
PNode viewNode(std::int64_t identity, IntSet coalesced = {}, PColor color = NotColored{},
               IntSet neighbors = {}) {
  return {identity, S, std::move(neighbors), 0, {}, {}, std::move(coalesced), std::move(color), {}};
}

// Keys come from nIdentity, so in a table derived from such a graph an entry whose key differs
// from its node's identity must be an alias.
PGraph viewGraph(const std::vector<PNode>& nodes) {
  PGraph g;
  for (const PNode& n : nodes)
    g = g.insert(n.nIdentity, n);
  return g;
}

TEST(GraphColoring, TheColourOfEveryNodeUnderItsKey) {
  EXPECT_TRUE(graphColoring(PGraph{}).empty());
  const PGraph g = viewGraph({viewNode(-2, {}, Spilled{}), viewNode(3, {}, Colored<PairReg>{r1}),
                              viewNode(4, {}, ColorScratch<PairReg>{{r0, r2}})});
  EXPECT_EQ(graphColoring(g),
            (IntMap<PColor>{
                {-2, Spilled{}}, {3, Colored<PairReg>{r1}}, {4, ColorScratch<PairReg>{{r0, r2}}}}));
}

// Which node the table gives under each identity, as "identity:node".
std::vector<std::string> aliasEntries(const PGraph& table) {
  std::vector<std::string> entries;
  // Iteration follows the signed order of the keys, so the expected lists below start with the
  // negative ones.
  for (const auto& [k, n] : table)
    entries.push_back(std::to_string(k) + ":" + std::to_string(n.nIdentity));
  return entries;
}

// The fold meets the largest identity first and a key already present is not replaced. With 3 and
// 9 both holding 7, node 9 claims 7 and node 3 finds it taken; a node stored under 7 from the
// start keeps its place against both.
TEST(CoalescedAliasMap, FindsTheAbsorbingNodeUnderEveryCoalescedIdentity) {
  struct Case {
    const char* name;
    std::vector<PNode> nodes;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases{
      {"an empty graph", {}, {}},
      {"no coalesced identities", {viewNode(1), viewNode(2)}, {"1:1", "2:2"}},
      {"the largest absorbing node wins",
       {viewNode(3, {7}), viewNode(9, {7})},
       {"3:3", "7:9", "9:9"}},
      {"a key keeps its own node",
       {viewNode(3, {7}), viewNode(7), viewNode(9, {7})},
       {"3:3", "7:7", "9:9"}},
      {"non-negative identities first",
       {viewNode(-4, {2}), viewNode(5, {2})},
       {"-4:-4", "2:5", "5:5"}},
      {"only negative absorbing nodes",
       {viewNode(-4, {2}), viewNode(-1, {2, -9})},
       {"-9:-1", "-4:-4", "-1:-1", "2:-1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(aliasEntries(coalescedAliasMap(viewGraph(c.nodes))), c.entries) << c.name;
  // The strings above compare identities only; here the whole node, colour included, must be the
  // same under the alias 7 and its own key 9.
  const PGraph table = coalescedAliasMap(viewGraph({viewNode(9, {7}, Colored<PairReg>{r2})}));
  EXPECT_EQ(common::show(*table.find(7)), common::show(*table.find(9)));
}

TEST(CoalescedSets, UnitesTheSetsOfTheNodesOfTheIdentities) {
  const PGraph g = viewGraph({viewNode(1, {5, 6}), viewNode(2, {7}), viewNode(3, {8})});
  // Identity 40 has no node and adds nothing; 8 stays out because node 3 is not asked for.
  EXPECT_EQ(coalescedSets(g, IntSet{1, 2, 40}), (IntSet{5, 6, 7}));
  EXPECT_TRUE(coalescedSets(g, IntSet{}).empty());
  EXPECT_TRUE(coalescedSets(PGraph{}, IntSet{1}).empty());
}

TEST(ValueSeconds, TheSplitValuesBehindTheIdentities) {
  const IntMap<std::pair<PairClass, std::int64_t>> origins{
      {10, {P, 10}}, {11, {P, 10}}, {20, {S, 20}}, {21, {S, 20}}};
  // Part 11 leads to 10 and part 21 to 20, while 3 has no entry and drops out.
  EXPECT_EQ(valueSeconds(origins, IntSet{11, 21, 3}), (IntSet{10, 20}));
  // A value is its own origin, so 10 and its part 11 give a single element.
  EXPECT_EQ(valueSeconds(origins, IntSet{10, 11}), IntSet{10});
  EXPECT_TRUE(valueSeconds(origins, IntSet{3}).empty());
}

TEST(MergeNodeNeighbors, TheNewNodeWithTheNeighboursOfBoth) {
  const PGraph g = viewGraph({viewNode(4, {8}, Colored<PairReg>{r0}, {1, 2})});
  // Identity 99 differs from the key 4 used below, so the test also shows that storing a node
  // leaves its identity as it was.
  const PNode newer = viewNode(99, {9}, Colored<PairReg>{r3}, {2, 3});
  const PNode stored = *mergeNodeNeighbors(g, 4, newer).find(4);
  PNode expected = newer;
  // Only the neighbours are joined: the stored node's coalesced 8 and colour r0 are gone.
  expected.nNeighbors = {1, 2, 3};
  EXPECT_EQ(common::show(stored), common::show(expected));
  // Nothing is stored under 5, so there is nothing to join and the node goes in unchanged.
  EXPECT_EQ(common::show(*mergeNodeNeighbors(g, 5, newer).find(5)), common::show(newer));
}

TEST(SplitIndexes, NumberPartsFromOneAndMapEveryMemberToItsGroup) {
  using enum SplitClass;
  const IntMap<SplitInfo<SplitClass>> groups{{4, {W, {{L, 41}, {H, 42}}}}};
  std::vector<std::string> parts;
  for (const auto& [member, where] : splitPartTable(groups))
    parts.push_back(std::to_string(member) + "->(" + common::show(where.splitClass) + "," +
                    std::to_string(where.whole) + "," + std::to_string(where.position) + ")");
  EXPECT_EQ(parts, (std::vector<std::string>{"41->(W,4,1)", "42->(W,4,2)"}));
  // Here the whole value 4 has an entry as well; the other two indexes hold only its parts.
  EXPECT_EQ(common::show(splitsFullRC(groups)), "fromList [(4,(W,4)),(41,(W,4)),(42,(W,4))]");
  EXPECT_EQ(splitIntroduces(groups), (IntSet{41, 42}));
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::views_test
