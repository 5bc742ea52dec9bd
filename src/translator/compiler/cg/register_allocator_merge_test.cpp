/*
 * Checks how register coalescing joins two nodes of an interference graph into one, from the small
 * steps up to the finished graph. The tests follow the data: class changes are counted per node
 * and applied to squeeze data, a merge basis picks class and squeeze and names the gained
 * neighbours, and mergeEqualSize combines these into a merged node. That node is ready at once,
 * while the new graph is built only by apply(). Expected squeeze values come mostly from a second
 * computation over a whole graph, through refreshNodeSqueeze or graphProblems, so the incremental
 * path is compared with one from scratch. Nodes are largely compared by their shown text.
 */
#include "translator/compiler/cg/register_allocator_merge.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/register_allocator_coalesce_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra::merge_test {
namespace {

using namespace test_targets;
using namespace coalesce_test;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PSpec = NodeSpec<PairClass, PairReg>;
using NNode = Node<NestedClass, LetterReg>;
using NGraph = Graph<NestedClass, LetterReg>;
using NSpec = NodeSpec<NestedClass, LetterReg>;

// Prefix of the expected failure texts; the tests append a source position and a reason. Those
// positions are part of the text compared, so they have to change together with the messages of
// the allocator.
const std::string failureAt = "internal error: Translator/Compiler/CG/RegisterAllocator:";

// Builds its model by hand because the split classes have to be passed in; the two empty arguments
// before them leave those tables without entries.
auto splitModel() {
  return newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(), SplitTarget::classDefs(),
                                               {}, {}, SplitTarget::splitRCs());
}

// Makes an uncoloured node with squeeze 0 and an empty raw squeeze map, whatever neighbours it is
// given. Use it where squeeze data are not read or are recomputed afterwards; squeezedGraph serves
// the tests that need them filled in.
template <typename K, typename R>
Node<K, R> plain(std::int64_t identity, K c, IntSet neighbors = {}, IntSet moves = {}) {
  // Initialisation is by position. The sixth value is nMoveRelated and the seventh nCoalescedWith;
  // both are sets, so swapping them would still compile.
  return {identity, c, std::move(neighbors), 0, {}, std::move(moves), {}, NotColored{}, {}};
}

// Writes a count map in terms of classes, while the map itself is keyed by class number.
IntMap<std::int64_t> counts(const std::vector<std::pair<PairClass, std::int64_t>>& entries) {
  IntMap<std::int64_t> m;
  for (const auto& [c, n] : entries)
    m = m.insert(keyNumber(c), n);
  return m;
}

// ---------------------------------------------------------------------------
// Class changes

TEST(ClassChanges, AccumulatePerNodeAndClassAndKeepZeroCounts) {
  using enum PairClass;
  struct Case {
    std::string name;
    // Each change is delta, class, node identity, in the order in which addClassChange takes them.
    std::vector<std::tuple<std::int64_t, PairClass, std::int64_t>> changes;
    ClassChanges expected;
  };
  const Case cases[] = {
      {"+1 then -1 leaves a zero count", {{1, S, 1}, {-1, S, 1}}, {{1, counts({{S, 0}})}}},
      {"classes of one node share its map",
       {{1, S, 1}, {1, P, 1}, {1, S, 1}},
       {{1, counts({{S, 2}, {P, 1}})}}},
      {"nodes never meet",
       {{1, S, 1}, {-1, S, 2}},
       {{1, counts({{S, 1}})}, {2, counts({{S, -1}})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The map is threaded through the calls: addClassChange returns the new one, and dropping the
    // result would lose the change. In the second case S goes 1, 2 while P stays 1.
    ClassChanges pending;
    for (const auto& [delta, k, identity] : c.changes)
      pending = addClassChange(delta, k, identity, pending);
    EXPECT_EQ(pending, c.expected) << common::show(pending);
  }
}

TEST(ClassChanges, DroppingZerosDropsNodesLeftWithoutCounts) {
  using enum PairClass;
  // Three kinds of node: 1 has nothing but a zero and goes, 2 loses P but stays for its S, and 3
  // starts with an empty map and goes too.
  const ClassChanges pending{{1, counts({{S, 0}})}, {2, counts({{S, 1}, {P, 0}})}, {3, {}}};
  const ClassChanges expected{{2, counts({{S, 1}})}};
  EXPECT_EQ(withoutZeroCounts(pending), expected) << common::show(withoutZeroCounts(pending));
}

// Each node of the fixture gains one neighbour of every class: the squeeze
// data are those computed with that neighbour, and losing it again gives
// back the node's exactly.
TEST(ClassChangeStep, GainingAndLosingANeighbourOfAClassAreExact) {
  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  // The neighbourhoods differ on purpose: node 1 has three neighbours of different classes, and
  // node 5 has none, so a first neighbour is covered as well.
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(
      info, {NSpec{1, Singles, {2, 3, 4}}, NSpec{2, PairAB, {1, 4}}, NSpec{3, SingleC, {1}},
             NSpec{4, Wide, {1, 2}}, NSpec{5, SingleA, {}}});
  for (const auto& [id, n] : g)
    for (const NestedClass c : {Wide, Pairs, Singles, PairAB, PairCD, SingleA, SingleC, SingleD}) {
      SCOPED_TRACE(common::show(n) + " gains " + common::show(c));
      // go gets only a class number and a step of +1 or -1, never the neighbour itself, so it has
      // to derive the new squeeze from the node's own raw map.
      const NNode gained = go(*info, keyNumber(c), 1, n);
      // Identity 99 is not used by the graph, so the insert below adds a node and replaces none.
      // The recomputation needs it there, since withExtra holds just the identity and the class
      // comes from the graph.
      NNode extra = plain<NestedClass, LetterReg>(99, c);
      NNode withExtra = n;
      withExtra.nNeighbors = withExtra.nNeighbors.insert(99);
      const NNode fresh = refreshNodeSqueeze(*info, g.insert(99, extra), withExtra);
      EXPECT_EQ(gained.nSqueeze, fresh.nSqueeze);
      EXPECT_EQ(gained.nRawSqueezeMap, fresh.nRawSqueezeMap);
      // A class change moves squeeze data only; the neighbour set stays as it was, and naming the
      // new neighbour is a separate step.
      EXPECT_EQ(gained.nNeighbors, n.nNeighbors);
      // The way back is compared on the node's whole shown text, so a leftover count in the raw
      // map would show up even if the squeeze number were right.
      EXPECT_EQ(common::show(go(*info, keyNumber(c), -1, gained)), common::show(n));
    }
}

TEST(ClassChangeStep, ACountOtherThanOneStepIsAnInternalError) {
  const auto info = modelOf<PairTarget>();
  const PNode n = plain<PairClass, PairReg>(1, PairClass::S);
  // Zero is refused like the larger counts, so a zero kept by addClassChange cannot be handed to
  // go as it stands; withoutZeroCounts is what removes such entries.
  for (const std::int64_t count : {0, 2, -2}) {
    SCOPED_TRACE(count);
    type_test::expectInternalError(
        [&] { (void)go(*info, keyNumber(PairClass::S), count, n); },
        failureAt + "(732,55)-(733,119): Non-exhaustive patterns in function go");
  }
}

// SplitTarget's W is split and has no vertex path, so a change of class W
// fails when it is applied: which failure comes shows which entry went
// first.
TEST(NeighborClassChanges, ApplyTheHighestClassNumberFirst) {
  const auto info = splitModel();
  using enum SplitClass;
  // Node 1 has class L and no neighbours, so a failure below comes from the changes and not from
  // its starting data.
  const auto n = *squeezedGraph<SplitClass, SplitReg>(info, {{1, L, {}}}).find(1);
  const auto changes = [](std::vector<std::pair<SplitClass, std::int64_t>> entries) {
    IntMap<std::int64_t> m;
    for (const auto& [c, count] : entries)
      m = m.insert(keyNumber(c), count);
    return m;
  };
  const std::string noStep = "(732,55)-(733,119): Non-exhaustive patterns in function go";
  const std::string noPath = "485:7-64: Irrefutable pattern failed for pattern Just path";
  // Both entries would fail: H with a count of 2, which is no single step, and W for want of a
  // path. The step failure is the one reported, so H is applied before W.
  type_test::expectInternalError(
      [&] {
        (void)applyNeighborClassChanges(*info, n, changes({{W, 1}, {H, 2}}));
      },
      failureAt + noStep);
  // L with a count of 1 is a valid step, so what surfaces here is W's own failure. This shows that
  // W would have been reported above had it gone first.
  type_test::expectInternalError(
      [&] {
        (void)applyNeighborClassChanges(*info, n, changes({{W, 1}, {L, 1}}));
      },
      failureAt + noPath);
}

TEST(NeighborClassChanges, ApplyEveryEntryAndIgnoreTheIdentity) {
  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(
      info, {NSpec{1, Singles, {2, 3}}, NSpec{2, PairAB, {1}}, NSpec{3, SingleC, {1}}});
  const NNode& n = *g.find(1);
  // Node 1 loses its PairAB and SingleC neighbours and gains a Wide one.
  const IntMap<std::int64_t> changes{
      {keyNumber(PairAB), -1}, {keyNumber(SingleC), -1}, {keyNumber(Wide), 1}};
  const NNode changed = applyNeighborClassChanges(*info, n, changes);
  // The expected node is built without go: its neighbour set is replaced by the single Wide node
  // 4, which stands for two losses and one gain, and the squeeze is computed anew.
  NNode expected = n;
  expected.nNeighbors = {4};
  expected =
      refreshNodeSqueeze(*info, g.insert(4, plain<NestedClass, LetterReg>(4, Wide)), expected);
  EXPECT_EQ(changed.nSqueeze, expected.nSqueeze);
  EXPECT_EQ(changed.nRawSqueezeMap, expected.nRawSqueezeMap);
  // The set still names 2 and 3, since applying class changes leaves the neighbour identities
  // alone.
  EXPECT_EQ(changed.nNeighbors, n.nNeighbors);
  EXPECT_EQ(common::show(applyNeighborClassChanges(*info, n, {})), common::show(n));
  // The node's own identity, a negative one and one that the graph lacks give the same result, so
  // the identity argument has no influence, and a value is returned for each.
  for (const std::int64_t identity : {1, -40, 7}) {
    const auto combined = combineNeighborClassChanges(*info, identity, n, changes);
    ASSERT_TRUE(combined.has_value());
    EXPECT_EQ(common::show(*combined), common::show(changed));
  }
}

TEST(NeighborClassChanges, MergedIntoAGraphTouchOnlyTheNodesWithChanges) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  const PGraph g = squeezedGraph<PairClass, PairReg>(
      info, {PSpec{1, S, {2, 3}}, PSpec{2, S, {1}}, PSpec{3, P, {1}}});
  // Node 9 has a pending change but is not in the graph. The merge must skip it rather than fail
  // or create a node, which the comparison of key sets checks.
  const ClassChanges pending{{1, counts({{S, -1}})}, {9, counts({{P, 1}})}};
  const PGraph merged = mergeNeighborClassChanges(*info, g, pending);
  EXPECT_EQ(keysSet(merged), keysSet(g));
  EXPECT_EQ(common::show(*merged.find(1)),
            common::show(applyNeighborClassChanges(*info, *g.find(1), counts({{S, -1}}))));
  // Node 2 is a neighbour of node 1, yet has no pending entry of its own; changes do not spread
  // along edges.
  EXPECT_EQ(common::show(*merged.find(2)), common::show(*g.find(2)));
  EXPECT_EQ(common::show(*merged.find(3)), common::show(*g.find(3)));
}

// ---------------------------------------------------------------------------
// The candidate's values

TEST(CoalescingCandidate, MergedNeighborsLeaveOutThePairAndHoldEachNeighbourOnce) {
  using enum PairClass;
  struct Case {
    std::string name;
    IntSet u, v, expected;
  };
  // In the second case u = 1 lists 2 and v = 2 lists 1. Both drop out, as the merged node must not
  // become its own neighbour, and {5, 6} is left.
  const Case cases[] = {
      {"no neighbours", {}, {}, {}},
      {"u lists y, v lists x", {2, 5}, {1, 6}, {5, 6}},
      {"a common neighbour", {3, 5}, {3, 6}, {3, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergedNeighbors(plain<PairClass, PairReg>(1, S, c.u),
                              plain<PairClass, PairReg>(2, S, c.v), 1, 2),
              c.expected);
  }
}

TEST(CoalescingCandidate, LookupsFailOnlyWhenTheyAreMade) {
  using enum PairClass;
  const PGraph g = PGraph().insert(1, plain<PairClass, PairReg>(1, S));
  // coalescedWithOf returns a function and looks nothing up yet, so making it cannot fail over an
  // identity the graph lacks; the failure comes with the call for 8.
  const auto lookup = coalescedWithOf(g);
  EXPECT_EQ(lookup(1), IntSet());
  type_test::expectInternalError([&] { (void)lookup(8); },
                                 failureAt +
                                     "953:39-68: Irrefutable pattern failed for pattern Just x");
  EXPECT_EQ(otherNode(g, 1).nIdentity, 1);
  type_test::expectInternalError(
      [&] { (void)otherNode(g, 8); },
      failureAt + "649:23-66: Irrefutable pattern failed for pattern Just otherNode");
}

// ---------------------------------------------------------------------------
// The merged node

TEST(MergedNode, TakesTheClassWithFewerRegistersAndThatNodesSqueeze) {
  using enum PairClass;
  // Squeeze data are set by hand, as mergeBasis reads only the two nodes and no graph. Neighbour 4
  // is common, 3 belongs to u alone and 5 to v alone, so the gained set tells which node was taken
  // as the basis.
  PNode u{1, S, {3, 4}, 2, counts({{S, 2}}), {}, {}, NotColored{}, {}};
  PNode v{2, R0, {4, 5}, 1, counts({{R0, 1}}), {}, {}, NotColored{}, {}};
  struct Case {
    std::string name;
    std::int64_t lu, lv;
    PairClass merged;
    std::int64_t squeeze;
    IntSet gained;
  };
  // The gained neighbours are those of the node not chosen that the chosen one lacks. With Lu 3
  // and Lv 1, v is the basis with squeeze 1 and gains {3, 4} without {4, 5}, which is {3}. On a
  // tie u is taken, even though its squeeze of 2 is the larger.
  const Case cases[] = {
      {"Lu 3, Lv 1: v's", 3, 1, R0, 1, {3}},
      {"Lu 1, Lv 3: u's", 1, 3, S, 2, {5}},
      {"Lu = Lv: u's, though v's squeeze is smaller", 2, 2, S, 2, {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MergeBasis<PairClass> b = mergeBasis(u, c.lu, v, c.lv);
    EXPECT_EQ(b.mergedClass, c.merged);
    EXPECT_EQ(b.squeeze, c.squeeze);
    // Class, squeeze and raw map must come from the same node; a map from the other one would not
    // match the squeeze it is paired with.
    EXPECT_EQ(b.rawSqueezeMap, c.merged == S ? u.nRawSqueezeMap : v.nRawSqueezeMap);
    EXPECT_EQ(b.gained, c.gained);
  }
  // With equal neighbour sets nothing is gained, so the squeeze of the basis needs no further
  // step.
  v.nNeighbors = u.nNeighbors;
  EXPECT_EQ(mergeBasis(u, 1, v, 1).gained, IntSet());
}

TEST(MergedNode, MovePartnersAndCoalescedSetsOfBoth) {
  using enum PairClass;
  // The move between 1 and 2 vanishes with the merge, so both identities leave the partner set,
  // while the common partner 10 is kept once.
  PNode v = plain<PairClass, PairReg>(2, S, {}, {1, 10, 11});
  EXPECT_EQ(mergedMoveRelated(IntSet{2, 10}, v, movePairSet(1, 2)), IntSet({10, 11}));
  // The absorbed identity 2 is recorded even when neither node had coalesced before; earlier
  // absorbed nodes of both sides are then added to it.
  EXPECT_EQ(mergedCoalescedWith(2, {}, v), IntSet({2}));
  v.nCoalescedWith = {5, 7};
  EXPECT_EQ(mergedCoalescedWith(2, {7, 9}, v), IntSet({2, 5, 7, 9}));
}

TEST(MergedNode, ColourIsARegisterOfEitherThenSpilledThenNone) {
  using enum PairReg;
  using C = Color<PairReg>;
  const C none = NotColored{};
  const C spilled = Spilled{};
  const C scratch = ColorScratch<PairReg>{{r0, r1}};
  const C one = Colored<PairReg>{r1};
  const C two = Colored<PairReg>{r2};
  // Each entry is u's colour, v's colour, the result. If both have a register, u's wins. A scratch
  // colour counts as no colour, so scratch with scratch gives none, and a register beats Spilled
  // from either side.
  const std::tuple<C, C, C> cases[] = {
      {one, two, one},          {one, spilled, one},         {none, two, two},
      {spilled, two, two},      {scratch, two, two},         {spilled, none, spilled},
      {none, spilled, spilled}, {scratch, spilled, spilled}, {spilled, scratch, spilled},
      {scratch, scratch, none}, {none, scratch, none},       {none, none, none},
  };
  for (const auto& [u, v, expected] : cases) {
    PNode vNode = plain<PairClass, PairReg>(2, PairClass::S);
    vNode.nColor = v;
    EXPECT_EQ(common::show(mergedColor(u, vNode)), common::show(expected))
        << common::show(u) << " and " << common::show(v);
  }
}

// NestedTarget: a PairAB node's one register AB is blocked by a Wide
// neighbour; the root vertex [Wide, Pairs, Singles] has capacity 1 for it.
TEST(MergedNode, SqueezeGrowsByEachGainedNeighbourInTurn) {
  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(
      info, {NSpec{1, PairAB, {}}, NSpec{2, PairAB, {3, 4, 5}}, NSpec{3, Wide, {2}},
             NSpec{4, Wide, {2}}, NSpec{5, SingleC, {2}}});
  const NNode& k = *g.find(1);
  const auto squeezeWith = [&](IntSet gained) {
    // The basis starts from node 1, which has no neighbours: squeeze 0 and its own raw map. Only
    // the gained identities vary, and their classes are looked up in the graph.
    return mergedSqueeze(*info, g, MergeBasis<NestedClass>{PairAB, k.nRawSqueezeMap, 0, gained});
  };
  const auto none = squeezeWith({});
  EXPECT_EQ(none.first, k.nRawSqueezeMap);
  EXPECT_EQ(none.second, 0);
  // worst(PairAB, SingleC) is 0.
  EXPECT_EQ(squeezeWith({5}), none);
  const auto one = squeezeWith({3});
  EXPECT_EQ(one.second, 1);
  EXPECT_EQ(*one.first.find(keyNumber(Wide)), 1);
  // The second Wide neighbour raises the raw count from 1 to 2, but the capacity of 1 holds the
  // squeeze at 1. The raw count has to keep growing, or losing one of the two later would wrongly
  // bring the squeeze down.
  const auto both = squeezeWith({3, 4});
  EXPECT_EQ(both.second, 1);
  EXPECT_EQ(*both.first.find(keyNumber(Wide)), 2);
  EXPECT_EQ(*both.first.find(keyNumber(Singles)), 2);
}

// ---------------------------------------------------------------------------
// The merged graph

// PairTarget: node 1 (K) absorbs node 2 (J). Node 3 neighbours both, 4
// neighbours J only, 5 K only; 6 is J's other move partner, 7 one of both.
std::vector<PSpec> mergeFixture(PairClass classK, PairClass classJ) {
  using enum PairClass;
  // Edges and moves are written at both ends. Keep them so when changing the fixture: neighbours
  // and partners are renamed from J to K, and an edge known to one end only would leave the graph
  // inconsistent.
  return {PSpec{1, classK, {3, 5}, {2, 7}},
          PSpec{2, classJ, {3, 4}, {1, 6, 7}},
          PSpec{3, S, {1, 2}},
          PSpec{4, S, {2}},
          PSpec{5, P, {1}},
          PSpec{6, S, {}, {2}},
          PSpec{7, S, {}, {1, 2}}};
}

// Node 1 is kept and node 2 absorbed; both must be in the graph, because the lookups are
// dereferenced unchecked. The last two arguments are the register counts of the classes, which
// decide whose class the merged node takes.
template <typename Info>
EqualSizeMerge<PairClass, PairReg> mergeTwoIntoOne(const Info& info, const PGraph& g,
                                                   const IntSet& preColoreds,
                                                   const IntSet& pseudos) {
  const PNode& k = *g.find(1);
  const PNode& j = *g.find(2);
  return mergeEqualSize(*info, preColoreds, g, pseudos, 1, 2, k, j,
                        info->rircfun.get()(k.nRegClass).rcLength,
                        info->rircfun.get()(j.nRegClass).rcLength);
}

TEST(MergeEqualSize, NeighboursAndPartnersOfTheAbsorbedNodeNameTheKeptOne) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  const PGraph g = squeezedGraph<PairClass, PairReg>(info, mergeFixture(S, S));
  // The text is taken before the merge so that the check after apply() can show that the graph
  // passed in was left unchanged.
  const std::string before = common::show(g);
  const auto merge = mergeTwoIntoOne(info, g, {}, {1, 2, 3});
  const PNode& n = merge.merged;
  EXPECT_EQ(n.nIdentity, 1);
  EXPECT_EQ(n.nRegClass, S);
  EXPECT_EQ(n.nNeighbors, IntSet({3, 4, 5}));
  EXPECT_EQ(n.nMoveRelated, IntSet({6, 7}));
  EXPECT_EQ(n.nCoalescedWith, IntSet({2}));

  const MergedGraph<PairClass, PairReg> after = merge.apply();
  EXPECT_EQ(common::show(g), before);
  EXPECT_FALSE(after.graph.contains(2));
  EXPECT_EQ(common::show(*after.graph.find(1)), common::show(n));
  // Node 3 lost one of its two S neighbours (-1 -1 +1).
  EXPECT_EQ(after.graph.find(3)->nNeighbors, IntSet({1}));
  EXPECT_EQ(g.find(3)->nSqueeze, 2);
  EXPECT_EQ(after.graph.find(3)->nSqueeze, 1);
  // Node 4 has 1 for 2, of the same class: its squeeze data stay.
  EXPECT_EQ(after.graph.find(4)->nNeighbors, IntSet({1}));
  EXPECT_EQ(after.graph.find(4)->nRawSqueezeMap, g.find(4)->nRawSqueezeMap);
  // Node 5 knew K only, and K keeps its identity and class here, so nothing about node 5 may
  // change.
  EXPECT_EQ(common::show(*after.graph.find(5)), common::show(*g.find(5)));
  // Node 6 had 2 as its partner and now has 1. Node 7 had both, and the two collapse into a single
  // 1.
  EXPECT_EQ(after.graph.find(6)->nMoveRelated, IntSet({1}));
  EXPECT_EQ(after.graph.find(7)->nMoveRelated, IntSet({1}));
  EXPECT_EQ(graphProblems(info, after.graph), "");
}

// Of S (4 registers) and R0 (1 register) the merged node takes R0 and that
// node's squeeze, whichever node had it. The neighbours of the node of
// class S count an R0 neighbour instead; an R0 register blocks the same
// number of their registers as an S register, but enters their class tree
// at the R0 vertex, so only their raw squeeze maps change.
TEST(MergeEqualSize, TheNeighboursOfTheNodeWithTheOtherClassCountTheMergedClass) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  struct Case {
    PairClass classK, classJ;
    // narrow is the node of class R0, whose squeeze is the starting point; gained is the neighbour
    // it lacks; shifted is the neighbour that sees S turn into R0. When S absorbs R0, these are
    // nodes 2, 5 and 5.
    std::int64_t narrow, gained, shifted;
  };
  // Node 4 neighbours J only, node 5 K only.
  for (const auto& c : {Case{S, R0, 2, 5, 5}, Case{R0, S, 1, 4, 4}}) {
    SCOPED_TRACE(common::show(c.classK) + " absorbs " + common::show(c.classJ));
    const PGraph g = squeezedGraph<PairClass, PairReg>(info, mergeFixture(c.classK, c.classJ));
    const auto merge = mergeTwoIntoOne(info, g, {}, {});
    EXPECT_EQ(merge.merged.nRegClass, R0);
    const PNode& narrow = *g.find(c.narrow);
    // Rebuilds the expected squeeze from the R0 node plus the one gained neighbour. This ties
    // mergeEqualSize to mergedSqueeze, which has its own test with fixed numbers.
    const auto grown = mergedSqueeze(
        *info, g, MergeBasis<PairClass>{R0, narrow.nRawSqueezeMap, narrow.nSqueeze, {c.gained}});
    EXPECT_EQ(merge.merged.nRawSqueezeMap, grown.first);
    EXPECT_EQ(merge.merged.nSqueeze, grown.second);
    const PGraph after = merge.apply().graph;
    const PNode& before = *g.find(c.shifted);
    const PNode& shifted = *after.find(c.shifted);
    EXPECT_EQ(shifted.nNeighbors, IntSet({1}));
    EXPECT_EQ(shifted.nSqueeze, before.nSqueeze);
    EXPECT_EQ(*shifted.nRawSqueezeMap.find(keyNumber(R0)),
              *before.nRawSqueezeMap.find(keyNumber(R0)) + 1);
    EXPECT_EQ(graphProblems(info, after), "");
  }
}

TEST(MergeEqualSize, TheAbsorbedNodeLeavesThePseudosAndAPrecolouredKeptNodeJoins) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  const PGraph g = squeezedGraph<PairClass, PairReg>(info, mergeFixture(S, S));
  struct Case {
    std::string name;
    IntSet preColoreds, pseudos, expected;
  };
  // The absorbed node 2 leaves the pseudos if it was there. Node 1 is added only when it is
  // precoloured: in the second case 1 joins and 2 goes, while 4, precoloured but not part of the
  // merge, stays out. In the last case node 1 is neither and is not added.
  const Case cases[] = {
      {"both pseudo", {}, {1, 2, 3}, {1, 3}},
      {"k precoloured", {1, 4}, {2, 3}, {1, 3}},
      {"j precoloured", {2}, {1}, {1}},
      {"neither", {}, {3}, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergeTwoIntoOne(info, g, c.preColoreds, c.pseudos).apply().pseudos, c.expected);
  }
}

// Node 8 is K's neighbour but not in the graph: the merged node can be made
// (it gains only J's neighbours), the graph cannot.
TEST(MergeEqualSize, TheGraphIsBuiltOnlyWhenTheMergeIsApplied) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  const PGraph g = squeezedGraph<PairClass, PairReg>(
      info, {PSpec{1, S, {8}, {2}}, PSpec{2, S, {3}, {1}}, PSpec{3, S, {2}}});
  const auto merge = mergeTwoIntoOne(info, g, {}, {});
  // Node 8 is carried over by identity alone. K's squeeze already stands, and only the gained node
  // 3 has to be looked up, so the missing node does no harm until apply() renames in the
  // neighbours' sets.
  EXPECT_EQ(merge.merged.nNeighbors, IntSet({3, 8}));
  type_test::expectInternalError([&] { (void)merge.apply(); },
                                 "internal error: renameInSets: the graph has no node 8");
}

// Merges of random pairs of equal register size that do not interfere, on
// random graphs, checked against the graph before: the graph given is left
// as it was; j is gone; every other node names k where it named j; and the
// graph is consistent, every squeeze as computed from scratch.
template <typename K, typename R, typename Info>
void mergeRandomPairs(const Info& info, const std::vector<K>& classes, std::uint64_t base) {
  const auto& classOf = info->rircfun.get();
  for (std::uint64_t seed = base; seed < base + 400; ++seed) {
    // A fresh generator per seed makes the cases independent, so one failing seed can be run on
    // its own.
    std::mt19937_64 rng(seed);
    const Graph<K, R> g =
        randomGraph<K, R>(info, classes, rng, [](const K&, const K&) { return true; });
    const std::string before = common::show(g);
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    // Pairs are ordered, so two fitting nodes appear both as k into j and as j into k, and the
    // draw covers either direction.
    for (const auto& [k, nk] : g)
      for (const auto& [j, nj] : g)
        if (k != j && !nk.nNeighbors.contains(j) &&
            classOf(nk.nRegClass).rcSize == classOf(nj.nRegClass).rcSize)
          pairs.emplace_back(k, j);
    // The draw below takes size() - 1 as its upper bound, which would wrap round to a huge index
    // for an empty list.
    if (pairs.empty())
      continue;
    const auto [k, j] = pairs[std::uniform_int_distribution<std::size_t>(0, pairs.size() - 1)(rng)];
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(j) + " into " +
                 std::to_string(k) + " of " + before);
    const Node<K, R>& nk = *g.find(k);
    const Node<K, R>& nj = *g.find(j);
    const auto merge =
        mergeEqualSize(*info, IntSet{}, g, keysSet(g), k, j, nk, nj, classOf(nk.nRegClass).rcLength,
                       classOf(nj.nRegClass).rcLength);
    const MergedGraph<K, R> after = merge.apply();
    // A failing ASSERT returns from this helper and skips the seeds that remain; the calling test
    // still goes on to its next target.
    ASSERT_EQ(common::show(g), before);
    ASSERT_EQ(graphProblems(info, after.graph), "");
    ASSERT_EQ(keysSet(after.graph), keysSet(g).erase(j));
    // Replaces j by k. A set that already held both ends up with k once, as in {j, k, 7} becoming
    // {k, 7}.
    const auto renamed = [k, j](const IntSet& s) {
      return s.contains(j) ? s.erase(j).insert(k) : s;
    };
    // The kept node is left out because its own sets are unions of two nodes, not a renaming;
    // graphProblems above still covers its consistency.
    for (const auto& [t, n] : after.graph)
      if (t != k) {
        ASSERT_EQ(n.nNeighbors, renamed(g.find(t)->nNeighbors)) << t;
        ASSERT_EQ(n.nMoveRelated, renamed(g.find(t)->nMoveRelated)) << t;
      }
  }
}

TEST(MergeEqualSize, RandomMergesKeepEverySqueezeAsComputedFromScratch) {
  {
    SCOPED_TRACE("PairTarget");
    using enum PairClass;
    mergeRandomPairs<PairClass, PairReg>(modelOf<PairTarget>(), {S, P, R0, R1, R2, R3}, 0);
  }
  {
    SCOPED_TRACE("NestedTarget");
    using enum NestedClass;
    // The base of 1000 keeps these 400 seeds apart from the 0 to 399 used for PairTarget.
    mergeRandomPairs<NestedClass, LetterReg>(
        modelOf<NestedTarget>(), {Wide, Pairs, Singles, PairAB, PairCD, SingleA, SingleC, SingleD},
        1000);
  }
}

// ---------------------------------------------------------------------------
// Storing coalesced nodes

TEST(StoreCoalescedNode, WritesACopyUnderEveryCoalescedIdentity) {
  using enum PairClass;
  // Fields that plain would leave empty are filled in here, so a copy that drops one of them shows
  // up in the comparison.
  PNode four{4, S, {1}, 2, counts({{S, 2}}), {5}, {7, 9}, Spilled{}, {{3, RegPart::Low}}};
  const PGraph g = PGraph()
                       .insert(7, plain<PairClass, PairReg>(7, P))
                       .insert(8, plain<PairClass, PairReg>(8, P));
  // Of the coalesced identities, 7 is already in the graph with class P and is overwritten, while
  // 9 is absent and is added. Node 8 is not in the set and must stay as it is.
  const PGraph stored = storeCoalescedNode(four, g);
  EXPECT_EQ(keysSet(stored), IntSet({4, 7, 8, 9}));
  EXPECT_EQ(common::show(*stored.find(4)), common::show(four));
  for (const std::int64_t c : {7, 9}) {
    // A copy differs from the original in its identity alone; it even keeps the coalesced set that
    // contains that identity.
    PNode copy = four;
    copy.nIdentity = c;
    EXPECT_EQ(common::show(*stored.find(c)), common::show(copy));
  }
  EXPECT_EQ(common::show(*stored.find(8)), common::show(*g.find(8)));
  four.nCoalescedWith = {};
  // With nothing coalesced, the node is stored under its own identity only.
  EXPECT_EQ(keysSet(storeCoalescedNode(four, PGraph())), IntSet({4}));
}

TEST(NodeUpdates, MergeNeighborsAndSpilledIdentity) {
  using enum PairClass;
  PNode newer = plain<PairClass, PairReg>(1, S, {1}, {6});
  const PNode older = plain<PairClass, PairReg>(1, P, {2, 3}, {7});
  // Only the neighbour sets are united, {1} with {2, 3}. Class S and move partner 6 come from the
  // newer node, and the older one's P and 7 are dropped.
  PNode expected = newer;
  expected.nNeighbors = {1, 2, 3};
  EXPECT_EQ(common::show(mergeNeighbors(1, newer, older)), common::show(expected));

  // Only Spilled yields the identity; a scratch colour is not taken for a spill.
  const std::pair<Color<PairReg>, std::optional<std::int64_t>> cases[] = {
      {Spilled{}, 1},
      {NotColored{}, std::nullopt},
      {Colored<PairReg>{PairReg::r0}, std::nullopt},
      {ColorScratch<PairReg>{{PairReg::r0}}, std::nullopt},
  };
  for (const auto& [color, expectedIdentity] : cases) {
    newer.nColor = color;
    EXPECT_EQ(spilledIdentity(newer), expectedIdentity) << common::show(color);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::merge_test
