/*
 * Checks the simplify phase of the allocator, from the test for a stackable node, through stacking
 * a batch, to giving squeeze back to the neighbours that stay. Small graphs are written by hand,
 * their squeezes are computed from scratch, and the incrementally updated nodes are compared with
 * expected numbers or with a fresh computation. The work sets carry no moves and a coalescing
 * callback that declines, so simplify runs on its own. Graphs, sets and nodes are persistent
 * values, which lets a test compare a work set with its successor. The last part repeats the
 * comparison on random graphs after each stacked batch.
 */
#include "translator/compiler/cg/register_allocator.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra {
namespace {

using namespace test_targets;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PWorkSet = WorkSet<PairClass, PairReg>;

// `T` supplies the key and register types as well as the tables, so a test names its target once.
// Callers dereference the result to reach the info itself.
template <typename T> auto targetInfo() {
  return newRegisterInfo<typename T::Key, typename T::Reg>(T::registers(), T::classDefs());
}

// The node starts with squeeze 0, no moves and an empty raw squeeze map whatever its neighbours
// are, so a test that depends on squeeze must refresh it or set it by hand.
template <typename K, typename R>
Node<K, R> plainNode(std::int64_t identity, K c, IntSet neighbors = {},
                     Color<R> color = NotColored{}) {
  return {identity, c, std::move(neighbors), 0, {}, {}, {}, std::move(color), {}};
}

// A graph of the given nodes (identity, class, neighbours), each with its
// squeeze computed from scratch against the classes of the others.
template <typename K, typename R, typename Info>
Graph<K, R>
scratchGraph(const Info& info,
             const std::vector<std::tuple<std::int64_t, std::type_identity_t<K>, IntSet>>& nodes) {
  // Two passes are needed: a node's squeeze depends on the classes of its neighbours, and an edge
  // may point to a node listed later. Edges are entered as given, so the caller must name an edge
  // at both ends.
  Graph<K, R> classes;
  for (const auto& [id, c, neighbors] : nodes)
    classes = classes.insert(id, plainNode<K, R>(id, c, neighbors));
  Graph<K, R> g = classes;
  for (const auto& [id, n] : classes)
    g = g.insert(id, refreshNodeSqueeze(*info, classes, n));
  return g;
}

// The callback returns an empty choice for any pair, so coalescing never has a candidate here. The
// dummy node and the empty fields only complete the aggregate.
template <typename K, typename R, typename Info>
WorkSet<K, R> simplifyWorkSet(const Info& info, Graph<K, R> graph, IntSet pseudos, bool traceOn,
                              NodeStack<K, R> stack = {}) {
  return {std::move(graph),
          std::move(stack),
          std::move(pseudos),
          info,
          [](const auto&, std::int64_t, std::int64_t) { return std::optional<CoalesceChoice>(); },
          {},
          {},
          Trace(traceOn),
          0,
          dummyNode<K, R>(),
          {},
          {},
          {}};
}

// One simplify pass as the allocator's loop runs it: the whole graph, then
// re-checks of the updated nodes until none passes.
template <typename K, typename R>
WorkSet<K, R> simplifyPass(WorkSet<K, R> w, std::vector<Graph<K, R>>* batches = nullptr) {
  // `w` is captured by reference because the loop below assigns to it; a copy would go on testing
  // against the pseudos from before the first batch.
  const auto stackable = [&w](std::int64_t k, const Node<K, R>& n) {
    return isStackable(w.wPseudos, *w.wRegInfo, k, n);
  };
  auto [batch, rest] = partition(w.wGraph, stackable);
  while (!batch.empty()) {
    // Recorded before stacking, so the nodes still have the squeeze and edges with which they
    // passed the test.
    if (batches != nullptr)
      batches->push_back(batch);
    auto stacked = stackNodes(w, batch, rest);
    w = std::move(stacked.workSet);
    // Only neighbours of the batch lost squeeze, so only they can newly pass. `updated` is just
    // part of the graph, though, which is why `rest` is taken from the whole graph and not from
    // the second half of this partition.
    batch = partition(stacked.updated, stackable).first;
    rest = difference(w.wGraph, batch);
  }
  return w;
}

// Iteration starts at the top of the stack, so the node stacked last comes first in the result.
std::vector<std::int64_t> stackIdentities(const NodeStack<PairClass, PairReg>& stack) {
  std::vector<std::int64_t> ids;
  for (const auto& n : stack)
    ids.push_back(n.nIdentity);
  return ids;
}

// ---------------------------------------------------------------------------
// The test

TEST(IsStackable, JudgesMovesSqueezeAndRegisterColours) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  struct Case {
    std::string name;
    PNode node;
    bool stackable;
  };
  // Squeeze and moves are set directly, without a graph, so a case can pair any squeeze with any
  // class.
  const auto with = [](PNode n, std::int64_t squeeze, IntSet moves) {
    n.nSqueeze = squeeze;
    n.nMoveRelated = std::move(moves);
    return n;
  };
  const Color<PairReg> reg = Colored<PairReg>{PairReg::r0};
  // The class lengths behind the numbers are 4 for S, 2 for P and 1 for R0, and the comparison is
  // strict: 3 of 4 passes, 4 of 4 does not. Moves rule a node out even at squeeze 0. Among the
  // colours, only a fixed register outside the pseudos does so; spilled, scratch and uncoloured
  // nodes pass there.
  const Case cases[] = {
      {"free and below the class length", with(plainNode<PairClass, PairReg>(1, S), 3, {}), true},
      {"squeeze equal to the class length", with(plainNode<PairClass, PairReg>(1, S), 4, {}),
       false},
      {"squeeze equal to a one-register class", with(plainNode<PairClass, PairReg>(1, R0), 1, {}),
       false},
      {"a node with moves", with(plainNode<PairClass, PairReg>(1, S), 0, {2}), false},
      {"a register colour outside the pseudos",
       with(plainNode<PairClass, PairReg>(7, R0, {}, reg), 0, {}), false},
      {"a register colour among the pseudos",
       with(plainNode<PairClass, PairReg>(1, R0, {}, reg), 0, {}), true},
      {"spilled outside the pseudos",
       with(plainNode<PairClass, PairReg>(7, S, {}, Spilled{}), 0, {}), true},
      {"a scratch colour outside the pseudos",
       with(plainNode<PairClass, PairReg>(7, S, {}, ColorScratch<PairReg>{{PairReg::r1}}), 0, {}),
       true},
      {"a scratch colour with moves",
       with(plainNode<PairClass, PairReg>(7, S, {}, ColorScratch<PairReg>{{PairReg::r1}}), 0, {3}),
       false},
      {"not coloured outside the pseudos", with(plainNode<PairClass, PairReg>(7, P, {}), 1, {}),
       true},
      {"not coloured, squeeze at the pairs' length",
       with(plainNode<PairClass, PairReg>(7, P, {}), 2, {}), false},
  };
  // The key 99 belongs to none of the nodes and is not a pseudo. The register-coloured node 1 can
  // therefore pass only if membership is judged by the identity in the node, not by the key.
  for (const auto& c : cases)
    EXPECT_EQ(isStackable(IntSet{1}, *info, 99, c.node), c.stackable) << c.name;
}

// ---------------------------------------------------------------------------
// Stacking a batch

TEST(StackNodes, MovesALoneNodeToTheTopOfTheStack) {
  const auto info = targetInfo<PairTarget>();
  const common::testing::CapturedDiagnostics trace;
  const PNode older = plainNode<PairClass, PairReg>(40, PairClass::S);
  // Node 40 exists only on the stack and pseudo 8 only in the set. Both must survive, which shows
  // that stacking adds to the old stack and removes no pseudo but those of the batch.
  const PWorkSet w = simplifyWorkSet(
      info, scratchGraph<PairClass, PairReg>(info, {{3, PairClass::S, {}}}), {3, 8}, true, {older});
  const auto stacked = stackNodes(w, w.wGraph, PGraph());
  EXPECT_TRUE(stacked.updated.empty());
  EXPECT_TRUE(stacked.workSet.wGraph.empty());
  EXPECT_EQ(stackIdentities(stacked.workSet.wStack), (std::vector<std::int64_t>{3, 40}));
  EXPECT_EQ(stacked.workSet.wPseudos, IntSet({8}));
  EXPECT_EQ(trace.lines(), std::vector<std::string>{"Stacking [3]"});
}

// Node 1 of class R0 (one register) has a neighbour of class S, which
// blocks r0: squeeze 1, its class length. Node 2 of class S is stacked
// first; the release brings node 1 to 0 and the re-check stacks it.
TEST(StackNodes, ANodeAtItsClassLengthWaitsForANeighboursRelease) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PWorkSet w = simplifyWorkSet(
      info, scratchGraph<PairClass, PairReg>(info, {{1, R0, {2}}, {2, S, {1}}}), {1, 2}, false);
  EXPECT_EQ(w.wGraph.find(1)->nSqueeze, 1);
  EXPECT_FALSE(isStackable(w.wPseudos, *info, 1, *w.wGraph.find(1)));
  std::vector<PGraph> batches;
  // The first scan finds node 2 alone, since 1 is not below R0's length of 1. Stacking 2 returns
  // node 1 in `updated` with squeeze 0, and 0 < 1 makes it the second batch.
  const PWorkSet done = simplifyPass(w, &batches);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(keysSet(batches[0]), IntSet({2}));
  EXPECT_EQ(keysSet(batches[1]), IntSet({1}));
  EXPECT_EQ(stackIdentities(done.wStack), (std::vector<std::int64_t>{1, 2}));
  // What goes on the stack is the node as updated by the first batch, so it carries neither the
  // old squeeze of 1 nor the edge to node 2.
  EXPECT_EQ(done.wStack.front().nSqueeze, 0);
  EXPECT_TRUE(done.wStack.front().nNeighbors.empty());
  EXPECT_TRUE(done.wGraph.empty());
  EXPECT_TRUE(done.wPseudos.empty());
}

TEST(StackNodes, NeighboursInOneBatchKeepEachOtherAndTheirSqueeze) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PWorkSet w = simplifyWorkSet(
      info, scratchGraph<PairClass, PairReg>(info, {{1, S, {2}}, {2, S, {1}}}), {1, 2}, false);
  // The rest is empty, so there is no neighbour to update: edges inside the batch are left alone,
  // and both nodes go on the stack as they were judged.
  const auto stacked = stackNodes(w, w.wGraph, PGraph());
  EXPECT_TRUE(stacked.updated.empty());
  ASSERT_EQ(stackIdentities(stacked.workSet.wStack), (std::vector<std::int64_t>{1, 2}));
  for (const PNode& n : stacked.workSet.wStack) {
    // With identities 1 and 2, `3 - n.nIdentity` is the other node: 3 - 1 = 2 and 3 - 2 = 1.
    EXPECT_EQ(n.nNeighbors, IntSet({3 - n.nIdentity}));
    EXPECT_EQ(n.nSqueeze, 1);
    EXPECT_TRUE(n.nRawSqueezeMap.empty());
  }
  // The raw map is dropped from the stacked copy only; the work set passed in still has its own.
  EXPECT_FALSE(w.wGraph.find(1)->nRawSqueezeMap.empty());
}

TEST(StackNodes, LaterBatchesGoOnTopInIdentityOrder) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const common::testing::CapturedDiagnostics trace;
  const PNode older = plainNode<PairClass, PairReg>(1, S);
  PWorkSet w = simplifyWorkSet(
      info, scratchGraph<PairClass, PairReg>(info, {{5, S, {}}, {2, S, {}}, {9, S, {}}}), {2, 5, 9},
      true, {older});
  // Within a batch the smallest identity ends nearest the top, whatever order the keys are given
  // in: {5, 2} over 1 reads 2, 5, 1 from the top. The next batch then puts 9 above all three.
  const auto first =
      stackNodes(w, restrictKeys(w.wGraph, IntSet{5, 2}), restrictKeys(w.wGraph, {9}));
  const auto second = stackNodes(first.workSet, first.workSet.wGraph, PGraph());
  EXPECT_EQ(stackIdentities(second.workSet.wStack), (std::vector<std::int64_t>{9, 2, 5, 1}));
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{"Stacking [2,5]", "Stacking [9]"}));
}

// Nodes 1 and 2 (class S) each neighbour node 3 (class P); stacking them
// updates node 3 only, whose other neighbour 4 is left in place.
TEST(StackNodes, UpdatesOnlyTheNeighboursLeftInTheGraph) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PGraph g = scratchGraph<PairClass, PairReg>(
      info, {{1, S, {3}}, {2, S, {3}}, {3, P, {1, 2, 4}}, {4, S, {3}}, {5, S, {}}});
  const PWorkSet w = simplifyWorkSet(info, g, {1, 2, 3, 4, 5}, false);
  const PGraph batch = restrictKeys(g, IntSet{1, 2});
  const auto stacked = stackNodes(w, batch, difference(g, batch));
  // Node 4 borders node 3 but not the batch, and node 5 has no edges, so neither has anything to
  // recompute. They must still be in the new graph, which is built from the rest as well as from
  // the updated nodes.
  EXPECT_EQ(keysSet(stacked.updated), IntSet({3}));
  EXPECT_EQ(keysSet(stacked.workSet.wGraph), IntSet({3, 4, 5}));
  const PNode& three = *stacked.workSet.wGraph.find(3);
  EXPECT_EQ(three.nNeighbors, IntSet({4}));
  // Node 3 now lists only 4, so the fresh computation counts that one neighbour. Comparing the raw
  // map too catches a release that gets the total right but leaves a wrong value at a vertex,
  // which would spoil later releases.
  const PNode fresh = refreshNodeSqueeze(*info, stacked.workSet.wGraph, three);
  EXPECT_EQ(three.nSqueeze, fresh.nSqueeze);
  EXPECT_EQ(three.nRawSqueezeMap, fresh.nRawSqueezeMap);
  EXPECT_EQ(stacked.workSet.wGraph.find(4)->nNeighbors, IntSet({3}));
}

// ---------------------------------------------------------------------------
// Squeeze release

TEST(CappedChange, IsTheChangeOfTheCappedValue) {
  struct Case {
    std::int64_t old, delta, cap, change;
  };
  // The expected change is min(old + delta, cap) - min(old, cap). For {1, 3, 2} that is 2 - 1 = 1,
  // and for {3, -2, 2} it is 1 - 2 = -1. While the value stays at or above the cap, as in {3, -1,
  // 1}, the change is 0 and nothing is passed on.
  const Case cases[] = {{0, 1, 2, 1},  {1, 3, 2, 1},   {2, 1, 2, 0},   {5, 2, 2, 0},
                        {3, -1, 1, 0}, {1, -1, 1, -1}, {1, -1, 2, -1}, {3, -2, 2, -1},
                        {0, 0, 0, 0},  {4, -4, 4, -4}};
  for (const auto& c : cases)
    EXPECT_EQ(cappedChange(c.old, c.delta, c.cap), c.change)
        << c.old << " " << c.delta << " " << c.cap;
}

// A node of class P (the pairs): a neighbour of class R0 blocks p01, so
// the vertex R0 below the root [P, S] has cap 1 and the root cap 2.
TEST(DropStackedNeighbors, GivesBackTheSqueezeAlongTheClassTree) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  struct Case {
    std::string name;
    std::vector<std::tuple<std::int64_t, PairClass, IntSet>> nodes;
    IntSet batch;
    std::int64_t rawBefore, squeezeBefore, rawAfter, rootAfter, squeezeAfter;
  };
  // In the first case R0 goes from raw 3 to 2; capped at 1 it still counts as 1, so the root keeps
  // its 1. In the second, raw 1 becomes 0 and the capped value drops by one, as does the root. In
  // the third, the first departure (2 to 1) is hidden by the cap and the second (1 to 0) reaches
  // the root.
  const Case cases[] = {
      {"S (cap 1, raw 3) under P (cap 2, raw 1): one leaves",
       {{1, P, {2, 3, 4}}, {2, R0, {1}}, {3, R0, {1}}, {4, R0, {1}}},
       {2},
       3,
       1,
       2,
       1,
       1},
      {"raw 1: the change reaches the root", {{1, P, {2}}, {2, R0, {1}}}, {2}, 1, 1, 0, 0, 0},
      {"two of the class leave in one batch",
       {{1, P, {2, 3}}, {2, R0, {1}}, {3, R0, {1}}},
       {2, 3},
       2,
       1,
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PGraph g = scratchGraph<PairClass, PairReg>(info, c.nodes);
    const PNode& node = *g.find(1);
    // These check the starting values, so that a wrong scratch computation is not mistaken for a
    // wrong release.
    ASSERT_EQ(*node.nRawSqueezeMap.find(keyNumber(R0)), c.rawBefore);
    ASSERT_EQ(*node.nRawSqueezeMap.find(keyNumber(P)), c.squeezeBefore);
    ASSERT_EQ(node.nSqueeze, c.squeezeBefore);
    // The set says which neighbours leave, while the batch graph supplies their classes, so it
    // must hold a node for each of them.
    const PNode dropped = dropStackedNeighbors(*info, restrictKeys(g, c.batch), c.batch, node);
    EXPECT_EQ(dropped.nNeighbors, difference(node.nNeighbors, c.batch));
    EXPECT_EQ(*dropped.nRawSqueezeMap.find(keyNumber(R0)), c.rawAfter);
    EXPECT_EQ(*dropped.nRawSqueezeMap.find(keyNumber(P)), c.rootAfter);
    // P and S share the root vertex, and the map has an entry under both keys; a release must keep
    // the two equal.
    EXPECT_EQ(*dropped.nRawSqueezeMap.find(keyNumber(S)), c.rootAfter);
    EXPECT_EQ(dropped.nSqueeze, c.squeezeAfter);
  }
}

TEST(DropStackedNeighbors, ANeighbourOfWorstZeroLeavesOnlyTheNeighbourSet) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PGraph g =
      scratchGraph<PairClass, PairReg>(info, {{1, R0, {2, 3}}, {2, R1, {1}}, {3, S, {1}}});
  // Node 2 of class R1 cannot occupy r0, so it never added to the squeeze of node 1. The 1 comes
  // from node 3 of class S alone and must remain.
  const PNode& node = *g.find(1);
  const PNode dropped = dropStackedNeighbors(*info, restrictKeys(g, IntSet{2}), {2}, node);
  EXPECT_EQ(dropped.nNeighbors, IntSet({3}));
  EXPECT_EQ(dropped.nRawSqueezeMap, node.nRawSqueezeMap);
  EXPECT_EQ(dropped.nSqueeze, node.nSqueeze);
  EXPECT_EQ(dropped.nSqueeze, 1);
}

TEST(ReleaseSqueeze, EitherOrderOfTwoLeavingNeighboursGivesTheSameResult) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PGraph g =
      scratchGraph<PairClass, PairReg>(info, {{1, P, {2, 3}}, {2, R0, {1}}, {3, S, {1}}});
  const PNode& n = *g.find(1);
  const std::pair start{n.nRawSqueezeMap, n.nSqueeze};
  // The inner call's result is the starting state of the outer one. A capped change depends on the
  // value it starts from, so it is not evident that the order of releases is irrelevant.
  const auto r0First = releaseSqueeze(*info, P, S, releaseSqueeze(*info, P, R0, start));
  const auto sFirst = releaseSqueeze(*info, P, R0, releaseSqueeze(*info, P, S, start));
  EXPECT_EQ(r0First, sFirst);
  // A node without neighbours gives the map to return to. The comparison is of whole maps, so
  // vertices back at zero must look just as they do in a fresh map.
  const PNode none = refreshNodeSqueeze(*info, PGraph(), plainNode<PairClass, PairReg>(1, P));
  EXPECT_EQ(r0First.first, none.nRawSqueezeMap);
  EXPECT_EQ(r0First.second, 0);
}

TEST(DropStackedNeighbors, ALeavingNodeOutsideTheBatchOrWithoutPathIsAnInternalError) {
  const auto info = targetInfo<PairTarget>();
  using enum PairClass;
  const PGraph g = scratchGraph<PairClass, PairReg>(info, {{1, P, {2}}, {2, R0, {1}}});
  type_test::expectInternalError(
      [&] { (void)dropStackedNeighbors(*info, PGraph(), {2}, *g.find(1)); },
      "internal error: dropStackedNeighbors: the batch has no node 2");
  // The split class W has no class tree, so no vertex path.
  const auto split = newRegisterInfo<SplitClass, SplitReg>(
      SplitTarget::registers(), SplitTarget::classDefs(), {}, {}, SplitTarget::splitRCs());
  // The message names W, the class of the leaving neighbour; L is the class of the node that
  // stays.
  type_test::expectInternalError(
      [&] {
        (void)releaseSqueeze(*split, SplitClass::L, SplitClass::W, {{}, 0});
      },
      "internal error: releaseSqueeze: no vertex path for the class W");
}

// ---------------------------------------------------------------------------
// Generated graphs

// Random graphs without moves, simplified batch by batch. After every batch
// an independent check: each batch node passed the test with a squeeze
// recomputed from scratch, no batch node remains in the graph or the
// pseudos, and every remaining node's neighbours are its original ones
// still in the graph, with the squeeze and raw map computed from scratch.
template <typename K, typename R, typename Info>
void simplifyRandomGraphs(const Info& info, const std::vector<K>& classes, int seeds) {
  for (int seed = 0; seed < seeds; ++seed) {
    // The seed alone drives the generator, so the number in the trace below is enough to build a
    // failing graph again with the same standard library.
    std::mt19937 rng(static_cast<unsigned>(seed));
    const int n = std::uniform_int_distribution<int>(1, 10)(rng);
    std::vector<IntSet> nbrs(static_cast<std::size_t>(n));
    // Starting `b` at `a + 1` draws a pair once and rules out self edges. One draw in three makes
    // an edge, entered in both sets to keep the graph symmetric.
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
          nbrs[static_cast<std::size_t>(a)] = nbrs[static_cast<std::size_t>(a)].insert(b);
          nbrs[static_cast<std::size_t>(b)] = nbrs[static_cast<std::size_t>(b)].insert(a);
        }
    std::vector<std::tuple<std::int64_t, K, IntSet>> spec;
    IntSet pseudos;
    for (int a = 0; a < n; ++a) {
      const K c = classes[std::uniform_int_distribution<std::size_t>(0, classes.size() - 1)(rng)];
      spec.emplace_back(a, c, nbrs[static_cast<std::size_t>(a)]);
      // About a quarter of the nodes stay out of the pseudos. Being uncoloured they can be stacked
      // all the same, so batches also contain identities that the pseudos lack.
      if (std::uniform_int_distribution<int>(0, 3)(rng) != 0)
        pseudos = pseudos.insert(a);
    }
    const Graph<K, R> original = scratchGraph<K, R>(info, spec);
    WorkSet<K, R> w = simplifyWorkSet(info, original, pseudos, false);
    const auto stackable = [&w](std::int64_t k, const Node<K, R>& node) {
      return isStackable(w.wPseudos, *w.wRegInfo, k, node);
    };
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (;;) {
      // A full scan opens each round, and the loop ends when it finds nothing to stack. Nodes
      // whose squeeze never falls below their class length may then be left in the graph.
      auto [batch, rest] = partition(w.wGraph, stackable);
      if (batch.empty())
        break;
      while (!batch.empty()) {
        for (const auto& [id, node] : batch) {
          // This must run before the batch is stacked: `w.wGraph` still holds the batch, so its
          // members count in each other's squeeze just as they did in the test.
          const Node<K, R> fresh = refreshNodeSqueeze(*info, w.wGraph, node);
          EXPECT_LT(fresh.nSqueeze, info->rircfun.get()(node.nRegClass).rcLength) << id;
          EXPECT_TRUE(node.nMoveRelated.empty());
        }
        auto stacked = stackNodes(w, batch, rest);
        w = std::move(stacked.workSet);
        for (const auto& [id, node] : batch) {
          EXPECT_FALSE(w.wGraph.contains(id));
          EXPECT_FALSE(w.wPseudos.contains(id));
        }
        for (const auto& [id, node] : w.wGraph) {
          // Starting from the original edges, not those of the previous round, shows both that no
          // edge to a stacked node remains and that no other edge was lost along the way.
          EXPECT_EQ(node.nNeighbors, intersection(original.find(id)->nNeighbors, keysSet(w.wGraph)))
              << id;
          const Node<K, R> fresh = refreshNodeSqueeze(*info, w.wGraph, node);
          EXPECT_EQ(node.nSqueeze, fresh.nSqueeze) << id;
          EXPECT_EQ(node.nRawSqueezeMap, fresh.nRawSqueezeMap) << id;
        }
        batch = partition(stacked.updated, stackable).first;
        rest = difference(w.wGraph, batch);
      }
    }
    // No node may vanish or be counted twice: those on the stack and those left over add up to the
    // `n` generated.
    EXPECT_EQ(w.wStack.size() + w.wGraph.size(), static_cast<std::size_t>(n));
    for (const auto& node : w.wStack)
      EXPECT_TRUE(node.nRawSqueezeMap.empty());
    // Stops at the first failing seed to keep the output readable. The flag covers the whole test,
    // so after a failure in the first target the second one ends after a single seed.
    if (::testing::Test::HasFailure())
      return;
  }
}

TEST(SimplifyProperty, RemainingSqueezesEqualTheirComputationFromScratch) {
  {
    SCOPED_TRACE("PairTarget");
    using enum PairClass;
    // Classes of one register are drawn beside S and P, so neighbours may overlap a node's class
    // wholly, partly or not at all.
    simplifyRandomGraphs<PairClass, PairReg>(targetInfo<PairTarget>(), {S, P, R0, R1, R2, R3}, 600);
  }
  {
    SCOPED_TRACE("NestedTarget");
    using enum NestedClass;
    simplifyRandomGraphs<NestedClass, LetterReg>(
        targetInfo<NestedTarget>(),
        {Wide, Pairs, Singles, PairAB, PairCD, SingleA, SingleC, SingleD}, 600);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra
