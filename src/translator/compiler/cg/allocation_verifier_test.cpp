// The verifier of finished allocations on hand-made allocations: it must
// accept a sound one and reject each kind of collision of a value kept in a
// register; and the allocator under it on small functions, in which
// spilled values find free registers.

#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::allocation_verifier {
namespace {

using namespace test_targets;
using enum PairReg;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Matcher;
using PAllocation = ra::Allocation<PairReg, SpillInfo<PairReg>>;

// A pseudo register and the register it holds (a pair is of class P, a
// single of class S).
struct Value {
  std::int64_t id;
  PairReg reg;
};

// The value `value` spilled at `at` around its neighbour `around` and kept
// in `kept` until its fill at `at` + 100.
struct KeptSpill {
  std::int64_t value;
  std::int64_t around;
  std::int64_t at;
  PairReg kept;
};

struct Case {
  const char* name;
  std::vector<Value> values;
  std::vector<std::pair<std::int64_t, std::int64_t>> interferences;
  std::vector<KeptSpill> spills;
  // The colouring's nodes of the values kept in registers.
  std::vector<Value> spillNodes;
  std::vector<Matcher<std::string>> faults;
  // Decisions keeping a value in a register at a position that no
  // spill-conflict record spills, each with its node.
  std::vector<std::pair<std::int64_t, PairReg>> unrecorded = {};
  std::vector<std::pair<std::int64_t, std::int64_t>> moves = {};
  // Values whose records are flagged, whether the spill decisions carry the
  // flag, and the scratch values.
  IntSet flaggedRecords = {};
  bool flaggedDecisions = false;
  IntSet scratch = {};
};

// The faults that the verifier finds in the case's allocation.
std::vector<std::string> faultsOf(const Case& c) {
  ra::NodeFacts<PairClass> facts;
  PAllocation allocation;
  IntMap<PairReg> held;
  for (const Value& v : c.values) {
    const PairClass rc = v.reg == p01 || v.reg == p23 ? PairClass::P : PairClass::S;
    facts = facts.insert(v.id, {rc, {}, {}});
    allocation.coloring = allocation.coloring.insert(v.id, ra::Colored<PairReg>{v.reg});
    held = held.insert(v.id, v.reg);
  }
  for (const auto& [a, b] : c.interferences)
    for (const auto& [one, other] : {std::pair(a, b), std::pair(b, a)}) {
      ra::NodeFact<PairClass> fact = *facts.find(one);
      fact.nbrs = fact.nbrs.insert(other);
      facts = facts.insert(one, std::move(fact));
    }
  for (const auto& [a, b] : c.moves)
    for (const auto& [one, other] : {std::pair(a, b), std::pair(b, a)}) {
      ra::NodeFact<PairClass> fact = *facts.find(one);
      fact.moves = fact.moves.insert(other);
      facts = facts.insert(one, std::move(fact));
    }
  IntMap<SpillConflicts> conflicts;
  for (const KeptSpill& s : c.spills) {
    const SpillConflicts* known = conflicts.find(s.value);
    SpillConflicts record =
        known != nullptr ? *known
                         : SpillConflicts{{}, {}, {}, {}, {}, {c.flaggedRecords.contains(s.value)}};
    record.spillPos = record.spillPos.insert(s.around, s.at);
    record.fillPos = record.fillPos.insert(s.around, s.at + 100);
    conflicts = conflicts.insert(s.value, std::move(record));
    const std::optional<PairReg> from =
        held.contains(s.value) ? std::optional(*held.find(s.value)) : std::nullopt;
    const SpillInfo<PairReg> decision{
        from, SpillReg<PairReg>{s.kept}, {c.flaggedDecisions}, NoTransfer{}};
    const auto* list = allocation.spills.find(s.at);
    std::vector<SpillInfo<PairReg>> decisions =
        list != nullptr ? *list : std::vector<SpillInfo<PairReg>>{};
    decisions.push_back(decision);
    allocation.spills = allocation.spills.insert(s.at, std::move(decisions));
    allocation.fills = allocation.fills.insert(
        s.at + 100,
        IntMap<std::vector<PairReg>>{}.insert(s.at, std::vector<PairReg>{from.value_or(r0)}));
  }
  std::int64_t node = 100;
  for (const auto& [at, kept] : c.unrecorded) {
    allocation.spills = allocation.spills.insert(
        at, {SpillInfo<PairReg>{r0, SpillReg<PairReg>{kept}, {false}, NoTransfer{}}});
    allocation.coloring = allocation.coloring.insert(++node, ra::Colored<PairReg>{kept});
  }
  for (const Value& v : c.spillNodes)
    allocation.coloring = allocation.coloring.insert(v.id, ra::Colored<PairReg>{v.reg});
  const auto defs = PairTarget::classDefs();
  return verifyAllocation(
      AllocationInput<PairClass, PairReg>{defs, facts, conflicts, std::nullopt, c.scratch},
      allocation);
}

TEST(AllocationVerifier, ChecksTheValuesKeptInRegisters) {
  // 1 and 2 interfere and both hold r0: 1 is spilled around 2 at 10 and
  // waits in a register until its fill; 3 interferes with 1 only.
  const std::vector<Case> cases = {
      {"kept in a register that no value live beside it holds",
       {{1, r0}, {2, r0}, {3, r2}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {}},
      {"kept in the register of a value live beside it",
       {{1, r0}, {2, r0}, {3, r1}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {HasSubstr("the value spilled at 10 to r1 overlaps 3")}},
      {"kept in a half of the pair that a value live beside it holds",
       {{1, r0}, {2, r0}, {3, p23}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r3}},
       {{5, r3}},
       {HasSubstr("the value spilled at 10 to r3 overlaps 3")}},
      {"kept in the register of the neighbour it is spilled around",
       {{1, p01}, {2, r1}, {3, r2}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {HasSubstr("the value spilled at 10 to r1 overlaps 2")}},
      {"a register that a value not interfering with it holds",
       {{1, r0}, {2, r0}, {3, r1}},
       {{1, 2}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {}},
      // 3 and 4 hold r1: 3 is spilled around 4 at 30.
      {"two interfering values kept in one register",
       {{1, r0}, {2, r0}, {3, r1}, {4, r1}},
       {{1, 2}, {3, 4}, {1, 3}},
       {{1, 2, 10, r2}, {3, 4, 30, r2}},
       {{5, r2}, {6, r2}},
       {HasSubstr("the value spilled at 10 to r2 overlaps the interfering value spilled at 30 "
                  "to r2")}},
      {"two interfering values kept in a pair and its half",
       {{1, r0}, {2, r0}, {3, r1}, {4, r1}},
       {{1, 2}, {3, 4}, {1, 3}},
       {{1, 2, 10, p23}, {3, 4, 30, r3}},
       {{5, p23}, {6, r3}},
       {HasSubstr("the value spilled at 10 to p23 overlaps the interfering value spilled at 30 "
                  "to r3")}},
      {"two values that do not interfere kept in one register",
       {{1, r0}, {2, r0}, {3, r1}, {4, r1}},
       {{1, 2}, {3, 4}},
       {{1, 2, 10, r2}, {3, 4, 30, r2}},
       {{5, r2}, {6, r2}},
       {}},
      {"a value kept in a register without a node of its own",
       {{1, r0}, {2, r0}, {3, r2}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r1}},
       {},
       {HasSubstr("the colouring has 3 entries, not 4"),
        HasSubstr("the values kept in registers hold [r1], their nodes []")}},
      {"the node of a value kept in a register coloured with another register",
       {{1, r0}, {2, r0}, {3, r2}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r1}},
       {{5, r3}},
       {HasSubstr("the values kept in registers hold [r1], their nodes [r3]")}},
      {"a value kept in a register at a position that nothing spills",
       {{1, r0}, {2, r0}, {3, r2}},
       {{1, 2}, {1, 3}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {HasSubstr("the value spilled at 50 to r3 is of no spill-conflict record")},
       {{50, r3}}},
  };
  for (const Case& c : cases)
    EXPECT_THAT(faultsOf(c), ElementsAreArray(c.faults)) << c.name;
}

TEST(AllocationVerifier, ExcusesAnOverlapOnlyBySpillsOfOneOfTheTwoValues) {
  // 1 and 2 interfere and both hold r0; 3 is kept in r1 while spilled.
  const std::vector<Case> cases = {
      {"an overlap that no spill resolves",
       {{1, r0}, {2, r0}},
       {{1, 2}},
       {},
       {},
       {HasSubstr("1 on Color r0 overlaps its neighbour 2")}},
      {"spilled around the neighbour by its own record",
       {{1, r0}, {2, r0}},
       {{1, 2}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {}},
      {"spilled around the neighbour by the neighbour's record",
       {{1, r0}, {2, r0}},
       {{1, 2}},
       {{2, 1, 10, r1}},
       {{5, r1}},
       {}},
      // 3's spill around 2 covers 3's own interference with 2, not 1's.
      {"spilled around the neighbour by the record of a value merged with it",
       {{1, r0}, {2, r0}, {3, r0}},
       {{1, 2}, {3, 2}},
       {{3, 2, 10, r1}},
       {{5, r1}},
       {HasSubstr("1 on Color r0 overlaps its neighbour 2")},
       {},
       {{1, 3}}},
      {"a move to a value in another register, which cannot be merged with it",
       {{1, r0}, {2, r0}, {3, r1}},
       {{1, 2}, {3, 2}},
       {{3, 2, 10, r2}},
       {{5, r2}},
       {HasSubstr("1 on Color r0 overlaps its neighbour 2")},
       {},
       {{1, 3}}},
      {"a flagged record whose spill carries the flag",
       {{1, r0}, {2, r0}},
       {{1, 2}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {},
       {},
       {},
       {1},
       true},
      {"a flagged record whose spill does not carry the flag",
       {{1, r0}, {2, r0}},
       {{1, 2}},
       {{1, 2, 10, r1}},
       {{5, r1}},
       {HasSubstr("1 on Color r0 overlaps its neighbour 2")},
       {},
       {},
       {1},
       false},
  };
  for (const Case& c : cases)
    EXPECT_THAT(faultsOf(c), ElementsAreArray(c.faults)) << c.name;
}

TEST(AllocationVerifier, RequiresScratchValuesToHoldScratchRegisters) {
  const Case c{"a scratch value in one register",
               {{1, r0}, {2, r1}},
               {{1, 2}},
               {},
               {},
               {HasSubstr("the scratch value 1 holds Color r0")},
               {},
               {},
               {},
               false,
               {1}};
  EXPECT_THAT(faultsOf(c), ElementsAreArray(c.faults)) << c.name;
}

// Functions of a few values leave registers free around a spill, so the
// values the allocator spills are kept in registers now and then.
TEST(AllocationVerifier, AcceptsTheValuesKeptInRegistersOfSmallRandomFunctions) {
  namespace at = ra::allocate_test;
  const auto defs = PairTarget::classDefs();
  bool keptSome = false;
  for (std::uint64_t seed = 1; seed <= 20000; ++seed) {
    std::mt19937_64 random(seed);
    const at::Draw draw = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const auto f = at::randomFunction<PairTarget>(draw, {2, 12, 4});
    const AllocationInput<PairClass, PairReg> check{
        defs, f.pseudoInfo, f.spillConflicts, at::extraNodeIdentity<PairTarget>(f), f.scratch};
    std::vector<std::string> faults;
    try {
      const auto outcome = ra::registerAllocate(at::inputOf<PairTarget>(f));
      faults = verifyOutcome(check, outcome);
      if (const auto* a = std::get_if<PAllocation>(&outcome))
        keptSome = keptSome || !keptInRegisters(check, *a).empty();
    } catch (const common::MyException& e) {
      faults.push_back(std::string("internal error: ") + e.what());
    }
    ASSERT_TRUE(faults.empty()) << "seed " << seed << ": " << common::show(faults)
                                << "\nthe function:\n"
                                << at::caseText(f);
  }
  EXPECT_TRUE(keptSome);
}

} // namespace
} // namespace vornale::translator::compiler::cg::allocation_verifier
