/*
 * Checks how added entries parse and complete, that extending a tree leaves its source alone, and
 * that an installation reaches the state, both lookups and the completer. The fixture reads each
 * place as a user of it would: it copies a lookup out of its cell and runs it, or takes the
 * completer from the command channel. An installation sends one completer, so a test that counts
 * them has to read the channel in step with its calls. A file-wide pointer, set by a probe
 * command's parser, shows which debug information a lookup was bound to.
 */
#include "debugger/terminal/added_commands.hpp"

#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/console/settings_commands.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::added_commands_test {
namespace {

namespace console = interpreter::console;
using console::testing::nutConfig;
using console::testing::outcomeOf;
using interaction::testing::describe;

// The handler just returns the error "none", a text no test expects: the tests judge the command
// that a line parses to, not what running it gives.
AddedCommand added(std::string name, std::optional<ArgKind> kind = std::nullopt) {
  return {{}, std::move(name), kind, [](const auto&, const auto&, const auto&, const auto&) {
            return CallBackResult(std::unexpected(std::string("none")));
          }};
}

// The debug information that the parser of "set probe" was last given.
const ProgramDebugInfo* probedDebugInfo = nullptr;

// The start-up tree with "set probe", whose parser notes its debug
// information, so that a test sees what a lookup is bound to.
const console::ConsoleCommandTree& startUpTree() {
  // Built on the first call and shared by the tests, which copy it before they extend or store it.
  // The probe goes in through the last argument, a function from tree to tree.
  static const console::ConsoleCommandTree tree = console::consoleCommands(
      expression::nutRegisterDescription(), nutConfig(), false, [](console::ConsoleCommandTree t) {
        CommandDesc probe = noArgs(NullCommand{});
        // The replaced parser ignores its text, so "set probe", "set probe x" and "-gdb-set probe
        // 1" can all end here without an argument error.
        probe.cdParser = [](const ProgramDebugInfo* debugInfo, common::Language,
                            const std::optional<DisplayFormatter>&,
                            std::string_view) -> std::expected<Command, std::string> {
          probedDebugInfo = debugInfo;
          return NullCommand{};
        };
        return console::addCommand("set probe", console::sharedDesc(std::move(probe)),
                                   std::move(t));
      });
  return tree;
}

TEST(ExtendCommandTree, InsertsPathsAndLeavesTheOldTreeAlone) {
  const console::ConsoleCommandTree old = startUpTree();
  // The blanks around and between the words do not count: the first name is the path "newa",
  // "newb".
  const auto extended =
      extendCommandTree(nutConfig(), old, {added("  newa   newb  "), added("info")});
  const auto& root = extended.tree.children;
  ASSERT_TRUE(root.contains("newa"));
  // "newa" is a mere step on the path: the node exists without a descriptor, and the entry's own
  // sits at "newb".
  EXPECT_FALSE(root.at("newa").attribute);
  ASSERT_TRUE(root.at("newa").children.contains("newb"));
  EXPECT_TRUE(root.at("newa").children.at("newb").attribute);
  // "info" takes the new descriptor and keeps its sub-commands.
  EXPECT_EQ(outcomeOf(extended.tree, "info x"),
            "error: unexpected extra characters after command: x");
  EXPECT_EQ(outcomeOf(extended.tree, "info all-registers"), "Registers");
  EXPECT_FALSE(old.children.contains("newa"));
  // In the old tree the same line already fails in the lookup and reaches no parser, so the new
  // descriptor of "info" has not leaked into it.
  EXPECT_EQ(outcomeOf(old, "info x"), "lookup: undefined command: info x");
}

// The command that an added command's parser makes of the argument text,
// described, or "error: " and its text.
std::string parsed(std::optional<ArgKind> kind, std::string_view text) {
  const auto desc = addedCommandDesc(nutConfig(), added("c", kind));
  // The parser is called directly, without a lookup before it, so it gets the text exactly as the
  // row has it, leading blanks included.
  const auto command = desc->cdParser(nullptr, common::Language::Assembly, std::nullopt, text);
  return command ? describe(*command) : "error: " + command.error();
}

TEST(AddedCommandDesc, ReadsTheArgumentTextByKind) {
  struct Row {
    std::optional<ArgKind> kind;
    std::string text;
    std::string expected;
  };
  // Without a kind, blanks pass as no argument and the list stays empty, whereas a raw argument is
  // there even when empty, as [""]. Raw text loses its outer blanks and keeps the inner ones: "  x
  // y  " gives "x  y". The two bytes C3 A9 come out as \195\169, so the argument holds bytes and
  // not one decoded character. The error text keeps the blank before "x", hence the two spaces
  // after its colon.
  const std::vector<Row> rows = {
      {std::nullopt, "", "DoCallBack []"},
      {std::nullopt, "   ", "DoCallBack []"},
      {std::nullopt, " x", "error: unexpected extra characters after command:  x"},
      {ArgKind::ArgKindRaw, "  x  y  ", "DoCallBack [\"x  y\"]"},
      {ArgKind::ArgKindRaw, "", "DoCallBack [\"\"]"},
      {ArgKind::ArgKindRaw, "\xC3\xA9", "DoCallBack [\"\\195\\169\"]"},
      {ArgKind::ArgKindFilename, "a.lua", "DoCallBack [\"a.lua\"]"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(parsed(row.kind, row.text), row.expected) << row.text;
  // Of the three descriptors the file name's alone has a completer, though the file name completer
  // is handed over for each kind.
  EXPECT_TRUE(addedCommandDesc(nutConfig(), added("c", ArgKind::ArgKindFilename))->cdCompleter);
  EXPECT_FALSE(addedCommandDesc(nutConfig(), added("c", ArgKind::ArgKindRaw))->cdCompleter);
  EXPECT_FALSE(addedCommandDesc(nutConfig(), added("c"))->cdCompleter);
}

// The four places of the console commands: the state, both lookup cells
// and the kernel's completer.
struct Places : testing::Terminal {
  // Gives the state the start-up tree but leaves the lookup cells at their default values, so a
  // test has to install or refresh before it looks up a line.
  Places() {
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._commandTree = std::make_shared<const console::ConsoleCommandTree>(startUpTree());
      return next;
    });
  }
  LockedCell<CommandLookup> consoleCell{CommandLookup()};
  LockedCell<MICommandLookup> miCell{MICommandLookup()};
  CommandChannel channel;
  // Declared after the cells and the channel it is built from, since members are initialised in
  // the order of their declaration.
  CommandPlaces places{cell, consoleCell, miCell, channel,
                       std::make_shared<const interpreter::mi::MIDecoder>(nutConfig())};
  std::vector<std::string> messages;
  MessagePrinter print = [this](const std::string& text) { messages.push_back(text); };

  std::string consoleOutcome(const std::string& line) {
    // The lookup is copied out under the cell's lock and runs after the lock is released. A line
    // that matches no command without being an error gives "no command", as an unknown name does.
    const CommandLookup lookup = consoleCell.with([](const CommandLookup& l) { return l; });
    const auto match = lookup(line);
    if (!match)
      return "error: " + match.error();
    return (*match)->matchedCommand ? describe(*(*match)->matchedCommand) : "no command";
  }
  std::string miOutcome(const std::string& line) {
    // Copied out in the same way; whatever the reason for a failure, the answer is the plain text
    // "error".
    const MICommandLookup lookup = miCell.with([](const MICommandLookup& l) { return l; });
    const auto decoded = lookup(line);
    if (!decoded)
      return "error";
    return describe(decoded->second);
  }
  // The one completer sent since the last call.
  Completer sentCompleter() {
    const auto [token, command] = channel.read();
    EXPECT_EQ(token, noToken);
    const auto* set = std::get_if<SetCompleter>(&command.command);
    EXPECT_NE(set, nullptr);
    // EXPECT_NE records a failure and goes on, so a command of another kind must not be
    // dereferenced here.
    return set ? set->completer : Completer();
  }
  // Nothing was sent besides what the test read: a marker written now is
  // the next pair.
  void expectNothingMoreSent() {
    channel.write({noToken, Echo{"marker"}});
    EXPECT_EQ(describe(channel.read().second), describe(Echo{"marker"}));
  }
  // Looks at the first word of a command alone: the children of the root, not the levels below.
  bool stateHas(const std::string& name) { return state()._commandTree->children.contains(name); }
};

TEST_F(Places, AnAddedCommandIsCurrentInAllFourPlaces) {
  installAddedCommands(places, print, {added("hello")});
  EXPECT_TRUE(stateHas("hello"));
  EXPECT_EQ(consoleOutcome("hello"), "DoCallBack []");
  EXPECT_EQ(sentCompleter()("hel"), std::vector<std::string>{"hello "});
  // This installation starts from the tree that the one before stored, so "hello" stays without
  // being listed again.
  installAddedCommands(places, print, {added("world")});
  EXPECT_TRUE(stateHas("hello"));
  EXPECT_TRUE(stateHas("world"));
  EXPECT_EQ(consoleOutcome("hello"), "DoCallBack []");
  EXPECT_EQ(consoleOutcome("world"), "DoCallBack []");
  const Completer completer = sentCompleter();
  EXPECT_EQ(completer("hel"), std::vector<std::string>{"hello "});
  EXPECT_EQ(completer("wor"), std::vector<std::string>{"world "});
  expectNothingMoreSent();
  EXPECT_TRUE(messages.empty());
}

TEST_F(Places, TheMachineInterfaceLookupFollowsTheTree) {
  // "-gdb-set" is answered from the console's "set" commands, so the words "set hello" match and
  // "there" is left as the raw argument.
  installAddedCommands(places, print, {added("set hello", ArgKind::ArgKindRaw)});
  EXPECT_EQ(miOutcome("-gdb-set hello there"), "DoCallBack [\"there\"]");
  installAddedCommands(places, print, {});
  // An empty list rebinds the cells to the tree as it is.
  EXPECT_EQ(miOutcome("-gdb-set hello there"), "DoCallBack [\"there\"]");
  // The reset is given the state cell and no lookup cell, so the lookup follows with the empty
  // installation after it.
  resetCommandTree(cell, std::make_shared<const console::ConsoleCommandTree>(startUpTree()));
  installAddedCommands(places, print, {});
  EXPECT_EQ(miOutcome("-gdb-set hello there"), "error");
}

TEST_F(Places, AReconfigurationLeavesOnlyItsEntries) {
  installAddedCommands(places, print, {added("hello")});
  // Takes the first installation's completer off the channel, so that the next read gives the one
  // sent after the reset.
  sentCompleter();
  resetCommandTree(cell, std::make_shared<const console::ConsoleCommandTree>(startUpTree()));
  installAddedCommands(places, print, {});
  EXPECT_FALSE(stateHas("hello"));
  EXPECT_EQ(consoleOutcome("hello"), "no command");
  EXPECT_EQ(sentCompleter()("hel"), std::vector<std::string>{});
  expectNothingMoreSent();
}

TEST_F(Places, ANamelessEntryIsReportedAndTheOthersAdded) {
  // The entries are walked from the last, so "hello" is already in the tree when the nameless one
  // is skipped; its message is still the single one printed.
  installAddedCommands(places, print, {added("  "), added("hello")});
  EXPECT_EQ(messages, std::vector<std::string>{"cannot add a console command without a name"});
  EXPECT_EQ(consoleOutcome("hello"), "DoCallBack []");
}

TEST_F(Places, ALookupReadBeforeAnAdditionKeepsTheOldTree) {
  installAddedCommands(places, print, {});
  // This copy stays bound to the tree of its time: the later installation puts another lookup in
  // the cell and leaves the copy as it was.
  const CommandLookup before = consoleCell.with([](const CommandLookup& l) { return l; });
  installAddedCommands(places, print, {added("hello")});
  EXPECT_FALSE((*before("hello"))->matchedCommand);
  EXPECT_EQ(consoleOutcome("hello"), "DoCallBack []");
}

TEST_F(Places, ARefreshBindsTheLookupsToTheLoadedProgram) {
  const std::shared_ptr<const ProgramDebugInfo> program = std::make_shared<ProgramDebugInfo>();
  storeDebugInfo(cell, program);
  refreshLookups(places);
  // Cleared before each of the three ways in, so that each has to reach the probe's parser itself
  // and cannot pass on the pointer left by the one before.
  probedDebugInfo = nullptr;
  consoleOutcome("set probe");
  EXPECT_EQ(probedDebugInfo, program.get());
  probedDebugInfo = nullptr;
  miOutcome("-gdb-set probe 1");
  EXPECT_EQ(probedDebugInfo, program.get());
  probedDebugInfo = nullptr;
  // The completer is called for its effect: completing after "set probe" runs the parser too, and
  // its results are not looked at.
  sentCompleter()("set probe x");
  EXPECT_EQ(probedDebugInfo, program.get());
}

TEST_F(Places, TheContextIsASnapshot) {
  const LookupContext startUp = readInterpreterContext(cell);
  EXPECT_EQ(startUp.debugInfo, nullptr);
  EXPECT_EQ(startUp.language, common::Language::C);
  // Compares pointers: the context shares the state's tree and does not hold a copy of it.
  EXPECT_EQ(startUp.commandTree, state()._commandTree);
  const std::shared_ptr<const ProgramDebugInfo> program = std::make_shared<ProgramDebugInfo>();
  storeDebugInfo(cell, program);
  storeLanguage(cell, common::Language::Assembly);
  const LookupContext later = readInterpreterContext(cell);
  EXPECT_EQ(later.debugInfo, program);
  EXPECT_EQ(later.language, common::Language::Assembly);
  // The stores replaced what the state holds, and the context read earlier keeps its own pointer
  // and language.
  EXPECT_EQ(startUp.debugInfo, nullptr);
  EXPECT_EQ(startUp.language, common::Language::C);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::added_commands_test
