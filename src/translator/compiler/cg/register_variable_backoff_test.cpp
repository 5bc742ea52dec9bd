/*
 * Exercises the back-off from a single attempt up to the whole run. An attempt walks its list,
 * gathers the competitors chosen at each identity that has a node, strikes them from the rest, and
 * at the end drops one option per gathered identity or returns a failure. The run tries a first
 * list that may be shielded, then all candidates, then related identities, until one attempt
 * succeeds, and raises the generation by one. Splitting off the protected parameters, which
 * supplies the shield, is tested on its own in between.
 */
#include "translator/compiler/cg/register_variable_backoff.hpp"

#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test::backoff {
namespace {

using type_test::expectInternalError;
using Options = std::vector<std::string>;
using State = IntMap<Options>;
using Record = RegVarLocations<std::string>;
using Result = BackOffResult<std::string>;
using AttemptRun = BackOffRun<PairClass, PairReg, std::string, std::string>;
using enum PairClass;

const NeighbourFilter all = [](const IntSet& s) { return s; };

Record recordOf(State state, std::int64_t generation = 0) { return {std::move(state), generation}; }

// The candidates given here are what a failure shows; the list to work on goes to backOffAttempt
// separately. The run sees later changes to the scene, such as new use counts, so the scene must
// outlive it.
AttemptRun runOf(const Scene& scene, const Record& record, Identities candidates) {
  return {scene.context(), record, std::equal_to<>{}, std::move(candidates)};
}

// An attempt alone leaves the generation as it was, while a whole run raises it by one, so callers
// pass the generation expected after the call.
Result success(State state, std::int64_t generation, Identities ids) {
  return BackOffSuccess<std::string>{recordOf(std::move(state), generation), std::move(ids)};
}

// Every listed variable has the options [a, b].
State optionsFor(const Identities& keys) {
  State state;
  for (const std::int64_t k : keys)
    state = state.insert(k, {"a", "b"});
  return state;
}

// --- One attempt -------------------------------------------------------------------

TEST(BackOffAttempt, FailsWhenNoIdentityOfTheListHasANode) {
  // The run's candidates {3, 1, 3} equal none of the lists tried, which shows that the failure
  // text comes from the run and not from the attempt's list.
  Scene scene;
  scene.regVars({1});
  scene.add(node(1, R1, {}));
  const Record record = recordOf(optionsFor({1}));
  const AttemptRun run = runOf(scene, record, {3, 1, 3});
  for (const Identities& list : {Identities{}, Identities{7}, Identities{7, 8}})
    EXPECT_EQ(backOffAttempt(run, list, all), nothingBackedOff<std::string>({3, 1, 3}));
  // A class without parts: no competitor at all.
  EXPECT_EQ(backOffAttempt(run, {1}, all), nothingBackedOff<std::string>({3, 1, 3}));
}

// Candidate 1 (class P, one register) has neighbours 2 and 3 of class S;
// 3 has the further neighbours 4 and 5. Uses: 1 has 9, 2 has 8, 3 has 1,
// 4 has 0 and 5 has 3.
Scene chainScene() {
  // The uses make each choice unambiguous. At 1, with two conflicts, the scores are 4 - 9 = -5 for
  // 1, 4 - 8 = -4 for 2 and 4 - 1 = 3 for 3. At 3, with three conflicts, they are 5 for 3, -3 for
  // 1, 6 for 4 and 3 for 5.
  Scene scene;
  scene.regVars({1, 2, 3, 4, 5});
  scene.add(node(1, P, {2, 3}));
  scene.add(node(2, S, {1}));
  scene.add(node(3, S, {1, 4, 5}));
  scene.add(node(4, S, {3}));
  scene.add(node(5, S, {3}));
  scene.uses(1, 9);
  scene.uses(2, 8);
  scene.uses(3, 1);
  scene.uses(4, 0);
  scene.uses(5, 3);
  return scene;
}

TEST(BackOffAttempt, ChosenIdentitiesLeaveTheListAtTheirFirstOccurrence) {
  const Scene scene = chainScene();
  const Record record = recordOf(optionsFor({1, 2, 3, 4, 5}));
  struct Case {
    std::string name;
    Identities list;
    Identities backedOff;
  };
  // At 1: competitors [1, 2, 3] for one register, quota 2: 3 and 2 go. At
  // 3 (class S, two registers): competitors [3, 1, 4, 5] with 2 given up
  // outside them, quota 1: 4, of the fewest uses, goes.
  const std::vector<Case> cases = {
      {"a chosen identity is not examined", {1, 3}, {2, 3}},
      {"its second occurrence is", {1, 3, 3}, {2, 3, 4}},
      {"identities without a node are skipped", {40, 1, 3, 41}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AttemptRun run = runOf(scene, record, c.list);
    const Result result = backOffAttempt(run, c.list, all);
    ASSERT_TRUE(result.has_value()) << result.error();
    // The gathered identities are a set, so they come out ascending: 3 was chosen before 2, yet
    // the result reads {2, 3}.
    EXPECT_EQ(result->backedOff, c.backedOff);
  }
}

TEST(BackOffAttempt, TheStepGoesOnWithTheRestAfterTheFirstCandidate) {
  // 4 has no node, so the first candidate examined is 8. With one conflict there, the scores are 2
  // - 5 = -3 for 8 and 2 - 0 = 2 for 6.
  Scene scene;
  scene.regVars({8, 6, 5});
  scene.add(node(8, R0, {6}));
  scene.add(node(6, R0, {8, 5}));
  scene.add(node(5, R0, {6}));
  const Record record = recordOf(optionsFor({8, 6, 5}));
  const AttemptRun run = runOf(scene, record, {4, 8, 6});
  // 6 has the fewest uses and is chosen at 8: the step gets [].
  scene.uses(8, 5);
  scene.uses(5, 5);
  EXPECT_EQ(backOffAttempt(run, {4, 8, 6}, all), backOffStep(run, all, {6}, {}));
  EXPECT_EQ(backOffAttempt(run, {4, 8, 6}, all),
            success(State{{8, {"a", "b"}}, {6, {"b"}}, {5, {"a", "b"}}}, 0, {6}));
  // 8 has the fewest: the step gets [6], which gives up 5 beside.
  scene.uses(6, 9);
  // Now 8 scores 2 and 6 scores 2 - 9 = -7, so 6 stays in the list. Its own two conflicts then
  // give 4 for 8, -1 for 5 and -5 for 6. Three competitors for one register make a quota of 2, and
  // 8, already gathered but still a competitor, takes one of the two places.
  scene.uses(8, 0);
  EXPECT_EQ(backOffAttempt(run, {4, 8, 6}, all), backOffStep(run, all, {8}, {6}));
  // 7 alone is chosen at its first occurrence; the second is struck.
  Scene lone;
  lone.regVars({7});
  lone.add(node(7, R0, {}));
  const AttemptRun loneRun = runOf(lone, record, {7, 7});
  EXPECT_EQ(backOffAttempt(loneRun, {7, 7}, all), backOffStep(loneRun, all, {7}, {}));
}

TEST(BackOffAttempt, AnEmptyCompetitorListChoosesNothingAndTheStepGoesOn) {
  // 1 has a node but is not a register variable and has no neighbours, so its competitor list is
  // empty. Choosing nothing is no failure in itself: 2 is examined next, stands alone and goes
  // under the least quota of 1.
  Scene scene;
  scene.regVars({2});
  scene.add(node(1, S, {}));
  scene.add(node(2, S, {}));
  const Record record = recordOf(optionsFor({2}));
  const AttemptRun run = runOf(scene, record, {1, 2});
  EXPECT_EQ(backOffAttempt(run, {1, 2}, all), success(State{{2, {"b"}}}, 0, {2}));
}

TEST(BackOffAttempt, AProtectedFilterHidesNeighboursButNotTheCandidatesOwnGroup) {
  // Candidate 1 (class P, one register) with 5 coalesced into it, and
  // neighbour 9 that has the fewest uses.
  Scene scene;
  // 5 is not in the attempt's list and comes in through 1's group. Unfiltered, one conflict gives
  // scores of 2 for 9, -1 for 5 and -2 for 1. With 9 hidden there is no conflict, and the scores
  // are -3 for 5 and -4 for 1.
  scene.regVars({1, 5, 9});
  scene.add(node(1, P, {9}, {5}));
  scene.add(node(5, P, {}));
  scene.add(node(9, S, {1}));
  scene.uses(1, 4);
  scene.uses(5, 3);
  scene.uses(9, 0);
  const Record record = recordOf(optionsFor({1, 5, 9}));
  const AttemptRun run = runOf(scene, record, {1});
  const NeighbourFilter shield9 = [](const IntSet& s) { return s.erase(9); };
  // Unfiltered: competitors [1, 5, 9], quota 2.
  EXPECT_EQ(backOffAttempt(run, {1}, all)->backedOff, (Identities{5, 9}));
  // Filtered: competitors [1, 5], quota 1; the scores lose 9's conflict
  // alike.
  EXPECT_EQ(backOffAttempt(run, {1}, shield9)->backedOff, (Identities{5}));
}

TEST(BackOffAttempt, AnIdentityChosenAtTwoCandidatesLosesOneOption) {
  // 1 and 2 are not neighbours, so each is examined with 9 as its only rival: 9 scores 2 and the
  // candidate 2 - 5 = -3. At 2 the gathered 9 is a competitor and does not lower the quota, so it
  // is chosen again. The set holds it once, which is why only a is lost.
  Scene scene;
  scene.regVars({1, 2, 9});
  scene.add(node(1, P, {9}));
  scene.add(node(2, P, {9}));
  scene.add(node(9, S, {1, 2}));
  scene.uses(1, 5);
  scene.uses(2, 5);
  const Record record = recordOf(State{{9, {"a", "b", "c"}}});
  const AttemptRun run = runOf(scene, record, {1, 2});
  EXPECT_EQ(backOffAttempt(run, {1, 2}, all), success(State{{9, {"b", "c"}}}, 0, {9}));
}

// With an empty list the step goes straight to its end. An empty set is one failure, and a set
// that leaves the state unchanged is another. One changed entry is enough for success, and
// backedOff then names the whole set: {4, 6}, although only 6 had an option to lose.
TEST(BackOffStep, TheEndMovesTheGatheredOnOrSaysWhyNot) {
  struct Case {
    std::string name;
    IntSet gathered;
    State state;
    Result expected;
  };
  const Identities candidates{5, -1};
  const std::vector<Case> cases = {
      {"nothing gathered", {}, {{4, {"c"}}}, nothingBackedOff<std::string>(candidates)},
      {"two moved on",
       {4, -2},
       {{-2, {"a", "b"}}, {4, {"c"}}},
       success(State{{-2, {"b"}}, {4, {}}}, 7, {-2, 4})},
      {"no option left", {4}, {{4, {}}}, noMoreToBackOff<std::string>(candidates)},
      {"no entry", {4}, {{6, {"a"}}}, noMoreToBackOff<std::string>(candidates)},
      {"only one changes",
       {4, 6},
       {{4, {}}, {6, {"a", "b"}}},
       success(State{{4, {}}, {6, {"b"}}}, 7, {4, 6})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.regVars({-2, 4, 6});
    const Record record = recordOf(c.state, 7);
    EXPECT_EQ(backOffStep(runOf(scene, record, candidates), all, c.gathered, {}), c.expected);
  }
}

// Random graphs over classes S, P and R0 with random register variables,
// exclusions, uses and lists: an attempt is the step from nothing gathered.
TEST(BackOffAttempt, IsTheStepWithNothingGatheredOnRandomGraphs) {
  // The fixed seed makes a failing round repeatable with the same standard library. The sequence
  // of mt19937 is specified, but the values uniform_int_distribution draws from it are not.
  std::mt19937 random(3021);
  const auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  };
  const PairClass classes[] = {S, P, R0, R1};
  for (int round = 0; round < 200; ++round) {
    Scene scene;
    const std::int64_t n = pick(1, 9);
    std::vector<IntSet> neighbours(static_cast<std::size_t>(n + 1));
    for (std::int64_t a = 1; a <= n; ++a)
      for (std::int64_t b = a + 1; b <= n; ++b)
        if (pick(0, 2) == 0) {
          // Each edge is entered on both sides, since a candidate is measured from its own node's
          // neighbours.
          neighbours[a] = neighbours[a].insert(b);
          neighbours[b] = neighbours[b].insert(a);
        }
    State state;
    for (std::int64_t a = 1; a <= n; ++a) {
      IntSet coalesced;
      if (pick(0, 4) == 0)
        coalesced = coalesced.insert(pick(1, n));
      // The random partner may be a itself, and the erase keeps a node from being coalesced into
      // itself.
      scene.add(node(a, classes[pick(0, 3)], neighbours[a], coalesced.erase(a)));
      if (pick(0, 3) != 0)
        scene.regVars({a});
      if (pick(0, 5) == 0)
        scene.excluded = scene.excluded.insert(a);
      scene.uses(a, pick(0, 6));
      // Some identities get no entry and some an entry without options, so both kinds of failure
      // can arise as well as success.
      if (pick(0, 2) != 0)
        state = state.insert(a, Options(static_cast<std::size_t>(pick(0, 2)), "o"));
    }
    Identities list;
    // The list may repeat identities, and 0, n + 1 and n + 2 never have a node, so both striking
    // and skipping are exercised.
    for (std::int64_t i = pick(0, 8); i > 0; --i)
      list.push_back(pick(0, n + 2));
    const Record record = recordOf(state, pick(0, 3));
    const AttemptRun run = runOf(scene, record, list);
    const NeighbourFilter filter =
        pick(0, 1) == 0 ? all : [drop = pick(1, n)](const IntSet& s) { return s.erase(drop); };
    EXPECT_EQ(backOffAttempt(run, list, filter), backOffStep(run, filter, {}, list)) << round;
  }
}

// --- Protected parameters ------------------------------------------------------------

using Incoming = IntMap<std::pair<int, PairClass>>;

// Counts how far a split goes: parameterLookups tells whether the lazy map was needed, and
// classComparisons how often two classes were compared.
struct SplitScene {
  Scene scene;
  Incoming incoming;
  int parameterLookups = 0;
  int classComparisons = 0;

  std::pair<Identities, Identities> split(const Identities& candidates) {
    const common::Lazy<IntMap<std::int64_t>> parameters([this] {
      ++parameterLookups;
      return scene.parameters;
    });
    const auto equal = [this](PairClass a, PairClass b) {
      ++classComparisons;
      return a == b;
    };
    const ProtectedParameterInputs<PairClass, PairReg, std::pair<int, PairClass>, std::string,
                                   decltype(equal)>
        in{equal, scene.nodes, incoming, scene.excluded, scene.registerVariables, parameters};
    return splitProtectedParameters(in, candidates);
  }
};

TEST(SplitProtectedParameters, AParameterIsProtectedWhenItsClassIsItsPartnersIncomingClass) {
  struct Case {
    std::string name;
    std::int64_t candidate;
    bool isProtected;
  };
  // 5: protected. 6: no parameter. 7: excluded. 8: not a register
  // variable. 9: partner without an incoming entry. 10: no node. 11: a
  // class other than the partner's.
  const std::vector<Case> cases = {{"protected", 5, true},
                                   {"not a parameter", 6, false},
                                   {"excluded", 7, false},
                                   {"not a register variable", 8, false},
                                   {"partner not incoming", 9, false},
                                   {"no node", 10, false},
                                   {"another class", 11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitScene s;
    s.scene.regVars({5, 6, 7, 9, 10, 11});
    s.scene.excluded = {7};
    // Each gap in these sets lets one case fail for a single reason: 10 gets no node, 109 no
    // incoming entry, and 111 comes in in P while node 11 is of class S.
    for (const std::int64_t k : {5, 7, 8, 9, 10, 11})
      s.scene.parameters = s.scene.parameters.insert(k, 100 + k);
    for (const std::int64_t k : {5, 6, 7, 8, 9, 11})
      s.scene.add(node(k, S, {}));
    for (const std::int64_t k : {5, 7, 8, 10})
      s.incoming = s.incoming.insert(100 + k, {0, S});
    s.incoming = s.incoming.insert(111, {0, P});
    const auto [shielded, others] = s.split({c.candidate});
    EXPECT_EQ(shielded, c.isProtected ? Identities{c.candidate} : Identities{});
    EXPECT_EQ(others, c.isProtected ? Identities{} : Identities{c.candidate});
    // Exclusion and register variable are checked before the map is read, so 7 and 8 never cause
    // it to be built. 10 does, although it has no node.
    const bool reachesTheMap = c.candidate != 7 && c.candidate != 8;
    EXPECT_EQ(s.parameterLookups, reachesTheMap ? 1 : 0);
  }
}

TEST(SplitProtectedParameters, KeepsOrderAndRepetitionsAndLooksNothingUpForNothing) {
  SplitScene s;
  s.scene.regVars({5, 9});
  s.scene.parameters = IntMap<std::int64_t>{{5, 50}};
  s.scene.add(node(5, S, {}));
  s.incoming = Incoming{{50, {0, S}}};
  EXPECT_EQ(s.split({5, 9, 5}), (std::pair{Identities{5, 5}, Identities{9}}));
  // Repeated candidates are judged afresh, so 5 costs two comparisons; 9 has no parameter entry
  // and never gets that far.
  EXPECT_EQ(s.classComparisons, 2);
  SplitScene empty;
  EXPECT_EQ(empty.split({}), (std::pair{Identities{}, Identities{}}));
  EXPECT_EQ(empty.parameterLookups, 0);
}

// --- The run -------------------------------------------------------------------------

using TuningPairs = std::vector<std::pair<std::int64_t, PairClass>>;
using TuningAnswer = std::optional<std::pair<TuningPairs, TuningPairs>>;

struct TuningConfig {
  // The answer holds two lists, the identities for the first attempt and those to shield from it.
  // An empty answer declines, and generation 0 then still protects the parameters.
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
  // Empty means that no hook is installed. For a hook that is asked and declines, assign
  // TuningAnswer{} and not std::nullopt.
  std::optional<TuningAnswer> hookAnswer;

  Result run(const Identities& candidates, const Record& record) {
    TuningConfig config;
    if (hookAnswer)
      config.regvarBackoffTuning = [this](const TuningPairs& pairs, std::int64_t generation) {
        // The calls pile up over all runs of one scene, so a test that checks them must allow for
        // earlier runs.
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
  // The incoming class must equal that of nodes 1 and 2, here P, or neither would count as
  // protected. The entry pairs are read from second to first, which makes 11 the partner of 1 and
  // 12 that of 2.
  s.incoming = Incoming{{11, {0, P}}, {12, {0, P}}};
  return s;
}

TEST(BackOffRegVars, TheFirstGenerationShieldsTheProtectedParametersFromTheFirstAttempt) {
  // In generation 0 the split gives [1, 2] as protected and [3] as the first list. In generation 3
  // no shield applies: at 1 the scores are 3 for 1, 2 for 2 and -1 for 3, and three competitors
  // for one register make a quota of 2.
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
  // Attempt 1 chooses 3, which has no entry to shorten, so it fails and the next attempt starts
  // from the unchanged state.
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
  // The hook is asked once, about the candidates that are register variables with a node,
  // ascending and without repetition: 7 is listed twice but asked about once. It gets generation
  // 2, the one before the raise.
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
  // Attempt 1 has an empty list, attempt 2 chooses 4, which has no entry, and only the related
  // list [6] changes the state.
  const State state{{6, {"a"}}};
  EXPECT_EQ(s.run({4}, recordOf(state)), success(State{{6, {}}}, 1, {6}));
  EXPECT_EQ(s.run({4}, recordOf(state, 5)), success(State{{6, {}}}, 6, {6}));
  // Without 6's option every attempt fails; the last, on [6], found
  // nothing more, and shows the candidate list.
  EXPECT_EQ(s.run({4}, recordOf(State{{6, {}}})), noMoreToBackOff<std::string>({4}));
  s.related = [](std::int64_t) { return IntSet{}; };
  // Attempt 2 on [4, 4] finds nothing more to back off, but the related list is empty, so the last
  // attempt fails with nothing backed off, and that failure is the one returned.
  EXPECT_EQ(s.run({4, 4}, recordOf(state)), nothingBackedOff<std::string>({4, 4}));
}

TEST(BackOffRegVars, AnEmptyCandidateListFailsEveryAttemptAndStillAsksTheHook) {
  RunScene s;
  EXPECT_EQ(s.run({}, recordOf({})).error(), "nothing backed off []");
  // The first run had no hook, so the recorded calls hold just the next run's, with no pairs and
  // generation 4.
  s.hookAnswer = TuningAnswer{};
  EXPECT_EQ(s.run({}, recordOf({}, 4)).error(), "nothing backed off []");
  EXPECT_EQ(s.hookCalls, (std::vector<std::pair<TuningPairs, std::int64_t>>{{{}, 4}}));
}

TEST(BackOffRegVars, TheParameterMapIsBuiltOnlyWhenNeeded) {
  // The function has no entry parameters, so reading the map is an internal error and reveals
  // whether it was read. While 4 is excluded, the split passes it over and no competitor is left
  // to score. Once the exclusion is lifted, the split asks for the map and the run fails.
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
