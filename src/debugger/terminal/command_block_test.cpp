#include "debugger/terminal/command_block.hpp"

#include "debugger/terminal/command_line_test_support.hpp"
#include "debugger/terminal/line_source_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::command_block_test {
namespace {

const std::string instruction =
    "enter commands on separate lines, end with 'end' on the last line (no quotes)\n";

struct CommandBlock : testing::Terminal {
  LookupContext context{nullptr, common::Language::Assembly, testing::consoleTree()};
  CommandChannel channel;

  // The block's commands described, or "error: " and its text.
  std::string read(LineSource& lines) {
    const auto block = readCommandBlock(cell, context, lines);
    if (!block)
      return "error: " + block.error();
    std::string out;
    for (const Command& command : block->commands)
      out += (out.empty() ? "" : ", ") + testing::describeSent(command);
    return out;
  }
  std::string read(const std::string& input) {
    const testing::PipedInput piped(input);
    FdLineSource lines(piped.fd(), screen);
    return read(lines);
  }
};

TEST_F(CommandBlock, GivesTheCommandsOfItsLinesUpToEnd) {
  struct Row {
    std::string input;
    std::string block;
  };
  const std::vector<Row> rows = {
      {"info all-registers\nkill\nend\n", "Registers, Abort"},
      {"end\n", ""},
      {"END\n", ""},
      {"  End\n", ""},
      {"\tkill\neNd\n", "Abort"},
      // White space after the word, invisible in a script, ends it too.
      {"end \n", ""},
      {"end\t\n", ""},
      {" end \n", ""},
      {"kill\n\tEND \t\n", "Abort"},
      {"end x\nend\n", "error: block refused at its line 1, \"end x\": undefined command: end x"},
      {"ending\nend\n",
       "error: block refused at its line 1, \"ending\": undefined command: ending"},
  };
  for (const Row& row : rows) {
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._lastCommand.reset();
      return next;
    });
    EXPECT_EQ(read(row.input), row.block) << row.input;
  }
}

// A blank line (empty, blanks, a tab, white space of any kind) adds
// nothing wherever it stands: it repeats no command, not even one that the
// prompt would repeat, nor the block command itself before the first line.
TEST_F(CommandBlock, ABlankLineAddsNothing) {
  const std::vector<std::string> blanks = {"", "   ", "\t", " \t \v\f\r", "\u00a0\u2003"};
  const std::vector<std::string> good = {"info all-registers", "run", "kill"};
  const std::string expected = "Registers, Run \"\" [] True, Abort";
  // Remembered as the prompt's line: the block command before the block.
  for (const std::string remembered : {"step-commands", "info all-registers", "run"})
    for (const std::string& blank : blanks)
      for (std::size_t at = 0; at <= good.size(); ++at) {
        SCOPED_TRACE("\"" + blank + "\" at " + std::to_string(at) + " after " + remembered);
        ASSERT_TRUE(lookupCommandLine(cell, context, remembered));
        std::string input;
        for (std::size_t line = 0; line <= good.size(); ++line) {
          if (line == at)
            input += blank + "\n" + blank + "\n";
          if (line < good.size())
            input += good[line] + "\n";
        }
        EXPECT_EQ(read(input + "end\n"), expected);
      }
  ASSERT_TRUE(lookupCommandLine(cell, context, "step-commands"));
  EXPECT_EQ(read("\n  \n\t\nend\n"), "");
}

// Each command keeps the line it came from, without its leading white
// space; a blank line keeps none.
TEST_F(CommandBlock, KeepsTheLineOfEachCommand) {
  const testing::PipedInput piped("  info all-registers\n\n\tprint 100+23 \nkill\n\nend\n");
  FdLineSource lines(piped.fd(), screen);
  const auto block = readCommandBlock(cell, context, lines);
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->lines,
            (std::vector<std::string>{"info all-registers", "print 100+23 ", "kill"}));
  EXPECT_EQ(block->commands.size(), block->lines.size());
}

// A prompt of its own (an MI client's) replaces the line source's "> ",
// once before each line read, "end" included.
TEST_F(CommandBlock, APromptOfItsOwnComesBeforeEachLine) {
  const testing::PipedInput piped("kill\nend\n");
  FdLineSource lines(piped.fd(), screen);
  int prompts = 0;
  const auto block = readCommandBlock(cell, context, lines, [&] { ++prompts; });
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(screenText(), "");
}

// A line that cannot stand in a block refuses the whole block, naming the
// line, wherever it stands: the block is still read to its own "end" (a
// nested block command's lines to theirs), so that none of its lines is
// left for the console to run.
TEST_F(CommandBlock, ALineThatCannotStandInABlockRefusesItOnceItIsRead) {
  struct Row {
    std::string failing;
    std::string error;
    // The lines of the nested block that the failing line opens.
    std::string nested = {};
  };
  const std::vector<Row> rows = {
      {"interpreter-exec console kill", "using interpreter-exec not allowed at the moment"},
      {"interpreter-exec mi -exec-run", "using interpreter-exec not allowed at the moment"},
      {"commands", "'commands' inside 'commands' not allowed", "kill\nend\n"},
      {"commands 1", "'commands' inside 'commands' not allowed", "end\n"},
      {"step-commands", "'commands' inside 'commands' not allowed",
       "run\nstep-commands\nend\nEND\n"},
      {"commands x", "unexpected 'x', expecting breakpoint number or end of input", "kill\nend\n"},
      {"nosuchcommand", "undefined command: nosuchcommand"},
      {"kill now", "unexpected extra characters after command: now"},
      {"run/x", "not expecting command modifier"},
      // GDB's block words, which the console lacks: refused, their blocks
      // read as nested ones.
      {"if count > 3", "undefined command: if count > 3", "kill\nend\n"},
      {"if 1", "undefined command: if 1", "kill\nelse\nkill\nend\n"},
      {"IF 1", "undefined command: IF 1", "kill\nend\n"},
      {"while 1", "undefined command: while 1", "kill\nwhile 0\nkill\nend\nend\n"},
      {"define foo", "undefined command: define foo", "kill\nend\n"},
      // A block of text or of another language opens no block inside.
      {"document foo", "undefined command: document foo", "If need be, kill.\nend\n"},
      {"python", "undefined command: python", "while True:\n  commands = 1\nend\n"},
      {"while-stepping 3", "undefined command: while-stepping 3", "kill\nend\n"},
      {"stepping 3", "undefined command: stepping 3", "kill\nend\n"},
      {"ws 3", "undefined command: ws 3", "kill\nend\n"},
      {"python", "undefined command: python", "print(1)\nend\n"},
      {"py", "undefined command: py", "print(1)\nend\n"},
      {"compile", "undefined command: compile", "int x = 1;\nend\n"},
      {"expression", "undefined command: expression", "int x = 1;\nend\n"},
      {"guile", "undefined command: guile", "(display 1)\nend\n"},
      {"gu", "undefined command: gu", "(display 1)\nend\n"},
      {"if 1", "undefined command: if 1", "commands\nkill\nend\nend\n"},
      // With a command on the line they are one line each.
      {"python print(1)", "undefined command: python print(1)"},
      {"guile (display 1)", "undefined command: guile (display 1)"},
      {"compile code x = 1", "undefined command: compile code x = 1"},
  };
  for (const Row& row : rows) {
    for (std::size_t before = 0; before < 3; ++before) {
      SCOPED_TRACE(row.failing + " after " + std::to_string(before) + " lines");
      std::string input;
      for (std::size_t line = 0; line < before; ++line)
        input += "kill\n";
      input += row.failing + "\n" + row.nested;
      for (std::size_t line = before; line < 2; ++line)
        input += "info all-registers\n";
      const testing::PipedInput piped(input + "end\nnext line\n");
      FdLineSource lines(piped.fd(), screen);
      EXPECT_EQ(read(lines), "error: block refused at its line " + std::to_string(before + 1) +
                                 ", \"" + row.failing + "\": " + row.error);
      EXPECT_EQ(lines.readLine(""), "next line");
    }
  }
}

// Seeded random blocks of good lines, bad lines, blank lines and nested
// blocks, each block closed by its own "end" in one of its spellings (any
// letter case, white space before or after it): the reader takes every
// line up to the outer "end" and none after it, and refuses the block
// exactly when one of its own lines (not a nested block's) is bad or opens
// a nested block, naming the first such line.
TEST_F(CommandBlock, RandomBlocksAreReadToTheirOwnEndAndRefusedAtTheirFirstBadLine) {
  std::mt19937 random(363);
  const auto pick = [&](const std::vector<std::string>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
  };
  // "end" in its spellings, white space before and after it included.
  const auto ends = [&] { return pick({"end", "  END", "\teNd", "end ", "end\t", " End \t"}); };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines;
    std::optional<std::size_t> firstBad;
    // A block of text (GDB's "document", "python") takes its lines as they
    // are: none of them opens a block.
    const auto text = [&] {
      for (int count = std::uniform_int_distribution<int>(0, 3)(random); count > 0; --count)
        lines.push_back(pick({"kill", "if x", "commands", "  while y:", "", "python"}));
    };
    const auto body = [&](const auto& self, int depth) -> void {
      for (int count = std::uniform_int_distribution<int>(0, 4)(random); count > 0; --count) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        const bool own = depth == 0;
        if (kind < 5) {
          lines.push_back(pick(
              {"kill", "  info all-registers", "\trun", "", " \t", "silent", "stepi ", "next"}));
        } else if (kind < 7) {
          lines.push_back(pick({"nosuchcommand", "kill now", "interpreter-exec console kill"}));
          if (own && !firstBad)
            firstBad = lines.size();
        } else if (depth < 3) {
          const std::string opener =
              pick({"commands", "commands 2 ", "  step-commands", "commands x", "if 1",
                    "  while x < 3", "define f", "python", "python \t", "Document f"});
          lines.push_back(opener);
          if (own && !firstBad)
            firstBad = lines.size();
          if (opener.starts_with("python") || opener == "Document f")
            text();
          else
            self(self, depth + 1);
          lines.push_back(ends());
        }
      }
    };
    body(body, 0);
    std::string input;
    for (const std::string& line : lines)
      input += line + "\n";
    SCOPED_TRACE("round " + std::to_string(round) + ":\n" + input);
    // A blank line repeats nothing from an earlier round.
    lockedUpdate(cell, [](const CmdState& s) {
      CmdState next = s;
      next._lastCommand.reset();
      return next;
    });
    const testing::PipedInput piped(input + ends() + "\nnext line\n");
    FdLineSource source(piped.fd(), screen);
    const std::string outcome = read(source);
    if (firstBad)
      EXPECT_TRUE(outcome.starts_with(
          "error: block refused at its line " + std::to_string(*firstBad) + ", \"" +
          lines[*firstBad - 1].substr(lines[*firstBad - 1].find_first_not_of(" \t")) + "\": "))
          << outcome;
    else
      EXPECT_FALSE(outcome.starts_with("error: ")) << outcome;
    EXPECT_EQ(source.readLine(""), "next line");
  }
}

TEST_F(CommandBlock, KeepsNoLineOfTheBlockInTheHistory) {
  const testing::PipedInput piped("info all-registers\nkill\nend\n");
  FdLineSource lines(piped.fd(), screen);
  lines.setHistory({"commands 1"});
  EXPECT_EQ(read(lines), "Registers, Abort");
  EXPECT_EQ(lines.history(), (LineHistory{"commands 1"}));
}

TEST_F(CommandBlock, TheEndOfInputFailsTheBlockUnlessAtATerminal) {
  EXPECT_EQ(read("kill\n"), "error: end of input inside a commands block");
  EXPECT_EQ(read(""), "error: end of input inside a commands block");

  testing::ScriptedTerminal terminal({"kill", std::nullopt, std::nullopt, "END"});
  EXPECT_EQ(read(terminal), "Abort");
  EXPECT_EQ(terminal.prompts, (std::vector<std::string>{"> ", "> ", "> ", "> "}));
  EXPECT_TRUE(terminal.history().empty());
}

TEST_F(CommandBlock, TheStepSubmitsTheBuiltCommandUnderTheCallersToken) {
  const CommandBlockStep step{cell, channel, screen};
  const BlockBuilder attach = [](CommandList block) -> Command {
    return BreakCommands{std::move(block.commands), {BPNo{3}}};
  };
  struct Row {
    std::string input;
    std::vector<std::string> sent;
  };
  const std::vector<Row> rows = {
      {"info all-registers\nkill\nend\n", {"41: BreakCommands [Registers,Abort] [3]"}},
      {"end\n", {"41: BreakCommands [] [3]"}},
      {"kill\ncommands\nend\nend\n", {}},
  };
  for (const Row& row : rows) {
    const testing::PipedInput piped(row.input);
    FdLineSource lines(piped.fd(), screen);
    const auto outcome = enterCommandBlock(step, attach, context, numToken(41), lines);
    EXPECT_EQ(outcome.has_value(), !row.sent.empty()) << row.input;
    EXPECT_EQ(testing::sentPairs(channel), row.sent) << row.input;
  }
}

TEST_F(CommandBlock, TheStepReturnsTheBlocksErrorUnprinted) {
  const CommandBlockStep step{cell, channel, screen};
  const testing::PipedInput piped("commands\nend\nend\n");
  FdLineSource lines(piped.fd(), screen);
  const auto outcome = enterCommandBlock(
      step, [](CommandList c) -> Command { return StepCommands{std::move(c.commands)}; }, context,
      numToken(1), lines);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "block refused at its line 1, \"commands\": 'commands' inside 'commands' not allowed");
  EXPECT_EQ(screenText(), instruction + "> > > ");
  EXPECT_TRUE(testing::sentPairs(channel).empty());
}

// A builder's refusal (breakpoints that are not there) comes once the block
// is read, and nothing is submitted.
TEST_F(CommandBlock, TheStepReturnsTheBuildersRefusalOnceTheBlockIsRead) {
  const CommandBlockStep step{cell, channel, screen};
  const testing::PipedInput piped("kill\nend\nnext line\n");
  FdLineSource lines(piped.fd(), screen);
  const auto outcome = enterCommandBlock(
      step,
      [](CommandList) -> std::expected<Command, std::string> {
        return std::unexpected(std::string("undefined breakpoint: 7"));
      },
      context, numToken(1), lines);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "undefined breakpoint: 7");
  EXPECT_EQ(lines.readLine(""), "next line");
  EXPECT_TRUE(testing::sentPairs(channel).empty());
}

// Without a place for the instruction (an MI session) only the prompts
// show.
TEST_F(CommandBlock, NoInstructionWithoutItsPlace) {
  int prompts = 0;
  const CommandBlockStep step{cell, channel, nullptr, [&] { ++prompts; }};
  const testing::PipedInput piped("kill\nend\n");
  FdLineSource lines(piped.fd(), screen);
  ASSERT_TRUE(enterCommandBlock(
      step, [](CommandList c) -> Command { return StepCommands{std::move(c.commands)}; }, context,
      noToken, lines));
  EXPECT_EQ(screenText(), "");
  EXPECT_EQ(prompts, 2);
}

TEST_F(CommandBlock, TheInstructionComesFirstAndStaysOutOfTheLog) {
  logTo("session.log");
  const CommandBlockStep step{cell, channel, screen};
  const testing::PipedInput piped("kill\nend\n");
  FdLineSource lines(piped.fd(), screen);
  ASSERT_TRUE(enterCommandBlock(
      step, [](CommandList c) -> Command { return StepCommands{std::move(c.commands)}; }, context,
      noToken, lines));
  EXPECT_EQ(screenText(), instruction + "> > ");
  EXPECT_EQ(testing::sentPairs(channel), (std::vector<std::string>{"-: StepCommands [Abort]"}));
  stopLogging(cell);
  EXPECT_EQ(testing::fileText(path("session.log")), "");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::command_block_test
