// The breakpoints are in the program exactly while they are in the table,
// for every way the core moves. A step that runs through the place of a
// breakpoint deleted, disabled, cleared or spent (at the stop or at an
// earlier one, by a line, a list, the MI or a script) passes it as the
// program's own word: no signal, one stop told, and the pc and registers
// that a run without the breakpoint gives. A breakpoint set or enabled at
// the stop stops the step made of single instructions that reaches it.
// Each row goes by -e lines and by a piped console, in the demo, the demo
// built without -g and the banked page's bank 2 (tests/fixtures/
// banked_page: page 0 calls HI, which loads 5 and switches to bank 2,
// whose word at 0x9007 switches back, and returns, so that A is 5 at
// `done`). The machine interface and scripts edit and step the same way,
// and a breakpoint set and deleted while the program runs never stops it.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace breakpoint_words_test {
namespace {

using Strings = std::vector<std::string>;

// The text between the lines `from` and `to` of the output (both written by
// `echo`); empty when either is missing.
std::string between(const std::string& out, const std::string& from, const std::string& to) {
  const std::size_t start = out.find(from + "\n");
  if (start == std::string::npos)
    return {};
  const std::size_t end = out.find(to + "\n", start);
  if (end == std::string::npos)
    return {};
  return out.substr(start, end - start);
}

enum class Way { Batch, Piped };

class BreakpointWords : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    buildDemoProgram(dir_);
    // The demo without line rows: its object of its own name.
    std::filesystem::copy_file(dir_ / "demo.s", dir_ / "plain.s");
    for (const char* name : {"m.s", "k.s", "k.scm", "k.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("banked_page/") + name), dir_ / name);
    const std::vector<Strings> steps = {
        {"gorvel", "plain.s"},
        {"morkin", "-o", "plain.elf", "plain.o", "count.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "-g", "m.s"},
        {"gorvel", "-g", "k.s"},
        {"morkin", "-g", "-o", "k.elf", "m.o", "k.o", "k.scm", "k.moddesc"}};
    for (const Strings& step : steps) {
      const Outcome done = dir_.run(step[0], Strings(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
    dir_.write("delete.lua", "local db = require \"db\"\ndb:breakDelete(1)\n");
    dir_.write("insert.lua", "local db = require \"db\"\ndb:breakInsert(\"*0x11\")\n");
    dir_.write("stepi.lua", awaitNotification + "db.miCommand(\"-exec-step-instruction 9\")\n"
                                                "await(\"stopped\")\n");
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Outcome console(Way way, const std::string& program, const Strings& lines) const {
    Strings args{"--nx", "--disable-web-server"};
    std::string input;
    if (way == Way::Batch) {
      args.push_back("--batch");
      for (const std::string& line : lines)
        args.insert(args.end(), {"-e", line});
    } else {
      for (const std::string& line : lines)
        input += line + "\n";
    }
    args.push_back(path(program));
    return home_.run(tavrelRun(args, input));
  }

  Outcome mi(const std::string& program, std::vector<InputLine> lines) const {
    return runPaced({dir_,
                     {"-i", "mi", "--nx", "--disable-web-server", "--silent", path(program)},
                     std::move(lines)});
  }

  const ScratchDirectory dir_{"breakpoint-words-"};
  const TavrelHome home_;
};

// One edit and one move. `told` is the stop line the move ends with, told
// once, after `hit` when the move stops at a breakpoint; then `print $pc`
// and `print REGISTER` answer the values a run without the edited
// breakpoint gives, or those at the new breakpoint.
struct WordsRow {
  std::string what;
  std::string program;
  Strings edit;
  std::string move;
  std::string hit;
  std::string told;
  std::string pc;
  std::string reg;
  std::string value;
};

// In the demo from LOOP (0x0009), nine instructions call bump, run its six
// (count 1) and go round to the call again: bump's first word, 0x000c.
const std::string inBump = "0x000c in bump() at demo.s:32\n";
const std::string atStore = "0x0011 in bump() at demo.s:36\n";
const std::string atLoop = "0x0009 in LOOP() at demo.s:28\n";

const WordsRow wordsRows[] = {
    {"a spent tbreak, stepi 9",
     "demo.elf",
     {"tbreak LOOP", "run"},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"delete N, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "delete 1"},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"disable N, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "disable 1"},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"clear, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "clear LOOP"},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"delete of all, step 9",
     "demo.elf",
     {"break LOOP", "run", "delete"},
     "step 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"a spent tbreak, step 9",
     "demo.elf",
     {"tbreak LOOP", "run"},
     "step 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"a list's delete, stepi 9",
     "demo.elf",
     {"break LOOP", "commands 1", "delete 1", "end", "run"},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"the MI's delete, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "interpreter-exec mi \"-break-delete 1\""},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"a script's delete, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "source delete.lua"},
     "stepi 9",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    {"a spent tbreak, a script's -exec-step-instruction 9",
     "demo.elf",
     {"tbreak LOOP", "run"},
     "source stepi.lua",
     "",
     inBump,
     "0x000c",
     "count",
     "1"},
    // From the tbreak's stop at 0x0011 (count still 0): the store, the
    // return, then three rounds of the loop, each call stepped over.
    {"delete at another stop, nexti 9",
     "demo.elf",
     {"break LOOP", "tbreak *0x11", "run", "continue", "delete 1"},
     "nexti 9",
     "",
     atLoop,
     "0x0009",
     "count",
     "4"},
    {"delete at another stop, next 3",
     "demo.elf",
     {"break LOOP", "tbreak *0x11", "run", "continue", "delete 1"},
     "next 3",
     "",
     atLoop,
     "0x0009",
     "count",
     "1"},
    {"break at the stop, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "break *0x11"},
     "stepi 9",
     "program hit breakpoint 2\n",
     atStore,
     "0x0011",
     "count",
     "0"},
    {"tbreak at the stop, step 9",
     "demo.elf",
     {"break LOOP", "run", "tbreak *0x11"},
     "step 9",
     "program hit breakpoint 2\n",
     atStore,
     "0x0011",
     "count",
     "0"},
    {"enable at the stop, stepi 9",
     "demo.elf",
     {"break LOOP", "break *0x11", "disable 2", "run", "enable 2"},
     "stepi 9",
     "program hit breakpoint 2\n",
     atStore,
     "0x0011",
     "count",
     "0"},
    {"the MI's -break-insert at the stop, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "interpreter-exec mi \"-break-insert *0x11\""},
     "stepi 9",
     "program hit breakpoint 2\n",
     atStore,
     "0x0011",
     "count",
     "0"},
    {"a script's breakInsert at the stop, stepi 9",
     "demo.elf",
     {"break LOOP", "run", "source insert.lua"},
     "stepi 9",
     "program hit breakpoint 2\n",
     atStore,
     "0x0011",
     "count",
     "0"},
    // Without line rows a step in bump runs to its return, 0x000b.
    {"delete in code without -g, step",
     "plain.elf",
     {"break bump", "break *0x11", "run", "delete 2"},
     "step",
     "",
     "0x000b in LOOP()\n",
     "0x000b",
     "$c",
     "1"},
    {"break in code without -g, step",
     "plain.elf",
     {"break bump", "run", "break *0x11"},
     "step",
     "program hit breakpoint 2\n",
     "0x0011 in bump()\n",
     "0x0011",
     "$c",
     "1"},
    // From main, eight instructions run through bank 2's word and back to
    // `done`, with A loaded.
    {"delete in bank 2, stepi 8",
     "k.elf",
     {"break main", "break *2:0x9007", "run", "delete 2"},
     "stepi 8",
     "",
     "0x0008 in done() at m.s:8\n",
     "0x0008",
     "$a",
     "5"},
    {"disable in bank 2, stepi 8",
     "k.elf",
     {"break main", "break *2:0x9007", "run", "disable 2"},
     "stepi 8",
     "",
     "0x0008 in done() at m.s:8\n",
     "0x0008",
     "$a",
     "5"},
    {"break in bank 2 at the stop, stepi 8",
     "k.elf",
     {"break main", "run", "break *2:0x9007"},
     "stepi 8",
     "program hit breakpoint 2\n",
     "2:0x9007 in LO() at k.s:15\n",
     "2:0x9007",
     "$a",
     "0"},
};

TEST_F(BreakpointWords, AStepFollowsTheTableByEveryConsoleWay) {
  for (const Way way : {Way::Batch, Way::Piped}) {
    for (const WordsRow& row : wordsRows) {
      SCOPED_TRACE(row.what + (way == Way::Batch ? " (-e lines)" : " (piped)"));
      Strings lines = row.edit;
      for (std::string& line : lines)
        if (line.starts_with("source "))
          line = "source " + path(line.substr(7));
      const std::string move =
          row.move.starts_with("source ") ? "source " + path(row.move.substr(7)) : row.move;
      lines.insert(lines.end(), {"echo MOVE\\n", move, "echo END\\n", "print $pc",
                                 "print " + row.reg, "echo DONE\\n"});
      const Outcome outcome = console(way, row.program, lines);
      const std::string moved = between(outcome.out, "MOVE", "END");
      EXPECT_EQ(moved.find("signal"), std::string::npos) << outcome.out;
      EXPECT_EQ(occurrences(moved, row.told), 1u) << outcome.out;
      EXPECT_EQ(occurrences(moved, "program hit"), row.hit.empty() ? 0u : 1u) << outcome.out;
      if (!row.hit.empty())
        EXPECT_NE(moved.find(row.hit), std::string::npos) << outcome.out;
      const std::string after = between(outcome.out, "END", "DONE");
      EXPECT_NE(after.find(" = " + row.pc + "\n"), std::string::npos) << outcome.out;
      const std::size_t last = after.rfind(" = ");
      ASSERT_NE(last, std::string::npos) << outcome.out;
      EXPECT_EQ(after.substr(last, after.find('\n', last) - last), " = " + row.value)
          << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
  }
}

// The MI's rows, each line once the one before is answered and the step
// once the program stopped: `told` is what the step's one stop record
// holds; $pc and REGISTER then read the values as above.
struct MiRow {
  std::string what;
  std::string program;
  Strings edit;
  std::string step;
  std::string told;
  std::string pc;
  std::string reg;
  std::string value;
};

const MiRow miRows[] = {
    {"a spent temporary breakpoint",
     "demo.elf",
     {"-break-insert -t LOOP"},
     "-exec-step-instruction 9",
     "reason=\"end-stepping-range\"",
     "0x000c",
     "count",
     "1"},
    {"-break-delete at the stop",
     "demo.elf",
     {"-break-insert LOOP", "AT-STOP -break-delete 1"},
     "-exec-step-instruction 9",
     "reason=\"end-stepping-range\"",
     "0x000c",
     "count",
     "1"},
    {"-break-disable at the stop",
     "demo.elf",
     {"-break-insert LOOP", "AT-STOP -break-disable 1"},
     "-exec-step-instruction 9",
     "reason=\"end-stepping-range\"",
     "0x000c",
     "count",
     "1"},
    {"-break-insert at the stop",
     "demo.elf",
     {"-break-insert LOOP", "AT-STOP -break-insert *0x11"},
     "-exec-step-instruction 9",
     "bkptno=\"2\"",
     "0x0011",
     "count",
     "0"},
    {"-break-enable at the stop",
     "demo.elf",
     {"-break-insert LOOP", "-break-insert *0x11", "-break-disable 2", "AT-STOP -break-enable 2"},
     "-exec-step-instruction 9",
     "bkptno=\"2\"",
     "0x0011",
     "count",
     "0"},
    {"-break-delete in bank 2",
     "k.elf",
     {"-break-insert main", "-break-insert *2:0x9007", "AT-STOP -break-delete 2"},
     "-exec-step-instruction 8",
     "reason=\"end-stepping-range\"",
     "0x0008",
     "$a",
     "5"},
};

TEST_F(BreakpointWords, AStepFollowsTheTableInTheMachineInterface) {
  for (const MiRow& row : miRows) {
    SCOPED_TRACE(row.what);
    std::vector<InputLine> input;
    std::size_t line = 0;
    for (; line < row.edit.size() && !row.edit[line].starts_with("AT-STOP "); ++line)
      input.push_back({row.edit[line]});
    input.push_back({"-exec-run"});
    bool first = true;
    for (; line < row.edit.size(); ++line, first = false)
      input.push_back({row.edit[line].substr(8), first ? "*stopped" : ""});
    input.push_back({row.step, first ? "*stopped" : ""});
    input.push_back({"-data-evaluate-expression $pc", "*stopped"});
    input.push_back({"-data-evaluate-expression " + row.reg});
    input.push_back({"-gdb-exit"});
    const Outcome outcome = mi(row.program, std::move(input));
    EXPECT_EQ(outcome.out.find("signal-received"), std::string::npos) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "*stopped"), 2u) << outcome.out;
    const std::size_t stepped = outcome.out.rfind("*stopped");
    ASSERT_NE(stepped, std::string::npos) << outcome.out;
    const std::string stop = outcome.out.substr(stepped, outcome.out.find('\n', stepped) - stepped);
    EXPECT_NE(stop.find(row.told), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("^done,value=\"" + row.pc), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("^done,value=\"" + row.value + "\""), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// Breakpoints edited while the program runs, each row 300 sessions a dozen
// at a time beside busy threads: a client sets a breakpoint at bump and
// deletes it at once, twenty times, by MI commands and by console lines; a
// breakpoint whose list continues is deleted or disabled as its first stop
// is told, while the list keeps the program running. A breakpoint may stop
// the program before its edit comes, but once deleted or disabled it never
// stops it for a signal, whenever the edit comes.
TEST_F(BreakpointWords, ABreakpointEditedWhileTheProgramRunsNeverStopsItForASignal) {
  // Twenty inserts, each followed by the delete of its breakpoint number.
  const auto pairs = [](const std::string& insert, const std::function<std::string(int)>& remove) {
    std::vector<InputLine> input{{"-exec-run"}};
    for (int n = 1; n <= 20; ++n)
      input.insert(input.end(), {{insert}, {remove(n)}});
    return input;
  };
  const auto afterListStop = [](const std::string& edit) {
    return std::vector<InputLine>{{"-break-insert bump"},
                                  {"commands 1"},
                                  {"continue"},
                                  {"end"},
                                  {"-exec-run"},
                                  {edit, "bkptno=\"1\""}};
  };
  const struct {
    std::string what;
    std::vector<InputLine> input;
  } rows[] = {
      {"-break-insert and -break-delete",
       pairs("-break-insert bump", [](int n) { return "-break-delete " + std::to_string(n); })},
      {"console break and delete", pairs("-interpreter-exec console \"break bump\"",
                                         [](int n) {
                                           return "-interpreter-exec console \"delete " +
                                                  std::to_string(n) + "\"";
                                         })},
      {"-break-delete of a continuing list's breakpoint", afterListStop("-break-delete 1")},
      {"-break-disable of a continuing list's breakpoint", afterListStop("-break-disable 1")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<InputLine> input = row.input;
    for (const char* line : {"-exec-interrupt", "-thread-info", "-gdb-exit"})
      input.push_back({line});
    const int sessions = 300;
    const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int) {
      const TavrelHome home;
      return runPaced({home.home(),
                       {"-i", "mi", "--nx", "--disable-web-server", "--silent", path("demo.elf")},
                       input});
    });
    int failed = 0;
    for (const Outcome& outcome : outcomes) {
      const bool sound =
          outcome.out.find("signal-name=\"SIGILL\"") == std::string::npos && outcome.status == 0;
      if (!sound && failed++ == 0)
        ADD_FAILURE() << outcome.out << outcome.err;
    }
    EXPECT_EQ(failed, 0) << "of " << sessions << " sessions";
  }
}

// A script's breakpoint on a source line, with and without a function, as
// `break FILE:LINE` and -break-insert take it: LOOP's line and bump's.
TEST_F(BreakpointWords, AScriptsBreakpointTakesAFileAndLine) {
  dir_.write("lines.lua", "local db = require \"db\"\n"
                          "db:breakInsert(\"demo.s:28\")\n"
                          "db:breakInsert(\"demo.s:32\", function (db, bp) return true end)\n");
  const Strings commands = {"source " + path("lines.lua"), "info breakpoints", "run", "continue"};
  const Strings answers = batchAnswers(dir_, path("demo.elf"), commands);
  ASSERT_EQ(answers.size(), commands.size());
  EXPECT_EQ(answers[0].find("rror"), std::string::npos) << answers[0];
  EXPECT_NE(answers[1].find("0x0009      demo.s:28\n"), std::string::npos) << answers[1];
  EXPECT_NE(answers[1].find("0x000c      demo.s:32\n"), std::string::npos) << answers[1];
  EXPECT_NE(answers[2].find("program hit breakpoint 1\n"), std::string::npos) << answers[2];
  EXPECT_NE(answers[2].find(atLoop), std::string::npos) << answers[2];
  EXPECT_NE(answers[3].find("program hit breakpoint 2\n"), std::string::npos) << answers[3];
  EXPECT_NE(answers[3].find(inBump), std::string::npos) << answers[3];
}

} // namespace
} // namespace breakpoint_words_test
} // namespace vornale::e2e
