/*
 * Tests how a register allocator picks a node of the interference graph to spill, moves it to the
 * stack and repairs the nodes it leaves behind. The hand-built part turns short node tables into
 * graphs and work sets, runs a candidate test, a full step or the stacking alone, and compares the
 * result with expected identities, trace lines or squeezes. Failure cases check internal errors by
 * their exact text. The generated part spills random graphs until they are empty, with the choice
 * worked out separately and the squeezes recomputed after each step. The last tests carry one set
 * of spill candidates from graph to graph and require it to agree with a step that starts without
 * any.
 */
#include "translator/compiler/cg/register_allocator_spill_step.hpp"

#include "translator/compiler/cg/register_allocate.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_allocator_coalesce_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A namespace of its own: the helpers share batches with other tests.
namespace vornale::translator::compiler::cg::ra::spill_step_test {
namespace {

using namespace test_targets;

template <typename T> auto targetInfo() {
  return newRegisterInfo<typename T::Key, typename T::Reg>(T::registers(), T::classDefs());
}

// Passes the split classes along with the registers and classes. Tests that need a class without a
// vertex path, such as W, depend on this description.
std::shared_ptr<const RegInfo<SplitClass, SplitReg>> splitInfo() {
  return newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(), SplitTarget::classDefs(),
                                               {}, {}, SplitTarget::splitRCs());
}

// The description with the vertex path of `c` replaced by `path`, or taken
// away when `path` is nothing.
template <typename K, typename R>
std::shared_ptr<const RegInfo<K, R>>
withVertexPath(const std::shared_ptr<const RegInfo<K, R>>& info, K c,
               std::optional<VertexPath<K>> path) {
  // The change is made on a copy, so the description passed in, which the caller goes on using for
  // other graphs, keeps its own trees.
  auto changed = std::make_shared<RegInfo<K, R>>(*info);
  // The lazy value holds its own reference to the original description and reads the trees from
  // there. Reading them from the copy would make the value depend on itself.
  changed->riClassTrees = common::Lazy<RegClassTrees<K>>([info, c, path] {
    RegClassTrees<K> trees = info->riClassTrees.get();
    trees.rctVertexPaths = path ? trees.rctVertexPaths.insert(keyNumber(c), *path)
                                : trees.rctVertexPaths.erase(keyNumber(c));
    return trees;
  });
  return changed;
}

// A spill-conflict record told apart from others by its tag.
SpillConflicts record(std::int64_t tag) {
  // The tag is both key and value of the first map and the other parts stay empty, so two records
  // print differently exactly when their tags differ. The tests compare records by that printed
  // text.
  return {IntMap<std::int64_t>{{tag, tag}}, {}, {}, {}, {}, SpillParam{false}};
}

// Each identity k gets the record with tag k, so a printed result also tells which node or
// coalesced member a record came from.
SpillConflictMap records(const IntSet& identities) {
  SpillConflictMap m;
  for (const std::int64_t k : identities)
    m = m.insert(k, record(k));
  return m;
}

// What a node is made of in the hand-built graphs; a squeeze given
// replaces the one computed from scratch. A node of a class without a class
// tree (a split class) gets no squeeze data.
template <typename K> struct NodeSpec {
  std::int64_t identity;
  K regClass;
  IntSet neighbors;
  IntSet coalesced;
  // Nothing here means that the computed squeeze stays. A number is used where a test needs an
  // exact ranking without building the neighbours that would produce it.
  std::optional<std::int64_t> squeeze;
};

// The graph of the nodes, each with its squeeze computed against the
// classes of the others unless its entry gives one.
template <typename K, typename R, typename Info>
Graph<K, R> graphOf(const Info& info, const std::vector<NodeSpec<K>>& nodes) {
  std::vector<coalesce_test::NodeSpec<K, R>> specs;
  for (const auto& n : nodes)
    specs.emplace_back(n.identity, n.regClass, n.neighbors, IntSet{}, n.coalesced);
  // Squeezes are computed with all nodes known, since the value of one node depends on the classes
  // of its neighbours. The given values can therefore be put in only afterwards.
  Graph<K, R> g = coalesce_test::squeezedGraph(info, specs);
  for (const auto& n : nodes)
    if (n.squeeze) {
      Node<K, R> node = *g.find(n.identity);
      // Only the total is replaced. The raw squeeze map keeps its computed entries and may
      // disagree with the total, so tests that check the squeeze update leave this field empty.
      node.nSqueeze = *n.squeeze;
      g = g.insert(n.identity, std::move(node));
    }
  return g;
}

// Builds a work set with an empty stack and a coalescing choice that always answers nothing. Every
// node that is not precoloured becomes a pseudo; register variables stay among the pseudos.
template <typename K, typename R, typename Info>
WorkSet<K, R> spillWorkSet(const Info& info, Graph<K, R> graph, IntSet preColoreds = {},
                           IntSet regVars = {}, IntMap<std::pair<K, std::int64_t>> fullRC = {},
                           bool traceOn = true) {
  // This has to come before the return, which moves the graph and the precoloured set away. With
  // nodes 3, 5 and 7 and 3 precoloured, the pseudos are 5 and 7.
  IntSet pseudos = difference(keysSet(graph), preColoreds);
  return {std::move(graph),
          {},
          std::move(pseudos),
          info,
          [](const auto&, std::int64_t, std::int64_t) { return std::optional<CoalesceChoice>(); },
          std::move(preColoreds),
          std::move(regVars),
          Trace(traceOn),
          3,
          dummyNode<K, R>(),
          {},
          std::move(fullRC),
          {}};
}

// Turns an absent result into a word of its own, so that no candidate and a candidate with an
// empty list of records stay distinct in a comparison.
std::string recordsText(const std::optional<std::vector<SpillConflicts>>& infos) {
  return infos ? common::show(*infos) : "nothing";
}

// Builds the expected text through the same printing as the real result. The order of the tags
// matters: 5, 3, 9 and 3, 5, 9 give different texts.
std::string recordsText(const std::vector<std::int64_t>& tags) {
  std::vector<SpillConflicts> infos;
  for (const std::int64_t t : tags)
    infos.push_back(record(t));
  return common::show(infos);
}

// ---------------------------------------------------------------------------
// Which nodes may be spilled

// SplitTarget: L and H share no register part; W overlaps both.
TEST(SpillCandidate, JudgesMembersNeighboursAndRecords) {
  const auto info = splitInfo();
  using enum SplitClass;
  using Spec = NodeSpec<SplitClass>;
  using FullRC = IntMap<std::pair<SplitClass, std::int64_t>>;
  struct Case {
    std::string name;
    // The first entry is the node under test; later entries are its neighbours.
    std::vector<Spec> nodes;
    IntSet preColoreds, regVars;
    // Maps the identity of a split part to the class of the whole value and a second identity. The
    // cases vary the class to decide whether the whole overlaps the node under test.
    FullRC fullRC;
    // The identities that have a spill-conflict record; any other identity cannot contribute one.
    IntSet conflicts;
    // The tags of the records in the order they must be returned, or nothing when the node must be
    // refused.
    std::optional<std::vector<std::int64_t>> expected;
  };
  const Spec lone{1, L, {}, {}, {}};
  const Spec beside2{1, L, {2}, {}, {}};
  // The cases first settle the node itself: a register variable among its members refuses it,
  // being precoloured refuses it only when nothing is coalesced into it, and at least one member
  // needs a record. Then come the neighbours, which block only through a register variable. For
  // node 1 of class L, a register variable 2 of class H is harmless, because L and H share no
  // part; with a split entry naming W it blocks, because W overlaps L. With H as the whole class
  // it is harmless again.
  const Case cases[] = {
      {"an isolated node with a record", {lone}, {}, {}, {}, {1}, {{1}}},
      {"a precoloured node without coalesced members", {lone}, {1}, {}, {}, {1}, std::nullopt},
      {"a precoloured node with a coalesced member that has a record",
       {{1, L, {}, {4}, {}}},
       {1},
       {},
       {},
       {4},
       {{4}}},
      {"a register variable", {lone}, {}, {1}, {}, {1}, std::nullopt},
      {"a coalesced member that is a register variable",
       {{1, L, {}, {4}, {}}},
       {},
       {4},
       {},
       {1, 4},
       std::nullopt},
      {"no member with a record", {{1, L, {}, {4}, {}}}, {}, {}, {}, {9}, std::nullopt},
      {"own record first, then the members' in ascending order",
       {{5, L, {}, {9, 3}, {}}},
       {},
       {},
       {},
       {3, 5, 9},
       {{5, 3, 9}}},
      {"members without a record are left out",
       {{5, L, {}, {9, 3}, {}}},
       {},
       {},
       {},
       {9, 3},
       {{3, 9}}},
      {"a register-variable neighbour that shares no part and is no split part",
       {beside2, {2, H, {1}, {}, {}}},
       {},
       {2},
       {},
       {1},
       {{1}}},
      {"a register-variable neighbour of the same class",
       {beside2, {2, L, {1}, {}, {}}},
       {},
       {2},
       {},
       {1},
       std::nullopt},
      {"a register-variable neighbour of a class that contains the node's registers",
       {beside2, {2, W, {1}, {}, {}}},
       {},
       {2},
       {},
       {1},
       std::nullopt},
      {"a neighbour of another class that is part of a split whose whole class overlaps",
       {beside2, {2, H, {1}, {}, {}}},
       {},
       {2},
       FullRC{{2, {W, 7}}},
       {1},
       std::nullopt},
      {"a split entry whose whole class does not overlap",
       {beside2, {2, H, {1}, {}, {}}},
       {},
       {2},
       FullRC{{2, {H, 7}}},
       {1},
       {{1}}},
      {"a neighbour whose coalesced member is a register variable and a split part",
       {beside2, {2, H, {1}, {6}, {}}},
       {},
       {6},
       FullRC{{6, {W, 7}}},
       {1},
       std::nullopt},
      {"a neighbour without register-variable members, however much it overlaps",
       {beside2, {2, W, {1}, {}, {}}},
       {},
       {},
       FullRC{{2, {W, 2}}},
       {1},
       {{1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = spillWorkSet(info, graphOf<SplitClass, SplitReg>(info, c.nodes), c.preColoreds,
                                c.regVars, c.fullRC);
    // The node is read back from the graph, so the call receives the neighbours and coalesced
    // members as the graph stores them.
    const auto& n = *w.wGraph.find(c.nodes.front().identity);
    const auto infos = spillCandidate(w, records(c.conflicts), n.nIdentity, n.nRegClass,
                                      n.nNeighbors, n.nCoalescedWith);
    EXPECT_EQ(recordsText(infos), c.expected ? recordsText(*c.expected) : "nothing");
  }
}

TEST(SpillCandidate, AMissingNeighbourFailsOnlyWhenTheNeighboursAreTested) {
  const auto info = splitInfo();
  using enum SplitClass;
  using Spec = NodeSpec<SplitClass>;
  // Neighbour 2 blocks before the missing 8 is reached.
  const auto w = spillWorkSet(
      info, graphOf<SplitClass, SplitReg>(info, {Spec{1, L, {2, 8}, {}, {}}, {2, L, {1}, {}, {}}}),
      {}, {2});
  const auto& n = *w.wGraph.find(1);
  type_test::expectInternalError(
      [&] { (void)spillCandidate(w, records({1}), 1, L, n.nNeighbors, n.nCoalescedWith); },
      "internal error: blocksSpill: the graph has no neighbour node 8");
  type_test::expectInternalError([&] { (void)blocksSpill(w, L, 8); },
                                 "internal error: blocksSpill: the graph has no neighbour node 8");
  // Two ways for the node itself to be refused: precoloured with nothing coalesced into it, or a
  // register variable. Both are decided before any neighbour is looked up, so the same graph with
  // its missing neighbour 8 gives a plain refusal and no error.
  const std::vector<std::pair<IntSet, IntSet>> rejections = {{{1}, {}}, {{}, {1}}};
  for (const auto& [preColoreds, regVars] : rejections) {
    const auto rejected = spillWorkSet(info, w.wGraph, preColoreds, regVars);
    EXPECT_FALSE(spillCandidate(rejected, records({1}), 1, L, n.nNeighbors, {}).has_value());
  }
}

// ---------------------------------------------------------------------------
// The choice of the node to spill

// PairTarget: S has 4 registers, P 2, R0 1.
TEST(SpillStep, MarksThePreferredCandidateOrTheEndOfTheWalkFromIt) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  using Spec = NodeSpec<PairClass>;
  struct Case {
    std::string name;
    std::vector<Spec> nodes;
    // Identities with a record. A node left out here is no candidate, whatever its squeeze.
    IntSet conflicts;
    // The identity that must end on the stack, after the walk to lower neighbours has finished.
    std::int64_t marked;
  };
  // The excess is the squeeze minus the number of registers in the class. In the first case node 4
  // has 5 - 4 = 1, node 7 has 6 - 4 = 2 and node 9 has 3 - 1 = 2; 7 beats 9 by its squeeze of 6
  // against 3. In the walk cases the start is 7 again, and the step moves on while a spillable
  // neighbour has a smaller lowest member. With neighbours 3 and 5, where 5 has absorbed 1, the
  // walk goes to 5, since 1 is below 3.
  const Case cases[] = {
      {"equal excess, different squeeze: the larger squeeze",
       {{4, S, {}, {}, 5}, {7, S, {}, {}, 6}, {9, R0, {}, {}, 3}},
       {4, 7, 9},
       7},
      {"equal excess and squeeze: the higher identity",
       {{1, S, {}, {}, 2}, {3, S, {}, {}, 4}, {5, S, {}, {}, 4}},
       {1, 3, 5},
       5},
      {"only negative excesses: the largest", {{2, S, {}, {}, 0}, {3, P, {}, {}, 0}}, {2, 3}, 3},
      {"the largest excess need not be a candidate",
       {{2, S, {}, {}, 0}, {3, P, {}, {}, 9}},
       {2},
       2},
      {"the walk moves to the spillable neighbour with the lower identity",
       {{4, S, {}, {}, 5},
        {7, S, {2, 5, 9}, {}, 6},
        {9, R0, {7}, {}, 3},
        {2, S, {7}, {}, {}},
        {5, S, {7}, {}, {}}},
       {2, 4, 7, 9},
       2},
      {"a lower neighbour that is no candidate is passed over",
       {{7, S, {1}, {}, 6}, {1, S, {7}, {}, {}}},
       {7},
       7},
      {"the walk goes on from the neighbour it moved to",
       {{7, S, {3}, {}, 6}, {3, S, {2, 7}, {}, {}}, {2, S, {3}, {}, {}}},
       {2, 3, 7},
       2},
      {"a neighbour counts with the lowest identity coalesced into it",
       {{7, S, {3, 5}, {}, 6}, {3, S, {7}, {}, {}}, {5, S, {7}, {1}, {}}},
       {3, 5, 7},
       5},
      {"the preferred node counts with a lower coalesced identity too",
       {{7, S, {3}, {0}, 6}, {3, S, {7}, {}, {}}},
       {3, 7},
       7},
      {"of two neighbours with the same smallest member the higher identity",
       {{9, S, {4, 6}, {}, 6}, {4, S, {9}, {2}, {}}, {6, S, {9}, {2}, {}}},
       {4, 6, 9},
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture must exist before the step runs, because it is the step that writes the trace
    // lines.
    const common::testing::CapturedDiagnostics trace;
    const auto w = spillWorkSet(info, graphOf<PairClass, PairReg>(info, c.nodes));
    const auto result = spillStep(w, records(c.conflicts));
    EXPECT_TRUE(result.progress);
    ASSERT_EQ(result.workSet.wStack.size(), 1u);
    EXPECT_EQ(result.workSet.wStack.front().nIdentity, c.marked);
    ASSERT_EQ(trace.lines().size(), 2u);
    EXPECT_EQ(trace.lines()[0], "Mark spilled: " + std::to_string(c.marked));
    // Searching from the end with start position 0 can match only at the very beginning, so this
    // is a prefix test. The rest of the printed node is left open here.
    EXPECT_EQ(trace.lines()[1].rfind("Stacking as spilled Node(" + std::to_string(c.marked), 0),
              0u);
  }
}

TEST(SpillStep, WithoutACandidateReportsNoProgressAndLeavesTheWorkSet) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  using Spec = NodeSpec<PairClass>;
  struct Case {
    std::string name;
    std::vector<Spec> nodes;
    IntSet preColoreds, regVars, conflicts;
  };
  // Each case removes the candidates in a different way: a record without any node, nodes without
  // any record, and nodes with records that are refused because one is precoloured and the other a
  // register variable.
  const Case cases[] = {
      {"an empty graph", {}, {}, {}, {1}},
      {"no records", {{1, S, {2}, {}, {}}, {2, S, {1}, {}, {}}}, {}, {}, {}},
      {"precoloured and register variables",
       {{1, S, {2}, {}, {}}, {2, R0, {1}, {}, {}}},
       {2},
       {1},
       {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const common::testing::CapturedDiagnostics trace;
    const auto w =
        spillWorkSet(info, graphOf<PairClass, PairReg>(info, c.nodes), c.preColoreds, c.regVars);
    const auto result = spillStep(w, records(c.conflicts));
    EXPECT_FALSE(result.progress);
    // A step without progress must hand the work set back unchanged, so graph, stack and pseudos
    // are compared with the input, and no trace line may appear.
    EXPECT_EQ(common::show(result.workSet.wGraph), common::show(w.wGraph));
    EXPECT_TRUE(result.workSet.wStack.empty());
    EXPECT_EQ(result.workSet.wPseudos, w.wPseudos);
    EXPECT_TRUE(trace.lines().empty());
  }
}

// Node 7 (class S) interferes with the precoloured 3 (class R0) and is
// move-related to 5, which has no record.
TEST(SpillStep, MarksStacksAndUnlinksTheOneCandidate) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  using PNode = Node<PairClass, PairReg>;
  Graph<PairClass, PairReg> g = graphOf<PairClass, PairReg>(
      info, {{7, S, {3}, {12}, {}}, {3, R0, {7}, {}, {}}, {5, S, {}, {}, {}}});
  PNode seven = *g.find(7);
  // Move relations and siblings are set by hand because the node table has no column for them.
  // They show below that the stacked entry keeps these parts of the node.
  seven.nMoveRelated = {5};
  seven.nSiblings = IntMap<RegPart>{{8, RegPart::Low}};
  PNode five = *g.find(5);
  five.nMoveRelated = {7};
  g = g.insert(7, seven).insert(5, five);
  auto w = spillWorkSet(info, g, {3});
  // An entry already on the stack, used to check that the new one goes in front of it and that it
  // stays.
  const PNode older{40, S, {}, 0, {}, {}, {}, Spilled{}, {}};
  w.wStack = {older};

  const common::testing::CapturedDiagnostics trace;
  // Node 7 is the sole candidate: 3 is precoloured with no coalesced members, and 5 has no record.
  // Records for both 7 and its member 12 are supplied.
  const auto result = spillStep(w, records({7, 12}));
  ASSERT_TRUE(result.progress);
  PNode marked = seven;
  marked.nColor = Spilled{};
  // Guards the comparisons that follow. With a raw squeeze map that was empty from the start,
  // nobody could tell that the trace prints the node before the map is dropped and that the stack
  // entry is stored after.
  ASSERT_FALSE(marked.nRawSqueezeMap.empty());
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{"Mark spilled: 7", "Stacking as spilled " +
                                                                            common::show(marked)}));

  const auto& next = result.workSet;
  ASSERT_EQ(next.wStack.size(), 2u);
  const PNode& entry = next.wStack.front();
  PNode expectedEntry = marked;
  expectedEntry.nRawSqueezeMap = {};
  EXPECT_EQ(common::show(entry), common::show(expectedEntry));
  EXPECT_EQ(next.wStack[1].nIdentity, 40);
  EXPECT_EQ(keysSet(next.wGraph), IntSet({3, 5}));
  // The pseudos were 5 and 7, as the precoloured 3 was never one of them. Stacking 7 takes out
  // just that identity.
  EXPECT_EQ(next.wPseudos, IntSet({5}));
  const PNode& three = *next.wGraph.find(3);
  EXPECT_TRUE(three.nNeighbors.empty());
  EXPECT_EQ(three.nSqueeze, 0);
  // The incremental update must leave the same raw entries as a computation from scratch on the
  // smaller graph, not merely the same total.
  EXPECT_EQ(three.nRawSqueezeMap, refreshNodeSqueeze(*info, next.wGraph, three).nRawSqueezeMap);
  // Stacking removes interference edges but not move relations, so 5 still names 7 although that
  // node has left the graph. Code that follows move relations has to expect such identities.
  EXPECT_EQ(next.wGraph.find(5)->nMoveRelated, IntSet({7}));
  EXPECT_EQ(next.wPreColoreds, w.wPreColoreds);
  EXPECT_EQ(next.wFreezeNext, w.wFreezeNext);
  // The step works on a new graph and must not alter the one it was given; the caller may still
  // hold the old work set.
  EXPECT_EQ(common::show(w.wGraph), common::show(g));
}

TEST(LowestSpillNeighbour, AMissingNeighbourIsAnInternalError) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const auto w = spillWorkSet(info, graphOf<PairClass, PairReg>(info, {{7, S, {3}, {}, {}}}));
  type_test::expectInternalError(
      [&] {
        // With no candidates at all the lookup still fails, so a neighbour has to be in the graph
        // before the question whether it may be spilled arises.
        const SpillCandidates<PairClass, PairReg, std::monostate, std::monostate> none;
        (void)lowestSpillNeighbour(w, none, *w.wGraph.find(7));
      },
      "internal error: lowestSpillNeighbour: the graph has no neighbour node 3");
}

// ---------------------------------------------------------------------------
// Stacking a spilled node

TEST(StackSpilled, ANodeWithoutNeighboursChangesOnlyTheStackGraphAndPseudos) {
  // The class W has no class tree, so no vertex path: none is looked up.
  const auto info = splitInfo();
  using enum SplitClass;
  using SNode = Node<SplitClass, SplitReg>;
  // An empty set and a set naming just the absent node 9 must behave alike: in both cases no
  // neighbour needs an update, so the missing vertex path of W does no harm.
  for (const IntSet& neighbors : {IntSet{}, IntSet{9}}) {
    SCOPED_TRACE("neighbours " + common::show(neighbors));
    const auto w = spillWorkSet(
        info, graphOf<SplitClass, SplitReg>(info, {{1, W, {}, {}, {}}, {2, L, {}, {}, {}}}), {},
        {2}, IntMap<std::pair<SplitClass, std::int64_t>>{{1, {W, 1}}}, false);
    SNode one = *w.wGraph.find(1);
    one.nNeighbors = neighbors;
    one.nColor = Spilled{};
    const auto next = stackSpilled(one, w);
    EXPECT_EQ(keysSet(next.wGraph), IntSet({2}));
    ASSERT_EQ(next.wStack.size(), 1u);
    // The entry can equal the node as passed in because a node of class W has no squeeze data, so
    // there is no raw map for stacking to empty.
    EXPECT_EQ(common::show(next.wStack.front()), common::show(one));
    EXPECT_EQ(next.wPseudos, IntSet({2}));
    EXPECT_EQ(next.wRegVars, w.wRegVars);
    EXPECT_EQ(next.wPreColoreds, w.wPreColoreds);
    EXPECT_EQ(next.wFreezeNext, w.wFreezeNext);
    // The split entry belongs to the removed node 1, yet it stays in the map after the stacking.
    EXPECT_EQ(next.wSplitsFullRC.size(), 1u);
    // A node outside the pseudos leaves them as they are.
    SNode outside = one;
    outside.nIdentity = 6;
    EXPECT_EQ(stackSpilled(outside, w).wPseudos, w.wPseudos);
  }
  // The counterpart: once a neighbour is really in the graph its squeeze has to change, the vertex
  // path of W is needed, and its absence is an internal error.
  const auto w = spillWorkSet(
      info, graphOf<SplitClass, SplitReg>(info, {{1, W, {2}, {}, {}}, {2, L, {1}, {}, {}}}));
  type_test::expectInternalError([&] { (void)stackSpilled(*w.wGraph.find(1), w); },
                                 "internal error: releaseSqueeze: no vertex path for the class W");
}

// PairTarget: a node of class P has the vertex R0 (cap 1) below the root
// [P, S] (cap 2); worst[R0][R1] is 0; worst[S][R1] is 1.
TEST(StackSpilled, UpdatesEachNeighbourAlongTheRemovedNodesVertexPath) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  using PNode = Node<PairClass, PairReg>;
  using Spec = NodeSpec<PairClass>;
  const std::string alphaMissing =
      "internal error: Translator/Compiler/CG/RegisterAllocator:524:7-46: Irrefutable pattern "
      "failed for pattern Just alpha";
  // Erases raw entries so that any read of them ends in the error above. A case that passes with
  // entries erased thus proves that the update never looked at them.
  const auto without = [](PNode n, std::vector<PairClass> keys) {
    for (const PairClass k : keys)
      n.nRawSqueezeMap = n.nRawSqueezeMap.erase(keyNumber(k));
    return n;
  };
  const auto stackNode = [](const std::shared_ptr<const RegInfo<PairClass, PairReg>>& in,
                            Graph<PairClass, PairReg> g, std::int64_t removed) {
    return stackSpilled(*g.find(removed), spillWorkSet(in, g, {}, {}, {}, false)).wGraph;
  };
  {
    SCOPED_TRACE("worst 0: the edge goes, no raw entry is read");
    Graph<PairClass, PairReg> g =
        graphOf<PairClass, PairReg>(info, {{1, R0, {2}, {}, {}}, {2, R1, {1}, {}, {}}});
    g = g.insert(1, without(*g.find(1), {S, P, R0, R1, R2, R3}));
    const PNode after = *stackNode(info, g, 2).find(1);
    EXPECT_TRUE(after.nNeighbors.empty());
    EXPECT_EQ(after.nSqueeze, g.find(1)->nSqueeze);
    EXPECT_TRUE(after.nRawSqueezeMap.empty());
    // The path of the removed node's class is needed even when its worst-case value is 0 and no
    // raw entry would be touched.
    type_test::expectInternalError(
        [&] { (void)stackNode(withVertexPath<PairClass, PairReg>(info, R1, std::nullopt), g, 2); },
        "internal error: releaseSqueeze: no vertex path for the class R1");
  }
  {
    SCOPED_TRACE("alpha at least |delta| above the cap: the change stops there");
    // Node 1 has three R0 neighbours, so its raw value at R0 is 3 against a cap of 1. Removing one
    // gives 2, still at or above the cap; the capped value stays 1, the total stays 1, and the
    // erased root entries P and S are not read.
    Graph<PairClass, PairReg> g = graphOf<PairClass, PairReg>(info, {{1, P, {2, 3, 4}, {}, {}},
                                                                     {2, R0, {1}, {}, {}},
                                                                     {3, R0, {1}, {}, {}},
                                                                     {4, R0, {1}, {}, {}}});
    g = g.insert(1, without(*g.find(1), {P, S}));
    const PNode after = *stackNode(info, g, 2).find(1);
    EXPECT_EQ(after.nNeighbors, IntSet({3, 4}));
    EXPECT_EQ(*after.nRawSqueezeMap.find(keyNumber(R0)), 2);
    EXPECT_EQ(after.nSqueeze, 1);
    // With one R0 neighbour the change passes the cap and needs the root.
    Graph<PairClass, PairReg> one =
        graphOf<PairClass, PairReg>(info, {{1, P, {2}, {}, {}}, {2, R0, {1}, {}, {}}});
    one = one.insert(1, without(*one.find(1), {P, S}));
    type_test::expectInternalError([&] { (void)stackNode(info, one, 2); }, alphaMissing);
  }
  {
    SCOPED_TRACE("an empty vertex path: the whole worst-case value, the raw map kept");
    const Graph<PairClass, PairReg> g =
        graphOf<PairClass, PairReg>(info, {{1, S, {2}, {}, {}}, {2, R1, {1}, {}, {}}});
    // With no vertex on the path there is no cap to absorb the change and no raw entry to adjust,
    // so the total falls by the full worst-case value, from 1 to 0.
    const PNode after =
        *stackNode(withVertexPath<PairClass, PairReg>(info, R1, VertexPath<PairClass>{}), g, 2)
             .find(1);
    EXPECT_EQ(g.find(1)->nSqueeze, 1);
    EXPECT_EQ(after.nSqueeze, 0);
    EXPECT_EQ(after.nRawSqueezeMap, g.find(1)->nRawSqueezeMap);
  }
  {
    // Unlike the walk to a lower neighbour, which treats a missing node as an error, the update
    // skips it. Neighbour 9 is absent, while 1 must still lose its edge and its squeeze.
    SCOPED_TRACE("a neighbour outside the graph is passed over, the others updated");
    const Graph<PairClass, PairReg> g = graphOf<PairClass, PairReg>(
        info, std::vector<Spec>{{5, S, {1, 9}, {}, {}}, {1, S, {5}, {}, {}}});
    const Graph<PairClass, PairReg> after = stackNode(info, g, 5);
    EXPECT_EQ(keysSet(after), IntSet({1}));
    const PNode& n = *after.find(1);
    EXPECT_TRUE(n.nNeighbors.empty());
    EXPECT_EQ(n.nSqueeze, 0);
    EXPECT_EQ(n.nRawSqueezeMap, refreshNodeSqueeze(*info, after, n).nRawSqueezeMap);
  }
}

// ---------------------------------------------------------------------------
// Generated graphs

// The node an independent reading of the choice marks when every node may
// be spilled: the largest (excess, squeeze, identity), then repeatedly the
// neighbour with the smallest (smallest member, minus identity) while its
// smallest member is below the current node's.
template <typename K, typename R, typename Info>
std::int64_t expectedMark(const Info& info, const Graph<K, R>& g) {
  const auto rank = [&](const Node<K, R>& n) {
    // The identity comes last in the tuple, and since identities are unique no two nodes rank
    // equal. The result therefore does not depend on the order in which the graph is visited.
    return std::tuple{n.nSqueeze - info->rircfun.get()(n.nRegClass).rcLength, n.nSqueeze,
                      n.nIdentity};
  };
  const Node<K, R>* x = nullptr;
  for (const auto& [id, n] : g)
    if (x == nullptr || rank(n) > rank(*x))
      x = &n;
  // The loop ends because each move goes to a strictly smaller lowest member and the graph is
  // finite.
  for (;;) {
    const Node<K, R>* lower = nullptr;
    // Negating the identity makes the smaller key belong to the higher identity. Nodes 4 and 6,
    // both with lowest member 2, get (2, -4) and (2, -6), so 6 wins.
    const auto key = [](const Node<K, R>& n) { return std::pair{smallestMember(n), -n.nIdentity}; };
    for (const std::int64_t k : x->nNeighbors) {
      const Node<K, R>& nb = *g.find(k);
      if (smallestMember(nb) < smallestMember(*x) && (lower == nullptr || key(nb) < key(*lower)))
        lower = &nb;
    }
    if (lower == nullptr)
      return x->nIdentity;
    x = lower;
  }
}

// Random graphs in which every node and coalesced member has a record and
// nothing is precoloured or a register variable, spilled node by node until
// the graph is empty. After every step an independent check of the choice,
// of the stacked node and of every remaining node's neighbours and squeeze.
template <typename K, typename R, typename Info>
void spillRandomGraphs(const Info& info, const std::vector<K>& classes, int seeds) {
  for (int seed = 0; seed < seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(static_cast<unsigned>(seed));
    // Draws from 0 to n - 1, so n must be at least 1; the callers below pass fixed positive bounds
    // or the number of classes.
    const auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int n = 1 + below(10);
    std::vector<NodeSpec<K>> nodes;
    IntSet all;
    for (int a = 0; a < n; ++a) {
      // Up to two members are drawn, either from -29 to -20 or from 20 to 29. Node identities run
      // from -3 to 6, so they never clash with members. A negative member becomes the lowest one
      // of its node and a positive one does not, and two nodes may share a member, which produces
      // ties in the walk.
      IntSet coalesced;
      for (int m = below(3); m > 0; --m)
        coalesced = coalesced.insert(below(2) == 0 ? -20 - below(10) : 20 + below(10));
      nodes.push_back({a - 3,
                       classes[static_cast<std::size_t>(below(static_cast<int>(classes.size())))],
                       {},
                       coalesced,
                       {}});
      all = unite(all.insert(a - 3), coalesced);
    }
    // Visits each pair once and links it with probability one third. Both directions are entered
    // together, since removing a node relies on its neighbour set to find the nodes that list it.
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        if (below(3) == 0) {
          auto& x = nodes[static_cast<std::size_t>(a)];
          auto& y = nodes[static_cast<std::size_t>(b)];
          x.neighbors = x.neighbors.insert(y.identity);
          y.neighbors = y.neighbors.insert(x.identity);
        }
    const Graph<K, R> original = graphOf<K, R>(info, nodes);
    const SpillConflictMap conflicts = records(all);
    WorkSet<K, R> w = spillWorkSet(info, original, {}, {}, {}, false);
    while (!w.wGraph.empty()) {
      const std::int64_t expected = expectedMark(info, w.wGraph);
      auto result = spillStep(w, conflicts);
      ASSERT_TRUE(result.progress);
      const WorkSet<K, R>& next = result.workSet;
      ASSERT_EQ(next.wStack.size(), w.wStack.size() + 1);
      const Node<K, R>& marked = next.wStack.front();
      EXPECT_EQ(marked.nIdentity, expected);
      EXPECT_TRUE(std::holds_alternative<Spilled>(marked.nColor));
      EXPECT_TRUE(marked.nRawSqueezeMap.empty());
      EXPECT_EQ(marked.nNeighbors, w.wGraph.find(marked.nIdentity)->nNeighbors);
      EXPECT_FALSE(next.wGraph.contains(marked.nIdentity));
      EXPECT_FALSE(next.wPseudos.contains(marked.nIdentity));
      EXPECT_EQ(next.wGraph.size() + 1, w.wGraph.size());
      for (const auto& [id, node] : next.wGraph) {
        // Comparing with the original graph, not with the previous step, also catches an edge lost
        // earlier. Each remaining node must keep exactly those original neighbours that are still
        // in the graph.
        EXPECT_EQ(node.nNeighbors,
                  intersection(original.find(id)->nNeighbors, keysSet(next.wGraph)))
            << id;
        // The stored squeeze has been adjusted by every removal so far, so a small error in one
        // update would show here as a difference from the freshly computed value.
        const Node<K, R> fresh = refreshNodeSqueeze(*info, next.wGraph, node);
        EXPECT_EQ(node.nSqueeze, fresh.nSqueeze) << id;
        EXPECT_EQ(node.nRawSqueezeMap, fresh.nRawSqueezeMap) << id;
      }
      // The references next and marked point into the result and must not be used after this move.
      w = std::move(result.workSet);
      // Stops at the first wrong step, because later ones would start from a bad work set and bury
      // the useful message.
      if (::testing::Test::HasFailure())
        return;
    }
    EXPECT_FALSE(spillStep(w, conflicts).progress);
    EXPECT_TRUE(w.wPseudos.empty());
  }
}

TEST(SpillStepProperty, EveryStepStacksTheChosenNodeAndKeepsTheSqueezes) {
  {
    SCOPED_TRACE("PairTarget");
    using enum PairClass;
    spillRandomGraphs<PairClass, PairReg>(targetInfo<PairTarget>(), {S, P, R0, R1, R2, R3}, 500);
  }
  {
    SCOPED_TRACE("NestedTarget");
    using enum NestedClass;
    spillRandomGraphs<NestedClass, LetterReg>(
        targetInfo<NestedTarget>(),
        {Wide, Pairs, Singles, PairAB, PairCD, SingleA, SingleC, SingleD}, 500);
  }
}

// Kept candidates brought from one graph to the next, in which only the
// `changed` records are new: each step marks what a test of every node of
// the new graph marks.
TEST(SpillCandidates, FollowTheChangesOfTheGraph) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  using Spec = NodeSpec<PairClass>;
  struct Case {
    std::string name;
    std::vector<Spec> before;
    // Full replacements for entries of the first table, matched by identity.
    std::vector<Spec> changed;
    // Nothing means that no node of the new graph may be spilled.
    std::optional<std::int64_t> marked;
  };
  // 9 is a register variable coalesced into 2, which blocks 1 while their
  // classes overlap.
  const std::vector<Case> cases{
      {"a neighbour absorbs a register variable",
       {{1, S, {2}, {}, {}}, {2, S, {1}, {}, {}}},
       {{2, S, {1}, {9}, {}}},
       std::nullopt},
      {"a neighbour holding a register variable moves to a class apart",
       {{1, R0, {2}, {}, {}}, {2, R0, {1}, {9}, {}}},
       {{2, R1, {1}, {9}, {}}},
       1},
      {"a candidate's squeeze rises above the other's",
       {{1, S, {}, {}, 1}, {2, S, {}, {}, 0}},
       {{2, S, {}, {}, 5}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::testing::CapturedDiagnostics trace;
    const SpillConflictMap conflicts = records({1, 2});
    const Graph<PairClass, PairReg> before = graphOf<PairClass, PairReg>(info, c.before);
    std::vector<Spec> specs = c.before;
    for (const Spec& n : c.changed)
      std::replace_if(
          specs.begin(), specs.end(), [&](const Spec& o) { return o.identity == n.identity; }, n);
    const Graph<PairClass, PairReg> rebuilt = graphOf<PairClass, PairReg>(info, specs);
    // Starts from the old graph and puts in only the changed nodes, so the other records are the
    // old ones, squeezes included. The kept candidates must notice what a changed neighbour means
    // for a node whose own record did not change.
    Graph<PairClass, PairReg> after = before;
    for (const Spec& n : c.changed)
      after = after.insert(n.identity, *rebuilt.find(n.identity));
    SpillCandidates<PairClass, PairReg, std::monostate, std::monostate> kept;
    // Fills the candidates from the old graph. In the second case node 1 is blocked at this point,
    // because its R0 neighbour 2 holds the register variable 9; after 2 moves to R1 node 1 must
    // become a candidate again.
    kept.update(spillWorkSet(info, before, {}, {9}), conflicts);
    const auto w = spillWorkSet(info, after, {}, {9});
    // No separate update is made for the new graph, so the step itself has to bring the kept
    // candidates up to date before it chooses.
    const auto step = spillStep(w, conflicts, kept);
    EXPECT_EQ(step.progress, c.marked.has_value());
    if (step.progress && c.marked) {
      EXPECT_EQ(step.workSet.wStack.front().nIdentity, *c.marked);
    }
    EXPECT_EQ(spillStep(w, conflicts).progress, c.marked.has_value());
  }
}

// Whole allocations of random functions (moves that coalescing merges and
// binds, register variables, fixed and split values), in which every
// potential-spill step with the candidates kept from the steps before marks
// the node that a test of every node of the graph marks.
template <typename T> void keepCandidatesOfRandomFunctions(std::uint64_t seeds) {
  using K = typename T::Key;
  using R = typename T::Reg;
  using W = WorkSet<K, R, std::monostate, std::monostate>;
  using Step = StepResult<K, R, std::monostate, std::monostate>;
  for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
    std::mt19937_64 random(seed);
    // Draws an index from 0 to n - 1, seeded per function, so a failing seed can be run again with
    // the same function.
    const allocate_test::Draw draw = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    allocate_test::Shape shape;
    shape.splitValues = true;
    const auto f = allocate_test::randomFunction<T>(draw, shape);
    const W first =
        setUpAllocation(
            allocate_test::modelOf<T>(), false, identitySupplyOf(std::nullopt, f.pseudoInfo),
            allocate_test::inputOf<T>(f).coalesceNodesKeep, f.preAssigned, f.registerVariables,
            [&f](std::int64_t k) { return f.scratch.contains(k); },
            extraNodeClass(f.extraNodeRequest), f.pseudoInfo)
            .workSet;
    auto refusals = std::make_shared<CoalesceRefusals<K, R>>();
    // Lives as long as one allocation and is handed over only in the spill phase. Whatever
    // coalescing and freezing change between two spill steps must be picked up at the next one.
    SpillCandidates<K, R, std::monostate, std::monostate> kept;
    std::size_t steps = 0;
    const Phase<K, R, std::monostate, std::monostate> spill = [&](const W& w) {
      // Both calls start from the same work set; this one has no kept candidates and serves as the
      // reference.
      const Step once = spillStep(w, f.spillConflicts);
      Step step = spillStep(w, f.spillConflicts, kept);
      // Expectations are used because a fatal assertion returns without a value and cannot stand
      // in a function that returns a step. The seed and step number identify the failing place.
      EXPECT_EQ(step.progress, once.progress) << "seed " << seed << ", step " << steps;
      if (step.progress && once.progress) {
        EXPECT_EQ(step.workSet.wStack.front().nIdentity, once.workSet.wStack.front().nIdentity)
            << "seed " << seed << ", step " << steps;
      }
      ++steps;
      // The allocation goes on from the result with kept candidates, so a wrong choice there would
      // also affect the steps that follow.
      return step;
    };
    (void)allocationLoop(first, {[&](const W& w) { return coalesceStep(w, refusals.get()); },
                                 [](const W& w) { return freezeStep(w); }, spill});
    if (::testing::Test::HasFailure())
      return;
  }
}

// The two targets complement each other: one has plain nested classes, the other has classes that
// can be split, which brings in the blocking rule for split parts.
TEST(SpillCandidates, MarkWhatATestOfEveryNodeMarks) {
  keepCandidatesOfRandomFunctions<PairTarget>(60);
  keepCandidatesOfRandomFunctions<SplitTarget>(60);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::spill_step_test
