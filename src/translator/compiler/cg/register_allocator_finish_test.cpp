#include "translator/compiler/cg/register_allocator_finish.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocator_select.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A class key whose name holds a double quote, for the quoting of node
// texts in the trace.
namespace vornale::translator::compiler::cg::ra::finish_test {
enum class QuoteClass : std::uint8_t { Q };
} // namespace vornale::translator::compiler::cg::ra::finish_test

// A specialisation has to stand in a scope that encloses `vornale::common`, so the test namespace
// is closed before it and opened again after it. It must also come before the first use that shows
// a `QuoteClass`.
template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::cg::ra::finish_test::QuoteClass> {
  static constexpr std::string_view typeName = "QuoteClass";
  static constexpr std::array<std::string_view, 1> names = {"Q\"1"};
};

// A namespace of its own: the helpers share batches with other tests.
namespace vornale::translator::compiler::cg::ra::finish_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;
using enum PairReg;
using enum PairClass;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PColor = Color<PairReg>;
using Info = SpillInfo<PairReg>;
using Spills = IntMap<std::vector<Info>>;
using Fills = IntMap<IntMap<std::vector<PairReg>>>;
using Selected = Allocation<PairReg, SpillInfoStack<PairClass, PairReg>>;
using Outcome = RegAllocOutcome<PairClass, PairReg, Info>;
using Friends = IntMap<SplitInfo<PairClass>>;

// The whole message is compared, location included, so it has to change together with
// `notOneRegister`. The same holds for the next text and `splitClassMissing`.
const std::string unColorText =
    "internal error: Translator/Compiler/CG/RegisterAllocator:1450:17-45: Non-exhaustive patterns "
    "in function "
    "unColor";
const std::string splitClassText =
    "internal error: Translator/Compiler/CG/RegisterAllocator:1446:17-75: "
    "Irrefutable pattern failed for pattern Just SplitRegClass {..}";
std::vector<std::int64_t> listOf(const IntSet& s) { return {s.begin(), s.end()}; }

// The colour is a required argument here because merging depends on it. The squeeze is 0 and the
// fields without a parameter are empty.
PNode node(std::int64_t identity, PColor color, PairClass regClass = S, IntSet neighbors = {},
           IntSet coalesced = {}) {
  return {identity,         regClass, std::move(neighbors), 0, {}, {}, std::move(coalesced),
          std::move(color), {}};
}

PGraph graphOf(const std::vector<PNode>& nodes) {
  PGraph g;
  for (const PNode& n : nodes)
    g = g.insert(n.nIdentity, n);
  return g;
}

// The split table of the class P, whose merge records the registers it is
// given and makes p23 of them.
struct RecordingMerge {
  // The merge function is copied into the split table, and the table into each lazy register. The
  // shared vector lets all those copies write to the place the test reads. An empty vector means
  // the merge never ran.
  std::shared_ptr<std::vector<PairReg>> given = std::make_shared<std::vector<PairReg>>();
  IntMap<SplitRegClass<PairClass, PairReg>> table() const {
    // Only the class P has an entry, so a split value of another class ends in the error for a
    // missing split class.
    return IntMap<SplitRegClass<PairClass, PairReg>>().insert(
        keyNumber(P), {{S, S, S}, [given = given](const std::vector<PairReg>& regs) {
                         *given = regs;
                         return p23;
                       }});
  }
};

Info stackSpill(PairReg r) { return {r, SpillStack{}, SpillParam{false}, NoTransfer{}}; }
// A spill served by reordering names no register, unlike `stackSpill`, which needs one.
Info reorderSpill() { return {std::nullopt, SpillByReorder{}, SpillParam{true}, Transfer{true}}; }

// The finish reads only the split table of the register info, the trace and the three split views,
// so the rest is empty or a dummy. The views all come from `friends`, as the failure report needs
// them to agree.
WorkSet<PairClass, PairReg> finishWorkSet(const IntMap<SplitRegClass<PairClass, PairReg>>& splitRCs,
                                          const Friends& friends, bool traceOn) {
  return {{},
          {},
          {},
          newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs(), {},
                                              {}, splitRCs),
          [](const auto&, std::int64_t, std::int64_t) { return std::optional<CoalesceChoice>(); },
          {},
          {},
          Trace(traceOn),
          0,
          dummyNode<PairClass, PairReg>(),
          friends,
          splitsFullRC(friends),
          splitIntroduces(friends)};
}

// A stand-in for the spill-to-register pass: it gives the graph with the
// `added` nodes and the `spills`, and counts its calls.
struct StandInPass {
  std::vector<PNode> added;
  Spills spills;
  // The call operator is const and the pass may be copied, so the count lives behind a shared
  // pointer.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  SpilledToRegisters<PairClass, PairReg> operator()(const PGraph& nodeMap, const Selected&) const {
    ++*calls;
    PGraph g = nodeMap;
    // The added nodes play the part of nodes that hold spilled values in registers; they must
    // reach the final colouring like the others.
    for (const PNode& n : added)
      g = g.insert(n.nIdentity, n);
    return {g, spills};
  }
};

// For a failure report `std::get` throws, so a test that expects an allocation can't go on with
// the wrong outcome.
const Allocation<PairReg, Info>& allocationOf(const Outcome& o) {
  return std::get<Allocation<PairReg, Info>>(o);
}

// Showing a string puts it in quotes and escapes the quotes inside it, as the trace does with each
// node's text.
std::string quotedText(std::string_view text) { return common::show(std::string(text)); }

// ---------------------------------------------------------------------------
// Split values merged back

TEST(RecombineSplits, MergesRegistersOfPresentPartsInPartOrder) {
  struct Case {
    const char* name;
    std::vector<PNode> nodes;
    std::vector<std::int64_t> keys;
    std::optional<std::vector<PairReg>> merged;
  };
  const Friends friends{{10, {P, {{S, 11}, {S, 12}}}}};
  const PNode other = node(3, Colored<PairReg>{r3}, R3);
  // The value's own register comes first, then those of the present parts in table order: with 11
  // absent, the merge is given {r0, r2}. When the value itself has no node, nothing is merged, yet
  // 11 and 12 still leave the graph. The node 3 belongs to no split value and must come through
  // unchanged.
  const std::vector<Case> cases{
      {"whole and both parts",
       {node(10, Colored<PairReg>{r0}), node(11, Colored<PairReg>{r1}),
        node(12, Colored<PairReg>{r2}), other},
       {3, 10},
       std::vector{r0, r1, r2}},
      {"a part absent",
       {node(10, Colored<PairReg>{r0}), node(12, Colored<PairReg>{r2}), other},
       {3, 10},
       std::vector{r0, r2}},
      {"no part present", {node(10, Colored<PairReg>{r1}), other}, {3, 10}, std::vector{r1}},
      {"the whole absent",
       {node(11, Colored<PairReg>{r1}), node(12, Colored<PairReg>{r2}), other},
       {3},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const RecordingMerge merge;
    const RecombinedGraph<PairClass, PairReg> r =
        recombineSplits(graphOf(c.nodes), friends, merge.table());
    EXPECT_EQ(listOf(keysSet(r.graph)), c.keys) << c.name;
    EXPECT_EQ(common::show(*r.graph.find(3)), common::show(other)) << c.name;
    if (!c.merged) {
      EXPECT_TRUE(r.mergedRegisters.empty()) << c.name;
      continue;
    }
    // This call reads the lazy registers and so runs the merge; before it `given` is still empty,
    // so the list can only be checked afterwards.
    const PGraph merged = withMergedColors(r);
    EXPECT_EQ(merged.find(10)->nColor, PColor(Colored<PairReg>{p23})) << c.name;
    EXPECT_EQ(*merge.given, *c.merged) << c.name;
    EXPECT_EQ(common::show(*merged.find(3)), common::show(other)) << c.name;
  }
}

TEST(RecombineSplits, EmptySplitTableKeepsTheGraph) {
  // The uncoloured node 2 does no harm, because a colour has to hold a register only when it takes
  // part in a merge.
  const PGraph g = graphOf({node(1, Colored<PairReg>{r0}), node(2, NotColored{})});
  const RecombinedGraph<PairClass, PairReg> r = recombineSplits(g, Friends{}, {});
  EXPECT_EQ(common::show(r.graph), common::show(g));
  EXPECT_TRUE(r.mergedRegisters.empty());
}

TEST(RecombineSplits, BuildsWithoutErrorAndFailsOnlyWhenTheMergedColourIsRead) {
  struct Case {
    const char* name;
    PColor whole;
    PColor part;
    bool splitClassKnown;
    std::string text;
  };
  // A scratch colour is refused even when it holds a single register, since only `Colored` counts.
  // The last case has both an uncoloured part and no split class: the class is looked up before
  // any colour is read, so its error is the one raised.
  const std::vector<Case> cases{
      {"an uncoloured part", Colored<PairReg>{r0}, NotColored{}, true, unColorText},
      {"a spilled whole", Spilled{}, Colored<PairReg>{r1}, true, unColorText},
      {"a scratch whole", ColorScratch<PairReg>{{r0}}, Colored<PairReg>{r1}, true, unColorText},
      {"no split class", Colored<PairReg>{r0}, NotColored{}, false, splitClassText},
  };
  const Friends friends{{10, {P, {{S, 11}}}}};
  for (const Case& c : cases) {
    const RecordingMerge merge;
    const RecombinedGraph<PairClass, PairReg> r = recombineSplits(
        graphOf({node(10, c.whole), node(11, c.part)}), friends,
        c.splitClassKnown ? merge.table() : IntMap<SplitRegClass<PairClass, PairReg>>());
    // The graph is built and the part already removed although the colours can't be merged. A
    // failed attempt relies on this, as it uses the graph and leaves the registers unread.
    EXPECT_EQ(listOf(keysSet(r.graph)), std::vector<std::int64_t>{10}) << c.name;
    expectInternalError([&] { withMergedColors(r); }, c.text);
  }
}

TEST(UnColor, GivesTheRegisterOfColorOnly) {
  EXPECT_EQ(unColor(PColor(Colored<PairReg>{r2})), r2);
  for (const PColor& c :
       {PColor(NotColored{}), PColor(Spilled{}), PColor(ColorScratch<PairReg>{{r0, r1}})})
    expectInternalError([&] { unColor(c); }, unColorText);
}

// ---------------------------------------------------------------------------
// Fills served by reordering

TEST(SeparateReorderFills, MovesTheReorderedReloadsOut) {
  struct Case {
    const char* name;
    IntSet reorder;
    Fills fills;
    Fills kept;
    IntSet byReorder;
  };
  // A fill maps its own position to the spill positions it reloads, and each of those to
  // registers. With 7 in the set, the fill at 12 that reloads only 7 leaves the map and 12 is
  // returned instead. A fill that reloads 7 and 9 stays with both reloads, because one position
  // outside the set is enough to keep it whole.
  const std::vector<Case> cases{
      {"no reorder spill",
       {},
       {{12, {{7, {r0}}}}, {13, {{9, {r1}}}}},
       {{12, {{7, {r0}}}}, {13, {{9, {r1}}}}},
       {}},
      {"the only reload", {7}, {{12, {{7, {r0}}}}}, {}, {12}},
      {"only positions outside the set",
       {7},
       {{12, {{8, {r0}}, {9, {r1}}}}},
       {{12, {{8, {r0}}, {9, {r1}}}}},
       {}},
      {"one fill of each kind",
       {6},
       {{20, {{6, {r1}}}}, {21, {{8, {r2}}}}},
       {{21, {{8, {r2}}}}},
       {20}},
      {"two positions of the set", {7, 8}, {{12, {{7, {r0}}, {8, {r1}}}}}, {}, {12}},
      // The spill-to-register pass hands over no such fill; it stays whole.
      {"a position of the set beside another",
       {7},
       {{12, {{7, {r0}}, {9, {r1}}}}},
       {{12, {{7, {r0}}, {9, {r1}}}}},
       {}},
  };
  for (const Case& c : cases) {
    const auto [kept, byReorder] = separateReorderFills(c.fills, c.reorder);
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_EQ(byReorder, c.byReorder) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Trace texts

TEST(InterferenceGraphText, QuotesTheLiteralAndEveryNodeText) {
  EXPECT_EQ(interferenceGraphText(PGraph{}), "\"Interference graph \"fromList []");
  // The node 7 is inserted before -2, but the text must list the keys in ascending order.
  const PNode a = node(-2, NotColored{});
  const PNode b = node(7, Colored<PairReg>{r0});
  EXPECT_EQ(interferenceGraphText(graphOf({b, a})), "\"Interference graph \"fromList [(-2," +
                                                        quotedText(common::show(a)) + "),(7," +
                                                        quotedText(common::show(b)) + ")]");
  // The expectation above uses `show` on both sides and would follow a change of the node text.
  // This one fixes that text in full.
  EXPECT_EQ(quotedText(common::show(b)), "\"Node(7, S, squeeze: 0, rawSqueezeMap: fromList [], "
                                         "neighbors: [], moveRelated: [], Color r0)\"");
  // The quote in the class name is escaped once, by the quoting of the node's text. The text `Q"1`
  // thus appears as `Q\"1` inside the quoted node.
  const Graph<QuoteClass, PairReg> q{
      {1, Node<QuoteClass, PairReg>{1, QuoteClass::Q, {}, 0, {}, {}, {}, NotColored{}, {}}}};
  EXPECT_EQ(interferenceGraphText(q),
            "\"Interference graph \"fromList [(1,\"Node(1, Q\\\"1, squeeze: 0, rawSqueezeMap: "
            "fromList [], neighbors: [], moveRelated: [], NotColored)\")]");
}

// ---------------------------------------------------------------------------
// The finish

TEST(FinishAllocation, AssemblesTheAllocationFromThePassAndTheFills) {
  // The pass adds no nodes and no spills, and there are no split values. The colouring must then
  // be that of the node map, and the fill at 12 stays, as no spill position is served by
  // reordering.
  const StandInPass pass{{}, {}};
  const Fills fills{{12, {{7, {r0}}}}};
  const PGraph nodeMap = graphOf({node(1, Colored<PairReg>{r0}), node(2, Colored<PairReg>{r1})});
  const Outcome o = finishAllocation(finishWorkSet({}, {}, false), PGraph{}, nodeMap,
                                     Selected{{}, {}, fills, {}}, {}, pass);
  EXPECT_EQ(*pass.calls, 1);
  const Allocation<PairReg, Info>& a = allocationOf(o);
  EXPECT_EQ(a.coloring, graphColoring(nodeMap));
  EXPECT_TRUE(a.spills.empty());
  EXPECT_EQ(a.fills, fills);
  EXPECT_TRUE(a.spillByReorder.empty());
}

TEST(FinishAllocation, ColoringCoversMergedGraphSpillNodesAndCoalescedCopiesButNoParts) {
  const RecordingMerge merge;
  const Friends friends{{10, {P, {{S, 11}}}}};
  // The identity 5 is coalesced into 4 but has a node of its own with the same colour. The finish
  // doesn't work such copies out: it gives colours to the nodes that the map holds.
  PNode copy = node(5, Colored<PairReg>{r3}, S, {}, {});
  const PGraph nodeMap = graphOf({node(4, Colored<PairReg>{r3}, S, {}, {5}), copy,
                                  node(10, Colored<PairReg>{r0}), node(11, Colored<PairReg>{r1})});
  // The node 20 exists only in the graph that the pass returns, so finding it in the colouring
  // shows that the finish goes on with that graph and not with the node map.
  const StandInPass pass{{node(20, Colored<PairReg>{r2}, R2)}, {{3, {stackSpill(r2)}}}};
  const Outcome o = finishAllocation(finishWorkSet(merge.table(), friends, false), PGraph{},
                                     nodeMap, Selected{}, {}, pass);
  const Allocation<PairReg, Info>& a = allocationOf(o);
  // The part 11 is gone from the colouring, and its register r1 lives on only in the merged p23 of
  // the value 10.
  EXPECT_EQ(listOf(keysSet(a.coloring)), (std::vector<std::int64_t>{4, 5, 10, 20}));
  EXPECT_EQ(*a.coloring.find(10), PColor(Colored<PairReg>{p23}));
  EXPECT_EQ(*merge.given, (std::vector{r0, r1}));
  EXPECT_EQ(*a.coloring.find(20), PColor(Colored<PairReg>{r2}));
  EXPECT_EQ(a.spills, (Spills{{3, {stackSpill(r2)}}}));
}

TEST(FinishAllocation, SeparatesReorderSpillsAndFills) {
  struct Case {
    const char* name;
    Spills spills;
    Fills fills;
    Spills kept;
    Fills keptFills;
    IntSet byReorder;
  };
  // A position moves out only when all of its decisions are served by reordering: two such
  // decisions at 7 go together, and both fills that reload 7 go with them. In the last case a
  // stack spill stands beside one at the same position, so both decisions and the fill at 12 are
  // kept.
  const std::vector<Case> cases{
      {"no spills", {}, {{12, {{7, {r0}}}}}, {}, {{12, {{7, {r0}}}}}, {}},
      {"a reorder spill and its fill", {{7, {reorderSpill()}}}, {{12, {{7, {r0}}}}}, {}, {}, {12}},
      {"a fill of other positions",
       {{7, {reorderSpill()}}},
       {{12, {{8, {r0}}}}},
       {},
       {{12, {{8, {r0}}}}},
       {}},
      {"two reorder spills at one position",
       {{7, {reorderSpill(), reorderSpill()}}},
       {{12, {{7, {r0}}}}, {13, {{7, {r0}}}}},
       {},
       {},
       {12, 13}},
      {"one fill of two reorder spills",
       {{7, {reorderSpill()}}, {8, {reorderSpill()}}},
       {{12, {{7, {r0}}, {8, {r0}}}}},
       {},
       {},
       {12}},
      {"a position with a stack spill beside a reorder spill",
       {{7, {reorderSpill(), stackSpill(r0)}}},
       {{12, {{7, {r0}}}}},
       {{7, {reorderSpill(), stackSpill(r0)}}},
       {{12, {{7, {r0}}}}},
       {}},
  };
  // The graphs are empty because no colour matters here; only spills and fills differ between the
  // cases.
  for (const Case& c : cases) {
    const Outcome o =
        finishAllocation(finishWorkSet({}, {}, false), PGraph{}, PGraph{},
                         Selected{{}, {}, c.fills, {}}, {}, StandInPass{{}, c.spills});
    const Allocation<PairReg, Info>& a = allocationOf(o);
    EXPECT_EQ(a.spills, c.kept) << c.name;
    EXPECT_EQ(a.fills, c.keptFills) << c.name;
    EXPECT_EQ(a.spillByReorder, c.byReorder) << c.name;
  }
}

TEST(FinishAllocation, InternalErrorsOfTheSuccessfulPath) {
  struct Case {
    const char* name;
    PGraph nodeMap;
    Spills spills;
    Fills fills;
    std::string text;
  };
  const std::vector<Case> cases{
      {"a scratch-coloured split value",
       graphOf({node(10, ColorScratch<PairReg>{{r0}})}),
       {},
       {},
       unColorText},
  };
  const RecordingMerge merge;
  const Friends friends{{10, {P, {{S, 11}}}}};
  // The error must come with the trace on or off, since the merged colours are read before the
  // trace is called.
  for (const Case& c : cases)
    for (const bool traceOn : {false, true}) {
      // Output is captured because the trace is on in one of the two runs.
      const common::testing::CapturedDiagnostics captured;
      expectInternalError(
          [&] {
            finishAllocation(finishWorkSet(merge.table(), friends, traceOn), PGraph{}, c.nodeMap,
                             Selected{{}, {}, c.fills, {}}, {}, StandInPass{{}, c.spills});
          },
          c.text);
    }
}

TEST(FinishAllocation, TracesTheGraphThenTheSpillsAsTheyCameFromThePass) {
  struct Case {
    const char* name;
    PGraph nodeMap;
    Spills spills;
    std::vector<std::string> lines;
  };
  const PNode seven = node(7, Colored<PairReg>{r0});
  const Spills reordered{{7, {reorderSpill()}}, {8, {reorderSpill()}}};
  // With no spills the line "spills: " is left out, while the graph is traced even when empty. In
  // the second case both decisions move to the reorder set, yet the trace still lists them,
  // because it shows them before they are separated.
  const std::vector<Case> cases{
      {"an empty graph, no spills", {}, {}, {"\"Interference graph \"fromList []"}},
      {"spills that all move to the reorder set",
       graphOf({seven}),
       reordered,
       {"\"Interference graph \"fromList [(7," + quotedText(common::show(seven)) + ")]",
        "spills: fromList [(7,[" + common::show(reorderSpill()) + "]),(8,[" +
            common::show(reorderSpill()) + "])]"}},
  };
  for (const Case& c : cases) {
    // The outcome is declared outside the block so that it outlives the first capture, which has
    // to end before the second one begins. Its first value is only a placeholder.
    Outcome on = Allocation<PairReg, Info>{};
    {
      const common::testing::CapturedDiagnostics captured;
      on = finishAllocation(finishWorkSet({}, {}, true), PGraph{}, c.nodeMap, Selected{}, {},
                            StandInPass{{}, c.spills});
      EXPECT_EQ(captured.lines(), c.lines) << c.name;
    }
    const common::testing::CapturedDiagnostics captured;
    const Outcome off = finishAllocation(finishWorkSet({}, {}, false), PGraph{}, c.nodeMap,
                                         Selected{}, {}, StandInPass{{}, c.spills});
    EXPECT_TRUE(captured.lines().empty()) << c.name;
    // Tracing may add output but must not change the outcome.
    EXPECT_EQ(on, off) << c.name;
    EXPECT_TRUE(allocationOf(on).spills.empty()) << c.name;
  }
  // The expected lines are built with `show` themselves, so the start of that text is fixed here
  // on its own.
  EXPECT_EQ(common::show(reorderSpill()).rfind("SpillInfo {", 0), 0u);
}

TEST(FinishAllocation, AFailedAttemptReportsWithoutThePassOrMergedColours) {
  const RecordingMerge merge;
  const Friends friends{{10, {P, {{S, 12}}}}};
  // This colour can't be merged. If the finish read the merged register of 10, it would raise an
  // error in place of a report.
  const PNode uncoloredPart = node(12, NotColored{}, S, {4});
  const PNode whole = node(10, Colored<PairReg>{r0}, S, {4});
  const PNode neighbour = node(4, Colored<PairReg>{r1}, S, {10, 12});
  const PGraph initial = graphOf({node(99, NotColored{})});
  // The pass has a spill to give, and the fills below reload two positions, but a failed attempt
  // must use neither of them.
  const StandInPass pass{{}, {{3, {stackSpill(r2)}}}};
  const common::testing::CapturedDiagnostics captured;
  const Outcome o = finishAllocation(finishWorkSet(merge.table(), friends, true), initial,
                                     graphOf({whole, uncoloredPart, neighbour}),
                                     Selected{{}, {}, Fills{{12, {{7, {r0}}, {8, {r0}}}}}, {}},
                                     {uncoloredPart}, pass);
  EXPECT_EQ(*pass.calls, 0);
  // The trace is on, yet nothing is written: the graph and the spills are traced only on the
  // successful path.
  EXPECT_TRUE(captured.lines().empty());
  EXPECT_TRUE(merge.given->empty());
  const auto& failed = std::get<ColoringFailed<PairClass, PairReg>>(o);
  // The failing 12 is a part, so its value 10 is reported in its place.
  EXPECT_EQ(failed.identities, std::vector<std::int64_t>{10});
  // The part 12 is already out of the recombined graph, so 10 can't be formed again from it and
  // keeps its own node. The neighbours of 4 still name 12, since removing a node leaves the other
  // nodes' sets as they are.
  EXPECT_EQ(listOf(keysSet(failed.failedGraph)), (std::vector<std::int64_t>{4, 10}));
  EXPECT_EQ(failed.failedGraph.find(4)->nNeighbors, (IntSet{10, 12}));
  EXPECT_EQ(common::show(failed.heldGraph), common::show(initial));
}

// ---------------------------------------------------------------------------
// Generated split tables and graphs

// Over numbered registers, whose merge is a positional code of its list, so
// that the checker can tell every list apart.
using NGraph = Graph<PairClass, std::int64_t>;
using NColor = Color<std::int64_t>;

// The code starts with the length and adds three digits for each register: {503, 600} gives 2,
// then 2503, then 2503600. The registers used below lie between 495 and 689, so different lists
// give different codes, and four registers still fit easily into 64 bits.
std::int64_t codeOf(const std::vector<std::int64_t>& regs) {
  std::int64_t code = static_cast<std::int64_t>(regs.size());
  for (const std::int64_t r : regs)
    code = code * 1000 + r;
  return code;
}

TEST(RecombineSplits, AgreesWithAnIndependentMergeOnGeneratedSplits) {
  // The class R0, which some split values get below, has no entry here and so leads to the missing
  // split class.
  const IntMap<SplitRegClass<PairClass, std::int64_t>> splitRCs{{keyNumber(P), {{S, S}, codeOf}}};
  std::mt19937_64 random(283);
  for (int round = 0; round < 500; ++round) {
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    NGraph graph;
    Friends friends;
    // Values lie in -5 to 24 and parts count up from 100, so a part is never taken for a value.
    std::int64_t nextPart = 100;
    const auto add = [&](std::int64_t identity, PairClass c) {
      // The register is the identity plus 500, so a merged code shows which nodes it came from and
      // in what order. About one node in ten holds no register, which makes its merge fail.
      NColor color = chance(90) ? NColor(Colored<std::int64_t>{identity + 500})
                                : NColor(chance(50) ? NColor(NotColored{}) : NColor(Spilled{}));
      graph = graph.insert(identity, Node<PairClass, std::int64_t>{
                                         identity, c, {}, 0, {}, {}, {}, std::move(color), {}});
    };
    for (std::int64_t k = -5; k < 25; ++k) {
      if (!chance(60))
        continue;
      const bool split = chance(40);
      // A split value sometimes has no node. Its parts must then be removed without a merged
      // register being made.
      if (!split || chance(85))
        add(k, S);
      if (!split)
        continue;
      std::vector<std::pair<PairClass, std::int64_t>> parts;
      // There may be no part at all, and then the value's own register is merged alone.
      for (std::size_t i = random() % 4; i > 0; --i) {
        parts.emplace_back(S, nextPart);
        if (chance(80))
          add(nextPart, S);
        ++nextPart;
      }
      friends = friends.insert(k, {chance(90) ? P : R0, std::move(parts)});
    }
    const RecombinedGraph<PairClass, std::int64_t> r = recombineSplits(graph, friends, splitRCs);

    const IntSet parts = splitIntroduces(friends);
    EXPECT_EQ(keysSet(r.graph), difference(keysSet(graph), parts)) << round;
    for (const auto& [k, n] : r.graph) {
      // The recombined graph must keep the old colour of a split value; the merged one is only in
      // `mergedRegisters`.
      EXPECT_EQ(common::show(n), common::show(*graph.find(k))) << round;
      const SplitInfo<PairClass>* info = friends.find(k);
      if (info == nullptr) {
        EXPECT_FALSE(r.mergedRegisters.contains(k)) << round;
        continue;
      }
      std::vector<NColor> colors{n.nColor};
      // Parts are looked up in the graph from before the merge, as the recombined one no longer
      // has them.
      for (const auto& part : info->splits)
        if (const auto* p = graph.find(part.second))
          colors.push_back(p->nColor);
      std::vector<std::int64_t> regs;
      for (const NColor& c : colors)
        if (const auto* held = std::get_if<Colored<std::int64_t>>(&c))
          regs.push_back(held->reg);
      // A split value that has a node must have an entry, whether or not its merge can succeed.
      const common::Lazy<std::int64_t>& merged = *r.mergedRegisters.find(k);
      // The order of these checks follows `mergedRegister`: a missing class is reported even if a
      // colour is missing as well. Fewer registers than colours means that at least one colour
      // held none.
      if (info->splitRegClass != P)
        expectInternalError([&] { merged.get(); }, splitClassText);
      else if (regs.size() < colors.size())
        expectInternalError([&] { merged.get(); }, unColorText);
      else
        EXPECT_EQ(merged.get(), codeOf(regs)) << round;
    }
  }
}

// ---------------------------------------------------------------------------
// The internal-failure points after coalescing that can be reached without
// the select phase and the spill-to-register pass: each raises an internal
// error, so no outcome is made.

TEST(AllocatorFailurePoints, EachRaisesAnInternalError) {
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  const IntMap<SpillConflicts> noRecords;
  const std::vector<PNode> noStack;
  const ChoiceContext<PairClass, PairReg> ctx{*info, noRecords, noStack, {}};
  const RecordingMerge merge;
  const Friends friends{{10, {P, {{S, 11}}}}};
  // The inner function captures by value because it runs only in the loop at the end, when the
  // temporary graphs and tables passed to `finish` no longer exist.
  const auto finish = [&](const IntMap<SplitRegClass<PairClass, PairReg>>& splitRCs,
                          const PGraph& nodeMap, const Spills& spills, const Fills& fills) {
    return [=] {
      finishAllocation(finishWorkSet(splitRCs, friends, false), PGraph{}, nodeMap,
                       Selected{{}, {}, fills, {}}, {}, StandInPass{{}, spills});
    };
  };
  // Every colour here holds a register, so with an empty split table the missing class is the only
  // possible error.
  const PGraph split = graphOf({node(10, Colored<PairReg>{r0}), node(11, Colored<PairReg>{r1})});
  struct Case {
    const char* row;
    std::function<void()> call;
    std::string text;
  };
  // The finish cases differ only in how the value 10 or its part is coloured, or in the missing
  // table. The others call a function directly: a neighbour 3 looked up in an empty graph, a
  // choice among no candidates, and a failure report read as if it were an allocation.
  const std::vector<Case> cases{
      {"colour choice: a neighbour without a node",
       [&] { chooseRegister(ctx, 1, S, IntSet{3}, {}, PColor{NotColored{}}, {}, PGraph{}); },
       "internal error: register choice: neighbour 3 has no node (Just nnode)"},
      {"colour choice by frequency: no candidate", [] { majorityRegister(std::vector<PairReg>{}); },
       "internal error: register choice: no candidate to take the most frequent of"},
      {"register of a split node: no split description", finish({}, split, {}, {}), splitClassText},
      {"unColor: a scratch-coloured split node",
       finish(merge.table(), graphOf({node(10, ColorScratch<PairReg>{{r0}})}), {}, {}),
       unColorText},
      {"unColor: an uncoloured part",
       finish(merge.table(), graphOf({node(10, Colored<PairReg>{r0}), node(11, NotColored{})}), {},
              {}),
       unColorText},
      {"unColor: a spilled split node",
       finish(merge.table(), graphOf({node(10, Spilled{})}), {}, {}), unColorText},
      {"assembling the result: not an Allocation",
       [] { coloring(Outcome{ColoringFailed<PairClass, PairReg>{}}); },
       "internal error: No match in record selector coloring"},
      {"a spill record's first output not one coloured identity",
       [] { ra_detail::preResourcesUnknown(IntSet{5}); }, "internal error: ra pre resources: [5]"},
  };
  for (const Case& c : cases) {
    // `expectInternalError` isn't given the row's name, so the scope adds it to a failure message.
    SCOPED_TRACE(c.row);
    expectInternalError(c.call, c.text);
  }
  // Several identities come out in ascending order, whatever order they were given in.
  expectInternalError(
      [] {
        ra_detail::preResourcesUnknown(IntSet{7, -1, 3});
      },
      "internal error: ra pre resources: [-1,3,7]");
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::finish_test
