/*
 * Checks the debugger-control commands by typing lines against two trees, one with plug-in support
 * and one without. Most checks compare the text of a line's outcome, which covers name lookup and
 * argument parsing together; the rest look at descriptors directly or run TAB completion on a real
 * directory. No command is executed.
 */
#include "debugger/console/control_commands.hpp"

#include "debugger/console/console_commands_test_support.hpp"

#include "common/utf8.hpp"
#include "debugger/console/completion.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::interpreter::console::control_commands_test {
namespace {

using testing::entryOf;
using testing::nutConfig;
using testing::outcomeOf;

// Starts from an empty tree, so nothing but the control commands can match. The configuration is
// complete before this tree is, so it is destroyed after it and the descriptors' references hold
// to the end.
const ConsoleCommandTree& withPlugins() {
  static const ConsoleCommandTree tree = insertControlCommands(nutConfig(), true, {});
  return tree;
}

const ConsoleCommandTree& withoutPlugins() {
  static const ConsoleCommandTree tree = insertControlCommands(nutConfig(), false, {});
  return tree;
}

struct LineRow {
  std::string line;
  std::string expected;
};

// Some rows depend on how the lookup hands text over. In "source /x/s.lua" the second word first
// looks like a modifier because of its slash; `source` takes none, so the word becomes its
// argument. "interpreter-exec console info frame  " keeps both trailing blanks because the parser
// gets the line as typed from the first argument word on.
TEST(ControlCommands, ReadTheLinesAsTheTableSays) {
  // What the file path parser says at the end of input. It is shared by the rows that leave out a
  // plug-in name, a script or the `mi` text.
  const char* const noPath = "error: unexpected end of input, expecting '\"'";
  const std::vector<LineRow> rows = {
      {"version", "Version"},
      {"show version", "Version"},
      {"version 2", "error: unexpected extra characters after command: 2"},
      {"platform status", "Show (Architecture (Auto ArchNone))"},
      {"info lua instances", "LuaInstances"},
      {"info plug-ins", "PluginList"},
      {"plug-in info", "PluginList"},
      {"plug-in activate gdb", "Activate \"gdb\""},
      {"plug-in deactivate \"my plug\"", "Deactivate \"my plug\""},
      {"plug-in activate", noPath},
      {"quit", "Quit 0"},
      {"quit   ", "Quit 0"},
      {"quit now", "error: unexpected extra characters after command: now"},
      // Instance numbers are decimal, as `info lua instances` lists them.
      {"lua remove instance 010", "LuaRemoveInstance 10"},
      {"lua remove instance 0x10", "error: invalid number \"0x10\"\n"},
      {"lua remove instance 3 4", "error: unexpected '4', expecting end of input"},
      {"lua remove instance", "error: unexpected end of input, expecting decimal integer"},
      {"lua remove instance x", "error: unexpected 'x', expecting decimal integer"},
      {"interpreter-exec mi \"-exec-run --all\"", "InterpreterExec MI \"-exec-run --all\""},
      {"interpreter-exec mi a b", "error: unexpected 'b', expecting end of input"},
      {"interpreter-exec mi", noPath},
      {"interpreter-exec console   info  frame", "InterpreterExec Console \"info  frame\""},
      {"interpreter-exec console info frame  ", "InterpreterExec Console \"info frame  \""},
      {"interpreter-exec console", "error: unexpected end of input, expecting character"},
      {"complete", "Complete \"\""},
      {"complete   inf", "Complete \"inf\""},
      {"complete info b", "Complete \"info b\""},
      {"source \"my dir/s.lua\" a b", "Source False \"my dir/s.lua\" [\"a\",\"b\"]"},
      {"source s.lua", "Source False \"s.lua\" []"},
      {"source /x/s.lua", "Source False \"/x/s.lua\" []"},
      {"source", noPath},
      {"maintenance set python print-stack off", "Set (PythonPrintStack False)"},
      {"maintenance set python print-stack ON", "Set (PythonPrintStack True)"},
      {"maintenance set python print-stack maybe",
       "error: unexpected 'm', expecting \"on\" or \"off\""},
      {"maintenance show python print-stack", "Show (PythonPrintStack False)"},
  };
  // The typed line is added to the message, since a failing row would otherwise not be named.
  for (const LineRow& row : rows)
    EXPECT_EQ(outcomeOf(withPlugins(), row.line), row.expected) << row.line;
}

// Compares pointers, not contents. The checks against null are needed because two missing names
// would both give null and so count as equal.
TEST(ControlCommands, SecondNamesShareTheirDescriptor) {
  const auto& tree = withPlugins();
  EXPECT_EQ(entryOf(tree, {"version"}), entryOf(tree, {"show", "version"}));
  EXPECT_EQ(entryOf(tree, {"info", "plug-ins"}), entryOf(tree, {"plug-in", "info"}));
  EXPECT_NE(entryOf(tree, {"version"}), nullptr);
  EXPECT_NE(entryOf(tree, {"plug-in", "info"}), nullptr);
}

TEST(ControlCommands, EnterThePluginCommandsOnlyWithPluginSupport) {
  for (const char* line :
       {"info plug-ins", "plug-in info", "plug-in activate gdb", "plug-in deactivate gdb"})
    EXPECT_EQ(outcomeOf(withoutPlugins(), line), "lookup: undefined command: " + std::string(line))
        << line;
  // `info` must still work for its other names when "info plug-ins" is left out.
  EXPECT_EQ(outcomeOf(withoutPlugins(), "info lua instances"), "LuaInstances");
}

// An entry without a completer has its argument words parsed even while the line is being
// completed, which is why the absence is checked too.
TEST(ControlCommands, CompleteScriptNamesAndPrintStackValues) {
  const auto& tree = withPlugins();
  EXPECT_TRUE(entryOf(tree, {"source"})->cdCompleter);
  EXPECT_TRUE(entryOf(tree, {"maintenance", "set", "python", "print-stack"})->cdCompleter);
  EXPECT_FALSE(entryOf(tree, {"interpreter-exec", "console"})->cdCompleter);
  EXPECT_FALSE(entryOf(tree, {"complete"})->cdCompleter);
}

TEST(ControlCommands, TabCompletesTheScriptsFileName) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::string dir =
      (fs::temp_directory_path() / ("control_commands_test_" + std::to_string(getpid()))).string();
  fs::create_directories(fs::path(dir) / "alps");
  // The temporary stream closes at the end of the statement, so the empty file is there before
  // completion reads the directory.
  std::ofstream(fs::path(dir) / "alpha.lua") << "";
  const auto complete = completion(withPlugins(), nullptr, common::Language::C);
  // Reverses by characters because the path of the temporary directory need not be plain ASCII.
  const auto offers = complete(common::reverseCharacters("source " + dir + "/al"), "").second;
  // The offers are already held as values, so the directory can go before the check and is removed
  // even when the check fails.
  fs::remove_all(dir);
  // "al" begins both names, so "alpha.lua" leaves "pha.lua" and "alps/" leaves "ps/". The
  // directory is unfinished, so typing can go on inside it. The type is qualified because, with
  // the test sources compiled together, a plain `Completion` could find the fixture of that name
  // in the enclosing namespace.
  EXPECT_EQ(offers, (std::vector<interaction::Completion>{{"pha.lua", "alpha.lua", true},
                                                          {"ps/", "alps/", false}}));
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::console::control_commands_test
