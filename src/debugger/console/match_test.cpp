/*
 * Checks matchCommand in three ways. A table of typed lines runs against the tree from
 * makeTestTree, and answerOf flattens each result into an Answer so that one comparison covers the
 * command, completer, expansion and flags. Two further tests build small trees around a recording
 * parser, to see the argument text and context values that reach it. The last test feeds in
 * pseudo-random lines and asks just that the lookup does not throw and that a successful answer
 * carries its own input line.
 */
#include "debugger/console/match.hpp"

#include "debugger/console/console_test_tree.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {
namespace {

using testing::makeTestTree;
using testing::TestTree;

// A lookup's result as the tests compare it: the failure text, or the fields
// of the answer with the command described and the entry named.
struct Answer {
  // The defaults let a table row name just the fields it cares about. The others are still
  // compared, so a field left out of a row must come out empty or false.
  std::string error{};
  std::string command{};
  std::string completer{};
  std::string expand{};
  std::vector<std::string> alternatives{};
  std::string lastWord{};
  bool undefined = false;
  bool shortMatch = false;

  bool operator==(const Answer&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Answer; otherwise a failed comparison would not print the fields by name.
void PrintTo(const Answer& a, std::ostream* out) {
  *out << "{error \"" << a.error << "\", command \"" << a.command << "\", completer \""
       << a.completer << "\", expand \"" << a.expand << "\", alternatives [";
  for (const std::string& alternative : a.alternatives)
    *out << alternative << ";";
  *out << "], lastWord \"" << a.lastWord << "\", undefined " << a.undefined << ", short "
       << a.shortMatch << "}";
}

// A failed lookup fills in the error alone. For an answer, the completer's entry is named through
// its address in t.names, so `t` must be the very tree the lookup ran on: at() throws for an entry
// it does not hold. The initializers have to follow the order in which Answer declares its fields.
Answer answerOf(const TestTree& t, const std::expected<MatchInfo, std::string>& result) {
  if (!result)
    return Answer{.error = result.error()};
  const MatchInfo& info = *result;
  return Answer{
      .command = info.matchedCommand ? testing::describeCommand(*info.matchedCommand) : "",
      .completer = info.matchWithCompleter ? t.names.at(info.matchWithCompleter.get()) : "",
      .expand = info.matchExpand,
      .alternatives = info.matchAlternatives,
      .lastWord = info.lastMatchedWord,
      .undefined = info.undefinedCommand,
      .shortMatch = info.shortMatch,
  };
}

struct MatchRow {
  std::string line;
  bool completing;
  Answer expected;
};

void PrintTo(const MatchRow& row, std::ostream* out) {
  *out << "\"" << row.line << "\"" << (row.completing ? " completing" : "");
}

// The order counts, because vectors compare position by position: the lookup is expected to list
// the words alphabetically, with "down" ahead of "down-silently".
const std::vector<std::string> topLevelWords = {
    "delete", "display", "down", "down-silently", "file", "info", "print", "s", "set", "step"};

class MatchCommandTable : public ::testing::TestWithParam<MatchRow> {};

TEST_P(MatchCommandTable, AnswersAsExpected) {
  const TestTree t = makeTestTree();
  const MatchRow& row = GetParam();
  // The null debug info stands for no loaded program. The tree is built afresh for each row and
  // outlives the result, which answerOf needs for its lookup by address.
  const auto result =
      matchCommand(nullptr, common::Language::Assembly, row.line, row.completing, t.tree);
  EXPECT_EQ(answerOf(t, result), row.expected);
  if (result) {
    // answerOf leaves matchInputLine out, so it is checked here; a failure has no answer to read
    // it from.
    EXPECT_EQ(result->matchInputLine, row.line);
  }
}

// Rows that differ in one character pin down the rules. "dow" expands by "n" because "down" and
// "down-silently" share "down", yet two words remain, so both are listed. "d x" ends up at
// display, the one reading that accepts the argument. "d 3" suits delete and display alike, so the
// answer stays empty without being marked undefined, whereas "d bad" suits no command and is. A
// row's flag matters too: "down" runs the command, but lists both words when completing.
INSTANTIATE_TEST_SUITE_P(
    Lines, MatchCommandTable,
    ::testing::Values(
        // Blank lines.
        MatchRow{"", false, {.command = "NullCommand"}},
        MatchRow{"   ", false, {.command = "NullCommand"}},
        MatchRow{"\t", false, {.command = "NullCommand"}},
        MatchRow{"", true, {.alternatives = topLevelWords}},
        // Exact words win over longer words they begin.
        MatchRow{"s", false, {.command = "s()"}}, MatchRow{"down", false, {.command = "down()"}},
        MatchRow{"down", true, {.alternatives = {"down", "down-silently"}}},
        // Arguments that are no child word go to the parser.
        MatchRow{"delete 3", false, {.command = "delete(3)"}},
        MatchRow{"delete d", false, {.command = "delete display()", .expand = "isplay"}},
        MatchRow{"disp 1", false, {.command = "display(1)"}},
        MatchRow{"set endian l", false, {.command = "set endian little()", .expand = "ittle"}},
        // A command with longer names below it, alone, is that command.
        MatchRow{"delete", false, {.command = "delete()"}},
        // Words that stop inside the tree.
        MatchRow{"info", false, {.shortMatch = true}},
        MatchRow{"info ", false, {.alternatives = {"breakpoints", "display", "registers"}}},
        MatchRow{"dow", false, {.expand = "n", .alternatives = {"down", "down-silently"}}},
        MatchRow{"PRINT a", false, {.undefined = true}},
        // Modifiers.
        MatchRow{"print/x a", false, {.command = "print/x(a)"}},
        MatchRow{"print /x a", false, {.command = "print/x(a)"}},
        MatchRow{"print a /x", false, {.command = "print(a /x)"}},
        MatchRow{"print/x/y a", false, {.command = "print/x/y(a)"}},
        MatchRow{"print/ a", false, {.command = "print/(a)"}},
        MatchRow{"print/q a", false, {.error = "unrecognized modifier: q"}},
        MatchRow{"delete/x 3", false, {.error = "not expecting command modifier"}},
        // A separate word after a command that takes no modifier is an argument.
        MatchRow{"delete /x 3", false, {.error = "delete: bad argument"}},
        MatchRow{"display /bad", false, {.command = "display(/bad)"}},
        MatchRow{"file /tmp/a.elf", false, {.completer = "file", .lastWord = "/tmp/a.elf"}},
        MatchRow{"file /tmp/a.elf ", false, {.command = "file(/tmp/a.elf )"}},
        MatchRow{"file /tm", true, {.completer = "file", .lastWord = "/tm"}},
        MatchRow{"set/x endian little", false, {.command = "set endian little()"}},
        MatchRow{"/x", false, {.alternatives = topLevelWords}},
        // The argument text as typed.
        MatchRow{"print   a   b  ", false, {.command = "print(a   b  )"}},
        MatchRow{"print\ta", false, {.command = "print(a)"}},
        MatchRow{"print  ", false, {.command = "print(  )"}},
        MatchRow{"display bad", false, {.error = "display: bad argument"}},
        // An entry with its own completer.
        MatchRow{"file foo", false, {.completer = "file", .lastWord = "foo"}},
        MatchRow{"file foo  ", false, {.command = "file(foo  )"}},
        MatchRow{"file foo\t", false, {.completer = "file", .lastWord = "foo"}},
        MatchRow{"file", false, {.command = "file()"}},
        MatchRow{"file ", false, {.completer = "file"}},
        MatchRow{"file a b", false, {.command = "file(a b)"}},
        MatchRow{"file fo", true, {.completer = "file", .lastWord = "fo"}},
        MatchRow{"file", true, {.shortMatch = true}},
        // A beginning of several words settled by the words after it.
        MatchRow{"d x", false, {.command = "display(x)"}},
        MatchRow{"d bad", false, {.undefined = true}}, MatchRow{"d 3", false, {}},
        // Completing the last word.
        MatchRow{"inf", true, {.expand = "o", .shortMatch = true}},
        MatchRow{"do", true, {.expand = "wn", .alternatives = {"down", "down-silently"}}},
        MatchRow{"do ", true, {.shortMatch = true}},
        MatchRow{"delete ", true, {.expand = "display", .shortMatch = true}},
        MatchRow{"set endian ", true, {.alternatives = {"auto", "big", "little"}}},
        MatchRow{"print/x", true, {.shortMatch = true}},
        MatchRow{"delete 3", true, {.command = "delete(3)"}}));

// Blanks between the command word and its argument are dropped, while inner and trailing ones
// reach the parser unchanged: "print\t a\tb" must arrive as "a\tb".
TEST(MatchCommand, HandsTheParserTheArgumentTextAsTyped) {
  std::vector<std::string> received;
  // The lambda holds a reference to `received`, which is declared first and so outlives the tree
  // that keeps the parser.
  const CommandParser recorder =
      [&received](const ProgramDebugInfo*, common::Language, const std::optional<DisplayFormatter>&,
                  std::string_view argument) -> std::expected<Command, std::string> {
    received.emplace_back(argument);
    return Command{NullCommand{}};
  };
  ConsoleCommandTree tree;
  // insertCommand takes the tree by value and returns the extended one, so the tree is moved
  // through the loop. The two commands share the recorder, which puts their arguments into one
  // list.
  for (const char* name : {"file", "print"})
    tree = insertCommand({name}, std::make_shared<const CommandDesc>(recorder), std::move(tree));
  for (const char* line : {"file \"my  file.elf\"", "print a   b  ", "print\t a\tb"})
    ASSERT_TRUE(matchCommand(nullptr, common::Language::C, line, false, tree)) << line;
  // Comparing the whole list also checks the number of calls: a lookup that ran a parser twice for
  // one line would leave an extra entry.
  EXPECT_EQ(received, (std::vector<std::string>{"\"my  file.elf\"", "a   b  ", "a\tb"}));
}

TEST(MatchCommand, HandsTheParserTheContextValues) {
  // Only the address is compared; the parser never reads through it.
  const ProgramDebugInfo* const someDebugInfo =
      reinterpret_cast<const ProgramDebugInfo*>(&someDebugInfo);
  // Stays empty if the parser is not called, so the comparison at the end fails then instead of
  // matching default values.
  std::optional<std::pair<const ProgramDebugInfo*, common::Language>> received;
  const CommandParser recorder =
      [&received](const ProgramDebugInfo* debugInfo, common::Language language,
                  const std::optional<DisplayFormatter>&,
                  std::string_view) -> std::expected<Command, std::string> {
    received.emplace(debugInfo, language);
    return Command{NullCommand{}};
  };
  // The template arguments are spelled out because the braces of the word list and of the empty
  // starting tree give the compiler nothing to deduce them from.
  const ConsoleCommandTree tree = insertCommand<std::string, CommandDescPtr>(
      {"run"}, std::make_shared<const CommandDesc>(recorder), {});
  ASSERT_TRUE(matchCommand(someDebugInfo, common::Language::RPN, "run", false, tree));
  EXPECT_EQ(received, std::make_pair(someDebugInfo, common::Language::RPN));
}

// Random lines over the characters that steer the lookup: blanks, tabs, a
// space separator, slashes, non-ASCII and ill-formed bytes, and letters of
// the tree's words.
TEST(MatchCommand, AnyLineGivesAnAnswerForThatLine) {
  // One tree serves all trials, since a lookup changes nothing in it.
  const TestTree t = makeTestTree();
  // The blank is listed twice to double its chance, which gives more lines of several words. "bad"
  // is an argument that display's parser refuses, so failure results can turn up as well.
  const std::vector<std::string> pieces = {
      " ",  " ",        "\t",           "/",    "d", "e", "i", "f", "o", "p", "s", "x", "bad", "3",
      "\"", "\xc3\xa9", "\xe2\x80\x83", "\xff", "n"};
  // The fixed seed makes a failing line come back on the next run. The standard fixes the output
  // of mt19937, and plain remainders avoid the library distributions, whose results may differ
  // between implementations.
  std::mt19937 random(124);
  for (int trial = 0; trial < 4000; ++trial) {
    std::string line;
    // Between 0 and 11 pieces, so the empty line is among the possible inputs.
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i)
      line += pieces[random() % pieces.size()];
    for (const bool completing : {false, true}) {
      // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of
      // its own, and the result is needed after it.
      std::expected<MatchInfo, std::string> result;
      ASSERT_NO_THROW(result = matchCommand(nullptr, common::Language::C, line, completing, t.tree))
          << line;
      if (result) {
        EXPECT_EQ(result->matchInputLine, line);
      }
    }
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console
