/*
 * Checks how a whole input line is split into token, command name and arguments, and what is
 * answered when it does not decode. Most tests hand rows of lines to `expectOutcomes`, which
 * decodes each through `parseMI` and compares the token and the command or error as one text. The
 * tests that need more than this text, such as the frame of a token or the position of an error,
 * call `parseMI` or `miLine` themselves. All of them share one decoder, one default configuration
 * and an empty console command tree, and none changes these, so the tests can run in any order.
 */
#include "debugger/mi/line.hpp"

#include "common/overloaded.hpp"
#include "common/parse_util.hpp"
#include "common/show.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/mi/interpreter_context.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::line_test {
namespace {

// The decoder keeps a pointer to this configuration, so it must be a static object: a temporary
// would be gone before the first line is decoded.
const DebuggerConfig& config() {
  static const DebuggerConfig target{};
  return target;
}

// Building the command table is done once, on the first call. `miLine` holds the table by
// reference, which this static object keeps valid for every test.
const MIDecoder& decoder() {
  static const MIDecoder built(config());
  return built;
}

// Empty is enough here, since a console line comes back as its text and is not looked up. No row
// below reads a parameter of "set" or "show", which would need the tree.
const console::ConsoleCommandTree noConsoleCommands{};

// The command with the flags of the commands that carry "--all".
std::string describeCommand(const Command& command) {
  std::string out;
  const std::string name(commandName(command.index()));
  // The two named overloads win over the generic one for their types, so only Continue and
  // Interrupt are written here, with their flag, and every other command takes the common
  // description.
  std::visit(common::overloaded{
                 [&](const Continue& c) { common::showConstructor(out, 0, name, c.all); },
                 [&](const Interrupt& c) { common::showConstructor(out, 0, name, c.all); },
                 [&](const auto&) { out = testing::describe(command); },
             },
             command.command);
  return out;
}

// "token 12: Run \"\" [] False", "no token: error: ...".
std::string outcome(std::string_view line) {
  // No debug information and the language C: the rows in this file depend on neither.
  const MIDecoded decoded =
      parseMI(decoder(), nullptr, common::Language::C, noConsoleCommands, line);
  // Tests whether a number is there, not its value, so a token 0 would still show as "token 0".
  std::string out = decoded.token.tokenNumber
                        ? "token " + common::show(*decoded.token.tokenNumber) + ": "
                        : "no token: ";
  std::visit(common::overloaded{
                 [&](const Command& command) { out += describeCommand(command); },
                 [&](const std::string& error) { out += "error: " + error; },
             },
             decoded.result);
  return out;
}

struct LineRow {
  std::string line;
  std::string expected;
};

// A mismatch does not stop the loop, so one run reports every row that differs.
void expectOutcomes(const std::vector<LineRow>& rows) {
  for (const LineRow& row : rows) {
    // The quotes make leading and trailing blanks of the line visible in a failure message.
    SCOPED_TRACE("line \"" + row.line + "\"");
    EXPECT_EQ(outcome(row.line), row.expected);
  }
}

// Compares the names in the order the table gives them, which is alphabetical. A new command must
// be added at its sorted place, and the count at the end raised with it.
TEST(MICommandTable, HoldsTheCommandsWhoseArgumentsAreRead) {
  const std::vector<std::string> names = {
      "break-after",
      "break-condition",
      "break-delete",
      "break-disable",
      "break-enable",
      "break-insert",
      "break-list",
      "data-disassemble",
      "data-evaluate-expression",
      "data-list-changed-registers",
      "data-list-register-names",
      "data-list-register-values",
      "data-read-memory",
      "data-read-memory-bytes",
      "enable-pretty-printing",
      "environment-cd",
      "environment-directory",
      "environment-pwd",
      "exec-abort",
      "exec-arguments",
      "exec-continue",
      "exec-interrupt",
      "exec-next",
      "exec-next-instruction",
      "exec-run",
      "exec-step",
      "exec-step-instruction",
      "exit",
      "file-exec-and-symbols",
      "file-exec-file",
      "file-list-exec-source-file",
      "file-list-exec-source-files",
      "gdb-exit",
      "gdb-set",
      "gdb-show",
      "gdb-version",
      "inferior-tty-set",
      "inferior-tty-show",
      "interpreter-exec",
      "list-features",
      "list-target-features",
      "list-thread-groups",
      "set",
      "show",
      "stack-info-depth",
      "stack-info-frame",
      "stack-list-arguments",
      "stack-list-frames",
      "stack-list-locals",
      "stack-list-variables",
      "target-remote",
      "target-select",
      "thread-info",
      "thread-select",
      "var-assign",
      "var-create",
      "var-delete",
      "var-evaluate-expression",
      "var-info-expression",
      "var-info-num-children",
      "var-info-path-expression",
      "var-info-type",
      "var-list-children",
      "var-set-format",
      "var-set-frozen",
      "var-set-update-range",
      "var-show-attributes",
      "var-show-format",
      "var-update",
      "version",
  };
  std::vector<std::string> held;
  for (const auto& [name, entry] : decoder().miCommandTable)
    held.push_back(name);
  EXPECT_EQ(held, names);
  EXPECT_EQ(held.size(), 70u);
}

// What a plain "exec-run" decodes to. The last field is the "--all" flag, which the rows with that
// option show as True.
const std::string run = "Run \"\" [] False";

// After a failure `parseMI` reads the token once more from the start of the line, which is how
// "7-foo" is still answered as 7. When the number itself is what fails, the second reading fails
// too and no token is given. Wrapped to 64 bits, 18446744073709551615 would become -1 and
// 0x10000000000000001 would become 1, the token of some other command. A dash with nothing or a
// blank behind it names only what was found.
TEST(MILine, AnswersLinesThatDoNotDecodeWithTheLineToken) {
  const std::string tokenRange = "expecting a token number up to 9223372036854775807";
  const std::string foo = "error: unexpected \"foo\", expecting \"MI command\"";
  expectOutcomes({
      {"-foo", "no token: " + foo},
      {"7-foo", "token 7: " + foo},
      {"  7  -foo", "token 7: " + foo},
      {"-x", "no token: error: unexpected 'x', expecting \"MI command\""},
      {"-", "no token: error: unexpected end of input"},
      {"12-", "token 12: error: unexpected end of input"},
      {"- exec-run", "no token: error: unexpected space"},
      {"-\texec-run", "no token: error: unexpected tab"},
      // A number literal begun and not finished: not even the token reads.
      {"0x-exec-run", "no token: error: unexpected '-', expecting hexadecimal digit"},
      {"0b2 info", "no token: error: unexpected '2', expecting binary digit"},
      // A token beyond 64 bits is refused, not wrapped onto another number.
      {"9223372036854775808-exec-run",
       "no token: error: unexpected token 9223372036854775808, " + tokenRange},
      {"18446744073709551615-gdb-version",
       "no token: error: unexpected token 18446744073709551615, " + tokenRange},
      {"0x10000000000000001 info",
       "no token: error: unexpected token 18446744073709551617, " + tokenRange},
  });
}

// Blanks may stand before the token and between it and the dash. Prefixes count: 0x1f is 31, 0b101
// is 5 and 017 is octal, so 15. The last number is the largest that is accepted, 2^63 - 1.
TEST(MILine, ReadsTheTokenInFrontOfTheDash) {
  expectOutcomes({
      {"-exec-run", "no token: " + run},
      {"12-exec-run", "token 12: " + run},
      {"12 -exec-run", "token 12: " + run},
      {"  12  -exec-run", "token 12: " + run},
      {"0x1f-exec-run", "token 31: " + run},
      {"0b101-exec-run", "token 5: " + run},
      {"017-exec-run", "token 15: " + run},
      {"9223372036854775807-exec-run", "token 9223372036854775807: " + run},
      {"-exec-run   ", "no token: " + run},
  });
}

// A name runs to the first space or tab or the end, so "exec-run--all" is one unknown name and not
// a command with an option. A line end belongs to the name as well: a caller has to remove it
// before decoding, or the lookup fails. Two names may lead to the same command, as both version
// entries do.
TEST(MILine, LooksTheWholeNameUpExactly) {
  const auto unknown = [](const std::string& name) {
    return "no token: error: unexpected \"" + name + "\", expecting \"MI command\"";
  };
  expectOutcomes({
      {"-EXEC-RUN", unknown("EXEC-RUN")},
      {"-exec-run--all", unknown("exec-run--all")},
      {"-exec-ru", unknown("exec-ru")},
      {"-exec-run\n", unknown("exec-run\n")},
      // A tab ends the name like a space.
      {"-exec-run\t--all", "no token: Run \"\" [] True"},
      {"-exec-run\t", "no token: " + run},
      {"-version", "no token: Version"},
      {"-gdb-version", "no token: Version"},
  });
}

// Each command decides which options it takes, and the list in its error shows them: "--all" is
// offered by exec-continue, even after it was given once, but not by exec-abort or break-list.
TEST(MILine, DecodesTheCommandsThatReadNoArgument) {
  expectOutcomes({
      {"-exec-continue", "no token: Continue False"},
      {"-exec-continue --all", "no token: Continue True"},
      {"-exec-interrupt --all", "no token: Interrupt True"},
      {"-exec-interrupt", "no token: Interrupt False"},
      {"-exec-run --all", "no token: Run \"\" [] True"},
      {"-exec-abort", "no token: Abort"},
      {"-data-list-changed-registers", "no token: ListChangedRegisters"},
      {"-break-list", "no token: BreakList"},
      {"-file-list-exec-source-files", "no token: FileListExecSourceFiles"},
      {"-file-list-exec-source-file", "no token: FileListExecSourceFile"},
      {"-list-features", "no token: ListFeatures"},
      {"-list-target-features", "no token: ListTargetFeatures"},
      {"-enable-pretty-printing", "no token: EnablePrettyPrinting"},
      // "--all" only where the command takes it.
      {"-exec-abort --all",
       "no token: error: unexpected '-', expecting \"--frame\", \"--thread\", \"--thread-group\" "
       "or end of input"},
      {"-exec-continue --all x",
       "no token: error: unexpected 'x', expecting \"--all\", \"--frame\", \"--thread\", "
       "\"--thread-group\" or end of input"},
      {"3-break-list x", "token 3: error: unexpected 'x', expecting \"--frame\", \"--thread\", "
                         "\"--thread-group\" or end of input"},
  });
}

// Without a dash right after the token and its blanks, the rest of the line is console text.
// Leading blanks are dropped and trailing ones kept, and options inside the text are left unread.
// The token ends at the first character that cannot continue the number, so "12info" is 12 and
// "info". A line that begins with "--" is no console line: its first dash opens an MI command,
// whose name is then "-thread".
TEST(MILine, TakesOtherLinesAsConsoleCommands) {
  expectOutcomes({
      {"", "no token: InterpreterExec Console \"\""},
      {"   ", "no token: InterpreterExec Console \"\""},
      {"info break", "no token: InterpreterExec Console \"info break\""},
      {"  info break  ", "no token: InterpreterExec Console \"info break  \""},
      {"5 info break", "token 5: InterpreterExec Console \"info break\""},
      {"12info break", "token 12: InterpreterExec Console \"info break\""},
      {"12", "token 12: InterpreterExec Console \"\""},
      {"x-exec-run", "no token: InterpreterExec Console \"x-exec-run\""},
      {"5 info --thread 1", "token 5: InterpreterExec Console \"info --thread 1\""},
      {"--thread 1 info", "no token: error: unexpected \"-thread\", expecting \"MI command\""},
  });
}

// Calls `parseMI` directly because `outcome` shows only the number of the token. The frame and the
// thread come from the options, the number 4 from the front of the line, and one must not erase
// the other. The options may come in any order.
TEST(MILine, GivesTheTokenTheFrameAndThreadsOfTheOptions) {
  const MIDecoded decoded = parseMI(decoder(), nullptr, common::Language::C, noConsoleCommands,
                                    "4-exec-continue --thread 2 --frame 3 --all");
  // Stops the test here on an error, since the `std::get` below would throw if the result held a
  // message.
  ASSERT_TRUE(std::holds_alternative<Command>(decoded.result));
  EXPECT_EQ(describeCommand(std::get<Command>(decoded.result)), "Continue True");
  EXPECT_EQ(decoded.token.tokenNumber, 4);
  ASSERT_TRUE(decoded.token.tokenFrame);
  EXPECT_EQ(decoded.token.tokenFrame->value(), 3);
  EXPECT_EQ(common::show(decoded.token.tokenThreadContext), "[thread id 2]");
}

// The byte FF is never valid, and C3 opens a two-byte sequence that the line cuts short. Each
// becomes one U+FFFD, written EF BF BD in the expected text, and the name is then looked up and
// refused like any other.
TEST(MILine, ReadsIllFormedUtf8AsReplacementCharacters) {
  expectOutcomes({
      {"-\xff", "no token: error: unexpected '\xEF\xBF\xBD', expecting \"MI command\""},
      {"-exec\xc3", "no token: error: unexpected \"exec\xEF\xBF\xBD\", expecting \"MI command\""},
  });
}

// Runs the grammar itself because the text of `parseMI` carries no position. The dash and the
// seven letters fill columns 1 to 8 and the blanks 9 to 11, so the error stands at column 12.
TEST(MILine, ReportsAnUnknownNameAfterTheBlanksThatFollowIt) {
  // The state points to this context and the input to the state, so all three must live until the
  // error has been turned into text.
  const InterpreterContext context{noConsoleCommands};
  const ArgumentParserState state{config(), &context, common::Language::C, nullptr};
  const std::string_view line = "-unknown   ";
  const common::parse::Input input{line, common::parse::Encoding::Utf8, "", 8, {}, &state};
  const auto reply = miLine(decoder().miCommandTable)(common::parse::State{&input, {}});
  ASSERT_FALSE(reply.ok());
  // The dash and the name were read before the failure, so the reply must say that input was used
  // up.
  EXPECT_TRUE(reply.consumed);
  EXPECT_EQ(common::parserErrorTextSingleLinePos(common::parse::toParseError(reply.error, input)),
            "1:12: unexpected \"unknown\", expecting \"MI command\"");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::line_test
