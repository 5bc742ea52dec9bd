/*
 * Works through hand-made cases for the small functions behind a back-off choice. The groundwork
 * lists identities, checks them against the register variables and drops their first option.
 * CandidateMeasures then counts one candidate's conflicts, gathers its competitors and scores
 * them, backOffQuota says how many must go, and chooseBackOffs picks them. The last test joins the
 * measures to the choice. A Scene holds the graph, classes, use counts and exclusions that these
 * functions read.
 */
#include "translator/compiler/cg/register_variable_backoff_measures.hpp"

#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test {
namespace {

using type_test::expectInternalError;
using Options = std::vector<std::string>;
using State = IntMap<Options>;
using enum PairClass;

const std::string prefix = "internal error: ";
const auto print = [](const std::string& r) { return r; };
const NeighbourFilter all = [](const IntSet& s) { return s; };

Identities setList(const IntSet& s) { return Identities(s.begin(), s.end()); }

// --- Groundwork --------------------------------------------------------------------

TEST(NodeRegisterVariables, ListsTheNodeThenItsCoalescedRegisterVariablesOutsideTheExcluded) {
  // The node comes first when it qualifies, its partners follow in ascending order, and the rest
  // is appended unchecked: 9 is never a register variable here. Excluding node 1 drops only 1
  // itself; its partners 3 and 7 are judged on their own.
  struct Case {
    std::string name;
    std::vector<std::int64_t> registerVariables;
    IntSet excluded;
    IntSet coalesced;
    Identities expected;
  };
  // Node 1, rest [9].
  const std::vector<Case> cases = {
      {"a register variable alone", {1}, {}, {}, {1, 9}},
      {"not a register variable, with coalesced 7 and 3", {3, 7}, {}, {7, 3}, {3, 7, 9}},
      {"excluded, with coalesced 7 and 3", {1, 3, 7}, {1}, {7, 3}, {3, 7, 9}},
      {"coalesced partners not register variables or excluded", {1, 3}, {1, 3}, {3, 7}, {9}},
      {"itself and partners", {1, 2, 5}, {}, {5, 2}, {1, 2, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.regVars(c.registerVariables);
    scene.excluded = c.excluded;
    scene.add(node(1, S, {}, c.coalesced));
    EXPECT_EQ(nodeRegisterVariables(scene.nodes, scene.excluded, scene.registerVariables, 1, {9}),
              c.expected);
  }
}

// 4 is a register variable and 5 is not, yet both must fail alike: the partners are read from the
// node, so the graph lookup cannot be skipped for an identity that would not be listed itself.
TEST(NodeRegisterVariables, ANodeMissingFromTheGraphFailsEvenWhenNoRegisterVariable) {
  Scene scene;
  scene.regVars({4});
  for (const std::int64_t missing : {4, 5})
    expectInternalError(
        [&] {
          (void)nodeRegisterVariables(scene.nodes, scene.excluded, scene.registerVariables, missing,
                                      {});
        },
        prefix + "Translator/Compiler/CG/RegisterVariable:381:11-43: Irrefutable pattern failed "
                 "for pattern Just node");
}

// The check returns a list ready for advanceBackOffState, and an empty set passes. Of the
// strangers 5 and 6 only 5 is named, while the message shows the whole map of register variables.
TEST(VerifiedRegisterVariables, ListsTheSetAscendingAndNamesTheSmallestStranger) {
  Scene scene;
  scene.regVars({4, 8, 12});
  EXPECT_EQ(verifiedRegisterVariables(print, scene.registerVariables, IntSet{12, 4, 8}),
            (Identities{4, 8, 12}));
  EXPECT_EQ(verifiedRegisterVariables(print, scene.registerVariables, IntSet{}), Identities{});
  const std::string map = " in fromList [(varIdentSSA #4,r4),(varIdentSSA #8,r8),"
                          "(varIdentSSA #12,r12)]";
  expectInternalError(
      [&] {
        (void)advanceBackOffState(
            State{}, verifiedRegisterVariables(print, scene.registerVariables, IntSet{4, 5, 6}));
      },
      prefix + "cannot find regvar 5" + map);
  Scene three;
  three.regVars({3});
  expectInternalError(
      [&] {
        (void)advanceBackOffState(
            State{{3, {"a"}}},
            verifiedRegisterVariables(print, three.registerVariables, IntSet{3, 8}));
      },
      prefix + "cannot find regvar 8 in fromList [(varIdentSSA #3,r3)]");
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  expectInternalError(
      [&] { (void)verifiedRegisterVariables(print, scene.registerVariables, IntSet{lowest}); },
      prefix + "cannot find regvar -9223372036854775808" + map);
}

// Repetition counts: [a, b, c] with identities {4, 4} loses a and then b, leaving [c]. A caller
// that wants one option dropped per variable must pass each identity once. An identity without an
// entry adds none, and an emptied entry stays in the state.
TEST(AdvanceBackOffState, DropsOneOptionPerOccurrenceOfAnIdentityWithAnEntry) {
  struct Case {
    std::string name;
    State state;
    Identities ids;
    State expected;
  };
  const std::vector<Case> cases = {
      {"no identities", {{4, {"a"}}}, {}, {{4, {"a"}}}},
      {"one option", {{4, {"a"}}}, {4}, {{4, {}}}},
      {"no entry", {{5, {"a"}}}, {4}, {{5, {"a"}}}},
      {"twice of three", {{4, {"a", "b", "c"}}}, {4, 4}, {{4, {"c"}}}},
      {"already empty", {{4, {}}}, {4}, {{4, {}}}},
      {"two keys of three",
       {{-2, {"a", "b"}}, {4, {"c"}}, {9, {"d"}}},
       {-2, 4},
       {{-2, {"b"}}, {4, {}}, {9, {"d"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(advanceBackOffState(c.state, c.ids), c.expected);
  }
}

TEST(BackOffLists, RemoveChosenStrikesFirstOccurrencesAndTakeChosenTheFirstPairs) {
  // Each chosen identity strikes one occurrence, so {3, 3} removes both 3s, while {7} turns [7, 1,
  // 7] into [1, 7]. An identity that is not in the list is passed over, and what remains keeps its
  // order.
  EXPECT_EQ(removeChosen({3, 3}, {1, 3, 2, 3}), (Identities{1, 2}));
  EXPECT_EQ(removeChosen({5}, {1, 2}), (Identities{1, 2}));
  EXPECT_EQ(removeChosen({}, {4, 4}), (Identities{4, 4}));
  EXPECT_EQ(removeChosen({7}, {7, 1, 7}), (Identities{1, 7}));
  // 9 and 4 tie at score 5 and the comparison treats them as equal, so the stable sort keeps 9
  // ahead of 4. Asking for 5 of the 3 pairs returns all three.
  std::vector<ScoredIdentity> scored{{9, 5}, {4, 5}, {7, 1}};
  std::ranges::stable_sort(
      scored, [](const auto& a, const auto& b) { return compareScoreDescending(a, b) < 0; });
  EXPECT_EQ(takeChosen(scored, 2), (Identities{9, 4}));
  EXPECT_EQ(takeChosen(scored, 5), (Identities{9, 4, 7}));
  EXPECT_EQ(takeChosen({}, 1), Identities{});
  EXPECT_EQ(dropFirstOption(3, Options{"x"}), Options{});
  EXPECT_EQ(dropFirstOption(3, Options{}), Options{});
}

// These failures are values read through error(), unlike the internal errors, so a run can go on
// to another attempt after one.
TEST(BackOffFailures, TheTextsShowTheListAsGiven) {
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    Identities list;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{4, 12, 7}, "[4,12,7]"},
      {{}, "[]"},
      {{12, -3, 12}, "[12,-3,12]"},
      {{lowest, highest}, "[-9223372036854775808,9223372036854775807]"}};
  for (const Case& c : cases) {
    EXPECT_EQ(nothingBackedOff<std::string>(c.list).error(), "nothing backed off " + c.text);
    EXPECT_EQ(noMoreToBackOff<std::string>(c.list).error(), "nothing more to back off " + c.text);
  }
}

TEST(BackOffFailures, TheGenerationStepRaisesOnlyTheGeneration) {
  BackOffSuccess<std::string> success;
  success.locations._boState = State{{3, {"a"}}};
  success.locations._boGeneration = 5;
  success.backedOff = {3};
  const BackOffSuccess<std::string> next = nextGeneration(success);
  EXPECT_EQ(next.locations._boGeneration, 6);
  EXPECT_EQ(next.locations._boState, success.locations._boState);
  EXPECT_EQ(next.backedOff, success.backedOff);
}

// The pairs are turned round, so two pairs ending in 11 collide: {1, 11} is overwritten by {3, 11}
// and 11 maps to 3. An empty parameter list gives an empty map; an absent one is an internal
// error.
TEST(EntryParameterMap, MapsSecondToFirstTheLaterPairWinning) {
  EXPECT_EQ(entryParameterMap(functionOf(Pairs{{1, 11}, {2, 12}, {3, 11}}, {})),
            (IntMap<std::int64_t>{{11, 3}, {12, 2}}));
  EXPECT_TRUE(entryParameterMap(functionOf(Pairs{}, {})).empty());
  expectInternalError([] { (void)entryParameterMap(functionOf(std::nullopt, {})); },
                      prefix + "Translator/Compiler/CG/RegisterVariable:309:11-52: Irrefutable "
                               "pattern failed for pattern Enter _ params");
}

// --- Measures ----------------------------------------------------------------------

TEST(ClassConflict, SharesARegisterPartWithTheCandidatesClass) {
  // With otherInGraph false, 2 is still a neighbour of 1 but has no node, and it then conflicts
  // with nothing even though the parts are equal. A candidate without parts does not conflict even
  // with itself.
  struct Case {
    std::string name;
    IntSet candidateParts;
    IntSet otherParts;
    bool otherInGraph;
    bool conflicts;
    bool candidateConflictsWithItself;
  };
  const std::vector<Case> cases = {
      {"sharing part 1", {0, 1}, {1, 2}, true, true, true},
      {"disjoint", {0, 1}, {2, 3}, true, false, true},
      {"no reference parts", {}, {0, 1}, true, false, false},
      {"other without parts", {0, 1}, {}, true, false, true},
      {"other not in the graph", {0, 1}, {0, 1}, false, false, true},
      {"a pair against a single covering one half", {0, 1, 2, 3}, {2}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    // Both classes are replaced by ones with the case's own parts, so the outcome rests on
    // overlap: {0, 1, 2, 3} and {2} share part 2 and conflict.
    scene.classes.insert_or_assign(P, handClass(P, c.candidateParts, 2));
    scene.classes.insert_or_assign(R0, handClass(R0, c.otherParts, 1));
    scene.regVars({1, 2});
    scene.add(node(1, P, {2}));
    if (c.otherInGraph)
      scene.add(node(2, R0, {1}));
    const auto context = scene.context();
    const CandidateMeasures measures(context, *scene.nodes.find(1), all);
    EXPECT_EQ(measures.classConflict(2), c.conflicts);
    EXPECT_EQ(measures.classConflict(1), c.candidateConflictsWithItself);
    EXPECT_EQ(measures.conflictCount(), c.conflicts ? 1 : 0);
  }
}

TEST(ConflictList, JoinsTheConflictingNeighboursGroupsInAscendingOrder) {
  // The two results can differ, since conflicts counts nodes and competitors lists register
  // variables. Of the neighbours {6, 8, 30} only 8 conflicts, so the count is 1, but 8 has no
  // register variable to offer and the list is empty. Neighbour 4 is excluded, yet it counts and
  // contributes its partner 9.
  struct Case {
    std::string name;
    IntSet neighbours;
    NeighbourFilter filter;
    Identities competitors;
    std::int64_t conflicts;
  };
  // Neighbours 5, -3 and 2 of class S conflict; 4 is excluded with 9
  // coalesced into it; 6 is of class R0 (disjoint); 8 is no register
  // variable; 30 is not in the graph.
  const NeighbourFilter without2 = [](const IntSet& s) { return s.erase(2); };
  const std::vector<Case> cases = {
      {"no neighbours", {}, all, {}, 0},
      {"all filtered", {5, -3}, [](const IntSet&) { return IntSet{}; }, {}, 0},
      {"three conflicting", {5, -3, 2}, all, {-3, 2, 5}, 3},
      {"an excluded one with a coalesced partner", {4}, all, {9}, 1},
      {"disjoint, unknown and group-less", {6, 8, 30}, all, {}, 1},
      {"one filtered", {5, -3, 2}, without2, {-3, 5}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.regVars({1, 5, -3, 2, 4, 9, 6});
    scene.excluded = {4};
    for (const std::int64_t n : {5, -3, 2, 4, 8})
      scene.add(node(n, S, {1}, n == 4 ? IntSet{9} : IntSet{}));
    scene.add(node(9, S, {}));
    scene.add(node(6, R0, {1}));
    // Register variable 1 is the candidate, and no expected list holds it: conflictList covers
    // neighbours only, while competitors() adds the candidate's own group.
    scene.add(node(1, S, c.neighbours));
    const auto context = scene.context();
    const CandidateMeasures measures(context, *scene.nodes.find(1), c.filter);
    EXPECT_EQ(measures.conflictList(), c.competitors);
    EXPECT_EQ(measures.conflictCount(), c.conflicts);
  }
}

TEST(CompetitorSet, HoldsEachIdentityOnce) {
  EXPECT_EQ(setList(competitorSet({3, 7, 3})), (Identities{3, 7}));
  EXPECT_TRUE(competitorSet({}).empty());
}

TEST(BackOffScore, IsTwiceTheConflictsLessUsesAndTheProtectedPartnerBonus) {
  // The score is 2 * conflicts - uses, less 1 when the partner is both excluded and in conflict
  // with the candidate. Three conflicts and five uses give 6 - 5 = 1; two conflicts, one use and
  // such a partner give 4 - 1 - 1 = 2. A missing use entry counts as 0. Higher scores go first, so
  // the deduction helps the identity to stay.
  struct Case {
    std::string name;
    std::int64_t conflicting;
    std::optional<std::int64_t> uses;
    bool partnerEntry;
    bool partnerExcluded;
    bool partnerConflicts;
    std::int64_t score;
  };
  const std::vector<Case> cases = {
      {"three conflicts, five uses", 3, 5, false, false, false, 1},
      {"no conflicts, four uses", 0, 4, false, false, false, -4},
      {"no use entry", 2, std::nullopt, false, false, false, 4},
      {"an excluded conflicting partner", 2, 1, true, true, true, 2},
      {"a partner not excluded", 2, 1, true, false, true, 3},
      {"a partner that does not conflict", 2, 1, true, true, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    // Candidate 1 of class S; competitor 50; partner 60.
    scene.regVars({1, 50});
    IntSet neighbours;
    for (std::int64_t n = 0; n < c.conflicting; ++n) {
      // The conflicts counted are those of candidate 1, so only its neighbours grow. Identity 50
      // never gets a node; being a register variable is enough to be scored.
      scene.add(node(100 + n, P, {1}));
      neighbours = neighbours.insert(100 + n);
    }
    scene.add(node(1, S, neighbours));
    if (c.uses)
      scene.uses(50, *c.uses);
    if (c.partnerEntry)
      scene.parameters = scene.parameters.insert(50, 60);
    if (c.partnerExcluded)
      scene.excluded = {60};
    scene.add(node(60, c.partnerConflicts ? S : R0, {}));
    const auto context = scene.context();
    const CandidateMeasures measures(context, *scene.nodes.find(1), all);
    EXPECT_EQ(measures.backOffScore(50), c.score);
    EXPECT_EQ(measures.scoredRegVar(50), (ScoredIdentity{50, c.score}));
  }
}

TEST(BackOffScore, ScoringANonRegisterVariableFails) {
  Scene scene;
  scene.regVars({1});
  scene.add(node(1, R1, {}));
  const auto context = scene.context();
  const CandidateMeasures measures(context, *scene.nodes.find(1), all);
  EXPECT_EQ(measures.conflictCount(), 0);
  expectInternalError([&] { (void)measures.backOffScore(7); },
                      prefix + "cannot find regvar 7 in fromList [(varIdentSSA #1,r1)]");
}

TEST(BackOffQuota, IsTheExcessAtLeastOneLessTheGivenUpOutsideTheList) {
  // The quota is max(1, competitors - classLength) less the gathered identities outside the list,
  // and not below 0. For [5, 7, 9, 7], 2 registers and {1, 9} gathered, it is 4 - 2 = 2, less 1
  // for the outsider 1, so 1. The repeated 7 counts twice, and 9 lowers nothing because it is a
  // competitor itself.
  struct Case {
    std::string name;
    Identities competitors;
    std::int64_t classLength;
    IntSet gathered;
    std::int64_t quota;
  };
  const std::vector<Case> cases = {
      {"nothing at all", {}, 2, {}, 1},
      {"fewer than the registers", {1, 2}, 4, {}, 1},
      {"one outside", {5, 7, 9, 7}, 2, {1, 9}, 1},
      {"two outside an excess of one", {3, 4}, 1, {8, 9}, 0},
      {"given up inside the list", {3, 4, 5}, 1, {3}, 2},
      {"five for two registers", {1, 2, 3, 4, 5}, 2, {}, 3},
      {"one outside an excess of four", {1, 2, 3, 4, 5}, 1, {9}, 3},
      {"three outside an excess of two", {1, 2, 3, 4}, 2, {7, 8, 9}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backOffQuota(c.competitors, c.classLength, c.gathered), c.quota) << c.name;
}

TEST(ChooseBackOffs, TakesTheHighestScoresStablyScoringOnlyWhatTheSortCompares) {
  // The field scored counts calls of the score function: 0 when the quota is 0 or the list has
  // fewer than two entries, otherwise one per competitor. The case of one competitor has no score
  // in its table, so at() would throw if it were asked for.
  struct Case {
    std::string name;
    Identities competitors;
    std::map<std::int64_t, std::int64_t> scores;
    std::int64_t quota;
    Identities chosen;
    std::size_t scored;
  };
  const std::vector<Case> cases = {
      {"nothing to choose from", {}, {}, 1, {}, 0},
      {"a quota of 0", {3, 4}, {{3, 1}, {4, 2}}, 0, {}, 0},
      {"one competitor", {3}, {}, 1, {3}, 0},
      {"the larger of two", {1, 2}, {{1, 4}, {2, 6}}, 1, {2}, 2},
      {"equal scores keep list order",
       {10, 11, 12},
       {{10, 10}, {11, 12}, {12, 10}},
       2,
       {11, 10},
       3},
      {"more than the list", {1, 2, 3}, {{1, 1}, {2, 3}, {3, 2}}, 7, {2, 3, 1}, 3},
      {"three of five equal",
       {5, 4, 3, 2, 1},
       {{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}},
       3,
       {5, 4, 3},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t scored = 0;
    const auto score = [&](std::int64_t x) {
      ++scored;
      return ScoredIdentity{x, c.scores.at(x)};
    };
    EXPECT_EQ(chooseBackOffs(c.competitors, c.quota, score), c.chosen);
    EXPECT_EQ(scored, c.scored);
  }
}

TEST(ChooseBackOffs, TheFewestUsesAreGivenUpFirstUnderOneCandidate) {
  Scene scene;
  scene.regVars({1, 2, 3});
  scene.add(node(1, S, {2, 3}));
  scene.add(node(2, S, {1}));
  scene.add(node(3, S, {1}));
  // Candidate 1 has two conflicts, so the scores are 4 - 9 = -5 for 1, 4 - 7 = -3 for 2 and 4 - 2
  // = 2 for 3. The base of 4 is shared by all three, which leaves the use counts to decide.
  scene.uses(1, 9);
  scene.uses(2, 7);
  scene.uses(3, 2);
  const auto context = scene.context();
  const CandidateMeasures measures(context, *scene.nodes.find(1), all);
  EXPECT_EQ(measures.competitors(), (Identities{1, 2, 3}));
  EXPECT_EQ(chooseBackOffs(measures.competitors(), 2,
                           [&](std::int64_t x) { return measures.scoredRegVar(x); }),
            (Identities{3, 2}));
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_variable_test
