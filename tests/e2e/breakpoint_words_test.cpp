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
//
// A breakpoint that does not stop (a false condition, an ignore count, a
// Lua function that returns false, a conditional tbreak) changes nothing
// but its count: a step over a call ends at the call's return, told once,
// also when such a breakpoint is there; a semi-hosted request is served
// (the branch program ends by exit(0) at `_DebugBreak`); and one arrival
// at such a breakpoint is judged once, also when a step over a call starts
// at a breakpoint and the callee's first instruction holds one.
//
// A load into the page of a planted breakpoint while the program runs (a
// module removed and another put in, `file`, `exec-file`, a script's or a
// breakpoint function's module calls) leaves the page's words as the new
// file has them, and the new program runs to a breakpoint of its own.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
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
    for (const char* step : {"-exec-next", "-exec-next-instruction"})
      dir_.write(std::string(step + 1) + ".lua",
                 awaitNotification + "db.miCommand(\"" + step + "\")\nawait(\"stopped\")\n");
    // A breakpoint whose function tells each call and does not stop.
    for (const char* place : {"*0xb", "bump", "*7", "HI", "_DebugBreak", "TWICE"})
      dir_.write(judgingScript(place),
                 "local db = require \"db\"\ndb:breakInsert(\"" + std::string(place) +
                     "\", function (db, bp) print(\"JUDGED\"); return false end)\n");
    buildBranchProgram(dir_);
    dir_.write("cx.s", secondProgram);
    for (const Strings& step : {Strings{"gorvel", "cx.s"}, Strings{"morkin", "-o", "cx.elf", "cx.o",
                                                                   "demo.scm", "demo.moddesc"}}) {
      const Outcome done = dir_.run(step[0], Strings(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
    const std::string swap = "db:moduleDetach(0)\ndb:moduleInsert(\"" + path("cx.mod") + "\")\n";
    dir_.write("swap.lua", "local db = require \"db\"\n" + swap);
    dir_.write("swapper.lua", "local db = require \"db\"\nlocal swapped = false\n"
                              "db:breakInsert(\"LOOP\", function (db, bp)\n"
                              "  if not swapped then\n  swapped = true\n" +
                                  swap + "  print(\"SWAPPED\")\n  end\n  return false\nend)\n");
    linkDemoLayoutProgram(dir_, "twice", twiceProgram);
  }

  // A program that reaches TWICE (0x0006) twice a round: by its own
  // instructions, then by a call from 0x000a, which returns to 0x000c.
  static inline const std::string twiceProgram = "        .public main\n"
                                                 "        .section FAT\n"
                                                 "        .con    0\n"
                                                 "        .con    0\n"
                                                 "        .con    0, 0\n"
                                                 "        .section code\n"
                                                 "main:   clrst\n"
                                                 "        nop\n"
                                                 "TWICE:  c=c+1   x\n"
                                                 "        ?st=1   3\n"
                                                 "        rtnc\n"
                                                 "        st=1    3\n"
                                                 "        gosub   TWICE\n"
                                                 "        clrst\n"
                                                 "        goto    main\n";

  // A second program for the demo's page 0: from 0x000a it loops through
  // cxisa, a=c w and `gonc 0x000a` at 0x000c, where the demo has bump's
  // `ldi count`; its word at 0x0007 is `lc 0`, the demo's `c=0 w`.
  static inline const std::string secondProgram = "        .public main\n"
                                                  "        .section FAT\n"
                                                  "        .con    0\n"
                                                  "        .con    0\n"
                                                  "        .con    0, 0\n"
                                                  "        .section code\n"
                                                  "main:   c=0     w\n"
                                                  "        pt=     6\n"
                                                  "        lc      0\n"
                                                  "        lc      0\n"
                                                  "        lc      1\n"
                                                  "        lc      1\n"
                                                  "LOOP:   cxisa\n"
                                                  "        a=c     w\n"
                                                  "        goto    LOOP\n"
                                                  "        nop\n"
                                                  "        nop\n"
                                                  "        nop\n"
                                                  "        nop\n"
                                                  "WORD:   .con    0x2a5\n";

  // The script that sets the judging breakpoint at the place.
  static std::string judgingScript(const std::string& place) {
    return "judge-" + place.substr(place.starts_with("*") ? 1 : 0) + ".lua";
  }

  // The steps over a call with a breakpoint that does not stop at the
  // call's return or at the callee's first instruction.
  void checkPassingSteps(bool atReturn) const;

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Outcome console(Way way, const std::string& program, const Strings& lines) const {
    return home_.run(consoleRun(way == Way::Batch, lines, path(program)));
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
      if (!row.hit.empty()) {
        EXPECT_NE(moved.find(row.hit), std::string::npos) << outcome.out;
      }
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

// Where a step over a call starts and ends in each program: the demo
// stopped at LOOP steps over `gosub bump` to 0x000b; k.elf stopped at
// main's `gosub HI` steps over the call, whose callee switches to bank 2
// and back, to 0x0007.
struct CallStep {
  std::string program;
  std::string call;
  std::string callee;
  std::string returnAddress;
  std::string told;
  std::string pc;
};

const CallStep callSteps[] = {
    {"demo.elf", "LOOP", "bump", "*0xb", "0x000b in LOOP() at demo.s:29\n", "0x000b"},
    {"k.elf", "*5", "HI", "*7", "0x0007 in main() at m.s:7\n", "0x0007"},
};

// A breakpoint that does not stop, as breakpoint NUMBER at PLACE, and what
// `info breakpoints` then shows of it after that many arrivals; whether
// each judgement shows (an ignore count spent, a function's call).
struct Passing {
  std::string what;
  Strings console;
  Strings mi;
  std::string listed;
  bool counted;
};

const std::string never = "$a == 0x123456789";

std::vector<Passing> passingAt(const std::string& place, const std::string& script,
                               int arrivals = 1, int number = 2) {
  const std::string n = std::to_string(number);
  return {
      {"a false condition",
       {"break " + place + " if " + never},
       {"-break-insert " + place, "-break-condition " + n + " " + never},
       "stop only if " + never,
       false},
      {"an ignore count",
       {"break " + place, "ignore " + n + " 5"},
       {"-break-insert " + place, "-break-after " + n + " 5"},
       "ignore next " + std::to_string(5 - arrivals) + " hits",
       true},
      {"a Lua function that returns false",
       {"source " + script},
       {"-interpreter-exec console \"source " + script + "\""},
       n + "        breakpoint      keep",
       true},
      {"a conditional tbreak",
       {"tbreak " + place + " if " + never},
       {"-break-insert -t -c \"" + never + "\" " + place},
       n + "        breakpoint      del",
       false},
  };
}

// Steps over the call with the breakpoint that does not stop at the
// call's return (`atReturn`) or at the callee's first instruction, which
// the step reaches from the breakpoint at the call: each ends at the
// return, told once, with one judgement of the breakpoint (one ignore
// count spent, one call of its function). At the callee, where the step
// does not end, only the breakpoints whose judgements show are tried.
void BreakpointWords::checkPassingSteps(bool atReturn) const {
  const Strings moves = {"nexti", "next", "source exec-next-instruction.lua",
                         "source exec-next.lua"};
  for (const Way way : {Way::Batch, Way::Piped})
    for (const CallStep& step : callSteps) {
      const std::string place = atReturn ? step.returnAddress : step.callee;
      for (const Passing& passing : passingAt(place, path(judgingScript(place))))
        for (const std::string& move : moves) {
          if (!atReturn && !passing.counted)
            continue;
          SCOPED_TRACE(step.program + ": " + passing.what + " at " + place + ", " + move +
                       (way == Way::Batch ? " (-e lines)" : " (piped)"));
          Strings lines = {"break " + step.call};
          lines.insert(lines.end(), passing.console.begin(), passing.console.end());
          const std::string moved =
              move.starts_with("source ") ? "source " + path(move.substr(7)) : move;
          lines.insert(lines.end(), {"run", "echo MOVE\\n", moved, "echo END\\n", "print $pc",
                                     "info breakpoints", "echo DONE\\n"});
          const Outcome outcome = console(way, step.program, lines);
          const std::string stepped = between(outcome.out, "MOVE", "END");
          EXPECT_EQ(occurrences(stepped, step.told), 1u) << outcome.out;
          EXPECT_EQ(stepped.find("program hit"), std::string::npos) << outcome.out;
          EXPECT_EQ(stepped.find("signal"), std::string::npos) << outcome.out;
          const bool function = passing.console.front().starts_with("source ");
          EXPECT_EQ(occurrences(stepped, "JUDGED\n"), function ? 1u : 0u) << outcome.out;
          const std::string after = between(outcome.out, "END", "DONE");
          EXPECT_NE(after.find(" = " + step.pc + "\n"), std::string::npos) << outcome.out;
          EXPECT_NE(after.find(passing.listed), std::string::npos) << outcome.out;
          EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
    }
}

TEST_F(BreakpointWords, AStepOverACallEndsAtItsReturnWhateverABreakpointThereJudges) {
  checkPassingSteps(true);
}

TEST_F(BreakpointWords, AStepOverACallFromABreakpointJudgesTheCalleesBreakpointOnce) {
  checkPassingSteps(false);
}

// The same through the machine interface, each line sent once the one
// before is answered: one stop record for the step, at the return.
TEST_F(BreakpointWords, AnMIStepOverACallEndsAtItsReturnAndJudgesEachArrivalOnce) {
  for (const CallStep& step : callSteps)
    for (const bool atReturn : {true, false}) {
      const std::string place = atReturn ? step.returnAddress : step.callee;
      for (const Passing& passing : passingAt(place, path(judgingScript(place))))
        for (const char* move : {"-exec-next", "-exec-next-instruction"}) {
          if (!atReturn && !passing.counted)
            continue;
          SCOPED_TRACE(step.program + ": " + passing.what + " at " + place + ", " + move);
          std::vector<InputLine> input{{"-break-insert " + step.call}};
          for (const std::string& line : passing.mi)
            input.push_back({line});
          input.insert(input.end(), {{"-exec-run"},
                                     {move, "*stopped"},
                                     {"-data-evaluate-expression $pc", "*stopped"},
                                     {"-interpreter-exec console \"info breakpoints\""},
                                     {"-gdb-exit"}});
          const Outcome outcome = mi(step.program, std::move(input));
          EXPECT_EQ(occurrences(outcome.out, "*stopped"), 2u) << outcome.out;
          const std::size_t stepped = outcome.out.rfind("*stopped");
          ASSERT_NE(stepped, std::string::npos) << outcome.out;
          const std::string stop =
              outcome.out.substr(stepped, outcome.out.find('\n', stepped) - stepped);
          EXPECT_NE(stop.find("reason=\"end-stepping-range\""), std::string::npos) << stop;
          EXPECT_NE(stop.find("addr=\"" + step.pc + "\""), std::string::npos) << stop;
          const bool function = passing.mi.front().starts_with("-interpreter-exec");
          EXPECT_EQ(occurrences(outcome.out, "~\"JUDGED\\n\""), function ? 1u : 0u) << outcome.out;
          EXPECT_NE(outcome.out.find("^done,value=\"" + step.pc + "\""), std::string::npos)
              << outcome.out;
          EXPECT_NE(outcome.out.find(passing.listed), std::string::npos) << outcome.out;
          EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
    }
}

// A breakpoint on `_DebugBreak` that does not stop leaves its request to
// be served: the branch program ends by exit(0), whether it runs there,
// steps over the call (0x004d, after the request's arguments are written)
// or steps onto it.
TEST_F(BreakpointWords, ASemiHostedRequestIsServedWhateverABreakpointThereJudges) {
  const std::string place = "_DebugBreak";
  const struct {
    std::string what;
    Strings moves;
  } ways[] = {
      {"run", {"run"}},
      {"nexti over the call", {"break *0x4d", "run", "nexti"}},
      {"stepi onto it", {"break *0x4d", "run", "stepi"}},
  };
  for (const Way way : {Way::Batch, Way::Piped})
    for (const Passing& passing : passingAt(place, path(judgingScript(place)), 1, 1))
      for (const auto& move : ways) {
        SCOPED_TRACE(passing.what + ", " + move.what +
                     (way == Way::Batch ? " (-e lines)" : " (piped)"));
        Strings lines = passing.console;
        lines.insert(lines.end(), move.moves.begin(), move.moves.end());
        lines.insert(lines.end(), {"info breakpoints", "echo DONE\\n"});
        const Outcome outcome = console(way, "branches.elf", lines);
        EXPECT_EQ(occurrences(outcome.out, "program exited normally"), 1u) << outcome.out;
        EXPECT_EQ(outcome.out.find("signal"), std::string::npos) << outcome.out;
        const bool function = passing.console.front().starts_with("source ");
        EXPECT_EQ(occurrences(outcome.out, "JUDGED\n"), function ? 1u : 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("DONE\n"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.status, 0) << outcome.err;
      }
}

// The same through the machine interface: the request's exit is the
// program's, told as it exits.
TEST_F(BreakpointWords, AnMISemiHostedRequestIsServedWhateverABreakpointThereJudges) {
  const std::string place = "_DebugBreak";
  const struct {
    std::string what;
    std::vector<InputLine> moves;
  } ways[] = {
      {"-exec-run", {{"-exec-run"}}},
      {"-exec-next-instruction over the call",
       {{"-break-insert *0x4d"}, {"-exec-run"}, {"-exec-next-instruction", "*stopped"}}},
      {"-exec-step-instruction onto it",
       {{"-break-insert *0x4d"}, {"-exec-run"}, {"-exec-step-instruction", "*stopped"}}},
  };
  for (const Passing& passing : passingAt(place, path(judgingScript(place)), 1, 1))
    for (const auto& move : ways) {
      SCOPED_TRACE(passing.what + ", " + move.what);
      std::vector<InputLine> input;
      for (const std::string& line : passing.mi)
        input.push_back({line});
      input.insert(input.end(), move.moves.begin(), move.moves.end());
      input.push_back({"-gdb-exit", "reason=\"exited-normally\""});
      const Outcome outcome = mi("branches.elf", std::move(input));
      EXPECT_EQ(occurrences(outcome.out, "*stopped,reason=\"exited-normally\""), 1u) << outcome.out;
      EXPECT_EQ(outcome.out.find("signal-received"), std::string::npos) << outcome.out;
      const bool function = passing.mi.front().starts_with("-interpreter-exec");
      EXPECT_EQ(occurrences(outcome.out, "~\"JUDGED\\n\""), function ? 1u : 0u) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// The breakpoints planted in page 0 while the program runs: one whose
// condition never holds at bump's first word, which the demo passes all
// the time, and one at main's 0x0007, which stops the run at its start and
// then waits, planted, while the program runs on.
struct PlantedInPage {
  std::string what;
  std::string insert;
  bool stopsTheRun;
};

const PlantedInPage plantedInPage[] = {
    {"a false condition at 0x000c", "-break-insert -c \"" + never + "\" *0xc", false},
    {"a breakpoint that stops at 0x0007", "-break-insert *0x7", true},
};

// The instruction of the MI disassembly at the address.
std::string instructionAt(const std::string& out, const std::string& address) {
  const std::size_t entry = out.find("{address=\"" + address + "\"");
  if (entry == std::string::npos)
    return {};
  const std::size_t inst = out.find("inst=\"", entry);
  if (inst == std::string::npos || inst > out.find('}', entry))
    return {};
  return out.substr(inst + 6, out.find('"', inst + 6) - inst - 6);
}

// Each load while the program runs, the breakpoint function's swap on the
// run's way through LOOP: the disassembly at the interrupt's stop reads
// the second program's words, and that program, run again, comes back to
// a breakpoint at 0x000b.
TEST_F(BreakpointWords, ALoadWhileTheProgramRunsLeavesThePageAsItsFileHasIt) {
  const std::string console = "-interpreter-exec console ";
  const struct {
    std::string what;
    Strings loads;
  } loads[] = {
      {"module remove and module insert",
       {console + "\"module remove 0\"", console + "\"module insert " + path("cx.mod") + "\""}},
      {"file", {console + "\"file " + path("cx.elf") + "\""}},
      {"exec-file", {console + "\"exec-file " + path("cx.elf") + "\""}},
      {"-file-exec-and-symbols", {"-file-exec-and-symbols " + path("cx.elf")}},
      {"a script's db:moduleDetach and db:moduleInsert",
       {console + "\"source " + path("swap.lua") + "\""}},
      {"a breakpoint function's swap", {}},
  };
  for (const PlantedInPage& planted : plantedInPage)
    for (const auto& load : loads) {
      SCOPED_TRACE(planted.what + ", " + load.what);
      std::vector<InputLine> input{{planted.insert}};
      if (load.loads.empty())
        input.push_back({console + "\"source " + path("swapper.lua") + "\""});
      input.push_back({"-exec-run"});
      if (planted.stopsTheRun)
        input.push_back({"-exec-continue", "*stopped"});
      // Each load once the run is told, the first one a while later, when
      // the run has planted its breakpoints, and each once the one before
      // is answered.
      std::string loaded = "*running";
      for (std::size_t n = 0; n < load.loads.size(); ++n) {
        const std::string token = std::to_string(70 + n);
        input.push_back(
            {token + load.loads[n], loaded, std::chrono::milliseconds(n == 0 ? 300 : 0)});
        loaded = token + "^done";
      }
      input.insert(input.end(), {{"-exec-interrupt", load.loads.empty() ? "SWAPPED" : loaded},
                                 {"-data-disassemble -s 0x6 -e 0xd -- 0", "*stopped"},
                                 {"-break-delete"},
                                 {"-break-insert *0xb"},
                                 {"-exec-run"},
                                 {"-exec-continue", "reason=\"breakpoint-hit\""},
                                 {"-gdb-exit", "reason=\"breakpoint-hit\""}});
      const Outcome outcome = mi("demo.elf", std::move(input));
      EXPECT_EQ(instructionAt(outcome.out, "0x0007"), "lc      0") << outcome.out;
      EXPECT_TRUE(instructionAt(outcome.out, "0x000c").starts_with("gonc ")) << outcome.out;
      for (const int back : {0, 1}) {
        std::size_t stop = outcome.out.rfind("*stopped");
        for (int n = 0; n < back && stop != std::string::npos && stop > 0; ++n)
          stop = outcome.out.rfind("*stopped", stop - 1);
        ASSERT_NE(stop, std::string::npos) << outcome.out;
        const std::string record = outcome.out.substr(stop, outcome.out.find('\n', stop) - stop);
        EXPECT_NE(record.find("reason=\"breakpoint-hit\""), std::string::npos) << outcome.out;
        EXPECT_NE(record.find("addr=\"0x000b\""), std::string::npos) << outcome.out;
      }
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// The breakpoint function's swap by the console, where a breakpoint at
// 0x000b stops the run in the second program.
TEST_F(BreakpointWords, ABreakpointFunctionsSwapLeavesThePageAsItsFileHasIt) {
  for (const Way way : {Way::Batch, Way::Piped})
    for (const bool stopsTheRun : {false, true}) {
      SCOPED_TRACE(std::string(stopsTheRun ? "a breakpoint that stops" : "a false condition") +
                   (way == Way::Batch ? " (-e lines)" : " (piped)"));
      Strings lines = {stopsTheRun ? "break *0x7" : "break *0xc if " + never,
                       "source " + path("swapper.lua"), "break *0xb", "run"};
      if (stopsTheRun)
        lines.push_back("continue");
      lines.insert(lines.end(), {"echo WORDS\\n", "disassemble 0x6,0xd", "delete 1", "echo RUN\\n",
                                 "run", "continue", "echo DONE\\n"});
      const Outcome outcome = console(way, "demo.elf", lines);
      const std::string words = between(outcome.out, "WORDS", "RUN");
      EXPECT_NE(words.find("0x0007              lc      0\n"), std::string::npos) << outcome.out;
      EXPECT_NE(words.find("0x000c bump         gonc    0x000a\n"), std::string::npos)
          << outcome.out;
      const std::string runs = between(outcome.out, "RUN", "DONE");
      EXPECT_EQ(occurrences(runs, "0x000b in LOOP() at demo.s:29\n"), 2u) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "SWAPPED\n"), 1u) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// Six steps from 0x0005 reach TWICE by a single instruction, step on to
// the call and over it, whose callee is TWICE again: each arrival is
// judged once, also the one inside the call after the one passed before.
TEST_F(BreakpointWords, EachArrivalOfASteppedRoundIsJudgedOnce) {
  for (const Way way : {Way::Batch, Way::Piped})
    for (const Passing& passing : passingAt("TWICE", path(judgingScript("TWICE")), 2)) {
      if (!passing.counted)
        continue;
      SCOPED_TRACE(passing.what + (way == Way::Batch ? " (-e lines)" : " (piped)"));
      Strings lines = {"break *5"};
      lines.insert(lines.end(), passing.console.begin(), passing.console.end());
      lines.insert(lines.end(), {"run", "delete 1", "echo MOVE\\n", "nexti 6", "echo END\\n",
                                 "print $pc", "info breakpoints", "echo DONE\\n"});
      const Outcome outcome = console(way, "twice.elf", lines);
      const std::string stepped = between(outcome.out, "MOVE", "END");
      EXPECT_EQ(occurrences(stepped, "0x000c in TWICE() at twice.s:14\n"), 1u) << outcome.out;
      EXPECT_EQ(stepped.find("program hit"), std::string::npos) << outcome.out;
      const bool function = passing.console.front().starts_with("source ");
      EXPECT_EQ(occurrences(stepped, "JUDGED\n"), function ? 2u : 0u) << outcome.out;
      const std::string after = between(outcome.out, "END", "DONE");
      EXPECT_NE(after.find(" = 0x000c\n"), std::string::npos) << outcome.out;
      EXPECT_NE(after.find(passing.listed), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// The same over seeded random sequences of steps and continues from the
// call at 0x000a (where breakpoint 1 stops each round) in the program
// above: TWICE's instruction adds one to C, so the arrivals at TWICE are
// the executions C counts, one more when the sequence ends at TWICE before
// executing it. The breakpoint there is judged exactly that often: its
// function called, its ignore count spent.
TEST_F(BreakpointWords, EachArrivalIsJudgedOnceOverRandomStepsAndContinues) {
  const Strings moves = {"stepi", "stepi 3", "nexti", "nexti 4", "next", "step", "continue"};
  // The value after the last " = ", or after "ignore next ", of an answer.
  const auto value = [](const std::string& answer, const std::string& before = " = ") {
    const std::size_t at = answer.rfind(before);
    return at == std::string::npos ? -1 : std::stoll(answer.substr(at + before.size()), nullptr, 0);
  };
  for (const bool function : {true, false})
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 random(seed);
      Strings lines = {"break *0xa"};
      if (function)
        lines.push_back("source " + path(judgingScript("TWICE")));
      else
        lines.insert(lines.end(), {"break TWICE", "ignore 2 1000"});
      lines.insert(lines.end(), {"run", "echo C-BEFORE\\n", "print $c", "echo LIST-BEFORE\\n",
                                 "info breakpoints", "echo MOVES\\n"});
      std::string sequence;
      for (int n = 0; n < 12; ++n) {
        lines.push_back(moves[random() % moves.size()]);
        sequence += lines.back() + "; ";
      }
      SCOPED_TRACE((function ? "a function: " : "an ignore count: ") + sequence);
      lines.insert(lines.end(), {"echo C-AFTER\\n", "print $c", "echo PC-AFTER\\n", "print $pc",
                                 "echo LIST\\n", "info breakpoints", "echo DONE\\n"});
      const Outcome outcome = console(Way::Batch, "twice.elf", lines);
      const long long before = value(between(outcome.out, "C-BEFORE", "LIST-BEFORE"));
      const long long after = value(between(outcome.out, "C-AFTER", "PC-AFTER"));
      const long long pc = value(between(outcome.out, "PC-AFTER", "LIST"));
      ASSERT_GE(before, 0) << outcome.out;
      ASSERT_GE(after, before) << outcome.out;
      const long long arrivals = after - before + (pc == 6 ? 1 : 0);
      const std::string moved = between(outcome.out, "MOVES", "C-AFTER");
      if (function)
        EXPECT_EQ(static_cast<long long>(occurrences(moved, "JUDGED\n")), arrivals) << outcome.out;
      else
        EXPECT_EQ(value(between(outcome.out, "LIST-BEFORE", "MOVES"), "ignore next ") -
                      value(between(outcome.out, "LIST", "DONE"), "ignore next "),
                  arrivals)
            << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

} // namespace
} // namespace breakpoint_words_test
} // namespace vornale::e2e
