// Whole allocations of small functions on the pair target whose outcome a
// wrong step of the allocator used to spoil: each row gives the function,
// the outcome it must have, and where that is an allocation, the spill and
// fill positions it must use. Every allocation is also checked by the
// independent verifier.

#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra::allocate_test {
namespace {

using namespace test_targets;
using POutcome = RegAllocOutcome<PairClass, PairReg, SpillInfo<PairReg>>;
using PAllocation = Allocation<PairReg, SpillInfo<PairReg>>;

// A spill-conflict record: the neighbours it spills the value around, each
// with its spill and fill position, the tips among them and its parameter.
struct Record {
  std::int64_t value;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> around;
  IntSet tips;
  bool param;
};

struct Case {
  const char* name;
  std::vector<std::tuple<std::int64_t, PairClass, IntSet, IntSet>> values;
  IntSet fixed;
  IntSet scratch;
  std::vector<Record> records;
  // The positions whose outputs read an input; every other spill position
  // has an output without one.
  IntSet readingInputs;
  CoalesceNodesKeep policy;
  // The colouring, or the values to spill, as the outcome shows them.
  std::string outcome;
  IntSet spillPositions;
  IntSet fillPositions;
};

// A policy that merges every move into the higher identity.
CoalesceNodesKeep keepHigher() {
  return [](const auto&, std::int64_t candidate, std::int64_t partner) {
    return std::optional<CoalesceChoice>(
        {std::max(candidate, partner), std::min(candidate, partner), std::nullopt});
  };
}

// A policy that keeps the pair of a move between a pair and a single,
// binding the single under the part `parts` gives it.
CoalesceNodesKeep keepThePair(std::vector<std::pair<std::int64_t, RegPart>> parts) {
  return [parts](const auto&, std::int64_t candidate, std::int64_t partner) {
    for (const auto& [single, part] : parts)
      if (candidate == single || partner == single)
        return std::optional<CoalesceChoice>(
            {candidate == single ? partner : candidate, single, part});
    return std::optional<CoalesceChoice>();
  };
}

IntSet keysOf(const auto& map) {
  IntSet keys;
  for (const auto& entry : map)
    keys = keys.insert(entry.first);
  return keys;
}

void checkCase(const Case& c) {
  NodeFacts<PairClass> facts;
  for (const auto& [k, rc, nbrs, moves] : c.values)
    facts = facts.insert(k, {rc, nbrs, moves});
  RandomFunction<PairClass> f;
  f.pseudoInfo = facts;
  f.preAssigned = c.fixed;
  f.scratch = c.scratch;
  for (const Record& r : c.records) {
    SpillConflicts record{{}, {}, {}, r.tips, {}, {r.param}};
    for (const auto& [k, spillAt, fillAt] : r.around) {
      record.spillPos = record.spillPos.insert(k, spillAt);
      record.fillPos = record.fillPos.insert(k, fillAt);
      record.otherResourceTree = record.otherResourceTree.insert(k);
      NodeOutput out;
      if (c.readingInputs.contains(spillAt))
        out.allInputResources = {1};
      f.nodeOutputs = f.nodeOutputs.insert(spillAt, std::move(out));
    }
    f.spillConflicts = f.spillConflicts.insert(r.value, std::move(record));
  }
  auto input = inputOf<PairTarget>(f);
  input.coalesceNodesKeep = c.policy;
  const POutcome outcome = registerAllocate(input);
  const std::string text = common::show(outcome);
  if (const auto* a = std::get_if<PAllocation>(&outcome)) {
    EXPECT_EQ(common::show(a->coloring), c.outcome) << c.name << ": " << text;
    EXPECT_EQ(keysOf(a->spills), c.spillPositions) << c.name << ": " << text;
    EXPECT_EQ(keysOf(a->fills), c.fillPositions) << c.name << ": " << text;
  } else {
    EXPECT_EQ(text.substr(0, c.outcome.size()), c.outcome) << c.name << ": " << text;
  }
  const auto defs = PairTarget::classDefs();
  const allocation_verifier::AllocationInput<PairClass, PairReg> check{
      defs, facts, f.spillConflicts, std::nullopt, c.scratch};
  EXPECT_EQ(allocation_verifier::verifyOutcome(check, outcome), std::vector<std::string>{})
      << c.name << ": " << text;
}

TEST(RegisterAllocate, GivesTheSoundOutcomeOfSmallFunctions) {
  using enum PairClass;
  const std::vector<Case> cases = {
      // 9 absorbs the fixed 4 on r3; 3 keeps p23 although 4 and 9 hold its
      // half r3, so it is spilled around both (16 on r0 shares nothing).
      {"a value spilled around a neighbour that absorbed another",
       {{3, P, {4, 9, 16}, {}}, {4, R3, {3}, {9}}, {9, S, {3}, {4}}, {16, R0, {3}, {}}},
       {4, 16},
       {},
       {{3, {{4, 1, 101}, {9, 2, 102}, {16, 3, 103}}, {16}, false}},
       {1, 2, 3},
       keepHigher(),
       "fromList [(3,Color p23),(4,Color r3),(9,Color r3),(16,Color r0)]",
       {1, 2},
       {101, 102}},
      // The scratch value 1 holds every single register while 2 lives, so
      // 2 finds none, whether or not 1 is moved to 3.
      {"a scratch value with a move",
       {{1, S, {2}, {3}}, {2, S, {1}, {}}, {3, S, {}, {1}}},
       {},
       {1},
       {},
       {},
       keepLower(),
       "ColoringFailed [2]",
       {},
       {}},
      // Without the moves 9 and 10 take the two pairs; binding 11 (r1) to 9's
      // high half and 17 (r2) to 10's low half leaves them colourable.
      {"moves binding singles to the halves of two interfering pairs",
       {{2, S, {10}, {}},
        {9, P, {10, 17}, {11}},
        {10, P, {2, 9}, {17}},
        {11, R1, {}, {9}},
        {17, R2, {9}, {10}}},
       {},
       {},
       {},
       {},
       keepThePair({{11, RegPart::High}, {17, RegPart::Low}}),
       "fromList [(2,Color r0),(9,Color p01),(10,Color p23),(11,Color r1),(17,Color r2)]",
       {},
       {}},
      // Both records flagged: 1 may share r1 with the fixed 24, living
      // spilled around it, and the allocation says where; while spilled
      // it waits in r0, which nothing else holds (node 25).
      {"two values whose records are both flagged",
       {{1, R1, {24}, {}}, {24, R1, {1}, {}}},
       {24},
       {},
       {{1, {{24, 5, 105}}, {}, true}, {24, {{1, 6, 106}}, {}, true}},
       {},
       keepLower(),
       "fromList [(1,Color r1),(24,Color r1),(25,Color r0)]",
       {5},
       {105}},
  };
  for (const Case& c : cases)
    checkCase(c);
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::allocate_test
