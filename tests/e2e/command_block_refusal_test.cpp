// A console command block with a line that cannot stand in it, on the
// demo's program: the block is read to its own "end" with none of its
// lines run, then refused whole, naming that line, at the console as
// through the machine interface's `-interpreter-exec console`.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace command_block_refusal_test {
namespace {

class CommandBlockRefusal : public ::testing::Test {
protected:
  void SetUp() override { program_ = buildDemoProgram(home_.home()); }

  Outcome run(std::vector<std::string> args, const std::string& input) const {
    args.push_back(program_);
    return home_.run(tavrelRun(std::move(args), input));
  }

  TavrelHome home_;
  std::string program_;
};

// The block commands, each with its kind of block: the commands of
// breakpoint 1, made before; `commands` before any breakpoint is made,
// which the kernel would refuse as it has none to attach to; the step
// commands.
struct BlockCommand {
  std::string line;
  bool breakpointBefore;
};
const std::vector<BlockCommand> blockCommands = {
    {"commands 1", true}, {"commands", false}, {"step-commands", true}};

// The block's good lines: each would show that it ran, at once or later
// (at the breakpoint, after a step), and `kill` would end the program.
const std::vector<std::string> goodLines = {"echo IN1\\n", "kill", "echo IN2\\n"};

struct BadLine {
  std::string line;
  std::string why;
  // The lines of the nested block that the line opens, its "end" included.
  std::string nested = {};
};

const std::vector<BadLine> badLines = {
    {"foo bar", "undefined command: foo bar"},
    {"condition 1 nosuch+", "unexpected '+', expecting end of input"},
    {"commands", "'commands' inside 'commands' not allowed", "echo NESTED\\n\nend\n"},
    // GDB's block words, which tavrel lacks: their blocks are nested ones.
    {"if count > 3", "undefined command: if count > 3", "echo NESTED\\n\nelse\ncontinue\nend\n"},
    {"while 1", "undefined command: while 1", "echo NESTED\\n\nend\n"},
    {"define shout", "undefined command: define shout", "echo NESTED\\n\nend\n"},
    {"document shout", "undefined command: document shout", "NESTED text\nend\n"},
    {"python", "undefined command: python", "print('NESTED')\nend\n"},
};

// The block with the bad line after `before` good lines, to its "end".
std::string blockWith(const BadLine& bad, std::size_t before) {
  std::string block;
  for (std::size_t line = 0; line < goodLines.size(); ++line) {
    if (line == before)
      block += bad.line + "\n" + bad.nested;
    block += goodLines[line] + "\n";
  }
  if (before == goodLines.size())
    block += bad.line + "\n" + bad.nested;
  return block + "end\n";
}

// Runs `check` for each block command with each bad line, first, in the
// middle and last.
void forEachBlock(
    const std::function<void(const BlockCommand&, const BadLine&, std::size_t)>& check) {
  for (const BlockCommand& command : blockCommands)
    for (const BadLine& bad : badLines)
      for (const std::size_t before : {std::size_t{0}, std::size_t{1}, goodLines.size()}) {
        SCOPED_TRACE(command.line + " with " + bad.line + " after " + std::to_string(before));
        check(command, bad, before);
      }
}

std::string refusal(const BadLine& bad, std::size_t before) {
  return "block refused at its line " + std::to_string(before + 1) + ", \"" + bad.line +
         "\": " + bad.why;
}

// What the console answers after a refused block, its lines written after
// the block (`echo AFTER`, `run`, `stepi`, `info breakpoints`): the next
// line is answered, and the program ran to the breakpoint and stepped, no
// `kill` of the block having run.
void expectTheConsoleWentOn(const Outcome& outcome) {
  EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("program hit breakpoint 1"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("killed"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("1        breakpoint      keep  y    no            0x000c      "
                             "bump\n         breakpoint already hit 1 time"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Whether a good line of a block was echoed: "IN" and its number, then
// the end of the line, at the console or quoted in an MI record. A path
// that the output names (the session's home has a random name) may hold
// "IN" itself.
bool anEchoOfTheBlockIn(const std::string& out) {
  return std::regex_search(out, std::regex(R"(IN[0-9](\n|\\n))"));
}

// A message as an MI record quotes it.
std::string miQuoted(const std::string& text) {
  std::string quoted;
  for (const char c : text)
    quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted;
}

// Piped into the console: nothing of the block runs, neither while it is
// read nor at the breakpoint or the step that would run it, and the next
// line is answered.
TEST_F(CommandBlockRefusal, TheConsoleReadsTheBlockToItsEndAndRunsNoneOfIt) {
  forEachBlock([&](const BlockCommand& command, const BadLine& bad, std::size_t before) {
    const std::string breakpoint = "break bump\n";
    const Outcome outcome =
        run({"--nx", "--disable-web-server"},
            (command.breakpointBefore ? breakpoint : "") + command.line + "\n" +
                blockWith(bad, before) + (command.breakpointBefore ? "" : breakpoint) +
                "echo AFTER\\n\nrun\nstepi\ninfo breakpoints\nquit\n");
    EXPECT_EQ(outcome.err, refusal(bad, before) + "\n");
    EXPECT_FALSE(anEchoOfTheBlockIn(outcome.out)) << outcome.out;
    EXPECT_EQ(outcome.out.find("NESTED"), std::string::npos) << outcome.out;
    expectTheConsoleWentOn(outcome);
  });
}

// Through `-interpreter-exec console`, the lines written in one go: the
// line's error record names the bad line, no line of the block is
// answered, and the breakpoint has no script.
TEST_F(CommandBlockRefusal, TheMachineInterfaceReadsTheBlockToItsEndAndRunsNoneOfIt) {
  forEachBlock([&](const BlockCommand& command, const BadLine& bad, std::size_t before) {
    const std::string breakpoint = "1-break-insert bump\n";
    const Outcome outcome =
        run({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
            (command.breakpointBefore ? breakpoint : "") + "2-interpreter-exec console \"" +
                command.line + "\"\n" + blockWith(bad, before) +
                (command.breakpointBefore ? "" : breakpoint) +
                "3-interpreter-exec console \"echo AFTER\\\\n\"\n4-break-list\n5-gdb-exit\n");
    EXPECT_NE(outcome.out.find("2^error,msg=\"" + miQuoted(refusal(bad, before)) + "\"\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("~\"AFTER\\n\"\n3^done\n"), std::string::npos) << outcome.out;
    EXPECT_FALSE(anEchoOfTheBlockIn(outcome.out)) << outcome.out;
    EXPECT_EQ(outcome.out.find("NESTED"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("script="), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("undefined command: end"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("4^done,BreakpointTable="), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("5^exit"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  });
}

// A block command whose own line does not parse: refused once its block is
// read to its end, nested blocks and all, none of the block run.
struct BadBlockCommand {
  std::string line;
  std::string why;
};
const std::vector<BadBlockCommand> badBlockCommands = {
    {"commands 1x", "invalid number \"1x\""},
    {"commands -0", "unexpected '-', expecting breakpoint number or end of input"},
    {"commands 18446744073709551617",
     "breakpoint number 18446744073709551617 is out of range (0 to 9223372036854775807)"},
    {"step-commands x", "unexpected extra characters after command: x"},
};
const std::string blockOfBadCommand =
    "echo IN1\\n\ncommands\necho IN2\\n\nend\nkill\nif 1\necho IN3\\n\nend\necho IN4\\n\nend\n";

TEST_F(CommandBlockRefusal, TheConsoleReadsTheBlockOfABadBlockCommandToItsEnd) {
  for (const BadBlockCommand& command : badBlockCommands) {
    SCOPED_TRACE(command.line);
    const Outcome outcome = run({"--nx", "--disable-web-server"},
                                "break bump\n" + command.line + "\n" + blockOfBadCommand +
                                    "echo AFTER\\n\nrun\nstepi\ninfo breakpoints\nquit\n");
    EXPECT_EQ(outcome.err, command.why + "\n");
    EXPECT_NE(outcome.out.find("enter commands on separate lines"), std::string::npos)
        << outcome.out;
    EXPECT_FALSE(anEchoOfTheBlockIn(outcome.out)) << outcome.out;
    expectTheConsoleWentOn(outcome);
  }
}

TEST_F(CommandBlockRefusal, TheMachineInterfaceReadsTheBlockOfABadBlockCommandToItsEnd) {
  for (const BadBlockCommand& command : badBlockCommands) {
    SCOPED_TRACE(command.line);
    const Outcome outcome =
        run({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
            "1-break-insert bump\n2-interpreter-exec console \"" + command.line + "\"\n" +
                blockOfBadCommand +
                "3-interpreter-exec console \"echo AFTER\\\\n\"\n4-break-list\n5-gdb-exit\n");
    EXPECT_NE(outcome.out.find("2^error,msg=\"" + miQuoted(command.why)), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("~\"AFTER\\n\"\n3^done\n"), std::string::npos) << outcome.out;
    EXPECT_FALSE(anEchoOfTheBlockIn(outcome.out)) << outcome.out;
    EXPECT_EQ(outcome.out.find("script="), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("undefined command"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("4^done,BreakpointTable="), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("5^exit"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// Blank lines (empty, blanks, a tab) first, in the middle and last of a
// list: they add nothing, so the list is its two lines, each run once at
// the stop.
const std::vector<std::string> blankLines = {"", "   ", "\t"};

std::string listWithBlank(const std::string& blank, int at) {
  std::string list;
  const std::vector<std::string> lines = {"echo X\\n", "echo Y\\n"};
  for (int line = 0; line <= 2; ++line) {
    if (line == at)
      list += blank + "\n";
    if (line < 2)
      list += lines[static_cast<std::size_t>(line)] + "\n";
  }
  return list + "end\n";
}

TEST_F(CommandBlockRefusal, TheConsoleTakesNothingOfABlankLineInABlock) {
  for (const std::string& blank : blankLines)
    for (int at = 0; at <= 2; ++at) {
      SCOPED_TRACE("\"" + blank + "\" at " + std::to_string(at));
      const Outcome outcome = run({"--nx", "--disable-web-server"},
                                  "break bump\ncommands 1\n" + listWithBlank(blank, at) +
                                      "info breakpoints\nrun\nkill\nquit\n");
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(occurrences(outcome.out, "\n         echo X\\n"), 1u) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "\n         echo Y\\n"), 1u) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "\nX\nY\n"), 1u) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "X\n"), 1u) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

TEST_F(CommandBlockRefusal, TheMachineInterfaceTakesNothingOfABlankLineInABlock) {
  for (const std::string& blank : blankLines)
    for (int at = 0; at <= 2; ++at) {
      SCOPED_TRACE("\"" + blank + "\" at " + std::to_string(at));
      const Outcome outcome =
          run({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
              "1-break-insert bump\n2-interpreter-exec console \"commands 1\"\n" +
                  listWithBlank(blank, at) + "3-break-list\n4-gdb-exit\n");
      EXPECT_NE(outcome.out.find("2^done"), std::string::npos) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "script=[\"echo X\\\\n\",\"echo Y\\\\n\"]"), 2u)
          << outcome.out;
      EXPECT_NE(outcome.out.find("4^exit"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// A block command among the start-up lines takes the start-up lines after
// it up to its "end" as its block, as the console takes the lines typed
// after it: they run at the stop, not at once. One whose block has no end
// among them, or a bad line, is refused with them, none run.
TEST_F(CommandBlockRefusal, AStartUpBlockCommandTakesTheStartUpLinesAfterIt) {
  const std::vector<std::string> console = {"--batch", "--nx", "--disable-web-server"};
  const std::vector<std::string> mi = {"-i",      "mi", "--batch", "--nx", "--disable-web-server",
                                       "--silent"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      args.push_back("-e");
      args.push_back(line);
    }
    return args;
  };
  const std::vector<std::string> kept = {"break bump", "commands 1", "echo IN\\n",   "kill",
                                         "end",        "run",        "echo AFTER\\n"};
  for (const auto& args : {console, mi}) {
    SCOPED_TRACE(args == mi ? "MI" : "console");
    const Outcome outcome = run(with(args, kept), "");
    EXPECT_EQ(outcome.out.find("undefined command"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find("end of input"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("AFTER"), std::string::npos) << outcome.out;
    if (args == mi) {
      // The batch may quit before the stop, which an MI run does not wait
      // for: the list is as told, and nothing of it ran before a stop.
      EXPECT_NE(outcome.out.find("script=[\"echo IN\\\\n\",\"kill\"]"), std::string::npos)
          << outcome.out;
      const std::size_t shown = outcome.out.find("~\"IN\\n\"");
      if (shown != std::string::npos) {
        EXPECT_LT(outcome.out.find("*stopped"), shown) << outcome.out;
      }
    } else {
      EXPECT_EQ(occurrences(outcome.out, "\nIN\n"), 1u) << outcome.out;
      // The list runs at the stop, and kills the program there.
      const std::size_t hit = outcome.out.find("program hit breakpoint 1");
      ASSERT_NE(hit, std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("\nIN\nkilled 1", hit), std::string::npos) << outcome.out;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  }
  const struct {
    std::vector<std::string> lines;
    std::string why;
  } refused[] = {
      {{"break bump", "commands 1", "echo IN\\n", "run"}, "end of input inside a commands block"},
      {{"break bump", "commands 1", "echo IN\\n", "nosuch", "run", "end", "echo AFTER\\n"},
       "block refused at its line 2, \"nosuch\": undefined command: nosuch"},
      {{"break bump", "commands 1x", "echo IN\\n", "run", "end", "echo AFTER\\n"},
       "invalid number \"1x\""},
  };
  for (const auto& row : refused)
    for (const auto& args : {console, mi}) {
      SCOPED_TRACE(row.why + (args == mi ? " (MI)" : " (console)"));
      const Outcome outcome = run(with(args, row.lines), "");
      std::string why = row.why;
      if (args == mi) {
        why.clear();
        for (const char c : row.why)
          why += c == '"' ? std::string("\\\"") : std::string(1, c);
      }
      EXPECT_NE((outcome.out + outcome.err).find(why), std::string::npos)
          << outcome.out << outcome.err;
      EXPECT_EQ(outcome.out.find("\nIN\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("~\"IN\\n\""), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("running"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("undefined command: end"), std::string::npos) << outcome.out;
    }
}

} // namespace
} // namespace command_block_refusal_test
} // namespace vornale::e2e
