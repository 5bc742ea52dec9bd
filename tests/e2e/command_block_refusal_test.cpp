// A console command block with a line that cannot stand in it, on the
// demo's program: the block is read to its own "end" with none of its
// lines run, then refused whole, naming that line, at the console as
// through the machine interface's `-interpreter-exec console`.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <functional>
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
    EXPECT_EQ(outcome.out.find("IN"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("NESTED"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out;
    // The program ran to the breakpoint and stepped: no `kill` ran.
    EXPECT_NE(outcome.out.find("program hit breakpoint 1"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("killed"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("1        breakpoint      keep  y    no            0x000c      "
                               "bump\n         breakpoint already hit 1 time"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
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
    std::string quoted;
    for (const char c : refusal(bad, before))
      quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_NE(outcome.out.find("2^error,msg=\"" + quoted + "\"\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("~\"AFTER\\n\"\n3^done\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("IN"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("NESTED"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("script="), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("undefined command: end"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("4^done,BreakpointTable="), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("5^exit"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  });
}

} // namespace
} // namespace command_block_refusal_test
} // namespace vornale::e2e
