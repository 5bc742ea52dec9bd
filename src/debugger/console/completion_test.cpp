/*
 * Tests TAB completion on two levels. The first fixture builds lookup answers by hand and checks
 * the candidates made from them, so the lookup itself plays no part. The second runs typed text
 * through the real lookup over the test tree, with the left text reversed as the line editor
 * passes it. Both read the call log that the tree's recording completer writes to, which shows
 * whether an argument completer was asked and with what.
 */
#include "debugger/console/completion.hpp"

#include "debugger/console/console_test_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// candidate type; in the test's own namespace a failure would not use it. The finished flag prints
// as 1 or 0.
void PrintTo(const Completion& c, std::ostream* out) {
  *out << "{\"" << c.replacement << "\", \"" << c.display << "\", " << c.isFinished << "}";
}

} // namespace vornale::debugger::kernel::interaction

namespace vornale::debugger::kernel::interaction::interpreter::console {
namespace {

using testing::makeTestTree;
using testing::TestTree;
using Candidates = std::vector<Completion>;

// One candidate that inserts no text but counts as finished, which is how a blank after a complete
// word is asked for. An empty list is a different answer: no candidates at all.
const Candidates blank = {{"", "", true}};
// The same empty candidate without the finished flag, expected where the blank is already typed.
const Candidates still = {{"", "", false}};

// Turns left text into the form a completion function takes: "inf" goes in as "fni".
std::string reversed(std::string text) {
  std::ranges::reverse(text);
  return text;
}

// The answers that a lookup of the text left of the cursor may give.
struct AnswerRow {
  std::string situation;
  MatchInfo info;
  std::string right;
  Candidates expected;
  // Rows that leave this out expect the completer not to be called.
  bool completerCalled = false;
};

// GoogleTest makes a new fixture object for every test, so the call log starts empty in each one.
// The helpers below build one kind of answer each, all starting from the empty answer for a line.
class CompletionCandidates : public ::testing::Test {
protected:
  TestTree t = makeTestTree();
  // Members are initialized in order of declaration, so `t` must stay above the two entries taken
  // from its tree. The lookup starts at the root, so `display` is the one-word command and not
  // "info display".
  CommandDescPtr file = *lookupChild(std::string("file"), t.tree.children)->attribute;
  CommandDescPtr display = *lookupChild(std::string("display"), t.tree.children)->attribute;

  MatchInfo info(std::string line) const { return mkEmptyInfo(std::move(line)); }
  // The line is "down" whatever the expansion, since the rows vary just the expansion and the
  // right text.
  MatchInfo alternatives(std::string expand) const {
    MatchInfo i = info("down");
    i.matchExpand = std::move(expand);
    i.matchAlternatives = {"down", "down-silently"};
    return i;
  }
  MatchInfo shortAnswer(std::string line, std::string expand) const {
    MatchInfo i = info(std::move(line));
    i.shortMatch = true;
    i.matchExpand = std::move(expand);
    return i;
  }
  // A null command is enough here: the rows depend on a command having been found, not on which
  // one.
  MatchInfo command(std::string line, std::string expand) const {
    MatchInfo i = info(std::move(line));
    i.matchedCommand = Command{NullCommand{}};
    i.matchExpand = std::move(expand);
    return i;
  }
  // `entry` may lack a completer, as `display` does; the expected answer is then an empty list and
  // no call.
  MatchInfo withEntry(std::string line, const CommandDescPtr& entry, std::string word) const {
    MatchInfo i = info(std::move(line));
    i.matchWithCompleter = entry;
    i.lastMatchedWord = std::move(word);
    return i;
  }
};

// For alternatives the finished flag follows the right text: " x" already begins with a blank, so
// they come back unfinished, while "x" or nothing leaves them finished. For a completer's offers
// the typed word is cut from the replacement: with "fo" typed, "foo.elf" leaves "o.elf", and "f",
// shorter than the word, leaves an empty text. The displayed names stay whole.
TEST_F(CompletionCandidates, FollowTheAnswer) {
  const std::vector<AnswerRow> rows = {
      {"two alternatives, right text begins with a blank",
       alternatives(""),
       " x",
       {{"", "down", false}, {"", "down-silently", false}}},
      {"two alternatives, right text without a blank",
       alternatives(""),
       "x",
       {{"", "down", true}, {"", "down-silently", true}}},
      {"two alternatives sharing an expansion",
       alternatives("wn"),
       "",
       {{"wn", "down", true}, {"wn", "down-silently", true}}},
      {"short match with an expansion", shortAnswer("inf", "o"), "", {{"o", "", true}}},
      {"short match, empty expansion, blank before the cursor", shortAnswer("do ", ""), "", {}},
      {"short match, empty expansion, no blank before the cursor", shortAnswer("file", ""), "",
       blank},
      {"matched command, empty expansion, blank before the cursor", command("delete 3 ", ""), "",
       still},
      {"matched command, empty expansion, no blank before the cursor", command("delete 3", ""), "",
       blank},
      {"matched command with an expansion",
       command("delete d", "isplay"),
       "",
       {{"isplay", "", true}}},
      {"entry without a completer", withEntry("display x", display, "x"), "", {}},
      {"completer entry, empty word, no blank before the cursor", withEntry("file", file, ""), "",
       blank},
      {"completer entry, empty word, blank before the cursor",
       withEntry("file ", file, ""),
       "rest",
       {{"foo.elf", "foo.elf", true}, {"f", "f", false}},
       true},
      {"completer entry, word fo",
       withEntry("file fo", file, "fo"),
       "",
       {{"o.elf", "foo.elf", true}, {"", "f", false}},
       true},
      {"no command, no alternatives", info("d 3"), "", {}},
  };
  for (const AnswerRow& row : rows) {
    // The rows share one log, so it is emptied before each call; otherwise the count below would
    // include earlier rows.
    t.completerCalls->clear();
    EXPECT_EQ(completionCandidates(row.info, row.right), row.expected) << row.situation;
    EXPECT_EQ(t.completerCalls->size(), row.completerCalled ? 1u : 0u) << row.situation;
  }
}

// The word is reversed again for the completer, "fo" becoming "of", while the right text goes
// through unchanged, its leading blank included.
TEST_F(CompletionCandidates, HandTheCompleterTheWordReversedAndTheRightText) {
  completionCandidates(withEntry("file fo", file, "fo"), " tail");
  EXPECT_EQ(*t.completerCalls, (testing::CompleterCalls{{"of", " tail"}}));
}

// Below this point the plain name `Completion` means this fixture. `Candidates` was declared
// earlier and still refers to the line editor's type, so the tests spell their expected values
// with it.
class Completion : public ::testing::Test {
protected:
  TestTree t = makeTestTree();
  // The function gets a copy of the tree, but the completer in it holds the same shared log as
  // `t`, so its calls show up in `t.completerCalls`. `t` must be declared first. The null debug
  // info is fine because the recording parsers ignore it.
  CompletionFunction complete = completion(t.tree, nullptr, common::Language::Assembly);

  Candidates candidatesFor(const std::string& left, const std::string& right = "") {
    const auto [remaining, candidates] = complete(reversed(left), right);
    EXPECT_EQ(remaining, reversed(left)) << "the left text is kept whole";
    return candidates;
  }
};

// The blank after "bad" ends the word, and `display` has no longer names below it, so its parser
// gets "bad " and refuses it. The error becomes an empty list.
TEST_F(Completion, ParserRefusingTheArgumentsGivesNoCandidates) {
  EXPECT_EQ(candidatesFor("display bad "), Candidates{});
}

TEST_F(Completion, CompletesAUniqueBeginning) {
  EXPECT_EQ(candidatesFor("inf"), (Candidates{{"o", "", true}}));
  EXPECT_EQ(candidatesFor("set endian l"), (Candidates{{"ittle", "", true}}));
}

// While completing, "down" without a blank after it is still being typed, so the exact key does
// not win over "down-silently" and both are offered.
TEST_F(Completion, ListsAlternatives) {
  EXPECT_EQ(candidatesFor("do"), (Candidates{{"wn", "down", true}, {"wn", "down-silently", true}}));
  EXPECT_EQ(candidatesFor("down", " x"),
            (Candidates{{"", "down", false}, {"", "down-silently", false}}));
}

// No name below `delete` begins with "3", so the number goes to the parser of `delete` and a
// command is found. For "file" the word is just a complete key, with nothing left to add.
TEST_F(Completion, AddsTheBlankAfterAFinishedCommand) {
  EXPECT_EQ(candidatesFor("delete 3"), blank);
  EXPECT_EQ(candidatesFor("delete 3 "), still);
  EXPECT_EQ(candidatesFor("file"), blank);
}

TEST_F(Completion, AsksTheEntrysCompleterForTheArgumentWord) {
  EXPECT_EQ(candidatesFor("file fo", "x"),
            (Candidates{{"o.elf", "foo.elf", true}, {"", "f", false}}));
  EXPECT_EQ(*t.completerCalls, (testing::CompleterCalls{{"of", "x"}}));
}

// The expected word keeps the two UTF-8 bytes of the middle character in their order; reversing
// the word byte by byte would swap them.
TEST_F(Completion, ReversesByCharacters) {
  candidatesFor("file a\u00f1b");
  EXPECT_EQ(*t.completerCalls, (testing::CompleterCalls{{"b\u00f1a", ""}}));
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console
