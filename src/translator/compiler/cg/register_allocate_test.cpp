/*
 * Tests the register allocator from its smallest pieces up to whole runs. The first tests take
 * single identities and classes, the next drive the main loop with real phases or with stubs that
 * record their calls, and the later ones compare whole outcomes with exact text. Hand-written
 * tables become facts through one helper, which then feed either a first work set for the loop or
 * a complete allocator input. Trace output is read through a scoped sink, which has to exist
 * before the traced call starts. The random tests have no expected text: a separate verifier
 * judges each outcome, and the seed is printed with a failure so that it can be replayed. The last
 * test draws a coloured graph with Graphviz and compares the counts it reports.
 */
#include "translator/compiler/cg/register_allocate.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/graphviz_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra::allocate_test {
namespace {

using namespace test_targets;
using PWork = WorkSet<PairClass, PairReg, std::monostate, std::monostate>;
using PPhase = Phase<PairClass, PairReg, std::monostate, std::monostate>;

// Answers no for every identity, so neither the work sets nor the inputs built from it contain a
// scratch value.
const ScratchTest noScratch = [](std::int64_t) { return false; };

// The facts of nodes of PairTarget: identity, class, neighbours, moves.
NodeFacts<PairClass>
pairFacts(const std::vector<std::tuple<std::int64_t, PairClass, IntSet, IntSet>>& nodes) {
  // Edges are taken as written and not mirrored: if row 1 names 2 as a neighbour or move partner,
  // row 2 has to name 1 as well, as the tables below do.
  NodeFacts<PairClass> facts;
  // The map's insert returns a new map and leaves the old one as it was, so the result must be
  // assigned back.
  for (const auto& [k, c, nbrs, moves] : nodes)
    facts = facts.insert(k, {c, nbrs, moves});
  return facts;
}

// Copies the set into a vector so that a test can compare it with a literal list or show it in a
// message.
std::vector<std::int64_t> listOf(const IntSet& s) { return {s.begin(), s.end()}; }

// Reads the stack from its front, where the latest batch lies. A batch [2,3,4,5] followed by [1]
// therefore reads 1, 2, 3, 4, 5.
std::vector<std::int64_t> stackIdentities(const PWork& w) {
  std::vector<std::int64_t> ids;
  for (const auto& n : w.wStack)
    ids.push_back(n.nIdentity);
  return ids;
}

// The first work set of the facts on PairTarget.
PWork firstWorkSet(const NodeFacts<PairClass>& facts, bool traceOn = false,
                   const IntSet& preAssigned = {}, const IntSet& registerVariables = {}) {
  // New identities start at 1000, well clear of the small ones in the tables, so a node made
  // during set-up cannot be mistaken for one of theirs. Only the work set of the result is kept.
  // With tracing on, the tests clear the captured lines after this call, so that they compare only
  // what the loop writes.
  return setUpAllocation(modelOf<PairTarget>(), traceOn, Supply::from(1000), keepLower(),
                         preAssigned, registerVariables, noScratch, std::optional<PairClass>(),
                         facts)
      .workSet;
}

// The lines written to the diagnostic sink while it lives.
struct Lines {
  // Declared before the sink on purpose: members are destroyed in reverse order, so the sink goes
  // first and its callback cannot append to a dead vector. The callback holds the address of this
  // object, which therefore has to stay where it was built.
  std::vector<std::string> lines;
  common::ScopedDiagnosticSink sink{[this](std::string_view line) { lines.emplace_back(line); }};
};

// ---------------------------------------------------------------------------
// The input's defaults

TEST(IdentitySupplyOf, StartsAboveTheLargestPseudoRegisterAndAboveZero) {
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // The first identity is one more than the larger of zero and the largest key. So {-5, 3} gives
  // 4, while {-7, -2} gives 1 and not -1. The last row reaches the largest 64-bit value, which can
  // still be handed out.
  const struct {
    std::vector<std::int64_t> identities;
    std::int64_t first;
  } cases[] = {{{}, 1}, {{-5, 3}, 4}, {{-7, -2}, 1}, {{0}, 1}, {{top - 1}, top}};
  for (const auto& c : cases) {
    NodeFacts<PairClass> facts;
    for (const std::int64_t k : c.identities)
      facts = facts.insert(k, {PairClass::S, {}, {}});
    EXPECT_EQ(identitySupplyOf(std::nullopt, facts).take("exhausted").first, c.first)
        << common::show(c.identities);
  }
}

TEST(IdentitySupplyOf, IsEmptyAboveTheLargestIdentityAndTheGivenSupplyWhenThereIsOne) {
  // With the largest 64-bit value already in use, one more would overflow, so the supply has to be
  // empty and taking from it has to throw.
  const NodeFacts<PairClass> facts = NodeFacts<PairClass>().insert(
      std::numeric_limits<std::int64_t>::max(), {PairClass::S, {}, {}});
  EXPECT_THROW((void)identitySupplyOf(std::nullopt, facts).take("identity supply exhausted"),
               common::MyException);
  // A supply that is given wins over the facts, even though these hold the largest identity. It
  // hands out its list in the order written, so 7 comes before 3.
  EXPECT_EQ(identitySupplyOf(std::optional(Supply({7, 3})), facts).take("exhausted").first, 7);
}

TEST(ExtraNodeClass, IsTheClassOfTheFirstAlternativeOnly) {
  // A request can lack a class in two ways, by an extra node with an empty class or by the other
  // alternative, and both must give no class.
  EXPECT_EQ(extraNodeClass<PairClass>(ExtraNode<PairClass>{PairClass::P}), PairClass::P);
  EXPECT_EQ(extraNodeClass<PairClass>(ExtraNode<PairClass>{std::nullopt}), std::nullopt);
  EXPECT_EQ(extraNodeClass<PairClass>(NoExtraNode{}), std::nullopt);
}

// ---------------------------------------------------------------------------
// The main loop

TEST(AllocationLoop, EndsAtOnceWithoutPseudoRegisters) {
  using enum PairClass;
  // Nothing at all, and three one-register nodes fixed to their register.
  const NodeFacts<PairClass> fixed =
      pairFacts({{1, R0, {2, 3}, {}}, {2, R1, {1, 3}, {}}, {3, R2, {1, 2}, {}}});
  // In the second pair the graph is not empty, but its three nodes are all fixed, so none of them
  // is left to be stacked.
  for (const auto& [facts, preAssigned] :
       {std::pair{NodeFacts<PairClass>(), IntSet()}, std::pair{fixed, IntSet{1, 2, 3}}}) {
    // The counter is captured by reference because the same stub is passed as all three phases,
    // and the copies must add to one total.
    int calls = 0;
    const PPhase counted = [&calls](const PWork& w) {
      ++calls;
      return StepResult<PairClass, PairReg, std::monostate, std::monostate>{true, w};
    };
    const PWork first = firstWorkSet(facts, false, preAssigned);
    const auto end = allocationLoop(first, {counted, counted, counted});
    EXPECT_TRUE(end.allStacked);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(end.workSet.wStack.empty());
    // Ending at once must not drop the fixed nodes: they stay in the graph, none of them on the
    // stack.
    EXPECT_EQ(end.workSet.wGraph.size(), facts.size());
  }
}

// Node 1 of S interferes with 2-5 of S, which form no other interference:
// the leaves are stacked first, and the re-check then finds node 1.
TEST(AllocationLoop, StacksWholeBatchesAndRechecksTheNodesTheyChanged) {
  using enum PairClass;
  // S has four registers, so node 1 with its four neighbours cannot be stacked at first, while a
  // leaf with one neighbour can. Once the leaves are gone node 1 has no neighbour left, and it is
  // found only if the loop looks again at the nodes that a batch changed.
  const NodeFacts<PairClass> facts = pairFacts({{1, S, {2, 3, 4, 5}, {}},
                                                {2, S, {1}, {}},
                                                {3, S, {1}, {}},
                                                {4, S, {1}, {}},
                                                {5, S, {1}, {}}});
  Lines out;
  const PWork first = firstWorkSet(facts, true);
  // Drops what the set-up traced, leaving the loop's own lines to compare.
  out.lines.clear();
  const auto end = allocationLoop(
      first, allocatorPhases<PairClass, PairReg, std::monostate, std::monostate>({}));
  EXPECT_TRUE(end.allStacked);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Stacking [2,3,4,5]", "Stacking [1]"}));
  // The second batch lies in front of the first, and within a batch the order of the trace line is
  // kept.
  EXPECT_EQ(stackIdentities(end.workSet), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(end.workSet.wGraph.empty());
}

// Two interfering nodes of the one-register class R0 can neither be stacked
// nor spilled (they hold register variables): every phase fails.
TEST(AllocationLoop, EndsWithThePseudoRegistersLeftWhenNoPhaseMakesProgress) {
  using enum PairClass;
  const NodeFacts<PairClass> facts = pairFacts({{1, R0, {2}, {}}, {2, R0, {1}, {}}});
  // The last argument makes both nodes register variables, which rules out the potential spill as
  // a way forward.
  const PWork first = firstWorkSet(facts, false, {}, {1, 2});
  const auto end = allocationLoop(
      first, allocatorPhases<PairClass, PairReg, std::monostate, std::monostate>({}));
  EXPECT_FALSE(end.allStacked);
  EXPECT_EQ(listOf(end.workSet.wPseudos), (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(end.workSet.wStack.empty());
}

// A phase without progress returns a work set that has lost its graph and
// its pseudo registers; the next phase is given the one before it.
TEST(AllocationLoop, DiscardsTheWorkSetOfAPhaseWithoutProgress) {
  using enum PairClass;
  // Two nodes that compete for the single register of R0 cannot be simplified, so the loop is
  // forced to ask the phases.
  const NodeFacts<PairClass> facts = pairFacts({{1, R0, {2}, {}}, {2, R0, {1}, {}}});
  std::vector<std::string> calls;
  // Takes the work set by value so that it can empty its own copy before reporting no progress.
  const PPhase emptying = [&calls](PWork w) {
    calls.push_back("emptying");
    w.wGraph = {};
    w.wPseudos = {};
    return StepResult<PairClass, PairReg, std::monostate, std::monostate>{false, std::move(w)};
  };
  const PPhase looking = [&calls](const PWork& w) {
    calls.push_back("looking at " + common::show(listOf(w.wPseudos)));
    return StepResult<PairClass, PairReg, std::monostate, std::monostate>{false, w};
  };
  const auto end = allocationLoop(firstWorkSet(facts), {emptying, looking});
  // Had the loop adopted the emptied set, the second phase would have seen [] here instead of
  // [1,2].
  EXPECT_EQ(calls, (std::vector<std::string>{"emptying", "looking at [1,2]"}));
  EXPECT_FALSE(end.allStacked);
  EXPECT_EQ(end.workSet.wGraph.size(), 2u);
}

// After a phase with progress the loop simplifies and tries the phases
// again from the first.
TEST(AllocationLoop, StartsThePhasesAgainFromTheFirstAfterProgress) {
  using enum PairClass;
  // The stubs return the work set unchanged and neither node can be stacked, so progress alone
  // decides which phase is called next.
  const NodeFacts<PairClass> facts = pairFacts({{1, R0, {2}, {}}, {2, R0, {1}, {}}});
  std::vector<std::string> calls;
  const PPhase never = [&calls](const PWork& w) {
    calls.push_back("first");
    return StepResult<PairClass, PairReg, std::monostate, std::monostate>{false, w};
  };
  const PPhase once = [&calls](const PWork& w) {
    calls.push_back("second");
    // The test runs after the push, so the first call sees a size of 2 and reports progress, and
    // the second sees 4 and reports none. That second answer, with no phase left to try, ends the
    // loop.
    return StepResult<PairClass, PairReg, std::monostate, std::monostate>{calls.size() < 3, w};
  };
  (void)allocationLoop(firstWorkSet(facts), {never, once});
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first", "second"}));
}

// The phases in their places: a move is coalesced, and of five nodes of S
// that all interfere one is spilled before the rest can be stacked.
TEST(AllocationLoop, RunsCoalescingAndThePotentialSpill) {
  using enum PairClass;
  {
    // The two nodes share a move and do not interfere. The policy keeps the lower identity, so 2
    // is merged into 1 and only 1 is left to stack.
    const NodeFacts<PairClass> facts = pairFacts({{1, S, {}, {2}}, {2, S, {}, {1}}});
    Lines out;
    const PWork first = firstWorkSet(facts, true);
    out.lines.clear();
    const auto end = allocationLoop(
        first, allocatorPhases<PairClass, PairReg, std::monostate, std::monostate>({}));
    EXPECT_TRUE(end.allStacked);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"Coalesce 1 with [2]", "Stacking [1]"}));
  }
  {
    NodeFacts<PairClass> facts;
    IntMap<SpillConflicts> conflicts;
    for (std::int64_t k = 1; k <= 5; ++k) {
      // Gives each node the other four as neighbours. With four registers in S, none of the five
      // can be stacked until one has been taken out.
      facts = facts.insert(k, {S, difference(IntSet{1, 2, 3, 4, 5}, IntSet{k}), {}});
      // Every node gets a record, with no neighbours in it, so that the spill phase finds one for
      // whichever node it picks.
      conflicts = conflicts.insert(k, SpillConflicts{{}, {}, {}, {}, {}, {false}});
    }
    const auto end = allocationLoop(
        firstWorkSet(facts),
        allocatorPhases<PairClass, PairReg, std::monostate, std::monostate>(conflicts));
    EXPECT_TRUE(end.allStacked);
    ASSERT_EQ(end.workSet.wStack.size(), 5u);
    int spilled = 0;
    for (const auto& n : end.workSet.wStack)
      spilled += std::holds_alternative<Spilled>(n.nColor) ? 1 : 0;
    EXPECT_EQ(spilled, 1);
    // The back of the stack holds what was put there first. The spilled node must lie there,
    // because the other four drop to three neighbours and become stackable only after it has left.
    EXPECT_TRUE(std::holds_alternative<Spilled>(end.workSet.wStack.back().nColor));
  }
}

// ---------------------------------------------------------------------------
// Whole allocations

using POutcome = RegAllocOutcome<PairClass, PairReg, SpillInfo<PairReg>>;
using PAllocation = Allocation<PairReg, SpillInfo<PairReg>>;

// The allocator's input for the facts on PairTarget, with nothing else.
RegisterAllocateInput<PairClass, PairReg> pairInput(NodeFacts<PairClass> facts) {
  // The fields are set by position, so this list has to follow their order in the struct. The
  // empty supply lets new identities start just above the largest in the facts. Tests that need
  // anything else overwrite the field by name afterwards.
  return {modelOf<PairTarget>(),
          false,
          {},
          narrowerClasses<PairTarget>(),
          {},
          {},
          std::nullopt,
          keepLower(),
          {},
          {},
          noScratch,
          NoExtraNode{},
          std::move(facts)};
}

// The inner quotation marks belong to the expected text: the label is traced in its quoted form,
// directly followed by the graph.
const std::string emptyGraphLine = "\"Interference graph \"fromList []";

TEST(RegisterAllocate, GivesAnEmptyAllocationForNoPseudoRegisters) {
  Lines out;
  auto input = pairInput({});
  // Even with no nodes the trace has its three lines, which fixes their order: the initial graph,
  // the split friends, then the graph being coloured.
  input.traceOn = true;
  const POutcome outcome = registerAllocate(input);
  ASSERT_TRUE(std::holds_alternative<PAllocation>(outcome));
  EXPECT_EQ(std::get<PAllocation>(outcome), PAllocation{});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"initial interference graph fromList []",
                                                 "split-friends fromList []", emptyGraphLine}));
}

// Fixed one-register nodes start coloured and no phase runs; two of them on
// one register collide, and the outcome is a failed colouring.
TEST(RegisterAllocate, KeepsTheColoursOfFixedNodesUnlessTheyCollide) {
  using enum PairClass;
  // In the first row 1 and 3 share r0, which is allowed because they do not interfere. In the
  // second the two nodes on r0 do interfere.
  const struct {
    NodeFacts<PairClass> facts;
    std::string outcome;
  } cases[] = {
      {pairFacts({{1, R0, {2}, {}}, {2, R1, {1}, {}}, {3, R0, {}, {}}}),
       "Allocation {coloring = fromList [(1,Color r0),(2,Color r1),(3,Color r0)], spills = "
       "fromList [], fills = fromList [], spillByReorder = fromList []}"},
      {pairFacts({{1, R0, {2}, {}}, {2, R0, {1}, {}}}), "ColoringFailed [1,2]"},
  };
  for (const auto& c : cases) {
    Lines out;
    auto input = pairInput(c.facts);
    // Fixes every node of the row by passing all the keys of its facts.
    input.preAssigned = keysSet(c.facts);
    input.traceOn = true;
    const POutcome outcome = registerAllocate(input);
    const std::string text = common::show(outcome);
    // Only the start is compared, because the text of a failed colouring goes on after the list of
    // identities.
    EXPECT_EQ(text.substr(0, c.outcome.size()), c.outcome);
    ASSERT_GE(out.lines.size(), 2u);
    // The first two lines come from the set-up. If what follows consists of graph lines alone,
    // nothing was stacked, coalesced or spilled.
    for (std::size_t i = 2; i < out.lines.size(); ++i)
      EXPECT_EQ(out.lines[i].rfind("\"Interference graph ", 0), 0u) << out.lines[i];
  }
}

TEST(RegisterAllocate, WritesNothingWithTracingOff) {
  // A fixed seed gives the same generator sequence on every run. The draw returns an index below
  // n, so n has to be at least 1, since n - 1 would wrap around at zero.
  std::mt19937_64 random(7);
  const Draw draw = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto f = randomFunction<PairTarget>(draw, {60, 60, 20});
  Lines out;
  (void)registerAllocate(inputOf<PairTarget>(f));
  EXPECT_TRUE(out.lines.empty());
}

// With the supply empty no identity can be taken: a request without a
// class, or the other alternative, adds no node and takes none.
TEST(RegisterAllocate, AddsNoNodeForARequestWithoutClass) {
  using enum PairClass;
  for (const ExtraNodeRequest<PairClass>& request :
       {ExtraNodeRequest<PairClass>(NoExtraNode{}),
        ExtraNodeRequest<PairClass>(ExtraNode<PairClass>{std::nullopt})}) {
    auto input = pairInput(pairFacts({{1, S, {2}, {}}, {2, S, {1}, {}}}));
    // Makes a mistake visible: taking an identity from the empty supply would throw instead of
    // quietly adding a node.
    input.identitySupply = Supply({});
    input.extraNodeRequest = request;
    const POutcome outcome = registerAllocate(input);
    ASSERT_TRUE(std::holds_alternative<PAllocation>(outcome));
    EXPECT_EQ(listOf(keysSet(std::get<PAllocation>(outcome).coloring)),
              (std::vector<std::int64_t>{1, 2}));
  }
  auto input = pairInput(pairFacts({{1, S, {2}, {}}, {2, S, {1}, {}}}));
  // The opposite case, where a class is given and one identity is available. The extra node takes
  // 9 and r0, the only register of its class, and as it is live beside both values they have to
  // move to r1 and r2.
  input.identitySupply = Supply({9});
  input.extraNodeRequest = ExtraNode<PairClass>{R0};
  const POutcome outcome = registerAllocate(input);
  EXPECT_EQ(common::show(std::get<PAllocation>(outcome).coloring),
            "fromList [(1,Color r1),(2,Color r2),(9,Color r0)]");
}

// Two interfering register variables of one-register class R0: nothing can
// be stacked or spilled, so the outcome names both before any select.
TEST(RegisterAllocate, FailsWithThePseudoRegistersWhenNoPhaseMakesProgress) {
  using enum PairClass;
  Lines out;
  // Node 3 has no neighbours, so it can be stacked before the loop gets stuck on the other two.
  auto input = pairInput(pairFacts({{1, R0, {2}, {}}, {2, R0, {1}, {}}, {3, S, {}, {}}}));
  input.registerVariables = {1, 2};
  input.traceOn = true;
  const POutcome outcome = registerAllocate(input);
  ASSERT_TRUE((std::holds_alternative<ColoringFailed<PairClass, PairReg>>(outcome)));
  const auto& failed = std::get<ColoringFailed<PairClass, PairReg>>(outcome);
  EXPECT_EQ(failed.identities, (std::vector<std::int64_t>{1, 2}));
  // The failed graph holds only the nodes that were left over, while the held graph still has all
  // three, including the stacked node 3.
  EXPECT_EQ(listOf(keysSet(failed.failedGraph)), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(failed.heldGraph.size(), 3u);
  // The first two lines are compared with themselves, so only the count and the last line matter:
  // after node 3 is stacked, nothing more is traced.
  EXPECT_EQ(out.lines, (std::vector<std::string>{out.lines[0], out.lines[1], "Stacking [3]"}));
}

// A split value, its part, the extra node and a value kept in a register
// each have an identity of their own, distinct from every pseudo register.
TEST(RegisterAllocate, NeverGivesOneIdentityTwice) {
  using enum SplitClass;
  NodeFacts<SplitClass> facts;
  // The largest key is 3, so new identities start at 4. Splitting the W value 1 takes 4 for its
  // second part, and the extra node then takes 5. Both parts of the test depend on this order.
  facts = facts.insert(1, {W, {2}, {}}).insert(2, {L, {1}, {}}).insert(3, {H, {}, {}});
  RegisterAllocateInput<SplitClass, SplitReg> input{modelOf<SplitTarget>(),
                                                    false,
                                                    {},
                                                    narrowerClasses<SplitTarget>(),
                                                    {},
                                                    {},
                                                    std::nullopt,
                                                    keepLower(),
                                                    {},
                                                    {},
                                                    noScratch,
                                                    ExtraNode<SplitClass>{H},
                                                    facts};
  const auto outcome = registerAllocate(input);
  ASSERT_TRUE((std::holds_alternative<Allocation<SplitReg, SpillInfo<SplitReg>>>(outcome)));
  const auto defs = SplitTarget::classDefs();
  const IntMap<SpillConflicts> none;
  // The final 5 tells the verifier which identity in the outcome is the extra node, since the
  // facts do not list it.
  const allocation_verifier::AllocationInput<SplitClass, SplitReg> check{defs, facts, none, 5};
  EXPECT_EQ(allocation_verifier::verifyOutcome(check, outcome), std::vector<std::string>{});
  // 1 is the split value (its part took 4), 5 the extra node.
  EXPECT_EQ(listOf(keysSet(std::get<0>(outcome).coloring)),
            (std::vector<std::int64_t>{1, 2, 3, 5}));
}

// ---------------------------------------------------------------------------
// Random functions, checked by the verifier

template <typename T> void allocateRandomFunctions(std::uint64_t firstSeed, std::uint64_t seeds) {
  const auto defs = T::classDefs();
  // Each seed starts a fresh generator, so a function depends on its own seed and not on those
  // before it. To replay a failure, call this with that seed as the first and a count of 1.
  for (std::uint64_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
    std::mt19937_64 random(seed);
    const Draw draw = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    Shape shape;
    shape.splitValues = true;
    const auto f = randomFunction<T>(draw, shape);
    // The verifier is given the function's own facts rather than anything the allocator derived,
    // so a mistake in the allocator's view of them cannot hide itself.
    const allocation_verifier::AllocationInput<typename T::Key, typename T::Reg> check{
        defs, f.pseudoInfo, f.spillConflicts, extraNodeIdentity<T>(f), f.scratch};
    std::vector<std::string> faults;
    try {
      const auto outcome = registerAllocate(inputOf<T>(f));
      faults = allocation_verifier::verifyOutcome(check, outcome);
      // A failed colouring can be a correct answer, so the verifier alone cannot settle it. The
      // further check reports a fault where the function could have been coloured.
      if (std::holds_alternative<ColoringFailed<typename T::Key, typename T::Reg>>(outcome))
        for (std::string& fault : colourableFunctionFaults<T>(f))
          faults.push_back(std::move(fault));
    } catch (const common::MyException& e) {
      // An internal error is turned into a fault so that it is reported with its seed and function
      // instead of ending the test without them.
      faults.push_back(std::string("internal error: ") + e.what());
    }
    // The assertion returns from this helper at the first bad seed, so later seeds are not tried
    // and only one function is printed.
    ASSERT_TRUE(faults.empty()) << "seed " << seed << ": " << common::show(faults)
                                << "\nthe function:\n"
                                << caseText(f);
  }
}

TEST(RegisterAllocate, AllocatesRandomFunctionsOnThePairTarget) {
  allocateRandomFunctions<PairTarget>(1, 1000);
}

TEST(RegisterAllocate, AllocatesRandomFunctionsOnTheSplitTarget) {
  allocateRandomFunctions<SplitTarget>(1, 1000);
}

// Functions of nothing but classes, interferences and moves: each one that
// a greedy simplification proves colourable ends in an allocation, however
// its moves are coalesced.
template <typename T> void allocateColourableFunctions(std::uint64_t seeds) {
  // Seeds run from 1 to the given count, inclusive.
  for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
    std::mt19937_64 random(seed);
    const Draw draw = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // Removing the other constraints matters for the claim being tested: a greedy proof looks at
    // interference and classes only, so it would say nothing about a function that is also bound
    // by fixed or scratch values.
    const auto f = unconstrained(randomFunction<T>(draw, {2, 40, 8}));
    std::vector<std::string> faults;
    try {
      // The allocator is not called in this loop directly. The check takes the whole function and
      // returns the faults, and an empty list lets the seed pass.
      faults = colourableFunctionFaults<T>(f);
    } catch (const common::MyException& e) {
      faults.push_back(std::string("internal error: ") + e.what());
    }
    ASSERT_TRUE(faults.empty()) << "seed " << seed << ": " << common::show(faults)
                                << "\nthe function:\n"
                                << caseText(f);
  }
}

TEST(RegisterAllocate, AllocatesEveryFunctionAGreedySimplificationColoursOnThePairTarget) {
  allocateColourableFunctions<PairTarget>(2000);
}

TEST(RegisterAllocate, AllocatesEveryFunctionAGreedySimplificationColoursOnTheSplitTarget) {
  allocateColourableFunctions<SplitTarget>(2000);
}

// ---------------------------------------------------------------------------
// A colouring drawn by Graphviz

TEST(RegisterAllocate, DrawsAColouringWithGraphviz) {
  // The first function of 20 nodes that the allocator colours.
  RandomFunction<PairClass> f;
  std::optional<POutcome> outcome;
  // The outcome starts empty, so at least one function is drawn. Seeds are tried in turn until one
  // ends in an allocation, and because the function is declared outside the loop, it is the one
  // that belongs to the final outcome.
  for (std::uint64_t seed = 1; !outcome || !std::holds_alternative<PAllocation>(*outcome); ++seed) {
    std::mt19937_64 random(seed);
    const Draw draw = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    f = randomFunction<PairTarget>(draw, {20, 20, 6});
    outcome = registerAllocate(inputOf<PairTarget>(f));
  }
  const auto& coloring = std::get<PAllocation>(*outcome).coloring;
  // Indexed by the numeric value of the register, so a register added to PairReg needs a colour
  // here too.
  const char* const palette[] = {"red", "green", "blue", "orange", "purple", "brown"};
  graphviz_test::Graph dot;
  std::size_t edges = 0;
  for (const auto& [k, fact] : f.pseudoInfo) {
    // The result of find is used without a check, which relies on an allocation having an entry
    // for every pseudo register of the function. An extra node is not drawn, as only the
    // function's own facts are walked.
    const Color<PairReg>& color = *coloring.find(k);
    const auto* reg = std::get_if<Colored<PairReg>>(&color);
    // A node whose entry is not a register is drawn in black, so it stands out from the coloured
    // ones.
    dot.vertices.push_back({std::to_string(k), std::to_string(k) + ": " + common::show(color),
                            reg ? palette[static_cast<std::size_t>(reg->reg)] : "black"});
    // An interference is listed by both of its nodes, so it is drawn only from the lower one: the
    // edge between 1 and 2 is added at 1 and skipped at 2.
    for (const std::int64_t n : fact.nbrs)
      if (n > k) {
        dot.edges.push_back({std::to_string(k), std::to_string(n)});
        ++edges;
      }
  }
  const graphviz_test::Drawing drawing = graphviz_test::drawWithDot(dot);
  EXPECT_EQ(drawing.status, 0);
  // Graphviz creates a vertex for an edge end that was not declared, so equal counts also show
  // that no edge leads to a node outside the function.
  EXPECT_EQ(drawing.vertices, f.pseudoInfo.size());
  EXPECT_EQ(drawing.edges, edges);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::allocate_test
