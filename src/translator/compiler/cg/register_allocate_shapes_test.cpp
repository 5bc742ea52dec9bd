// Whole allocations of small functions whose shapes are ordinary code: one
// value spilled once and reloaded after each of two neighbours, two spills
// reloaded at one place, spills that reordering serves beside ones it does
// not, an extra node of a class that the target splits, and a split value
// beside a value of one of its parts' classes. Each row gives the outcome in
// full, and the independent verifier checks it.

#include "translator/compiler/cg/register_allocate.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra::allocate_shapes_test {
namespace {

using namespace test_targets;
using namespace allocate_test;

// A value's spill-conflict record: for each conflicting neighbour its spill
// and fill position; every neighbour named is in the resource tree.
struct Record {
  std::int64_t value;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> neighborSpillFill;
  bool param = false;
};

template <typename K> struct Function {
  std::vector<std::tuple<std::int64_t, K, IntSet>> values;
  IntSet fixed;
  std::vector<Record> records;
  // The code positions that block reordering.
  IntSet positionSet;
  std::optional<K> extraNode;
};

struct Allocated {
  std::string outcome;
  std::vector<std::string> faults;
};

// The outcome of allocating `f` on `T`, with every spill position given an
// output without inputs (so that reordering may serve it), and the
// verifier's faults; an internal error gives its text as the outcome.
template <typename T> Allocated allocate(const Function<typename T::Key>& f) {
  using K = typename T::Key;
  NodeFacts<K> facts;
  for (const auto& [k, c, nbrs] : f.values)
    facts = facts.insert(k, {c, nbrs, {}});
  IntMap<SpillConflicts> conflicts;
  IntMap<NodeOutput> outputs;
  for (const Record& r : f.records) {
    SpillConflicts record{{}, {}, {}, {}, {}, {r.param}};
    for (const auto& [k, spill, fill] : r.neighborSpillFill) {
      record.spillPos = record.spillPos.insert(k, spill);
      record.fillPos = record.fillPos.insert(k, fill);
      record.otherResourceTree = record.otherResourceTree.insert(k);
      outputs = outputs.insert(spill, noNodeOutput);
    }
    conflicts = conflicts.insert(r.value, std::move(record));
  }
  RegisterAllocateInput<K, typename T::Reg> input{
      modelOf<T>(),
      false,
      conflicts,
      narrowerClasses<T>(),
      f.positionSet,
      outputs,
      std::nullopt,
      keepLower(),
      f.fixed,
      {},
      [](std::int64_t) { return false; },
      f.extraNode ? ExtraNodeRequest<K>(ExtraNode<K>{f.extraNode}) : NoExtraNode{},
      facts};
  try {
    const auto outcome = registerAllocate(input);
    std::optional<std::int64_t> extra;
    if (f.extraNode)
      extra = identitySupplyOf(std::nullopt, facts).take("exhausted").first;
    const auto defs = T::classDefs();
    const allocation_verifier::AllocationInput<K, typename T::Reg> check{defs, facts, conflicts,
                                                                         extra};
    return {common::show(outcome), allocation_verifier::verifyOutcome(check, outcome)};
  } catch (const common::MyException& e) {
    return {e.what(), {}};
  }
}

const std::string noSpills = "spills = fromList [], fills = fromList []";

// The texts of a stack spill of `held`, and of its spill to the register
// `to`, with the spill parameter `param`.
std::string stack(PairReg held, bool param) {
  return "SpillInfo {spillReg = Just " + common::show(held) +
         ", spillTo = SpillStack, spillParam = SpillParam {boolSpillParam = " +
         (param ? "True" : "False") + "}, earlySpilled = NoTransfer}";
}
std::string toRegister(PairReg held, PairReg to, bool param) {
  return "SpillInfo {spillReg = Just " + common::show(held) + ", spillTo = SpillReg " +
         common::show(to) +
         ", spillParam = SpillParam {boolSpillParam = " + (param ? "True" : "False") +
         "}, earlySpilled = NoTransfer}";
}

TEST(RegisterAllocateShapes, AllocatesOrdinarySpillShapesAndSplitExtraNodes) {
  using enum PairClass;
  using enum PairReg;
  struct Case {
    const char* name;
    std::function<Allocated()> run;
    std::string outcome;
  };
  const auto onPair = [](Function<PairClass> f) { return [f] { return allocate<PairTarget>(f); }; };
  const auto onSplit = [](Function<SplitClass> f) {
    return [f] { return allocate<SplitTarget>(f); };
  };
  // 1 keeps r0 beside the values 2 and 3 fixed to r0, spilled around each.
  const std::vector<std::tuple<std::int64_t, PairClass, IntSet>> aroundTwo{
      {1, R0, {2, 3}}, {2, R0, {1}}, {3, R0, {1}}};
  const std::vector<Case> cases{
      {"one spill reloaded after each of two neighbours, served by reordering",
       onPair({aroundTwo, {2, 3}, {{1, {{2, 5, 101}, {3, 5, 102}}}}, {}, {}}),
       "Allocation {coloring = fromList [(1,Color r0),(2,Color r0),(3,Color r0)], " + noSpills +
           ", spillByReorder = fromList [101,102]}"},
      {"two spills reloaded at one place, both served by reordering",
       onPair({aroundTwo, {2, 3}, {{1, {{2, 5, 101}, {3, 6, 101}}}}, {}, {}}),
       "Allocation {coloring = fromList [(1,Color r0),(2,Color r0),(3,Color r0)], " + noSpills +
           ", spillByReorder = fromList [101]}"},
      // 1 and 4, live together, keep r0 and r1 beside 2 and 6 fixed to
      // them. 4's fill after 6 is at a position that blocks reordering.
      {"a spill position that reordering serves for one value and not another",
       onPair({{{1, R0, {2, 4}}, {2, R0, {1}}, {4, R1, {1, 6}}, {6, R1, {4}}},
               {2, 6},
               {{1, {{2, 5, 101}}}, {4, {{6, 5, 103}}}},
               {103},
               {}}),
       "Allocation {coloring = fromList [(1,Color r0),(2,Color r0),(4,Color r1),(6,Color r1),"
       "(7,Color r2)], spills = fromList [(5,[" +
           stack(r0, false) + "," + toRegister(r1, r2, false) +
           "])], fills = fromList [(101,fromList [(5,[r0])]),(103,fromList [(5,[r1])])], "
           "spillByReorder = fromList []}"},
      // The spill parameter of 4's record rules reordering out.
      {"a fill that reloads a spill served by reordering and one that is not",
       onPair({{{1, R0, {2, 4}}, {2, R0, {1}}, {4, R1, {1, 6}}, {6, R1, {4}}},
               {2, 6},
               {{1, {{2, 5, 101}}}, {4, {{6, 7, 101}}, true}},
               {},
               {}}),
       "Allocation {coloring = fromList [(1,Color r0),(2,Color r0),(4,Color r1),(6,Color r1),"
       "(7,Color r2)], spills = fromList [(5,[" +
           stack(r0, false) + "]),(7,[" + toRegister(r1, r2, true) +
           "])], fills = fromList [(101,fromList [(5,[r0]),(7,[r1])])], spillByReorder = "
           "fromList []}"},
      // The extra node 3 is split into 3 of L and 4 of H, each beside 1
      // and 2; its register is made of theirs.
      {"an extra node of a split class",
       onSplit({{{1, SplitClass::L, {}}, {2, SplitClass::H, {}}}, {}, {}, {}, SplitClass::W}),
       "Allocation {coloring = fromList [(1,Color x0),(2,Color x1),(3,Color w23)], " + noSpills +
           ", spillByReorder = fromList []}"},
      // 1 is split into 1 of L and 3 of H; 2 takes the high half of the
      // other wide register, since 3 must sit beside 1.
      {"a split value beside a value of its high half's class",
       onSplit({{{1, SplitClass::W, {2}}, {2, SplitClass::H, {1}}}, {}, {}, {}, {}}),
       "Allocation {coloring = fromList [(1,Color w01),(2,Color x3)], " + noSpills +
           ", spillByReorder = fromList []}"},
  };
  for (const Case& c : cases) {
    const Allocated a = c.run();
    EXPECT_EQ(a.outcome, c.outcome) << c.name;
    EXPECT_EQ(a.faults, std::vector<std::string>{}) << c.name;
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::ra::allocate_shapes_test
