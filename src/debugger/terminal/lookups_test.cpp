/*
 * Checks the three lookups against a console command tree built for tests, with no debug
 * information loaded. The fixture renders each outcome of `lookupCommandLine` as one string, so a
 * table can list the lines typed in turn beside the results expected. Other tests look at
 * `_lastCommand` directly, because a remembered command that must not repeat looks from outside
 * like none at all. The scripting lookups are called as plain functions, without their cells.
 */
#include "debugger/terminal/lookups.hpp"

#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/terminal/added_commands.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::lookups_test {
namespace {

namespace console = interpreter::console;
using interaction::testing::describe;

// The tree is built on the first call and then shared by the tests. The function passed last
// returns the tree as it got it, so no commands are added.
const console::ConsoleCommandTree& startUpTree() {
  static const console::ConsoleCommandTree tree =
      console::consoleCommands(expression::nutRegisterDescription(), console::testing::nutConfig(),
                               false, [](console::ConsoleCommandTree t) { return t; });
  return tree;
}

struct Lookups : testing::Terminal {
  LookupContext context{nullptr, common::Language::Assembly,
                        std::make_shared<const console::ConsoleCommandTree>(startUpTree())};

  // The command of the looked-up line described, "empty" for the empty
  // match, or "error: " and the text.
  std::string lookup(const std::string& line) {
    const auto outcome = lookupCommandLine(cell, context, line);
    if (!outcome)
      return "error: " + outcome.error();
    // A line without a command is reported with its text, which keeps it apart from the empty
    // match.
    if (!outcome->matchedCommand)
      return outcome->matchInputLine.empty() ? "empty" : "no command: " + outcome->matchInputLine;
    return describe(*outcome->matchedCommand) + " from \"" + outcome->matchInputLine + "\"";
  }
};

TEST_F(Lookups, AnEmptyLineRepeatsWhatMayBeRepeated) {
  struct Row {
    std::vector<std::string> lines;
    std::vector<std::string> expected;
  };
  // Each row is a sequence of lines typed in order. A repeated match carries the text of the
  // earlier line, so the empty line after "display" reports "display". Plain "display" repeats but
  // "display 1" does not, so the choice depends on the argument as well as on the command's name.
  const std::vector<Row> rows = {
      {{""}, {"empty"}},
      {{"info all-registers", ""},
       {"Registers from \"info all-registers\"", "Registers from \"info all-registers\""}},
      {{"display", ""},
       {"Display Nothing null from \"display\"", "Display Nothing null from \"display\""}},
      {{"kill", "", ""}, {"Abort from \"kill\"", "empty", "empty"}},
      {{"run", ""}, {"Run \"\" [] True from \"run\"", "empty"}},
      {{"undisplay 1", ""}, {"DisplayExpressionDelete [1] from \"undisplay 1\"", "empty"}},
      {{"display 1", ""}, {"Display Nothing \"1\" from \"display 1\"", "empty"}},
      {{"info all-registers", "nosuchcommand", ""},
       {"Registers from \"info all-registers\"", "no command: nosuchcommand", "empty"}},
      {{"info all-registers", "kill x", ""},
       {"Registers from \"info all-registers\"",
        "error: unexpected extra characters after command: x", "empty"}},
  };
  for (const Row& row : rows) {
    // The rows share one state cell. Without this reset, a row that begins with an empty line
    // could repeat the command left by the row before it.
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._lastCommand.reset();
      return next;
    });
    for (std::size_t i = 0; i < row.lines.size(); ++i)
      EXPECT_EQ(lookup(row.lines[i]), row.expected[i]) << row.lines[0] << " then line " << i;
  }
}

TEST_F(Lookups, ANonRepeatableCommandStaysRemembered) {
  lookup("kill");
  // The empty line yields the empty match here, but it must not erase what is remembered.
  lookup("");
  // This is an assertion that stops the test, because the next line dereferences the match.
  ASSERT_TRUE(state()._lastCommand);
  EXPECT_EQ(describe(*state()._lastCommand->matchedCommand), "Abort");
}

TEST_F(Lookups, ARefusedLineForgetsTheLastCommand) {
  lookup("info all-registers");
  // Both ways of forgetting are covered: a line refused with an error, and below it a line that
  // matches no command. A repeatable command is looked up before each, so there is something to
  // forget.
  EXPECT_TRUE(lookup("kill x").starts_with("error: "));
  EXPECT_FALSE(state()._lastCommand);
  lookup("info all-registers");
  EXPECT_TRUE(lookup("nosuchcommand").starts_with("no command: "));
  EXPECT_FALSE(state()._lastCommand);
}

TEST_F(Lookups, TheScriptingLookupsMatchUnderTheirContext) {
  const CommandLookup consoleLookup = consoleLineLookup(context);
  const auto match = consoleLookup("kill");
  ASSERT_TRUE(match);
  // The first dereference opens the expected value, the second the shared pointer inside it.
  EXPECT_EQ(describe(*(*match)->matchedCommand), "Abort");
  EXPECT_EQ(consoleLookup("kill x").error(), "unexpected extra characters after command: x");
  // The console lookup of the scripting layer remembers nothing.
  EXPECT_FALSE(state()._lastCommand);

  const auto decoder =
      std::make_shared<const interpreter::mi::MIDecoder>(console::testing::nutConfig());
  const MICommandLookup miLookup = miLineLookup(decoder, context);
  // The digits before the dash are the token, here 5.
  const auto decoded = miLookup("5-exec-continue");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->first.tokenNumber, 5);
  const auto refused = miLookup("6-no-such-command");
  ASSERT_FALSE(refused);
  // A refused line keeps its token, here 6, beside the error.
  EXPECT_EQ(refused.error().first.tokenNumber, 6);
  const auto* error = std::get_if<ErrorMessage>(&refused.error().second.response);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->message.empty());
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::lookups_test
