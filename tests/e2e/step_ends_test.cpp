// Steps that end where the program leaves its line rows or where the
// calculator goes to sleep. A line step (`next`, `step`, the MI's
// -exec-next and -exec-step) from code without line rows runs until the
// program leaves the function: it stops where the function returns, and
// where the program leaves the function's extent otherwise (the next word
// past a label at its section's end, a fall-through into the next
// section's function, a jump into another function or into no function),
// as GDB's step range ends; one that returns into a caller without line
// rows stops there, as an instruction step would. One from a line row
// whose jump lands in code without line rows stops where it lands, in a
// function or in none, as GDB's step stops where it lands in code with no
// line number other than by a call. A `step` over a call into a function
// without line rows runs it to its return as `next` does, whatever it
// calls or jumps into meanwhile, and stops only at a breakpoint in it, as
// GDB's step steps over a call into a function without line information.
// A step over the calculator's power-off (`next`, `step`, `stepi`, `nexti` and their MI
// forms) ends at the address the calculator wakes at: its stop is told
// once and the program is at rest in every view (the next line is
// answered, -thread-info says stopped, a key from the front end wakes
// nothing) until it is resumed. Each row goes by -e lines, by a piped
// console, by the MI (its lines in one go, as clients send them), by a
// breakpoint's list and by a script's console command.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace step_ends_test {
namespace {

std::string exampleFile(const std::string& name) {
  std::ifstream in(checkoutPath("examples/tavrel/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The record of the MI output that starts with `start`, counted from the
// end (0 the last); empty when there is none.
std::string recordFromEnd(const std::string& out, const std::string& start, int back = 0) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line =
        out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.starts_with(start))
      found.push_back(line);
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  if (static_cast<int>(found.size()) <= back)
    return {};
  return found[found.size() - 1 - static_cast<std::size_t>(back)];
}

class StepEnds : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
      dir_.write(name, exampleFile(name));
    for (const char* name : {"a.s", "b.s"})
      std::filesystem::copy_file(fixturePath(std::string("mixed_lines/") + name), dir_ / name);
    for (const char* name : {"e.s", "e.scm"})
      std::filesystem::copy_file(fixturePath(std::string("end_label/") + name), dir_ / name);
    std::filesystem::copy_file(fixturePath("call_chain/tail_jump.s"), dir_ / "tail_jump.s");
    for (const char* name : {"ja.s", "jr.s", "jb.s", "jf.s", "jl.s", "jl.scm"})
      std::filesystem::copy_file(fixturePath(std::string("line_jump/") + name), dir_ / name);
    for (const char* name : {"calls.s", "through.s", "calls.scm"})
      std::filesystem::copy_file(fixturePath(std::string("lineless_call/") + name), dir_ / name);
    for (const char* name : {"leave.s", "lined.s", "leave.scm"})
      std::filesystem::copy_file(fixturePath(std::string("function_extent/") + name), dir_ / name);
    dir_.write("sleep.s", sleepingProgram);
    const std::vector<std::vector<std::string>> steps = {
        {"gorvel", "demo.s"},
        {"morkin", "demo.o", "count.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "a.s"},
        {"gorvel", "-g", "b.s"},
        {"morkin", "-g", "-o", "mix.elf", "a.o", "b.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "-g", "sleep.s"},
        {"morkin", "-g", "-o", "sleep.elf", "sleep.o", "demo.scm", "demo.moddesc"},
        // Each program that a step leaves a function of, with and without
        // debug information; with it, the functions stepped through are
        // still without line rows.
        {"gorvel", "e.s"},
        {"morkin", "-o", "e.elf", "e.o", "e.scm", "demo.moddesc"},
        {"gorvel", "-g", "-o", "eg.o", "e.s"},
        {"morkin", "-g", "-o", "eg.elf", "eg.o", "e.scm", "demo.moddesc"},
        {"gorvel", "leave.s"},
        {"morkin", "-o", "leave.elf", "leave.o", "leave.scm", "demo.moddesc"},
        {"gorvel", "-g", "lined.s"},
        {"morkin", "-g", "-o", "leaveg.elf", "leave.o", "lined.o", "leave.scm", "demo.moddesc"},
        {"gorvel", "tail_jump.s"},
        {"morkin", "-o", "tail_jump.elf", "tail_jump.o", "count.o", "demo.scm", "demo.moddesc"},
        // F's last line jumps into X, which loops (jx) or returns (jr),
        // or into the fill (jf); L's falls through into main (jl).
        {"gorvel", "ja.s"},
        {"gorvel", "jr.s"},
        {"gorvel", "-g", "jb.s"},
        {"gorvel", "-g", "jf.s"},
        {"gorvel", "-g", "jl.s"},
        {"morkin", "-g", "-o", "jx.elf", "ja.o", "jb.o", "demo.scm", "demo.moddesc"},
        {"morkin", "-g", "-o", "jr.elf", "jr.o", "jb.o", "demo.scm", "demo.moddesc"},
        {"morkin", "-g", "-o", "jf.elf", "ja.o", "jf.o", "demo.scm", "demo.moddesc"},
        {"morkin", "-g", "-o", "jl.elf", "jl.o", "ja.o", "jb.o", "jl.scm", "demo.moddesc"},
        // main's lines call functions without line rows that reach L,
        // which has them.
        {"gorvel", "-g", "calls.s"},
        {"gorvel", "through.s"},
        {"morkin", "-g", "-o", "calls.elf", "calls.o", "through.o", "calls.scm", "demo.moddesc"}};
    for (const std::vector<std::string>& step : steps) {
      const Outcome done =
          dir_.run(step[0], std::vector<std::string>(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
    for (const std::string step : {"next", "step"}) {
      dir_.write(step + ".lua", awaitNotification + "db:consoleCommand(\"" + step +
                                    "\")\nawait(\"stopped\")\nprint(\"STOPPED\")\n");
      dir_.write("mi-" + step + ".lua", awaitNotification + "db.miCommand(\"-exec-" + step +
                                            "\")\nawait(\"stopped\")\nprint(\"STOPPED\")\n");
    }
    dir_.write("wake.lua", awaitNotification + "db:consoleCommand(\"continue\")\n"
                                               "db:keyPress(0xc3, 100)\nawait(\"stopped\")\n");
  }

  std::string program(const std::string& name) const { return (dir_ / name).string(); }

  const ScratchDirectory dir_{"step-ends-"};
};

// A line step from where the thread stands after `before`, and what it
// answers at the console.
struct LineStepRow {
  std::string what;
  std::string program;
  std::vector<std::string> before;
  std::string step;
  std::string answer;
  // The address of its MI stop.
  std::string miAddress;
  // The reason of its MI stop.
  std::string miReason = "end-stepping-range";
};

const std::string singleSteppingA = "Single stepping until exit from function A,\n"
                                    "which has no line number information.\n";
const std::string singleSteppingBump = "Single stepping until exit from function bump,\n"
                                       "which has no line number information.\n";

const LineStepRow lineStepRows[] = {
    {"next in bump without line rows",
     "demo.elf",
     {"break bump", "run", "delete 1"},
     "next",
     singleSteppingBump + "0x000b in LOOP()\n",
     "0x000b"},
    {"step in bump without line rows",
     "demo.elf",
     {"break bump", "run", "delete 1"},
     "step",
     singleSteppingBump + "0x000b in LOOP()\n",
     "0x000b"},
    {"next at B's return into A",
     "mix.elf",
     {"break B", "run", "next", "next"},
     "next",
     "0x000c in A()\n",
     "0x000c"},
    {"step at B's return into A",
     "mix.elf",
     {"break B", "run", "next", "next"},
     "step",
     "0x000c in A()\n",
     "0x000c"},
    {"next in A without line rows",
     "mix.elf",
     {"break B", "run", "next", "next", "next"},
     "next",
     singleSteppingA + "0x0007 in main()\n",
     "0x0007"},
    {"step in A without line rows",
     "mix.elf",
     {"break B", "run", "next", "next", "next"},
     "step",
     singleSteppingA + "0x0007 in main()\n",
     "0x0007"},
};

// The text of a line step's start in the function.
std::string singleStepping(const std::string& function) {
  return "Single stepping until exit from function " + function +
         ",\nwhich has no line number information.\n";
}

// Line steps that leave their function other than by a return: each stops
// at the first place outside it, once, by `next` and by `step`, in the
// program with and without debug information. end_label's fin (0x0006)
// names its own word: past it, 0x0007 is page 0's fill, in no function.
// function_extent's main jumps into X (0x0100), whose words fall through
// into Y's section (0x0102), and Z (0x0110) jumps into the fill at 0x0200.
// A jump to a label within the function's code (tail_jump's bump, whose
// extent runs to its section's end, past fin) stays in it: the step stops
// where fin returns into LOOP.
std::vector<LineStepRow> extentRows() {
  std::vector<LineStepRow> rows;
  for (const std::string step : {"next", "step"})
    rows.push_back({step + " over a jump to a label within its code",
                    "tail_jump.elf",
                    {"break bump", "run", "delete 1"},
                    step,
                    singleStepping("bump") + "0x000b in LOOP()\n",
                    "0x000b"});
  for (const std::string suffix : {"", "g"}) {
    const std::string debug = suffix.empty() ? " without debug information" : " with it";
    for (const std::string step : {"next", "step"}) {
      rows.push_back({step + " past an end label's own word" + debug,
                      "e" + suffix + ".elf",
                      {"break main", "run", "delete 1", "print $pc=0x0006"},
                      step,
                      singleStepping("fin") + "0x0007\n",
                      "0x0007"});
      rows.push_back({step + " falling through into the next section's function" + debug,
                      "leave" + suffix + ".elf",
                      {"break X", "run", "delete 1"},
                      step,
                      singleStepping("X") + "0x0102 in Y()\n",
                      "0x0102"});
      rows.push_back({step + " over a jump into another function" + debug,
                      "leave" + suffix + ".elf",
                      {"break main", "run", "delete 1"},
                      step,
                      singleStepping("main") + "0x0100 in X()\n",
                      "0x0100"});
      rows.push_back({step + " over a jump into the fill" + debug,
                      "leave" + suffix + ".elf",
                      {"break main", "run", "delete 1", "print $pc=0x0110"},
                      step,
                      singleStepping("Z") + "0x0200\n",
                      "0x0200"});
    }
  }
  return rows;
}

// Line steps from F's last line, whose jump lands in code without line
// rows: each stops once where the jump lands, by `next` and by `step`,
// whether the code there loops for ever (jx's X at 0x0009), returns (jr's
// X, whose return would end the step at 0x0007 in main) or is in no
// function (jf's jump into the fill at 0x0200, whose words would run round
// to F's first line). So does one from L's last line, which falls through
// into main (jl, 0x0006), whose call of F would reach F's first line.
std::vector<LineStepRow> lineJumpRows() {
  std::vector<LineStepRow> rows;
  const std::vector<std::string> toTheJump = {"break F", "run", "next"};
  for (const std::string step : {"next", "step"}) {
    rows.push_back({step + " over a line's jump into a function without rows that loops", "jx.elf",
                    toTheJump, step, "0x0009 in X()\n", "0x0009"});
    rows.push_back({step + " over a line's jump into a function without rows that returns",
                    "jr.elf", toTheJump, step, "0x0009 in X()\n", "0x0009"});
    rows.push_back({step + " over a line's jump into the fill", "jf.elf", toTheJump, step,
                    "0x0200\n", "0x0200"});
    rows.push_back({step + " over a line's fall-through into a function without rows",
                    "jl.elf",
                    {"break L", "run", "next"},
                    step,
                    "0x0006 in main()\n",
                    "0x0006"});
  }
  return rows;
}

// Stops in calls.elf at calls.s's lines 10, 11 and 12, main's lines after
// its calls of X, XJ and XY, and at L's first line (14): the window of 4
// lines before to 4 after each, cut at the file's end (line 15).
const std::string atXJsCall = "    6         .section FAT\n"
                              "    7         .con    0, 0, 0, 0\n"
                              "    8         .section code\n"
                              "    9 main:   gosub   X\n"
                              "-> 10         gosub   XJ\n"
                              "   11         gosub   XY\n"
                              "   12         a=c     w\n"
                              "   13 done:   goto    done\n"
                              "   14 L:      c=c+1   x\n"
                              "0x0006 in main() at calls.s:10\n";
const std::string atXYsCall = "    7         .con    0, 0, 0, 0\n"
                              "    8         .section code\n"
                              "    9 main:   gosub   X\n"
                              "   10         gosub   XJ\n"
                              "-> 11         gosub   XY\n"
                              "   12         a=c     w\n"
                              "   13 done:   goto    done\n"
                              "   14 L:      c=c+1   x\n"
                              "   15         rtn\n"
                              "0x0008 in main() at calls.s:11\n";
const std::string afterTheCalls = "    8         .section code\n"
                                  "    9 main:   gosub   X\n"
                                  "   10         gosub   XJ\n"
                                  "   11         gosub   XY\n"
                                  "-> 12         a=c     w\n"
                                  "   13 done:   goto    done\n"
                                  "   14 L:      c=c+1   x\n"
                                  "   15         rtn\n"
                                  "0x000a in main() at calls.s:12\n";
const std::string atL = "   10         gosub   XJ\n"
                        "   11         gosub   XY\n"
                        "   12         a=c     w\n"
                        "   13 done:   goto    done\n"
                        "-> 14 L:      c=c+1   x\n"
                        "   15         rtn\n"
                        "0x000c in L() at calls.s:14\n";

// Line steps over a call into a function without line rows that reaches
// L, which has them: each runs the call to its return, by `next` and by
// `step`, and stops at main's next line, whether the function calls L (X),
// jumps into it (XJ) or calls Y, without rows, which calls L (XY). So does
// one in XY, whose call of Y it runs to its return before XY returns into
// main's next line. A breakpoint in L stops such a step there.
std::vector<LineStepRow> linelessCallRows() {
  std::vector<LineStepRow> rows;
  for (const std::string step : {"next", "step"}) {
    rows.push_back({step + " over a call into a function without rows that calls a lined one",
                    "calls.elf",
                    {"break calls.s:9", "run"},
                    step,
                    atXJsCall,
                    "0x0006"});
    rows.push_back({step + " over a call into a function without rows that jumps into a lined one",
                    "calls.elf",
                    {"break calls.s:10", "run"},
                    step,
                    atXYsCall,
                    "0x0008"});
    rows.push_back({step + " over a call into a function without rows whose call of another "
                           "reaches a lined one",
                    "calls.elf",
                    {"break calls.s:11", "run"},
                    step,
                    afterTheCalls,
                    "0x000a"});
    rows.push_back({step + " in a function without rows over its call of another that calls a "
                           "lined one",
                    "calls.elf",
                    {"break XY", "run", "delete 1"},
                    step,
                    singleStepping("XY") + afterTheCalls,
                    "0x000a"});
    rows.push_back({step + " over a call into a function without rows to a breakpoint in a lined "
                           "one it calls",
                    "calls.elf",
                    {"break calls.s:9", "run", "break L"},
                    step,
                    "program hit breakpoint 2\n" + atL,
                    "0x000c",
                    "breakpoint-hit"});
  }
  return rows;
}

// Every line step row.
std::vector<LineStepRow> allLineStepRows() {
  std::vector<LineStepRow> rows(std::begin(lineStepRows), std::end(lineStepRows));
  for (const std::vector<LineStepRow>& more : {extentRows(), lineJumpRows(), linelessCallRows()})
    rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// A line step's session ends by then: one that would not stop fails its
// row at once rather than the suite at its time limit.
constexpr std::chrono::seconds stepDeadline{10};

// By -e lines and by a piped console: the step's answer, then the next
// line's.
TEST_F(StepEnds, ALineStepStopsWhereItsFunctionReturnsIntoNoLineRowOrItLeavesTheFunction) {
  for (const LineStepRow& row : allLineStepRows()) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> commands = row.before;
    commands.push_back(row.step);
    commands.push_back("echo AFTER\\n");
    {
      SCOPED_TRACE("-e lines");
      const ScratchDirectory home("step-ends-home");
      const std::vector<std::string> answers =
          batchAnswers(home, program(row.program), commands, stepDeadline);
      ASSERT_EQ(answers.size(), commands.size());
      EXPECT_EQ(answers[row.before.size()], row.answer);
      EXPECT_EQ(answers.back(), "AFTER\n");
    }
    {
      SCOPED_TRACE("piped console");
      const ScratchDirectory home("step-ends-home");
      const Outcome session = pipedSession(home, program(row.program), commands, stepDeadline);
      EXPECT_EQ(session.status, 0) << session.err;
      EXPECT_TRUE(session.out.ends_with(row.answer + "AFTER\n")) << session.out;
    }
  }
}

// The MI's -exec-next and -exec-step: one stop, at the return or the first
// place outside the function, that -thread-info agrees with.
TEST_F(StepEnds, AnMILineStepStopsWhereItsFunctionReturnsIntoNoLineRowOrItLeavesTheFunction) {
  for (const LineStepRow& row : allLineStepRows()) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory home("step-ends-home");
    // Each line after a run or a step awaits its stop, as an IDE's does.
    std::vector<InputLine> lines;
    std::string awaited;
    for (const std::string& command : row.before) {
      const bool runs = command == "run" || command == "next";
      lines.push_back({command == "run"    ? "-exec-run"
                       : command == "next" ? "-exec-next"
                                           : "-interpreter-exec console \"" + command + "\"",
                       awaited});
      awaited = runs ? "*stopped" : "";
    }
    lines.push_back({row.step == "next" ? "-exec-next" : "-exec-step", awaited});
    lines.push_back({"1-thread-info", "*stopped"});
    lines.push_back({"-gdb-exit"});
    const Outcome session = runPaced(
        {.home = home,
         .args = {"-i", "mi", "--nx", "--disable-web-server", "--silent", program(row.program)},
         .input = lines,
         .limit = stepDeadline});
    EXPECT_EQ(session.status, 0) << session.err << session.out;
    // One stop for the run, one for each step before, one for the row's.
    const auto moves = std::ranges::count_if(row.before, [](const std::string& command) {
      return command == "run" || command == "next";
    });
    EXPECT_EQ(occurrences(session.out, "*stopped"), static_cast<std::size_t>(moves + 1))
        << session.out;
    const std::string stop = recordFromEnd(session.out, "*stopped");
    EXPECT_NE(stop.find("reason=\"" + row.miReason + "\""), std::string::npos) << session.out;
    EXPECT_NE(stop.find("addr=\"" + row.miAddress + "\""), std::string::npos) << session.out;
    const std::string threads = recordFromEnd(session.out, "1^");
    EXPECT_NE(threads.find("state=\"stopped\""), std::string::npos) << session.out;
  }
}

// F's last line in jx.elf and jr.elf, shown at a stop there: jb.s's lines 3
// to 7, the window of 4 lines before to 3 after its own cut at the file's
// end, at the address, in jx 0x000c and in jr 0x000d.
std::string atFsJump(const std::string& address) {
  return "    3         .public F\n"
         "    4         .extern X\n"
         "    5         .section code\n"
         "    6 F:      c=c+1   x\n"
         "->  7         golong  X\n" +
         address + " in F() at jb.s:7\n";
}

// A breakpoint's list that steps and a script's `db:consoleCommand("next")`
// and `db.miCommand("-exec-next")` (and their `step`s) stop as a typed
// step does: at bump's return, where function_extent's main leaves itself
// by its jump into X, where F's last line jumps into X in jx and jr, and
// past calls.elf's calls into functions without line rows that reach L.
TEST_F(StepEnds, AListsAndAScriptsLineStepStopAtTheReturnOrWhereItLeavesTheFunction) {
  struct Row {
    std::string program;
    std::string place;
    std::string hit;
    std::string step;
    // What the step says as it starts, ahead of its stop.
    std::string stepping;
    std::string stop;
  };
  const std::string atMainsFirstLine = "    5         .extern X, XJ, XY\n"
                                       "    6         .section FAT\n"
                                       "    7         .con    0, 0, 0, 0\n"
                                       "    8         .section code\n"
                                       "->  9 main:   gosub   X\n"
                                       "   10         gosub   XJ\n"
                                       "   11         gosub   XY\n"
                                       "   12         a=c     w\n"
                                       "   13 done:   goto    done\n"
                                       "0x0004 in main() at calls.s:9\n";
  const Row rows[] = {
      {"demo.elf", "bump", "0x000c in bump()\n", "next", singleStepping("bump"),
       "0x000b in LOOP()\n"},
      {"leave.elf", "main", "0x0004 in main()\n", "next", singleStepping("main"),
       "0x0100 in X()\n"},
      {"jx.elf", "jb.s:7", atFsJump("0x000c"), "next", "", "0x0009 in X()\n"},
      {"jr.elf", "jb.s:7", atFsJump("0x000d"), "next", "", "0x0009 in X()\n"},
      {"calls.elf", "calls.s:9", atMainsFirstLine, "step", "", atXJsCall},
      {"calls.elf", "XY", "0x0105 in XY()\n", "step", singleStepping("XY"), afterTheCalls},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program + " at " + row.place);
    {
      SCOPED_TRACE("a breakpoint's list");
      const ScratchDirectory home("step-ends-home");
      const std::vector<std::string> commands = {
          "break " + row.place, "commands 1", row.step, "end", "run", "echo AFTER\\n"};
      const std::vector<std::string> answers =
          batchAnswers(home, program(row.program), commands, stepDeadline);
      ASSERT_EQ(answers.size(), commands.size());
      EXPECT_EQ(answers[4],
                "running\nprogram hit breakpoint 1\n" + row.hit + row.stepping + row.stop);
      EXPECT_EQ(answers[5], "AFTER\n");
    }
    for (const std::string& script : {row.step + ".lua", "mi-" + row.step + ".lua"}) {
      SCOPED_TRACE(script);
      const ScratchDirectory home("step-ends-home");
      std::filesystem::copy_file(dir_ / script, home / script);
      const std::vector<std::string> commands = {"break " + row.place, "run", "delete 1",
                                                 "source " + script, "echo AFTER\\n"};
      const std::vector<std::string> answers =
          batchAnswers(home, program(row.program), commands, stepDeadline);
      ASSERT_EQ(answers.size(), commands.size());
      // The script's print and the console's show of the stop come by ways
      // of their own, in either order; the step's own answers are the
      // script's.
      EXPECT_TRUE(answers[3] == row.stop + "STOPPED\n" || answers[3] == "STOPPED\n" + row.stop)
          << answers[3];
      EXPECT_EQ(answers[4], "AFTER\n");
    }
  }
}

// The stop of a step over the power-off, where the calculator wakes.
const std::string wakeStop = "   1         .public main\n"
                             "   2         .section FAT\n"
                             "-> 3         .con    0\n"
                             "   4         .con    0\n"
                             "   5         .con    0, 0\n"
                             "   6         .section code\n"
                             "   7 main:   distog\n"
                             "0x0000 at sleep.s:3\n";

// The stop at breakpoint 1, at main.
const std::string mainHit = "program hit breakpoint 1\n"
                            "    3         .con    0\n"
                            "    4         .con    0\n"
                            "    5         .con    0, 0\n"
                            "    6         .section code\n"
                            "->  7 main:   distog\n"
                            "    8         powoff\n"
                            "    9         nop\n"
                            "   10         goto    main\n"
                            "0x0004 in main() at sleep.s:7\n";

// Each step over the power-off, as a console command and its MI form.
struct SleepStep {
  std::string console;
  std::string mi;
};
const SleepStep sleepSteps[] = {{"next", "-exec-next"},
                                {"step", "-exec-step"},
                                {"stepi", "-exec-step-instruction"},
                                {"nexti", "-exec-next-instruction"}};

// Stopped at the power-off by `stepi` from main.
const std::vector<std::string> atThePowerOff = {"break main", "run", "stepi"};

// By -e lines, and from a breakpoint's list at the power-off: the step's
// stop once, the next line answered, and a script's continue that sleeps
// on until its key wakes the calculator, which goes round to main.
TEST_F(StepEnds, AStepOverThePowerOffEndsWhereTheCalculatorWakes) {
  for (const SleepStep& step : sleepSteps) {
    SCOPED_TRACE(step.console);
    std::vector<std::string> commands = atThePowerOff;
    commands.insert(commands.end(), {step.console, "echo S1\\n", "source " + program("wake.lua")});
    const ScratchDirectory home("step-ends-home");
    const std::vector<std::string> answers = batchAnswers(home, program("sleep.elf"), commands);
    ASSERT_EQ(answers.size(), commands.size());
    EXPECT_EQ(answers[3], wakeStop);
    EXPECT_EQ(answers[4], "S1\n");
    EXPECT_EQ(answers[5], mainHit);
  }
  for (const SleepStep& step : sleepSteps) {
    SCOPED_TRACE("a list's " + step.console);
    const std::vector<std::string> commands = {"break *0x0005", "commands 1", step.console,
                                               "end",           "run",        "echo S1\\n"};
    const ScratchDirectory home("step-ends-home");
    const std::vector<std::string> answers = batchAnswers(home, program("sleep.elf"), commands);
    ASSERT_EQ(answers.size(), commands.size());
    EXPECT_EQ(answers[4], "running\nprogram hit breakpoint 1\n"
                          "    4         .con    0\n"
                          "    5         .con    0, 0\n"
                          "    6         .section code\n"
                          "    7 main:   distog\n"
                          "->  8         powoff\n"
                          "    9         nop\n"
                          "   10         goto    main\n"
                          "0x0005 in main() at sleep.s:8\n" +
                              wakeStop);
    EXPECT_EQ(answers[5], "S1\n");
  }
}

// A counted step over the power-off ends where the calculator wakes, with
// its count left, by -e lines: pc is 0 there, and the next line is read.
TEST_F(StepEnds, ACountedStepOverThePowerOffEndsWhereTheCalculatorWakes) {
  for (const char* step : {"stepi 3", "next 2", "nexti 4"}) {
    SCOPED_TRACE(step);
    const ScratchDirectory home("step-ends-home");
    const std::vector<std::string> commands = {"break sleep.s:8", "run", step, "print $pc",
                                               "echo S1\\n"};
    const std::vector<std::string> answers = batchAnswers(home, program("sleep.elf"), commands);
    ASSERT_EQ(answers.size(), commands.size());
    EXPECT_EQ(answers[2], wakeStop);
    EXPECT_EQ(answers[3], "(void*) $1 = 0x0000\n");
    EXPECT_EQ(answers[4], "S1\n");
  }
}

// A web key after a step over the power-off, piped into the console and
// in the MI: the stop is told once, the lines after it are answered, the
// key wakes nothing, and -thread-info says stopped before and after it;
// a continue lets the calculator sleep on until a second key wakes it,
// which runs the program round to main.
TEST_F(StepEnds, AKeyAfterAStepOverThePowerOffWakesNothingUntilTheProgramIsResumed) {
  for (const SleepStep& step : sleepSteps) {
    SCOPED_TRACE(step.console);
    const std::uint16_t port = freeLoopbackPort();
    const auto key = [port](int) {
      EXPECT_TRUE(pressFrontEndKey(port, 0xc3, std::chrono::milliseconds(100)));
    };
    const std::chrono::milliseconds pause{700};
    {
      SCOPED_TRACE("piped console");
      const ScratchDirectory home("step-ends-home");
      std::vector<InputLine> lines;
      for (const std::string& command : atThePowerOff)
        lines.push_back({command});
      lines.push_back({step.console});
      lines.push_back({"echo S1\\n"});
      lines.push_back({.line = "", .awaited = "S1\n", .action = key});
      lines.push_back({.line = "echo S2\\n", .pause = pause});
      lines.push_back({"continue"});
      lines.push_back({.line = "", .awaited = "running\n", .pause = pause, .action = key});
      lines.push_back({"quit", "0x0004 in main() at sleep.s:7"});
      const Outcome session = runPaced(
          {.home = home, .args = {"--nx", program("sleep.elf")}, .input = lines, .port = port});
      EXPECT_EQ(session.status, 0) << session.err;
      EXPECT_TRUE(session.out.ends_with(wakeStop + "S1\nS2\nrunning\n" + mainHit)) << session.out;
      EXPECT_EQ(occurrences(session.out, "0x0000 at sleep.s:3"), 1U) << session.out;
    }
    {
      SCOPED_TRACE("MI");
      const ScratchDirectory home("step-ends-home");
      const std::vector<InputLine> lines = {
          {"-break-insert main"},
          {"-exec-run"},
          {"-exec-step-instruction", "*stopped"},
          {step.mi, "*stopped"},
          {"1-thread-info", "*stopped"},
          {.line = "", .awaited = "1^done", .action = key},
          {.line = "2-thread-info", .pause = pause},
          {"-exec-continue", "2^done"},
          {.line = "", .awaited = "^running", .pause = pause, .action = key},
          {"-gdb-exit", "*stopped"}};
      const Outcome session =
          runPaced({.home = home,
                    .args = {"-i", "mi", "--nx", "--silent", program("sleep.elf")},
                    .input = lines,
                    .port = port});
      EXPECT_EQ(session.status, 0) << session.err;
      EXPECT_EQ(occurrences(session.out, "*stopped"), 4U) << session.out;
      const std::string stop = recordFromEnd(session.out, "*stopped", 1);
      EXPECT_TRUE(stop.starts_with("*stopped,reason=\"end-stepping-range\",frame={level=\"0\","
                                   "addr=\"0x0000\""))
          << session.out;
      for (const char* token : {"1^", "2^"})
        EXPECT_NE(recordFromEnd(session.out, token).find("state=\"stopped\""), std::string::npos)
            << token << session.out;
      EXPECT_TRUE(recordFromEnd(session.out, "*stopped")
                      .starts_with("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level="
                                   "\"0\",addr=\"0x0004\""))
          << session.out;
    }
  }
}

} // namespace
} // namespace step_ends_test
} // namespace vornale::e2e
