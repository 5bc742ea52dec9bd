// The MI rows of settings, environment, files, remote targets, register
// names and interpreters, decoded over the console's whole command table and
// the Nut target.

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/mi/decoder_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::settings_rows_test {
namespace {

using console::testing::nutConfig;

// The console's whole command table.
const console::ConsoleCommandTree& consoleTree() {
  // Built on the first call and kept for the run, so the decoder and the console look their words
  // up in the same entries. The last argument returns the tree it is given, which leaves the table
  // as consoleCommands builds it.
  static const console::ConsoleCommandTree tree = console::consoleCommands(
      expression::nutRegisterDescription(), nutConfig(), false,
      [](console::ConsoleCommandTree t) { return t; });
  return tree;
}

// Uses the same Nut configuration as the console tree, so that both sides of a comparison agree on
// the target.
const MIDecoder& decoder() {
  static const MIDecoder built(nutConfig());
  return built;
}

// The tree goes in beside the decoder because "set" and "show" find their parameter there, not in
// the decoder's own rows.
std::string decoded(std::string_view line) {
  return test::decodedLine(decoder(), consoleTree(), line);
}

void expectRows(const std::vector<test::DecodedRow>& rows) {
  test::expectDecoded(decoder(), consoleTree(), rows);
}

// What the console's own entry makes of the line.
std::string console(std::string_view line) {
  return console::testing::outcomeOf(consoleTree(), line);
}

// What may still follow once a command's arguments are complete. A row whose arguments could go
// on, such as a list of register numbers, spells out its longer list instead.
const std::string commonOptionsOrEnd =
    "\"--frame\", \"--thread\", \"--thread-group\" or end of input";

// Both routes must give the same command for the same words, with or without the "gdb-" prefix on
// the MI side.
TEST(MISetShowRows, BuildWhatTheConsoleEntryOfTheSameWordsBuilds) {
  // Pinned as a literal first, since the comparisons below would also hold if both sides gave the
  // same error.
  ASSERT_EQ(console("set height 20"), "Set (PageHeight 20)");
  EXPECT_EQ(decoded("gdb-set height 20"), console("set height 20"));
  EXPECT_EQ(decoded("set height 20"), console("set height 20"));
  EXPECT_EQ(decoded("gdb-show height"), console("show height"));
  // No value is read for "show": the entry's parser gets empty text, and 0 stands in the command
  // it builds.
  EXPECT_EQ(decoded("show height"), "Show (PageHeight 0)");
  // The console's "set logging on" takes no value: the one that the MI
  // requires is ignored.
  EXPECT_EQ(decoded("gdb-set logging on x"), console("set logging on"));
  EXPECT_EQ(decoded("gdb-set logging on x"), "Set (Logging True)");
  // "--thread 1" is part of the rest of the line here, so it becomes the value. The entry refuses
  // it, the second try with empty text succeeds, and the answer therefore carries no thread id.
  EXPECT_EQ(decoded("gdb-set logging off --thread 1"), "Set (Logging False)");
  // A value that is one of the setting's words needs nothing after them.
  EXPECT_EQ(decoded("gdb-set logging on"), "Set (Logging True)");
  // The line ends with the last parameter word, so the command is built from empty text before a
  // value is asked for.
  for (const char* words : {"breakpoint pending on", "lua errors log stream"})
    EXPECT_EQ(decoded(std::string("gdb-set ") + words), console(std::string("set ") + words))
        << words;
}

// The error of the console entry's parser for `consoleLine`, as the MI
// line reports it: after the label of the first parameter word.
std::string refusedValue(const std::string& firstWord, std::string_view consoleLine) {
  // Takes the console's own refusal and puts the MI label inside it: "error: R" for the word
  // height becomes "error: expecting argument to "height", R". The seven characters cut off are
  // the length of "error: ", and the check before the cut reports a console line that was accepted
  // after all.
  const std::string refusal = console(consoleLine);
  EXPECT_EQ(refusal.substr(0, 7), "error: ");
  return "error: expecting argument to \"" + firstWord + "\", " + refusal.substr(7);
}

// Height also refuses the second try with empty text, and the error reported is then that of the
// first try, with the value in it. The expected text comes from the console line holding the same
// value.
TEST(MISetShowRows, HandTheConsoleParserTheValueAsWritten) {
  // The value is the rest of the line, option-like words included.
  EXPECT_EQ(decoded("gdb-set height 20 --thread 1"),
            refusedValue("height", "set height 20 --thread 1"));
  EXPECT_EQ(decoded("gdb-set height x"), refusedValue("height", "set height x"));
}

// Three kinds of failure are told apart. A word not found is reported with the words before it, so
// "logging bar 1" names "logging bar" and leaves out the 1. A setting that was found but has no
// value names its label. A word that only leads on gives a bare end of input. "heig" shows that a
// setting is not found by a shortened name.
TEST(MISetShowRows, NameTheWordsThatLeadNowhereAndTheMissingValue) {
  expectRows({
      {"gdb-show height 20", "error: unexpected '2', expecting " + commonOptionsOrEnd},
      {"gdb-set height", "error: unexpected end of input, expecting argument to \"height\""},
      {"gdb-set logging bar 1", "error: not settable parameter: logging bar"},
      {"gdb-set foo 1", "error: not settable parameter: foo"},
      {"gdb-show foo", "error: not showable parameter: foo"},
      {"gdb-set heig 20", "error: not settable parameter: heig"},
      // "print" and "logging" only lead on: the next word is missing.
      {"gdb-set print", "error: unexpected end of input"},
      {"gdb-set logging", "error: unexpected end of input"},
      {"gdb-set", "error: unexpected end of input, expecting \"--frame\", \"--thread\" or "
                  "\"--thread-group\""},
  });
}

// The rows differ in how they treat quotes. The terminal keeps them as part of its text,
// environment-cd needs them and drops them, and environment-directory splits at the blank inside
// them, giving "a and b" as two entries. "-r" counts only in front and is matched as a prefix:
// "-r/x" resets and adds /x, while "/a -r" lists -r as a directory.
TEST(MIEnvironmentAndFileRows, DecodeTerminalsDirectoriesAndExecutables) {
  expectRows({
      {"inferior-tty-set /dev/pts/3", "Set (InferiorTTY \"/dev/pts/3\")"},
      {"inferior-tty-set \"/dev/pts/3\"", "Set (InferiorTTY \"\\\"/dev/pts/3\\\"\")"},
      {"inferior-tty-show", "Show (InferiorTTY \"\")"},
      {"inferior-tty-set", "error: unexpected end of input, expecting " + std::string() +
                               "\"--frame\", \"--thread\" or \"--thread-group\""},
      {"environment-cd \"a b\"", "Set (WorkingDirectory \"a b\")"},
      {"environment-cd", "error: unexpected end of input, expecting \"--frame\", \"--thread\", "
                         "\"--thread-group\" or '\"'"},
      {"environment-pwd", "Show (WorkingDirectory \"\")"},
      {"environment-pwd x", "error: unexpected 'x', expecting " + commonOptionsOrEnd},
      {"environment-directory", "EnvironmentDirectory False []"},
      {"environment-directory -r", "EnvironmentDirectory True []"},
      {"environment-directory -r /a /b", "EnvironmentDirectory True [\"/a\",\"/b\"]"},
      {"environment-directory /a -r", "EnvironmentDirectory False [\"/a\",\"-r\"]"},
      {"environment-directory -r/x", "EnvironmentDirectory True [\"/x\"]"},
      {"environment-directory \"a b\"", "EnvironmentDirectory False [\"\\\"a\",\"b\\\"\"]"},
      {"file-exec-and-symbols", "ExecFile True Nothing"},
      {"file-exec-file p", "ExecFile False (Just \"p\")"},
      {"file-exec-file \"p", "error: unexpected end of input, expecting '\"' or '\\'"},
      {"file-exec-file --weird", "ExecFile False (Just \"--weird\")"},
      {"file-list-exec-source-file --thread 2", "FileListExecSourceFile | thread id 2"},
  });
}

// A host address needs a host, a colon and a port. When one of them is missing the whole word is
// read as a device, as with "localhost:" and ":2345". In "localhost: 2345" the blank ends the
// device name and the 2 is left over. Register numbers are decimal even with a leading zero, so
// 010 is 10 and not 8.
TEST(MITargetAndRegisterRows, DecodeHostAddressesDevicesAndRegisterNumbers) {
  expectRows({
      {"target-remote localhost:2345",
       "TargetRemote (RemoteHostAddress Nothing \"localhost\" 2345)"},
      {"target-remote /dev/ttyUSB0", "TargetRemote (RemoteDevice \"/dev/ttyUSB0\")"},
      {"target-remote localhost", "TargetRemote (RemoteDevice \"localhost\")"},
      {"target-remote localhost:", "TargetRemote (RemoteDevice \"localhost:\")"},
      {"target-remote :2345", "TargetRemote (RemoteDevice \":2345\")"},
      {"target-remote \"a b\"", "TargetRemote (RemoteDevice \"a b\")"},
      {"target-remote localhost:2345 --thread 2",
       "TargetRemote (RemoteHostAddress Nothing \"localhost\" 2345) | thread id 2"},
      // The quote is a host character; the closing one is left over.
      {"target-remote \"a:1\"", "error: unexpected '\"', expecting \"--frame\", \"--thread\", "
                                "\"--thread-group\", end of input or the rest of integer"},
      {"target-remote --all", "TargetRemote (RemoteDevice \"--all\")"},
      {"target-remote", "error: unexpected end of input, expecting \"--frame\", \"--thread\", "
                        "\"--thread-group\" or '\"'"},
      {"target-remote localhost :2345", "error: unexpected ':', expecting " + commonOptionsOrEnd},
      // The simulator is the one target: "native" selects it, nothing else does.
      {"target-select native", "TargetSelectNative"},
      {"target-select native ", "TargetSelectNative"},
      {"target-select remote localhost:2345",
       "error: target type not supported: remote (the only target is native)"},
      {"target-select native /dev/ttyS0", "error: unexpected '/', expecting " + commonOptionsOrEnd},
      {"target-remote localhost: 2345", "error: unexpected '2', expecting " + commonOptionsOrEnd},
      {"data-list-register-names", "ListRegisterNames []"},
      {"data-list-register-names 1 2 3", "ListRegisterNames [1,2,3]"},
      {"data-list-register-names 010", "ListRegisterNames [10]"},
      {"data-list-register-names 1 x",
       "error: unexpected 'x', expecting \"--frame\", \"--thread\", \"--thread-group\", "
       "decimal integer or end of input"},
      {"data-list-changed-registers 1", "error: unexpected '1', expecting " + commonOptionsOrEnd},
  });
}

// Interpreter names match in upper or lower case and as a prefix. "mi2" is therefore MI with the
// command "2", and in "mi2 x" the x is left over. The command itself is one bare word or one
// quoted string, so "info break" without quotes stops at the b.
TEST(MIInterpreterAndGeneralRows, DecodeInterpreterNamesAndFixedCommands) {
  expectRows({
      {"interpreter-exec console \"info break\"", "InterpreterExec Console \"info break\""},
      {"interpreter-exec CONSOLE x", "InterpreterExec Console \"x\""},
      {"interpreter-exec Mi x", "InterpreterExec MI \"x\""},
      {"interpreter-exec mi2", "InterpreterExec MI \"2\""},
      {"interpreter-exec mi2 x", "error: unexpected 'x', expecting " + commonOptionsOrEnd},
      {"interpreter-exec console info break",
       "error: unexpected 'b', expecting " + commonOptionsOrEnd},
      {"interpreter-exec console", "error: unexpected end of input, expecting '\"'"},
      {"interpreter-exec foo x", "error: unexpected 'f', expecting \"--frame\", \"--thread\", "
                                 "\"--thread-group\" or interpreter name"},
      {"enable-pretty-printing", "EnablePrettyPrinting"},
      {"list-features 1", "error: unexpected '1', expecting " + commonOptionsOrEnd},
      {"gdb-version --thread 1", "Version | thread id 1"},
      {"exit", "Quit 0"},
      {"gdb-exit", "Quit 0"},
      {"exit 1", "error: unexpected '1', expecting " + commonOptionsOrEnd},
  });
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::settings_rows_test
