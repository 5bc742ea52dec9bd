/*
 * Checks the history path, and completion both called directly and through the settings handed to
 * the line editor. The fixture puts a command tree into the state cell, then completes text typed
 * left of the cursor, with nothing to its right. Replacing the tree between two calls shows that
 * no earlier tree is kept.
 */
#include "debugger/terminal/editor_settings.hpp"

#include "common/utf8.hpp"
#include "debugger/console/console_test_tree.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vornale::platform::line_editor {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// `Candidate`.
void PrintTo(const Candidate& c, std::ostream* os) {
  *os << '{' << c.replacement << ", " << c.display << ", " << c.isFinished << '}';
}
} // namespace vornale::platform::line_editor

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using platform::line_editor::Candidate;
using Candidates = std::vector<Candidate>;

TEST(HistoryFilePath, IsTheToolNameWithHistoryInTheDataDirectory) {
  EXPECT_EQ(historyFilePath("/home/u/.tavrel", "tavrel"), "/home/u/.tavrel/tavrel.history");
}

struct ConsoleWordCompletion : testing::Terminal {
  void useTree(ConsoleCommandTree tree) {
    // The update returns a changed copy, so the other fields of the state carry over.
    lockedUpdate(cell, [&](const CmdState& state) {
      CmdState next = state;
      next._commandTree = std::make_shared<const ConsoleCommandTree>(std::move(tree));
      return next;
    });
  }
  std::pair<std::string, Candidates> complete(const std::string& left) {
    return completeConsoleWord(cell, common::reverseCharacters(left), "");
  }
};

TEST_F(ConsoleWordCompletion, CompletesOverTheTreeTheStateHoldsNow) {
  useTree(interpreter::console::testing::makeTestTree().tree);
  // The kept part comes back reversed, "fni", and the replacement holds just the missing "o".
  EXPECT_EQ(complete("inf"),
            std::pair(common::reverseCharacters("inf"), Candidates{{"o", "", true}}));
  // Both candidates insert "wn", the part they share after "do"; the display texts tell them
  // apart.
  EXPECT_EQ(complete("do").second,
            (Candidates{{"wn", "down", true}, {"wn", "down-silently", true}}));
  // A tree replaced during the session is used from the next completion on.
  interpreter::console::testing::TestTree other;
  // The new tree holds this one command, so "inf" now gains "ormation" instead of "o".
  other.add("information", interpreter::console::testing::blankArgument);
  useTree(other.tree);
  EXPECT_EQ(complete("inf").second, (Candidates{{"ormation", "", true}}));
}

TEST_F(ConsoleWordCompletion, LeavesTheStateAsItWas) {
  useTree(interpreter::console::testing::makeTestTree().tree);
  const CmdState before = state();
  complete("do");
  // Compares the shared pointers, not the trees: an equal copy put in the state would fail here.
  EXPECT_EQ(state()._commandTree, before._commandTree);
  EXPECT_FALSE(state()._lastCommand);
}

TEST_F(ConsoleWordCompletion, SettingsCompleteThroughTheStateAndKeepAutomaticHistory) {
  useTree(interpreter::console::testing::makeTestTree().tree);
  const platform::line_editor::SessionSettings settings =
      lineEditorSettings(cell, path("tavrel.history"));
  EXPECT_EQ(settings.historyFile, path("tavrel.history"));
  EXPECT_TRUE(settings.automaticHistory);
  EXPECT_EQ(settings.completion(common::reverseCharacters("inf"), "").second,
            (Candidates{{"o", "", true}}));
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
