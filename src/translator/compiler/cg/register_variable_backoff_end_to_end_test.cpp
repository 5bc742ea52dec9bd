// The register-variable back-off end to end: select the register
// variables, allocate them with the register allocator, back off when the
// colouring fails, and select again, until the allocator colours them. Every
// outcome is checked by the allocator's independent verifier.

#include "translator/compiler/cg/register_variable_backoff.hpp"

#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test::backoff_end_to_end {
namespace {

using Info = RegInfo<PairClass, PairReg>;
using Outcome = ra::RegAllocOutcome<PairClass, PairReg, SpillInfo<PairReg>>;
using Failure = ra::ColoringFailed<PairClass, PairReg>;
using Colouring = ra::Allocation<PairReg, SpillInfo<PairReg>>;
using TuningPairs = std::vector<std::pair<std::int64_t, PairClass>>;
using TuningAnswer = std::optional<std::pair<TuningPairs, TuningPairs>>;

// A straight-line function in which the register variables of `table` are
// all live at once: each interferes with every other, without moves. Each
// has a spill record, so that only its being a register variable keeps the
// allocator from spilling it.
struct StraightLine {
  ra::NodeFacts<PairClass> facts;
  IntMap<SpillConflicts> spillRecords;

  explicit StraightLine(const RegisterVariables<PairClass>& table) {
    const IntSet all = registerVariableSet(table);
    for (const auto& [k, regClass] : table) {
      facts = facts.insert(k, {regClass, all.erase(k), {}});
      spillRecords = spillRecords.insert(k, SpillConflicts{{}, {}, {}, {}, {}, {false}});
    }
  }
};

// One run of the allocator over the register variables of `table`, with
// what it was given, for the verifier.
struct Allocated {
  StraightLine function;
  Outcome outcome;

  Allocated(const std::shared_ptr<const Info>& info, const RegisterVariables<PairClass>& table)
      : function(table), outcome(allocate(info, table, function)) {}

  // The faults the allocator's verifier finds; none when the outcome holds.
  std::vector<std::string> faults() const {
    const auto classDefs = test_targets::PairTarget::classDefs();
    return allocation_verifier::verifyOutcome(
        allocation_verifier::AllocationInput<PairClass, PairReg>{
            classDefs, function.facts, function.spillRecords, std::nullopt},
        outcome);
  }

private:
  // The register variables go to the allocator as such: it never spills
  // them, so a colouring that does not fit fails and names them. No other
  // class may keep a spilled value, nothing is fixed and nothing is scratch.
  static Outcome allocate(const std::shared_ptr<const Info>& info,
                          const RegisterVariables<PairClass>& table, const StraightLine& function) {
    return ra::registerAllocate(ra::RegisterAllocateInput<PairClass, PairReg>{
        info,
        false,
        function.spillRecords,
        [](const PairClass&) { return std::vector<PairClass>{}; },
        {},
        {},
        std::nullopt,
        [](const std::function<IntSet(std::int64_t)>&, std::int64_t, std::int64_t) {
          return std::optional<ra::CoalesceChoice>{};
        },
        {},
        registerVariableSet(table),
        [](std::int64_t) { return false; },
        ra::NoExtraNode{},
        function.facts});
  }
};

// Eight integers used 1 to 8 times, all live at once, that the target
// offers `classes`.
struct EightInPairs {
  std::shared_ptr<HookLog> log = std::make_shared<HookLog>();
  std::shared_ptr<const SelectConfig> config;
  Fn function = functionOf(Pairs{}, ints());
  analysis::VariablesInfo<il::VarIdentSSA> variables;

  explicit EightInPairs(std::vector<PairClass> classes)
      : config(selectConfig(log, [classes](Hint, const Type&) { return classes; })) {
    for (std::int64_t k = 1; k <= 8; ++k) {
      variables.usageCount.emplace(il::VarIdentSSA{k}, k);
      variables.allAutos.insert(il::VarIdentSSA{k});
    }
  }

  static std::vector<std::pair<std::int64_t, il::Variable>> ints() {
    std::vector<std::pair<std::int64_t, il::Variable>> out;
    for (std::int64_t k = 1; k <= 8; ++k)
      out.emplace_back(k, automatic(type_test::intType));
    return out;
  }

  RegVarSelection<PairClass> select(const RegVarLocations<PairClass>& record) const {
    auto classifier = [c = config, f = function](il::VarIdentSSA v) {
      return classifyVariable(*c, {}, {}, f, v);
    };
    return regVarSelect(config, classifier, function, variables,
                        std::vector<cc::Allocation<PairReg>>{}, record)
        .selection.get();
  }

  Allocated allocate(const RegVarSelection<PairClass>& selection) const {
    return {config->regInfo.get(), selection.registerVariables};
  }

  BackOffResult<PairClass> backOff(const RegVarSelection<PairClass>& selection,
                                   const Failure& failure) const {
    struct NoTuning {
      std::optional<std::function<TuningAnswer(const TuningPairs&, std::int64_t)>>
          regvarBackoffTuning;
    };
    struct ShowClass {
      std::string operator()(const PairClass& k) const { return common::show(k); }
    };
    const BackOffInput<NoTuning, PairClass, PairReg, std::pair<int, PairClass>, Fn, PairClass,
                       PairClass>
        input{std::make_shared<const NoTuning>(),
              selection.backOffState,
              failure.identities,
              failure.failedGraph,
              {},
              variables,
              function,
              config->regInfo.get()->rircfun.get(),
              [](std::int64_t) { return IntSet{}; },
              {},
              selection.registerVariables};
    return backOffRegVars<ShowClass, std::equal_to<>, std::equal_to<>>(input);
  }
};

TEST(RegisterVariableBackOffEndToEnd, EightVariablesInAPairClassGiveUpTheSixOfFewestUses) {
  const EightInPairs eight({PairClass::P});
  const auto first = eight.select(newRegVarLocations<PairClass>());
  EXPECT_EQ(registerVariableSet(first.registerVariables).size(), 8U);
  // Each of the eight has seven neighbours in a class of two registers,
  // so none can be stacked, and a register variable is never a spill
  // candidate: no phase makes progress, select never runs, and the failure
  // names all eight.
  const Allocated failed = eight.allocate(first);
  EXPECT_EQ(failed.faults(), std::vector<std::string>{});
  ASSERT_TRUE(std::holds_alternative<Failure>(failed.outcome));
  const auto& failure = std::get<Failure>(failed.outcome);
  EXPECT_EQ(failure.identities, (Identities{1, 2, 3, 4, 5, 6, 7, 8}));

  // At 1, all eight compete for two registers: six go, the highest scores,
  // which are the fewest uses. At 7 and 8 the same six are chosen again.
  const auto backedOff = eight.backOff(first, failure);
  ASSERT_TRUE(backedOff.has_value()) << backedOff.error();
  EXPECT_EQ(backedOff->backedOff, (Identities{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(backedOff->locations._boGeneration, 1);

  const auto second = eight.select(backedOff->locations);
  EXPECT_EQ(second.memoryVariables, (Identities{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(
      registerVariableList(second.registerVariables),
      (std::vector<std::pair<std::int64_t, PairClass>>{{7, PairClass::P}, {8, PairClass::P}}));
  const Allocated coloured = eight.allocate(second);
  EXPECT_TRUE(std::holds_alternative<Colouring>(coloured.outcome));
  EXPECT_EQ(coloured.faults(), std::vector<std::string>{});
}

TEST(RegisterVariableBackOffEndToEnd, TheLoopFromAnEmptyRecordEndsInAValidColouring) {
  // With the pairs only, the first run fails on all eight and its back-off
  // leaves the two most used. With the singles as second choice, the first
  // back-off moves 1 to 6 to the singles. The second run fails on all eight
  // again: each single has five singles and two pairs against its four
  // registers, each pair six singles and a pair against its two. Its
  // back-off gives up 1 to 4 at the singles' candidate 1, and 1 to 6 at the
  // pairs' candidate 7, which leaves only 7 and 8.
  struct Case {
    std::vector<PairClass> classes;
    int runs;
    // What each back-off gave up.
    std::vector<Identities> backedOff;
  };
  const Case cases[] = {
      {{PairClass::P}, 2, {{1, 2, 3, 4, 5, 6}}},
      {{PairClass::P, PairClass::S}, 3, {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classes.size());
    const EightInPairs eight(c.classes);
    RegVarLocations<PairClass> record = newRegVarLocations<PairClass>();
    std::optional<Allocated> colouring;
    std::optional<RegVarSelection<PairClass>> selection;
    std::vector<Identities> backedOff;
    int runs = 0;
    while (!colouring && runs < 8) {
      ++runs;
      selection = eight.select(record);
      Allocated allocated = eight.allocate(*selection);
      EXPECT_EQ(allocated.faults(), std::vector<std::string>{});
      if (const auto* failure = std::get_if<Failure>(&allocated.outcome)) {
        EXPECT_EQ(failure->identities, (Identities{1, 2, 3, 4, 5, 6, 7, 8}));
        const auto next = eight.backOff(*selection, *failure);
        ASSERT_TRUE(next.has_value()) << next.error();
        EXPECT_EQ(next->locations._boGeneration, record._boGeneration + 1);
        backedOff.push_back(next->backedOff);
        record = next->locations;
      } else {
        colouring = std::move(allocated);
      }
    }
    ASSERT_TRUE(colouring.has_value());
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(backedOff, c.backedOff);
    EXPECT_EQ(record._boGeneration, runs - 1);
    const IntSet kept = registerVariableSet(selection->registerVariables);
    EXPECT_EQ(Identities(kept.begin(), kept.end()), (Identities{7, 8}));
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_variable_test::backoff_end_to_end
