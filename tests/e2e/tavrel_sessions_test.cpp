// Debugging sessions on tavrel itself, through its real front ends, kernel
// and simulator: console sessions in batch mode and from standard input,
// machine-interface sessions over pipes, Lua scripts and the
// branch-coverage plug-in. Every session has a home directory of its own
// and a free loopback port; the programs are built from
// tests/fixtures/debugger/ by gorvel and morkin. Expected texts are worked
// out from the programs' sources and memory.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

// The first line of every session started without --silent.
const std::string banner = "Vornale debugger for Hewlett-Packard Nut\n";

// Lines of the fixture program (tests/fixtures/debugger/prog.s).
constexpr int lineOfF = 176;  // f: gosub h
constexpr int lineInH = 179;  // h: c=c+1 x
// Line 12 of the example program foo.s holds main's first instruction.
constexpr int lineOfMain = 12;

// A breakpoint-table row: each cell padded to its column's width plus one,
// the cells joined by a blank.
std::string tableRow(const Strings& cells) {
  static const int widths[] = {7, 14, 4, 3, 12, 10, 0};
  std::string row;
  for (std::size_t i = 0; i < cells.size() && i < std::size(widths); ++i) {
    if (i > 0)
      row += " ";
    row += cells[i];
    const int pad = widths[i] + 1 - static_cast<int>(cells[i].size());
    if (pad > 0)
      row += std::string(static_cast<std::size_t>(pad), ' ');
  }
  return row;
}

const std::string breakpointHeader =
    tableRow({"Num", "Type", "Disp", "Enb", "Lua/plug-in", "Address", "What"});

class TavrelSession : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel's program entry does not run sessions yet";
  }

  // A batch session without program whose whole standard output is the
  // banner, each command's echo followed by its answer, and the closing
  // "quit"; nothing on standard error, status 0.
  void expectBatch(const std::vector<std::pair<std::string, std::string>>& commandsAndAnswers) {
    Strings commands;
    std::string expected = banner;
    for (const auto& [command, answer] : commandsAndAnswers) {
      commands.push_back(command);
      expected += command + "\n" + answer;
    }
    expected += "quit\n";
    expectOutcome(batchSession(home_, "", commands), expected, "", 0);
  }

  // The answers of each command of a batch session on the program, which
  // ends with status 0.
  Strings batchAnswers(const std::string& program, const Strings& commands) {
    const Outcome outcome = batchSession(home_, program, commands);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    Strings withQuit = commands;
    withQuit.push_back("quit");
    Strings answers = answersByCommand(outcome.out, withQuit);
    EXPECT_EQ(answers.back(), "") << outcome.out;
    answers.pop_back();
    return answers;
  }

  // The answers of commands run on the fixture program stopped at f.
  Strings inF(const Strings& commands) {
    Strings all{"break f", "run"};
    all.insert(all.end(), commands.begin(), commands.end());
    Strings answers = batchAnswers(buildFixtureProgram(home_), all);
    EXPECT_THAT(answers[1], HasSubstr("program hit breakpoint 1\n"));
    return Strings(answers.begin() + 2, answers.end());
  }

  // The result records that answer the lines, one text per "(gdb) " after
  // the start-up prompt, without the stream and asynchronous records, which
  // stay in miOutput_. The session must start with the prompt and end with
  // status 0.
  Strings miAnswers(const std::string& program, const std::vector<InputLine>& lines) {
    const Outcome outcome = miSession(home_, program, lines);
    EXPECT_THAT(outcome.out, StartsWith("(gdb) \n"));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    miOutput_ = outcome.out;
    Strings results;
    for (const std::string& part : answersByPrompt(outcome.out)) {
      std::istringstream records(part);
      std::string result;
      for (std::string record; std::getline(records, record);)
        if (record.find_first_of("*=~@&") != 0)
          result += record + "\n";
      results.push_back(result);
    }
    return results;
  }

  // The MI answers after the fixture program has stopped at f.
  Strings miInF(const std::vector<InputLine>& lines) {
    std::vector<InputLine> all{{"-break-insert f"}, {"-exec-run", "*stopped"}};
    all.insert(all.end(), lines.begin(), lines.end());
    Strings answers = miAnswers(buildFixtureProgram(home_), all);
    EXPECT_THAT(miOutput_, HasSubstr("*stopped,reason=\"breakpoint-hit\""));
    return answers.size() < 2 ? Strings{} : Strings(answers.begin() + 2, answers.end());
  }

  std::string miOutput_;

  // Copies a script of tests/e2e/sessions into the home directory.
  void addScript(const std::string& name) {
    std::ifstream in(checkoutPath("tests/e2e/sessions/" + name), std::ios::binary);
    home_.write(name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }

  ScratchDirectory home_{"tavrel-session-"};
};

// ---- The programs --------------------------------------------------------------

// The fixture program carries the C declarations of its globals beside the
// line table of its assembly source, as llvm-dwarfdump reads them.
TEST(TavrelSessionPrograms, TheFixtureProgramDeclaresItsGlobals) {
  const std::string llvm = "/usr/bin/llvm-dwarfdump-14";
  if (!std::filesystem::exists(llvm))
    GTEST_SKIP() << "llvm-dwarfdump-14 is not installed";
  const ScratchDirectory dir("tavrel-programs-");
  const std::string program = buildFixtureProgram(dir);
  const Outcome dump = dir.runTool(llvm, {"--debug-info", "--debug-line", program});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const char* name : {"g", "x", "s", "p", "t", "r", "S", "T", "R", "int", "unsigned int"})
    EXPECT_THAT(dump.out, HasSubstr("DW_AT_name\t(\"" + std::string(name) + "\")")) << name;
  EXPECT_THAT(dump.out, HasSubstr("DW_AT_bit_size\t(3)"));
  EXPECT_THAT(dump.out, HasSubstr("prog.s"));
  for (const auto& build : {buildExampleProgram, buildBranchProgram})
    EXPECT_TRUE(std::filesystem::exists(build(dir)));
}

// ---- Console lines --------------------------------------------------------------

// The rows of tests/fixtures/console/lines.tsv: the line, whether it is
// completed (1) or entered (0), and the outcome.
struct LineRow {
  std::string line;
  bool completed;
  std::string outcome;
};

std::vector<LineRow> consoleLineRows() {
  std::ifstream in(fixturePath("console/lines.tsv"));
  std::vector<LineRow> rows;
  std::string text;
  while (std::getline(in, text)) {
    if (text.starts_with("#"))
      continue;
    const std::size_t first = text.find('\t');
    const std::size_t second = text.find('\t', first + 1);
    rows.push_back({text.substr(0, first), text.substr(first + 1, second - first - 1) == "1",
                    text.substr(second + 1)});
  }
  return rows;
}

// Entered lines, typed on standard input: a line the console cannot look up
// or parse shows its text on standard error, in order; every other line
// goes to the kernel as a command and shows nothing there. "quit" ends the
// session with status 0.
TEST_F(TavrelSession, ConsoleLinesShowTheirLookupAndParseFailures) {
  std::vector<InputLine> input;
  std::string failures;
  for (const LineRow& row : consoleLineRows()) {
    if (row.completed || row.line == "quit")
      continue;
    input.push_back({row.line});
    for (const char* marker : {"error: ", "lookup: "})
      if (row.outcome.starts_with(marker))
        failures += row.outcome.substr(std::string(marker).size()) + "\n";
  }
  input.push_back({"quit"});
  const Outcome outcome =
      runPaced({home_, {"--nx", "--disable-web-server", "--silent"}, input});
  EXPECT_EQ(outcome.err, failures);
  EXPECT_EQ(outcome.status, 0);
}

// The entered command "echo" shows its text on standard output.
TEST_F(TavrelSession, ConsoleLineEchoShowsItsText) {
  const Outcome outcome = runPaced(
      {home_, {"--nx", "--disable-web-server", "--silent"}, {{"echo   hi  there  "}, {"quit"}}});
  EXPECT_THAT(outcome.out, HasSubstr("hi  there  "));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// ---- Settings, history and display ------------------------------------------------

TEST_F(TavrelSession, InitialSettingsShowTheirSentences) {
  expectBatch({{"show directories", "source directories searched: $cdir:$cwd\n"},
               {"show prompt", "the prompt is \"(tavrel) \"\n"}});
}

TEST_F(TavrelSession, PrintNumbersTheValueHistory) {
  expectBatch({{"print 5", "(int) $1 = 5\n"},
               {"print 6", "(int) $2 = 6\n"},
               {"print", "(int) $2 = 6\n"}});
}

TEST_F(TavrelSession, DisplayShowsTheValueAndTheTable) {
  expectBatch({{"display 1+1", "1: 1+1 = 2\n"},
               {"info display", "Number  Enb Expression\n    1:   y  1+1\n"}});
}

TEST_F(TavrelSession, CharsetSetsAllThreeEncodings) {
  expectBatch({{"set charset Utf-32", ""},
               {"show charset", "host character set is UTF-32\n"
                                "target character set is UTF-32\n"
                                "target wide character set is UTF-32\n"}});
}

TEST_F(TavrelSession, CharsetRefusesAnUnknownEncoding) {
  expectOutcome(batchSession(home_, "", {"set charset UTF8"}),
                banner + "set charset UTF8\nquit\n", "unknown character encoding: UTF8\n", 0);
}

// ---- Programs and breakpoints --------------------------------------------------------

TEST_F(TavrelSession, BreaksAtASourceLineAndStopsThere) {
  const std::string line = "prog.s:" + std::to_string(lineOfF);
  const Strings answers = batchAnswers(buildFixtureProgram(home_), {"break " + line, "run"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "breakpoint 1\n");
  EXPECT_THAT(answers[1], StartsWith("running\nprogram hit breakpoint 1\n"));
  EXPECT_THAT(answers[1], HasSubstr("f:      gosub   h\n"));
  EXPECT_THAT(answers[1], HasSubstr(" at " + line + "\n"));
}

TEST_F(TavrelSession, InfoSourcesListsTheProgramsSource) {
  const std::string program = buildExampleProgram(home_);
  const Strings answers = batchAnswers(program, {"info sources"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "source files referred to in debugging information:\nfoo.s  (" +
                            (home_ / "foo.s").string() + ")\n");
}

TEST_F(TavrelSession, InfoSourcesAfterFileWithoutArgumentListsNothing) {
  const Strings answers = batchAnswers(buildExampleProgram(home_), {"file", "info sources"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_THAT(answers[1], Not(HasSubstr("foo.s")));
}

TEST_F(TavrelSession, InfoBreakpointsShowsTheOneRowTable) {
  const Strings answers =
      batchAnswers(buildExampleProgram(home_), {"break LOOP", "info breakpoints"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "breakpoint 1\n");
  // LOOP is word 9 of page 0: the two header words, two calls of two words
  // each, then c=0 and the two words of ldi.
  EXPECT_EQ(answers[1], breakpointHeader + "\n" +
                            tableRow({"1", "breakpoint", "keep", "y", "no", "0x0009", "LOOP"}) +
                            "\n");
}

// ---- Values --------------------------------------------------------------------------

struct ValueRow {
  Strings commands;
  Strings answers;
};

// Each row is a session of its own on the fixture program stopped in f; the
// first three rows share one, as their history numbers go on.
TEST_F(TavrelSession, PrintShowsTheValuesOfExpressions) {
  const ValueRow rows[] = {
      {{"print 5", "print", "print 'A'", "print 2.5", "print 0.1f", "print 1e7"},
       {"(int) $1 = 5", "(int) $1 = 5", "(unsigned int) $2 = 65", "(double) $3 = 2.5",
        "(float) $4 = 0.1", "(double) $5 = 1.0e7"}},
      {{"print foo", "print $9"}, {"unknown symbol: foo", "not part of history: $9"}},
      {{"print 7/2", "print -7%2", "print 1/0", "print 0x7FFFFFFF + 1", "print 1.0/0.0"},
       {"(int) $1 = 3", "(int) $2 = -1", "division by zero", "(int) $3 = -2147483648",
        "(double) $4 = Infinity"}},
      {{"print 0 && 1/0", "print 1 ? 2 : 3", "print !2.5", "print sizeof(int)", "print (1,2)"},
       {"(int) $1 = 0", "(int) $2 = 2", "(int) $3 = 0", "(size_t) $4 = 4", "(int) $5 = 2"}},
      {{"print (int)2.7", "print (unsigned char)300", "print 1 + 2.5", "print (float)0.1"},
       {"(int) $1 = 2", "(unsigned char) $2 = 44", "(double) $3 = 3.5", "(float) $4 = 0.1"}},
      // g is preset to 7, x to 42.
      {{"print g = 0x1234", "print g", "print *&g", "print x"},
       {"(int) $1 = 4660", "(int) $2 = 4660", "(int) $3 = 4660", "(int) $4 = 42"}},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.commands.front());
    Strings expected;
    for (const std::string& answer : row.answers)
      expected.push_back(answer + "\n");
    EXPECT_EQ(inF(row.commands), expected);
  }
}

TEST_F(TavrelSession, PrintReadsMembersAndPointers) {
  // s = {1, 2} at 0xc8, so s.b at 0xcc; p points at s; t.z is 9.
  const Strings answers =
      inF({"print *&s.b", "print s.b", "print t.z", "print p->b", "print &s.b"});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], "(int) $1 = 2\n");
  EXPECT_EQ(answers[1], "(int) $2 = 2\n");
  EXPECT_EQ(answers[2], "(int) $3 = 9\n");
  EXPECT_EQ(answers[3], "(int) $4 = 2\n");
  EXPECT_THAT(answers[4], MatchesRegex("\\(int ?\\*\\) \\$5 = 0x00cc\n"));
}

TEST_F(TavrelSession, PrintShowsRecordsMemberByMember) {
  const Strings answers = inF({"print s", "print r"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "(struct S) $1 = {\n  int a = 1\n  int b = 2\n}\n");
  EXPECT_EQ(answers[1], "(struct R) $2 = {\n  unsigned int f:3 = 0\n}\n");
}

TEST_F(TavrelSession, AssignmentsStoreAndShowTheStoredValue) {
  const ValueRow rows[] = {
      {{"print g = 5", "print g"}, {"(int) $1 = 5", "(int) $2 = 5"}},
      // A 3-bit field keeps the low three bits of 13.
      {{"print r.f = 13", "print r.f"}, {"(unsigned int) $1 = 5", "(unsigned int) $2 = 5"}},
      {{"print g += 2", "print g"}, {"(int) $1 = 9", "(int) $2 = 9"}},
      {{"print g++", "print g"}, {"(int) $1 = 7", "(int) $2 = 8"}},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.commands.front());
    Strings expected;
    for (const std::string& answer : row.answers)
      expected.push_back(answer + "\n");
    EXPECT_EQ(inF(row.commands), expected);
  }
}

TEST_F(TavrelSession, PostIncrementOfAPointerShowsTheOldAddress) {
  const Strings answers = inF({"print p++", "print p"});
  ASSERT_EQ(answers.size(), 2u);
  // p pointed at s (0xc8); an 8-byte struct S further on it points at 0xd0.
  EXPECT_THAT(answers[0], MatchesRegex("\\(struct S ?\\*\\) \\$1 = 0x00c8\n"));
  EXPECT_THAT(answers[1], MatchesRegex("\\(struct S ?\\*\\) \\$2 = 0x00d0\n"));
}

TEST_F(TavrelSession, PrintRefusesFunctionCalls) {
  EXPECT_EQ(inF({"print f(1)"}), Strings{"function calls in expressions not currently supported\n"});
}

TEST_F(TavrelSession, PrintShowsRegistersAndTheFramesCfa) {
  const Strings answers = inF({"print $a", "print $cfa"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_THAT(answers[0], MatchesRegex("\\([^)]+\\) \\$1 = [^\n]+\n"));
  EXPECT_THAT(answers[1], MatchesRegex("\\([^)]+\\) \\$2 = [^\n]+\n"));
}

// ---- Variable objects ---------------------------------------------------------------

TEST_F(TavrelSession, VariableObjectOfAnExpression) {
  const Strings answers = miInF({{"-var-create - * 1+1"},
                                 {"-var-evaluate-expression var1"},
                                 {"-var-show-attributes var1"},
                                 {"-var-delete nosuch"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_THAT(answers[0], StartsWith("^done,name=\"var1\","));
  EXPECT_THAT(answers[0], HasSubstr("value=\"2\""));
  EXPECT_EQ(answers[1], "^done,value=\"2\"\n");
  EXPECT_EQ(answers[2], "^done,attr=\"noneditable\"\n");
  EXPECT_EQ(answers[3], "^done,ndeleted=\"0\"\n");
  EXPECT_EQ(answers[4], "^exit\n");
}

TEST_F(TavrelSession, VariableObjectOfAGlobalOutlivesAStepIntoTheCallee) {
  const Strings answers = miInF({{"-var-create - * x"},
                                 {"-var-evaluate-expression var1"},
                                 {"-var-show-attributes var1"},
                                 {"-exec-step", "*stopped"},
                                 {"-var-evaluate-expression var1"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_THAT(answers[0], HasSubstr("value=\"42\""));
  EXPECT_EQ(answers[1], "^done,value=\"42\"\n");
  EXPECT_EQ(answers[2], "^done,attr=\"editable\"\n");
  EXPECT_THAT(miOutput_, HasSubstr("line=\"" + std::to_string(lineInH) + "\""));
  EXPECT_EQ(answers[4], "^done,value=\"42\"\n");
}

TEST_F(TavrelSession, VariableObjectOfARecordListsItsMembers) {
  const Strings answers = miInF({{"-var-create pt * s"},
                                 {"-var-list-children pt"},
                                 {"-var-info-num-children pt"},
                                 {"-var-info-type pt.a"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_THAT(answers[0], HasSubstr("numchild=\"2\""));
  EXPECT_THAT(answers[1], HasSubstr("name=\"pt.a\""));
  EXPECT_THAT(answers[1], HasSubstr("name=\"pt.b\""));
  EXPECT_EQ(answers[2], "^done,numchild=\"2\"\n");
  EXPECT_EQ(answers[3], "^done,type=\"int\"\n");
}

TEST_F(TavrelSession, VariableObjectAssignedAndUpdated) {
  const Strings answers = miInF({{"-var-create v * g"},
                                 {"-var-assign v 7"},
                                 {"-exec-next", "*stopped"},
                                 {"-var-update *"},
                                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[1], "^done,value=\"7\"\n");
  // The step over h leaves g as it was.
  EXPECT_EQ(answers[3], "^done,changelist=[]\n");
}

// ---- The machine interface ------------------------------------------------------------

TEST_F(TavrelSession, MIRefusesAnUnknownCommand) {
  const Strings answers = miAnswers("", {{"-foo"}, {"5-foo"}, {""}, {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], "^error,msg=\"unexpected \\\"foo\\\", expecting \\\"MI command\\\"\"\n");
  EXPECT_EQ(answers[1], "5^error,msg=\"unexpected \\\"foo\\\", expecting \\\"MI command\\\"\"\n");
  // The console interpreter takes the empty line and does nothing with it.
  EXPECT_THAT(answers[2], Not(HasSubstr("^error")));
  EXPECT_EQ(answers[3], "^exit\n");
}

TEST_F(TavrelSession, MISetsAndShowsSettings) {
  const Strings answers = miAnswers(
      "", {{"-gdb-set height 20"}, {"-gdb-show height"}, {"-gdb-show foo"}, {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], "^done\n");
  EXPECT_EQ(answers[1], "^done,value=\"20\"\n");
  EXPECT_EQ(answers[2], "^error,msg=\"not showable parameter: foo\\n\"\n");
}

TEST_F(TavrelSession, MIListsFeaturesBreakpointsAndTheVersion) {
  const Strings answers = miAnswers("", {{"-list-features"},
                                         {"-list-target-features"},
                                         {"-break-list"},
                                         {"-gdb-version"},
                                         {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0],
            "^done,features=[\"thread-info\",\"frozen-varobjs\",\"pending-breakpoints\"]\n");
  EXPECT_EQ(answers[1], "^done,target-features=[\"async\"]\n");
  EXPECT_THAT(answers[2], StartsWith("^done,BreakpointTable={nr_rows=\"0\","));
  EXPECT_THAT(answers[2], HasSubstr("body=[]"));
  EXPECT_EQ(answers[3],
            "^done,tool-name=\"Vornale debugger for Hewlett-Packard Nut\",version=\"5.16\"\n");
}

TEST_F(TavrelSession, MIInsertsBreakpoints) {
  const Strings answers =
      miAnswers(buildExampleProgram(home_),
                {{"-break-insert main"},
                 {"-break-insert -t foo.s:" + std::to_string(lineOfMain)},
                 {"-break-insert -x main"},
                 {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_THAT(answers[0], StartsWith("^done,bkpt={number=\"1\","));
  EXPECT_THAT(answers[1], StartsWith("^done,bkpt={number=\"2\","));
  EXPECT_THAT(answers[1], HasSubstr("disp=\"del\""));
  EXPECT_EQ(answers[2],
            "^error,msg=\"unexpected 'x', expecting 'a', 'c', 'd', 'f', 'h', 'i', 'p' or 't'\"\n");
}

TEST_F(TavrelSession, MIReadsMemoryBytes) {
  const Strings answers =
      miAnswers(buildExampleProgram(home_), {{"-data-read-memory-bytes 0x0 4"}, {"-gdb-exit"}});
  ASSERT_EQ(answers.size(), 2u);
  // One block of the first four data registers, each shown by its low 8
  // bits; the block's fields in the order of the MI renderer.
  EXPECT_THAT(answers[0], MatchesRegex("\\^done,memory=\\[\\{begin=\"0x0000\",end=\"0x0004\","
                                       "offset=\"0x0\",contents=\"[0-9a-f]{8}\"\\}\\]\n"));
}

// ---- Lua -------------------------------------------------------------------------------

TEST_F(TavrelSession, LuaScriptGetsItsArguments) {
  addScript("hello.lua");
  EXPECT_EQ(batchAnswers("", {"source hello.lua x"}), Strings{"x\n"});
}

TEST_F(TavrelSession, LuaSyntaxErrorShowsAndTheSessionEnds) {
  addScript("broken.lua");
  const Outcome outcome = batchSession(home_, "", {"source broken.lua"});
  EXPECT_THAT(outcome.out + outcome.err, HasSubstr("')' expected"));
  EXPECT_THAT(outcome.out + outcome.err, Not(HasSubstr("never shown")));
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(TavrelSession, LuaCollectsTheNotificationsOfARun) {
  addScript("classes.lua");
  const Strings answers = batchAnswers(buildExampleProgram(home_), {"source classes.lua"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], HasSubstr("running\nstopped\n"));
}

TEST_F(TavrelSession, LuaAddsAConsoleCommand) {
  addScript("add.lua");
  const Strings answers = batchAnswers("", {"source add.lua", "hello", "complete hel"});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1], "hello from the added command\n");
  EXPECT_THAT(answers[2], HasSubstr("hello"));
}

TEST_F(TavrelSession, LuaStepsAndEvaluates) {
  addScript("step.lua");
  const Strings answers = batchAnswers(buildExampleProgram(home_), {"source step.lua"});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THAT(answers[0], HasSubstr("\n2\n"));
}

// ---- The branch-coverage plug-in ---------------------------------------------------------

TEST_F(TavrelSession, BranchCoverageSetsABreakpointAtEachConditionalBranch) {
  const Strings answers = batchAnswers(buildBranchProgram(home_),
                                       {"plug-in activate branch-coverage", "info breakpoints"});
  ASSERT_EQ(answers.size(), 2u);
  const std::string listing = answers[1];
  EXPECT_THAT(listing, StartsWith(breakpointHeader + "\n"));
  std::istringstream lines(listing);
  std::string line;
  int owned = 0;
  while (std::getline(lines, line))
    if (line.find(" branch-coverage ") != std::string::npos)
      ++owned;
  EXPECT_EQ(owned, 3) << listing;
}

TEST_F(TavrelSession, BranchCoverageReportsTheBranchesNeverTaken) {
  const Outcome outcome = batchSession(
      home_, buildBranchProgram(home_),
      {"plug-in activate branch-coverage", "run", "plug-in branch-coverage show-result"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The loop branch of line 15 goes both ways; the branches of lines 17
  // and 20 only ever fall through.
  EXPECT_THAT(outcome.out, HasSubstr("branches.s:17: conditional not taken\n"));
  EXPECT_THAT(outcome.out, HasSubstr("branches.s:20: conditional not taken\n"));
  EXPECT_THAT(outcome.out, Not(HasSubstr("branches.s:15:")));
  EXPECT_THAT(outcome.out, Not(HasSubstr("program hit breakpoint")));
  EXPECT_THAT(outcome.out, HasSubstr("program exited normally\n"));
}

} // namespace
} // namespace vornale::e2e
