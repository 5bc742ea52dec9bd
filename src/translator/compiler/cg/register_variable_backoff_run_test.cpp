#include "translator/compiler/cg/register_variable_backoff.hpp"

#include "translator/compiler/cg/register_variable_backoff_test_support.hpp"

#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test::backoff {
namespace {

using enum PairClass;

// --- The run -------------------------------------------------------------------------

using TuningPairs = std::vector<std::pair<std::int64_t, PairClass>>;
using TuningAnswer = std::optional<std::pair<TuningPairs, TuningPairs>>;

struct TuningConfig {
  std::optional<std::function<TuningAnswer(const TuningPairs&, std::int64_t)>> regvarBackoffTuning;
};

using Input = BackOffInput<TuningConfig, PairClass, PairReg, std::pair<int, PairClass>, Fn,
                           std::string, std::string>;

struct ShowText {
  std::string operator()(const std::string& r) const { return r; }
};

Result runBackOff(const Input& input) {
  return backOffRegVars<ShowText, std::equal_to<>, std::equal_to<>>(input);
}

struct RunScene {
  Scene scene;
  Incoming incoming;
  Pairs entry;
  std::function<IntSet(std::int64_t)> related = [](std::int64_t) { return IntSet{}; };
  std::vector<std::pair<TuningPairs, std::int64_t>> hookCalls;
  std::optional<TuningAnswer> hookAnswer;

  Result run(const Identities& candidates, const Record& record) {
    TuningConfig config;
    if (hookAnswer)
      config.regvarBackoffTuning = [this](const TuningPairs& pairs, std::int64_t generation) {
        hookCalls.emplace_back(pairs, generation);
        return *hookAnswer;
      };
    analysis::VariablesInfo<il::VarIdentSSA> weights;
    weights.usageCount = scene.weights;
    return runBackOff(
        Input{std::make_shared<const TuningConfig>(config), record, candidates, scene.nodes,
              incoming, weights, functionOf(entry, {}),
              [this](const PairClass& k) -> const Class& { return scene.classes.at(k); }, related,
              scene.excluded, scene.registerVariables});
  }
};

// 1 and 2 are parameter values (partners 11 and 12 come in in class S)
// that compete in class P (one register) with 3; 3 has the most uses, so
// 1 or 2 goes when the parameters are not protected.
RunScene parameterScene() {
  RunScene s;
  s.scene.regVars({1, 2, 3});
  s.scene.add(node(1, P, {2, 3}));
  s.scene.add(node(2, P, {1, 3}));
  s.scene.add(node(3, P, {1, 2}));
  s.scene.uses(1, 1);
  s.scene.uses(2, 2);
  s.scene.uses(3, 5);
  s.entry = {{11, 1}, {12, 2}};
  s.incoming = Incoming{{11, {0, P}}, {12, {0, P}}};
  return s;
}

TEST(BackOffRegVars, TheFirstGenerationShieldsTheProtectedParametersFromTheFirstAttempt) {
  RunScene s = parameterScene();
  const Record record = recordOf(optionsFor({1, 2, 3}));
  // Attempt 1 on [3] with 1 and 2 filtered: 3 alone, chosen.
  EXPECT_EQ(s.run({1, 2, 3}, record),
            success(State{{1, {"a", "b"}}, {2, {"a", "b"}}, {3, {"b"}}}, 1, {3}));
  // The same in generation 3: the whole list at once; 1 and 2 go.
  EXPECT_EQ(s.run({1, 2, 3}, recordOf(optionsFor({1, 2, 3}), 3)),
            success(State{{1, {"b"}}, {2, {"b"}}, {3, {"a", "b"}}}, 4, {1, 2}));
  // All protected: the other side is empty, so no shield; 3 competes as a
  // neighbour.
  EXPECT_EQ(s.run({1, 2}, record),
            success(State{{1, {"b"}}, {2, {"b"}}, {3, {"a", "b"}}}, 1, {1, 2}));
  // When attempt 1 fails, attempt 2 takes the whole list unfiltered.
  const Record without3 = recordOf(State{{1, {"a"}}, {2, {"a"}}});
  EXPECT_EQ(s.run({1, 2, 3}, without3), success(State{{1, {}}, {2, {}}}, 1, {1, 2}));
}

TEST(BackOffRegVars, AHookAnswerChoosesTheFirstListAndTheShieldInAnyGeneration) {
  RunScene s = parameterScene();
  s.scene.regVars({7, 8});
  s.scene.add(node(7, R1, {}));
  const Record record = recordOf(optionsFor({1, 2, 3}), 2);
  // Candidate 9 is no register variable: it follows the hook's list. 8 is
  // tunable but has no node: neither asked about nor in the rest.
  s.hookAnswer = TuningAnswer{{{{3, P}}, {{1, P}, {2, P}}}};
  EXPECT_EQ(s.run({7, 3, 7, 9, 8, 1}, record),
            success(State{{1, {"a", "b"}}, {2, {"a", "b"}}, {3, {"b"}}}, 3, {3}));
  ASSERT_EQ(s.hookCalls.size(), 1U);
  EXPECT_EQ(s.hookCalls[0], (std::pair{TuningPairs{{1, P}, {3, P}, {7, R1}}, std::int64_t{2}}));
  // ([], []): attempt 1 has nothing; attempt 2 runs on the candidates.
  s.hookAnswer = TuningAnswer{{{}, {}}};
  EXPECT_EQ(s.run({1, 2, 3}, record),
            success(State{{1, {"b"}}, {2, {"b"}}, {3, {"a", "b"}}}, 3, {1, 2}));
  // No answer in generation 0: the parameters are protected as without a
  // hook.
  s.hookAnswer = TuningAnswer{};
  EXPECT_EQ(s.run({1, 2, 3}, recordOf(optionsFor({1, 2, 3}))),
            success(State{{1, {"a", "b"}}, {2, {"a", "b"}}, {3, {"b"}}}, 1, {3}));
}

TEST(BackOffRegVars, TheExpansionListIsTheLastAttemptAndItsFailureTheResult) {
  RunScene s;
  // 4 has no option to lose; 6, related to 4, has one.
  s.scene.regVars({4, 6});
  s.scene.add(node(4, R0, {}));
  s.scene.add(node(6, R0, {}));
  s.related = [](std::int64_t k) { return k == 4 ? IntSet{6} : IntSet{}; };
  s.hookAnswer = TuningAnswer{{{}, {}}};
  const State state{{6, {"a"}}};
  EXPECT_EQ(s.run({4}, recordOf(state)), success(State{{6, {}}}, 1, {6}));
  EXPECT_EQ(s.run({4}, recordOf(state, 5)), success(State{{6, {}}}, 6, {6}));
  // Without 6's option every attempt fails; the last, on [6], found
  // nothing more, and shows the candidate list.
  EXPECT_EQ(s.run({4}, recordOf(State{{6, {}}})), noMoreToBackOff<std::string>({4}));
  s.related = [](std::int64_t) { return IntSet{}; };
  EXPECT_EQ(s.run({4, 4}, recordOf(state)), nothingBackedOff<std::string>({4, 4}));
}

TEST(BackOffRegVars, AnEmptyCandidateListFailsEveryAttemptAndStillAsksTheHook) {
  RunScene s;
  EXPECT_EQ(s.run({}, recordOf({})).error(), "nothing backed off []");
  s.hookAnswer = TuningAnswer{};
  EXPECT_EQ(s.run({}, recordOf({}, 4)).error(), "nothing backed off []");
  EXPECT_EQ(s.hookCalls, (std::vector<std::pair<TuningPairs, std::int64_t>>{{{}, 4}}));
}

TEST(BackOffRegVars, TheParameterMapIsBuiltOnlyWhenNeeded) {
  RunScene s;
  s.scene.regVars({4});
  s.scene.add(node(4, R0, {}));
  s.scene.excluded = {4};
  Input input{std::make_shared<const TuningConfig>(),
              recordOf({}),
              {4},
              s.scene.nodes,
              {},
              {},
              functionOf(std::nullopt, {}),
              [&](const PairClass& k) -> const Class& { return s.scene.classes.at(k); },
              [](std::int64_t) { return IntSet{}; },
              s.scene.excluded,
              s.scene.registerVariables};
  EXPECT_EQ(runBackOff(input), nothingBackedOff<std::string>({4}));
  input.excluded = {};
  expectInternalError([&] { (void)runBackOff(input); },
                      "internal error: Translator/Compiler/CG/RegisterVariable:309:11-52: "
                      "Irrefutable pattern failed for pattern Enter _ params");
}

// --- Select, allocate, back off ----------------------------------------------------

using StackSpill = ra::SpillInfoStack<PairClass, PairReg>;
using Outcome = ra::RegAllocOutcome<PairClass, PairReg, StackSpill>;
using Info = RegInfo<PairClass, PairReg>;

// What the stand-in allocator did: its outcome, and for the verifier the
// graph, the order of placing and the graph with the colours.
struct Allocated {
  Outcome outcome;
  BGraph graph;
  std::vector<BNode> stack;
  BGraph nodeMap;
};

// A stand-in for the allocator: the register variables of `table`, all
// live at once, placed greedily in ascending order; the ones left over are
// reported in a failure with the graph.
Allocated allocate(const Info& info, const RegisterVariables<PairClass>& table) {
  Allocated out;
  const IntSet all = registerVariableSet(table);
  for (const auto& [k, regClass] : table)
    out.graph = out.graph.insert(k, node(k, regClass, all.erase(k)));
  out.nodeMap = out.graph;
  IntMap<ra::Color<PairReg>> coloring;
  Identities failed;
  const auto& regAlias = info.riRegAlias.get();
  for (const auto& [k, n] : out.graph) {
    out.stack.push_back(n);
    std::optional<PairReg> chosen;
    for (const PairReg r : info.rircfun.get()(n.nRegClass).rcRegList) {
      const bool taken = std::ranges::any_of(n.nNeighbors, [&](std::int64_t m) {
        const auto* c = coloring.find(m);
        return c != nullptr && regAlias(std::get<ra::Colored<PairReg>>(*c).reg, r);
      });
      if (!taken) {
        chosen = r;
        break;
      }
    }
    if (!chosen) {
      failed.push_back(k);
      continue;
    }
    coloring = coloring.insert(k, ra::Colored<PairReg>{*chosen});
    BNode placed = n;
    placed.nColor = ra::Colored<PairReg>{*chosen};
    out.nodeMap = out.nodeMap.insert(k, placed);
  }
  if (!failed.empty())
    out.outcome = ra::ColoringFailed<PairClass, PairReg>{failed, out.graph, {}};
  else
    out.outcome = ra::Allocation<PairReg, StackSpill>{coloring, {}, {}, {}};
  return out;
}

// The allocator's independent colouring check, over PairTarget's classes.
void expectValidColouring(const Allocated& allocated) {
  ASSERT_TRUE((std::holds_alternative<ra::Allocation<PairReg, StackSpill>>(allocated.outcome)));
  const auto classDefs = test_targets::PairTarget::classDefs();
  const IntMap<SpillConflicts> noConflicts;
  const std::vector<BNode> noneUncoloured;
  const allocation_verifier::SelectOutcome<PairClass, PairReg, StackSpill> outcome{
      classDefs,         allocated.graph,
      allocated.stack,   noConflicts,
      allocated.nodeMap, std::get<ra::Allocation<PairReg, StackSpill>>(allocated.outcome),
      noneUncoloured};
  EXPECT_EQ(allocation_verifier::verifySelect(outcome), std::vector<std::string>{});
  EXPECT_EQ(allocated.stack.size(), allocated.graph.size());
}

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

  BackOffResult<PairClass> backOff(const RegVarSelection<PairClass>& selection,
                                   const ra::ColoringFailed<PairClass, PairReg>& failure) const {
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
  const Info& info = *eight.config->regInfo.get();
  const auto first = eight.select(newRegVarLocations<PairClass>());
  EXPECT_EQ(registerVariableSet(first.registerVariables).size(), 8U);
  const Allocated failed = allocate(info, first.registerVariables);
  ASSERT_TRUE((std::holds_alternative<ra::ColoringFailed<PairClass, PairReg>>(failed.outcome)));
  const auto& failure = std::get<ra::ColoringFailed<PairClass, PairReg>>(failed.outcome);
  EXPECT_EQ(failure.identities, (Identities{3, 4, 5, 6, 7, 8}));

  const auto backedOff = eight.backOff(first, failure);
  ASSERT_TRUE(backedOff.has_value()) << backedOff.error();
  EXPECT_EQ(backedOff->backedOff, (Identities{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(backedOff->locations._boGeneration, 1);

  const auto second = eight.select(backedOff->locations);
  EXPECT_EQ(second.memoryVariables, (Identities{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(
      registerVariableList(second.registerVariables),
      (std::vector<std::pair<std::int64_t, PairClass>>{{7, PairClass::P}, {8, PairClass::P}}));
  expectValidColouring(allocate(info, second.registerVariables));
}

TEST(RegisterVariableBackOffEndToEnd, TheLoopFromAnEmptyRecordEndsInAValidColouring) {
  // With the pairs only, one back-off leaves the two most used. With the
  // singles as second choice, the first back-off moves 1 to 6 to the
  // singles, where 1 to 4 take all four; then 5 and 6 and the two pair
  // variables compete, and the second back-off leaves only 7 and 8.
  const std::vector<std::pair<std::vector<PairClass>, int>> cases = {
      {{PairClass::P}, 2}, {{PairClass::P, PairClass::S}, 3}};
  for (const auto& [classes, expectedRuns] : cases) {
    SCOPED_TRACE(classes.size());
    const EightInPairs eight(classes);
    const Info& info = *eight.config->regInfo.get();
    RegVarLocations<PairClass> record = newRegVarLocations<PairClass>();
    std::optional<Allocated> colouring;
    std::optional<RegVarSelection<PairClass>> selection;
    int runs = 0;
    while (!colouring && runs < 8) {
      ++runs;
      selection = eight.select(record);
      Allocated allocated = allocate(info, selection->registerVariables);
      if (const auto* failure =
              std::get_if<ra::ColoringFailed<PairClass, PairReg>>(&allocated.outcome)) {
        const auto backedOff = eight.backOff(*selection, *failure);
        ASSERT_TRUE(backedOff.has_value()) << backedOff.error();
        EXPECT_EQ(backedOff->locations._boGeneration, record._boGeneration + 1);
        record = backedOff->locations;
      } else {
        colouring = std::move(allocated);
      }
    }
    ASSERT_TRUE(colouring.has_value());
    EXPECT_EQ(runs, expectedRuns);
    EXPECT_EQ(record._boGeneration, runs - 1);
    const IntSet kept = registerVariableSet(selection->registerVariables);
    EXPECT_EQ(Identities(kept.begin(), kept.end()), (Identities{7, 8}));
    expectValidColouring(*colouring);
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_variable_test::backoff
