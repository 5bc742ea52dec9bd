/*
 * Checks the command tree, the texts made from a MatchInfo and the word-by-word search for a
 * descriptor. The tree tests build trees through the local insert helper and compare them whole or
 * through lookupChild. Descriptors compare by pointer, so each call of descriptor() stands for a
 * different command although the contents are built alike. The search tests share a fixture whose
 * tree holds names of one, two, three and four words, and a queue of words plays the part of the
 * caller's input.
 */
#include "debugger/console/structure.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {
namespace {

// Splits with stream extraction instead of commandWords, so a fault in that function cannot hide
// in the tree tests. A blank name gives no words, which insertCommand refuses.
std::vector<std::string> words(std::string_view name) {
  std::istringstream in{std::string(name)};
  std::vector<std::string> result;
  for (std::string word; in >> word;)
    result.push_back(word);
  return result;
}

CommandDescPtr descriptor() { return std::make_shared<const CommandDesc>(noArgs(Version{})); }

// The tree comes by value: a named tree such as emptyTree is copied and stays as it was, while the
// result of a nested call is moved along.
ConsoleCommandTree insert(std::string_view name, const CommandDescPtr& desc,
                          ConsoleCommandTree tree) {
  return insertCommand(words(name), desc, std::move(tree));
}

// The map iterates by key, so the words come out sorted, whatever the order of insertion.
std::vector<std::string> childWords(const ConsoleCommandTree& tree) {
  std::vector<std::string> result;
  for (const auto& [word, child] : tree.children)
    result.push_back(word);
  return result;
}

const ConsoleCommandTree emptyTree = empty<std::string, CommandDescPtr>;

TEST(CommandTree, InsertionOrderDoesNotMatter) {
  const CommandDescPtr deleteDesc = descriptor();
  const CommandDescPtr displayDesc = descriptor();
  // Nested calls run from the inside out: here "delete display" goes in first and "delete" then
  // fills the inner node it made.
  const ConsoleCommandTree longerFirst =
      insert("delete", deleteDesc, insert("delete display", displayDesc, emptyTree));
  const ConsoleCommandTree shorterFirst =
      insert("delete display", displayDesc, insert("delete", deleteDesc, emptyTree));
  const ConsoleCommandTree expected{std::nullopt,
                                    {{"delete", {deleteDesc, {{"display", {displayDesc, {}}}}}}}};
  EXPECT_TRUE(longerFirst == expected);
  EXPECT_TRUE(shorterFirst == expected);
}

TEST(CommandTree, SecondInsertionReplacesTheEntryAndKeepsTheChildren) {
  const CommandDescPtr first = descriptor();
  const CommandDescPtr second = descriptor();
  const CommandDescPtr below = descriptor();
  const ConsoleCommandTree tree = insert(
      "continue", second, insert("continue silently", below, insert("continue", first, emptyTree)));
  // Expects `second` on the node and `below` still under it; `first` must be gone, which only the
  // pointers can show.
  const ConsoleCommandTree expected{std::nullopt,
                                    {{"continue", {second, {{"silently", {below, {}}}}}}}};
  EXPECT_TRUE(tree == expected);
}

TEST(CommandTree, LongerNameMakesInnerNodesWithoutEntries) {
  const CommandDescPtr desc = descriptor();
  const ConsoleCommandTree tree = insert("set args", desc, emptyTree);
  EXPECT_FALSE(tree.attribute);
  const auto* set = lookupChild(std::string("set"), tree.children);
  // The assertion ends the test on null, before the lines below dereference the pointer.
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(set->attribute);
  EXPECT_EQ(childWords(*set), std::vector<std::string>{"args"});
  const auto* args = lookupChild(std::string("args"), set->children);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->attribute, desc);
  EXPECT_TRUE(args->children.empty());
}

TEST(CommandTree, ChildrenListInCodePointOrder) {
  ConsoleCommandTree tree = emptyTree;
  for (std::string_view name : {"down-silently", "display", "\u00e9cho", "disable", "delete",
                                "zoom", "down", "disassemble", "directory"})
    tree = insert(name, descriptor(), std::move(tree));
  // Keys compare byte by byte as unsigned values. The accented letter starts with 0xC3 in UTF-8
  // and so follows "zoom" (0x7A), and "down" precedes "down-silently" because it is a prefix of
  // it.
  EXPECT_EQ(childWords(tree),
            (std::vector<std::string>{"delete", "directory", "disable", "disassemble", "display",
                                      "down", "down-silently", "zoom", "\u00e9cho"}));
}

TEST(CommandTree, LookupIsExactAndCaseSensitive) {
  const CommandDescPtr desc = descriptor();
  const ConsoleCommandTree tree = insert("print", desc, emptyTree);
  EXPECT_EQ(lookupChild(std::string("Print"), tree.children), nullptr);
  // A prefix finds nothing: lookupChild does not resolve abbreviations.
  EXPECT_EQ(lookupChild(std::string("prin"), tree.children), nullptr);
  const auto* print = lookupChild(std::string("print"), tree.children);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->attribute, desc);
}

TEST(CommandTree, InsertionLeavesTheOldTreeAsItWas) {
  const CommandDescPtr first = descriptor();
  const ConsoleCommandTree before = insert("delete", first, emptyTree);
  const ConsoleCommandTree expected{std::nullopt, {{"delete", {first, {}}}}};
  // Differs from `before` in the descriptor pointer alone, the next tree in an added child alone;
  // both must compare unequal.
  const ConsoleCommandTree replaced = insert("delete", descriptor(), before);
  const ConsoleCommandTree extended = insert("delete display", descriptor(), before);
  EXPECT_TRUE(before == expected);
  EXPECT_FALSE(replaced == before);
  EXPECT_FALSE(extended == before);
  EXPECT_TRUE(emptyTree.children.empty());
}

TEST(CommandTree, EmptyPathIsAnInternalError) {
  try {
    // The braces can stand for the path because its type is not deduced; K and V come from the
    // tree argument.
    insertCommand({}, descriptor(), emptyTree);
    FAIL() << "no exception";
  } catch (const common::MyException& e) {
    const auto* internal = std::get_if<common::InternalError>(&e.alternative());
    ASSERT_NE(internal, nullptr);
    EXPECT_NE(internal->message.find("insert1"), std::string::npos);
  }
}

TEST(MatchInfo, EmptyLineIsWhiteSpaceOnly) {
  // The no-break and ideographic spaces count as white space. The zero-width space does not, and
  // neither does a byte that is not valid UTF-8.
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},     {"   ", true},     {"\t\t", true},  {" \u00a0\u3000\r\n", true},
      {" a ", false}, {"\u200b", false}, {"\xff", false},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(emptyLine(mkEmptyInfo(std::string(line))), expected) << line;
}

TEST(MatchInfo, LookupFailureTexts) {
  struct Case {
    std::vector<std::string> alternatives;
    bool undefined;
    std::string line;
    std::string text;
  };
  // The third case sets the undefined flag beside two alternatives and still expects the ambiguous
  // text. The "info" case has one alternative, too few to be ambiguous, and ends as a short
  // command.
  const Case cases[] = {
      {{"next", "nexti"}, false, "ne", "ambiguous command: ne: next or nexti"},
      {{"step", "stepi", "step-commands"},
       false,
       "st",
       "ambiguous command: st: step, stepi or step-commands"},
      {{"next", "nexti"}, true, "ne", "ambiguous command: ne: next or nexti"},
      {{}, true, "PRINT a", "undefined command: PRINT a"},
      {{"info"}, false, "info", "short command: info"},
      {{}, false, "set", "short command: set"},
  };
  for (const auto& c : cases) {
    MatchInfo info = mkEmptyInfo(c.line);
    info.matchAlternatives = c.alternatives;
    info.undefinedCommand = c.undefined;
    EXPECT_EQ(showCommandLookupFailure(info), c.text);
  }
}

class ParameterCommandDesc : public ::testing::Test {
protected:
  CommandDescPtr height = descriptor();
  CommandDescPtr sevenbit = descriptor();
  CommandDescPtr remove = descriptor();
  CommandDescPtr printStack = descriptor();
  // Members are initialised in the order of declaration, so the four descriptors must stay above
  // the tree that stores them.
  ConsoleCommandTree tree = insert("maintenance set python print-stack", printStack,
                                   insert("delete", remove,
                                          insert("set print sevenbit-strings", sevenbit,
                                                 insert("set height", height, emptyTree))));

  // Reads the given words in turn, then fails as the caller's reader would.
  std::expected<CommandDescPtr, std::string>
  find(const std::string& first, const std::string& second, std::deque<std::string> next) {
    // The lambda owns a copy of the queue and is mutable because each call takes a word off it;
    // the search keeps its place between calls that way.
    return parameterCommandDesc(tree, first, second,
                                [next]() mutable -> std::expected<std::string, std::string> {
                                  if (next.empty())
                                    return std::unexpected("argument required");
                                  std::string word = next.front();
                                  next.pop_front();
                                  return word;
                                });
  }
};

TEST_F(ParameterCommandDesc, FindsTheEntryOfTheWords) {
  EXPECT_EQ(find("set", "height", {}), height);
  EXPECT_EQ(find("set", "print", {"sevenbit-strings"}), sevenbit);
  // Two words are given and two are read: "maintenance", "set" and "python" have no entries, so
  // the walk goes on until "print-stack".
  EXPECT_EQ(find("maintenance", "set", {"python", "print-stack"}), printStack);
}

TEST_F(ParameterCommandDesc, FailsWithTheWordsUpToTheFirstMissingOne) {
  // The error text leaves out the first word: "maintenance set python x" reports "set python x".
  // "delete display" fails at once because "delete" has an entry of its own. In the last two cases
  // the words so far lead to inner nodes, so the reader is asked again, has nothing left, and its
  // own text comes back.
  const std::tuple<std::string, std::string, std::deque<std::string>, std::string> cases[] = {
      {"set", "print", {"w"}, "print w"},
      {"set", "width", {}, "width"},
      {"set", "Height", {}, "Height"},
      {"delete", "display", {}, "display"},
      {"frobnicate", "x", {}, "x"},
      {"maintenance", "set", {"python", "x"}, "set python x"},
      {"set", "print", {}, "argument required"},
      {"maintenance", "set", {"python"}, "argument required"},
  };
  for (const auto& [first, second, next, text] : cases) {
    const auto result = find(first, second, next);
    // Must come before error() is read, which is undefined on a result that holds a value.
    ASSERT_FALSE(result) << first << ' ' << second;
    EXPECT_EQ(result.error(), text);
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console
