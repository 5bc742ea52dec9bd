// The console's whole command table: its names, the kinds of their
// descriptors, what they share, the target's additions, and a fixture of
// typed lines with their outcomes.

#include "debugger/console/commands.hpp"

#include "common/utf8.hpp"
#include "debugger/console/completion.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/console/settings_commands.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/terminal/added_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::interpreter::console::commands_table_test {
namespace {

using testing::entryOf;
using testing::nutConfig;
using testing::outcomeOf;

const TargetRegisters& registers() { return expression::nutRegisterDescription(); }

// A registration step that adds nothing, for tests of the console's own table.
ConsoleCommandTree unchanged(ConsoleCommandTree tree) { return tree; }

// Builds both tables on the first call, whichever flag is asked for, and hands out references to
// them. Later calls give the same descriptors, so tests can compare descriptor pointers.
const ConsoleCommandTree& tableTree(bool plugins) {
  static const ConsoleCommandTree with = consoleCommands(registers(), nutConfig(), true, unchanged);
  static const ConsoleCommandTree without =
      consoleCommands(registers(), nutConfig(), false, unchanged);
  return plugins ? with : without;
}

// Every name of the tree with an entry, as typed, and the entry.
std::vector<CommandEntry> entriesOf(const ConsoleCommandTree& tree, const std::string& name = "") {
  std::vector<CommandEntry> entries;
  // A node can hold an entry and children at once, as "delete" does above "delete display". Its
  // own entry goes first, so parents precede their children in the list.
  if (tree.attribute)
    entries.emplace_back(name, *tree.attribute);
  // The recursion passes down the words so far: below "info" the child "registers" becomes "info
  // registers", while a first word gets no leading blank. The expected lists of later tests rely
  // on this order of traversal.
  for (const auto& [word, child] : tree.children)
    for (auto& entry : entriesOf(child, name.empty() ? word : name + " " + word))
      entries.push_back(std::move(entry));
  return entries;
}

// Runs an entry's parser directly, past the lookup, with no debug information and no modifier.
std::expected<Command, std::string> parse(const CommandDescPtr& desc, std::string_view argument) {
  return desc->cdParser(nullptr, common::Language::C, std::nullopt, argument);
}

// Turns success and failure alike into a string, so that one comparison covers both.
std::string describeParse(const CommandDescPtr& desc, std::string_view argument) {
  const auto command = parse(desc, argument);
  return command ? interaction::testing::describe(*command) : "error: " + command.error();
}

// ---- Names, first words and distinct descriptors ---------------------------------

TEST(ConsoleCommandTable, HoldsItsNamesWithAndWithoutThePluginCommands) {
  for (const bool plugins : {true, false}) {
    const ConsoleCommandTree& tree = tableTree(plugins);
    const std::vector<CommandEntry> entries = entriesOf(tree);
    // Descriptors are told apart by address, so names that share one count once.
    std::set<const CommandDesc*> distinct;
    for (const auto& [name, desc] : entries)
      distinct.insert(desc.get());
    // The flag adds four names: "info plug-ins" and the three below "plug-in".
    EXPECT_EQ(entries.size(), plugins ? 147u : 143u);
    // The 147 names exceed the 138 descriptors by nine, the surplus names of the shared groups in
    // the next test (1+1+1+3+1+1+1). The four plug-in names bring only three descriptors, because
    // "info plug-ins" and "plug-in info" share one.
    EXPECT_EQ(distinct.size(), plugins ? 138u : 135u);
    EXPECT_EQ(tree.children.size(), plugins ? 63u : 62u);
    // Collects the first words that are no command by themselves, with the number of entries below
    // each. A word such as "delete", which has its own entry, stays out.
    std::map<std::string, std::size_t> withoutEntry;
    for (const auto& [word, child] : tree.children)
      if (!child.attribute)
        withoutEntry[word] = entriesOf(child).size();
    std::map<std::string, std::size_t> expected = {{"info", plugins ? 13 : 12},
                                                   {"interpreter-exec", 2},
                                                   {"lua", 1},
                                                   {"maintenance", 2},
                                                   {"platform", 1},
                                                   {"set", 38},
                                                   {"show", 29}};
    // The key must be absent without the flag: the maps are compared whole, so even a count of
    // zero would make them differ.
    if (plugins)
      expected["plug-in"] = 3;
    EXPECT_EQ(withoutEntry, expected) << (plugins ? "with plug-ins" : "without plug-ins");
  }
}

TEST(ConsoleCommandTable, SharesTheDescriptorsOfItsSevenGroups) {
  const ConsoleCommandTree& tree = tableTree(true);
  const std::vector<std::vector<std::string>> groups = {{"c", "continue"},
                                                        {"run", "r"},
                                                        {"info registers", "info all-registers"},
                                                        {"backtrace", "bt", "where", "info stack"},
                                                        {"show mi-async", "show target-async"},
                                                        {"version", "show version"},
                                                        {"info plug-ins", "plug-in info"}};
  std::map<const CommandDesc*, std::vector<std::string>> namesOf;
  for (const auto& [name, desc] : entriesOf(tree))
    namesOf[desc.get()].push_back(name);
  std::set<std::vector<std::string>> shared;
  // Keeps the descriptors with two or more names. A new alias that shares a descriptor fails the
  // comparison until it is listed in the groups above.
  for (auto& [desc, names] : namesOf)
    if (names.size() > 1)
      shared.insert(names);
  std::set<std::vector<std::string>> expected;
  for (std::vector<std::string> group : groups) {
    // Sorted to match the order in which the traversal yields the names, so "run", "r" becomes
    // "r", "run". The order of the groups themselves does not matter, as both sides are sets.
    std::ranges::sort(group);
    expected.insert(group);
  }
  EXPECT_EQ(shared, expected);
}

// The kinds of the table's descriptors, told by how they read arguments:
// an argument-less one refuses any word with the extra-characters text, an
// optional count makes its command of 1 when absent and of the count given,
// a setting and a character set need a value, and a character set names
// the unknown encoding.
TEST(ConsoleCommandTable, GivesEachNameTheKindOfDescriptorOfItsCommand) {
  const std::vector<std::string> countNames = {"s",  "step", "stepi",       "si",
                                               "n",  "next", "nexti",       "ni",
                                               "up", "down", "up-silently", "down-silently"};
  const std::vector<std::string> charsetNames = {"set host-charset", "set target-charset",
                                                 "set target-wide-charset", "set charset"};
  std::size_t argumentLess = 0, counts = 0, charsets = 0, valueNeeded = 0;
  // Each name is counted in one kind at most, because the branches before the last check end with
  // continue.
  for (const auto& [name, desc] : entriesOf(tableTree(true))) {
    const auto word = parse(desc, "x");
    if (!word && word.error() == "unexpected extra characters after command: x") {
      ++argumentLess;
      // Blanks alone count as no argument.
      EXPECT_TRUE(parse(desc, "  ")) << name;
      continue;
    }
    if (std::ranges::find(countNames, name) != countNames.end()) {
      ++counts;
      const std::string one = describeParse(desc, ""), four = describeParse(desc, "4");
      // "down" and "down-silently" negate their count, so an absent count shows as "(-1)" and 4 as
      // "(-4)".
      EXPECT_TRUE(one.ends_with(" 1") || one.ends_with(" (-1)")) << name << ": " << one;
      EXPECT_TRUE(four.ends_with(" 4") || four.ends_with(" (-4)")) << name << ": " << four;
      EXPECT_FALSE(word) << name;
      continue;
    }
    if (std::ranges::find(charsetNames, name) != charsetNames.end()) {
      ++charsets;
      // The error text ends in a line break, which describeParse keeps.
      EXPECT_EQ(describeParse(desc, "klingon"), "error: unknown character encoding: klingon\n");
      EXPECT_TRUE(parse(desc, "utf-8")) << name;
      continue;
    }
    if (!parse(desc, ""))
      ++valueNeeded;
  }
  // The kinds cover the whole table: 63 + 12 + 4 + 39 + 29 = 147 names. A new name that takes an
  // empty argument changes none of the four counts here, only the total checked in the first test.
  EXPECT_EQ(argumentLess, 63u); // with "show architecture", made from the configuration
  EXPECT_EQ(counts, 12u);
  EXPECT_EQ(charsets, 4u);
  // The 23 settings and the 16 own parsers that need an argument (the 29
  // names of the other 45 take an empty one).
  EXPECT_EQ(valueNeeded, 23u + 16u);
  EXPECT_EQ(outcomeOf(tableTree(true), "show architecture"), "Show (Architecture (Auto ArchNut))");
}

// A command without cdFormatter refuses a modifier, as "echo/x hi" does.
TEST(ConsoleCommandTable, OnlyTheValueCommandsReadAModifier) {
  std::vector<std::string> formatted;
  for (const auto& [name, desc] : entriesOf(tableTree(true)))
    if (desc->cdFormatter)
      formatted.push_back(name);
  EXPECT_EQ(formatted, (std::vector<std::string>{"display", "output", "p", "print"}));
}

// The file-name completer offers a file of a fresh directory and nothing
// for "o"; the on/off completer offers "on" and "off" for "o".
TEST(ConsoleCommandTable, CompletesFileNamesAndOnOffValuesWhereTheTableSays) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("commands_table_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file exists before a
  // completer looks for it.
  std::ofstream(dir / "foo.elf") << "";
  // A completer takes the text left of the cursor reversed and returns its candidates as the
  // second half of a pair. Only the shown text is collected, which is why "foo.elf" appears
  // without its directory.
  const auto offers = [](const CompletionFunction& complete, const std::string& word) {
    std::vector<std::string> names;
    for (const Completion& offer : complete(common::reverseCharacters(word), "").second)
      names.push_back(offer.display);
    return names;
  };
  std::vector<std::string> files, onOff;
  for (const auto& [name, desc] : entriesOf(tableTree(true))) {
    if (!desc->cdCompleter)
      continue;
    if (offers(*desc->cdCompleter, (dir / "f").string()) == std::vector<std::string>{"foo.elf"})
      files.push_back(name);
    else if (offers(*desc->cdCompleter, "o") == std::vector<std::string>{"on", "off"})
      onOff.push_back(name);
    else
      ADD_FAILURE() << name << " has an unknown completer";
  }
  fs::remove_all(dir);
  EXPECT_EQ(files, (std::vector<std::string>{"cd", "directory", "exec-file", "file",
                                             "image-load-raw", "set logging file", "source"}));
  EXPECT_EQ(onOff, (std::vector<std::string>{
                       "maintenance set python print-stack", "set auto-solib-add",
                       "set detach-on-fork", "set logging commands", "set logging overwrite",
                       "set mi-async", "set non-stop", "set pagination", "set print object",
                       "set print sevenbit-strings", "set target-async"}));
}

TEST(ConsoleCommandTable, DoesNotDependOnTheOrderOfInsertion) {
  for (const bool plugins : {true, false}) {
    std::vector<CommandEntry> entries = entriesOf(tableTree(plugins));
    // Reversing puts children before parents, so "delete display" goes in before "delete". The
    // trees are equal only if the later entry keeps the children already below its node.
    std::ranges::reverse(entries);
    EXPECT_EQ(insertEntries(entries, {}), tableTree(plugins));
  }
}

// ---- The target's additions ---------------------------------------------------------

TEST(ConsoleCommandTable, RunsTheRegistrationLastOnTheFinishedTable) {
  const CommandDescPtr quit = sharedDesc(noArgs(Echo{"own quit"}));
  const ConsoleCommandTree tree =
      consoleCommands(registers(), nutConfig(), false, [&](ConsoleCommandTree t) {
        EXPECT_TRUE(entryOf(t, {"quit"})) << "the table is finished";
        return addCommand("quit", quit, std::move(t));
      });
  // The descriptor added last wins over the table's own "quit".
  EXPECT_EQ(entryOf(tree, {"quit"}), quit);
  // Replacing an entry leaves the count of the table without plug-ins as it was.
  EXPECT_EQ(entriesOf(tree).size(), 143u);
}

TEST(AddCommand, InsertsUnderTheWordsOfTheName) {
  const CommandDescPtr list = sharedDesc(noArgs(Echo{"list"}));
  const CommandDescPtr insert = sharedDesc(noArgs(Echo{"insert"}));
  const CommandDescPtr info = sharedDesc(noArgs(Echo{"info"}));
  ConsoleCommandTree tree = addCommand("info registers", info, {});
  tree = addCommand("set height", info, std::move(tree));
  tree = addCommand("module list", list, std::move(tree));
  // The pointer looks into the tree, so it is used only until the next addCommand, which moves the
  // tree away.
  const ConsoleCommandTree* module = lookupChild(std::string("module"), tree.children);
  ASSERT_TRUE(module);
  // "module" exists only as a step on the way to "module list", so it has children but no entry.
  EXPECT_FALSE(module->attribute);
  EXPECT_EQ(module->children.size(), 1u);
  EXPECT_EQ(entryOf(tree, {"module", "list"}), list);
  tree = addCommand("module insert", insert, std::move(tree));
  EXPECT_EQ(entryOf(tree, {"module", "insert"}), insert);
  // The second name joins the existing "module" node and must not displace the first.
  EXPECT_EQ(entryOf(tree, {"module", "list"}), list);
  // Names are split at blanks, so leading, trailing and repeated blanks make no difference.
  EXPECT_EQ(addCommand("  module   remove ", list, {}), addCommand("module remove", list, {}));
  EXPECT_THROW(addCommand("   ", list, {}), common::MyException);
}

// ---- Commands added by scripts and plug-ins ------------------------------------------

AddedCommand added(std::string name, std::optional<ArgKind> kind = std::nullopt) {
  // Without a kind the command takes no arguments. The callback would answer with the failure
  // "none", but the tests below look at the parsed command, not at a result.
  return {{}, std::move(name), kind, [](const auto&, const auto&, const auto&, const auto&) {
            return CallBackResult(std::unexpected(std::string("none")));
          }};
}

TEST(AddedCommands, ReplaceTableEntriesAndReadTheirArgumentKind) {
  const auto extended =
      terminal::extendCommandTree(nutConfig(), tableTree(false),
                                  {added("info registers"), added("shout", ArgKind::ArgKindRaw),
                                   added("load it", ArgKind::ArgKindFilename)});
  const ConsoleCommandTree& tree = extended.tree;
  EXPECT_TRUE(extended.messages.empty());
  // Without a kind the argument list is empty; a raw argument is one string, trimmed outside but
  // not inside, and is the empty string when nothing is typed. A file name may hold blanks only in
  // quotes. "info all-registers" keeps its old command although it shared a descriptor with the
  // replaced "info registers": replacement goes by name.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"info registers", "DoCallBack []"},
      {"info registers x", "error: unexpected extra characters after command: x"},
      {"info all-registers", "Registers"},
      {"shout  a b  ", "DoCallBack [\"a b\"]"},
      {"shout", "DoCallBack [\"\"]"},
      {"load it \"my file.bin\"", "DoCallBack [\"my file.bin\"]"},
      {"load it a b", "error: unexpected 'b', expecting end of input"}};
  for (const auto& [line, expected] : rows)
    EXPECT_EQ(outcomeOf(tree, line), expected) << line;
  // Of these additions the file-name kind brings a completer, the raw kind does not.
  EXPECT_TRUE(entryOf(tree, {"load", "it"})->cdCompleter);
  EXPECT_FALSE(entryOf(tree, {"shout"})->cdCompleter);
}

TEST(AddedCommands, SkipANameWithoutWordsAndAddTheOthers) {
  const auto extended = terminal::extendCommandTree(nutConfig(), tableTree(false),
                                                    {added("   "), added("greet"), added("")});
  // One message for each skipped name: the blank one and the empty one.
  EXPECT_EQ(extended.messages,
            (std::vector<std::string>{"cannot add a console command without a name",
                                      "cannot add a console command without a name"}));
  EXPECT_EQ(outcomeOf(extended.tree, "greet"), "DoCallBack []");
  // The 143 names of the table and "greet".
  EXPECT_EQ(entriesOf(extended.tree).size(), 144u);
}

TEST(AddedCommands, KeepTheFirstOfTwoEntriesWithTheSameWords) {
  // Both names come down to the one word "greet". The raw second command would have accepted "x",
  // so the error shows that the first was kept. Against the table it is the other way round: there
  // the addition replaces the entry.
  const auto extended = terminal::extendCommandTree(
      nutConfig(), {}, {added("greet"), added(" greet ", ArgKind::ArgKindRaw)});
  EXPECT_EQ(outcomeOf(extended.tree, "greet x"),
            "error: unexpected extra characters after command: x");
}

// ---- The fixture of typed lines --------------------------------------------------------

// Each line of tests/fixtures/console/lines.tsv: the typed line, 0 to enter
// it or 1 to complete it at its end, and the command, failure or offers.
struct FixtureLine {
  std::string line;
  bool completing;
  std::string expected;
};

std::vector<FixtureLine> fixtureLines() {
  const std::string path = std::string(VORNALE_FIXTURES_DIR) + "/console/lines.tsv";
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<FixtureLine> lines;
  for (std::string text; std::getline(in, text);) {
    // A row for an empty typed line begins with a tab, so it is not skipped here.
    if (text.empty() || text.starts_with('#'))
      continue;
    // Only the first two tabs separate columns, so the expected text may hold tabs but the typed
    // line may not. Without any tab, first is npos, first + 1 wraps to 0, and the second search
    // finds nothing either.
    const std::size_t first = text.find('\t');
    const std::size_t second = text.find('\t', first + 1);
    // A malformed row fails the test but does not stop the reading of the rows after it.
    EXPECT_NE(second, std::string::npos) << text;
    if (second == std::string::npos)
      continue;
    lines.push_back({text.substr(0, first), text.substr(first + 1, second - first - 1) == "1",
                     text.substr(second + 1)});
  }
  return lines;
}

// The candidates of completing the whole line: "offers:" and, each after a
// blank and separated by " |", the word a candidate shows, or "+" and the
// text it inserts when it shows none.
std::string completionOutcome(const ConsoleCommandTree& tree, const std::string& line) {
  // Runs the same function the line editor gets, with the cursor at the end of the line, hence the
  // empty right side.
  const CompletionFunction complete = completion(tree, nullptr, common::Language::C);
  std::string out = "offers:";
  for (const Completion& offer : complete(common::reverseCharacters(line), "").second)
    out += (out.back() == ':' ? " " : " | ") +
           (offer.display.empty() ? "+" + offer.replacement : offer.display);
  return out;
}

TEST(ConsoleCommandTable, ReadsTheFixtureLinesAsExpected) {
  const ConsoleCommandTree tree =
      consoleCommands(registers(), nutConfig(), true, testing::targetCommands(nutConfig()));
  const std::vector<FixtureLine> lines = fixtureLines();
  // Without this check an empty fixture would pass, as the loop would compare nothing.
  EXPECT_GT(lines.size(), 0u);
  for (const FixtureLine& row : lines) {
    const std::string outcome =
        row.completing ? completionOutcome(tree, row.line) : outcomeOf(tree, row.line);
    EXPECT_EQ(outcome, row.expected) << "line: \"" << row.line << '"';
  }
}

TEST(ConsoleCommandTable, KnowsNoPluginCommandsWithoutTheFlag) {
  const ConsoleCommandTree tree =
      consoleCommands(registers(), nutConfig(), false, testing::targetCommands(nutConfig()));
  EXPECT_EQ(outcomeOf(tree, "plug-in info"), "lookup: undefined command: plug-in info");
  // "info" itself is known without the flag, so this failure comes from its second word.
  EXPECT_EQ(outcomeOf(tree, "info plug-ins"), "lookup: undefined command: info plug-ins");
  // The target's additions do not hang on the plug-in flag.
  EXPECT_EQ(outcomeOf(tree, "module list"), "DoCallBack []");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console::commands_table_test
