/*
 * Checks how an abbreviated or unfinished command word is matched against sibling keys, how much
 * text completion may add to it, and how the answers of several matching subtrees become one. The
 * plain functions are run on small tables of inputs. Ambiguity goes through a fixture instead,
 * which hands `resolveAmbiguous` a matcher with prepared answers. Candidates point to subtrees
 * inside the children map they were made from, and the prepared answers are looked up by those
 * same addresses, so the map must outlive both.
 */
#include "debugger/console/candidates.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {
namespace {

// Indexing default constructs an empty tree for each key. The map sorts the keys and merges
// duplicates, so the order of `keys` has no influence on the result.
std::map<std::string, ConsoleCommandTree> childrenNamed(const std::vector<std::string>& keys) {
  std::map<std::string, ConsoleCommandTree> children;
  for (const std::string& key : keys)
    children[key];
  return children;
}

std::vector<std::string> keysOf(const std::vector<Candidate>& candidates) {
  std::vector<std::string> keys;
  for (const Candidate& candidate : candidates)
    keys.push_back(*candidate.key);
  return keys;
}

TEST(PrefixCandidates, KeepsTheKeysTheWordBeginsInOrder) {
  // The keys are given out of order, so the sorted expectations below show that candidates follow
  // the map's order.
  const auto children = childrenNamed({"x", "down", "display", "disable", "delete"});
  EXPECT_EQ(keysOf(prefixCandidates("d", children)),
            (std::vector<std::string>{"delete", "disable", "display", "down"}));
  // The empty word begins every key, so nothing is filtered out.
  EXPECT_EQ(keysOf(prefixCandidates("", children)),
            (std::vector<std::string>{"delete", "disable", "display", "down", "x"}));
  EXPECT_EQ(keysOf(prefixCandidates("down", children)), std::vector<std::string>{"down"});
  // Matching is case sensitive.
  EXPECT_TRUE(prefixCandidates("D", children).empty());
  const auto candidates = prefixCandidates("x", children);
  // An assertion rather than an expectation, because `front()` on an empty vector would be
  // undefined behaviour.
  ASSERT_EQ(candidates.size(), 1u);
  // Comparing addresses shows that the candidate refers to the node in the map and not to a copy;
  // `CannedMatcher` relies on this.
  EXPECT_EQ(candidates.front().subtree, &children.at("x"));
}

TEST(WordRemainder, DropsAsManyCharactersAsTheWordHas) {
  struct Row {
    std::string word, key, remainder;
  };
  for (const Row& row : std::vector<Row>{{"cont", "continue", "inue"},
                                         {"step", "step", ""},
                                         {"", "step", "step"},
                                         {"stepi", "step", ""},
                                         {"\u00e9", "\u00e9cho", "cho"},
                                         {"ab", "\u00e9cho", "ho"}})
    EXPECT_EQ(wordRemainder(row.word, row.key), row.remainder) << row.word << " " << row.key;
}

TEST(CommonKeyPrefix, TakesWholeCharactersThatBeginEveryKey) {
  struct Row {
    std::vector<std::string> keys;
    std::string prefix;
  };
  // No keys give an empty prefix, and a key that begins all the others is itself the prefix. In
  // UTF-8 the last row's first characters are C3 A9 and C3 A8, so a bytewise comparison would
  // return the lone byte C3, which is no character.
  for (const Row& row : std::vector<Row>{{{"display", "disable"}, "dis"},
                                         {{"step", "stepi"}, "step"},
                                         {{"next"}, "next"},
                                         {{}, ""},
                                         {{"down", "delete", "display"}, "d"},
                                         // Two characters that share their first byte.
                                         {{"\u00e9a", "\u00e8b"}, ""}})
    EXPECT_EQ(commonKeyPrefix(row.keys), row.prefix) << ::testing::PrintToString(row.keys);
}

TEST(CommonExpansion, LengthensAWordStillBeingTyped) {
  // The keys share "step"; without the typed "st" this leaves "ep".
  EXPECT_EQ(commonExpansion("", "st", {"step", "stepi"}), "ep");
  EXPECT_EQ(commonExpansion("", "d", {"disable", "display"}), "is");
  // A blank after the word ends it, so there is nothing left to lengthen although the keys still
  // share "step".
  EXPECT_EQ(commonExpansion(" ", "st", {"step", "stepi"}), "");
}

// An answer with alternatives but no command. The last word "w" and the input line "info" are
// markers that show which fields an adjustment leaves alone.
MatchInfo alternativesOnly() {
  MatchInfo info = mkEmptyInfo("info");
  info.matchAlternatives = {"breakpoints", "display"};
  info.lastMatchedWord = "w";
  return info;
}

TEST(AdjustForTypedWord, MakesAnAnswerWithoutCommandShort) {
  // With no blanks after the word, it may still be growing: the expansion "xy" takes the place of
  // the alternatives, which belong to the position after the word.
  const MatchInfo adjusted = adjustForTypedWord("", alternativesOnly(), "xy");
  EXPECT_TRUE(adjusted.matchAlternatives.empty());
  EXPECT_EQ(adjusted.matchExpand, "xy");
  EXPECT_TRUE(adjusted.shortMatch);
  EXPECT_EQ(adjusted.lastMatchedWord, "w");
  EXPECT_EQ(adjusted.matchInputLine, "info");
}

// The blanks finish the word, so the answer passes through unchanged and the expansion offered for
// the word is ignored.
TEST(AdjustForTypedWord, KeepsTheAnswerBehindTrailingBlanks) {
  const MatchInfo adjusted = adjustForTypedWord("  ", alternativesOnly(), "xy");
  EXPECT_EQ(adjusted.matchAlternatives, alternativesOnly().matchAlternatives);
  EXPECT_EQ(adjusted.matchExpand, "");
  EXPECT_FALSE(adjusted.shortMatch);
}

// The command can already run as typed, so the answer only gains the expansion: "s" stays valid
// while completion may still add "tep".
TEST(AdjustForTypedWord, LeavesAnAnswerWithACommandUnshortened) {
  MatchInfo withCommand = mkEmptyInfo("s");
  withCommand.matchedCommand = Command{Step{}};
  const MatchInfo adjusted = adjustForTypedWord("", withCommand, "tep");
  EXPECT_FALSE(adjusted.shortMatch);
  EXPECT_TRUE(adjusted.matchedCommand);
  EXPECT_EQ(adjusted.matchExpand, "tep");
}

// Further words finish this one just as trailing blanks do. Without them, as in the last
// expectation, the word is treated as still being typed.
TEST(AdjustForTypedLastWord, KeepsTheAnswerWhenWordsFollow) {
  const Word following{"a", 8};
  const MatchInfo adjusted =
      adjustForTypedLastWord("", alternativesOnly(), std::span(&following, 1), "xy");
  EXPECT_EQ(adjusted.matchAlternatives, alternativesOnly().matchAlternatives);
  EXPECT_FALSE(adjusted.shortMatch);
  EXPECT_TRUE(adjustForTypedLastWord("", alternativesOnly(), {}, "xy").shortMatch);
}

// A node matcher that answers for each subtree what the test gave it, and
// records the modifier and the number of words it was handed.
struct CannedMatcher {
  // Keyed by node address. `at` throws for a subtree without a prepared answer, so an unexpected
  // visit fails the test.
  std::map<const ConsoleCommandTree*, std::expected<MatchInfo, std::string>> answers;
  std::vector<std::pair<std::optional<std::string>, std::size_t>> calls;

  // The returned matcher captures `this`, so it must not outlive this object, and the object must
  // not move meanwhile.
  NodeMatcher matcher() {
    return [this](std::optional<std::string_view> modifier, std::span<const Word> rest,
                  const ConsoleCommandTree& node) {
      // The modifier is copied into a string because the view need not stay valid after the call.
      calls.emplace_back(modifier ? std::optional<std::string>(*modifier) : std::nullopt,
                         rest.size());
      return answers.at(&node);
    };
  }
};

// The input line "sub" differs from the fixture's "st a b", so a test can tell an answer passed
// through from one built anew.
MatchInfo answer(bool withCommand, std::string expand, std::vector<std::string> alternatives) {
  MatchInfo info = mkEmptyInfo("sub");
  if (withCommand)
    info.matchedCommand = Command{Step{}};
  info.matchExpand = std::move(expand);
  info.matchAlternatives = std::move(alternatives);
  return info;
}

// Members are initialised in the order of declaration, so `children` must stay before
// `candidates`, which points into it. Each test gets a new fixture and thus an empty call record.
class ResolveAmbiguous : public ::testing::Test {
protected:
  std::map<std::string, ConsoleCommandTree> children = childrenNamed({"step", "stepi"});
  std::vector<Candidate> candidates = prefixCandidates("st", children);
  CannedMatcher canned;
  std::vector<Word> rest = {{"a", 3}, {"b", 5}};

  MatchInfo resolve() {
    return resolveAmbiguous("st a b", canned.matcher(), "x", rest, candidates);
  }
};

TEST_F(ResolveAmbiguous, AllCandidatesFailingIsUndefined) {
  MatchInfo undefined = mkEmptyInfo("sub");
  undefined.undefinedCommand = true;
  // An error and an answer marked undefined count alike as failures.
  canned.answers = {{&children.at("step"), std::unexpected(std::string("no"))},
                    {&children.at("stepi"), undefined}};
  const MatchInfo resolved = resolve();
  EXPECT_TRUE(resolved.undefinedCommand);
  EXPECT_EQ(resolved.matchInputLine, "st a b");
  EXPECT_FALSE(resolved.matchedCommand);
  using Call = std::pair<std::optional<std::string>, std::size_t>;
  // Both candidates are asked, each with the same modifier and both remaining words; the first
  // failure doesn't end the search.
  EXPECT_EQ(canned.calls, (std::vector<Call>{{"x", 2}, {"x", 2}}));
}

TEST_F(ResolveAmbiguous, TheOneCommandBesideNothingWins) {
  canned.answers = {{&children.at("step"), answer(false, "", {"p", "q"})},
                    {&children.at("stepi"), answer(true, "z", {})}};
  const MatchInfo resolved = resolve();
  EXPECT_TRUE(resolved.matchedCommand);
  EXPECT_EQ(resolved.matchExpand, "z");
  // "sub" shows that the winning answer is returned as it is, not rebuilt around the whole line.
  EXPECT_EQ(resolved.matchInputLine, "sub");
}

TEST_F(ResolveAmbiguous, TwoCommandsMergeIntoAnAnswerWithoutCommand) {
  canned.answers = {{&children.at("step"), answer(true, "abc", {"p", "q"})},
                    {&children.at("stepi"), answer(true, "abd", {"q"})}};
  const MatchInfo resolved = resolve();
  EXPECT_FALSE(resolved.matchedCommand);
  EXPECT_FALSE(resolved.matchWithCompleter);
  // "abc" and "abd" agree only on "ab", so only that much can be added whichever command is meant.
  EXPECT_EQ(resolved.matchExpand, "ab");
  // The lists are joined in candidate order, and the duplicate "q" is kept.
  EXPECT_EQ(resolved.matchAlternatives, (std::vector<std::string>{"p", "q", "q"}));
  EXPECT_EQ(resolved.matchInputLine, "st a b");
  EXPECT_FALSE(resolved.shortMatch);
  EXPECT_FALSE(resolved.undefinedCommand);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console
