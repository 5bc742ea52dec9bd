#include "debugger/terminal/line_interpreter.hpp"

#include "debugger/console/match.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/terminal/command_line_test_support.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/line_source_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::line_interpreter_test {
namespace {

namespace console = interpreter::console;
namespace mi = interpreter::mi;

const std::string instruction =
    "enter commands on separate lines, end with 'end' on the last line (no quotes)\n";

BreakpointTable tableOf(const std::vector<std::int64_t>& numbers) {
  BreakpointTable table;
  for (std::int64_t number : numbers) {
    Breakpoint breakpoint;
    breakpoint.bpId = BPNo{number};
    table.emplace(BPNo{number}, breakpoint);
  }
  return table;
}

struct LineInterpretation : testing::Terminal {
  LookupContext context{nullptr, common::Language::Assembly, testing::consoleTree()};
  CommandChannel channel;
  std::shared_ptr<const mi::MIDecoder> decoder =
      std::make_shared<const mi::MIDecoder>(console::testing::nutConfig());
  // Which handler each answer or notification reached.
  std::vector<std::string> handled;
  CrossInterpreterHandlers handlers{
      [this](const TokenResponse&) { handled.push_back("console response"); },
      [this](const TokenNotification&) { handled.push_back("console notification"); },
      [this](const TokenResponse& pair) {
        handled.push_back("MI response " + common::show(pair.first.tokenNumber));
      },
      [this](const TokenNotification&) { handled.push_back("MI notification"); },
  };

  LineInterpreter setup(Interpreter frontEnd) {
    return {frontEnd,
            cell,
            channel,
            decoder,
            [](const translator::target::nut::Reg&) { return std::string("$r"); },
            handlers,
            screen,
            [this] { ++blockPrompts; },
            [this] { ++sentLinesAwaited; },
            [this] { return kernelTable; }};
  }
  // The kernel's breakpoints; the front end's copy is left empty.
  BreakpointTable kernelTable;
  int blockPrompts = 0;
  int sentLinesAwaited = 0;

  // The outcome described: "Console" or "MI" on success, else the failure's
  // interpreter, token number and text.
  static std::string shown(const LineOutcome& outcome) {
    if (outcome)
      return common::show(outcome->interpreter);
    const LineFailure& failure = outcome.error();
    const auto& number = failure.token.tokenNumber;
    return "failed " + common::show(failure.interpreter) + " " +
           (number ? std::to_string(*number) : "-") + ": " + failure.text;
  }

  std::string interpret(Interpreter frontEnd, Interpreter interpreter, const std::string& line,
                        LineSource& lines) {
    return shown(interpretLine(setup(frontEnd), context, numToken(5), interpreter, line, lines));
  }
  std::string interpret(Interpreter frontEnd, Interpreter interpreter, const std::string& line) {
    const testing::PipedInput none("");
    FdLineSource lines(none.fd(), screen);
    return interpret(frontEnd, interpreter, line, lines);
  }

  // `executeMatch` of `lookup`, the block's lines read from `input`, with
  // the breakpoints `defined` known: "ok" or "error: " and the text.
  std::string execute(std::string_view line, std::expected<console::MatchInfo, std::string> lookup,
                      const std::vector<std::int64_t>& defined, LineSource& lines) {
    kernelTable = tableOf(defined);
    // Each case writes to a terminal of its own.
    std::fclose(screen);
    screen = std::tmpfile();
    const auto outcome = executeMatch(setup(Interpreter::Console), context, numToken(9),
                                      std::move(lookup), line, lines);
    return outcome ? "ok" : "error: " + outcome.error();
  }
};

struct ExecuteRow {
  std::vector<std::int64_t> defined;
  std::string input;
  std::string outcome;
  std::vector<std::string> sent;
  // Whether the block was read: its instruction printed, its lines taken.
  bool blockRead = false;
};

// The block is read before its breakpoints are checked, so that a refused
// one leaves none of its lines to the console.
TEST_F(LineInterpretation, ChecksTheBreakpointsOfACommandsBlockOnceItIsRead) {
  struct Row {
    BreakpointIds ids;
    ExecuteRow expected;
  };
  const std::string block = "kill\nend\n";
  const std::vector<Row> rows = {
      {{BPNo{2}, BPNo{2}, BPNo{5}}, {{5}, block, "error: undefined breakpoint: 2", {}, true}},
      {{BPNo{5}, BPNo{2}, BPNo{7}},
       {{}, block, "error: undefined breakpoints: 5, 2 and 7", {}, true}},
      {{BPNo{3}, BPNo{4}}, {{}, block, "error: undefined breakpoints: 3 and 4", {}, true}},
      {{BPNo{1}, BPNo{2}, BPNo{3}}, {{1, 3}, block, "error: undefined breakpoint: 2", {}, true}},
      {{BPStep{}, BPNo{1}}, {{1}, block, "error: undefined breakpoint: step", {}, true}},
      // The command keeps its ids as they came.
      {{BPNo{5}, BPNo{1}, BPNo{5}},
       {{1, 5}, block, "ok", {"9: BreakCommands [Abort] [5,1,5]"}, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(common::show(row.ids));
    const testing::PipedInput input(row.expected.input + "next line\n");
    FdLineSource lines(input.fd(), screen);
    console::MatchInfo match = console::mkEmptyInfo("commands");
    match.matchedCommand = BreakCommands{{}, row.ids};
    EXPECT_EQ(execute("commands", match, row.expected.defined, lines), row.expected.outcome);
    EXPECT_EQ(testing::sentPairs(channel), row.expected.sent);
    EXPECT_EQ(screenText().starts_with(instruction), row.expected.blockRead);
    EXPECT_EQ(lines.readLine(""), "next line");
  }
}

TEST_F(LineInterpretation, ExecutesLookedUpConsoleLines) {
  struct Row {
    std::string line;
    ExecuteRow expected;
  };
  const std::vector<Row> rows = {
      {"commands 2", {{5}, "kill\nend\n", "error: undefined breakpoint: 2", {}, true}},
      {"commands 5", {{5}, "kill\nend\n", "ok", {"9: BreakCommands [Abort] [5]"}, true}},
      {"commands", {{}, "kill\nend\n", "ok", {"9: BreakCommands [Abort] []"}, true}},
      {"commands", {{}, "end\n", "ok", {"9: BreakCommands [] []"}, true}},
      {"commands",
       {{},
        "step-commands\nend\nend\n",
        "error: block refused at its line 1, \"step-commands\": 'commands' inside 'commands' "
        "not allowed",
        {},
        true}},
      {"step-commands", {{}, "kill\nend\n", "ok", {"9: StepCommands [Abort]"}, true}},
      // A block command whose own line is refused has its block read to
      // its end first, nested blocks and all.
      {"commands 1x", {{1}, "kill\nend\n", "error: invalid number \"1x\"\n", {}, true}},
      {"commands -0",
       {{},
        "kill\ncommands\nkill\nend\nend\n",
        "error: unexpected '-', expecting breakpoint number or end of input",
        {},
        true}},
      {"commands 18446744073709551617",
       {{},
        "if 1\nkill\nend\nkill\nend\n",
        "error: breakpoint number 18446744073709551617 is out of range (0 to "
        "9223372036854775807)\n",
        {},
        true}},
      {"step-commands x",
       {{}, "kill\nend\n", "error: unexpected extra characters after command: x", {}, true}},
      {"  commands 1x", {{}, "\nend\n", "error: invalid number \"1x\"\n", {}, true}},
      {"", {{}, "kill\n", "error: ", {}}},
      {"foo", {{}, "kill\n", "error: undefined command: foo", {}}},
      {"dis", {{}, "", "error: ambiguous command: dis: disable, disassemble or display", {}}},
      {"kill now", {{}, "", "error: unexpected extra characters after command: now", {}}},
      {"run/x", {{}, "", "error: not expecting command modifier", {}}},
      {"info all-registers", {{}, "", "ok", {"9: Registers"}}},
      // The entry's parser makes the command of the word still being typed.
      {"source x.lua", {{}, "", "ok", {"9: Source True \"x.lua\" []"}}},
      // A console line nested answers under the line's token itself.
      {"interpreter-exec console info all-registers", {{}, "", "ok", {"9: Registers"}}},
      {"interpreter-exec console source x.lua", {{}, "", "ok", {"9: Source True \"x.lua\" []"}}},
      // An MI line's command goes under the console line's token too.
      {"interpreter-exec mi \"-interpreter-exec console kill\"", {{}, "", "ok", {"9: Abort"}}},
      {"interpreter-exec console nosuchcommand",
       {{}, "", "error: undefined command: nosuchcommand", {}}},
      {"interpreter-exec mi 12-exec-next", {{}, "", "ok", {"9: WrapCommand MI (Next 1)"}}},
      {"interpreter-exec mi 12-", {{}, "", "error: 12^error,msg=\"unexpected end of input\"", {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const testing::PipedInput input(row.expected.input + "next line\n");
    FdLineSource lines(input.fd(), screen);
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._lastCommand.reset();
      return next;
    });
    EXPECT_EQ(
        execute(row.line, lookupCommandLine(cell, context, row.line), row.expected.defined, lines),
        row.expected.outcome);
    EXPECT_EQ(testing::sentPairs(channel), row.expected.sent);
    EXPECT_EQ(screenText().starts_with(instruction), row.expected.blockRead);
    // A block is read to its end, and no line after it.
    EXPECT_EQ(lines.readLine(""),
              row.expected.blockRead || row.expected.input.empty() ? "next line" : "kill");
  }
}

TEST_F(LineInterpretation, ABlankLineDoesNothing) {
  const testing::PipedInput none("");
  FdLineSource lines(none.fd(), screen);
  for (const std::string line : {"", " ", "\t  "})
    EXPECT_EQ(execute(line, console::mkEmptyInfo(line), {}, lines), "error: ") << line;
  EXPECT_EQ(testing::sentPairs(channel), std::vector<std::string>{});
}

TEST_F(LineInterpretation, ACommandThatCarriesItsBlockIsSubmittedDirectly) {
  const testing::PipedInput none("");
  FdLineSource lines(none.fd(), screen);
  console::MatchInfo match = console::mkEmptyInfo("commands 1");
  match.matchedCommand = BreakCommands{{Command{Abort{}}}, {BPNo{1}}};
  ASSERT_TRUE(
      executeMatch(setup(Interpreter::Console), context, numToken(9), match, "commands 1", lines));
  match.matchedCommand = StepCommands{{Command{Abort{}}}};
  ASSERT_TRUE(
      executeMatch(setup(Interpreter::Console), context, numToken(9), match, "commands 1", lines));
  EXPECT_EQ(testing::sentPairs(channel),
            (std::vector<std::string>{"9: BreakCommands [Abort] [1]", "9: StepCommands [Abort]"}));
  EXPECT_EQ(screenText(), "");
}

TEST_F(LineInterpretation, AFailedLookupIsReturnedAsItCame) {
  const testing::PipedInput none("");
  FdLineSource lines(none.fd(), screen);
  const auto outcome = executeMatch(setup(Interpreter::Console), context, numToken(9),
                                    std::unexpected(std::string("bad line")), "bad line", lines);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "bad line");
}

TEST_F(LineInterpretation, WrapsFinishedCommandsOfTheOtherInterpreter) {
  using enum Interpreter;
  struct Row {
    Interpreter frontEnd;
    Interpreter interpreter;
    std::string line;
    std::string outcome;
    std::vector<std::string> sent;
  };
  const std::vector<Row> rows = {
      {MI, Console, "info all-registers", "Console", {"5: WrapCommand Console (Registers)"}},
      {Console, Console, "info all-registers", "Console", {"5: Registers"}},
      // A command of the entry's parser is wrapped too, but a source.
      {MI,
       Console,
       "file x.elf",
       "Console",
       {"5: WrapCommand Console (ExecFile True (Just \"x.elf\"))"}},
      {MI, Console, "source x.lua", "Console", {"5: Source True \"x.lua\" []"}},
      // At the console an MI line's command goes under the console line's
      // token; its answers are shown under the MI line's own.
      {Console,
       Console,
       "interpreter-exec mi \"12-exec-next\"",
       "MI",
       {"5: WrapCommand MI (Next 1)"}},
      {Console, MI, "-exec-next", "MI", {"5: WrapCommand MI (Next 1)"}},
      {MI, MI, "3-exec-next", "MI", {"3: Next 1"}},
      {MI,
       MI,
       "4-interpreter-exec console \"info all-registers\"",
       "Console",
       {"4: WrapCommand Console (Registers)"}},
      // Nested twice: only the innermost command goes to the kernel.
      {Console,
       Console,
       "interpreter-exec console interpreter-exec console kill",
       "Console",
       {"5: Abort"}},
      // The MI line inside is answered, then the line around it.
      {MI,
       MI,
       "6-interpreter-exec console \"interpreter-exec mi 7-exec-next\"",
       "MI",
       {"7: Next 1", "6: NullCommand"}},
      {Console,
       Console,
       "interpreter-exec mi \"8-interpreter-exec console kill\"",
       "Console",
       {"5: Abort"}},
      // Failures.
      {Console, Console, "run/x", "failed Console 5: not expecting command modifier", {}},
      {MI, Console, "foo", "failed Console 5: undefined command: foo", {}},
      {Console, MI, "7-", "failed MI 7: 7^error,msg=\"unexpected end of input\"", {}},
      {Console, MI, "-", "failed MI -: ^error,msg=\"unexpected end of input\"", {}},
      {Console,
       Console,
       "interpreter-exec mi 8-",
       "failed MI 8: 8^error,msg=\"unexpected end of input\"",
       {}},
      {MI,
       MI,
       "9-interpreter-exec console \"run/x\"",
       "failed Console 9: not expecting command modifier",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(interpret(row.frontEnd, row.interpreter, row.line), row.outcome);
    EXPECT_EQ(testing::sentPairs(channel), row.sent);
  }
}

TEST_F(LineInterpretation, AWrappedCommandCarriesTheHandlersOfItsInterpreter) {
  for (const auto& [frontEnd, interpreter, line] :
       {std::tuple{Interpreter::MI, Interpreter::Console, "kill"},
        std::tuple{Interpreter::Console, Interpreter::MI, "1-exec-next"}}) {
    ASSERT_EQ(interpret(frontEnd, interpreter, line), common::show(interpreter));
    const TokenCommand sent = channel.read();
    const auto* wrap = std::get_if<WrapCommand>(&sent.second.command);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->interpreter, interpreter);
    // The kernel answers under the token that the command went under.
    wrap->responses({sent.first, RespDone{}});
    wrap->notifications({sent.first, Notification{}});
  }
  // The MI line's command went under the console line's token (5); its
  // answers are shown under the MI line's own (1).
  EXPECT_EQ(handled, (std::vector<std::string>{"console response", "console notification",
                                               "MI response Just 1", "MI notification"}));
}

// In an MI session a block command reads its block from the MI input
// behind the session's own prompts, with no instruction, and goes wrapped
// with the block's commands; "commands" first waits for the lines before
// it to be answered, which may make its breakpoints.
TEST_F(LineInterpretation, AnMIBlockCommandReadsItsBlockAndGoesWrapped) {
  const struct {
    std::string line;
    std::string sent;
    int awaited;
  } rows[] = {
      {"3-interpreter-exec console \"step-commands\"",
       "3: WrapCommand Console (StepCommands [Abort])", 0},
      {"3-interpreter-exec console \"commands 1\"",
       "3: WrapCommand Console (BreakCommands [Abort] [1])", 1},
  };
  kernelTable = tableOf({1});
  for (const auto& row : rows) {
    blockPrompts = 0;
    sentLinesAwaited = 0;
    const testing::PipedInput input("kill\nend\nnext line\n");
    FdLineSource lines(input.fd(), screen);
    EXPECT_EQ(interpret(Interpreter::MI, Interpreter::MI, row.line, lines), "Console") << row.line;
    EXPECT_EQ(testing::sentPairs(channel), std::vector<std::string>{row.sent});
    EXPECT_EQ(lines.readLine(""), "next line");
    EXPECT_EQ(blockPrompts, 2) << row.line;
    EXPECT_EQ(sentLinesAwaited, row.awaited) << row.line;
  }
  EXPECT_EQ(screenText(), "");
}

// Through "interpreter-exec console", a block command refused for its own
// line reads its block from the MI input to its end too, behind the
// session's prompts, and sends nothing.
TEST_F(LineInterpretation, AnMIBlockCommandRefusedForItsLineReadsItsBlockFirst) {
  const struct {
    std::string line;
    std::string failure;
  } rows[] = {
      {"3-interpreter-exec console \"commands 1x\"", "failed Console 3: invalid number \"1x\"\n"},
      {"3-interpreter-exec console \"step-commands x\"",
       "failed Console 3: unexpected extra characters after command: x"},
      {"3-interpreter-exec console \"interpreter-exec console commands -0\"",
       "failed Console 3: unexpected '-', expecting breakpoint number or end of input"},
  };
  kernelTable = tableOf({1});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    blockPrompts = 0;
    const testing::PipedInput input("kill\nwhile 1\nkill\nend\nend\nnext line\n");
    FdLineSource lines(input.fd(), screen);
    EXPECT_EQ(interpret(Interpreter::MI, Interpreter::MI, row.line, lines), row.failure);
    EXPECT_EQ(testing::sentPairs(channel), std::vector<std::string>{});
    EXPECT_EQ(lines.readLine(""), "next line");
    EXPECT_EQ(blockPrompts, 5);
  }
  EXPECT_EQ(screenText(), "");
}

TEST_F(LineInterpretation, NestsAsDeepAsTheLineGoes) {
  std::string line;
  for (int level = 0; level < 1000; ++level)
    line += "interpreter-exec console ";
  EXPECT_EQ(interpret(Interpreter::Console, Interpreter::Console, line + "kill"), "Console");
  EXPECT_EQ(testing::sentPairs(channel), (std::vector<std::string>{"5: Abort"}));
}

TEST_F(LineInterpretation, AnMILineGoesUnderItsOwnToken) {
  const testing::PipedInput none("");
  FdLineSource lines(none.fd(), screen);
  EXPECT_EQ(shown(executeMILine(setup(Interpreter::MI), lines, "-exec-next", context)), "MI");
  EXPECT_EQ(shown(executeMILine(setup(Interpreter::MI), lines, "21-exec-next", context)), "MI");
  EXPECT_EQ(shown(executeMILine(setup(Interpreter::MI), lines, "22-interpreter-exec console kill",
                                context)),
            "Console");
  EXPECT_EQ(
      shown(executeMILine(setup(Interpreter::MI), lines, "23-exec-nosuch", context)).substr(0, 24),
      "failed MI 23: 23^error,m");
  EXPECT_EQ(
      testing::sentPairs(channel),
      (std::vector<std::string>{"-: Next 1", "21: Next 1", "22: WrapCommand Console (Abort)"}));
}

// Every spelling of an interrupt is one, however it nests, from a line of
// either interpreter; a line that runs something else, or fails to decode,
// is none.
TEST_F(LineInterpretation, TellsAnInterruptInEverySpelling) {
  using enum Interpreter;
  const struct {
    Interpreter interpreter;
    std::string line;
    bool interrupts;
  } rows[] = {
      {MI, "-exec-interrupt", true},
      {MI, "2-exec-interrupt --all", true},
      {MI, "2interrupt", true},
      {MI, "-interpreter-exec console interrupt", true},
      {MI, "-interpreter-exec mi \"-exec-interrupt\"", true},
      {MI, "-interpreter-exec console \"interpreter-exec mi \\\"-exec-interrupt\\\"\"", true},
      {MI, "-interpreter-exec mi \"-interpreter-exec console interrupt\"", true},
      {MI, "-interpreter-exec mi \"-interpreter-exec mi \\\"-exec-interrupt\\\"\"", true},
      {MI, "-exec-continue", false},
      {MI, "-interpreter-exec console continue", false},
      {MI, "-interpreter-exec mi \"-exec-next\"", false},
      {MI, "-interpreter-exec mi \"-nosuch\"", false},
      {MI, "-nosuch", false},
      {Console, "interrupt", true},
      {Console, "interpreter-exec console interrupt", true},
      {Console, "interpreter-exec mi \"-exec-interrupt\"", true},
      {Console, "interpreter-exec mi \"7-exec-interrupt --all\"", true},
      {Console, "interpreter-exec mi \"-interpreter-exec console interrupt\"", true},
      {Console, "interpreter-exec console interpreter-exec mi -exec-interrupt", true},
      {Console, "continue", false},
      {Console, "interpreter-exec mi \"-exec-continue\"", false},
      {Console, "interpreter-exec console nosuch", false},
      // A console line's text keeps its quotes: it names no command.
      {Console, "interpreter-exec console \"interrupt\"", false},
      {Console, "", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(isInterruptLine(setup(row.interpreter), context, row.interpreter, row.line),
              row.interrupts)
        << row.line;
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::line_interpreter_test
