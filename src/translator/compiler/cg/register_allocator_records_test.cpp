#include "translator/compiler/cg/register_allocator.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::ra {
namespace {

using test_targets::PairClass;
using test_targets::PairReg;
using test_targets::PairTarget;

using PairNode = Node<PairClass, PairReg>;
// A register type whose text at precedence 11 is parenthesised.
using JustReg = std::optional<PairReg>;

PairNode node(std::int64_t identity, PairClass c, IntSet neighbors, Color<PairReg> color) {
  return {identity, c, std::move(neighbors), 0, {}, {}, {}, std::move(color), {}};
}

TEST(AllocatorNodeText, ShowsEveryFieldAsWritten) {
  PairNode seven{7,
                 PairClass::S,
                 {3, 9},
                 2,
                 IntMap<std::int64_t>{{keyNumber(PairClass::S), 2}},
                 {},
                 {12},
                 Colored<PairReg>{PairReg::r0},
                 IntMap<RegPart>{{8, RegPart::Low}}};
  struct Case {
    std::string name;
    PairNode node;
    std::string text;
  };
  const Case cases[] = {
      {"placeholder", dummyNode<PairClass, PairReg>(),
       "Node(0, S, squeeze: 0, rawSqueezeMap: fromList [], neighbors: [], moveRelated: [], "
       "NotColored)"},
      {"coalesced and siblings", seven,
       "Node(7, S, squeeze: 2, rawSqueezeMap: fromList [(S,2)], neighbors: [3,9], moveRelated: [], "
       " "
       "Coalesced with: [12], Color r0, siblings: [(8,Low)])"},
      {"negative numbers first and bare",
       PairNode{-3,
                PairClass::P,
                {2, -5},
                -1,
                IntMap<std::int64_t>{{keyNumber(PairClass::P), -4}, {keyNumber(PairClass::S), 6}},
                {4, -8},
                {},
                Spilled{},
                IntMap<RegPart>{{5, RegPart::High}, {-6, RegPart::Low}}},
       "Node(-3, P, squeeze: -1, rawSqueezeMap: fromList [(S,6),(P,-4)], neighbors: [-5,2], "
       "moveRelated: [-8,4], Spilled, siblings: [(-6,Low),(5,High)])"},
      {"neither coalesced nor siblings",
       PairNode{7, PairClass::S, {3, 12}, 1, {}, {}, {}, Colored<PairReg>{PairReg::r2}, {}},
       "Node(7, S, squeeze: 1, rawSqueezeMap: fromList [], neighbors: [3,12], moveRelated: [], "
       "Color r2)"},
      {"scratch", node(1, PairClass::R2, {}, ColorScratch<PairReg>{{PairReg::r2}}),
       "Node(1, R2, squeeze: 0, rawSqueezeMap: fromList [], neighbors: [], moveRelated: [], "
       "ColorScratch [r2])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::show(c.node), c.text);
    EXPECT_EQ(common::showPrec(11, c.node), c.text);
  }
  EXPECT_EQ(common::show(std::vector{cases[0].node, cases[4].node}),
            "[" + cases[0].text + "," + cases[4].text + "]");
  EXPECT_EQ(common::show(Graph<PairClass, PairReg>{{-3, cases[2].node}}),
            "fromList [(-3," + cases[2].text + ")]");
}

TEST(AllocatorColorText, ParenthesisesAlternativesWithAnArgument) {
  struct Case {
    Color<JustReg> color;
    std::string atZero, atEleven;
  };
  const Case cases[] = {
      {NotColored{}, "NotColored", "NotColored"},
      {Spilled{}, "Spilled", "Spilled"},
      {Colored<JustReg>{PairReg::r1}, "Color (Just r1)", "(Color (Just r1))"},
      {Colored<JustReg>{std::nullopt}, "Color Nothing", "(Color Nothing)"},
      {ColorScratch<JustReg>{{}}, "ColorScratch []", "(ColorScratch [])"},
      {ColorScratch<JustReg>{{PairReg::r0, std::nullopt}}, "ColorScratch [Just r0,Nothing]",
       "(ColorScratch [Just r0,Nothing])"},
  };
  std::vector<Color<JustReg>> all;
  std::string list = "[";
  for (const auto& c : cases) {
    EXPECT_EQ(common::show(c.color), c.atZero);
    EXPECT_EQ(common::showPrec(11, c.color), c.atEleven);
    list += (all.empty() ? "" : ",") + c.atZero;
    all.push_back(c.color);
  }
  EXPECT_EQ(common::show(all), list + "]");
}

TEST(AllocatorSplitInfoText, ShowsTheRecordAndItsPairs) {
  const SplitInfo<PairClass> none{PairClass::S, {}};
  const SplitInfo<PairClass> two{PairClass::P, {{PairClass::R1, -4}, {PairClass::R3, 12}}};
  EXPECT_EQ(common::show(none), "SplitInfo {splitRegClass = S, splits = []}");
  EXPECT_EQ(common::showPrec(11, none), "(SplitInfo {splitRegClass = S, splits = []})");
  EXPECT_EQ(common::show(two), "SplitInfo {splitRegClass = P, splits = [(R1,-4),(R3,12)]}");
  EXPECT_EQ(common::show(std::vector{none, two}),
            "[SplitInfo {splitRegClass = S, splits = []},SplitInfo {splitRegClass = P, splits = "
            "[(R1,-4),(R3,12)]}]");
}

using Outcome = RegAllocOutcome<PairClass, JustReg, std::int64_t>;
using Alloc = Allocation<JustReg, std::int64_t>;
using Failed = ColoringFailed<PairClass, JustReg>;

TEST(AllocatorOutcomeText, ShowsBothAlternatives) {
  const Node<PairClass, JustReg> one{1, PairClass::R0, {}, 0, {}, {}, {}, NotColored{}, {}};
  struct Case {
    std::string name;
    Outcome outcome;
    std::string atZero;
  };
  const Case cases[] = {
      {"empty allocation", Alloc{},
       "Allocation {coloring = fromList [], spills = fromList [], fills = fromList [], "
       "spillByReorder = fromList []}"},
      {"colours, spills, fills",
       Alloc{{{3, Spilled{}}, {-2, NotColored{}}, {5, Colored<JustReg>{PairReg::r1}}},
             {{5, {7, -1}}},
             {{20, IntMap<std::vector<JustReg>>{{6, {PairReg::r1, std::nullopt}}}}},
             {4, 1}},
       "Allocation {coloring = fromList [(-2,NotColored),(3,Spilled),(5,Color (Just r1))], "
       "spills = fromList [(5,[7,-1])], fills = fromList [(20,fromList [(6,[Just r1,Nothing])])], "
       "spillByReorder = fromList [1,4]}"},
      {"failed, empty maps", Failed{{7, 9}, {}, {}},
       "ColoringFailed [7,9] (fromList []) (fromList [])"},
      {"failed with a node", Failed{{-1}, {}, {{1, one}}},
       "ColoringFailed [-1] (fromList []) (fromList [(1,Node(1, R0, squeeze: 0, rawSqueezeMap: "
       "fromList [], neighbors: [], moveRelated: [], NotColored))])"},
  };
  std::vector<Outcome> all;
  std::string list = "[";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::show(c.outcome), c.atZero);
    EXPECT_EQ(common::showPrec(11, c.outcome), "(" + c.atZero + ")");
    list += (all.empty() ? "" : ",") + c.atZero;
    all.push_back(c.outcome);
  }
  EXPECT_EQ(common::show(all), list + "]");
}

TEST(AllocatorRecordEquality, ComparesAsTheRecordsSay) {
  EXPECT_EQ(node(4, PairClass::S, {1}, NotColored{}),
            node(4, PairClass::P, {2, 3}, Colored<PairReg>{PairReg::r3}));
  EXPECT_NE(node(4, PairClass::S, {1}, NotColored{}), node(5, PairClass::S, {1}, NotColored{}));

  using C = Color<PairReg>;
  const C scratch = ColorScratch<PairReg>{{PairReg::r0}};
  EXPECT_EQ(C{ColorScratch<PairReg>{{}}}, C{ColorScratch<PairReg>{{}}});
  EXPECT_NE(scratch, (C{ColorScratch<PairReg>{{PairReg::r0, PairReg::r1}}}));
  EXPECT_NE(scratch, C{Colored<PairReg>{PairReg::r0}});
  EXPECT_EQ(C{Colored<PairReg>{PairReg::r0}}, C{Colored<PairReg>{PairReg::r0}});
  EXPECT_NE(C{Colored<PairReg>{PairReg::r0}}, C{Colored<PairReg>{PairReg::r1}});
  EXPECT_NE(C{NotColored{}}, C{Spilled{}});

  const Outcome reorderOne = Alloc{{}, {}, {}, {1}};
  const Outcome reorderFour = Alloc{{}, {}, {}, {4}};
  const Outcome spilledOne = Alloc{{{1, Spilled{}}}, {}, {}, {}};
  const Outcome uncolouredOne = Alloc{{{1, NotColored{}}}, {}, {}, {}};
  EXPECT_NE(reorderOne, reorderFour);
  EXPECT_EQ(reorderOne, (Outcome{Alloc{{}, {}, {}, {1}}}));
  EXPECT_NE(Outcome{Alloc{}}, Outcome{Failed{}});
  EXPECT_NE(spilledOne, uncolouredOne);

  const Node<PairClass, JustReg> red{2, PairClass::S, {}, 0, {}, {}, {}, NotColored{}, {}};
  Node<PairClass, JustReg> blue = red;
  blue.nColor = Spilled{};
  EXPECT_EQ(Outcome{(Failed{{2}, {{2, red}}, {}})}, Outcome{(Failed{{2}, {{2, blue}}, {}})});
  EXPECT_NE(Outcome{(Failed{{2}, {}, {}})}, Outcome{(Failed{{2, 3}, {}, {}})});
}

TEST(AllocatorOutcomeFields, ReadingAnAllocationFieldOfAFailureIsAnInternalError) {
  const Outcome failed = Failed{{7}, {}, {}};
  type_test::expectInternalError([&] { (void)coloring(failed); },
                                 "internal error: No match in record selector coloring");
  type_test::expectInternalError([&] { (void)spills(failed); },
                                 "internal error: No match in record selector spills");
  type_test::expectInternalError([&] { (void)fills(failed); },
                                 "internal error: No match in record selector fills");
  type_test::expectInternalError([&] { (void)spillByReorder(failed); },
                                 "internal error: No match in record selector spillByReorder");
  const Outcome done = Alloc{{{3, Spilled{}}}, {}, {}, {9}};
  EXPECT_EQ(coloring(done).size(), 1u);
  EXPECT_EQ(spillByReorder(done), IntSet({9}));
  EXPECT_TRUE(spills(done).empty());
  EXPECT_TRUE(fills(done).empty());
}

TEST(AllocatorTrace, BuildsNoTextWhenOffAndOneLinePerLineWhenOn) {
  std::vector<std::string> lines;
  const common::ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });

  const Trace off(false);
  EXPECT_EQ(off.trace([]() -> std::string { throw std::logic_error("text built"); }, 42), 42);
  EXPECT_TRUE(lines.empty());

  const Trace on(true);
  EXPECT_EQ(on.trace([] { return std::string("Coalesce 3\nwith 4"); }, std::string("v")), "v");
  EXPECT_EQ(lines, (std::vector<std::string>{"Coalesce 3", "with 4"}));
  lines.clear();
  (void)on.trace([] { return std::string("one line\n"); }, 0);
  (void)on.trace([] { return std::string(); }, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"one line", ""}));
}

TEST(AllocatorTrace, IsOnWhenTheKeysNameTheAllocator) {
  using common::options::TraceKey;
  EXPECT_TRUE(Trace::forKeys({TraceKey::TraceStack, TraceKey::TraceRegAllocator}).on());
  EXPECT_FALSE(Trace::forKeys({TraceKey::TraceStack}).on());
  EXPECT_FALSE(Trace::forKeys({}).on());
}

TEST(AllocatorWorkSet, AStepSharesTheFieldsItDoesNotChange) {
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  const WorkSet<PairClass, PairReg> first{
      {{1, node(1, PairClass::S, {}, NotColored{})}},
      {},
      {1},
      info,
      [](const auto&, std::int64_t, std::int64_t) { return std::optional<CoalesceChoice>(); },
      {},
      {},
      Trace(false),
      0,
      dummyNode<PairClass, PairReg>(),
      {{1, SplitInfo<PairClass>{PairClass::P, {{PairClass::S, 2}}}}},
      {{1, {PairClass::P, 1}}, {2, {PairClass::P, 1}}},
      {2}};
  WorkSet<PairClass, PairReg> next = first;
  next.wStack.push(*first.wGraph.find(1));
  next.wGraph = first.wGraph.erase(1);
  next.wPseudos = first.wPseudos.erase(1);
  next.wFreezeNext = first.wFreezeNext + 1;
  EXPECT_EQ(first.wGraph.size(), 1u);
  EXPECT_TRUE(first.wStack.empty());
  EXPECT_EQ(next.wStack.front().nIdentity, 1);
  EXPECT_EQ(next.wRegInfo, first.wRegInfo);
  EXPECT_EQ(common::show(next.wDummyNode), common::show(first.wDummyNode));
  EXPECT_EQ(common::show(next.wSplitFriends), common::show(first.wSplitFriends));
  EXPECT_FALSE(next.coalesceNodesKeep([](std::int64_t) { return IntSet(); }, 1, 2));
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra
