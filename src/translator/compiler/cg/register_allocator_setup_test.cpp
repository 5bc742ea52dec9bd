/*
 * Checks the steps that turn node facts into the allocator's first work set: splitting nodes into
 * parts, relating those parts to neighbours and move partners, adding a universal node, choosing
 * first colours and building the graph. Small hand-written facts pin each step and its error text,
 * then setUpAllocation is run whole, and the last two tests compare it with a separate computation
 * on seeded random graphs. Fresh identities are drawn from a Supply, so many expected numbers
 * depend on the order in which the steps draw. The helpers at the top build facts and read sets
 * and supplies back as plain values.
 */
#include "translator/compiler/cg/register_allocator.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra::setup_test {
namespace {

using namespace test_targets;

// Common start of the messages that carry a source position; a test appends the position and the
// pattern text.
const std::string failureAt = "internal error: Translator/Compiler/CG/RegisterAllocator:";

auto pairInfo() {
  return newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs());
}

// Unlike pairInfo, this passes a split table as the last argument, so nodes of class W are divided
// when the set-up runs on it.
auto splitInfo() {
  return newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(), SplitTarget::classDefs(),
                                               {}, {}, SplitTarget::splitRCs());
}

// A split table over PairTarget's keys: P into the parts of `parts`.
IntMap<SplitRegClass<PairClass, PairReg>> splitPInto(std::vector<PairClass> parts) {
  // The first class in parts is the one the node itself takes, and each later class becomes a new
  // node. With {S, R0, R1} a P node turns into an S node under its old identity and gains two
  // nodes, R0 and R1. Classes other than P have no entry and stay whole.
  return IntMap<SplitRegClass<PairClass, PairReg>>().insert(keyNumber(PairClass::P),
                                                            {std::move(parts), {}});
}

NodeFacts<PairClass>
factsOf(const std::vector<std::pair<std::int64_t, NodeFact<PairClass>>>& entries) {
  NodeFacts<PairClass> facts;
  // insert returns the extended map and leaves the old one alone, so the result has to be assigned
  // back.
  for (const auto& [k, fact] : entries)
    facts = facts.insert(k, fact);
  return facts;
}

// Keeps the set's iteration order, which the expectations take to be ascending.
std::vector<std::int64_t> listOf(const IntSet& s) { return {s.begin(), s.end()}; }

// The next `n` numbers of the supply, then whether it is exhausted.
std::pair<std::vector<std::int64_t>, bool> drain(Supply supply, std::size_t n) {
  // The supply is a by-value parameter, so draining it does not disturb the caller's copy. Fewer
  // than n numbers makes the loop itself throw; only the extra take after the loop is caught.
  // Supply({100}) with n = 1 gives {100} and true.
  std::vector<std::int64_t> taken;
  for (std::size_t i = 0; i < n; ++i) {
    auto [k, rest] = supply.take("exhausted");
    taken.push_back(k);
    supply = std::move(rest);
  }
  bool exhausted = false;
  try {
    (void)supply.take("exhausted");
  } catch (const common::MyException&) {
    exhausted = true;
  }
  return {taken, exhausted};
}

// Answers no for every identity, so a set-up given this predicate has no ColorScratch nodes.
const ScratchTest noScratch = [](std::int64_t) { return false; };
// Offers no coalescing choice. The first parameter is generic so that the same value serves the
// set-ups of both targets.
const CoalesceNodesKeep keepNothing = [](const auto&, std::int64_t, std::int64_t) {
  return std::optional<CoalesceChoice>();
};

// ---------------------------------------------------------------------------
// Constants and count maps

TEST(FreezeSchedule, StartsWithTwentyFiveOnesAndEndsAt1024) {
  // Both sides of each threshold are listed: 24 and 25, 26 and 27, 28 and 29, 35 and 36. The entry
  // for 1000 shows that the count stays flat afterwards.
  const std::pair<std::size_t, std::int64_t> cases[] = {
      {0, 1},   {24, 1},   {25, 2},   {26, 2},    {27, 4},    {28, 4},      {29, 8},
      {30, 16}, {34, 256}, {35, 512}, {36, 1024}, {37, 1024}, {1000, 1024},
  };
  for (const auto& [i, count] : cases)
    EXPECT_EQ(freezeCount(i), count) << "i = " << i;
}

// Counts are 64-bit: a sum beyond that range is an internal error rather
// than an exact wider sum.
TEST(CountMaps, AddCountSumsAndRaisesOnOverflow) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(addCount(3, 2, -5), -3);
  EXPECT_EQ(addCount(0, largest, 0), largest);
  // Extreme operands alone are no error: the smallest and largest values add up to -1, which fits.
  // Only the sum decides.
  EXPECT_EQ(addCount(0, smallest, largest), -1);
  type_test::expectInternalError(
      [] { (void)addCount(0, largest, 1); },
      "internal error: addCount: 9223372036854775807 + 1 is beyond 64 bits");
  type_test::expectInternalError(
      [] { (void)addCount(0, smallest, -1); },
      "internal error: addCount: -9223372036854775808 + -1 is beyond 64 bits");
}

TEST(CountMaps, DropZeroCountsKeepsOnlyNonZeroCounts) {
  const IntMap<std::int64_t> zeros = IntMap<std::int64_t>().insert(3, 0).insert(5, 0);
  // Nothing left must come back as nullopt and not as an empty map, whether the zeros were dropped
  // or the input had no entries.
  EXPECT_EQ(dropZeroCounts(1, zeros), std::nullopt);
  EXPECT_EQ(dropZeroCounts(1, IntMap<std::int64_t>()), std::nullopt);
  // The filter tests for zero and not for positive counts, so key 5 with -2 survives while key 3
  // goes.
  const IntMap<std::int64_t> mixed = IntMap<std::int64_t>().insert(3, 0).insert(5, -2);
  EXPECT_EQ(dropZeroCounts(1, mixed), IntMap<std::int64_t>().insert(5, -2));
}

TEST(CountMaps, IntegerListTextHasNoBlanksOrParentheses) {
  EXPECT_EQ(common::show(std::vector<std::int64_t>{3, -1}), "[3,-1]");
  EXPECT_EQ(common::show(std::vector<std::int64_t>{}), "[]");
}

TEST(AllocatorMessages, CoalescingFailuresNameTheNode) {
  type_test::expectInternalError([] { moveRelationWithItself(7); },
                                 "internal error: register alloc, move relation with itself 7");
  type_test::expectInternalError([] { moveRelationWithItself(-3); },
                                 "internal error: register alloc, move relation with itself -3");
  type_test::expectInternalError([] { missingPartRelation(); },
                                 "internal error: ra missing part relation");
}

// ---------------------------------------------------------------------------
// Splitting

TEST(SplitNodes, AnEmptySplitTableLeavesTheFactsAndTheSupply) {
  using enum PairClass;
  const auto facts = factsOf({{1, {P, {2}, {2}}}, {2, {S, {1}, {1}}}});
  const SplitNodes<PairClass> split =
      splitNodes(Supply({100}), facts, IntMap<SplitRegClass<PairClass, PairReg>>());
  EXPECT_TRUE(split.infos.empty());
  EXPECT_EQ(common::show(split.facts.find(1)->nbrs), "fromList [2]");
  EXPECT_EQ(split.facts.size(), 2u);
  EXPECT_EQ(split.facts.find(1)->rc, P);
  // One draw yields 100 and the next fails, which shows that splitNodes took nothing from the
  // supply.
  EXPECT_EQ(drain(split.supply, 1), std::make_pair(std::vector<std::int64_t>{100}, true));
}

// Nodes 5 and 9 of class P split into [S, R0, R1]: the largest identity
// takes the first fresh identities.
TEST(SplitNodes, TheLargestSplitNodeTakesTheFirstIdentities) {
  using enum PairClass;
  // Node 1 has class S, which the table does not list, so it keeps its class and draws no
  // identity.
  const auto facts = factsOf({{5, {P, {1, 9}, {9}}}, {9, {P, {5}, {5}}}, {1, {S, {5}, {}}}});
  const SplitNodes<PairClass> split = splitNodes(Supply::from(100), facts, splitPInto({S, R0, R1}));
  EXPECT_EQ(common::show(*split.infos.find(9)),
            "SplitInfo {splitRegClass = P, splits = [(R0,100),(R1,101)]}");
  EXPECT_EQ(common::show(*split.infos.find(5)),
            "SplitInfo {splitRegClass = P, splits = [(R0,102),(R1,103)]}");
  EXPECT_EQ(split.infos.size(), 2u);
  struct Row {
    std::int64_t id;
    PairClass rc;
    std::vector<std::int64_t> nbrs, moves;
  };
  // Parts inherit the neighbours of their node but not its moves: 100 and 101 get {5} from node 9
  // and start with no moves. The neighbour lists still name the old identities, and linking parts
  // to other parts is left to relateSplitFriends.
  const Row rows[] = {{1, S, {5}, {}},      {5, S, {1, 9}, {9}}, {9, S, {5}, {5}},
                      {100, R0, {5}, {}},   {101, R1, {5}, {}},  {102, R0, {1, 9}, {}},
                      {103, R1, {1, 9}, {}}};
  EXPECT_EQ(split.facts.size(), std::size(rows));
  for (const Row& r : rows) {
    const NodeFact<PairClass>* f = split.facts.find(r.id);
    ASSERT_NE(f, nullptr) << r.id;
    EXPECT_EQ(f->rc, r.rc) << r.id;
    EXPECT_EQ(listOf(f->nbrs), r.nbrs) << r.id;
    EXPECT_EQ(listOf(f->moves), r.moves) << r.id;
  }
  // Two split nodes with two extra parts each use up 100 to 103.
  EXPECT_EQ(split.supply.take("exhausted").first, 104);
}

TEST(SplitNodes, AOnePartClassTakesThatClassAndNoIdentity) {
  using enum PairClass;
  // The supply is empty, so any draw would throw. A one-part split must therefore change the class
  // of node 4 in place, yet it still records an entry with an empty splits list.
  const SplitNodes<PairClass> split =
      splitNodes(Supply({}), factsOf({{4, {P, {}, {}}}}), splitPInto({R2}));
  EXPECT_EQ(common::show(*split.infos.find(4)), "SplitInfo {splitRegClass = P, splits = []}");
  EXPECT_EQ(split.facts.find(4)->rc, R2);
  EXPECT_EQ(split.facts.size(), 1u);
  // With n = 0 the helper takes nothing and only reports whether the supply is exhausted.
  EXPECT_TRUE(drain(split.supply, 0).second);
}

TEST(SplitNodes, NegativeIdentitiesComeAfterTheOthersFromMinusOneDown) {
  using enum PairClass;
  const auto facts =
      factsOf({{-2, {P, {}, {}}}, {-1, {P, {}, {}}}, {0, {P, {}, {}}}, {3, {P, {}, {}}}});
  const SplitNodes<PairClass> split = splitNodes(Supply::from(100), facts, splitPInto({S, R0}));
  // The expected order is plain descending by signed value: 3, 0, -1, -2 receive 100, 101, 102 and
  // 103.
  const std::pair<std::int64_t, std::int64_t> parts[] = {{3, 100}, {0, 101}, {-1, 102}, {-2, 103}};
  for (const auto& [k, part] : parts)
    EXPECT_EQ(split.infos.find(k)->splits,
              (std::vector<std::pair<PairClass, std::int64_t>>{{R0, part}}))
        << k;
}

TEST(SplitNodes, ASupplyThatRunsOutIsAnInternalError) {
  using enum PairClass;
  // Node 9 needs two fresh identities, for R0 and R1, and the supply holds one. The first draw
  // succeeds and the second fails, and the message names the node being split, not the part.
  type_test::expectInternalError(
      [] {
        (void)splitNodes(Supply({100}), factsOf({{9, {P, {}, {}}}}), splitPInto({S, R0, R1}));
      },
      "internal error: identity supply exhausted while splitting node 9");
}

TEST(SplitNodes, ASplitClassWithoutPartsIsAnInternalError) {
  // An empty part list leaves no class for the node itself to take, so the split fails even though
  // the supply has plenty of identities.
  type_test::expectInternalError(
      [] {
        (void)splitNodes(Supply::from(100), factsOf({{9, {PairClass::P, {}, {}}}}), splitPInto({}));
      },
      failureAt + "304:21-48: Irrefutable pattern failed for pattern rckey' : rckeys");
}

// ---------------------------------------------------------------------------
// Relating the parts

struct FactRow {
  // A row has no class, because sFacts gives class S to every node it builds.
  std::int64_t id;
  std::vector<std::int64_t> nbrs, moves;
};

void expectFacts(const NodeFacts<PairClass>& facts, const std::vector<FactRow>& rows,
                 const std::string& name) {
  // The size check catches extra nodes, which the loop over the expected rows would not notice.
  EXPECT_EQ(facts.size(), rows.size()) << name;
  for (const FactRow& r : rows) {
    const NodeFact<PairClass>* f = facts.find(r.id);
    // Stops before a null fact is read. In a helper this leaves only the helper, so a calling test
    // goes on with its next case.
    ASSERT_NE(f, nullptr) << name << ": " << r.id;
    EXPECT_EQ(listOf(f->nbrs), r.nbrs) << name << ": neighbours of " << r.id;
    EXPECT_EQ(listOf(f->moves), r.moves) << name << ": moves of " << r.id;
  }
}

// Classes are fixed at P for the node and S for its parts, since the rows compared afterwards hold
// identities and relations only.
SplitInfos<PairClass>
infosOf(const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>& e) {
  SplitInfos<PairClass> infos;
  for (const auto& [k, parts] : e) {
    SplitInfo<PairClass> info{PairClass::P, {}};
    for (const std::int64_t p : parts)
      info.splits.emplace_back(PairClass::S, p);
    infos = infos.insert(k, info);
  }
  return infos;
}

// Rows are taken as written: a neighbour may lack facts and a relation may be one-sided. The tests
// for missing neighbours and missing split nodes depend on that.
NodeFacts<PairClass> sFacts(const std::vector<FactRow>& rows) {
  NodeFacts<PairClass> facts;
  for (const FactRow& r : rows)
    facts = facts.insert(r.id, {PairClass::S, IntSet(r.nbrs.begin(), r.nbrs.end()),
                                IntSet(r.moves.begin(), r.moves.end())});
  return facts;
}

TEST(RelateSplitFriends, RelatesPartsToNeighboursAndMovePartners) {
  // In before, the parts already carry their node's neighbours and have no moves, which is the
  // state splitNodes leaves behind.
  struct Case {
    std::string name;
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> infos;
    std::vector<FactRow> before, after;
  };
  // Moves are paired by position, interference is spread over all parts. With parts (100, 101) and
  // (102, 103), 100 moves with 102 and 101 with 103, and no cross pair appears. For interfering
  // nodes 1 and 2 with parts 100 and 200, both 1 and 100 gain 200 while both 2 and 200 gain 100.
  const Case cases[] = {
      {"move partners k (100, 101) and m (102, 103) pair their parts by position",
       {{1, {100, 101}}, {2, {102, 103}}},
       {{1, {}, {2}}, {2, {}, {1}}, {100, {}, {}}, {101, {}, {}}, {102, {}, {}}, {103, {}, {}}},
       {{1, {}, {2}},
        {2, {}, {1}},
        {100, {}, {102}},
        {101, {}, {103}},
        {102, {}, {100}},
        {103, {}, {101}}}},
      {"parts up to the shorter list",
       {{1, {100, 101}}, {2, {102}}},
       {{1, {}, {2}}, {2, {}, {1}}, {100, {}, {}}, {101, {}, {}}, {102, {}, {}}},
       {{1, {}, {2}}, {2, {}, {1}}, {100, {}, {102}}, {101, {}, {}}, {102, {}, {100}}}},
      {"a move partner that is not split adds nothing",
       {{1, {100}}},
       {{1, {}, {2}}, {2, {}, {1}}, {100, {}, {}}},
       {{1, {}, {2}}, {2, {}, {1}}, {100, {}, {}}}},
      {"interfering split K (friend f = 100) and x (friend g = 200)",
       {{1, {100}}, {2, {200}}},
       {{1, {2}, {}}, {2, {1}, {}}, {100, {2}, {}}, {200, {1}, {}}},
       {{1, {2, 200}, {}}, {2, {1, 100}, {}}, {100, {2, 200}, {}}, {200, {1, 100}, {}}}},
      {"an unsplit neighbour j gains the parts; k is unchanged",
       {{1, {100, 101}}},
       {{1, {3}, {}}, {3, {1}, {}}, {100, {3}, {}}, {101, {3}, {}}},
       {{1, {3}, {}}, {3, {1, 100, 101}, {}}, {100, {3}, {}}, {101, {3}, {}}}},
      {"a split node without further parts gains its split neighbour's parts",
       {{1, {}}, {2, {200}}},
       {{1, {2}, {}}, {2, {1}, {}}, {200, {1}, {}}},
       {{1, {2, 200}, {}}, {2, {1}, {}}, {200, {1}, {}}}},
      {"identities without facts are passed over",
       {{1, {100, 300}}},
       {{1, {7}, {8}}, {100, {7}, {}}},
       {{1, {7}, {8}}, {100, {7}, {}}}},
  };
  for (const Case& c : cases)
    expectFacts(relateSplitFriends(infosOf(c.infos), sFacts(c.before)), c.after, c.name);
  // With no split nodes there is nothing to relate, and node 1 keeps its entry although its
  // neighbour 2 has no facts.
  EXPECT_TRUE(relateSplitFriends(SplitInfos<PairClass>(), sFacts({{1, {2}, {}}})).find(1) !=
              nullptr);
}

TEST(RelateSplitFriends, ASplitNodeWithoutFactsIsAnInternalError) {
  // The infos name node 1 but the facts hold only its part 100. A part without facts is passed
  // over, as in the last case above; a split node without facts is an error.
  type_test::expectInternalError(
      [] {
        (void)relateSplitFriends(infosOf({{1, {100}}}), sFacts({{100, {}, {}}}));
      },
      failureAt + "321:15-47: Irrefutable pattern failed for pattern Just node");
}

// ---------------------------------------------------------------------------
// The universal node and the first colours

TEST(UniversalNode, InterferesWithEveryNodeAndLeavesTheSupplyWithoutIt) {
  using enum PairClass;
  const auto info = pairInfo();
  const auto facts = sFacts({{1, {}, {}}, {2, {3}, {}}, {3, {2}, {}}});
  const UniversalNode<PairClass> u = addUniversalNode(std::optional(P), Supply({10, 11}), facts);
  ASSERT_EQ(u.universal, std::optional<std::int64_t>(10));
  EXPECT_EQ(u.facts.find(10)->rc, P);
  EXPECT_EQ(listOf(u.facts.find(10)->nbrs), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(u.facts.find(10)->moves.empty());
  // Exactly one identity was drawn: 10 went to the universal node and 11 is still there.
  EXPECT_EQ(drain(u.supply, 1), std::make_pair(std::vector<std::int64_t>{11}, true));
  // The links from nodes 1, 2 and 3 back to node 10 are checked on the nodes that initialNodes
  // builds, not on the facts.
  const InitialNodes<PairClass, PairReg> nodes = initialNodes(*info, u.facts, {}, noScratch);
  const std::pair<std::int64_t, std::vector<std::int64_t>> rows[] = {
      {1, {10}}, {2, {3, 10}}, {3, {2, 10}}, {10, {1, 2, 3}}};
  for (const auto& [k, nbrs] : rows)
    EXPECT_EQ(listOf(nodes.nodes.find(k)->nNeighbors), nbrs) << k;
}

TEST(UniversalNode, NoRequestTakesNoIdentity) {
  const auto facts = sFacts({{1, {}, {}}});
  // An empty supply is enough here because a step without a requested class must not draw; a draw
  // would throw.
  const UniversalNode<PairClass> u =
      addUniversalNode(std::optional<PairClass>(), Supply({}), facts);
  EXPECT_EQ(u.universal, std::nullopt);
  EXPECT_EQ(u.facts.size(), 1u);
  EXPECT_TRUE(drain(u.supply, 0).second);
}

TEST(UniversalNode, AnExhaustedSupplyIsAnInternalError) {
  // The facts are empty too, so a requested universal node needs an identity even when it has
  // nothing to interfere with.
  type_test::expectInternalError(
      [] { (void)addUniversalNode(std::optional(PairClass::S), Supply({}), sFacts({})); },
      failureAt + "291:17-54: Irrefutable pattern failed for pattern ln : nodeIdentities'");
}

TEST(InitialColor, FixesOneRegisterClassesAndMarksScratchValues) {
  using enum PairReg;
  struct Case {
    std::string name;
    std::vector<PairReg> regs;
    bool fixed, scratch;
    std::string color;
    bool precolored;
  };
  // Fixing takes effect only for a class of exactly one register, and there it beats scratch. With
  // two registers or none, a fixed node gets a scratch colour if it is scratch and stays
  // uncoloured otherwise. Any colour counts as precoloured, even ColorScratch with an empty list.
  const Case cases[] = {
      {"one register, fixed and scratch: fixing wins", {r2}, true, true, "Color r2", true},
      {"one register, fixed", {r2}, true, false, "Color r2", true},
      {"one register, scratch only", {r2}, false, true, "ColorScratch [r2]", true},
      {"two registers, fixed, not scratch", {r0, r1}, true, false, "NotColored", false},
      {"two registers, fixed and scratch", {r0, r1}, true, true, "ColorScratch [r0,r1]", true},
      {"no registers, scratch", {}, false, true, "ColorScratch []", true},
      {"no registers, fixed, not scratch", {}, true, false, "NotColored", false},
  };
  for (const Case& c : cases) {
    const InitialColor<PairReg> first = initialColor(c.regs, c.fixed, c.scratch);
    EXPECT_EQ(common::show(first.color), c.color) << c.name;
    EXPECT_EQ(first.precolored, c.precolored) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The initial graph

TEST(InitialGraph, ANeighbourWithoutFactsIsAnInternalError) {
  const auto info = pairInfo();
  const auto facts = sFacts({{1, {2}, {}}});
  // Neighbour 2 has no facts. This call stands outside the checked lambda, so it must accept such
  // a neighbour, and the error has to come from initialGraph.
  const InitialNodes<PairClass, PairReg> nodes = initialNodes(*info, facts, {}, noScratch);
  type_test::expectInternalError(
      [&] { (void)initialGraph(*info, facts, nodes.nodes); },
      failureAt + "274:26-68: Irrefutable pattern failed for pattern Just (rc, _,\n" +
          std::string(60, ' ') + "_)");
}

TEST(SetUpAllocation, TracesAnEmptyGraphOnTwoLinesAndNothingWhenOff) {
  // Declared before the sink so that it is destroyed after it; the sink's lambda writes into it by
  // reference.
  std::vector<std::string> lines;
  const common::ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
  for (const bool on : {false, true}) {
    // One sink serves both rounds, so earlier lines must go before the next round is judged.
    lines.clear();
    const auto setup = setUpAllocation(pairInfo(), on, Supply({}), keepNothing, {}, {}, noScratch,
                                       std::optional<PairClass>(), NodeFacts<PairClass>());
    EXPECT_TRUE(setup.workSet.wGraph.empty());
    EXPECT_TRUE(setup.workSet.wPseudos.empty());
    EXPECT_TRUE(setup.workSet.wPreColoreds.empty());
    EXPECT_EQ(setup.workSet.wTrace.on(), on);
    if (on)
      EXPECT_EQ(lines, (std::vector<std::string>{"initial interference graph fromList []",
                                                 "split-friends fromList []"}));
    else
      EXPECT_TRUE(lines.empty());
  }
}

// On SplitTarget node 1 of class W splits into 1 (L) and 100 (H); node 2
// (L) interferes with 1 and is a fixed, scratch register variable.
TEST(SetUpAllocation, BuildsTheFirstWorkSet) {
  using enum SplitClass;
  NodeFacts<SplitClass> facts;
  // Node 1 draws 100 for its H part, and the universal node, made after splitting, draws 101. That
  // is why 101 appears in the other three neighbour lists and why the supply goes on at 102.
  facts = facts.insert(1, {W, {2}, {}}).insert(2, {L, {1}, {}});
  const auto info = splitInfo();
  std::vector<std::string> lines;
  const common::ScopedDiagnosticSink sink([&](std::string_view line) { lines.emplace_back(line); });
  const auto setup = setUpAllocation(
      info, true, Supply::from(100), keepNothing, {2}, {1, 2},
      [](std::int64_t k) { return k == 2; }, std::optional(H), facts);
  const auto& w = setup.workSet;
  const std::pair<std::int64_t, std::vector<std::int64_t>> nbrs[] = {
      {1, {2, 101}}, {2, {1, 100, 101}}, {100, {2, 101}}, {101, {1, 2, 100}}};
  EXPECT_EQ(w.wGraph.size(), std::size(nbrs));
  for (const auto& [k, n] : nbrs)
    EXPECT_EQ(listOf(w.wGraph.find(k)->nNeighbors), n) << k;
  EXPECT_EQ(w.wGraph.find(1)->nRegClass, L);
  EXPECT_EQ(w.wGraph.find(100)->nRegClass, H);
  EXPECT_EQ(w.wGraph.find(101)->nRegClass, H);
  // Node 2 is fixed, but class L has two registers, so fixing does not apply and the scratch
  // colour with both registers is used.
  EXPECT_EQ(common::show(w.wGraph.find(2)->nColor), "ColorScratch [x0,x2]");
  EXPECT_EQ(listOf(w.wPreColoreds), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(listOf(w.wPseudos), (std::vector<std::int64_t>{1, 100, 101}));
  // Register variables {1, 2} grow by node 1's part 100 and then lose node 2, which is fixed,
  // leaving {1, 100}.
  EXPECT_EQ(listOf(w.wRegVars), (std::vector<std::int64_t>{1, 100}));
  EXPECT_EQ(listOf(w.wSplitIntroduces), (std::vector<std::int64_t>{100}));
  // Node 1 and its part both point back to class W and identity 1. The graph alone no longer shows
  // this, since node 1 has class L there.
  EXPECT_EQ(common::show(w.wSplitsFullRC), "fromList [(1,(W,1)),(100,(W,1))]");
  EXPECT_EQ(common::show(w.wSplitFriends),
            "fromList [(1,SplitInfo {splitRegClass = W, splits = [(H,100)]})]");
  EXPECT_EQ(w.wFreezeNext, 0u);
  EXPECT_TRUE(w.wStack.empty());
  EXPECT_EQ(common::show(w.wDummyNode), common::show(dummyNode<SplitClass, SplitReg>()));
  // Compares the handles, so the work set must hold the same model object and not an equal copy.
  EXPECT_EQ(w.wRegInfo, info);
  EXPECT_EQ(setup.identities.take("exhausted").first, 102);
  // The trace has two lines, and the order is part of the check: the graph, then the split
  // friends.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "initial interference graph " + common::show(w.wGraph));
  EXPECT_EQ(lines[1], "split-friends " + common::show(w.wSplitFriends));
  EXPECT_EQ(common::show(setup.initialGraph), common::show(w.wGraph));
}

TEST(SetUpAllocation, AUniversalNodeAloneHasNoNeighbours) {
  // The universal node interferes with the nodes that exist before it. With empty facts it has no
  // neighbours, and it must not list itself, so its squeeze is 0.
  const auto setup = setUpAllocation(pairInfo(), false, Supply({7}), keepNothing, {}, {}, noScratch,
                                     std::optional(PairClass::S), NodeFacts<PairClass>());
  ASSERT_EQ(setup.workSet.wGraph.size(), 1u);
  const Node<PairClass, PairReg>& u = *setup.workSet.wGraph.find(7);
  EXPECT_EQ(u.nRegClass, PairClass::S);
  EXPECT_TRUE(u.nNeighbors.empty());
  EXPECT_EQ(u.nSqueeze, 0);
  EXPECT_EQ(listOf(setup.workSet.wPseudos), (std::vector<std::int64_t>{7}));
  EXPECT_TRUE(drain(setup.identities, 0).second);
}

// Two interfering nodes of one-register classes, both fixed and register
// variables: both coloured with their register, no pseudo node left, and
// no register variable.
TEST(SetUpAllocation, FixedNodesAreColouredAndLeaveNoPseudos) {
  using enum PairClass;
  NodeFacts<PairClass> facts;
  // Neither class is split and no universal node is requested, so the empty supply passed below is
  // never drawn on.
  facts = facts.insert(1, {R0, {2}, {}}).insert(2, {R1, {1}, {}});
  const auto setup = setUpAllocation(pairInfo(), false, Supply({}), keepNothing, {1, 2}, {1, 2},
                                     noScratch, std::optional<PairClass>(), facts);
  const auto& w = setup.workSet;
  EXPECT_EQ(common::show(w.wGraph.find(1)->nColor), "Color r0");
  EXPECT_EQ(common::show(w.wGraph.find(2)->nColor), "Color r1");
  EXPECT_EQ(listOf(w.wPreColoreds), (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(w.wPseudos.empty());
  EXPECT_TRUE(w.wRegVars.empty());
}

// ---------------------------------------------------------------------------
// Derived work-set fields

TEST(DerivedWorkSetFields, SplitPartsOriginsAndRegisterVariables) {
  using enum PairClass;
  const SplitInfos<PairClass> one = SplitInfos<PairClass>().insert(10, {P, {{S, 11}, {S, 12}}});
  EXPECT_EQ(listOf(splitIntroduces(one)), (std::vector<std::int64_t>{11, 12}));
  EXPECT_EQ(common::show(splitsFullRC(one)), "fromList [(10,(P,10)),(11,(P,10)),(12,(P,10))]");
  // Node 10 brings in its parts 11 and 12, then the fixed set removes 12. A fixed part is dropped
  // while the rest of its group stays.
  EXPECT_EQ(listOf(initialRegVars(one, {10}, {12})), (std::vector<std::int64_t>{10, 11}));
  // Node 3 is not split and stands for itself; the fixed identities 12 and 4 are not among the
  // register variables, so removing them changes nothing.
  EXPECT_EQ(listOf(initialRegVars(one, {3}, {12, 4})), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(listOf(initialRegVars(SplitInfos<PairClass>(), {3, 4}, {4})),
            (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(splitIntroduces(SplitInfos<PairClass>()).empty());
  EXPECT_TRUE(splitsFullRC(SplitInfos<PairClass>()).empty());
  // Nodes 20 and 30 both claim part 40. The entry of the larger node wins, so 40 maps to (P, 30).
  const SplitInfos<PairClass> two =
      SplitInfos<PairClass>().insert(20, {S, {{R0, 40}}}).insert(30, {P, {{R1, 40}}});
  EXPECT_EQ(*splitsFullRC(two).find(40), std::make_pair(P, std::int64_t{30}));
}

// ---------------------------------------------------------------------------
// Random inputs

// A target under test: its model, its keys, and a split table written out
// by hand (class number -> the part classes).
template <typename K, typename R> struct Subject {
  std::shared_ptr<const RegInfo<K, R>> info;
  std::vector<K> keys;
  // Must agree with the split table inside info. It is kept apart so that the expected parts do
  // not come from the code under test. The first class in a list is the one the node itself takes.
  std::map<std::int64_t, std::vector<K>> splits;
  // Number of registers in each class; a count of one is what lets a fixed node take its register.
  std::map<K, std::size_t> registers;
};

// The facts of a random graph: 1-8 nodes with identities in [-6, 20],
// symmetric interference and moves without self-relations.
template <typename K, typename R>
NodeFacts<K> randomFacts(const Subject<K, R>& s, std::mt19937& rng) {
  // Shuffling and taking the first n entries gives distinct identities. All are below 100, where
  // the supply starts, so a fresh identity cannot clash with an original one.
  std::vector<std::int64_t> pool;
  for (std::int64_t k = -6; k <= 20; ++k)
    pool.push_back(k);
  // The standard does not fix how shuffle uses the generator, so a seed may give different graphs
  // with different standard libraries.
  std::shuffle(pool.begin(), pool.end(), rng);
  const std::size_t n = 1 + rng() % 8;
  std::map<std::int64_t, NodeFact<K>> facts;
  for (std::size_t i = 0; i < n; ++i)
    facts[pool[i]] = {s.keys[rng() % s.keys.size()], {}, {}};
  // The inner loop starts after a, so each unordered pair is visited once and no node is related
  // to itself.
  for (auto a = facts.begin(); a != facts.end(); ++a)
    for (auto b = std::next(a); b != facts.end(); ++b) {
      // A pair gets interference or a move, not both: about one in three interferes, and about one
      // in four of the rest is move-related. Both ends are updated to keep the relation symmetric.
      if (rng() % 3 == 0) {
        a->second.nbrs = a->second.nbrs.insert(b->first);
        b->second.nbrs = b->second.nbrs.insert(a->first);
      } else if (rng() % 4 == 0) {
        a->second.moves = a->second.moves.insert(b->first);
        b->second.moves = b->second.moves.insert(a->first);
      }
    }
  NodeFacts<K> out;
  for (const auto& [k, f] : facts)
    out = out.insert(k, f);
  return out;
}

// Keeps each identity with a chance of about one in three; the result may be empty.
IntSet randomSubset(const std::vector<std::int64_t>& from, std::mt19937& rng) {
  IntSet s;
  for (const std::int64_t k : from)
    if (rng() % 3 == 0)
      s = s.insert(k);
  return s;
}

// Runs the set-up on random inputs and checks the result against a direct
// computation: the parts handed out in descending order of the split
// nodes, each original relation widened to the split groups of its two
// ends, moves paired part by part, the universal node related to all; the
// squeeze against the graph's classes; and the work set's fields against
// their definitions.
template <typename K, typename R> void checkRandomSetUps(const Subject<K, R>& s, unsigned seeds) {
  for (unsigned seed = 0; seed < seeds; ++seed) {
    // A generator per seed makes a failing case repeatable without running the seeds before it.
    std::mt19937 rng(seed);
    const NodeFacts<K> facts = randomFacts(s, rng);
    std::vector<std::int64_t> ids;
    for (const auto& [k, f] : facts)
      ids.push_back(k);
    // The three sets are drawn independently, so one node can be fixed, a register variable and
    // scratch at once, which exercises the precedence between them.
    const IntSet fixed = randomSubset(ids, rng);
    const IntSet regVars = randomSubset(ids, rng);
    const IntSet scratch = randomSubset(ids, rng);
    // Stays empty in about half the runs. The loop that picks a class ends because the subject's
    // keys include at least one class that is not split; a subject with only split classes would
    // make it spin forever.
    std::optional<K> universal;
    // The universal node is made after splitting, so its class is one that
    // the class trees hold: not a split class.
    if (rng() % 2 == 0)
      do
        universal = s.keys[rng() % s.keys.size()];
      while (s.splits.contains(keyNumber(*universal)));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", facts " + common::show(facts.size()));

    const auto setup = setUpAllocation(
        s.info, false, Supply::from(100), keepNothing, fixed, regVars,
        [&scratch](std::int64_t k) { return scratch.contains(k); }, universal, facts);
    const auto& w = setup.workSet;

    // The expected parts and groups.
    std::map<std::int64_t, std::vector<std::pair<K, std::int64_t>>> parts;
    // Collects every identity the graph should hold with its class after splitting. Parts and the
    // universal node are added as they are worked out, so its final size is the expected node
    // count.
    std::map<std::int64_t, K> classOf;
    // Mirrors the supply given to setUpAllocation and has to start at the same number.
    std::int64_t next = 100;
    // Walks from the largest identity down, as splitNodes does. If nodes 3 and 7 both split in
    // two, 7 gets part 100 and 3 gets 101; walking upwards would swap them.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      const K rc = facts.find(*it)->rc;
      classOf[*it] = rc;
      const auto split = s.splits.find(keyNumber(rc));
      if (split == s.splits.end())
        continue;
      // The node keeps its identity and takes the first part class, so fresh identities begin with
      // the class at index 1.
      classOf[*it] = split->second.front();
      auto& list = parts[*it];
      for (std::size_t i = 1; i < split->second.size(); ++i) {
        list.emplace_back(split->second[i], next);
        // Advances only after the list entry above has used the number, so both records name the
        // same identity.
        classOf[next++] = split->second[i];
      }
    }
    // The node itself followed by its parts; for an unsplit node the group is just that node.
    const auto group = [&](std::int64_t k) {
      std::vector<std::int64_t> g{k};
      if (const auto p = parts.find(k); p != parts.end())
        for (const auto& [c, id] : p->second)
          g.push_back(id);
      return g;
    };
    std::map<std::int64_t, std::set<std::int64_t>> nbrs, moves;
    // Creates an empty set for every node. Without this an isolated node would have no key in
    // nbrs, and the loop that adds the universal node would miss it.
    for (const auto& [k, c] : classOf) {
      (void)nbrs[k];
      (void)moves[k];
    }
    for (const auto& [a, f] : facts) {
      // Every part of a is linked to every part of b. If 9 has part 100 and 5 has part 101, their
      // interference becomes all four pairs between {9, 100} and {5, 101}. The facts list the
      // relation at both ends, so the other direction follows when b is visited. Parts of one node
      // are not linked to each other.
      for (const std::int64_t b : f.nbrs)
        for (const std::int64_t x : group(a))
          for (const std::int64_t y : group(b))
            nbrs[x].insert(y);
      // The original nodes keep their move, and further parts are paired by index up to the
      // shorter list. If only one end is split, nothing is added.
      for (const std::int64_t b : f.moves) {
        moves[a].insert(b);
        if (parts.contains(a) && parts.contains(b))
          for (std::size_t i = 0; i < std::min(parts[a].size(), parts[b].size()); ++i)
            moves[parts[a][i].second].insert(parts[b][i].second);
      }
    }
    if (universal) {
      // Drawn after all parts, so the universal node takes the number that follows the last part.
      const std::int64_t u = next;
      std::set<std::int64_t> all;
      for (auto& [k, n] : nbrs) {
        n.insert(u);
        all.insert(k);
      }
      // Stored after the loop; an entry made earlier would be visited as well and make the node
      // its own neighbour.
      nbrs[u] = all;
      (void)moves[u];
      classOf[u] = *universal;
    }

    // Every identity distinct: the graph holds exactly the expected nodes.
    ASSERT_EQ(w.wGraph.size(), classOf.size());
    for (const auto& [k, node] : w.wGraph) {
      ASSERT_TRUE(classOf.contains(k)) << k;
      EXPECT_EQ(node.nIdentity, k);
      EXPECT_EQ(node.nRegClass, classOf[k]) << k;
      EXPECT_EQ(std::set<std::int64_t>(node.nNeighbors.begin(), node.nNeighbors.end()), nbrs[k])
          << k;
      EXPECT_EQ(std::set<std::int64_t>(node.nMoveRelated.begin(), node.nMoveRelated.end()),
                moves[k])
          << k;
      for (const std::int64_t b : node.nNeighbors) {
        ASSERT_TRUE(w.wGraph.contains(b)) << k << " lists " << b;
        EXPECT_TRUE(w.wGraph.find(b)->nNeighbors.contains(k)) << b << " misses " << k;
      }
      EXPECT_TRUE(node.nCoalescedWith.empty());
      EXPECT_TRUE(node.nSiblings.empty());
      // Recomputes the squeeze from the finished graph. The stored value must match it, so it has
      // to account for the classes after splitting and for the universal node.
      const Node<K, R> fresh = refreshNodeSqueeze(*s.info, w.wGraph, node);
      EXPECT_EQ(node.nSqueeze, fresh.nSqueeze) << k;
      EXPECT_EQ(node.nRawSqueezeMap, fresh.nRawSqueezeMap) << k;

      // The first colour and the partition into precoloured and pseudo nodes.
      const std::size_t regs = s.registers.at(node.nRegClass);
      // The register count is that of the class after splitting, so a fixed node of a split class
      // is judged by its first part class. Scratch is considered only when fixing did not apply.
      const bool isFixed = fixed.contains(k) && regs == 1;
      const bool isScratch = !isFixed && scratch.contains(k);
      EXPECT_EQ(std::holds_alternative<Colored<R>>(node.nColor), isFixed) << k;
      EXPECT_EQ(std::holds_alternative<ColorScratch<R>>(node.nColor), isScratch) << k;
      EXPECT_EQ(w.wPreColoreds.contains(k), isFixed || isScratch) << k;
      // For two booleans, not equal means exactly one is true: a node is either pseudo or
      // precoloured.
      EXPECT_NE(w.wPseudos.contains(k), w.wPreColoreds.contains(k)) << k;
    }
    EXPECT_EQ(w.wPseudos.size() + w.wPreColoreds.size(), w.wGraph.size());

    // Split parts: nodes of their part classes, and the derived fields.
    EXPECT_EQ(w.wSplitFriends.size(), parts.size());
    // Starts from the requested register variables; the loop adds the parts of those that were
    // split.
    std::set<std::int64_t> introduced, expectedRegVars(regVars.begin(), regVars.end());
    for (const auto& [k, list] : parts) {
      const SplitInfo<K>* info = w.wSplitFriends.find(k);
      ASSERT_NE(info, nullptr) << k;
      EXPECT_EQ(info->splitRegClass, facts.find(k)->rc);
      EXPECT_EQ(info->splits, list) << k;
      EXPECT_EQ(*w.wSplitsFullRC.find(k), std::make_pair(info->splitRegClass, k));
      for (const auto& [c, id] : list) {
        EXPECT_EQ(w.wGraph.find(id)->nRegClass, c);
        EXPECT_EQ(*w.wSplitsFullRC.find(id), std::make_pair(info->splitRegClass, k));
        introduced.insert(id);
        if (regVars.contains(k))
          expectedRegVars.insert(id);
      }
    }
    // One entry for each split node and one for each part: two nodes split in two give four
    // entries.
    EXPECT_EQ(w.wSplitsFullRC.size(), parts.size() + introduced.size());
    EXPECT_EQ(std::set<std::int64_t>(w.wSplitIntroduces.begin(), w.wSplitIntroduces.end()),
              introduced);
    // The fixed set holds original identities only, so the parts of a fixed register variable stay
    // in the expected set.
    for (const std::int64_t k : fixed)
      expectedRegVars.erase(k);
    EXPECT_EQ(std::set<std::int64_t>(w.wRegVars.begin(), w.wRegVars.end()), expectedRegVars);
    // next was read but not advanced for the universal node, hence the extra one when it exists.
    EXPECT_EQ(setup.identities.take("exhausted").first, universal ? next + 1 : next);
  }
}

TEST(SetUpAllocation, RandomInputsOnThePairTargetWithPSplitIntoSingles) {
  using enum PairClass;
  // A P node becomes an S node and gains a second S node. The four R classes have one register
  // each, so fixed nodes do get coloured on this target.
  Subject<PairClass, PairReg> s{newRegisterInfo<PairClass, PairReg>(PairTarget::registers(),
                                                                    PairTarget::classDefs(), {}, {},
                                                                    splitPInto({S, S})),
                                {S, P, R0, R1, R2, R3},
                                {{keyNumber(P), {S, S}}},
                                {{S, 4}, {P, 2}, {R0, 1}, {R1, 1}, {R2, 1}, {R3, 1}}};
  checkRandomSetUps(s, 500);
}

TEST(SetUpAllocation, RandomInputsOnTheSplitTarget) {
  using enum SplitClass;
  // Every class here has two registers, so a fixed node is not given a register colour; being
  // fixed still removes it from the register variables.
  Subject<SplitClass, SplitReg> s{
      splitInfo(), {W, L, H}, {{keyNumber(W), {L, H}}}, {{W, 2}, {L, 2}, {H, 2}}};
  checkRandomSetUps(s, 500);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::setup_test
