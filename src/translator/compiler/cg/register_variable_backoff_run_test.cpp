#include "translator/compiler/cg/register_variable_backoff.hpp"

#include "translator/compiler/cg/register_variable_backoff_test_support.hpp"

#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

} // namespace
} // namespace vornale::translator::compiler::cg::register_variable_test::backoff
