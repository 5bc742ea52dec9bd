/*
 * Checks coalescing from single pairs on small graphs, through the part binding and the
 * conservative tests by themselves, up to whole steps, random graphs and complete allocation
 * loops. A test builds a graph from specs, with computed squeezes, or from nodes whose squeezes it
 * sets by hand, and wraps it with a policy into a work set. The context handed to the tested
 * functions refers into that work set, which therefore has to stay alive during the call. Graphs
 * are compared by their shown text, and graphProblems answers an empty string for a consistent
 * one.
 */
#include "translator/compiler/cg/register_allocator_coalesce.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_allocator_coalesce_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra::coalesce_step_test {
namespace {

using namespace test_targets;
using namespace coalesce_test;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PSpec = NodeSpec<PairClass, PairReg>;
using PTriple = CoalescingTriple<PairClass, PairReg>;
using NNode = Node<NestedClass, LetterReg>;
using NGraph = Graph<NestedClass, LetterReg>;
using NSpec = NodeSpec<NestedClass, LetterReg>;

// An expected lookup failure is put together as this prefix, a position, the text below and the
// pattern, for example "902:27-61" and "Just node1".
const std::string failureAt = "internal error: Translator/Compiler/CG/RegisterAllocator:";
const std::string irrefutable = ": Irrefutable pattern failed for pattern ";

// The policy and the graph are what a test usually varies; the sets default to empty and the trace
// to off, so that a test names only what it depends on.
template <typename K, typename R, typename Info>
WorkSet<K, R> workSetOf(const Info& info, Graph<K, R> graph, CoalesceNodesKeep policy,
                        IntSet preColoreds = {}, IntSet regVars = {}, bool traceOn = false) {
  // Has to come before the return, which moves both the graph and the precoloured set away. A
  // graph of 1 to 4 with 1 precoloured gives the pseudos {2, 3, 4}.
  IntSet pseudos = difference(keysSet(graph), preColoreds);
  // The fields are given by position, so their order has to follow the declaration of WorkSet.
  return {std::move(graph),
          {},
          std::move(pseudos),
          info,
          std::move(policy),
          std::move(preColoreds),
          std::move(regVars),
          Trace(traceOn),
          0,
          dummyNode<K, R>(),
          {},
          {},
          {}};
}

// The state from which a step starts: the work set's graph and pseudos, with nothing coalesced
// yet.
template <typename K, typename R> CoalescingTriple<K, R> tripleOf(const WorkSet<K, R>& w) {
  return {w.wGraph, false, w.wPseudos};
}

// Compares the contents and not the identity of the graphs, so a rebuilt but equal graph passes.
// The expectations do not stop the test, so one run reports each field that differs.
template <typename K, typename R>
void expectSameTriple(const CoalescingTriple<K, R>& a, const CoalescingTriple<K, R>& b) {
  EXPECT_EQ(common::show(a.graph), common::show(b.graph));
  EXPECT_EQ(a.merged, b.merged);
  EXPECT_EQ(a.pseudos, b.pseudos);
}

// Ignores the pair it is asked about. That lets a test put answers to coalescePartner that do not
// fit the pair, such as a node outside the graph or an absorbed node other than the partner.
CoalesceNodesKeep answering(std::optional<CoalesceChoice> answer) {
  return [answer](const auto&, std::int64_t, std::int64_t) { return answer; };
}

// The node with its squeeze set by hand, for the tests that read nothing
// else of it.
template <typename K, typename R>
Node<K, R> squeezed(std::int64_t identity, K c, IntSet neighbors, std::int64_t squeeze) {
  // The node is uncoloured and its remaining fields are empty, so no squeeze data stand behind the
  // number: recomputing the squeeze from the neighbours need not give it back.
  return {identity, c, std::move(neighbors), squeeze, {}, {}, {}, NotColored{}, {}};
}

// ---------------------------------------------------------------------------
// Coalescing one move partner

TEST(CoalescePartner, RefusalsReturnTheTripleUnchanged) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  // Nodes 1 and 2 could merge, 3 and 4 have registers apart, and 5 and 6 interfere, so each
  // refusal below has its own cause.
  const PGraph g = squeezedGraph<PairClass, PairReg>(
      info, {PSpec{1, S, {}, {2}}, PSpec{2, S, {}, {1}}, PSpec{3, R0, {}, {4}},
             PSpec{4, R1, {}, {3}}, PSpec{5, S, {6}, {1}}, PSpec{6, S, {5}}});
  const PNode& one = *g.find(1);
  // Only the record of 1 is changed, which is enough because the sibling check reads the kept node
  // alone. The part here is High while the case below names Low: being siblings under either part
  // refuses.
  PGraph siblings = g.insert(1, [&] {
    PNode n = one;
    n.nSiblings = {{2, RegPart::High}};
    return n;
  }());
  struct Case {
    std::string name;
    PGraph graph;
    CoalesceNodesKeep policy;
    std::int64_t x, m;
  };
  // In the second case the candidate is 2 and the policy keeps 1, so the pair is refused on this
  // turn and left to the turn of 1. In the third the policy names 5 and 6, and their interference
  // decides although the partner asked about is 1.
  const Case cases[] = {
      {"the policy answers none", g, answering(std::nullopt), 1, 2},
      {"the policy keeps the partner", g, keepLowerIdentity(), 2, 1},
      {"the kept node interferes with the other", g, answering(CoalesceChoice{5, 6, {}}), 5, 1},
      {"a part named for nodes already siblings", siblings,
       answering(CoalesceChoice{1, 2, RegPart::Low}), 1, 2},
      {"classes that do not nest", g, keepLowerIdentity(), 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkSet<PairClass, PairReg> w = workSetOf(info, c.graph, c.policy);
    // A refusal has to hand back the merged flag it was given. If it reset the flag, a turn that
    // merged its first partner and was refused the second would be dropped by the step as if
    // nothing had happened.
    for (const bool merged : {false, true}) {
      PTriple in = tripleOf(w);
      in.merged = merged;
      expectSameTriple(coalescePartner(coalesceContext(w), c.x, c.m, in), in);
    }
  }
  // Without a part named, being siblings already does not refuse.
  const auto w = workSetOf(info, siblings, keepLowerIdentity());
  EXPECT_TRUE(coalescePartner(coalesceContext(w), 1, 2, tripleOf(w)).merged);
}

TEST(CoalescePartner, RefusesInterferingNodesWithoutReadingTheRegisterModel) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  const PGraph g = squeezedGraph<PairClass, PairReg>(
      info, {PSpec{1, S, {3}, {2}}, PSpec{2, S, {}, {1}}, PSpec{3, S, {1}}});
  const auto w = workSetOf(info, g, answering(CoalesceChoice{1, 3, {}}));
  // Throws on the first class lookup, so the test passes only while the interference of 1 with 3
  // is found before the register model is asked for anything.
  const ClassOf<PairClass, PairReg> unread =
      [](const PairClass&) -> const RegClass<PairClass, PairReg>& {
    throw std::logic_error("the register model was read");
  };
  // Built by hand because coalesceContext would take the class lookup of the model instead of the
  // throwing one. It holds references to that lookup and to fields of w, both of which outlive the
  // call.
  const CoalesceContext<PairClass, PairReg, std::monostate, std::monostate> context{
      *info, unread, w.coalesceNodesKeep, w.wPreColoreds, w.wRegVars, w.wTrace};
  expectSameTriple(coalescePartner(context, 1, 2, tripleOf(w)), tripleOf(w));
}

TEST(CoalescePartner, EqualSizesMergeWhateverPartIsNamed) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  // S and R0 have registers of one size, so the pair takes the merging branch. The one-register
  // test has 2 as its pivot and looks at 3, the only neighbour of 1, whose squeeze from a single
  // neighbour stays below the four registers of S.
  const PGraph g = squeezedGraph<PairClass, PairReg>(
      info, {PSpec{1, S, {3}, {2}}, PSpec{2, R0, {4}, {1}}, PSpec{3, S, {1}}, PSpec{4, P, {2}}});
  const auto w = workSetOf(info, g, answering(CoalesceChoice{1, 2, RegPart::High}), {1});
  const PTriple out = coalescePartner(coalesceContext(w), 1, 2, tripleOf(w));
  // The same call that coalescePartner makes, where 4 and 1 are the numbers of registers of S and
  // R0, kept node first.
  const auto expected =
      mergeEqualSize(*info, IntSet{1}, g, w.wPseudos, 1, 2, *g.find(1), *g.find(2), 4, 1).apply();
  EXPECT_TRUE(out.merged);
  EXPECT_EQ(common::show(out.graph), common::show(expected.graph));
  EXPECT_EQ(out.pseudos, expected.pseudos);
  // Node 1 started outside the pseudo set because it was listed as precoloured, and 2 started
  // inside it. The merge takes {2, 3, 4} to {1, 3, 4}: the absorbed node leaves and the kept one
  // enters.
  EXPECT_EQ(out.pseudos, IntSet({1, 3, 4}));
  // The part High was named but nothing was bound through it, so no sibling may be recorded.
  EXPECT_TRUE(out.graph.find(1)->nSiblings.empty());
}

TEST(CoalescePartner, ImpossibleStatesAreInternalErrors) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  // Nodes 1 and 2 have classes of different register sizes, 7 is its own move partner, and 9, used
  // below, is in no record.
  const PGraph g = squeezedGraph<PairClass, PairReg>(
      info, {PSpec{1, S, {}, {2}}, PSpec{2, P, {}, {1}}, PSpec{7, S, {}, {7}}});
  // Builds a new work set for each policy, so the cases share nothing but the graph.
  const auto fails = [&](CoalesceNodesKeep policy, std::int64_t x, std::int64_t m,
                         const std::string& text) {
    const auto w = workSetOf(info, g, std::move(policy));
    type_test::expectInternalError(
        [&] { (void)coalescePartner(coalesceContext(w), x, m, tripleOf(w)); }, text);
  };
  // The partner is compared with the candidate before the policy is asked, so the policy has no
  // influence on this failure.
  fails(keepLowerIdentity(), 7, 7, "internal error: register alloc, move relation with itself 7");
  // The classes nest and the nodes do not interfere, so the pair gets as far as the size
  // comparison; there a difference in size without a named part is an error and not a refusal.
  fails(keepLowerIdentity(), 1, 2, "internal error: ra missing part relation");
  fails(answering(CoalesceChoice{9, 2, {}}), 1, 2,
        "internal error: coalescePartner: the graph has no node 9 to keep");
  // Here the kept node 1 is found and the absorbed one is not, so the failure comes from the
  // second lookup, with a different message.
  fails(answering(CoalesceChoice{1, 9, {}}), 1, 2,
        failureAt + "649:23-66" + irrefutable + "Just otherNode");
  // The lookup handed to the policy fails for an identity that the graph lacks, so a policy may
  // ask it only about nodes still in the graph.
  const CoalesceNodesKeep asksAbout9 = [](const auto& coalescedWithOf, std::int64_t, std::int64_t) {
    (void)coalescedWithOf(9);
    return std::optional<CoalesceChoice>();
  };
  fails(asksAbout9, 1, 2, failureAt + "953:39-68" + irrefutable + "Just x");
}

// NestedTarget: node 1 of class Pairs (AB, CD) and node 2 of SingleD (D)
// are bound through Low: 1 narrows to PairCD, whose register CD has D as
// its low half; 2 keeps its class. Nodes 3 and 4 are Singles neighbours of
// one of them, 5 of both.
std::vector<NSpec> partFixture() {
  using enum NestedClass;
  // Moves and interferences are listed on both ends, as the graph needs them. After a binding both
  // 1 and 2 should have the neighbours 3, 4 and 5.
  return {NSpec{1, Pairs, {3, 5}, {2}}, NSpec{2, SingleD, {4, 5}, {1}}, NSpec{3, Singles, {1}},
          NSpec{4, Singles, {2}}, NSpec{5, Singles, {1, 2}}};
}

// The same nodes, their neighbours 3, 4 and 5 of SingleA: neither bound
// node can lose its register to them.
std::vector<NSpec> colourablePartFixture() {
  std::vector<NSpec> specs = partFixture();
  // A is part of AB, and neither CD nor D overlaps it. Once 1 has narrowed to PairCD, both bound
  // nodes therefore have a squeeze of 0, below the one register of their classes.
  for (NSpec& spec : specs)
    if (spec.regClass == NestedClass::Singles)
      spec.regClass = NestedClass::SingleA;
  return specs;
}

// With the Singles neighbours, which can take D, the bound node 2 could be
// left without a register: the binding is refused, however the pair was
// before.
TEST(CoalescePartner, RefusesABindingAfterWhichABoundNodeCouldFindNoRegister) {
  const auto info = modelOf<NestedTarget>();
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(info, partFixture());
  // Node 1 is kept as the wider one. After the binding 2 has the Singles neighbours 3, 4 and 5 and
  // a class of one register, D; a squeeze of 1 is not below 1, so the bound record fails.
  const auto w = workSetOf(info, g, keepWiderClass(info, g));
  const auto out = coalescePartner(coalesceContext(w), 1, 2, tripleOf(w));
  EXPECT_FALSE(out.merged);
  // The bound graph is built completely before it is tested, so this also shows that building it
  // leaves the given graph alone.
  EXPECT_EQ(common::show(out.graph), common::show(g));
}

TEST(CoalescePartner, BindsNodesOfDifferentSizesThroughTheirPart) {
  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(info, colourablePartFixture());
  const common::testing::CapturedDiagnostics trace;
  const auto w = workSetOf(info, g, keepWiderClass(info, g), {}, {}, true);
  const auto out = coalescePartner(coalesceContext(w), 1, 2, tripleOf(w));
  ASSERT_TRUE(out.merged);
  // Only the binding itself is traced here; the "Coalesce" line belongs to a turn and comes from
  // coalesceStep.
  EXPECT_EQ(trace.lines(), std::vector<std::string>({"regPart Low coalesce 1 and 2"}));
  // A binding keeps both nodes, so unlike a merge it takes nothing out of the pseudo set.
  EXPECT_EQ(out.pseudos, w.wPseudos);
  const NNode& one = *out.graph.find(1);
  const NNode& two = *out.graph.find(2);
  // Pairs has two registers and PairCD one, so the narrower class is taken for 1. Node 2 already
  // has a single register and cannot narrow further.
  EXPECT_EQ(one.nRegClass, PairCD);
  EXPECT_EQ(two.nRegClass, SingleD);
  EXPECT_EQ(one.nSiblings, IntMap<RegPart>({{2, RegPart::Low}}));
  EXPECT_EQ(two.nSiblings, IntMap<RegPart>({{1, RegPart::Low}}));
  EXPECT_EQ(one.nNeighbors, IntSet({3, 4, 5}));
  EXPECT_EQ(two.nNeighbors, IntSet({3, 4, 5}));
  // The move is gone from both ends. Were it left on 2, the turn of 2 would offer the same pair to
  // the policy again.
  EXPECT_TRUE(one.nMoveRelated.empty());
  EXPECT_TRUE(two.nMoveRelated.empty());
  // Node 3 gained 2, node 4 gained 1, and 5 had both before; interference has to stay symmetric.
  for (const std::int64_t t : {3, 4, 5})
    EXPECT_EQ(out.graph.find(t)->nNeighbors, IntSet({1, 2})) << t;
  EXPECT_EQ(graphProblems(info, out.graph), "");
}

// ---------------------------------------------------------------------------
// Register-part coalescing

TEST(PartClass, NarrowsOnlyToAClassWithFewerRegisters) {
  {
    const auto info = modelOf<PairTarget>();
    const auto w = workSetOf(info, PGraph(), answering(std::nullopt));
    using enum PairClass;
    const auto& classOf = info->rircfun.get();
    // No class of P's size stands for R0; P stands for S with as many
    // registers as P has.
    EXPECT_FALSE(info->rcToSize.get()(classOf(R0), 16, RegPart::Low).has_value());
    EXPECT_EQ(partClass(coalesceContext(w), RegPart::Low, P, R0), P);
    EXPECT_EQ(info->rcToSize.get()(classOf(S), 16, RegPart::Low)->rcKey, P);
    // The comparison is strict: P offers two registers against the two of the own class, so the
    // own class is returned.
    EXPECT_EQ(partClass(coalesceContext(w), RegPart::Low, P, S), P);
  }
  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(info, partFixture());
  const auto w = workSetOf(info, g, answering(std::nullopt));
  // The part selects among the registers of Pairs: D is the low half of CD, and A on the next line
  // is the high half of AB. Each answer has one register, fewer than the two of Pairs.
  EXPECT_EQ(partClass(coalesceContext(w), RegPart::Low, Pairs, SingleD), PairCD);
  EXPECT_EQ(partClass(coalesceContext(w), RegPart::High, Pairs, SingleA), PairAB);

  // Node 1 already has 2 as a sibling under High, so that the binding through Low has an entry to
  // replace. The sibling 7 and the move partner 6 have nothing to do with the binding and must
  // come through it.
  NNode one = *g.find(1);
  one.nSiblings = {{2, RegPart::High}, {7, RegPart::High}};
  one.nMoveRelated = {2, 6};
  const NNode bound =
      partSiblingNode(coalesceContext(w), g, one, 2, SingleD, RegPart::Low, IntSet{3, 4, 5});
  EXPECT_EQ(bound.nRegClass, PairCD);
  EXPECT_EQ(bound.nSiblings, IntMap<RegPart>({{2, RegPart::Low}, {7, RegPart::High}}));
  EXPECT_EQ(bound.nMoveRelated, IntSet({6}));
  // Rebuilds the record independently: the narrowed class and merged neighbours are set first and
  // the squeeze is computed last, because it depends on both.
  NNode expected = one;
  expected.nRegClass = PairCD;
  expected.nNeighbors = {3, 4, 5};
  expected = refreshNodeSqueeze(*info, g, expected);
  EXPECT_EQ(bound.nSqueeze, expected.nSqueeze);
  EXPECT_EQ(bound.nRawSqueezeMap, expected.nRawSqueezeMap);
  // As Pairs, two registers, the node would have a squeeze of 2.
  EXPECT_EQ(bound.nSqueeze, 1);
  EXPECT_EQ(g.find(1)->nSqueeze, 2);
  // A partner that is no move partner leaves the move partners as they are.
  EXPECT_EQ(partSiblingNode(coalesceContext(w), g, one, 9, SingleD, RegPart::Low, {}).nMoveRelated,
            IntSet({2, 6}));
}

TEST(PartCoalescedGraph, TracesTheBindingAndGivesTheOthersNeighboursToEach) {
  // The message puts the identities in the order given, not sorted, and negative ones print with
  // their sign.
  EXPECT_EQ(partCoalesceMessage(RegPart::Low, 17, 4), "regPart Low coalesce 17 and 4");
  EXPECT_EQ(partCoalesceMessage(RegPart::High, -3, -12), "regPart High coalesce -3 and -12");

  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  // Node -3 has no neighbours: every neighbour of 2 gains -3.
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(
      info, {NSpec{-3, Pairs, {}, {2}}, NSpec{2, Singles, {4, 5}, {-3}}, NSpec{4, SingleA, {2}},
             NSpec{5, Wide, {2}}});
  // Taken before any binding, to show afterwards that the graph passed in was not altered.
  const std::string before = common::show(g);
  std::vector<std::string> texts;
  // The graph travels through the trace call on its way to being changed, so the binding is made
  // with the trace on and off and the two results have to be equal.
  for (const bool traceOn : {true, false}) {
    const common::testing::CapturedDiagnostics trace;
    const auto w = workSetOf(info, g, answering(std::nullopt), {}, {}, traceOn);
    const auto context = coalesceContext(w);
    // Nodes -3 and 2 together have the neighbours 4 and 5. Both new records are computed against
    // g, the graph before the binding, as coalescePartner does it.
    const IntSet neighbors = mergedNeighbors(*g.find(-3), *g.find(2), -3, 2);
    const NNode u2 = partSiblingNode(context, g, *g.find(-3), 2, Singles, RegPart::High, neighbors);
    const NNode v2 = partSiblingNode(context, g, *g.find(2), -3, Pairs, RegPart::High, neighbors);
    const NGraph bound =
        partCoalescedGraph(context, g, -3, 2, *g.find(-3), *g.find(2), u2, v2, RegPart::High);
    EXPECT_EQ(trace.lines(), traceOn ? std::vector<std::string>{"regPart High coalesce -3 and 2"}
                                     : std::vector<std::string>{});
    EXPECT_EQ(common::show(g), before);
    EXPECT_EQ(bound.find(4)->nNeighbors, IntSet({-3, 2}));
    EXPECT_EQ(bound.find(5)->nNeighbors, IntSet({-3, 2}));
    // The neighbours are shifted to the new classes, given the other node and refreshed in
    // separate steps; this check finds a squeeze that any of them left different from a fresh
    // computation.
    EXPECT_EQ(graphProblems(info, bound), "");
    texts.push_back(common::show(bound));
  }
  EXPECT_EQ(texts[0], texts[1]);
}

// ---------------------------------------------------------------------------
// Checks for one-register classes

// PairTarget: S has four registers, R0-R3 one each, P two pairs.
TEST(SingleRegisterChecks, AClashNeedsTwoOverlappingOneRegisterNodes) {
  const auto info = modelOf<PairTarget>();
  const auto& classOf = info->rircfun.get();
  using enum PairClass;
  // The squeezes are 0 throughout because the clash check reads classes and neighbours only.
  const PGraph g = PGraph()
                       .insert(1, squeezed<PairClass, PairReg>(1, S, {2}, 0))
                       .insert(2, squeezed<PairClass, PairReg>(2, R0, {1}, 0))
                       .insert(3, squeezed<PairClass, PairReg>(3, R0, {}, 0))
                       .insert(4, squeezed<PairClass, PairReg>(4, R0, {5, 6}, 0))
                       .insert(5, squeezed<PairClass, PairReg>(5, R1, {4}, 0))
                       .insert(6, squeezed<PairClass, PairReg>(6, P, {4}, 0))
                       .insert(7, squeezed<PairClass, PairReg>(7, R1, {8, 9}, 0))
                       .insert(8, squeezed<PairClass, PairReg>(8, R1, {7}, 0));
  // Node 1 has more than one register. 2 meets only the larger class S, and 3 shares R0 with 2 but
  // does not interfere with it. 4 meets R1, which is apart from R0, and P, which is larger. 7
  // meets 8 on R1; its other neighbour 9 is not in the graph, which is no error.
  const std::pair<std::int64_t, bool> cases[] = {
      {1, false}, {2, false}, {3, false}, {4, false}, {7, true}};
  for (const auto& [n, clash] : cases)
    EXPECT_EQ(hasSingleRegisterClash(classOf, g, n), clash) << n;
  type_test::expectInternalError([&] { (void)hasSingleRegisterClash(classOf, g, 99); },
                                 failureAt + "853:39-75" + irrefutable + "Just node");
}

TEST(SingleRegisterChecks, ThePivotsRegisterMustStayFree) {
  const auto info = modelOf<PairTarget>();
  const auto& classOf = info->rircfun.get();
  using enum PairClass;
  const auto node = [](std::int64_t id, PairClass c, IntSet nbrs, std::int64_t squeeze = 0) {
    return squeezed<PairClass, PairReg>(id, c, std::move(nbrs), squeeze);
  };
  struct Case {
    std::string name;
    std::vector<PNode> nodes;
    bool passes;
  };
  // Where the neighbours 8 and 9 are named they are not in the graph, so the case fails loudly if
  // two larger classes read them. S has four registers: a squeeze of 4 makes neighbour 3
  // significant and a squeeze of 3 leaves 4 out. A significant neighbour is harmless when it
  // interferes with the pivot already, since the merge then adds no new conflict for the pivot.
  const Case cases[] = {
      {"two one-register nodes that overlap", {node(1, R0, {}, 9), node(2, R0, {}, 9)}, true},
      {"two one-register nodes apart", {node(1, R0, {}), node(2, R1, {})}, false},
      {"two larger classes, neighbours not read", {node(1, S, {8}), node(2, P, {9})}, false},
      {"the other has no neighbours", {node(1, S, {}), node(2, R0, {})}, true},
      {"the other's only neighbour is the pivot", {node(1, R0, {}), node(2, S, {1})}, true},
      {"a significant neighbour the pivot lacks",
       {node(1, R0, {}), node(2, S, {3, 4}), node(3, S, {2}, 4), node(4, S, {2}, 3)},
       false},
      {"a significant neighbour the pivot has",
       {node(1, R0, {3}), node(2, S, {3, 4}), node(3, S, {1, 2}, 4), node(4, S, {2}, 3)},
       true},
      {"a one-register neighbour covering the pivot's part",
       {node(1, S, {3}), node(2, R0, {}), node(3, R0, {1})},
       false},
      {"a one-register neighbour beside it",
       {node(1, S, {3}), node(2, R0, {}), node(3, R1, {1})},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PGraph g;
    for (const auto& n : c.nodes)
      g = g.insert(n.nIdentity, n);
    // Either argument can turn out to be the pivot, so both orders have to give the same answer.
    EXPECT_EQ(singleRegisterCoalesceTest(classOf, g, 1, 2), c.passes);
    EXPECT_EQ(singleRegisterCoalesceTest(classOf, g, 2, 1), c.passes);
  }
  // Node 2 has the pivot 1 and the missing 8 as neighbours. The pivot is skipped without a lookup,
  // so the last of the three failures comes from 8.
  const PGraph pair = PGraph().insert(1, node(1, R0, {})).insert(2, node(2, S, {1, 8}));
  type_test::expectInternalError([&] { (void)singleRegisterCoalesceTest(classOf, pair, 9, 2); },
                                 failureAt + "902:27-61" + irrefutable + "Just node1");
  type_test::expectInternalError([&] { (void)singleRegisterCoalesceTest(classOf, pair, 1, 9); },
                                 failureAt + "903:27-61" + irrefutable + "Just node2");
  type_test::expectInternalError([&] { (void)singleRegisterCoalesceTest(classOf, pair, 1, 2); },
                                 failureAt + "914:41-73" + irrefutable + "Just node");
}

TEST(SingleRegisterChecks, ANeighbourIsSignificantFromASqueezeOfItsClassLength) {
  const auto info = modelOf<PairTarget>();
  const auto& classOf = info->rircfun.get();
  using enum PairClass;
  const PNode pivot = squeezed<PairClass, PairReg>(1, R0, {}, 0);
  const IntSet parts = classOf(R0).rcAliasParts.get();
  // The limit is the four registers of S and belongs to the significant side: at 4 the neighbours
  // may have taken everything, at 3 one register is left.
  const std::pair<std::int64_t, bool> cases[] = {{4, true}, {3, false}, {5, true}};
  for (const auto& [squeeze, significant] : cases) {
    const PGraph g = PGraph().insert(2, squeezed<PairClass, PairReg>(2, S, {}, squeeze));
    EXPECT_EQ(significantForPivot(classOf, g, pivot, parts, 2), significant) << squeeze;
  }
  // The graph is empty, so this passes only because the pivot is recognised by its identity before
  // any lookup.
  EXPECT_FALSE(significantForPivot(classOf, PGraph(), pivot, parts, 1));
}

// ---------------------------------------------------------------------------
// The conservative test

TEST(SafeToCoalesce, OneRegisterTestThenSqueezesThenRegisterVariables) {
  const auto info = modelOf<PairTarget>();
  const auto& classOf = info->rircfun.get();
  using enum PairClass;
  // k and j are the nodes as they are, and records is what they would become. The records are
  // written by hand, so a case can let one condition fail while the others hold.
  struct Case {
    std::string name;
    PNode k, j;
    std::vector<PNode> records;
    IntSet regVars;
    bool accepts;
  };
  const auto node = [](std::int64_t id, PairClass c, IntSet nbrs, std::int64_t squeeze) {
    return squeezed<PairClass, PairReg>(id, c, std::move(nbrs), squeeze);
  };
  // The squeeze must be strictly below the number of registers: 3 passes and 4 fails for S, and 1
  // already fails for R1. The second case shows that failing the one-register test does not end
  // the matter, as low squeezes still accept the pair. In the last case J has no neighbours, and
  // an empty set counts as register variables only; the pair is refused just because S and P
  // differ.
  const Case cases[] = {
      {"one-register nodes that overlap, whatever the squeezes",
       node(1, R0, {}, 5),
       node(2, R0, {}, 5),
       {node(1, R0, {}, 5)},
       {},
       true},
      {"one-register nodes apart, squeezes below",
       node(1, R0, {}, 0),
       node(2, R1, {}, 0),
       {node(1, R0, {}, 0)},
       {},
       true},
      {"one-register nodes apart, a squeeze too high",
       node(1, R0, {}, 0),
       node(2, R1, {}, 1),
       {node(1, R0, {}, 0)},
       {},
       false},
      {"a record at its class length",
       node(1, S, {5}, 3),
       node(2, S, {6}, 3),
       {node(1, S, {5, 6}, 4)},
       {},
       false},
      {"... with K's neighbours register variables and one class",
       node(1, S, {5}, 3),
       node(2, S, {6}, 3),
       {node(1, S, {5, 6}, 4)},
       {5},
       true},
      {"... with J's neighbours register variables and one class",
       node(1, S, {5}, 3),
       node(2, S, {6}, 3),
       {node(1, S, {5, 6}, 4)},
       {6},
       true},
      {"K failing, both neighbour sets register variables, two classes",
       node(1, S, {5}, 4),
       node(2, P, {6}, 0),
       {node(1, S, {5, 6}, 0)},
       {5, 6},
       false},
      {"K with another neighbour, J with none, two classes",
       node(1, S, {5}, 4),
       node(2, P, {}, 0),
       {node(1, S, {5}, 0)},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PGraph g = PGraph().insert(1, c.k).insert(2, c.j);
    for (const std::int64_t t : {5, 6})
      g = g.insert(t, node(t, S, {}, 0));
    const auto w = workSetOf(info, g, answering(std::nullopt), {}, c.regVars);
    EXPECT_EQ(safeToCoalesce(coalesceContext(w), g, 1, 2, c.k, c.j, classOf(c.k.nRegClass),
                             classOf(c.j.nRegClass), c.records),
              c.accepts);
  }
}

// ---------------------------------------------------------------------------
// The coalescing step

// A policy that logs the pairs it is asked about.
CoalesceNodesKeep
logged(CoalesceNodesKeep policy,
       const std::shared_ptr<std::vector<std::pair<std::int64_t, std::int64_t>>>& log) {
  // Copies of the policy share one log through the pointer. The pair is written down before the
  // policy answers, so refused pairs are in the log too, in the order in which the step offered
  // them.
  return [policy, log](const auto& coalescedWithOf, std::int64_t x, std::int64_t m) {
    log->emplace_back(x, m);
    return policy(coalescedWithOf, x, m);
  };
}

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(CoalesceStep, WithoutMoveRelatedNodesDoesNothing) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  // The nodes interfere but have no moves, so no turn starts and the step hands back the work set
  // it was given.
  const PGraph g = squeezedGraph<PairClass, PairReg>(info, {PSpec{1, S, {2}}, PSpec{2, S, {1}}});
  const common::testing::CapturedDiagnostics trace;
  const auto w = workSetOf(info, g, keepLowerIdentity(), {}, {}, true);
  const auto result = coalesceStep(w);
  EXPECT_FALSE(result.progress);
  EXPECT_EQ(common::show(result.workSet.wGraph), common::show(g));
  EXPECT_EQ(result.workSet.wPseudos, w.wPseudos);
  EXPECT_TRUE(trace.lines().empty());
}

TEST(CoalesceStep, AnAbsorbedCandidateHasNoTurnOfItsOwn) {
  const auto info = modelOf<PairTarget>();
  using enum PairClass;
  // 3 and 4 (R0, R1) do not nest: their turns merge nothing.
  const PGraph g =
      squeezedGraph<PairClass, PairReg>(info, {PSpec{1, S, {}, {2}}, PSpec{2, S, {}, {1}},
                                               PSpec{3, R0, {}, {4}}, PSpec{4, R1, {}, {3}}});
  const auto log = std::make_shared<Calls>();
  const common::testing::CapturedDiagnostics trace;
  const auto w = workSetOf(info, g, logged(keepLowerIdentity(), log), {}, {}, true);
  const auto result = coalesceStep(w);
  EXPECT_TRUE(result.progress);
  // The turn of 1 absorbs 2, so the pair 2, 1 is not asked. 3 and 4 both stay and are asked about
  // from each side: first their registers do not nest, then the policy keeps 3 while 4 has the
  // turn.
  EXPECT_EQ(*log, Calls({{1, 2}, {3, 4}, {4, 3}}));
  EXPECT_EQ(keysSet(result.workSet.wGraph), IntSet({1, 3, 4}));
  EXPECT_EQ(result.workSet.wPseudos, IntSet({1, 3, 4}));
  EXPECT_EQ(common::show(*result.workSet.wGraph.find(3)), common::show(*g.find(3)));
  // Turns that coalesce nothing leave no line, so 3 and 4 do not appear.
  EXPECT_EQ(trace.lines(), std::vector<std::string>({"Coalesce 1 with [2]"}));
}

TEST(CoalesceStep, TracesTheIdentitiesATurnAddedInAscendingOrder) {
  {
    const auto info = modelOf<PairTarget>();
    using enum PairClass;
    const PGraph g = squeezedGraph<PairClass, PairReg>(
        info, {PSpec{5, S, {}, {8, 30}}, PSpec{8, S, {}, {5}}, PSpec{30, S, {}, {5}}});
    const auto log = std::make_shared<Calls>();
    const common::testing::CapturedDiagnostics trace;
    const auto result =
        coalesceStep(workSetOf(info, g, logged(keepLowerIdentity(), log), {}, {}, true));
    // Partners are taken from the highest identity down, 30 before 8, while the traced list is
    // ascending because it comes from a set. 8 and 30 are absorbed and get no turn.
    EXPECT_EQ(*log, Calls({{5, 30}, {5, 8}}));
    EXPECT_EQ(trace.lines(), std::vector<std::string>({"Coalesce 5 with [8,30]"}));
    EXPECT_EQ(result.workSet.wGraph.find(5)->nCoalescedWith, IntSet({8, 30}));
  }
  // A binding through a part adds no identity; both nodes keep their turns.
  const auto info = modelOf<NestedTarget>();
  using enum NestedClass;
  std::vector<NSpec> specs = colourablePartFixture();
  // Gives 2 a second partner of its own class, so that something is left for its turn once the
  // move with 1 is used up by the binding.
  specs[1].moveRelated = {1, 6};
  specs.push_back(NSpec{6, SingleD, {}, {2}});
  const NGraph g = squeezedGraph<NestedClass, LetterReg>(info, specs);
  const auto log = std::make_shared<Calls>();
  const common::testing::CapturedDiagnostics trace;
  const auto result =
      coalesceStep(workSetOf(info, g, logged(keepWiderClass(info, g), log), {}, {}, true));
  EXPECT_TRUE(result.progress);
  // The turn of 1 binds 2 and takes the move off both records, so the turn of 2 asks about 6 alone
  // and merges it. Node 6 is then gone before its own turn.
  EXPECT_EQ(*log, Calls({{1, 2}, {2, 6}}));
  EXPECT_EQ(trace.lines(), std::vector<std::string>({"regPart Low coalesce 1 and 2",
                                                     "Coalesce 1 with []", "Coalesce 2 with [6]"}));
}

// ---------------------------------------------------------------------------
// Generated graphs

// Random graphs with moves, coalesced pair by pair as the step does, with
// each pair's result checked: an accepted pair leaves a consistent graph
// (symmetric, no node its own neighbour or partner, every squeeze as
// computed from scratch) and pseudos within it; a refused one leaves the
// triple as it was. The step, run on the same work set, gives the same
// graph and pseudo set; further steps keep the graph consistent.
template <typename K, typename R, typename Info, typename Policy, typename Movable>
void coalesceRandomGraphs(const Info& info, const std::vector<K>& classes, const Policy& policyFor,
                          const Movable& movable, std::uint64_t base) {
  // Each call uses 300 seeds from its base; the callers space the bases 1000 apart so that no two
  // runs repeat a seed.
  for (std::uint64_t seed = base; seed < base + 300; ++seed) {
    std::mt19937_64 rng(seed);
    const Graph<K, R> g = randomGraph<K, R>(info, classes, rng, movable);
    IntSet preColoreds;
    IntSet regVars;
    for (const auto& [id, n] : g) {
      // The precoloured set has to agree with the colours in the random graph, so it is read from
      // the nodes. Register variables are free to choose, and each node becomes one with a chance
      // of one in four, to reach the last condition of the conservative test.
      if (std::holds_alternative<Colored<R>>(n.nColor))
        preColoreds = preColoreds.insert(id);
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
        regVars = regVars.insert(id);
    }
    const WorkSet<K, R> w = workSetOf(info, g, policyFor(g), preColoreds, regVars);
    const auto context = coalesceContext(w);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + common::show(g));
    CoalescingTriple<K, R> acc = tripleOf(w);
    for (const auto& [x, candidate] : g) {
      // The loop walks the given graph while the current record comes from the accumulated one, as
      // in coalesceStep: an earlier turn may have absorbed x or changed its partners.
      const Node<K, R>* current = acc.graph.find(x);
      if (candidate.nMoveRelated.empty() || current == nullptr)
        continue;
      CoalescingTriple<K, R> turn{acc.graph, false, acc.pseudos};
      for (const std::int64_t m : ra_detail::keysDescending(current->nMoveRelated)) {
        const std::string before = common::show(turn.graph);
        // The flag starts as false for each pair, so that out.merged speaks of this pair alone and
        // not of an earlier one in the same turn.
        CoalescingTriple<K, R> in{turn.graph, false, turn.pseudos};
        CoalescingTriple<K, R> out = coalescePartner(context, x, m, in);
        // The input is checked after the call because the accumulated graph, the turn and the
        // input share their entries; a change made in place would show up in all of them.
        ASSERT_EQ(common::show(in.graph), before);
        if (out.merged) {
          ASSERT_EQ(graphProblems(info, out.graph), "") << x << " with " << m;
          ASSERT_TRUE(isSubsetOf(out.pseudos, keysSet(out.graph)));
          turn = {std::move(out.graph), true, std::move(out.pseudos)};
        } else {
          ASSERT_EQ(common::show(out.graph), before) << x << " with " << m;
          ASSERT_EQ(out.pseudos, turn.pseudos);
        }
      }
      // As in the step, a turn without a merge is dropped and the accumulated triple stays.
      if (turn.merged)
        acc = std::move(turn);
    }
    // The loop above is a second way to the same result, so progress, graph and pseudos have to
    // agree exactly with those of the step.
    StepResult<K, R, std::monostate, std::monostate> step = coalesceStep(w);
    ASSERT_EQ(step.progress, acc.merged);
    ASSERT_EQ(common::show(step.workSet.wGraph), common::show(acc.graph));
    ASSERT_EQ(step.workSet.wPseudos, acc.pseudos);
    // Later steps meet nodes that are already merged or bound, which the generated graph alone may
    // not offer. The loop ends early once a step makes no progress.
    for (int round = 0; round < 5 && step.progress; ++round) {
      step = coalesceStep(step.workSet);
      ASSERT_EQ(graphProblems(info, step.workSet.wGraph), "") << "round " << round;
    }
  }
}

TEST(CoalesceProperty, AcceptedPairsKeepTheGraphConsistentAndRefusedOnesLeaveIt) {
  // Limits the random moves to classes of one register size. The policy that keeps the lower
  // identity names no part, and a move between different sizes would then be an internal error
  // instead of a refusal.
  const auto sameWidth = [](const auto& info) {
    return [info](const auto& a, const auto& b) {
      return info->rircfun.get()(a).rcSize == info->rircfun.get()(b).rcSize;
    };
  };
  // Fits the policy that keeps the wider class, which names a part where the sizes differ, so
  // these runs exercise bindings as well as merges.
  const auto anyPair = [](const auto&, const auto&) { return true; };
  const auto lower = [](const auto&) { return keepLowerIdentity(); };
  {
    SCOPED_TRACE("PairTarget");
    using enum PairClass;
    const auto info = modelOf<PairTarget>();
    const auto wider = [&info](const PGraph& g) { return keepWiderClass(info, g); };
    const std::vector<PairClass> classes{S, P, R0, R1, R2, R3};
    coalesceRandomGraphs<PairClass, PairReg>(info, classes, lower, sameWidth(info), 0);
    coalesceRandomGraphs<PairClass, PairReg>(info, classes, wider, anyPair, 1000);
  }
  {
    SCOPED_TRACE("NestedTarget");
    using enum NestedClass;
    const auto info = modelOf<NestedTarget>();
    const auto wider = [&info](const NGraph& g) { return keepWiderClass(info, g); };
    const std::vector<NestedClass> classes{Wide,   Pairs,   Singles, PairAB,
                                           PairCD, SingleA, SingleC, SingleD};
    coalesceRandomGraphs<NestedClass, LetterReg>(info, classes, lower, sameWidth(info), 2000);
    coalesceRandomGraphs<NestedClass, LetterReg>(info, classes, wider, anyPair, 3000);
  }
}

// ---------------------------------------------------------------------------
// Remembered refusals

// The function with moves added between values of different classes whose
// registers nest (`nests`), which the random functions lack: such merges
// and bindings change the classes of nodes.
template <typename K>
allocate_test::RandomFunction<K> withCrossMoves(allocate_test::RandomFunction<K> f,
                                                const allocate_test::Draw& draw,
                                                const std::function<bool(K, K)>& nests) {
  std::vector<std::int64_t> ids;
  for (const auto& [k, fact] : f.pseudoInfo)
    ids.push_back(k);
  for (const std::int64_t a : ids) {
    // The list cannot be empty here, because the loop is running over it, so the draw has at least
    // one value to choose from.
    const std::int64_t b = ids[draw(ids.size())];
    // Both facts are copied, so they do not depend on the map that is replaced below.
    const NodeFact<K> fa = *f.pseudoInfo.find(a);
    const NodeFact<K> fb = *f.pseudoInfo.find(b);
    // About one value in five is considered. A move with itself would be an internal error later,
    // and one between interfering values could not be coalesced; moves inside one class are left
    // to the random function.
    if (draw(5) != 0 || a == b || fa.rc == fb.rc || !nests(fa.rc, fb.rc) || fa.nbrs.contains(b))
      continue;
    // The move is entered on both ends, keeping each value's class and neighbours as they were.
    f.pseudoInfo = f.pseudoInfo.insert(a, {fa.rc, fa.nbrs, fa.moves.insert(b)})
                       .insert(b, {fb.rc, fb.nbrs, fb.moves.insert(a)});
  }
  return f;
}

// A policy that keeps the wider value, else the lower identity, and binds
// a narrower value through the part that `partOf` gives for its class.
template <typename K, typename Info>
CoalesceNodesKeep keepWiderValue(const Info& info, const NodeFacts<K>& facts,
                                 const std::function<RegPart(K)>& partOf) {
  // The facts and the part function are captured by value, so the policy can outlive the arguments
  // it was made from.
  return [info, facts, partOf](const auto&, std::int64_t x, std::int64_t y) {
    const NodeFact<K>* fx = facts.find(x);
    const NodeFact<K>* fy = facts.find(y);
    const auto width = [&info](const NodeFact<K>* f) { return info->rircfun.get()(f->rc).rcSize; };
    // The null tests come first because width reads through the pointer. Values without a fact, or
    // of equal width, need no part and fall back to the lower identity.
    if (fx == nullptr || fy == nullptr || width(fx) == width(fy))
      return std::optional<CoalesceChoice>({std::min(x, y), std::max(x, y), std::nullopt});
    if (width(fx) > width(fy))
      return std::optional<CoalesceChoice>({x, y, partOf(fy->rc)});
    // When the partner is the wider one it is named as kept, so coalescePartner refuses on this
    // turn, and the binding can be made when the wider value has its own turn.
    return std::optional<CoalesceChoice>({y, x, partOf(fx->rc)});
  };
}

// Whether the two graphs hold the same nodes with the same fields; the
// entries they share are not shown.
template <typename K, typename R> bool sameGraph(const Graph<K, R>& a, const Graph<K, R>& b) {
  // The sizes are compared first because std::equal is given no end for b and would run past it if
  // b were shorter.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           // Entries that both graphs share have one address and are equal without being turned
           // into text, which matters when the graphs are compared after every step.
           return &x == &y ||
                  (x.first == y.first && common::show(x.second) == common::show(y.second));
         });
}

// Allocation loops over random functions in which every coalescing step
// runs twice on the work set it is given: from scratch, and with the
// refusals that the loop's earlier steps remembered. Both give the same
// progress, graph, pseudo set and trace; the loop goes on with the second.
// Without `policyOf` the function's own policy coalesces.
template <typename T>
void rememberedRefusalsOnRandomFunctions(
    std::uint64_t firstSeed, allocate_test::Shape shape,
    const std::function<allocate_test::RandomFunction<typename T::Key>(
        allocate_test::RandomFunction<typename T::Key>, const allocate_test::Draw&)>& adapt,
    const std::function<CoalesceNodesKeep(const NodeFacts<typename T::Key>&)>& policyOf) {
  using K = typename T::Key;
  using R = typename T::Reg;
  using W = WorkSet<K, R>;
  for (std::uint64_t seed = firstSeed; seed < firstSeed + 100; ++seed) {
    std::mt19937_64 random(seed);
    // Gives a number from 0 to n - 1, so n must be at least 1.
    const allocate_test::Draw draw = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // The function and its adaptation draw from one generator, one after the other, so the seed in
    // a failure message is enough to rebuild the case.
    const auto f = adapt(allocate_test::randomFunction<T>(draw, shape), draw);
    const auto in = allocate_test::inputOf<T>(f);
    const common::testing::CapturedDiagnostics quiet;
    AllocatorSetup<K, R, std::monostate, std::monostate> setup = setUpAllocation(
        in.regInfo, true, identitySupplyOf(in.identitySupply, in.pseudoInfo),
        policyOf ? policyOf(f.pseudoInfo) : in.coalesceNodesKeep, in.preAssigned,
        in.registerVariables, in.isScratch, extraNodeClass(in.extraNodeRequest), in.pseudoInfo);
    // One memory for each allocation: remembered refusals rest on the register model and the
    // register variables, which are fixed only within a single function.
    CoalesceRefusals<K, R> refusals;
    // A mismatch is kept as text and asserted after the loop, because gtest's fatal assertions
    // cannot be used in a lambda that returns a value.
    std::string difference;
    // Runs one step under its own capture, so that the lines of the two runs can be compared with
    // each other.
    const auto traced = [](const auto& step) {
      const common::testing::CapturedDiagnostics lines;
      auto result = step();
      return std::pair{std::move(result), lines.lines()};
    };
    std::vector<Phase<K, R, std::monostate, std::monostate>> phases =
        allocatorPhases<K, R, std::monostate, std::monostate>(in.spillConflicts);
    // Coalescing is the first phase of the loop and is replaced here; the other phases run
    // unchanged and alter the graph between its calls. The lambda refers to refusals and
    // difference, which live until the loop has returned.
    phases.front() = [&](const W& w) {
      const auto [fresh, freshTrace] = traced([&] { return coalesceStep(w); });
      // Gets the same work set as the run before it. The memory first forgets the refusals whose
      // records the phases in between have replaced, and what it still holds must not change the
      // outcome.
      auto [kept, keptTrace] = traced([&] { return coalesceStep(w, &refusals); });
      // Only the first difference is kept, since later steps could differ merely as a consequence
      // of it.
      if (difference.empty() && (fresh.progress != kept.progress || freshTrace != keptTrace ||
                                 !sameGraph(fresh.workSet.wGraph, kept.workSet.wGraph) ||
                                 !(fresh.workSet.wPseudos == kept.workSet.wPseudos)))
        difference = "from scratch " + common::show(freshTrace) + " " +
                     common::show(fresh.workSet.wGraph) + "\nremembered " +
                     common::show(keptTrace) + " " + common::show(kept.workSet.wGraph);
      // The move is written out because a structured binding is not moved implicitly on return.
      return std::move(kept);
    };
    (void)allocationLoop(std::move(setup.workSet), phases);
    ASSERT_EQ(difference, "") << "seed " << seed << ", the function:\n" << caseText(f);
  }
}

TEST(CoalesceRefusals, GiveTheDecisionsOfCoalescingFromScratch) {
  using namespace allocate_test;
  const auto same = [](auto f, const Draw&) { return f; };
  {
    SCOPED_TRACE("PairTarget");
    using enum PairClass;
    // Passes no policy, so the empty function object makes the helper fall back to the policy that
    // belongs to the random function.
    rememberedRefusalsOnRandomFunctions<PairTarget>(1, {}, same, nullptr);
    // Singles merged into one-register classes take the narrower class.
    const std::function<bool(PairClass, PairClass)> nests = [](PairClass a, PairClass b) {
      // Holds when exactly one class is S and the other is one of R0 to R3. P is left out because
      // its registers have another size, and such a pair would need a part.
      return (a == S) != (b == S) && a != P && b != P;
    };
    rememberedRefusalsOnRandomFunctions<PairTarget>(
        1000, {},
        [&nests](auto f, const Draw& draw) { return withCrossMoves(std::move(f), draw, nests); },
        nullptr);
  }
  {
    SCOPED_TRACE("SplitTarget");
    using enum SplitClass;
    const auto info = allocate_test::modelOf<SplitTarget>();
    rememberedRefusalsOnRandomFunctions<SplitTarget>(2000, {10, 300, 20, true}, same, nullptr);
    // Halves bound to a whole register through their part.
    const std::function<bool(SplitClass, SplitClass)> nests = [](SplitClass a, SplitClass b) {
      // Holds when exactly one of the two is W, so each added move joins a whole register with a
      // half.
      return (a == W) != (b == W);
    };
    const std::function<RegPart(SplitClass)> partOf = [](SplitClass c) {
      // Is asked about the narrower value's class only, so W does not come up: L is bound as the
      // low half and the other class as the high one.
      return c == L ? RegPart::Low : RegPart::High;
    };
    rememberedRefusalsOnRandomFunctions<SplitTarget>(
        3000, {},
        [&nests](auto f, const Draw& draw) { return withCrossMoves(std::move(f), draw, nests); },
        [&info, &partOf](const NodeFacts<SplitClass>& facts) {
          // The policy is made anew for each random function, from that function's own facts,
          // because identities mean different values in each.
          return keepWiderValue(info, facts, partOf);
        });
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::coalesce_step_test
