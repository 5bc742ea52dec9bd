/*
 * Checks spill-to-register decisions on small hand-built interference graphs, from one record
 * through lists of records to the whole pass, then the reordering and graph helpers alone. A
 * shared fixture holds an initial graph for walking neighbourhoods and a coloured graph that
 * receives the new nodes, and hand-made records state their resolved register outright. Tests that
 * need other graphs, spilled nodes or candidate classes set them before asking the fixture for a
 * context, since the spilled identities are computed at that moment. The new identities show which
 * decisions consumed the supply: 50 goes to the first value placed in a register, 51 to the
 * second.
 */
#include "translator/compiler/cg/register_allocator_spill_to_register.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_allocator_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::ra::spill_to_register_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;
using enum PairReg;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PColor = Color<PairReg>;
using PRecord = SpillInfoStack<PairClass, PairReg>;
using PInfo = SpillInfo<PairReg>;
using PState = SpillState<PairClass, PairReg>;

// Squeeze stays 0 and siblings stay empty here, so a test that cares about them sets the fields
// itself, as the `addRegNode` test does.
PNode pnode(std::int64_t id, PairClass c, IntSet neighbors = {}, PColor color = NotColored{},
            IntSet coalesced = {}) {
  return {id, c, std::move(neighbors), 0, {}, {}, std::move(coalesced), std::move(color), {}};
}

PColor on(PairReg r) { return Colored<PairReg>{r}; }

PGraph graphOf(const std::vector<PNode>& nodes) { return test_support::graphOf(nodes); }

// Both values pass through a decision unchanged, so the expected results can name them again.
const SpillParam param{true};
const RegisterTransfer transfer = Transfer{true};

// A record of the node `id` whose resolution gives `reg` and `byReorder`.
PRecord record(std::int64_t id, std::optional<PairReg> reg, bool byReorder = false) {
  // The resolver ignores the graph it is given, so the register a record reports need not match
  // the node's colour in `selected`; `record(1, r0)` works although 1 sits on r1 there.
  return {id,
          [reg, byReorder](const PGraph&) {
            return PreResources<PairReg>{reg, {byReorder}, transfer};
          },
          param, 0};
}

// Peeks without consuming: `take` hands back the remaining supply as the second half of its pair,
// which is dropped here, so the state under test is unchanged.
std::int64_t next(const Supply& s) { return s.take("empty").first; }

// The spilled nodes 1 and 3 interfere with 2 (1-2-3), and 5 stands alone;
// the select phase put 2 on r0 and the others on r1.
struct SpillFixture {
  // Declared before `choice`, as are `records` and `stack`: members are initialised in declaration
  // order and the initialiser of `choice` reads all three.
  std::shared_ptr<const RegInfo<PairClass, PairReg>> info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  IntMap<SpillConflicts> records;
  // The colour `Spilled` here is what puts 1, 3 and 5 into the context's spilled identities; 2 is
  // absent and so is never told of a new node in the working graph.
  std::vector<PNode> stack{pnode(1, PairClass::S, {2}, Spilled{}),
                           pnode(3, PairClass::S, {2}, Spilled{}),
                           pnode(5, PairClass::S, {}, Spilled{})};
  // Becomes the walk graph. It carries no colours, so a register counts as occupied through the
  // working graph, which starts as `selected`.
  PGraph initial = graphOf({pnode(1, PairClass::S, {2}), pnode(2, PairClass::S, {1, 3}),
                            pnode(3, PairClass::S, {2}), pnode(5, PairClass::S)});
  // 1 and 3 may share r1 because they are not neighbours; they still belong to one neighbourhood
  // through 2, which is what a new register is chosen against.
  PGraph selected =
      graphOf({pnode(1, PairClass::S, {2}, on(r1)), pnode(2, PairClass::S, {1, 3}, on(r0)),
               pnode(3, PairClass::S, {2}, on(r1)), pnode(5, PairClass::S, {}, on(r1))});
  // The classes to try for a register's one-register class, in order of preference. A class
  // without an entry has no candidates, so its values go to the stack.
  std::map<PairClass, std::vector<PairClass>> alternatives;
  ChoiceContext<PairClass, PairReg> choice{*info, records, stack, {}};

  SpillToRegisterContext<PairClass, PairReg> context() const {
    // The context refers to `choice`, `initial` and `selected`, and the lambda captures `this`, so
    // the fixture must outlive every context made from it. `alternatives` is read at each call,
    // while the spilled set is a snapshot.
    return {choice, initial, selected, spilledIdentitySet(stack), [this](const PairClass& c) {
              const auto found = alternatives.find(c);
              return found == alternatives.end() ? std::vector<PairClass>{} : found->second;
            }};
  }
  // The identities start well above those of the nodes in use, since inserting a node under a
  // taken identity would replace that node.
  PState start(Supply supply = Supply({50, 51, 52})) const {
    return spillStartState(context(), std::move(supply));
  }
};

TEST(SpillToReg, RecordsThatKeepNoNewRegisterLeaveTheStateAsItWas) {
  using enum PairClass;
  SpillFixture f;
  // r0 leads to R0 and an empty list. r1 leads to R1 and then to R0, whose r0 is held by 2 in the
  // neighbourhood {2, 3} of 1. Both end on the stack, by different paths.
  f.alternatives = {{R0, {}}, {R1, {R0}}};
  struct Case {
    std::string name;
    PRecord rec;
    Supply supply;
    PInfo expected;
  };
  // The first two cases run with an empty supply because a record without a register returns
  // before an identity is taken. The others do take one, but store the remaining supply only on
  // success, so 50 is still next.
  const Case cases[] = {
      {"no register",
       record(1, std::nullopt, false),
       Supply({}),
       {std::nullopt, SpillMaterialize{}, param, transfer}},
      {"no register, by reorder",
       record(1, std::nullopt, true),
       Supply({}),
       {std::nullopt, SpillByReorder{}, param, transfer}},
      {"a register of no one-register class",
       record(1, p01),
       Supply({50}),
       {p01, SpillStack{}, param, transfer}},
      {"no alternative", record(1, r0), Supply({50}), {r0, SpillStack{}, param, transfer}},
      {"every alternative refused",
       record(1, r1),
       Supply({50}),
       {r1, SpillStack{}, param, transfer}},
  };
  for (const Case& c : cases) {
    const auto [state, info] = spillToReg(f.context(), f.start(c.supply), c.rec);
    EXPECT_EQ(info, c.expected) << c.name;
    EXPECT_EQ(state.graph.size(), f.selected.size()) << c.name;
    EXPECT_EQ(state.walkGraph.size(), f.initial.size()) << c.name;
    // The cases without a register are skipped because their supply is empty and peeking at it
    // would itself raise an error.
    if (c.name.rfind("no register", 0) != 0) {
      EXPECT_EQ(next(state.supply), 50) << c.name;
    }
  }
}

TEST(SpillToReg, TheFirstAcceptingAlternativeGivesANewNode) {
  using enum PairClass;
  SpillFixture f;
  // R0 is refused (2 holds r0); R3 accepts r3; R2 would accept too.
  f.alternatives = {{R1, {R0, R3, R2}}};
  const auto [state, info] = spillToReg(f.context(), f.start(), record(1, r1));
  EXPECT_EQ(info, (PInfo{r1, SpillReg<PairReg>{r3}, param, transfer}));
  EXPECT_EQ(next(state.supply), 51);
  const PNode* added = state.graph.find(50);
  ASSERT_NE(added, nullptr);
  // The new node has the class that accepted the value, not the class S of the spilled node it was
  // copied from.
  EXPECT_EQ(added->nRegClass, R3);
  EXPECT_EQ(added->nColor, on(r3));
  // The whole neighbourhood of 1 without 1 itself.
  EXPECT_EQ(added->nNeighbors, (IntSet{2, 3}));
  EXPECT_TRUE(added->nCoalescedWith.empty());
  // The spilled 3 learns of the new node, 2 does not; 1 keeps its entry.
  EXPECT_TRUE(state.graph.find(3)->nNeighbors.contains(50));
  // 2 is a neighbour but not spilled, so the working graph leaves it alone. The walk graph does
  // link it to 50, so that later walks find the new node.
  EXPECT_FALSE(state.graph.find(2)->nNeighbors.contains(50));
  // The trial node with class R3 and neighbours {2, 3} is stored under 1 only in a temporary graph
  // used for the choice, so the entry of 1 must come out untouched.
  EXPECT_EQ(state.graph.find(1)->nRegClass, S);
  EXPECT_EQ(state.graph.find(1)->nNeighbors, IntSet{2});
}

TEST(SpillToReg, TwoInterferingSpillsNeverShareTheOneFreeRegister) {
  using enum PairClass;
  SpillFixture f;
  // 1 and 3 are spilled in one component; R2's one register r2 is free.
  f.alternatives = {{R1, {R2}}};
  const auto [state, infos] =
      spillToRegList(f.context(), f.start(), {record(1, r1), record(3, r1)});
  ASSERT_EQ(infos.size(), 2u);
  // Placing 1 creates 50 on r2 and links it in the walk graph to 2 and 3.
  EXPECT_EQ(infos[0].spillTo, (SpillLocation<PairReg>{SpillReg<PairReg>{r2}}));
  // The walk from 3 now reaches {1, 2, 50}, and 50 occupies r2. Without the link made for 50, the
  // walk would give {1, 2} and r2 would look free.
  EXPECT_EQ(infos[1].spillTo, (SpillLocation<PairReg>{SpillStack{}}));
  // The second record took 51 but found no register, so 51 is still unused.
  EXPECT_EQ(next(state.supply), 51);
}

// The values merged into a spilled node live where it does: the registers
// of their neighbours are avoided, and a later spill that interferes only
// with one of them meets the register given before.
TEST(SpillToReg, TheValuesMergedIntoASpilledNodeBringTheirNeighbours) {
  using enum PairClass;
  SpillFixture f;
  // 1 absorbed 4, and 8 absorbed 7; 4 interferes with 6 (on r2) and 7.
  f.stack = {pnode(1, S, {6, 8}, Spilled{}, {4}), pnode(8, S, {1}, Spilled{}, {7})};
  // 1 and 8 have no neighbours of their own here. What they interfere with is found only by also
  // starting the walk from the identities merged into them, which `selected` records.
  f.initial = graphOf(
      {pnode(1, S), pnode(4, S, {6, 7}), pnode(6, S, {4}), pnode(7, S, {4}), pnode(8, S)});
  f.selected = graphOf({pnode(1, S, {6, 8}, on(r1), {4}), pnode(4, S, {6, 8}, on(r1), {4}),
                        pnode(6, S, {1}, on(r2)), pnode(8, S, {1}, on(r0), {7}),
                        pnode(7, S, {1}, on(r0), {7})});
  // For 1 the walk starts at 4 and gives {4, 6, 7}; R2 fails because 6 holds r2, so R3 gives r3 to
  // 50. For 8 the walk starts at 7 and reaches 50 through its new link, so r3 is refused.
  f.alternatives = {{R1, {R2, R3}}, {R0, {R3}}};
  const auto [state, infos] =
      spillToRegList(f.context(), f.start(), {record(1, r1), record(8, r0)});
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].spillTo, (SpillLocation<PairReg>{SpillReg<PairReg>{r3}}));
  EXPECT_EQ(infos[1].spillTo, (SpillLocation<PairReg>{SpillStack{}}));
  EXPECT_EQ(state.graph.find(50)->nNeighbors, (IntSet{4, 6, 7}));
}

TEST(SpillToReg, SuccessesTakeTheSupplyInListOrder) {
  using enum PairClass;
  SpillFixture f;
  f.alternatives = {{R1, {R2}}};
  // 5 stands alone, so 1 and 5 both get r2; the record without a register
  // between them takes nothing.
  const auto [state, infos] = spillToRegList(
      f.context(), f.start(), {record(5, r1), record(3, std::nullopt), record(1, r1)});
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].spillTo, (SpillLocation<PairReg>{SpillReg<PairReg>{r2}}));
  EXPECT_EQ(infos[1].spillTo, (SpillLocation<PairReg>{SpillMaterialize{}}));
  EXPECT_EQ(infos[2].spillTo, (SpillLocation<PairReg>{SpillReg<PairReg>{r2}}));
  // The walk from 5 is empty, so 50 is linked to nothing and the later walk from 1 cannot meet it;
  // that is why r2 can be given twice.
  EXPECT_TRUE(state.graph.find(50)->nNeighbors.empty());
  EXPECT_EQ(state.graph.find(51)->nNeighbors, (IntSet{2, 3}));
  EXPECT_EQ(next(state.supply), 52);
  const auto [same, none] = spillToRegList(f.context(), f.start(), {});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(next(same.supply), 50);
}

TEST(SpillToReg, ImpossibleStatesAreInternalErrors) {
  using enum PairClass;
  SpillFixture f;
  f.alternatives = {{R1, {R2}}};
  const std::string at = "internal error: Translator/Compiler/CG/RegisterAllocator:";
  const std::string exhausted =
      at + "(1465,7)-(1525,57): Non-exhaustive patterns in function spillToReg";
  // The resolved register is r1, so an identity is needed and none is left.
  expectInternalError([&] { spillToReg(f.context(), f.start(Supply({})), record(1, r1)); },
                      exhausted);
  // p01 would end on the stack and use no identity, yet it fails too, because the identity is
  // taken before the one-register class is looked up.
  expectInternalError([&] { spillToReg(f.context(), f.start(Supply({})), record(1, p01)); },
                      exhausted);
  // 9 is in neither graph. The lookup happens at the first candidate class, so this error needs
  // the entry for R1; with no candidates the record would be a stack spill.
  expectInternalError([&] { spillToReg(f.context(), f.start(), record(9, r1)); },
                      at + "1467:13-50: Irrefutable pattern failed for pattern Just cnode");
  // The record's own resolution fails first.
  const PRecord failing{1,
                        [](const PGraph&) -> PreResources<PairReg> {
                          common::internalError("ra pre resources: [7,9]");
                        },
                        param, 0};
  // The supply is empty as well, so seeing this message proves that the record is resolved before
  // an identity is taken.
  expectInternalError([&] { spillToReg(f.context(), f.start(Supply({})), failing); },
                      "internal error: ra pre resources: [7,9]");
}

TEST(SpillToRegPass, DecidesEveryRecordOnlyWhenEveryNodeIsColoured) {
  using enum PairClass;
  SpillFixture f;
  f.alternatives = {{R1, {R2}}};
  // Raises an error as soon as it is read, which shows that the pass returns before touching the
  // allocation when a node is left uncoloured.
  const common::Lazy<SelectAllocation<PairClass, PairReg>> unreadable(
      []() -> SelectAllocation<PairClass, PairReg> { common::internalError("read"); });
  const SelectResult<PairClass, PairReg> failed{f.selected, unreadable, {pnode(1, S)}};
  const auto nothing = spillToRegPass(f.context(), failed, Supply({50}));
  EXPECT_EQ(nothing.graph.size(), f.selected.size());
  EXPECT_TRUE(nothing.spills.empty());

  SelectAllocation<PairClass, PairReg> allocation;
  // Position 7 is listed first although -2 is decided first. The records at -2 do not all ask for
  // reordering, so the position is not served and 3 falls back to the register of its node in
  // `selected`.
  allocation.spills = {{7, {record(1, r1)}}, {-2, {record(5, r1), record(3, std::nullopt, true)}}};
  const SelectResult<PairClass, PairReg> done{
      f.selected,
      common::Lazy<SelectAllocation<PairClass, PairReg>>([allocation] { return allocation; }),
      {}};
  const auto decided = spillToRegPass(f.context(), done, Supply({50, 51}));
  ASSERT_EQ(decided.spills.size(), 2u);
  // Keys ascending: -2 first, so 5 takes 50 and 1 takes 51. Reordering
  // cannot serve -2 for 3 beside 5's spill: 3's r1 goes to the stack.
  EXPECT_EQ(*decided.spills.find(-2),
            (std::vector<PInfo>{{r1, SpillReg<PairReg>{r2}, param, transfer},
                                {r1, SpillStack{}, param, transfer}}));
  EXPECT_EQ(*decided.spills.find(7),
            (std::vector<PInfo>{{r1, SpillReg<PairReg>{r2}, param, transfer}}));
  EXPECT_TRUE(decided.graph.find(50)->nNeighbors.empty());
  // 5 and 1 are in separate neighbourhoods, so 50 on r2 does not stop 51 from getting r2 as well.
  EXPECT_EQ(decided.graph.find(51)->nNeighbors, (IntSet{2, 3}));
}

TEST(SpillToRegPass, DecidesTheRecordsOfASelectPhase) {
  using enum PairClass;
  // 1 keeps r0 beside 2 on r0, spilled around 2; the output at the spill
  // position reads an input, so r0 holds the value there and R1's r1 takes it.
  const auto info =
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
  // 1 must be present here although the graph to colour lacks it, because the walk looks up the
  // spilled node in the initial graph.
  const PGraph initial = graphOf({pnode(1, R0, {2}), pnode(2, R0, {1}, on(r0))});
  const PGraph graph = graphOf({pnode(2, R0, {1}, on(r0))});
  const std::vector<PNode> stack{pnode(1, R0, {2}, Spilled{})};
  const IntMap<SpillConflicts> records{{1, {{{2, 200}}, {{2, 100}}, {}, {}, {2}, {false}}}};
  const IntMap<NodeOutput> outputs{{100, {{}, {}, {5}, NoTransfer{}}}};
  const IntSet positions;
  const ChoiceContext<PairClass, PairReg> choice{*info, records, stack, {}};
  const auto select =
      selectColors(SelectContext<PairClass, PairReg>{choice, graph, outputs, positions});
  // The pass would return no spills if a node were uncoloured, so this is checked before the
  // decisions are compared.
  ASSERT_TRUE(select.uncolored.empty());
  const SpillToRegisterContext<PairClass, PairReg> ctx{
      choice, initial, select.nodeMap, spilledIdentitySet(stack),
      [](const PairClass& c) { return c == R0 ? std::vector{R1} : std::vector<PairClass>{}; }};
  // The value is held in r0, whose class R0 offers R1. The neighbourhood of 1 is {2}, 2 sits on
  // r0, and so r1 is free.
  const auto decided = spillToRegPass(ctx, select, Supply({50}));
  EXPECT_EQ(decided.spills,
            (IntMap<std::vector<PInfo>>{
                {100, {{r0, SpillReg<PairReg>{r1}, SpillParam{false}, NoTransfer{}}}}}));
  EXPECT_EQ(decided.graph.find(50)->nColor, on(r1));
  // The spilled node keeps its own register; the new place is a separate node beside it.
  EXPECT_EQ(decided.graph.find(1)->nColor, on(r0));
}

// Reordering serves a position whose records all ask for it unless a fill
// reloads it beside a position that reordering does not serve; that takes
// the fill's other positions out too, and so on through the fills.
TEST(ReorderServedPositions, LeaveOutThePositionsOfFillsThatReloadFromTheStack) {
  using Fills = IntMap<IntMap<std::vector<PairReg>>>;
  struct Case {
    const char* name;
    IntSet byReorder;
    Fills fills;
    IntSet served;
  };
  // In the chain, 7 is not served, so fill 101 takes out 6, and fill 100, which also reloads 6,
  // then takes out 5; 8 is reloaded alone and stays. In the last case fill 100 looks unmixed when
  // first met, and only the second visit caused by the loss of 5 removes 4.
  const std::vector<Case> cases{
      {"no fills", {5, 6}, {}, {5, 6}},
      {"fills of served positions only",
       {5, 6},
       {{100, {{5, {r0}}, {6, {r1}}}}, {101, {{5, {r0}}}}},
       {5, 6}},
      {"a fill beside a stack spill", {5, 6}, {{100, {{5, {r0}}, {7, {r1}}}}}, {6}},
      {"a fill of a position that no spill names", {5}, {{100, {{5, {r0}}, {9, {r1}}}}}, {}},
      {"through a chain of fills",
       {5, 6, 8},
       {{100, {{5, {r0}}, {6, {r1}}}}, {101, {{6, {r1}}, {7, {r2}}}}, {102, {{8, {r3}}}}},
       {8}},
      {"a fill met before the one that takes its position out",
       {4, 5},
       {{100, {{4, {r0}}, {5, {r1}}}}, {101, {{5, {r1}}, {7, {r2}}}}},
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reorderServedPositions(c.byReorder, c.fills), c.served) << c.name;
}

// ---------------------------------------------------------------------------
// Graph operations

TEST(ReachableAvoiding, WalksNeighbourLinksAroundTheExcludedNode) {
  using enum PairClass;
  // a = 1, b = 2, c = 3.
  const PGraph triangle = graphOf({pnode(1, S, {2, 3}), pnode(2, S, {1, 3}), pnode(3, S, {1, 2})});
  const PGraph star = graphOf({pnode(1, S, {2, 3}), pnode(2, S, {1}), pnode(3, S, {1})});
  const PGraph loops = graphOf({pnode(1, S, {1, 2}), pnode(2, S, {1, 2})});
  struct Case {
    std::string name;
    PGraph graph;
    IntSet visited;
    IntSet start;
    IntSet expected;
  };
  // Each case excludes 1. The visited 4 has no node in the star, which is harmless because visited
  // identities are returned without being looked up. In the last case 2 counts as already
  // expanded, so its neighbour 3 is not reached.
  const Case cases[] = {
      {"a triangle without a", triangle, {}, {2}, {2, 3}},
      {"a star without its centre, both leaves", star, {}, {2, 3}, {2, 3}},
      {"a star without its centre, one leaf", star, {}, {2}, {2}},
      {"an empty start", star, {4}, {}, {4}},
      {"the excluded node alone, absent or not", star, {}, {1}, {}},
      {"loops and mutual links", loops, {}, {2}, {2}},
      {"a visited start is not expanded", triangle, {2}, {2}, {2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reachableAvoiding(c.graph, 1, c.visited, c.start), c.expected) << c.name;
  // The exclusion is tested before the lookup, so a start without a node raises no error when it
  // is the excluded identity.
  EXPECT_EQ(reachableAvoiding(PGraph{}, 9, {}, IntSet{9}), IntSet{});
  expectInternalError(
      [&] {
        // 8 is neither excluded nor visited and has no node, so it cannot be expanded.
        reachableAvoiding(star, 1, {}, IntSet{2, 8});
      },
      "internal error: Translator/Compiler/CG/RegisterAllocator:1489:23-61: "
      "Irrefutable pattern failed for pattern Just nnode");
}

TEST(AddRegNode, LinksTheNewNodeToTheSpilledNodesAroundIt) {
  using enum PairClass;
  // The trial node of 1 absorbed 4, whose neighbours are 6 (spilled) and 7.
  const PGraph map = graphOf({pnode(2, S, {1}), pnode(3, S, {1}), pnode(4, S, {6, 7}),
                              pnode(6, S, {4}), pnode(7, S, {4})});
  PNode trial = pnode(1, R2, {2, 3}, Spilled{}, {4});
  trial.nSqueeze = 3;
  trial.nSiblings = {{8, RegPart::Low}};
  // The surroundings are {2, 3} joined with the neighbours {6, 7} of the absorbed 4. Of the
  // spilled {3, 6, 9}, only 3 and 6 lie there, so these two get the link and 9, which has no node,
  // is not looked up.
  const PGraph out = addRegNode(map, 50, r2, trial, IntSet{3, 6, 9});
  const PNode& added = *out.find(50);
  EXPECT_EQ(added.nIdentity, 50);
  EXPECT_EQ(added.nRegClass, R2);
  // The neighbours of the absorbed 4 decide who is linked to 50 but are not added to the
  // neighbours of 50 itself.
  EXPECT_EQ(added.nNeighbors, (IntSet{2, 3}));
  EXPECT_TRUE(added.nCoalescedWith.empty());
  EXPECT_EQ(added.nColor, on(r2));
  EXPECT_EQ(added.nSqueeze, 3);
  EXPECT_EQ(added.nSiblings, (IntMap<RegPart>{{8, RegPart::Low}}));
  EXPECT_EQ(out.find(3)->nNeighbors, (IntSet{1, 50}));
  EXPECT_EQ(out.find(6)->nNeighbors, (IntSet{4, 50}));
  EXPECT_EQ(out.find(2)->nNeighbors, IntSet{1});
  EXPECT_EQ(out.find(7)->nNeighbors, IntSet{4});
  EXPECT_EQ(out.size(), map.size() + 1);
  // 5 has no node. The error comes even with an empty spilled set, because the absorbed nodes are
  // looked up before the sets are intersected.
  trial.nCoalescedWith = {5};
  expectInternalError([&] { addRegNode(map, 50, r2, trial, IntSet{}); },
                      "internal error: Translator/Compiler/CG/RegisterAllocator:1510:37-69: "
                      "Irrefutable pattern failed for pattern Just node");
}

TEST(SpillOperations, SpilledIdentitiesAndLocations) {
  using enum PairClass;
  // Uncoloured, scratch and coloured nodes are all passed over, and the repeated 1 counts once.
  EXPECT_EQ(spilledIdentitySet(std::vector{pnode(1, S, {}, Spilled{}), pnode(2, S),
                                           pnode(3, S, {}, ColorScratch<PairReg>{{}}),
                                           pnode(4, S, {}, on(r0)), pnode(1, S, {}, Spilled{})}),
            IntSet{1});
  EXPECT_TRUE(spilledIdentitySet(std::vector<PNode>{}).empty());
  EXPECT_EQ(spillLocationFor<PairReg>(true), (SpillLocation<PairReg>{SpillByReorder{}}));
  EXPECT_EQ(spillLocationFor<PairReg>(false), (SpillLocation<PairReg>{SpillMaterialize{}}));
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::spill_to_register_test
