/*
 * Checks the freeze step on small graphs: which nodes give up their moves, in which order, and
 * what is traced. The moveGraph helper builds a graph, freezeWorkSet wraps it, and freezeStep
 * takes its count from the schedule while freezeStepWithCount is handed one. Each capture of
 * diagnostics is opened before the step runs, so that the step's lines land in it.
 */
#include "translator/compiler/cg/register_allocator.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::translator::compiler::cg::ra {
namespace {

using namespace test_targets;
using FNode = Node<PairClass, PairReg>;
using FGraph = Graph<PairClass, PairReg>;
using FWorkSet = WorkSet<PairClass, PairReg>;

// Nodes (identity, class, squeeze, move partners); the freeze step reads
// nothing else.
FGraph
moveGraph(const std::vector<std::tuple<std::int64_t, PairClass, std::int64_t, IntSet>>& nodes) {
  FGraph g;
  // The identity serves as both the key and nIdentity, so the two agree in every node built here.
  for (const auto& [id, c, squeeze, moves] : nodes)
    g = g.insert(id, FNode{id, c, {}, squeeze, {}, moves, {}, NotColored{}, {}});
  return g;
}

// The schedule position counts from 0: 24 is the last count of 1, 25 gives 2 and 27 gives 4.
// Tracing is switched on because the tests compare the lines.
FWorkSet freezeWorkSet(FGraph graph, std::size_t freezeNext = 0) {
  return {std::move(graph),
          {},
          {},
          newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs()),
          [](const auto&, std::int64_t, std::int64_t) { return std::optional<CoalesceChoice>(); },
          {},
          {},
          Trace(true),
          freezeNext,
          dummyNode<PairClass, PairReg>(),
          {},
          {},
          {}};
}

// Every node's move partners, for comparison.
std::vector<std::pair<std::int64_t, IntSet>> partners(const FGraph& g) {
  std::vector<std::pair<std::int64_t, IntSet>> out;
  for (const auto& [id, n] : g)
    out.emplace_back(id, n.nMoveRelated);
  return out;
}

// With no partners anywhere the position stays at 4; a step that has move-related nodes uses up
// its position even when its count is 0.
TEST(FreezeStep, WithoutMoveRelatedNodesDoesNothing) {
  using enum PairClass;
  const common::testing::CapturedDiagnostics trace;
  const FWorkSet w = freezeWorkSet(moveGraph({{1, S, 0, {}}, {2, P, 3, {}}}), 4);
  const auto result = freezeStep(w);
  EXPECT_FALSE(result.progress);
  EXPECT_EQ(result.workSet.wFreezeNext, 4u);
  EXPECT_EQ(common::show(result.workSet.wGraph), common::show(w.wGraph));
  EXPECT_TRUE(trace.lines().empty());
}

// The first 25 counts of the schedule are 1, then 2, 2, 4.
TEST(FreezeStep, GivesUpMovesByTheScheduleInFreezeOrder) {
  using enum PairClass;
  using Moves = std::vector<std::pair<std::int64_t, IntSet>>;
  // The partners in `after` are listed by ascending identity for every node, while `lines` follows
  // the order of freezing.
  struct Case {
    std::string name;
    FGraph graph;
    std::size_t freezeNext;
    Moves after;
    std::vector<std::string> lines;
  };
  // Slack: node 4 is -4, node 2 is -3, nodes 1, 3 and 5 are -1.
  const FGraph five = moveGraph({{1, S, 3, {2, 5}},
                                 {2, S, 1, {1, 3, 4}},
                                 {3, S, 3, {2, 4}},
                                 {4, S, 0, {2, 3, 5}},
                                 {5, S, 3, {1, 4}}});
  // In the case with count 2, node 4 goes first and node 2 second. The line for node 2 still names
  // 4, although freezing 4 already ended that move: the lines show the partners from before the
  // step. Nodes 1, 3 and 5 lose just the frozen ones, so {1,4} of node 5 becomes {1}.
  const Case cases[] = {
      {"count 1: the move to the smallest partner, on both sides",
       moveGraph({{1, S, 0, {3, 5}}, {3, S, 0, {1}}, {5, S, 0, {1}}, {7, S, 0, {}}}),
       0,
       {{1, {5}}, {3, {}}, {5, {1}}, {7, {}}},
       {"Give up coalesce 1 with [3]"}},
      {"count 1: equal slack and squeeze, the lower identity",
       moveGraph({{4, S, 2, {6, 8}}, {6, S, 2, {4}}, {8, S, 2, {4}}}),
       24,
       {{4, {8}}, {6, {}}, {8, {4}}},
       {"Give up coalesce 4 with [6]"}},
      {"count 1: a companion outside the graph",
       moveGraph({{1, S, 0, {0}}, {2, S, 0, {3}}}),
       0,
       {{1, {}}, {2, {3}}},
       {"Give up coalesce 1 with [0]"}},
      {"count 2 of five: the first two lose all moves, the others lose them",
       five,
       25,
       {{1, {5}}, {2, {}}, {3, {}}, {4, {}}, {5, {1}}},
       {"Give up coalesce 4 with [2,3,5]", "Give up coalesce 2 with [1,3,4]"}},
      {"count 4 of two: all of them",
       moveGraph({{1, S, 0, {2}}, {2, S, 0, {1}}, {3, S, 0, {}}}),
       27,
       {{1, {}}, {2, {}}, {3, {}}},
       {"Give up coalesce 1 with [2]", "Give up coalesce 2 with [1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const common::testing::CapturedDiagnostics trace;
    const FWorkSet w = freezeWorkSet(c.graph, c.freezeNext);
    const auto result = freezeStep(w);
    EXPECT_TRUE(result.progress);
    EXPECT_EQ(result.workSet.wFreezeNext, c.freezeNext + 1);
    EXPECT_EQ(partners(result.workSet.wGraph), c.after);
    EXPECT_EQ(trace.lines(), c.lines);
    // Giving up a move changes no interference, so each squeeze has to stay as it was.
    for (const auto& [id, n] : result.workSet.wGraph)
      EXPECT_EQ(n.nSqueeze, c.graph.find(id)->nSqueeze);
    // The step returns a new work set; the one passed in must keep its partners.
    EXPECT_EQ(partners(w.wGraph), partners(c.graph));
  }
}

// Squeeze 3 in the class S of 4 registers (slack -1) against squeeze 2 in
// the class P of 2 (slack 0): the first is frozen first.
TEST(FreezeStep, SlackRanksBeforeSqueeze) {
  using enum PairClass;
  // Both the smaller squeeze and the lower identity would pick node 2, so only the slack can put
  // node 9 first.
  const FWorkSet w = freezeWorkSet(moveGraph({{2, P, 2, {9}}, {9, S, 3, {2}}}));
  {
    // The inner block ends this capture before the next one starts, which keeps the two runs'
    // lines apart.
    const common::testing::CapturedDiagnostics trace;
    (void)freezeStepWithCount(w, 1);
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"Give up coalesce 9 with [2]"});
  }
  const common::testing::CapturedDiagnostics trace;
  const auto both = freezeStepWithCount(w, 2);
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{"Give up coalesce 9 with [2]",
                                                     "Give up coalesce 2 with [9]"}));
  EXPECT_EQ(partners(both.workSet.wGraph),
            (std::vector<std::pair<std::int64_t, IntSet>>{{2, {}}, {9, {}}}));
}

// The position still moves from 7 to 8 and progress is reported, though no node is frozen.
TEST(FreezeStep, ACountOfZeroOrBelowIsConsumedAndChangesNothing) {
  using enum PairClass;
  for (const std::int64_t count : {0, -3}) {
    const common::testing::CapturedDiagnostics trace;
    const FWorkSet w = freezeWorkSet(moveGraph({{1, S, 0, {2}}, {2, S, 0, {1}}}), 7);
    const auto result = freezeStepWithCount(w, count);
    EXPECT_TRUE(result.progress);
    EXPECT_EQ(result.workSet.wFreezeNext, 8u);
    EXPECT_EQ(partners(result.workSet.wGraph), partners(w.wGraph));
    EXPECT_TRUE(trace.lines().empty());
  }
}

// The drop is one-sided: node 1 loses 2 while node 2 keeps 1, so ending a move on both sides takes
// a call for each.
TEST(DropMoveRelation, TouchesOnlyTheNodeUnderTheIdentity) {
  using enum PairClass;
  const FGraph g = moveGraph({{1, S, 0, {2, 3}}, {2, S, 0, {1}}});
  EXPECT_EQ(partners(dropMoveRelation(1, 2, g)),
            (std::vector<std::pair<std::int64_t, IntSet>>{{1, {3}}, {2, {1}}}));
  // A partner that is not in the set, or an identity without a node, leaves the graph as it was.
  EXPECT_EQ(partners(dropMoveRelation(1, 9, g)), partners(g));
  EXPECT_EQ(partners(dropMoveRelation(7, 1, g)), partners(g));
  // The identity passed is 0, not 2: the answer rests on the node's own partners.
  EXPECT_TRUE(isMoveRelated(0, *g.find(2)));
  EXPECT_FALSE(isMoveRelated(2, *moveGraph({{2, S, 0, {}}}).find(2)));
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra
