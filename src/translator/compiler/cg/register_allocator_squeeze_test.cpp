/*
 * Checks the squeeze of graph nodes, both computed from scratch and kept up to date step by step.
 * Small graphs from graphOf give a correct start; the tests then add or remove neighbours, or move
 * a node to another class, and compare squeeze and raw map with traced values or with a fresh
 * refreshNodeSqueeze. Updates return a new graph, node or map, so several tests show the old one
 * before and after to prove it unchanged. The random sequences near the end mix the updates and
 * also hold the result against an independent definition.
 */
#include "translator/compiler/cg/register_allocator.hpp"

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra {
namespace {

using namespace test_targets;

template <typename T> auto infoOf() {
  return newRegisterInfo<typename T::Key, typename T::Reg>(T::registers(), T::classDefs());
}

// Unlike infoOf, this also passes the target's split classes. Without them W would not be known as
// split, and the tests of a class with no tree and no vertex path depend on that.
auto splitInfo() {
  return newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(), SplitTarget::classDefs(),
                                               {}, {}, SplitTarget::splitRCs());
}

template <typename K>
IntMap<std::int64_t> rawMap(const std::vector<std::pair<K, std::int64_t>>& e) {
  IntMap<std::int64_t> m;
  // insert returns a new map and leaves the old one alone, so the result has to be assigned back.
  // A key listed twice would keep its last value.
  for (const auto& [k, v] : e)
    m = m.insert(keyNumber(k), v);
  return m;
}

// The raw map with every entry's class by name, for readable comparisons.
template <typename K> std::string rawText(const IntMap<std::int64_t>& m) {
  std::string out;
  // The map holds bare numbers, so K cannot be deduced from it and callers have to name it. A
  // missing entry and an entry of 0 give different texts, which lets the comparisons tell them
  // apart.
  for (const auto& [number, raw] : m)
    out += common::show(keyOfNumber<K>(number)) + "=" + std::to_string(raw) + " ";
  return out;
}

// A node whose squeeze data are blank: squeeze 0 and an empty raw map, whatever its neighbours. It
// needs no register info, so it also works for a class without a tree, where computing the squeeze
// would raise an error.
template <typename K, typename R>
Node<K, R> bare(std::int64_t identity, K c, IntSet neighbors = {}) {
  return {identity, c, std::move(neighbors), 0, {}, {}, {}, NotColored{}, {}};
}

// A graph of the given nodes (identity, class, neighbours), each with its
// squeeze computed against the classes of the others.
template <typename K, typename R, typename RegOp, typename TargetRegs>
Graph<K, R>
graphOf(const std::shared_ptr<const RegInfo<K, R, RegOp, TargetRegs>>& info,
        const std::vector<std::tuple<std::int64_t, std::type_identity_t<K>, IntSet>>& nodes) {
  // Two passes are needed because a node's squeeze depends on its neighbours' classes, and a
  // neighbour may come later in the list. The first pass records the classes with blank squeeze
  // data; the second computes each node against that complete graph. Edges are taken as given, so
  // a caller who wants them to run both ways has to list them at both ends.
  Graph<K, R> classes;
  for (const auto& [id, c, neighbors] : nodes)
    classes = classes.insert(id, bare<K, R>(id, c, neighbors));
  Graph<K, R> g = classes;
  for (const auto& [id, n] : classes)
    g = g.insert(id, refreshNodeSqueeze(*info, classes, n));
  return g;
}

// Common start of the pattern failures. The tests append the position and the pattern text, so the
// exact position tells which lookup failed.
const std::string failureAt = "internal error: Translator/Compiler/CG/RegisterAllocator:";

// ---------------------------------------------------------------------------
// From scratch

// NestedTarget's tree: [Singles, Pairs, Wide] over [PairCD] (over [SingleD]
// and [SingleC]) and [PairAB] (over [SingleA]). For a node of class Singles
// (registers A-D) the capacities are 4 at the root, 2 at the pairs and 1
// at the singles; worst(Singles, X) is 4 for Wide, 2 for the pairs and 1
// for the singles.
TEST(ComputeNodeSqueeze, SumsWeightedNeighboursAndCapsEachVertex) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  using G = std::vector<std::tuple<std::int64_t, NestedClass, IntSet>>;
  // squeeze and raw are the values expected for node 1; the other nodes only supply classes for it
  // to count.
  struct Case {
    std::string name;
    G nodes;
    std::int64_t squeeze;
    std::vector<std::pair<NestedClass, std::int64_t>> raw;
  };
  const auto allZeroBut = [](std::vector<std::pair<NestedClass, std::int64_t>> some) {
    std::vector<std::pair<NestedClass, std::int64_t>> all;
    // This list has to follow the order of keyNumber, because the loop below uses that number as
    // an index into it. It names the whole tree, since a computed raw map has an entry for
    // vertices with nothing to count too, with value 0.
    for (const NestedClass k : {Wide, Pairs, Singles, PairAB, PairCD, SingleA, SingleC, SingleD})
      all.emplace_back(k, 0);
    for (const auto& [k, v] : some)
      all[static_cast<std::size_t>(keyNumber(k))].second = v;
    return all;
  };
  // In the case of three keys, Wide, Pairs and Singles share the root's label, so their weights 4
  // + 2 + 1 = 7 add up in one vertex and are stored under each key; the squeeze is min(7, 4) = 4.
  // In the case after it, three SingleA neighbours make raw 3 at the leaf, but only min(3, 1) = 1
  // goes up to PairAB and on to the root. Raw values themselves are stored uncapped.
  const Case cases[] = {
      {"no neighbours", {{1, Singles, {}}}, 0, allZeroBut({})},
      {"no neighbours, a leaf class", {{1, SingleD, {}}}, 0, allZeroBut({})},
      {"a label of three keys, each by its own worst entry",
       {{1, Singles, {2, 3, 4}}, {2, Wide, {1}}, {3, Pairs, {1}}, {4, Singles, {1}}},
       4,
       allZeroBut({{Wide, 7}, {Pairs, 7}, {Singles, 7}})},
      {"a child above its cap gives its parent the cap",
       {{1, Singles, {2, 3, 4}}, {2, SingleA, {1}}, {3, SingleA, {1}}, {4, SingleA, {1}}},
       1,
       allZeroBut({{SingleA, 3}, {PairAB, 1}, {Wide, 1}, {Pairs, 1}, {Singles, 1}})},
      // PairAB (register AB) has capacity 1 at the root, PairAB and SingleA,
      // 0 below PairCD; worst 1 for Wide and SingleA, 0 for SingleC.
      {"raw equal to the cap; a root above its cap",
       {{1, PairAB, {2, 3, 4}}, {2, Wide, {1}}, {3, SingleA, {1}}, {4, SingleC, {1}}},
       1,
       allZeroBut({{Wide, 2}, {Pairs, 2}, {Singles, 2}, {PairAB, 1}, {SingleA, 1}})},
      {"neighbours missing from the graph count nothing",
       {{1, Singles, {7, 8}}},
       0,
       allZeroBut({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = graphOf(info, c.nodes);
    const auto& n = *g.find(1);
    EXPECT_EQ(n.nSqueeze, c.squeeze);
    EXPECT_EQ(rawText<NestedClass>(n.nRawSqueezeMap), rawText<NestedClass>(rawMap(c.raw)));
  }
}

// SplitTarget: L {x0, x2} and H {x1, x3} are trees of one vertex each; W is
// split and in no tree. worst(L, L) = 1, worst(L, H) = 0, cap(L) = 2.
TEST(ComputeNodeSqueeze, OneVertexTreeCountsItsOwnClassOnly) {
  const auto info = splitInfo();
  using enum SplitClass;
  struct Case {
    std::int64_t sameClass, otherTree, squeeze, raw;
  };
  // In the last row three L neighbours count 1 each and two H neighbours count 0, so raw is 3 and
  // the squeeze is min(3, 2) = 2. The map must hold L's key alone, as H belongs to another tree.
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 2}, {3, 2, 2, 3}};
  for (const auto& c : cases) {
    std::vector<std::tuple<std::int64_t, SplitClass, IntSet>> nodes;
    IntSet neighbors;
    // The first sameClass neighbours get class L and the rest H. Identities start at 10 to stay
    // clear of node 1, the one under test.
    for (std::int64_t i = 0; i < c.sameClass + c.otherTree; ++i) {
      nodes.emplace_back(10 + i, i < c.sameClass ? L : H, IntSet{1});
      neighbors = neighbors.insert(10 + i);
    }
    nodes.emplace_back(1, L, neighbors);
    const auto g = graphOf(info, nodes);
    EXPECT_EQ(g.find(1)->nSqueeze, c.squeeze) << c.sameClass << " " << c.otherTree;
    EXPECT_EQ(rawText<SplitClass>(g.find(1)->nRawSqueezeMap),
              rawText<SplitClass>(rawMap<SplitClass>({{L, c.raw}})));
  }
}

TEST(ComputeNodeSqueeze, ReadsNeitherTheOldSqueezeNorOtherFields) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  const auto g = graphOf(info, {{1, Singles, {2}}, {2, Wide, {1}}});
  // Each field that must not influence the result gets a wrong or unusual value. A computation
  // that started from the old raw map, for instance, would carry the 5 under SingleD along.
  Node<NestedClass, LetterReg> stale = *g.find(1);
  stale.nSqueeze = 99;
  stale.nRawSqueezeMap = rawMap<NestedClass>({{SingleD, 5}});
  stale.nMoveRelated = {2};
  stale.nCoalescedWith = {8};
  stale.nColor = Colored<LetterReg>{LetterReg::A};
  stale.nSiblings = {{2, RegPart::High}};
  const auto again = refreshNodeSqueeze(*info, g, stale);
  EXPECT_EQ(again.nSqueeze, g.find(1)->nSqueeze);
  EXPECT_EQ(again.nRawSqueezeMap, g.find(1)->nRawSqueezeMap);
  // With the two computed fields copied over, the texts can differ only if the refresh changed
  // some other field. This shows that it passes neighbours, moves, colour and siblings through.
  stale.nSqueeze = again.nSqueeze;
  stale.nRawSqueezeMap = again.nRawSqueezeMap;
  EXPECT_EQ(common::show(again), common::show(stale));
}

TEST(ComputeNodeSqueeze, AClassWithoutTreeOrAnEmptyLabelIsAnInternalError) {
  const auto info = splitInfo();
  using enum SplitClass;
  type_test::expectInternalError(
      [&] { (void)newNodeWithSqueeze(*info, {}, 1, W, {}, {}, {}, NotColored{}, {}); },
      "internal error: classTreeRoot: no class tree holds W");
  // Copies the register info and swaps the class trees alone for one vertex without a label, which
  // serves as L's root and as its vertex path. L therefore still has a tree, and the failure comes
  // from the empty label instead of a missing root.
  auto broken = *info;
  broken.riClassTrees = common::Lazy<RegClassTrees<SplitClass>>([] {
    const auto empty = std::make_shared<const ClassTree<SplitClass>>();
    return RegClassTrees<SplitClass>{{empty}, {{keyNumber(L), empty}}, {{keyNumber(L), {empty}}}};
  });
  type_test::expectInternalError(
      [&] { (void)newNodeWithSqueeze(broken, {}, 1, L, {}, {}, {}, NotColored{}, {}); },
      "internal error: computeNodeSqueeze: a class tree vertex has an empty label");
}

TEST(CountNodesOfClass, CountsEqualClassesOfNodesInTheGraph) {
  using enum PairClass;
  const Graph<PairClass, PairReg> g{{1, bare<PairClass, PairReg>(1, R0)},
                                    {2, bare<PairClass, PairReg>(2, S)},
                                    {3, bare<PairClass, PairReg>(3, S)}};
  struct Case {
    PairClass c;
    IntSet identities;
    std::int64_t count;
  };
  // Identity 99 is not in the graph and is skipped without an error. The row with S and {1} gives
  // 0 because only the listed identities count, even though nodes 2 and 3 have class S.
  const Case cases[] = {{S, {1, 2, 3}, 2}, {R0, {1, 2, 3, 99}, 1}, {S, {}, 0},
                        {S, {1}, 0},       {P, {1, 2, 3}, 0},      {R0, {99}, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(countNodesOfClass(g, c.c, c.identities), c.count)
        << common::show(c.c) << " " << common::show(c.identities);
}

TEST(NewNodeWithSqueeze, KeepsTheGivenFieldsAndReadsOnlyNeighbourClasses) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  auto g = graphOf(info, {{1, Singles, {2}}, {2, Pairs, {1}}});
  const auto built = newNodeWithSqueeze(*info, g, 1, Singles, {2}, {5}, {6},
                                        Color<LetterReg>{Spilled{}}, {{5, RegPart::Low}});
  // Spoils the neighbour's own squeeze data but not its class. The second build must equal the
  // first, which is what allows graphOf to compute nodes from neighbours whose squeeze data are
  // still blank.
  Node<NestedClass, LetterReg> other = *g.find(2);
  other.nSqueeze = -40;
  other.nRawSqueezeMap = {};
  g = g.insert(2, other);
  const auto again = newNodeWithSqueeze(*info, g, 1, Singles, {2}, {5}, {6},
                                        Color<LetterReg>{Spilled{}}, {{5, RegPart::Low}});
  EXPECT_EQ(common::show(again), common::show(built));
  // The one neighbour has class Pairs, with weight 2, and sits at the root. Raw is thus 2 under
  // the three root keys and 0 below, and the squeeze is min(2, 4) = 2.
  EXPECT_EQ(common::show(built),
            "Node(1, Singles, squeeze: 2, rawSqueezeMap: fromList [(Wide,2),(Pairs,2),(Singles,2),"
            "(PairAB,0),(PairCD,0),(SingleA,0),(SingleC,0),(SingleD,0)], neighbors: [2], "
            "moveRelated: [5],  Coalesced with: [6], Spilled, siblings: [(5,Low)])");
}

// ---------------------------------------------------------------------------
// The walk

TEST(UpdateSqueeze, WalksThePathAndPassesOnTheChangeOfTheCappedOutflow) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  const auto path = [&](NestedClass k) {
    return vertexPath(*info, keyNumber(k), SqueezeForm::ByIdentity);
  };
  // The three classes of the root's label always carry the same raw value, so a walk that reaches
  // the root has to write all three entries.
  const auto root = [](std::int64_t v) {
    return std::vector<std::pair<NestedClass, std::int64_t>>{{Wide, v}, {Pairs, v}, {Singles, v}};
  };
  const auto with = [&](std::int64_t r, std::vector<std::pair<NestedClass, std::int64_t>> more) {
    auto all = root(r);
    all.insert(all.end(), more.begin(), more.end());
    return rawMap(all);
  };
  struct Case {
    std::string name;
    NestedClass node, neighbor;
    VertexPath<NestedClass> path;
    IntMap<std::int64_t> raw;
    SqueezeSign sign;
    IntMap<std::int64_t> rawAfter;
    std::int64_t delta;
  };
  // In the worked example a PairAB neighbour adds 2 to raw 1, giving 3. PairAB's cap is 2, so its
  // outflow goes from 1 to 2 and only 1 is passed on; the root goes from 1 to 2, below its cap of
  // 4, and delta is 1. Where the outflow does not change, the walk ends with delta 0 and the
  // vertices above keep their values, even if they have no entry. With an empty path nothing is
  // written and the signed weight itself, 4 or -4, comes back as delta.
  const Case cases[] = {
      {"worked example", Singles, PairAB, path(PairAB), with(1, {{PairAB, 1}}), SqueezeSign::Added,
       with(2, {{PairAB, 3}}), 1},
      {"worked example undone", Singles, PairAB, path(PairAB), with(2, {{PairAB, 3}}),
       SqueezeSign::Removed, with(1, {{PairAB, 1}}), -1},
      {"worst 0 reads no map", SingleA, SingleC, path(SingleC), {}, SqueezeSign::Added, {}, 0},
      {"worst 0 removed", SingleA, SingleC, path(SingleC), {}, SqueezeSign::Removed, {}, 0},
      {"inflow at its cap takes the whole amount", Singles, SingleA, path(SingleA),
       with(1, {{PairAB, 1}, {SingleA, 1}}), SqueezeSign::Added,
       with(1, {{PairAB, 1}, {SingleA, 2}}), 0},
      {"removal that stays at the cap", Singles, SingleA, path(SingleA),
       with(1, {{PairAB, 1}, {SingleA, 3}}), SqueezeSign::Removed,
       with(1, {{PairAB, 1}, {SingleA, 2}}), 0},
      {"removal below the cap passes on", Singles, SingleA, path(SingleA),
       with(1, {{PairAB, 1}, {SingleA, 1}}), SqueezeSign::Removed,
       with(0, {{PairAB, 0}, {SingleA, 0}}), -1},
      {"nothing passed on stops before missing entries", Singles, SingleA, path(SingleA),
       rawMap<NestedClass>({{SingleA, 1}}), SqueezeSign::Added, rawMap<NestedClass>({{SingleA, 2}}),
       0},
      {"an empty path", Singles, Wide, {}, with(1, {}), SqueezeSign::Added, with(1, {}), 4},
      {"an empty path, removed",
       Singles,
       Wide,
       {},
       with(1, {}),
       SqueezeSign::Removed,
       with(1, {}),
       -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the call so that the last check can show that the map passed in is left as it
    // was and the new values exist only in the returned one.
    const auto before = rawText<NestedClass>(c.raw);
    const auto update = updateSqueeze(*info, c.node, c.raw, c.neighbor, c.path, c.sign);
    EXPECT_EQ(rawText<NestedClass>(update.rawSqueezeMap), rawText<NestedClass>(c.rawAfter));
    EXPECT_EQ(update.delta, c.delta);
    EXPECT_EQ(rawText<NestedClass>(c.raw), before);
  }
}

TEST(UpdateSqueeze, AMissingEntryOrAnEmptyLabelOnTheWalkIsAnInternalError) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  // This path starts at PairAB's own vertex and leads to the root. With an empty map the lookup
  // already fails at the first of these.
  const auto path = vertexPath(*info, keyNumber(PairAB), SqueezeForm::ByIdentity);
  type_test::expectInternalError(
      [&] { (void)updateSqueeze(*info, Singles, {}, PairAB, path, SqueezeSign::Added); },
      failureAt + "524:7-46: Irrefutable pattern failed for pattern Just alpha");
  // PairAB's vertex passes 1 on; the root has no entry.
  type_test::expectInternalError(
      [&] {
        (void)updateSqueeze(*info, Singles, rawMap<NestedClass>({{PairAB, 0}}), PairAB, path,
                            SqueezeSign::Added);
      },
      failureAt + "524:7-46: Irrefutable pattern failed for pattern Just alpha");
  // A path of one vertex without a label. The map is empty as well, yet the label failure is the
  // one reported, so the label is examined before any raw entry is looked up.
  const VertexPath<NestedClass> broken{std::make_shared<const ClassTree<NestedClass>>()};
  type_test::expectInternalError(
      [&] { (void)updateSqueeze(*info, Singles, {}, PairAB, broken, SqueezeSign::Added); },
      failureAt + "523:7-35: Irrefutable pattern failed for pattern key : _");
}

// Two neighbours of one class whose vertex is a root of capacity 1, worst 1.
TEST(UpdateSqueeze, TwoNeighboursAtARootOfCapacityOne) {
  using enum LetterClass;
  const auto info = newRegisterInfo<LetterClass, LetterReg>(
      {LetterReg::A, LetterReg::B}, {{k1, {LetterReg::A}}, {k2, {LetterReg::B}}});
  auto g = graphOf(info, {{1, k1, {}}, {2, k1, {}}, {3, k1, {}}});
  // Reads node 1 from the current g on each call. It captures g by reference, so it follows the
  // reassignments below.
  const auto squeezeAndRaw = [&] {
    const auto& n = *g.find(1);
    return std::pair{n.nSqueeze, *n.nRawSqueezeMap.find(keyNumber(k1))};
  };
  EXPECT_EQ(squeezeAndRaw(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  g = addNeighbor(*info, *g.find(2), 1, g);
  EXPECT_EQ(squeezeAndRaw(), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  // The second neighbour raises raw to 2 while the squeeze stays at 1. The raw value has to keep
  // the surplus: the first removal then takes it from 2 to 1 and the squeeze rightly stays at 1,
  // because one neighbour still counts. Had the capped value been stored, that removal would
  // already give 0.
  g = addNeighbor(*info, *g.find(3), 1, g);
  EXPECT_EQ(squeezeAndRaw(), (std::pair<std::int64_t, std::int64_t>{1, 2}));
  const auto& path = vertexPath(*info, keyNumber(k1), SqueezeForm::ByIdentity);
  g = updateSqueezeOfNode(*info, g, 1, k1, path, SqueezeSign::Removed);
  EXPECT_EQ(squeezeAndRaw(), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  g = updateSqueezeOfNode(*info, g, 1, k1, path, SqueezeSign::Removed);
  EXPECT_EQ(squeezeAndRaw(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

// ---------------------------------------------------------------------------
// The entry forms

TEST(SqueezeEntryForms, UpdateByClassNumberAndForAMergedNode) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  const auto g = graphOf(info, {{1, Singles, {}}, {5, Wide, {}}});
  const auto& one = *g.find(1);
  // This form takes a node and a class number and returns the changed node, without needing a
  // graph. Pairs lies in the root's label and weighs 2 against Singles, so both root keys go from
  // 0 to 2; removing it again must restore the node exactly.
  const auto added = updateSqueezeByClass(*info, keyNumber(Pairs), SqueezeSign::Added, one);
  EXPECT_EQ(added.nSqueeze, 2);
  EXPECT_EQ(*added.nRawSqueezeMap.find(keyNumber(Singles)), 2);
  EXPECT_EQ(*added.nRawSqueezeMap.find(keyNumber(Pairs)), 2);
  const auto undone = updateSqueezeByClass(*info, keyNumber(Pairs), SqueezeSign::Removed, added);
  EXPECT_EQ(common::show(undone), common::show(one));

  // This form works on a class and a raw map instead of a stored node, and finds the class of
  // neighbour 5 in the graph. Wide weighs 4, which equals the root's cap, so delta is 4; SingleA
  // below the root is not touched.
  const auto merged = updateSqueezeOfMerged(*info, g, Singles, one.nRawSqueezeMap, 5);
  EXPECT_EQ(merged.delta, 4);
  EXPECT_EQ(*merged.rawSqueezeMap.find(keyNumber(Wide)), 4);
  EXPECT_EQ(*merged.rawSqueezeMap.find(keyNumber(SingleA)), 0);
}

// SplitTarget's W is split, so it has no vertex path.
TEST(SqueezeEntryForms, EachFormRaisesItsOwnFailures) {
  const auto info = splitInfo();
  using enum SplitClass;
  const auto g = graphOf(info, {{1, L, {}}, {2, H, {}}});
  // Node 5 is made with bare because graphOf would compute its squeeze, and that fails for W,
  // which has no tree.
  const auto gw = g.insert(5, bare<SplitClass, SplitReg>(5, W));
  const auto& l = *g.find(1);
  const auto& path = vertexPath(*info, keyNumber(L), SqueezeForm::ByIdentity);
  const std::string justPath = ": Irrefutable pattern failed for pattern Just path";
  const std::string justNeighbor = ": Irrefutable pattern failed for pattern Just neighbor";
  type_test::expectInternalError([&] { (void)addNeighbor(*info, *gw.find(5), 1, gw); },
                                 failureAt + "467:7-64" + justPath);
  type_test::expectInternalError(
      [&] { (void)vertexPath(*info, keyNumber(W), SqueezeForm::ByIdentity); },
      failureAt + "467:7-64" + justPath);
  // A missing target is an error here, whereas addNeighbor returns the graph unchanged in the same
  // situation.
  type_test::expectInternalError(
      [&] { (void)updateSqueezeOfNode(*info, g, 99, L, path, SqueezeSign::Added); },
      failureAt + "462:7-51" + justNeighbor);
  type_test::expectInternalError(
      [&] { (void)updateSqueezeByClass(*info, keyNumber(W), SqueezeSign::Added, l); },
      failureAt + "485:7-64" + justPath);
  // The merged form has two positions of its own: one for a neighbour whose class has no path, one
  // for a neighbour that is not in the graph at all.
  type_test::expectInternalError(
      [&] { (void)updateSqueezeOfMerged(*info, gw, L, l.nRawSqueezeMap, 5); },
      failureAt + "512:7-68" + justPath);
  type_test::expectInternalError(
      [&] { (void)updateSqueezeOfMerged(*info, gw, L, l.nRawSqueezeMap, 99); },
      failureAt + "509:7-51" + justNeighbor);
}

// ---------------------------------------------------------------------------
// Adding a neighbour, shifting a class, refreshing

TEST(AddNeighbor, ChangesOnlyTheTarget) {
  const auto info = splitInfo();
  using enum SplitClass;
  const auto g = graphOf(info, {{1, L, {}}, {2, L, {}}, {3, H, {}}});
  const std::string before = common::show(g);

  // Identity 99 is not in the graph, so there is no node to change and the result equals the
  // input.
  const auto missing = addNeighbor(*info, *g.find(2), 99, g);
  EXPECT_EQ(common::show(missing), before);

  // Only node 1 learns of the neighbour; node 2 stays as it was. A caller who wants the edge at
  // both ends has to call addNeighbor once for each direction.
  const auto same = addNeighbor(*info, *g.find(2), 1, g);
  EXPECT_EQ(same.find(1)->nNeighbors, IntSet({2}));
  EXPECT_EQ(same.find(1)->nSqueeze, 1);
  EXPECT_EQ(common::show(*same.find(2)), common::show(*g.find(2)));

  // worst(L, H) = 0: the neighbour set grows, the squeeze data stay.
  const auto other = addNeighbor(*info, *g.find(3), 1, g);
  EXPECT_EQ(other.find(1)->nNeighbors, IntSet({3}));
  EXPECT_EQ(other.find(1)->nSqueeze, 0);
  EXPECT_EQ(other.find(1)->nRawSqueezeMap, g.find(1)->nRawSqueezeMap);
  EXPECT_EQ(common::show(g), before);
}

TEST(ShiftNeighborSqueeze, MovesTheContributionFromTheOldClassToTheNew) {
  const auto info = infoOf<NestedTarget>();
  using enum NestedClass;
  // x = 1 of SingleA next to 2 (Singles), 3 (PairCD) and 4 (SingleC); 4
  // has worst 0 against SingleA and PairAB.
  const auto g = graphOf(
      info, {{1, SingleA, {2, 3, 4}}, {2, Singles, {1}}, {3, PairCD, {1}}, {4, SingleC, {1}}});
  const std::string before = common::show(g);
  // Follows the order the shift expects: build the node's new record with the same neighbours, put
  // it into the graph, then pass the old and the new record so that the neighbours can exchange
  // one contribution for the other.
  const auto shifted = [&](const Graph<NestedClass, LetterReg>& from, NestedClass to) {
    const auto& old = *from.find(1);
    const auto moved = newNodeWithSqueeze(*info, from, 1, to, old.nNeighbors, old.nMoveRelated,
                                          old.nCoalescedWith, old.nColor, old.nSiblings);
    return shiftNeighborSqueeze(*info, old, moved, from.insert(1, moved));
  };
  const auto there = shifted(g, PairAB);
  EXPECT_EQ(common::show(g), before);
  // The shifted neighbours must match a computation from scratch against the new graph, raw map
  // included and not only the squeeze.
  for (const std::int64_t k : {2, 3, 4}) {
    SCOPED_TRACE(k);
    const auto fresh = refreshNodeSqueeze(*info, there, *there.find(k));
    EXPECT_EQ(common::show(*there.find(k)), common::show(fresh));
  }
  // Against Singles, the old class SingleA weighed 1 and the new class PairAB weighs 2. Node 2 has
  // no other neighbour, so its squeeze rises from 1 to 2.
  EXPECT_EQ(there.find(2)->nSqueeze, 2);
  EXPECT_EQ(common::show(*there.find(4)), common::show(*g.find(4)));
  // Shifting back must restore the whole graph, node 1 included, so no remainder of the
  // intermediate class may stay in a raw map.
  const auto back = shifted(there, SingleA);
  EXPECT_EQ(common::show(back), before);
}

TEST(ShiftNeighborSqueeze, LeavesTheGraphWhenNothingIsToShift) {
  const auto info = splitInfo();
  using enum SplitClass;
  const auto g = graphOf(info, {{1, L, {2}}, {2, L, {1}}, {3, L, {}}});
  const std::string before = common::show(g);
  struct Case {
    std::string name;
    Node<SplitClass, SplitReg> oldNode, newNode;
  };
  // W has no vertex path, so its two cases also show when the path is not looked up: if the
  // classes are equal, or if no old neighbour is in the graph. An early lookup would raise an
  // error here. The last case shows that the neighbours come from the old record: nodes 1 and 2
  // appear only in the new one and stay unchanged.
  const Case cases[] = {
      {"equal classes, other neighbours", bare<SplitClass, SplitReg>(1, L, {2}),
       bare<SplitClass, SplitReg>(1, L, {3})},
      {"equal classes without a path", bare<SplitClass, SplitReg>(1, W, {2}),
       bare<SplitClass, SplitReg>(1, W, {2})},
      {"no neighbour in the graph, a class without a path", bare<SplitClass, SplitReg>(1, L, {99}),
       bare<SplitClass, SplitReg>(1, W, {2, 3})},
      {"neighbours of the new record only", bare<SplitClass, SplitReg>(3, L, {}),
       bare<SplitClass, SplitReg>(3, H, {1, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::show(shiftNeighborSqueeze(*info, c.oldNode, c.newNode, g)), before);
  }
}

// k1 {AB} and k3 {CD} are disjoint; k4 {N} has no parts; the split class k2
// {B, C} overlaps k1 and k3 in part.
TEST(RefreshUnnestedSqueezes, RecomputesNodesWhoseClassIsNotNested) {
  using enum LetterClass;
  using enum LetterReg;
  IntMap<SplitRegClass<LetterClass, LetterReg>> splits;
  // k2 is registered as split into k1 and k3, and its function picks the first register of the
  // list.
  splits = splits.insert(keyNumber(k2),
                         {{k1, k3}, [](const std::vector<LetterReg>& r) { return r.front(); }});
  const auto info = newRegisterInfo<LetterClass, LetterReg>(
      {A, B, C, D, AB, CD, N}, {{k1, {AB}}, {k2, {B, C}}, {k3, {CD}}, {k4, {N}}}, {}, {}, splits);
  auto g = graphOf(info, {{1, k1, {2}}, {2, k1, {1}}, {3, k4, {}}});
  // Gives nodes 1 and 3 squeeze data that no computation would yield. A value of 99 afterwards
  // means the node was left alone, any other value that it was computed again. Node 2 keeps its
  // correct data.
  for (const std::int64_t k : {1, 3}) {
    auto stale = *g.find(k);
    stale.nSqueeze = 99;
    stale.nRawSqueezeMap = {};
    g = g.insert(k, stale);
  }
  const std::string before = common::show(g);
  struct Case {
    std::string name;
    LetterClass changed;
    IntSet identities;
    bool refreshed;
  };
  // Identity 50 is not in the graph and must neither fail nor add a node. Equal parts, and parts
  // that are empty on one side, count as nested and leave the node alone; disjoint or partly
  // overlapping ones cause a refresh.
  const Case cases[] = {
      {"equal alias parts", k1, {1, 3, 50}, false},
      {"empty alias parts", k4, {1, 3, 50}, false},
      {"disjoint alias parts", k3, {1, 3, 50}, true},
      {"partly overlapping alias parts", k2, {1, 3, 50}, true},
      {"no identities", k3, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto after = refreshUnnestedSqueezes(*info, c.changed, c.identities, g);
    EXPECT_EQ(common::show(g), before);
    // Refreshed, node 1 has a single neighbour of its own class k1, with weight 1 and capacity 1,
    // hence squeeze 1 and raw k1=1. Node 3 stays at 99 in all cases because its class k4 has no
    // alias parts. Node 2 is not among the identities and must not change.
    EXPECT_EQ(after.find(1)->nSqueeze, c.refreshed ? 1 : 99);
    EXPECT_EQ(rawText<LetterClass>(after.find(1)->nRawSqueezeMap), c.refreshed ? "k1=1 " : "");
    EXPECT_EQ(after.find(3)->nSqueeze, 99);
    EXPECT_EQ(common::show(*after.find(2)), common::show(*g.find(2)));
    EXPECT_EQ(after.size(), g.size());
  }
}

// ---------------------------------------------------------------------------
// The property: squeezes kept up to date equal squeezes from scratch

// An independent check of a node's squeeze data against what they mean:
// each vertex of the class's tree holds, under every key of its label, the
// weighted neighbours whose class's own vertex (the first of its vertex
// path) it is, plus its children's capped values; the squeeze is the root's
// capped value; the map holds the keys of that tree and nothing else.
template <typename K, typename R, typename Info>
std::string meaningViolation(const Info& info, const Graph<K, R>& g, const Node<K, R>& n) {
  const auto& trees = info.riClassTrees.get();
  const auto& regs = info.rircfun.get()(n.nRegClass).rcRegs.get();
  // A vertex's capacity for this node: how many registers of the node's class lie in the alias set
  // of the vertex's class. The first key of the label stands for the whole vertex.
  const auto cap = [&](const ClassTree<K>& t) {
    return static_cast<std::int64_t>(
        intersection(regs, info.rircfun.get()(t.label.front()).rcAliasSet.get()).size());
  };
  const auto rawOf = [&](const ClassTree<K>& t) -> std::int64_t {
    const auto* v = n.nRawSqueezeMap.find(keyNumber(t.label.front()));
    // A missing entry yields a value far below any real one, so the comparisons report a violation
    // and no null pointer is read.
    return v ? *v : -999999;
  };
  std::string problem;
  std::size_t keys = 0;
  // The lambda receives itself as a parameter because it cannot name itself to recurse. Children's
  // values are read from the node's map, not from the expected sums, so each vertex is checked on
  // its own against what is stored below it.
  const auto check = [&](const auto& self, const ClassTreePtr<K>& t) -> void {
    std::int64_t expected = 0;
    for (const std::int64_t j : n.nNeighbors) {
      const auto* nb = g.find(j);
      if (nb == nullptr)
        continue;
      const auto* path = trees.rctVertexPaths.find(keyNumber(nb->nRegClass));
      // Compares vertices by pointer. Only the first vertex of a path belongs to the class itself;
      // the later ones are its ancestors, and counting there too would add the neighbour's weight
      // more than once.
      if (path != nullptr && !path->empty() && path->front() == t)
        expected += worstCacheLookup(n.nRegClass, nb->nRegClass, info.riWorstCache.get());
    }
    for (const auto& child : t->children) {
      self(self, child);
      expected += std::min(cap(*child), rawOf(*child));
    }
    for (const K& k : t->label) {
      ++keys;
      const auto* v = n.nRawSqueezeMap.find(keyNumber(k));
      if (v == nullptr || *v != expected)
        problem += "raw " + common::show(k) + " should be " + std::to_string(expected) + "; ";
    }
  };
  const auto& root = *trees.rctRootMap.find(keyNumber(n.nRegClass));
  check(check, root);
  // The walk has already reported tree keys that the map lacks. If none is lacking, a different
  // count can only come from entries outside this tree.
  if (keys != n.nRawSqueezeMap.size())
    problem += "the map holds keys of other trees; ";
  if (n.nSqueeze != std::min(cap(*root), rawOf(*root)))
    problem += "squeeze should be the root's capped value; ";
  return problem;
}

template <typename K, typename R, typename Info>
void runSqueezeSequences(const Info& info, const std::vector<K>& classes, std::uint64_t base) {
  using G = Graph<K, R>;
  // Each round has its own seed, which the failure messages print together with the log of steps,
  // so that a failing round can be run again alone. The standard library decides how the
  // distribution uses the generator, so a seed may give another sequence elsewhere.
  for (std::uint64_t round = 0; round < 1000; ++round) {
    const std::uint64_t seed = base + round;
    std::mt19937_64 random(seed);
    const auto below = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::size_t size = 3 + below(6);
    std::vector<std::tuple<std::int64_t, K, IntSet>> nodes;
    // With 3 to 8 nodes the identities run from -2 up to at most 5, so negative numbers and 0 are
    // covered as map keys too.
    for (std::size_t i = 0; i < size; ++i)
      nodes.emplace_back(static_cast<std::int64_t>(i) - 2, classes[below(classes.size())],
                         IntSet{});
    // Visits each pair once and joins it with a chance of one in three, writing the edge at both
    // ends. The updates below rely on this symmetry.
    for (std::size_t i = 0; i < size; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (below(3) == 0) {
          std::get<2>(nodes[i]) = std::get<2>(nodes[i]).insert(std::get<0>(nodes[j]));
          std::get<2>(nodes[j]) = std::get<2>(nodes[j]).insert(std::get<0>(nodes[i]));
        }
    G g = graphOf(info, nodes);
    std::string log;
    for (int step = 0; step < 25; ++step) {
      const std::string before = common::show(g);
      // The list serves only to pick identities from here on. Its classes and neighbours go out of
      // date after the first step, so the current ones are read from g.
      const std::int64_t u = std::get<0>(nodes[below(size)]);
      const std::int64_t v = std::get<0>(nodes[below(size)]);
      G next;
      const std::size_t op = below(3);
      if (op == 2) {
        const K to = classes[below(classes.size())];
        log += "shift " + std::to_string(u) + " to " + common::show(to) + "; ";
        const auto& old = *g.find(u);
        // The new record keeps all fields but the class and the squeeze data. It is computed
        // against g, which still holds u's old class; that does no harm, as only the neighbours'
        // classes count.
        const auto moved = newNodeWithSqueeze(*info, g, u, to, old.nNeighbors, old.nMoveRelated,
                                              old.nCoalescedWith, old.nColor, old.nSiblings);
        next = shiftNeighborSqueeze(*info, old, moved, g.insert(u, moved));
      } else if (u != v && !g.find(u)->nNeighbors.contains(v)) {
        log += "add " + std::to_string(u) + "-" + std::to_string(v) + "; ";
        next = addNeighbor(*info, *g.find(v), u, g);
        // The second call has to build on next, not on g, or the first half of the edge would be
        // lost. v is then looked up by addNeighbor in that same graph.
        next = addNeighbor(*info, *next.find(u), v, next);
      } else if (u != v) {
        log += "remove " + std::to_string(u) + "-" + std::to_string(v) + "; ";
        next = g;
        for (const auto& [t, o] : {std::pair{u, v}, std::pair{v, u}}) {
          auto losing = *next.find(t);
          // The neighbour is taken out of the set by hand, because updateSqueezeOfNode is used
          // here for the squeeze data. Both have to change together, or the later check against a
          // fresh computation would find a difference.
          losing.nNeighbors = losing.nNeighbors.erase(o);
          const K oc = next.find(o)->nRegClass;
          next = updateSqueezeOfNode(*info, next.insert(t, losing), t, oc,
                                     vertexPath(*info, keyNumber(oc), SqueezeForm::ByIdentity),
                                     SqueezeSign::Removed);
        }
      } else {
        // u and v are the same node and the step is not a shift, so there is nothing to join or
        // part.
        continue;
      }
      // The step must not have altered the graph it started from. This is checked before g is
      // replaced, while the old graph is still at hand.
      ASSERT_EQ(common::show(g), before) << "seed " << seed << ": " << log;
      g = std::move(next);
    }
    // Checked only after all steps, so that an error in an early update can build up or spread.
    // The comparison with a fresh computation would miss a mistake that both ways share;
    // meaningViolation works from the definition and covers that.
    for (const auto& [id, n] : g) {
      const auto fresh = refreshNodeSqueeze(*info, g, n);
      ASSERT_EQ(n.nSqueeze, fresh.nSqueeze) << "seed " << seed << " node " << id << ": " << log;
      ASSERT_EQ(rawText<K>(n.nRawSqueezeMap), rawText<K>(fresh.nRawSqueezeMap))
          << "seed " << seed << " node " << id << ": " << log;
      ASSERT_EQ(meaningViolation(*info, g, n), "")
          << "seed " << seed << " node " << id << ": " << log;
    }
  }
}

TEST(SqueezeProperty, UpdatesKeepTheSqueezeComputedFromScratch) {
  {
    SCOPED_TRACE("PairTarget");
    using enum PairClass;
    // The three bases lie 1000 apart and each run has 1000 rounds, so the targets use separate
    // ranges of seeds.
    runSqueezeSequences<PairClass, PairReg>(infoOf<PairTarget>(), {S, P, R0, R1, R2, R3}, 1000);
  }
  {
    SCOPED_TRACE("NestedTarget");
    using enum NestedClass;
    runSqueezeSequences<NestedClass, LetterReg>(
        infoOf<NestedTarget>(), {Wide, Pairs, Singles, PairAB, PairCD, SingleA, SingleC, SingleD},
        2000);
  }
  {
    SCOPED_TRACE("SplitTarget");
    using enum SplitClass;
    // W is left out because it has no tree: computing the squeeze of a node of that class would
    // raise an internal error.
    runSqueezeSequences<SplitClass, SplitReg>(splitInfo(), {L, H}, 3000);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra
