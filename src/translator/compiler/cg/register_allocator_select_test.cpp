/*
 * Tests the step that gives registers to the nodes of an interference graph, on small hand-built
 * cases and on random graphs. The early tests follow one decision inward: decideReorder says
 * whether a spilled node may keep a register, the resulting requests go to addSpillsAndFills, and
 * the entries it makes answer preResources. The later tests run selectColors over a graph, a stack
 * and a set of conflict records through SelectRun, then read the node map, the uncoloured list and
 * the allocation. The allocation is built on reading, so errors in it appear at get() and not in
 * the run. The random tests hand the whole outcome to a verifier instead of comparing it with
 * fixed answers.
 */
#include "translator/compiler/cg/register_allocator_select.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_allocator_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra::select_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;
using enum PairReg;
using PNode = Node<PairClass, PairReg>;
using PGraph = Graph<PairClass, PairReg>;
using PColor = Color<PairReg>;
using PInfo = RegInfo<PairClass, PairReg>;
using PAllocation = SelectAllocation<PairClass, PairReg>;
using PRequest = SpillFillRequest<PairReg>;

std::shared_ptr<const PInfo> pairInfo() {
  return newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
}

// Builds a node with only the fields these tests vary. Neighbours are stored exactly as given and
// no reverse edge is added, so a test that needs both directions must name each node in the
// other's set. Several tests rely on one-sided edges.
PNode pnode(std::int64_t id, PairClass c, PColor color = NotColored{}, IntSet neighbors = {},
            IntSet coalesced = {}) {
  return {id, c, std::move(neighbors), 0, {}, {}, std::move(coalesced), std::move(color), {}};
}

PColor on(PairReg r) { return Colored<PairReg>{r}; }

PGraph graphOf(const std::vector<PNode>& nodes) { return test_support::graphOf(nodes); }

// A record releasing `tree` less `tips`, with the given positions.
SpillConflicts conflicts(IntSet tree, IntSet tips, IntMap<std::int64_t> spillPos,
                         IntMap<std::int64_t> fillPos, bool flag = false) {
  // The record starts with the fill positions and then the spill positions, while the parameters
  // come in the opposite order. Both maps have the same type, so swapping them would still compile
  // and would exchange spills with fills.
  return {std::move(fillPos), std::move(spillPos), {}, std::move(tips), std::move(tree), {flag}};
}

std::vector<std::int64_t> identities(const std::vector<PNode>& nodes) {
  std::vector<std::int64_t> ids;
  for (const auto& n : nodes)
    ids.push_back(n.nIdentity);
  return ids;
}

// Gives "absent" for an identity that is not in the map, so a missing node shows up as a readable
// mismatch in the test and not as a null dereference.
std::string colorOf(const PGraph& map, std::int64_t id) {
  const PNode* n = map.find(id);
  return n ? common::show(n->nColor) : "absent";
}

// A select phase over PairTarget.
struct SelectRun {
  // All inputs start empty, so a test fills in only what it is about. The tests here leave the
  // outputs and positions empty.
  std::shared_ptr<const PInfo> info = pairInfo();
  PGraph graph;
  std::vector<PNode> stack;
  IntMap<SpillConflicts> records;
  IntMap<NodeOutput> outputs;
  IntSet positions;

  // Runs the phase on the current fields without changing them, so a test can replace the records
  // and run again on the same graph and stack.
  SelectResult<PairClass, PairReg> run() const {
    const SelectContext<PairClass, PairReg> ctx{
        {*info, records, stack, {}}, graph, outputs, positions};
    return selectColors(ctx);
  }
};

// ---------------------------------------------------------------------------
// The reorder decision

TEST(DecideReorder, KeepsTheRegisterUnlessAReleasedNeighbourIsSpilled) {
  using enum PairClass;
  const SpillConflicts record = conflicts({}, {}, {}, {});
  struct Case {
    std::string name;
    PColor neighbour;
    PairReg x;
    bool keeps;
    std::vector<std::int64_t> conflicting;
  };
  // Only a spilled neighbour makes the node lose its register. A neighbour that overlaps x leaves
  // the register in place but produces a request, as with r0 and p01, which share a part.
  // Neighbours without an overlap or without a colour do neither.
  const Case cases[] = {
      {"no overlap", on(r2), r0, true, {}},
      {"a scratch register sharing a part", ColorScratch<PairReg>{{r3, p01}}, r0, true, {2}},
      {"an empty scratch list", ColorScratch<PairReg>{{}}, r0, true, {}},
      {"a different register sharing a part", on(p01), r1, true, {2}},
      {"a pair holding the half", on(r1), p01, true, {2}},
      {"a neighbour whose own choice failed", NotColored{}, r0, true, {}},
      {"a spilled neighbour", Spilled{}, r0, false, {}},
  };
  for (const Case& c : cases) {
    const PGraph map = graphOf({pnode(2, S, c.neighbour)});
    // Only 2 is released and only 2 is in the map. 5 is there to show that a request carries the
    // whole neighbour set {2, 5} and not just the conflicting part.
    const auto d = decideReorder(map, 1, IntSet{2, 5}, IntSet{2}, c.x, {{IntSet{2}, record}});
    EXPECT_EQ(d.keepsRegister, c.keeps) << c.name;
    if (c.conflicting.empty()) {
      EXPECT_TRUE(d.requests.empty()) << c.name;
    } else {
      ASSERT_EQ(d.requests.size(), 1u) << c.name;
      EXPECT_EQ(d.requests[0].conflicting, c.conflicting) << c.name;
      EXPECT_EQ(d.requests[0].reg, c.x) << c.name;
      EXPECT_EQ(d.requests[0].neighbors, (IntSet{2, 5})) << c.name;
    }
  }
}

TEST(DecideReorder, RecordsBeforeTheStoppingOneAskTheLaterFirst) {
  using enum PairClass;
  const SpillConflicts a = conflicts({2, 3}, {}, {}, {});
  const SpillConflicts b = conflicts({4}, {}, {}, {});
  const SpillConflicts spilledOne = conflicts({5}, {}, {}, {});
  const PGraph map = graphOf(
      {pnode(2, S, on(r0)), pnode(3, S, on(r2)), pnode(4, P, on(p01)), pnode(5, S, Spilled{})});
  // Nodes 2 on r0 and 4 on p01 overlap the wanted r0, 3 on r2 does not, and 5 is spilled. The
  // calls below differ mainly in how these are shared out among the records.
  const IntSet forbidden{2, 3, 4, 5};
  // Both ask; the entries of the later record come first.
  const auto both = decideReorder(map, 1, forbidden, forbidden, r0, {{{2, 3}, a}, {{4}, b}});
  EXPECT_TRUE(both.keepsRegister);
  ASSERT_EQ(both.requests.size(), 2u);
  EXPECT_EQ(both.requests[0].conflicting, std::vector<std::int64_t>{4});
  // The first record releases 2 and 3, but r2 shares no part with r0, so 3 drops out and only 2 is
  // listed.
  EXPECT_EQ(both.requests[1].conflicting, std::vector<std::int64_t>{2});
  // A spilled released neighbour stops the checks; the earlier record still asks.
  const auto stopped =
      decideReorder(map, 1, forbidden, forbidden, r0, {{{2}, a}, {{5}, spilledOne}, {{4}, b}});
  EXPECT_FALSE(stopped.keepsRegister);
  ASSERT_EQ(stopped.requests.size(), 1u);
  // Node 4 overlaps r0 too, yet its record comes after the one that stopped the checks and so
  // yields no request.
  EXPECT_EQ(stopped.requests[0].conflicting, std::vector<std::int64_t>{2});
  // The same neighbour released by two records is tested by each.
  const auto twice = decideReorder(map, 1, forbidden, forbidden, r0, {{{2}, a}, {{2}, b}});
  EXPECT_EQ(twice.requests.size(), 2u);
  // A released neighbour that is not placed plays no part.
  const auto unplaced = decideReorder(map, 1, IntSet{2, 9}, IntSet{2}, r2, {{{9}, a}});
  EXPECT_TRUE(unplaced.keepsRegister);
  EXPECT_TRUE(unplaced.requests.empty());
}

// A request of node 1 keeping r0 around the neighbours `ks` of `record`.
PRequest request(const SpillConflicts& record, std::vector<std::int64_t> ks,
                 std::int64_t identity = 1, PairReg x = r0, IntSet neighbors = {2, 3}) {
  return {identity, x, std::move(neighbors), record, std::move(ks)};
}

// The spilled identities at each spill position, and the fills.
std::string spillsText(const PAllocation& a) {
  // Each position is written twice, once as the key of the map and once from inside the entry, so
  // the text also checks that the two agree. Entries keep their list order, which lets the tests
  // pin down that new ones go in front.
  std::string text;
  for (const auto& [at, list] : a.spills) {
    text += std::to_string(at) + ":";
    for (const auto& s : list)
      text += " " + std::to_string(s.spilledIdentity) + "@" + std::to_string(s.spillPosition);
    text += ";";
  }
  return text + " fills " + common::show(a.fills);
}

TEST(AddSpillsAndFills, OneEntryPerDistinctPositionPairNewEntriesInFront) {
  const IntMap<NodeOutput> outputs;
  const IntSet positions;
  struct Case {
    std::string name;
    std::vector<PRequest> requests;
    std::string expected;
  };
  // Neighbours 2 and 3 share the pair (100, 200), so a request naming both gives one entry.
  const SpillConflicts samePositions =
      conflicts({}, {}, {{2, 100}, {3, 100}}, {{2, 200}, {3, 200}});
  // Here the pairs are (100, 200) and (100, 201). They differ only in the fill, which is enough
  // for two entries under spill position 100. The fills are keyed by fill position first and spill
  // position second.
  const SpillConflicts twoFills = conflicts({}, {}, {{2, 100}, {3, 100}}, {{2, 200}, {3, 201}});
  const Case cases[] = {
      {"same spill and fill positions",
       {request(samePositions, {2, 3})},
       "100: 1@100; fills fromList [(200,fromList [(100,[r0])])]"},
      {"same spill position, two fill positions",
       {request(twoFills, {2, 3})},
       "100: 1@100 1@100; fills fromList [(200,fromList [(100,[r0])]),(201,fromList "
       "[(100,[r0])])]"},
      {"a second node at a used spill position",
       {request(samePositions, {2}), request(samePositions, {3}, 7, r1)},
       "100: 7@100 1@100; fills fromList [(200,fromList [(100,[r1,r0])])]"},
  };
  for (const Case& c : cases) {
    PAllocation a;
    // The allocation is passed on from one request to the next, so the entries of node 7 land in
    // front of those of node 1, both in the spill list and in the register list [r1,r0].
    for (const PRequest& r : c.requests)
      a = addSpillsAndFills<PairClass>(std::move(a), r, outputs, positions);
    EXPECT_EQ(spillsText(a), c.expected) << c.name;
  }
  // The spill parameter comes from the record.
  const PAllocation flagged = addSpillsAndFills<PairClass>(
      {}, request(conflicts({}, {}, {{2, 100}}, {{2, 200}}, true), {2}), outputs, positions);
  EXPECT_TRUE(flagged.spills.find(100)->front().spillParam.boolSpillParam);
  // Neighbour 2 has a spill position but no fill position. The lookup fails inside
  // addSpillsAndFills itself, before an entry is read.
  expectInternalError(
      [&] {
        addSpillsAndFills<PairClass>({}, request(conflicts({}, {}, {{2, 100}}, {}), {2}), outputs,
                                     positions);
      },
      "internal error: Translator/Compiler/CG/RegisterAllocator:(1243,42)-(1245,70): "
      "Non-exhaustive patterns in function f");
}

TEST(PreResources, TakeTheOutputRegisterOrDecideOnReordering) {
  using enum PairClass;
  // Output 8 can be resolved to r3. Output 9 is present but spilled, and 6 and 7 are not in the
  // map, so none of these three has a register to offer.
  const PGraph finalMap = graphOf({pnode(8, S, on(r3)), pnode(9, S, Spilled{})});
  // Makes a single entry for node 1 keeping r0 across neighbour 2, spilled at 100, and describes
  // what it resolves to. The caller varies the output at 100, the record's parameter and the set
  // of positions.
  const auto resolve = [&](const NodeOutput& out, bool param, IntSet positions) {
    // The fill position 300 belongs to 4, which is not among the neighbours {2, 3} of the request.
    // It therefore does not block reordering, while 200, the fill position of neighbour 2, does.
    const SpillConflicts record = conflicts({}, {}, {{2, 100}}, {{2, 200}, {4, 300}}, param);
    const PAllocation a = addSpillsAndFills<PairClass>(
        {}, request(record, {2}, 1, r0, IntSet{2, 3}), IntMap<NodeOutput>{{100, out}}, positions);
    // The node map is handed over only here, not when the entry is made, so the output's register
    // is taken from the finished colours.
    const PreResources<PairReg> p = a.spills.find(100)->front().preResources(finalMap);
    return common::show(p.preRegister) + " " + (p.byReorder.boolByReorder ? "reorder" : "keep") +
           " " + common::show(p.outputTransfer);
  };
  const RegisterTransfer transfer = Transfer{true};
  const NodeOutput plain{{}, {}, {}, NoTransfer{}};
  struct Case {
    std::string name;
    NodeOutput out;
    bool param;
    IntSet positions;
    std::string expected;
  };
  // With a set transfer flag the register comes from the first output, or is Nothing if there is
  // none. Otherwise the entry reorders unless input resources, the parameter or a neighbour's fill
  // position prevents it, and then it keeps r0. A transfer whose flag is false is treated like no
  // transfer.
  const Case cases[] = {
      {"transfer, no first output",
       {{}, {}, {}, transfer},
       false,
       {},
       "Nothing keep RegisterTransfer True"},
      {"transfer, first output on r3",
       {{8}, {}, {}, transfer},
       false,
       {},
       "Just r3 keep RegisterTransfer True"},
      {"no transfer, nothing blocks", plain, false, {300}, "Nothing reorder NoTransfer"},
      {"input resources", {{}, {}, {5}, NoTransfer{}}, false, {}, "Just r0 keep NoTransfer"},
      {"the parameter set", plain, true, {}, "Just r0 keep NoTransfer"},
      {"a neighbour's fill position blocks", plain, false, {200}, "Just r0 keep NoTransfer"},
      {"a transfer without its flag",
       {{}, {}, {}, Transfer{false}},
       false,
       {},
       "Nothing reorder RegisterTransfer False"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve(c.out, c.param, c.positions), c.expected) << c.name;
  const std::string unknown = "internal error: ra pre resources: ";
  // The message shows the whole output list, so both identities appear here.
  expectInternalError([&] { resolve({{7, 9}, {}, {}, transfer}, false, {}); }, unknown + "[7,9]");
  expectInternalError([&] { resolve({{9}, {}, {}, transfer}, false, {}); }, unknown + "[9]");
  expectInternalError([&] { resolve({{6}, {}, {}, transfer}, false, {}); }, unknown + "[6]");
  // A spill position without an output is found when the record is read.
  const PAllocation noOutput = addSpillsAndFills<PairClass>(
      {}, request(conflicts({}, {}, {{2, 100}}, {{2, 200}}), {2}), {}, {});
  expectInternalError([&] { noOutput.spills.find(100)->front().preResources(finalMap); },
                      "internal error: Translator/Compiler/CG/RegisterAllocator:1249:48-102: "
                      "Irrefutable pattern failed for pattern Just outputInfo");
}

// ---------------------------------------------------------------------------
// The select phase

TEST(SelectColors, ASpilledNodeKeepsARegisterAcrossItsSpillConflicts) {
  using enum PairClass;
  SelectRun s;
  // Node 1 (class R0, absorbed 7) sits beside 2 on r0.
  s.graph = graphOf({pnode(2, R0, on(r0), {1})});
  // R0 holds just r0, which 2 occupies, so node 1 can be placed only by a second chance through
  // its records. Without records it stays spilled and is reported as uncoloured.
  s.stack = {pnode(1, R0, Spilled{}, {2}, {7})};
  const auto none = s.run();
  EXPECT_EQ(colorOf(none.nodeMap, 1), "Spilled");
  EXPECT_EQ(identities(none.uncolored), std::vector<std::int64_t>{1});

  // A record for the absorbed identity alone does not release 2: the
  // value of 1 itself has no place to be spilled around it.
  s.records = {{7, conflicts({2}, {}, {{2, 100}}, {{2, 200}})}};
  const auto alone = s.run();
  EXPECT_EQ(colorOf(alone.nodeMap, 1), "Spilled");
  EXPECT_EQ(identities(alone.uncolored), std::vector<std::int64_t>{1});

  // With records for both values, each is spilled around 2.
  s.records = {{1, conflicts({2}, {}, {{2, 101}}, {{2, 201}})},
               {7, conflicts({2}, {}, {{2, 100}}, {{2, 200}})}};
  const auto kept = s.run();
  EXPECT_EQ(colorOf(kept.nodeMap, 1), "Color r0");
  EXPECT_EQ(colorOf(kept.nodeMap, 7), "Color r0");
  EXPECT_TRUE(kept.uncolored.empty());
  // The record of 7 gives the entry at 100 and the record of 1 the one at 101. Both carry identity
  // 1, because the entry names the node and not the value it absorbed.
  EXPECT_EQ(spillsText(kept.allocation.get()),
            "100: 1@100;101: 1@101; fills fromList [(200,fromList [(100,[r0])]),"
            "(201,fromList [(101,[r0])])]");

  // A record that releases only a tip gives no second chance.
  s.records = {{1, conflicts({2}, {2}, {{2, 100}}, {{2, 200}})}};
  // The released set is the tree less the tips, here {2} less {2}, which is empty. Node 1 has
  // nothing to spill around.
  const auto tip = s.run();
  EXPECT_EQ(colorOf(tip.nodeMap, 1), "Spilled");
  EXPECT_EQ(identities(tip.uncolored), std::vector<std::int64_t>{1});
  EXPECT_TRUE(tip.allocation.get().spills.empty());
}

TEST(SelectColors, SpillEntriesAreBuiltOnlyWhenTheAllocationIsRead) {
  using enum PairClass;
  SelectRun s;
  // 1 keeps r0 across 2, whose record has no spill position; 3 fails.
  s.graph = graphOf({pnode(2, R0, on(r0), {1}), pnode(4, R1, on(r1), {3})});
  // Node 3 has no record and finds r1 taken, so the run has one node that fails beside one that
  // keeps its register.
  s.stack = {pnode(1, R0, Spilled{}, {2}), pnode(3, R1, NotColored{}, {4})};
  s.records = {{1, conflicts({2}, {}, {}, {{2, 200}})}};
  const auto r = s.run();
  EXPECT_EQ(colorOf(r.nodeMap, 1), "Color r0");
  EXPECT_EQ(identities(r.uncolored), std::vector<std::int64_t>{3});
  // The node map and the uncoloured list were read above without trouble. The missing spill
  // position is noticed only now, so whether get() is called decides whether the error is seen.
  expectInternalError([&] { r.allocation.get(); },
                      "internal error: Translator/Compiler/CG/RegisterAllocator:(1243,42)-"
                      "(1245,70): Non-exhaustive patterns in function f");
}

TEST(SelectColors, TheStartStateExtendsTheGraphAndListsCollidingNodes) {
  using enum PairClass;
  SelectRun s;
  // 10 absorbed 11 and 12; 20 absorbed 12 and 10 (a node of its own).
  s.graph = graphOf(
      {pnode(10, S, on(r2), {}, {11, 12}), pnode(20, S, on(r3), {}, {12, 10}), pnode(30, S)});
  const auto r = s.run();
  EXPECT_EQ(r.nodeMap.find(11)->nIdentity, 10);
  // 12 is claimed by both 10 and 20, and the later node wins. 10 is claimed by 20 as well, but an
  // identity that has a node of its own keeps it.
  EXPECT_EQ(r.nodeMap.find(12)->nIdentity, 20);
  EXPECT_EQ(r.nodeMap.find(10)->nIdentity, 10);
  // The five keys are 10, 20 and 30 plus the absorbed 11 and 12.
  EXPECT_EQ(r.nodeMap.size(), 5u);
  // Node 30 has no colour, yet it is not listed: lacking a colour in the graph does not by itself
  // count as a failure of this phase.
  EXPECT_TRUE(r.uncolored.empty());
  EXPECT_TRUE(r.allocation.get().spills.empty());
  EXPECT_TRUE(r.allocation.get().fills.empty());
  const PGraph plain = graphOf({pnode(1, S), pnode(2, P, on(p01))});
  EXPECT_EQ(coalescedAliasMap(plain).size(), 2u);
  EXPECT_EQ(coalescedAliasMap(plain).find(2)->nColor, on(p01));
}

TEST(AliasConflictNodes, CountsAliasingNeighboursAgainstTheClassLength) {
  using enum PairClass;
  // R3 made a class of three registers.
  auto defs = PairTarget::classDefs();
  // This relies on R3 being the last class definition. Reordering the target's classes would
  // change the wrong one.
  defs.back().second = {r0, r1, r2};
  const auto three = newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), defs);
  // Builds node 1 on r0 in class R3, with neighbours numbered from 2 in the given colours. Only
  // node 1 lists neighbours, so only it can reach its class length.
  const auto nodes = [](std::vector<PColor> neighbours) {
    IntSet ids;
    std::vector<PNode> all;
    std::int64_t id = 2;
    for (const auto& c : neighbours) {
      ids = ids.insert(id);
      all.push_back(pnode(id++, S, c));
    }
    all.push_back(pnode(1, R3, on(r0), ids));
    return graphOf(all);
  };
  // All three neighbours overlap r0, and three reaches the class length of three. In the next case
  // r2 does not overlap, which leaves two, and the node is not listed.
  EXPECT_EQ(identities(aliasConflictNodes(nodes({on(r0), on(p01), on(r0)}), *three)),
            std::vector<std::int64_t>{1});
  EXPECT_TRUE(aliasConflictNodes(nodes({on(r0), on(p01), on(r2)}), *three).empty());
  EXPECT_TRUE(aliasConflictNodes(nodes({on(r0), on(p01)}), *three).empty());
  // Scratch nodes neither collide nor count.
  EXPECT_TRUE(
      aliasConflictNodes(nodes({ColorScratch<PairReg>{{r0}}, on(r0), on(r0)}), *three).empty());
  // A class without registers: always.
  const auto custom = test_support::withEmptyClass(*pairInfo(), R0);
  // Node 5 has no neighbours at all, but its count of zero already reaches the length of zero.
  // Node 6, in a class with registers, is left out.
  EXPECT_EQ(
      identities(aliasConflictNodes(graphOf({pnode(5, R0, on(r0)), pnode(6, S, on(r2))}), *custom)),
      std::vector<std::int64_t>{5});
}

TEST(SelectColors, FailuresStandLaterFirstAheadOfTheStartEntries) {
  using enum PairClass;
  SelectRun s;
  // 40 and 41 collide from the start (one-register classes on one register).
  s.graph = graphOf(
      {pnode(40, R0, on(r0), {41}), pnode(41, R0, on(r0), {40}), pnode(50, R2, on(r2), {1, 4})});
  // a = 1 and d = 4 find r2 taken; b = 3 gets r0 although its neighbour
  // 5, lower on the stack, would have it later.
  s.stack = {pnode(1, R2, NotColored{}, {50}), pnode(3, S, NotColored{}, {5}),
             pnode(4, R2, Spilled{}, {50}), pnode(5, R0, NotColored{}, {3})};
  const auto r = s.run();
  // The stack is walked from its front, so the failures happen in the order 1, 4, 5. Each goes in
  // front of the earlier ones, giving 5, 4, 1 ahead of the start entries 40 and 41.
  EXPECT_EQ(identities(r.uncolored), (std::vector<std::int64_t>{5, 4, 1, 40, 41}));
  EXPECT_EQ(colorOf(r.nodeMap, 3), "Color r0");
  EXPECT_EQ(colorOf(r.nodeMap, 1), "NotColored");
  EXPECT_EQ(colorOf(r.nodeMap, 4), "Spilled");
  // The uncoloured nodes are the stack's records.
  EXPECT_TRUE(std::holds_alternative<Spilled>(r.uncolored[1].nColor));
  EXPECT_EQ(r.uncolored[1].nNeighbors, IntSet{50});
}

TEST(SelectColors, PlacedNodesEnterUnderTheirAbsorbedIdentities) {
  using enum PairClass;
  SelectRun s;
  s.graph = graphOf({pnode(9, S, on(r3), {}, {90})});
  s.stack = {pnode(1, S, NotColored{}, {}, {11}),
             pnode(2, P, ColorScratch<PairReg>{{p23}}, {1}, {21}),
             pnode(3, S, Spilled{}, {1}, {31}), pnode(4, P, on(p01))};
  // Node 3 could use this record to keep a register across 1, but needs it only if no register is
  // free.
  s.records = {{3, conflicts({1}, {}, {{1, 5}}, {{1, 6}})}};
  const auto r = s.run();
  EXPECT_EQ(colorOf(r.nodeMap, 1), "Color r0");
  // An absorbed identity of a stacked node gets a record that bears its own identity. For 90,
  // absorbed by a graph node, the map leads to the record of 9 instead.
  EXPECT_EQ(r.nodeMap.find(11)->nIdentity, 11);
  EXPECT_EQ(colorOf(r.nodeMap, 11), "Color r0");
  EXPECT_EQ(colorOf(r.nodeMap, 21), "ColorScratch [p23]");
  // The spilled node found r1 at the first choice: no spill entries.
  EXPECT_EQ(colorOf(r.nodeMap, 31), "Color r1");
  EXPECT_TRUE(r.allocation.get().spills.empty());
  // A stacked register keeps its colour.
  EXPECT_EQ(colorOf(r.nodeMap, 4), "Color p01");
  EXPECT_EQ(r.nodeMap.find(90)->nIdentity, 9);
  EXPECT_TRUE(r.uncolored.empty());
}

// The node 1 is stacked after the node 2 and so no longer lists it; 2
// keeps its colour, which it holds from the start of the walk.
TEST(SelectColors, StackedNodesKeepingTheirColourHoldItFromTheStart) {
  using enum PairClass;
  const ColorScratch<PairReg> singles{{r0, r1, r2, r3}};
  struct Case {
    std::string name;
    PNode first;
    PColor kept;
    IntSet keptNeighbours;
    std::string expected;
  };
  // In every case the edge is recorded only on node 2. If its colour were not held in advance,
  // node 1 would see no neighbours and could take r0, which the held colours overlap.
  const Case cases[] = {
      {"a scratch register", pnode(1, S), ColorScratch<PairReg>{{r0}}, {1}, "Color r1"},
      {"every single as scratch", pnode(1, S), singles, {1}, "NotColored"},
      {"a pair", pnode(1, S), on(p01), {1}, "Color r2"},
      {"listing an absorbed identity",
       pnode(1, S, NotColored{}, {}, {11}),
       ColorScratch<PairReg>{{r0}},
       {11},
       "Color r1"},
      {"a spilled node", pnode(1, R0, Spilled{}), ColorScratch<PairReg>{{r0}}, {1}, "Spilled"},
  };
  for (const Case& c : cases) {
    SelectRun s;
    // Node 1 comes first in the vector and is therefore coloured before the walk reaches node 2.
    s.stack = {c.first, pnode(2, S, c.kept, c.keptNeighbours)};
    const auto r = s.run();
    EXPECT_EQ(colorOf(r.nodeMap, 1), c.expected) << c.name;
    EXPECT_EQ(colorOf(r.nodeMap, 2), common::show(c.kept)) << c.name;
    // The uncoloured list is derived from the expected text: "Color r1" means placed, while
    // "NotColored" and "Spilled" do not start with "Color" and mean that 1 is reported.
    EXPECT_EQ(identities(r.uncolored), c.expected.starts_with("Color")
                                           ? std::vector<std::int64_t>{}
                                           : std::vector<std::int64_t>{1})
        << c.name;
  }
}

// Values that hold their registers from the start and alias cannot both be
// placed: the one that lists the other is uncoloured. Two coloured nodes of
// the graph collide by the count of aliasing neighbours instead.
TEST(SelectColors, ScratchValuesClashingWithPlacedNeighboursAreUncoloured) {
  using enum PairClass;
  const ColorScratch<PairReg> singles{{r0, r1, r2, r3}};
  struct Case {
    std::string name;
    std::vector<PNode> graph;
    std::vector<PNode> stack;
    std::vector<std::int64_t> uncoloured;
  };
  // With one-sided edges only the node that lists the other is reported, so 50 is missing from the
  // stacked cases. In the graph 50 and 51 list each other, and both appear. The last case has no
  // scratch value: each class has one register and one aliasing neighbour, which reaches the
  // count.
  const Case cases[] = {
      {"stacked scratch beside a coloured node",
       {pnode(50, R0, on(r0))},
       {pnode(2, S, singles, {50})},
       {2}},
      {"two stacked scratch values",
       {},
       {pnode(3, R0, ColorScratch<PairReg>{{r0}}), pnode(2, P, ColorScratch<PairReg>{{p01}}, {3})},
       {2}},
      {"a stacked register beside a coloured node",
       {pnode(50, R0, on(r0))},
       {pnode(2, P, on(p01), {50})},
       {2}},
      {"scratch in the graph beside a coloured node",
       {pnode(50, R0, on(r0), {51}), pnode(51, S, ColorScratch<PairReg>{{r0, r1}}, {50})},
       {},
       {50, 51}},
      {"no alias", {pnode(50, R1, on(r1))}, {pnode(2, R0, ColorScratch<PairReg>{{r0}}, {50})}, {}},
      {"an empty scratch list",
       {pnode(50, R1, on(r1))},
       {pnode(2, R0, ColorScratch<PairReg>{{}}, {50})},
       {}},
      {"two coloured graph nodes",
       {pnode(40, R0, on(r0), {41}), pnode(41, R0, on(r0), {40})},
       {},
       {40, 41}},
  };
  for (const Case& c : cases) {
    SelectRun s;
    s.graph = graphOf(c.graph);
    s.stack = c.stack;
    EXPECT_EQ(identities(s.run().uncolored), c.uncoloured) << c.name;
  }
}

TEST(SelectColors, ADeepStackIsColouredWithoutRecursion) {
  using enum PairClass;
  // Deep enough that a walk using one call frame per node would risk running out of stack.
  constexpr std::int64_t count = 100000;
  SelectRun s;
  s.stack.reserve(count);
  for (std::int64_t id = 1; id <= count; ++id) {
    IntSet neighbours{id - 1};
    if (id < count)
      neighbours = neighbours.insert(id + 1);
    // The nodes form a chain. The first one would list the identity 0, which does not exist, so it
    // gets just {2}; the last lists only its predecessor.
    s.stack.push_back(pnode(id, S, NotColored{}, id == 1 ? IntSet{2} : neighbours));
  }
  const auto r = s.run();
  EXPECT_TRUE(r.uncolored.empty());
  EXPECT_EQ(r.nodeMap.size(), static_cast<std::size_t>(count));
  // Each node sees only its predecessor coloured and takes the first free register, so the colours
  // alternate: odd identities get r0, even ones r1.
  EXPECT_EQ(colorOf(r.nodeMap, count), count % 2 == 0 ? "Color r1" : "Color r0");
}

// ---------------------------------------------------------------------------
// Random graphs and stacks, checked by the verifier

// Random graphs and stacks. `asStacked` adds scratch values to the stack
// and leaves each stacked node only the neighbours that simplification
// leaves it: those of the graph and those stacked after it, nearer the
// top; the verifier is given the whole interferences.
template <typename T> void checkRandomSelects(std::uint32_t seed, bool asStacked = false) {
  using K = typename T::Key;
  using R = typename T::Reg;
  using N = Node<K, R>;
  // A fixed seed repeats the same graphs, but only with the same standard library, since the
  // results of the distribution and of the shuffle are left to the implementation.
  std::mt19937 random(seed);
  // Returns a number from 0 to n - 1. n must not be zero, because n - 1 would wrap around to the
  // largest value.
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto defs = T::classDefs();
  const auto info = newRegisterInfo<K, R>(T::registers(), defs);
  for (int trial = 0; trial < 60; ++trial) {
    // Between 4 and 15 nodes, numbered from 1, which is why the adjacency list has an unused slot
    // 0.
    const std::int64_t count = 4 + static_cast<std::int64_t>(pick(12));
    std::vector<IntSet> adjacent(static_cast<std::size_t>(count + 1));
    for (std::int64_t a = 1; a <= count; ++a)
      for (std::int64_t b = a + 1; b <= count; ++b)
        if (pick(3) == 0) {
          adjacent[a] = adjacent[a].insert(b);
          adjacent[b] = adjacent[b].insert(a);
        }
    Graph<K, R> graph;
    std::vector<N> stack;
    IntMap<SpillConflicts> records;
    for (std::int64_t id = 1; id <= count; ++id) {
      const auto& [c, regs] = defs[pick(defs.size())];
      IntSet coalesced;
      // Absorbed identities start above 100 while node identities end at 15, so the two cannot
      // clash.
      if (pick(4) == 0)
        coalesced = {100 + id};
      // Of the six kinds, 0 is a coloured graph node, 1 and 2 are spilled stack nodes, 3 is a
      // scratch value when asked for, and the rest are uncoloured stack nodes.
      const std::size_t kind = pick(6);
      if (kind == 0) {
        graph = graph.insert(
            id,
            N{id, c, adjacent[id], 0, {}, {}, coalesced, Colored<R>{regs[pick(regs.size())]}, {}});
        continue;
      }
      const Color<R> color = kind <= 2                ? Color<R>{Spilled{}}
                             : asStacked && kind == 3 ? Color<R>{ColorScratch<R>{regs}}
                                                      : Color<R>{NotColored{}};
      stack.push_back(N{id, c, adjacent[id], 0, {}, {}, coalesced, color, {}});
      if (kind <= 2 && !adjacent[id].empty()) {
        // A record (flag off) releasing some neighbours, with positions.
        IntSet tree, tips;
        IntMap<std::int64_t> spillPos, fillPos;
        for (const std::int64_t k : adjacent[id]) {
          if (pick(2) == 0)
            continue;
          tree = tree.insert(k);
          if (pick(4) == 0)
            tips = tips.insert(k);
          // Every released neighbour gets both positions, because a missing one would raise an
          // internal error when the allocation is read. Spills lie in 0 to 3 and fills in 10 to
          // 13, so a fill always follows its spill, and the narrow ranges make neighbours share
          // positions.
          spillPos = spillPos.insert(k, static_cast<std::int64_t>(pick(4)));
          fillPos = fillPos.insert(k, 10 + static_cast<std::int64_t>(pick(4)));
        }
        // When the node absorbed a value, the record may belong to that value alone, a case in
        // which the node itself must not be given a second chance.
        const std::int64_t owner = coalesced.empty() || pick(2) == 0 ? id : 100 + id;
        records = records.insert(owner, {fillPos, spillPos, {}, tips, tree, {false}});
      }
    }
    std::shuffle(stack.begin(), stack.end(), random);
    std::vector<N> stacked = stack;
    if (asStacked) {
      // Starts with the graph's nodes and grows along the stack. If 1 and 2 are stacked in that
      // order and both touch each other and graph node 3, then 1 keeps {3} and 2 keeps {1, 3}.
      IntSet above = keysSet(graph);
      for (N& n : stacked) {
        const IntSet all = n.nNeighbors;
        n.nNeighbors = intersection(all, above);
        above = above.insert(n.nIdentity);
      }
    }
    const IntMap<NodeOutput> outputs;
    const IntSet positions;
    const SelectContext<K, R> ctx{{*info, records, stacked, {}}, graph, outputs, positions};
    const SelectResult<K, R> result = selectColors(ctx);
    // The verifier gets the stack with its full neighbour sets. With the reduced ones, a clash
    // could go unseen from the side of the node that no longer lists the other. Passing the
    // allocation also forces it to be built.
    const auto faults = allocation_verifier::verifySelect(
        allocation_verifier::SelectOutcome<K, R, SpillInfoStack<K, R>>{
            defs, graph, stack, records, result.nodeMap, result.allocation.get(),
            result.uncolored});
    // The seed and trial number identify the failing graph, so it can be produced again.
    EXPECT_TRUE(faults.empty()) << "seed " << seed << " trial " << trial << ": "
                                << common::show(faults);
  }
}

TEST(SelectColors, RandomGraphsOnThePairTarget) {
  // Ten seeds of 60 trials each make 600 graphs.
  for (std::uint32_t seed = 1; seed <= 10; ++seed)
    checkRandomSelects<PairTarget>(seed);
}

TEST(SelectColors, RandomGraphsOnTheSplitTarget) {
  for (std::uint32_t seed = 1; seed <= 10; ++seed)
    checkRandomSelects<SplitTarget>(seed);
}

TEST(SelectColors, RandomStacksWithScratchValuesOnThePairTarget) {
  // The flag switches on both the scratch values and the reduced neighbour sets, so these stacks
  // also depend on colours being held from the start.
  for (std::uint32_t seed = 1; seed <= 10; ++seed)
    checkRandomSelects<PairTarget>(seed, true);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::select_test
