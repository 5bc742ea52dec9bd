// The lines around a Lua script on the demo's program: a step refused while
// the script's run goes on is answered and the next line runs; an error
// that the script catches is its own, and one that ends it is told once, on
// a line of its own; a db function refuses arguments it does not take and
// a console line that fails raises; once the script has asked to exit, no
// later line runs.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace script_lines_test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The demo built as the README builds it, in a home directory of its own.
class ScriptLines : public ::testing::Test {
protected:
  void SetUp() override { program_ = buildDemoProgram(home_.home()); }

  // A batch session with one -e a line.
  Outcome batch(const std::vector<std::string>& lines) const {
    std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
    for (const std::string& line : lines)
      args.insert(args.end(), {"-e", line});
    args.push_back(program_);
    return home_.run(tavrelRun(std::move(args)));
  }

  // A console session with the lines piped in one go.
  Outcome piped(const std::vector<std::string>& lines) const {
    std::string input;
    for (const std::string& line : lines)
      input += line + "\n";
    return home_.run(tavrelRun({"--nx", "--disable-web-server", program_}, input));
  }

  const ScratchDirectory& dir() const { return home_.home(); }

  TavrelHome home_;
  std::string program_;
};

// The demo loops for ever, so the program still runs when the step comes.
TEST_F(ScriptLines, AStepRefusedWhileTheScriptsRunGoesOnIsAnsweredAndTheNextLineRuns) {
  dir().write("a.lua", "local db = require \"db\"\ndb:run()\n");
  for (const char* step : {"stepi", "nexti", "next", "step"})
    for (const bool isBatch : {true, false}) {
      SCOPED_TRACE(std::string(step) + (isBatch ? ", batch" : ", piped"));
      const std::vector<std::string> lines{"source a.lua", step, "echo AFTER\\n", "quit"};
      const Outcome outcome = isBatch ? batch(lines) : piped(lines);
      EXPECT_EQ(occurrences(outcome.out, "cannot step, target is running\n"), 1u) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "AFTER\n"), 1u) << outcome.out;
      EXPECT_EQ(outcome.err.find("hung"), std::string::npos) << outcome.err;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// The loop runs while the program stops at a breakpoint, whose stop the
// console shows meanwhile or after: each of the script's lines comes out
// whole, and nothing tells the errors that the script caught.
TEST_F(ScriptLines, AnErrorTheScriptCatchesIsItsOwnAndEveryLineComesOutWhole) {
  dir().write("p.lua", "local db = require \"db\"\n"
                       "db:consoleCommand('break LOOP')\n"
                       "db:run()\n"
                       "for i = 1, 50 do\n"
                       "  local ok, e = pcall(db.consoleCommand, db, 'bogus')\n"
                       "  print('A' .. i, ok, e)\n"
                       "end\n"
                       "print('END')\n");
  const BusyThreads busy(3);
  for (int repetition = 0; repetition < 10; ++repetition) {
    SCOPED_TRACE(repetition);
    const Outcome outcome = batch({"source p.lua"});
    std::vector<std::string> scriptLines;
    for (const std::string& line : linesOf(outcome.out))
      if (line.find("\tfalse\t") != std::string::npos || line.find("END") != std::string::npos)
        scriptLines.push_back(line);
    std::vector<std::string> expected;
    for (int i = 1; i <= 50; ++i)
      expected.push_back("A" + std::to_string(i) +
                         "\tfalse\tError during function call: undefined command: bogus");
    expected.push_back("END");
    EXPECT_EQ(scriptLines, expected) << outcome.out;
    EXPECT_EQ(outcome.out.find("Lua call error"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find("Lua call error"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// An error that ends the script is the answer of the line that sourced it:
// once, a line of its own, after the script's own line.
TEST_F(ScriptLines, AnErrorThatEndsTheScriptIsToldOnceOnALineOfItsOwn) {
  dir().write("u.lua", "local db = require \"db\"\n"
                       "print('before')\n"
                       "db:consoleCommand('bogus')\n"
                       "print('after')\n");
  const BusyThreads busy(3);
  for (int repetition = 0; repetition < 5; ++repetition) {
    SCOPED_TRACE(repetition);
    const Outcome outcome = batch({"source u.lua", "echo NEXT\\n"});
    const std::string told = "Error during function call: undefined command: bogus";
    EXPECT_EQ(occurrences(outcome.out + outcome.err, told), 1u) << outcome.out << outcome.err;
    const std::vector<std::string> lines = linesOf(outcome.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end()) << outcome.out;
    EXPECT_NE(outcome.out.find("before\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("after\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("NEXT\n"), std::string::npos) << outcome.out;
    EXPECT_EQ((outcome.out + outcome.err).find("Lua call error"), std::string::npos);
  }
}

// Each db function called with one argument more than it takes; none of
// the calls does anything (the exit and the key press among them), and
// the rows name every function of the table.
TEST_F(ScriptLines, EveryDbFunctionRefusesAnArgumentItDoesNotTake) {
  struct Row {
    std::string name;
    std::string arguments;
  };
  const std::vector<Row> rows{
      {"consoleCommand", "db, 'echo x', 'y'"},
      {"miCommand", "'-list-features', 'y'"},
      {"addCommand", "db, 'zz', 'raw', function () end, 'y'"},
      {"enableNotifications", "db, true, 'y'"},
      {"collectNotifications", "db, 'x'"},
      {"keyPress", "db, 0x36, 100, 'y'"},
      {"keyEvent", "db, 0x36, true, 100, 'y'"},
      {"readLCD", "db, 1"},
      {"moduleList", "db, 1"},
      {"moduleInsert", "db, 'x.mod', 'y'"},
      {"moduleDetach", "db, 2, 'y'"},
      {"stepInstruction", "db, 1, 'y'"},
      {"breakDelete", "db, 1, 'y'"},
      {"breakInsert", "db, 'LOOP', function () end, 'y'"},
      {"run", "db, 'y'"},
      {"evaluateExpression", "db, '1', 'y'"},
      {"readMemoryUnits", "db, '0', 1, 'y'"},
      {"varCreate", "db, 'v', '*', '1', 'y'"},
      {"varDelete", "db, 'v', 'y'"},
      {"varSetFormat", "db, 'v', 'hexadecimal', 'y'"},
      {"varShowFormat", "db, 'v', 'y'"},
      {"varInfoNumChildren", "db, 'v', 'y'"},
      {"varListChildren", "db, 'v', 1, 0, 1, 'y'"},
      {"varInfoType", "db, 'v', 'y'"},
      {"varInfoExpression", "db, 'v', 'y'"},
      {"varInfoPathExpression", "db, 'v', 'y'"},
      {"varShowAttributes", "db, 'v', 'y'"},
      {"varEvaluateExpression", "db, 'v', 'hexadecimal', 'y'"},
      {"varAssign", "db, 'v', '1', 'y'"},
      {"varUpdate", "db, 'v', '1', 'y'"},
      {"varSetFrozen", "db, 'v', true, 'y'"},
      {"varSetUpdateRange", "db, 'v', 0, 1, 'y'"},
      {"exit", "db, 3, 'y'"},
  };
  std::string script = "local db = require \"db\"\n"
                       "local names = {}\n"
                       "for k, v in pairs(db) do\n"
                       "  if type(v) == 'function' then names[#names + 1] = k end\n"
                       "end\n"
                       "table.sort(names)\n"
                       "print('names ' .. table.concat(names, ' '))\n";
  std::string expected;
  std::set<std::string> names;
  for (const Row& row : rows) {
    script += "print('" + row.name + "', pcall(db." + row.name + ", " + row.arguments + "))\n";
    expected += row.name +
                "\tfalse\tError during function call: argument count or type mismatch "
                "calling \"" +
                row.name + "\"\n";
    names.insert(row.name);
  }
  dir().write("extra.lua", script);
  const Outcome outcome = batch({"source extra.lua", "echo AFTER\\n"});
  std::string listed = "names";
  for (const std::string& name : names)
    listed += " " + name;
  EXPECT_NE(outcome.out.find(listed + "\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(expected), std::string::npos) << outcome.out;
  // Nothing pressed a key, ran the program or ended the session.
  EXPECT_EQ(outcome.out.find("running"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A console line whose command fails raises its message, as one that
// names no command does; the script catches it and goes on.
TEST_F(ScriptLines, AConsoleLineThatFailsRaisesItsMessage) {
  struct Row {
    std::string line;
    std::string message;
  };
  const std::vector<Row> rows{
      {"print 1/0", "division by zero"},
      {"display nosuch", "unknown symbol: nosuch"},
      {"disassemble 0x50000,0x50001",
       "disassembly start 0x50000 lies past the last address, 0xffff"},
      {"disassemble 0,+0", "the number of words to disassemble must be at least 1"},
      {"source nosuch", "can only source Lua files, which need to have .lua extension"},
      {"bogus", "undefined command: bogus"},
  };
  std::string script = "local db = require \"db\"\n";
  std::string expected;
  for (const Row& row : rows) {
    script += "print(pcall(db.consoleCommand, db, '" + row.line + "'))\n";
    expected += "false\tError during function call: " + row.message + "\n";
  }
  script += "print(pcall(db.consoleCommand, db, 'echo fine'))\n";
  expected += "true\tfine\n";
  dir().write("fail.lua", script);
  const Outcome outcome = batch({"source fail.lua"});
  EXPECT_NE(outcome.out.find(expected), std::string::npos) << outcome.out;
  EXPECT_EQ((outcome.out + outcome.err).find("Lua call error"), std::string::npos);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A batch session ends once every script that its lines started has
// ended; a `source` that starts none is refused and lets it end.
TEST_F(ScriptLines, ASourceThatStartsNoScriptLetsTheBatchEnd) {
  for (const char* line : {"source nosuch", "source notes.txt"}) {
    SCOPED_TRACE(line);
    const Outcome outcome = batch({line, "echo AFTER\\n"});
    EXPECT_NE(outcome.out.find("can only source Lua files, which need to have .lua extension\n"
                               "echo AFTER\\n\nAFTER\nquit\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// The script asks to exit with status 3 and prints what its call gave: the
// session ends with that status and the line after the script never runs.
TEST_F(ScriptLines, NoLineRunsAfterTheScriptThatAskedToExit) {
  dir().write("x3.lua", "local db = require \"db\"\nprint(pcall(db.exit, db, 3))\n");
  const BusyThreads busy(3);
  for (int repetition = 0; repetition < 30; ++repetition) {
    SCOPED_TRACE(repetition);
    const Outcome outcome = batch({"source x3.lua", "echo AFTER\\n"});
    EXPECT_EQ(outcome.out.find("AFTER"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 3) << outcome.out << outcome.err;
  }
}

} // namespace
} // namespace script_lines_test
} // namespace vornale::e2e
