// tavrel's front ends on the demo's program: the lines after a script that
// ran the program are answered, the commands that a stop queues (the
// displays) run before the next start-up line, a log never replaces a file
// of the session, and the machine interface answers in input order.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace console_program_runs_test {
namespace {

const std::string banner = "Vornale debugger for Hewlett-Packard Nut\n";

// The demo built as `make demo-tavrel` builds it, in the home directory,
// with a script that runs the program and prints the class of the answer.
class DemoSession : public ::testing::Test {
protected:
  void SetUp() override {
    const ScratchDirectory& dir = home_.home();
    program_ = buildDemoProgram(dir);
    dir.write("run.lua", "local db = require \"db\"\nprint(db:run().class)\n");
  }

  Outcome run(std::vector<std::string> args, const std::string& input = "") const {
    args.push_back(program_);
    return home_.run(tavrelRun(std::move(args), input));
  }

  // A session whose lines are written as the output asks for them.
  Outcome paced(std::vector<std::string> args, std::vector<InputLine> input) const {
    args.push_back(program_);
    return runPaced({home_.home(), std::move(args), std::move(input)});
  }

  TavrelHome home_;
  std::string program_;
};

// The processor time the process has used so far, in clock ticks: user
// and system time from /proc, the 14th and 15th fields of its stat line
// (the second field, the command name in parentheses, may hold blanks).
long cpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field)
    fields >> skipped;
  long user = 0;
  long system = 0;
  fields >> user >> system;
  return user + system;
}

// In place of a line: the processor time the process uses over about a
// second, in seconds; a core that spins gives about 1.
InputLine cpuOverASecond(double& seconds) {
  return {.line = "", .action = [&seconds](int pid) {
            const long before = cpuTicks(pid);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            seconds = static_cast<double>(cpuTicks(pid) - before) /
                      static_cast<double>(sysconf(_SC_CLK_TCK));
          }};
}

// The script ends with the program running: the piped lines are answered
// and the end of input ends the session.
TEST_F(DemoSession, PipedLinesAfterAStartUpScriptsRunAreAnswered) {
  const Outcome outcome =
      run({"--nx", "--disable-web-server", "-e", "source run.lua"}, "print 1\nquit\n");
  EXPECT_NE(outcome.out.find("(int) $1 = 1\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const Outcome ended = run({"--nx", "--disable-web-server", "-e", "source run.lua"}, "print 1\n");
  EXPECT_NE(ended.out.find("(int) $1 = 1\n"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.status, 0) << ended.err;
}

// A script cannot take the name `quit`: the end of piped input and a typed
// quit both end the session.
TEST_F(DemoSession, AScriptsCommandCannotKeepTheSessionFromEnding) {
  home_.home().write("quit.lua", "local db = require \"db\"\n"
                                 "print(pcall(db.addCommand, db, \"quit\", "
                                 "function() print(\"not quitting\") end))\n");
  for (const std::string input : {"print 1\n", "print 1\nquit\nprint 2\n"}) {
    SCOPED_TRACE(input);
    const Outcome outcome = run({"--nx", "--disable-web-server", "-e", "source quit.lua"}, input);
    EXPECT_NE(
        outcome.out.find(
            "false\tError during function call: cannot add a console command named quit: it ends "
            "the session"),
        std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("(int) $1 = 1\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("not quitting"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("$2"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A script's own interrupt stops the program it let run, not the script:
// its later calls are answered, it sees the stop, and the lines after it
// are answered. The script interrupts once its subscription has seen the
// program run.
TEST_F(DemoSession, AScriptsOwnInterruptStopsTheProgram) {
  home_.home().write("interrupt.lua", awaitNotification +
                                          "print(db.miCommand(\"-exec-continue\").class)\n"
                                          "await('running')\n"
                                          "print(db.miCommand(\"-exec-interrupt\").class)\n"
                                          "print(await('stopped').value.reason)\n"
                                          "print(db.miCommand(\"-list-features\").class)\n");
  const Outcome outcome =
      run({"--nx", "--disable-web-server", "-e", "break bump", "-e", "run", "-e", "delete"},
          "source interrupt.lua\nprint 6*7\nquit\n");
  // The script's lines come in order; the console shows the stop too,
  // wherever it comes among them.
  std::size_t at = outcome.out.find("\ndelete\n");
  for (const char* line : {"\nrunning\n", "\ndone\n", "\nsignal-received\n", "\ndone\n"}) {
    at = at == std::string::npos ? at : outcome.out.find(line, at + 1);
    EXPECT_NE(at, std::string::npos) << line << outcome.out;
  }
  EXPECT_NE(outcome.out.find(" = 42\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("interrupted Lua instance"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A script that starts the program again while it runs gets the restart's
// own `running` notification, and its pause after it holds: count stays
// put and the step after it is taken. The restart is a second db:run() or
// a console run.
TEST_F(DemoSession, AScriptsPauseAfterItsRestartHolds) {
  for (const std::string restart : {"db:run()", "db:consoleCommand('run')"}) {
    SCOPED_TRACE(restart);
    home_.home().write("restart.lua",
                       awaitNotification +
                           "db:run()\n"
                           "await('running')\n" +
                           restart +
                           "\n"
                           "await('running')\n"
                           "print(db.miCommand(\"-exec-interrupt\").class)\n"
                           "print(await('stopped').value.reason)\n"
                           "local first = db:evaluateExpression('count').value\n"
                           "os.execute('sleep 0.5')\n"
                           "local second = db:evaluateExpression('count').value\n"
                           "print(first == second and 'held' or ('ran on ' .. first .. ' ' .. "
                           "second))\n"
                           "print(db.miCommand(\"-exec-next\").class)\n");
    const Outcome outcome = run({"--nx", "--disable-web-server"}, "source restart.lua\nquit\n");
    std::size_t at = 0;
    for (const char* line : {"\ndone\n", "\nsignal-received\n", "\nheld\n", "\nrunning\n"}) {
      at = at == std::string::npos ? at : outcome.out.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << outcome.out;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A typed script's run interrupted by the `interrupt` command: the stop is
// shown, and the line after it is answered.
TEST_F(DemoSession, TheLineAfterAnInterruptOfAScriptsRunIsAnswered) {
  const Outcome outcome =
      run({"--nx", "--disable-web-server"}, "source run.lua\ninterrupt\nprint 2\nquit\n");
  const std::size_t stop = outcome.out.find("program received signal SIGINT, interrupt\n");
  EXPECT_NE(stop, std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("(int) $1 = 2\n", stop), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A script's lines after its run has stopped at LOOP, where count is still
// 0: each call gives the answer of its own line, never the stop's text,
// which the console shows.
TEST_F(DemoSession, AScriptsLinesGetTheirOwnAnswersAfterItsStop) {
  struct Row {
    std::string line;
    std::string answer;
  };
  const std::vector<Row> rows{
      {"print count", "(unsigned char) $1 = 0"},
      {"print 6*7", "(int) $2 = 42"},
      {"info breakpoints", "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
                           "1        breakpoint      keep  y    no            0x0009      LOOP\n"
                           "         breakpoint already hit 1 time" +
                               std::string(37, ' ')},
      {"stepi", ""},
      {"print 1", "(int) $3 = 1"},
  };
  const ScratchDirectory& dir = home_.home();
  const std::string separator = "\n=====\n";
  std::string script = "local db = require \"db\"\n" + luaAwaitStop +
                       "db:consoleCommand('break LOOP')\n"
                       "db:consoleCommand('run')\n"
                       "awaitStop()\n"
                       "local out = io.open('" +
                       (dir / "answers.txt").string() + "', 'w')\n";
  for (const Row& row : rows)
    script += "out:write(db:consoleCommand('" + row.line + "'), '\\n=====\\n')\n";
  dir.write("lines.lua", script + "out:close()\n");
  const Outcome outcome =
      run({"--batch", "--nx", "--disable-web-server", "-e", "source lines.lua"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("program hit breakpoint 1\n"), std::string::npos) << outcome.out;
  const std::string answers = dir.read("answers.txt");
  std::size_t at = 0;
  for (const Row& row : rows) {
    const std::size_t end = answers.find(separator, at);
    ASSERT_NE(end, std::string::npos) << row.line << " in\n" << answers;
    EXPECT_EQ(answers.substr(at, end - at), row.answer) << row.line;
    at = end + separator.size();
  }
  EXPECT_EQ(at, answers.size()) << answers;
}

// The console shows the stop of a run that a start-up script started,
// whether through the machine interface's functions or a console line,
// before it answers the piped line after the script.
TEST_F(DemoSession, TheConsoleShowsTheStopOfAScriptsRun) {
  for (const std::string& start : {std::string("db:breakInsert('LOOP')\ndb:run()\n"),
                                   std::string("db:consoleCommand('break LOOP')\n"
                                               "db:consoleCommand('run')\n")}) {
    home_.home().write("stop.lua",
                       "local db = require \"db\"\n" + luaAwaitStop + start + "awaitStop()\n");
    const Outcome outcome =
        run({"--nx", "--disable-web-server", "-e", "source stop.lua"}, "print $pc\nquit\n");
    const std::size_t hit = outcome.out.find("program hit breakpoint 1\n");
    const std::size_t where = outcome.out.find("0x0009 in LOOP() at demo.s:28\n");
    const std::size_t pc = outcome.out.find("= 0x0009\n");
    ASSERT_NE(hit, std::string::npos) << start << outcome.out;
    ASSERT_NE(where, std::string::npos) << start << outcome.out;
    ASSERT_NE(pc, std::string::npos) << start << outcome.out;
    EXPECT_LT(hit, where) << outcome.out;
    EXPECT_LT(where, pc) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// The stop of a script's run shows its displays and runs its breakpoint's
// list at that stop, before the script's next call is taken: the list's
// backtrace is that of the stop, and the step the script asks for comes
// after both, with the session's other work beside it.
TEST_F(DemoSession, AScriptsNextCallComesAfterTheActionsOfItsRunsStop) {
  home_.home().write("steps.lua", "local db = require \"db\"\n" + luaAwaitStop +
                                      "db:consoleCommand('run')\nawaitStop()\n"
                                      "db:consoleCommand('stepi')\nawaitStop()\n");
  const BusyThreads busy(3);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome =
        run({"--nx", "--disable-web-server"}, "break bump\ncommands 1\necho <list>\\n\nbt\nend\n"
                                              "display count\nsource steps.lua\nquit\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string& out = outcome.out;
    const std::size_t hit = out.find("0x000c in bump() at demo.s:32\n");
    const std::size_t shown = out.find("1: count = 0\n", hit);
    const std::size_t list = out.find("<list>\n", hit);
    const std::size_t trace = out.find("#0 0x000c in bump() at demo.s:32\n", list);
    const std::size_t stepped = out.find("0x000e in bump() at demo.s:33\n", hit);
    ASSERT_NE(hit, std::string::npos) << out;
    ASSERT_NE(stepped, std::string::npos) << out;
    EXPECT_LT(shown, list) << out;
    EXPECT_LT(list, trace) << out;
    EXPECT_LT(trace, stepped) << out;
  }
}

// A stop that comes while the console waits for the next line (of a run
// that a script started and left running) shows its displays and runs its
// list at once: the kernel holds every later command until they have run,
// the web front end's too, so they must not wait for a line. The session
// is ended only once the list has shown.
TEST_F(DemoSession, TheActionsOfAStopThatComesWhileTheConsoleWaitsForALineRunAtOnce) {
  home_.home().write("leaves.lua", "local db = require \"db\"\ndb:consoleCommand('run')\n");
  const Outcome outcome = paced({"--nx"}, {{"break bump"},
                                           {"commands 1"},
                                           {"echo <list>\\n"},
                                           {"end"},
                                           {"display count"},
                                           {"source leaves.lua"},
                                           {"quit", "<list>\n"}});
  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  const std::size_t hit = outcome.out.find("0x000c in bump() at demo.s:32\n");
  const std::size_t shown = outcome.out.find("1: count = 0\n", hit);
  ASSERT_NE(hit, std::string::npos) << outcome.out;
  EXPECT_LT(shown, outcome.out.find("<list>\n", hit)) << outcome.out;
}

// The breakpoint, display and disassembly commands in the forms that
// docs/tavrel.md gives, one after the other: each line with what it
// answers, or the table it leaves, on standard output, and the console's
// refusal of a line on standard error. A new display takes one more than
// the highest number in use. In the demo main is word 4 (ldi takes two words), LOOP
// word 9 (gosub, two words, then goto, which is gonc) and bump word 12, up
// to its rtn at word 18; no function holds word 0x200, an empty word (nop).
TEST_F(DemoSession, TheDocumentedCommandFormsDoWhatTheySay) {
  struct Row {
    std::string line;
    std::string out;
    std::string err = {};
  };
  const std::string header = "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n";
  const auto row = [](const char* number, const char* enabled, const char* address,
                      const char* what) {
    return std::string(number) + "        breakpoint      keep  " + enabled + "    no            " +
           address + "      " + what + "\n";
  };
  const std::string displays = "Number  Enb Expression\n";
  const std::vector<Row> rows{
      {"disassemble 0x000b", "0x0009 LOOP         gosub   bump\n"
                             "0x000b              gonc    LOOP\n"},
      {"disassemble main", "0x0004 main         ldi     192\n"
                           "0x0006              dadd=c\n"
                           "0x0007              c=0     w\n"
                           "0x0008              data=c\n"},
      {"disassemble bump", "0x000c bump         ldi     192\n"
                           "0x000e              dadd=c\n"
                           "0x000f              c=data\n"
                           "0x0010              c=c+1   x\n"
                           "0x0011              data=c\n"
                           "0x0012              rtn\n"},
      {"disassemble 0x0200", "0x0200              nop\n"},
      {"disassemble 0x0009,+2", "0x0009 LOOP         gosub   bump\n"},
      {"disassemble 0x0009,+3", "0x0009 LOOP         gosub   bump\n"
                                "0x000b              gonc    LOOP\n"},
      {"disassemble 0x0009,+0", "the number of words to disassemble must be at least 1\n"},
      {"disassemble", "", "disassemble needs ADDRESS, FUNCTION, START,END or START,+LENGTH\n"},
      {"break LOOP", "breakpoint 1\n"},
      {"break main", "breakpoint 2\n"},
      {"break bump", "breakpoint 3\n"},
      {"disable 1 3", ""},
      {"info breakpoints", header + row("1", "n", "0x0009", "LOOP") +
                               row("2", "y", "0x0004", "main") + row("3", "n", "0x000c", "bump")},
      {"enable", ""},
      {"info breakpoints", header + row("1", "y", "0x0009", "LOOP") +
                               row("2", "y", "0x0004", "main") + row("3", "y", "0x000c", "bump")},
      {"disable", ""},
      {"enable 2", ""},
      {"delete 1 3", ""},
      {"info breakpoints", header + row("2", "y", "0x0004", "main")},
      {"delete", ""},
      {"info breakpoints", "no breakpoints\n"},
      {"display 1", "1: 1 = 1\n"},
      {"display 2", "2: 2 = 2\n"},
      {"display 3", "3: 3 = 3\n"},
      {"disable display 1 3", ""},
      {"info display", displays + "    1:   n  1\n    2:   y  2\n    3:   n  3\n"},
      {"disable display", ""},
      {"info display", displays + "    1:   n  1\n    2:   n  2\n    3:   n  3\n"},
      {"enable display", ""},
      {"info display", displays + "    1:   y  1\n    2:   y  2\n    3:   y  3\n"},
      {"undisplay 1 3", ""},
      {"info display", displays + "    2:   y  2\n"},
      {"display 4", "3: 4 = 4\n"},
      {"delete display", ""},
      {"info display", "no auto-display expressions\n"},
      {"display 5", "1: 5 = 5\n"},
      {"undisplay", ""},
      {"info display", "no auto-display expressions\n"},
  };
  std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
  std::vector<std::string> lines;
  std::string refusals;
  for (const Row& each : rows) {
    args.insert(args.end(), {"-e", each.line});
    lines.push_back(each.line);
    refusals += each.err;
  }
  const Outcome outcome = run(args);
  lines.push_back("quit");
  const std::vector<std::string> answers = answersByCommand(outcome.out, lines);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(answers[i], rows[i].out) << rows[i].line;
  EXPECT_EQ(outcome.err, refusals);
  EXPECT_EQ(outcome.status, 0);
}

// A display set at the breakpoint shows after the step, and the lines after
// it are answered as without it.
TEST_F(DemoSession, ADisplayShowsAfterTheStepAndTheLaterStartUpLinesAreAnswered) {
  const Outcome outcome =
      run({"--batch", "--nx", "--disable-web-server", "-e", "break LOOP", "-e", "run", "-e",
           "display count", "-e", "next", "-e", "bt", "-e", "print count"});
  // The demo's line 28 holds LOOP, and `next` steps over the call of bump
  // to line 29, which has added one to count.
  const std::size_t next = outcome.out.find("\nnext\n");
  ASSERT_NE(next, std::string::npos) << outcome.out;
  const std::string afterNext = outcome.out.substr(next);
  for (const char* shown : {"0x000b in LOOP() at demo.s:29\n1: count = 1\nbt\n",
                            "bt\n#0 0x000b in LOOP() at demo.s:29\nprint count\n",
                            "print count\n(unsigned char) $1 = 1\nquit\n"})
    EXPECT_NE(afterNext.find(shown), std::string::npos) << shown << "\n" << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// At LOOP, a display whose expression does not type-check answers why and
// is not created; one that the evaluator refuses is created as GDB creates
// it and shows the evaluator's reason in place of its value; one that can
// be evaluated shows its value. Each is listed when created.
TEST_F(DemoSession, ADisplayThatCannotBeEvaluatedShowsWhyAndOneThatCannotBeTypedIsNotCreated) {
  struct Row {
    std::string display;
    std::string answer;
    std::string table;
  };
  const Row rows[] = {
      {"display nosuch", "unknown symbol: nosuch\n", "no auto-display expressions\n"},
      {"display 1/0", "1: 1/0 = <error: division by zero>\n",
       "Number  Enb Expression\n    1:   y  1/0\n"},
      {"display count", "1: count = 0\n", "Number  Enb Expression\n    1:   y  count\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.display);
    const std::vector<std::string> lines{"break LOOP", "run", row.display, "info display", "quit"};
    const Outcome outcome = run({"--batch", "--nx", "--disable-web-server", "-e", lines[0], "-e",
                                 lines[1], "-e", lines[2], "-e", lines[3]});
    const std::vector<std::string> answers = answersByCommand(outcome.out, lines);
    EXPECT_EQ(answers[2], row.answer) << outcome.out;
    EXPECT_EQ(answers[3], row.table) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A display whose expression fails, made before the program runs and after
// it stopped, shows at each stop with the evaluator's reason; made before
// the program runs, one that needs no program shows at once, as GDB shows
// it, and one that reads the program's memory waits for the first stop;
// display numbers that name no display are told, and the others still act.
// In the demo LOOP is line 28 and bump line 32 of demo.s.
TEST_F(DemoSession, AFailingDisplayShowsItsErrorAtEachStopAndAMissingNumberIsTold) {
  struct Row {
    std::string line;
    std::string out;
  };
  const std::string loopStop = "0x0009 in LOOP() at demo.s:28\n";
  const std::string bumpStop = "0x000c in bump() at demo.s:32\n";
  const std::string first = "1: 1/0 = <error: division by zero>\n";
  const std::string third = "3: count/0 = <error: division by zero>\n";
  const Row rows[] = {
      {"display 1/0", first},
      {"display count", "display 2: count, shown at each stop once the program runs\n"},
      {"break LOOP", "breakpoint 1\n"},
      {"break bump", "breakpoint 2\n"},
      {"run", loopStop + first + "2: count = 0\n"},
      {"display count/0", third},
      {"continue", bumpStop + first + "2: count = 0\n" + third},
      {"undisplay 7", "no display number 7\n"},
      {"disable display 1 8", "no display number 8\n"},
      {"enable display 9 9", "no display number 9\n"},
      {"continue", loopStop + "2: count = 1\n" + third},
      {"delete display 7 1", "no display number 7\n"},
      {"info display", "Number  Enb Expression\n    2:   y  count\n    3:   y  count/0\n"},
  };
  std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    args.insert(args.end(), {"-e", row.line});
    lines.push_back(row.line);
  }
  const Outcome outcome = run(args);
  lines.push_back("quit");
  const std::vector<std::string> answers = answersByCommand(outcome.out, lines);
  ASSERT_EQ(answers.size(), lines.size()) << outcome.out;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string& expected = rows[i].out;
    // A stop's answer begins with the lines of the source around it.
    if (rows[i].line == "run" || rows[i].line == "continue")
      EXPECT_TRUE(answers[i].ends_with(expected)) << rows[i].line << "\n" << answers[i];
    else
      EXPECT_EQ(answers[i], expected) << rows[i].line;
  }
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

// A log that names a file of the session is refused before anything is
// written, with and without overwriting: from the start, the session does
// not begin; at run time, logging stays off and the session goes on. A
// program or module loaded during the session is one of its files too.
TEST_F(DemoSession, ALogThatIsTheProgramAModuleOrTheStateFileIsRefused) {
  const ScratchDirectory& dir = home_.home();
  dir.write("hp41.state", "the state\n");
  dir.write("later.elf", dir.read("demo.elf"));
  dir.write("later.mod", dir.read("demo.mod"));
  // The program is given by its full path, the module as named here; the
  // state file and what is loaded later are named by their full paths.
  struct Row {
    std::string log;
    std::string what;
    std::string given;
    bool atRunTime;
    // Run before the log is set: the command-line program replaced by
    // another, or dropped for the same code as a module of its own.
    std::vector<std::string> load = {};
  };
  for (const Row& row :
       {Row{"demo.elf", "the program", program_, false},
        Row{"demo.mod", "the module file", "demo.mod", false},
        Row{"hp41.state", "the state file", (dir / "hp41.state").string(), false},
        Row{"demo.elf", "the program", program_, true},
        Row{"later.elf", "the program", (dir / "later.elf").string(), true, {"file later.elf"}},
        Row{"later.mod",
            "the module file",
            (dir / "later.mod").string(),
            true,
            {"file", "module insert later.mod"}}})
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(row.log + (row.atRunTime ? " at run time" : " from the start") +
                   (overwrite ? ", overwritten" : ""));
      const std::string before = dir.read(row.log);
      ASSERT_FALSE(before.empty());
      std::vector<std::string> args{"--batch", "--nx", "--disable-web-server"};
      // A session that runs loads the program's own module, saves its state
      // elsewhere than into the file that is no state, and names the log by
      // its full path, as the setting holds it.
      if (row.atRunTime) {
        args.insert(args.end(), {"--save-state", "run.state"});
        for (const std::string& load : row.load)
          args.insert(args.end(), {"-e", load});
        args.insert(args.end(), {"-e", "set logging file " + row.log, "-e",
                                 std::string("set logging overwrite ") + (overwrite ? "on" : "off"),
                                 "-e", "set logging on"});
      } else
        args.insert(args.end(), {"--load-module", "demo.mod", "--save-state", "hp41.state",
                                 "--logging-to-file", row.log});
      if (overwrite && !row.atRunTime)
        args.push_back("--logging-overwrite");
      // LOOP's address: the module of the dropped program has no symbols.
      args.insert(args.end(), {"-e", "break *9", "-e", "run"});
      const Outcome outcome = run(args);
      const std::string log = row.atRunTime ? (dir / row.log).string() : row.log;
      const std::string refusal =
          "log file `" + log + "' would overwrite " + row.what + " `" + row.given + "'\n";
      if (row.atRunTime) {
        EXPECT_NE(outcome.out.find("\nfailed to start logging: " + refusal), std::string::npos)
            << outcome.out;
        EXPECT_NE(outcome.out.find("program hit breakpoint 1"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
      } else {
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "fatal error: " + refusal);
        EXPECT_EQ(outcome.status, 1);
      }
      EXPECT_EQ(dir.read(row.log), before);
    }
}

// A log named as the state file is refused whether the state file exists
// yet or not, however the name is spelled (through a link to it too): both
// names are taken from the directory the session starts in. The refused
// session writes neither file.
TEST_F(DemoSession, ALogNamedAsTheStateFileIsRefusedWhetherItExistsOrNot) {
  const ScratchDirectory& dir = home_.home();
  const std::string state = (dir / "s.state").string();
  std::filesystem::create_symlink("s.state", dir / "link");
  for (const bool exists : {false, true})
    for (const std::string& log : {std::string("s.state"), std::string("./s.state"),
                                   std::string("d/../s.state"), state, std::string("link")}) {
      SCOPED_TRACE(log + (exists ? ", the state file exists" : ", no state file yet"));
      std::filesystem::remove(state);
      if (exists)
        dir.write("s.state", "the state\n");
      const Outcome outcome =
          run({"--batch", "--nx", "--disable-web-server", "--save-state", "s.state",
               "--logging-enable", "--logging-to-file", log, "-e", "echo marker\n"});
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, "fatal error: log file `" + log +
                                 "' would overwrite the state file `" + state + "'\n");
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(std::filesystem::exists(state), exists);
      if (exists) {
        EXPECT_EQ(dir.read("s.state"), "the state\n");
      }
    }
}

// A log that cannot be opened is the error of the line that starts it,
// under that line's token, and logging stays off for every line after it,
// set through -gdb-set and through the console alike, with the lines
// written in one go as a client writes them; at the console the line tells
// the failure and show says off.
TEST_F(DemoSession, ALogThatCannotBeOpenedIsTheLinesErrorAndLoggingStaysOff) {
  const std::string log = (home_.home() / "nosuch-dir" / "x.log").string();
  const std::string failure =
      "failed to start logging: " + log + ": openFile: does not exist (No such file or directory)";
  for (const std::string on :
       {"2-gdb-set logging on", "2-interpreter-exec console \"set logging on\""})
    for (int repeat = 0; repeat < 10; ++repeat) {
      SCOPED_TRACE(on + ", run " + std::to_string(repeat));
      const Outcome outcome = run({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                                  "1-gdb-set logging file nosuch-dir/x.log\n" + on +
                                      "\n3-gdb-show logging\n"
                                      "4-interpreter-exec console \"show logging\"\n"
                                      "5-data-evaluate-expression 6*7\n7-gdb-exit\n");
      EXPECT_NE(outcome.out.find("\n2^error,msg=\"" + failure + "\"\n"), std::string::npos)
          << outcome.out;
      EXPECT_EQ(outcome.out.find("2^done"), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("\n3^done,value=\"off\"\n"), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("~\"logging is currently off\\n"), std::string::npos)
          << outcome.out;
      EXPECT_NE(outcome.out.find("\n5^done,value=\"42\"\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
  const Outcome console =
      run({"--batch", "--nx", "--disable-web-server", "-e", "set logging file nosuch-dir/x.log",
           "-e", "set logging on", "-e", "show logging"});
  EXPECT_NE(console.out.find("\n" + failure + "\n"), std::string::npos) << console.out;
  EXPECT_EQ(console.out.find("start logging to"), std::string::npos) << console.out;
  EXPECT_NE(console.out.find("logging is currently off"), std::string::npos) << console.out;
  EXPECT_EQ(console.status, 0) << console.err;
  EXPECT_FALSE(std::filesystem::exists(home_.home() / "nosuch-dir"));
}

// A log that cannot be written (a full disk) ends logging, not the session:
// the failure is told once, the lines after it are answered as before, and
// logging, off again, can be turned on anew.
TEST_F(DemoSession, AFailedLogWriteEndsLoggingAndTheSessionGoesOn) {
  const std::string failure = "failed to write log file /dev/full: ";
  const struct {
    const char* row;
    std::vector<std::string> args;
  } cases[] = {
      {"set at run time",
       {"-e", "set logging file /dev/full", "-e", "set logging on", "-e", "break bump", "-e",
        "run"}},
      {"from the start",
       {"--logging-enable", "--logging-to-file", "/dev/full", "-e", "break bump", "-e", "run"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.row);
    std::vector<std::string> args{"--nx", "--disable-web-server", "--save-state", "run.state"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Outcome outcome = run(args, "print count\nprint 6*7\nshow logging\nquit\n");
    const std::size_t told = outcome.err.find(failure);
    EXPECT_NE(told, std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(failure, told + 1), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("program hit breakpoint 1"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(" = 42\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("logging is currently off"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
  // Through the machine interface, once the failure has come (it comes
  // with the first text after the start, its message): -gdb-show and the
  // console's show say off, and the kernel's taking logging off answers
  // no line of the client's, so that every result record has its token.
  SCOPED_TRACE("through the machine interface");
  const Outcome outcome = paced({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                                {{"1-gdb-set logging file /dev/full"},
                                 {"2-gdb-set logging on", "1^done"},
                                 {"3-data-evaluate-expression 6*7", "start logging to"},
                                 {"4-gdb-show logging", "3^done"},
                                 {"5-interpreter-exec console \"show logging\"", "4^done"},
                                 {"6-gdb-exit", "5^done"}});
  EXPECT_EQ(occurrences(outcome.err, failure), 1u) << outcome.err;
  EXPECT_NE(outcome.out.find("\n3^done,value=\"42\"\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n4^done,value=\"off\"\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("~\"logging is currently off\\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("\n^"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A line that the machine interface refuses by itself is answered in its
// turn, after the lines before it, with and without tokens.
TEST_F(DemoSession, AnMIRefusalIsAnsweredAfterTheLinesBeforeIt) {
  std::string sum = "1";
  for (int term = 1; term < 2000; ++term)
    sum += "+1";
  for (const std::string& token : {std::string(), std::string("1")}) {
    const std::string second = token.empty() ? "" : "2";
    const Outcome outcome = run({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                                token + "-data-evaluate-expression " + sum + "\n" + second +
                                    "-no-such-command\n-gdb-exit\n");
    const std::size_t done = outcome.out.find(token + "^done,value=\"2000\"\n");
    const std::size_t refused = outcome.out.find(second + "^error,msg=");
    ASSERT_NE(done, std::string::npos) << outcome.out;
    ASSERT_NE(refused, std::string::npos) << outcome.out;
    EXPECT_LT(done, refused) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// Every MI line runs once the line before it is answered, also when a
// client writes its lines in one go (as IDEs queue them) or they come from
// -e options: a sourcing line is answered when its script has ended, so
// the line after it finds the command the script added, is answered after
// it, and runs the program with the script's breakpoint planted. Only an
// interrupt reaches a script that runs: it ends the script, and the line
// after it runs once the script has ended. Each session is repeated.
TEST_F(DemoSession, MILinesRunInTheirOrderWhenWrittenInOneGo) {
  const ScratchDirectory& home = home_.home();
  home.write("cmd.lua", "local db = require \"db\"\n"
                        "os.execute('sleep 0.3')\n"
                        "db:addCommand('hello', function () print('hi') end)\n");
  home.write("slow.lua", "os.execute('sleep 1')\nprint('slept')\n");
  home.write("bp.lua", "local db = require \"db\"\n"
                       "os.execute('sleep 0.3')\n"
                       "db:consoleCommand('break bump')\n");
  home.write("loop.lua", "print('looping') io.stdout:flush()\nwhile true do end\n");
  const std::vector<std::string> mi{"-i", "mi", "--nx", "--disable-web-server", "--silent"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const InputLine stopped{"3-gdb-exit", "*stopped"};
  const struct {
    std::string what;
    std::vector<std::string> args;
    std::vector<InputLine> input;
    // Each in order, after the one before.
    std::vector<std::string> answers;
  } rows[] = {
      {"the added command",
       mi,
       {{"5-interpreter-exec console \"source cmd.lua\""},
        {"6-interpreter-exec console \"hello\""},
        {"7-gdb-exit"}},
       {"(gdb) \n5^done\n(gdb) \n", "~\"hi\\n\"\n6^done\n(gdb) \n", "7^exit\n"}},
      {"the batch pair",
       with(mi, {"--batch", "-e", "source slow.lua", "-e", "print 1"}),
       {},
       {"(gdb) \n~\"slept\\n\"\n^done\n(gdb) \n", "~\"(int) $1 = 1\\n\"\n^done\n(gdb) \n",
        "^exit\n"}},
      {"a run after the script's breakpoint",
       mi,
       {{"1-interpreter-exec console \"source bp.lua\""}, {"2-exec-run"}, stopped},
       {"1^done\n(gdb) \n", "2^running\n", "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\"",
        "3^exit\n"}},
      {"an interrupt of a looping script",
       mi,
       {{"1-interpreter-exec console \"source loop.lua\""},
        {"2-exec-interrupt"},
        {"3-data-evaluate-expression 6*7"},
        {"4-gdb-exit"}},
       {"2^done\n(gdb) \n", "1^error,msg=\"interrupted Lua instance 1\"\n(gdb) \n",
        "3^done,value=\"42\"\n(gdb) \n", "4^exit\n"}},
  };
  for (const auto& row : rows)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      const Outcome outcome = paced(row.args, row.input);
      std::size_t at = 0;
      for (const std::string& answer : row.answers) {
        const std::size_t found = outcome.out.find(answer, at);
        ASSERT_NE(found, std::string::npos) << answer << "\n" << outcome.out << outcome.err;
        at = found + answer.size();
      }
      EXPECT_EQ(outcome.out.find("undefined command"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    }
}

// The console's print, whose expression may be left out, refuses an
// over-long or over-deep expression with the machine interface's texts.
TEST_F(DemoSession, PrintRefusesAnOversizedExpressionWithItsMessage) {
  std::string terms = "1";
  for (int term = 1; term < 2049; ++term)
    terms += "+1";
  const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  for (const std::string& command : {"print " + terms, "p " + deep, "print/x " + deep}) {
    const Outcome outcome = run({"--batch", "--nx", "--disable-web-server", "-e", command});
    EXPECT_EQ(outcome.err, command.find('(') == std::string::npos
                               ? "expression too long\n"
                               : "expression nested too deeply\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A code address past the processor's 16 bits is refused for a breakpoint,
// with the range, at the console, through the MI and from Lua; nothing is
// set, and no address is cut to another one (0x50000 is not the power-on
// address 0x0000, 0x50009 not LOOP's 0x0009: bank 5 is none of the
// processor's banks 1 to 4, which a number carries above its 16 bits as the
// MI writes banked addresses). The last address is taken.
TEST_F(DemoSession, ABreakpointPastTheCodeSpaceIsRefusedWithTheRange) {
  struct Row {
    std::string location;
    std::string refusal; // empty: accepted
  };
  const auto outside = [](const std::string& address) {
    return "cannot set a breakpoint at " + address + ": code addresses run from 0x0000 to 0xffff";
  };
  const std::vector<Row> rows = {
      {"*0xffff", ""},
      {"*0x50000", outside("0x50000")},
      {"*0x50009", outside("0x50009")},
      {"*0x1000000000009", outside("0x1000000000009")},
  };
  for (const Row& row : rows) {
    const Outcome console =
        run({"--batch", "--nx", "--disable-web-server", "-e", "break " + row.location, "-e",
             "tbreak " + row.location, "-e", "info breakpoints"});
    EXPECT_EQ(console.status, 0) << console.err;
    if (row.refusal.empty()) {
      EXPECT_NE(console.out.find("1        breakpoint      keep  y    no            0xffff      "
                                 "*0xffff\n"),
                std::string::npos)
          << console.out;
    } else {
      const std::string refused = row.refusal + "\n";
      EXPECT_NE(console.out.find("break " + row.location + "\n" + refused + "tbreak " +
                                 row.location + "\n" + refused +
                                 "info breakpoints\nno breakpoints\n"),
                std::string::npos)
          << console.out;
    }

    const Outcome mi = run({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                           "-break-insert " + row.location + "\n-break-insert -f " + row.location +
                               "\n-break-list\n-gdb-exit\n");
    EXPECT_EQ(mi.status, 0) << mi.err;
    if (row.refusal.empty()) {
      EXPECT_NE(mi.out.find("^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\","
                            "enabled=\"y\",addr=\"0xffff\",times=\"0\","
                            "original-location=\"*0xffff\"}\n"),
                std::string::npos)
          << mi.out;
    } else {
      const std::string error = "^error,msg=\"" + row.refusal + "\"\n";
      const std::size_t first = mi.out.find(error);
      ASSERT_NE(first, std::string::npos) << mi.out;
      EXPECT_NE(mi.out.find(error, first + 1), std::string::npos) << mi.out;
      EXPECT_NE(mi.out.find("nr_rows=\"0\""), std::string::npos) << mi.out;
    }

    home_.home().write("insert.lua", "local db = require \"db\"\n"
                                     "print(pcall(function () return db:breakInsert(\"" +
                                         row.location + "\") ~= nil end))\n");
    const Outcome lua = run({"--batch", "--nx", "--disable-web-server", "-e", "source insert.lua"});
    EXPECT_EQ(lua.status, 0) << lua.err;
    const std::string answer = row.refusal.empty()
                                   ? "true\ttrue\n"
                                   : "false\tError during function call: " + row.refusal + "\n";
    EXPECT_NE(lua.out.find("source insert.lua\n" + answer), std::string::npos) << lua.out;
  }
  // Without a program as well: 0x50000 is not the power-on address.
  const Outcome bare = home_.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "-e",
                                            "break *0x50000", "-e", "info breakpoints"}));
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_NE(bare.out.find("break *0x50000\n" + outside("0x50000") +
                          "\ninfo breakpoints\nno breakpoints\n"),
            std::string::npos)
      << bare.out;
}

// A breakpoint function that says it runs, then never returns.
const std::string spinningBreakpoint = "local db = require \"db\"\n"
                                       "db:breakInsert('bump', function ()\n"
                                       "  print('in the function') io.stdout:flush()\n"
                                       "  while true do end\n"
                                       "end)\n";
const std::string stopAtBump = "0x000c in bump() at demo.s:32\n";

// The lines after `start` has left the program running into the spinning
// breakpoint function: a Ctrl-C once it runs, a line, a continue to the
// next hit and a second Ctrl-C there.
std::vector<InputLine> twoSpinningHits(const std::string& start) {
  return {{"source spin.lua"},
          {start},
          {.line = "", .awaited = "in the function\n", .interrupt = true},
          {"print 6*7", stopAtBump},
          {"continue", " = 42\n"},
          {.line = "", .awaited = "in the function\n", .interrupt = true},
          {"quit", stopAtBump}};
}

// Each Ctrl-C ended the function, each hit stopped the program there, the
// line between was answered, and no stop request was left to stop the
// continue at once.
void expectBothHitsInterrupted(const Outcome& outcome) {
  EXPECT_EQ(occurrences(outcome.out + outcome.err, "interrupted Lua instance 1"), 2u)
      << outcome.out << outcome.err;
  EXPECT_EQ(occurrences(outcome.out, "program hit breakpoint 1\n"), 2u) << outcome.out;
  EXPECT_NE(outcome.out.find("(int) $1 = 42\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("SIGINT"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Ctrl-C interrupts a breakpoint function that never returns, as it
// interrupts a script: the function fails, the program stops at the
// breakpoint and the next line is answered. The stop serves the Ctrl-C:
// continue runs on to the next hit.
TEST_F(DemoSession, CtrlCInterruptsABreakpointFunctionThatNeverReturns) {
  home_.home().write("spin.lua", spinningBreakpoint);
  expectBothHitsInterrupted(paced({"--nx", "--disable-web-server"}, twoSpinningHits("run")));
}

// The same with the program that a script left running while the console
// reads its lines: the Ctrl-C comes at the prompt, or just before it, as
// the script's line is answered. Stopped before the stop is asked for, the
// function would leave the request to stop the continue at once; taken
// for the script's, the Ctrl-C would lose the stop it brings. A few rounds,
// since where the key lands varies.
TEST_F(DemoSession, CtrlCInterruptsABreakpointFunctionOfAProgramThatAScriptLeftRunning) {
  home_.home().write("spin.lua", spinningBreakpoint);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    expectBothHitsInterrupted(
        paced({"--nx", "--disable-web-server"}, twoSpinningHits("source run.lua")));
  }
}

// The machine interface's interrupt ends such a function alike.
TEST_F(DemoSession, AnMIInterruptEndsABreakpointFunctionThatNeverReturns) {
  home_.home().write("spin.lua", spinningBreakpoint);
  const Outcome outcome = miSession(home_.home(), program_,
                                    {{"-interpreter-exec console \"source spin.lua\""},
                                     {"-exec-run"},
                                     {"-exec-interrupt", "in the function\\n"},
                                     {"-data-evaluate-expression 6*7", "*stopped"},
                                     {"-gdb-exit"}});
  EXPECT_NE(outcome.out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("^done,value=\"42\"\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The answer to a continue is out at once, also when the run then passes
// an ignored breakpoint again and again and so never stops by itself:
// "running" comes, then the Ctrl-C that ends the run, every time: one a
// while later, once the run is under way, and one the moment the continue
// is answered, before the calculator may have begun to run. The stop is
// shown and the next line is answered.
TEST_F(DemoSession, AContinuesAnswerIsOutAndACtrlCAfterItStopsTheRun) {
  for (const std::chrono::milliseconds pause :
       {std::chrono::milliseconds(200), std::chrono::milliseconds(0)}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("pause " + std::to_string(pause.count()) + " ms, round " +
                   std::to_string(round));
      const Outcome outcome =
          paced({"--nx", "--disable-web-server"},
                {{"break bump"},
                 {"run", "breakpoint 1\n"},
                 {"ignore 1 1000000", "program hit breakpoint 1"},
                 {"continue", "will ignore next 1000000 crossings of breakpoint 1\n"},
                 {.line = "", .awaited = "running\n", .pause = pause, .interrupt = true},
                 {"print 6*7", "program received signal SIGINT"},
                 {"quit", " = 42\n"}});
      EXPECT_EQ(occurrences(outcome.out, "running\n"), 2u) << outcome.out << outcome.err;
      EXPECT_EQ(occurrences(outcome.out, "program received signal SIGINT"), 1u)
          << outcome.out << outcome.err;
      EXPECT_NE(outcome.out.find("(int) $1 = 42\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    }
  }
}

// Ctrl-C stops a running program in a batch session as in a piped console:
// the stop is shown, the next line runs on the stopped program, an
// `interrupt` after it is answered, and the session ends after its last
// line, status 0. Each line after the Ctrl-C is written at once.
TEST_F(DemoSession, CtrlCStopsTheRunInABatchAsInAPipedConsole) {
  const InputLine interrupt{.line = "",
                            .awaited = "running\n",
                            .pause = std::chrono::milliseconds(200),
                            .interrupt = true};
  const std::vector<std::string> batch{"--batch", "--nx", "--disable-web-server"};
  const std::vector<std::string> piped{"--nx", "--disable-web-server"};
  const std::vector<std::string> stopAndAnswer{"running\n", "program received signal SIGINT",
                                               "(int) $1 = 42\n"};
  const std::vector<std::string> stopLineAndInterrupt{"running\n", "program received signal SIGINT",
                                                      "* 1 0x", "(int) $1 = 42\n"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      args.insert(args.end(), {"-e", line});
    return args;
  };
  const struct {
    std::string what;
    std::vector<std::string> args;
    std::vector<InputLine> input;
    std::vector<std::string> inOrder;
  } rows[] = {
      {"batch, Ctrl-C during run", with(batch, {"run", "print 6*7"}), {interrupt}, stopAndAnswer},
      {"batch, Ctrl-C, a line, then interrupt",
       with(batch, {"run", "info threads", "interrupt", "print 6*7"}),
       {interrupt},
       stopLineAndInterrupt},
      {"piped console, Ctrl-C during run",
       piped,
       {{"run"}, interrupt, {"print 6*7"}, {"quit"}},
       stopAndAnswer},
      {"piped console, Ctrl-C, a line, then interrupt",
       piped,
       {{"run"}, interrupt, {"info threads"}, {"interrupt"}, {"print 6*7"}, {"quit"}},
       stopLineAndInterrupt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Outcome outcome = paced(row.args, row.input);
    const std::string shown = outcome.out + outcome.err;
    std::size_t at = 0;
    for (const std::string& text : row.inOrder) {
      const std::size_t found = outcome.out.find(text, at);
      ASSERT_NE(found, std::string::npos) << text << "\n" << shown;
      at = found + text.size();
    }
    EXPECT_EQ(outcome.out.find("(running)"), std::string::npos) << shown;
    if (row.inOrder == stopLineAndInterrupt) {
      EXPECT_NE(shown.find("target already stopped"), std::string::npos) << shown;
    }
    EXPECT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
    EXPECT_EQ(outcome.status, 0) << shown;
  }
}

// A script that runs the program, says so, then never ends.
const std::string runningThenSpinning = "local db = require \"db\"\n"
                                        "db:run()\n"
                                        "print('spinning') io.stdout:flush()\n"
                                        "while true do end\n";

// Ctrl-C ends a script that has run the program, and the program runs on,
// as after a script that ran it and ended by itself: the next lines are
// read and answered meanwhile, the `interrupt` among them stops the
// program, and the session ends, in a batch as in a piped console. Beside
// busy threads, a few rounds: where the key lands varies.
TEST_F(DemoSession, AfterCtrlCEndsAScriptThatRanTheProgramTheNextLinesAreAnswered) {
  home_.home().write("runspin.lua", runningThenSpinning);
  const InputLine interrupt{.line = "", .awaited = "spinning\n", .interrupt = true};
  const struct {
    std::string what;
    std::vector<std::string> args;
    std::vector<InputLine> input;
  } rows[] = {
      {"batch",
       {"--batch", "--nx", "--disable-web-server", "-e", "source runspin.lua", "-e",
        "echo AFTER\\n", "-e", "interrupt", "-e", "print 6*7"},
       {interrupt}},
      {"piped console",
       {"--nx", "--disable-web-server"},
       {{"source runspin.lua"},
        interrupt,
        {"echo AFTER\\n"},
        {"interrupt"},
        {"print 6*7"},
        {"quit"}}},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      const Outcome outcome = paced(row.args, row.input);
      const std::string shown = outcome.out + outcome.err;
      EXPECT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      EXPECT_EQ(occurrences(shown, "interrupted Lua instance 1"), 1u) << shown;
      // The program ran on until the `interrupt` after AFTER stopped it.
      const std::size_t after = outcome.out.find("AFTER\n");
      ASSERT_NE(after, std::string::npos) << shown;
      EXPECT_EQ(occurrences(outcome.out, "program received signal SIGINT"), 1u) << shown;
      EXPECT_GT(outcome.out.find("program received signal SIGINT"), after) << shown;
      EXPECT_NE(outcome.out.find("(int) $1 = 42\n", after), std::string::npos) << shown;
      EXPECT_EQ(outcome.status, 0) << shown;
    }
}

// The lines that give breakpoint 1 at bump a list that runs the program
// on at each hit, then run it.
const std::vector<InputLine> listRunsOn = {{"break bump"}, {"commands 1"}, {"echo L\\n"},
                                           {"continue"},   {"end"},        {"run"}};
// The same with the stops not shown and nothing else in the list, which
// resumes with `continue` or with `run`: the program runs nearly all the
// time, and a hit may serve the interrupt.
const std::vector<InputLine> silentListRunsOn = {{"break bump"}, {"commands 1"}, {"silent"},
                                                 {"continue"},   {"end"},        {"run"}};
const std::vector<InputLine> silentListRunsAgain = {{"break bump"}, {"commands 1"}, {"silent"},
                                                    {"run"},        {"end"},        {"run"}};
// The list that echoes L and continues, the run started by an MI line.
const std::vector<InputLine> listRunsOnFromMI = {
    {"break bump"}, {"commands 1"}, {"echo L\\n"},
    {"continue"},   {"end"},        {"interpreter-exec mi \"-exec-run\""}};

// A Ctrl-C, or a typed interrupt in any spelling, while a breakpoint's
// list runs the program on and on (its stops shown or silent, the list
// resuming with `continue` or `run`, the run started by a console or an MI
// line) stops the program; that stop ends the list (no hit's list runs
// after it), the line written at once behind the interrupt is read and
// answered, and `quit` ends the session, piped, with the web server off and
// on, beside busy threads.
TEST_F(DemoSession, AnInterruptWhileAListRunsTheProgramOnEndsTheListAndTheConsoleReadsOn) {
  // The list runs on for a while first.
  const std::chrono::milliseconds pause{300};
  const InputLine ctrlC{.line = "", .awaited = "\nL\n", .pause = pause, .interrupt = true};
  const InputLine typed{"interrupt", "\nL\n", pause};
  // A silent list shows nothing: the interrupt comes a while after the run.
  const std::chrono::milliseconds silentPause{1000};
  const InputLine silentCtrlC{
      .line = "", .awaited = "running\n", .pause = silentPause, .interrupt = true};
  const InputLine silentTyped{"interrupt", "running\n", silentPause};
  // The interrupt through interpreter-exec, nested or not.
  const auto spelt = [&](std::string line) { return InputLine{std::move(line), "\nL\n", pause}; };
  const InputLine miInterrupt = spelt("interpreter-exec mi \"-exec-interrupt\"");
  const InputLine consoleInterrupt = spelt("interpreter-exec console interrupt");
  const InputLine nestedInterrupt =
      spelt("interpreter-exec console interpreter-exec mi \"-exec-interrupt --all\"");
  const InputLine silentNestedInterrupt{
      "interpreter-exec mi \"-interpreter-exec console interrupt\"", "running\n", silentPause};
  const std::vector<std::string> web{"--nx"};
  const std::vector<std::string> noWeb{"--nx", "--disable-web-server"};
  const struct {
    std::string what;
    std::vector<std::string> args;
    InputLine interrupt;
    const std::vector<InputLine>& list;
  } rows[] = {
      {"Ctrl-C", noWeb, ctrlC, listRunsOn},
      {"Ctrl-C, web server on", web, ctrlC, listRunsOn},
      {"typed interrupt", noWeb, typed, listRunsOn},
      {"typed interrupt, web server on", web, typed, listRunsOn},
      {"Ctrl-C, silent", noWeb, silentCtrlC, silentListRunsOn},
      {"typed interrupt, silent", noWeb, silentTyped, silentListRunsOn},
      {"Ctrl-C, silent, run", noWeb, silentCtrlC, silentListRunsAgain},
      {"typed interrupt, silent, run, web server on", web, silentTyped, silentListRunsAgain},
      {"Ctrl-C, an MI line's run, web server on", web, ctrlC, listRunsOnFromMI},
      {"typed interrupt, an MI line's run", noWeb, typed, listRunsOnFromMI},
      {"the MI's interrupt", noWeb, miInterrupt, listRunsOn},
      {"interpreter-exec console interrupt, web server on", web, consoleInterrupt, listRunsOn},
      {"the MI's interrupt nested, an MI line's run", noWeb, nestedInterrupt, listRunsOnFromMI},
      {"a console interrupt nested in MI, silent", noWeb, silentNestedInterrupt, silentListRunsOn},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::vector<InputLine> input = row.list;
      input.push_back(row.interrupt);
      input.push_back({"echo AFTER\\n"});
      input.push_back({"quit", "AFTER\n"});
      const Outcome outcome = paced(row.args, input);
      const std::string shown = outcome.out + outcome.err;
      ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      const std::size_t after = outcome.out.find("\nAFTER\n");
      ASSERT_NE(after, std::string::npos) << shown;
      EXPECT_EQ(occurrences(outcome.out, "AFTER\n"), 1u) << shown;
      EXPECT_EQ(outcome.out.find("Quit"), std::string::npos) << shown;
      EXPECT_EQ(outcome.status, 0) << shown;
      if (&row.list != &listRunsOn && &row.list != &listRunsOnFromMI)
        continue;
      // After the last list's line at most one stop, the interrupt's: a
      // SIGINT, or a hit that served it, whose list does not run; none when
      // the list's own stop was the last.
      const std::size_t lastList = outcome.out.rfind("\nL\n", after);
      ASSERT_NE(lastList, std::string::npos) << shown;
      const std::string tail = outcome.out.substr(lastList);
      EXPECT_LE(occurrences(tail, "program received signal SIGINT") +
                    occurrences(tail, "program hit breakpoint 1\n"),
                1u)
          << shown;
    }
}

// A console line's MI command that runs the program (`interpreter-exec mi
// "-exec-run"`, a continue or a step after a console run's stop) runs it
// as the line's own, piped and from `-e` in a batch: its MI records are
// printed, its stop's displays and list run as for a console `run` (a list
// that continues holds the next line until the stop that ends it), and the
// next line is answered once the program is at rest.
TEST_F(DemoSession, AConsoleLinesMIRunIsTheLinesOwn) {
  const std::string hit = "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\"";
  const std::string stepped = "*stopped,reason=\"end-stepping-range\"";
  const std::string miRun = "interpreter-exec mi \"-exec-run\"";
  const struct {
    std::string what;
    std::vector<std::string> lines;
    // Shown in this order, then the line D.
    std::vector<std::string> shown;
  } rows[] = {
      {"a run", {"break bump", miRun}, {"^running\n", hit}},
      {"a run under a token, an empty list",
       {"break bump", "commands 1", "end", "interpreter-exec mi \"7-exec-run\""},
       {"7^running\n", hit}},
      {"a run, a display and a list",
       {"break bump", "commands 1", "echo L\\n", "end", "display count", miRun},
       {"^running\n", hit, "\n1: count = 0\nL\n"}},
      {"a list that continues to the next stop",
       {"break bump if count < 2", "commands 1", "echo L\\n", "continue", "end",
        "break LOOP if count == 2", "display count", miRun},
       {hit, "\n1: count = 0\nL\nprogram hit breakpoint 1\n",
        "\n1: count = 1\nL\nprogram hit breakpoint 2\n", "\n1: count = 2\n"}},
      {"a continue after a console run",
       {"break bump", "commands 1", "echo L\\n", "end", "run",
        "interpreter-exec mi \"-exec-continue\""},
       {"\nL\n", "^running\n", hit, "\nL\n"}},
      {"a next",
       {"break bump", "run", "interpreter-exec mi \"-exec-next\""},
       {"^running\n", stepped}},
      {"a step under a token",
       {"break bump", "run", "interpreter-exec mi \"3-exec-step-instruction\""},
       {"3^running\n", stepped}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<InputLine> piped;
    for (const std::string& line : row.lines)
      piped.push_back({line});
    piped.insert(piped.end(), {{"echo D\\n"}, {"quit"}});
    std::vector<std::string> batch = row.lines;
    batch.emplace_back("echo D\\n");
    for (const Outcome& outcome : {paced({"--nx", "--disable-web-server"}, piped),
                                   batchSession(home_.home(), program_, batch)}) {
      const std::string shown = outcome.out + outcome.err;
      ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      std::size_t at = 0;
      for (const std::string& part : row.shown) {
        at = outcome.out.find(part, at);
        ASSERT_NE(at, std::string::npos) << part << "\n" << shown;
        at += part.size();
      }
      EXPECT_NE(("\n" + outcome.out.substr(at)).find("\nD\n"), std::string::npos) << shown;
      EXPECT_EQ(outcome.status, 0) << shown;
    }
  }
}

// A stop of a run that no console line started (a script's `db:run()`, a
// key that a script presses) whose list resumes the program leaves the
// console reading as before the stop: each later line is answered and
// `quit` ends the session, with the web server off and on, beside busy
// threads.
TEST_F(DemoSession, AListsResumeOfARunThatNoLineStartedLeavesTheConsoleReading) {
  const ScratchDirectory& dir = home_.home();
  dir.write("sleep.s", sleepingProgram);
  ASSERT_EQ(dir.run("gorvel", {"-g", "sleep.s"}).status, 0);
  ASSERT_EQ(dir.run("morkin", {"-g", "-o", "sleep", "sleep.o", "demo.scm", "demo.moddesc"}).status,
            0);
  dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
  dir.write("k.lua", "local db = require \"db\"\ndb:keyPress(0xc3, 100)\nprint(\"KDONE\")\n");
  const BusyThreads busy(3);
  for (const bool web : {false, true})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE((web ? "web server on, round " : "round ") + std::to_string(round));
      std::vector<std::string> args{"--nx"};
      if (!web)
        args.emplace_back("--disable-web-server");
      args.push_back((dir / "sleep").string());
      const Outcome outcome = runPaced({dir,
                                        args,
                                        {{"break *0x0000"},
                                         {"commands 1"},
                                         {"echo LIST\\n"},
                                         {"continue"},
                                         {"end"},
                                         {"source boot.lua"},
                                         {"echo A\\n", "LIST\n"},
                                         {"source k.lua", "A\n"},
                                         {"echo B\\n", "KDONE\n"},
                                         {"quit", "B\n"}}});
      const std::string shown = outcome.out + outcome.err;
      ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      EXPECT_NE(outcome.out.find("\nB\n", outcome.out.find("KDONE\n")), std::string::npos) << shown;
      EXPECT_EQ(outcome.status, 0) << shown;
    }
}

// The hit counts that `info breakpoints` shows, in order.
std::vector<std::string> hitCounts(const std::string& out) {
  std::vector<std::string> counts;
  for (std::size_t at = out.find("already hit "); at != std::string::npos;
       at = out.find("already hit ", at + 1))
    counts.push_back(out.substr(at, out.find(" times", at) - at));
  return counts;
}

// A typed `interrupt`, or a Ctrl-C, while a breakpoint's list resumes a run
// that no console line started (a script's `db:run()`, a key that wakes the
// program) stops the program as for a console line's run: the list ends
// (the two tables show the same hit count), the next line is read and
// `quit` ends the session, with the web server off and on, beside busy
// threads. A silent list's stop is shown too: the interrupt's stop, or the
// hit that served it, whose list does not run. So is the stop of a console
// `run` whose list a key from the web front end resumes, with a stand-in
// for the calculator's operating system as a module (it goes to light sleep
// and wakes at address 0 at each key) and the README's first module as the
// program: the interrupt comes at times that sweep the key's hold and the
// processor's going to sleep.
TEST_F(DemoSession, AnInterruptWhileAListResumesARunThatNoLineStartedStopsIt) {
  const ScratchDirectory& dir = home_.home();
  dir.write("boot.lua", "local db = require \"db\"\ndb:run()\nprint(\"RUNNING\")\n");
  dir.write("k.lua", "local db = require \"db\"\ndb:keyPress(0xc3, 100)\nprint(\"KDONE\")\n");
  dir.write("sleep.s", sleepingProgram);
  ASSERT_EQ(dir.run("gorvel", {"-g", "sleep.s"}).status, 0);
  ASSERT_EQ(dir.run("morkin", {"-g", "-o", "sleep", "sleep.o", "demo.scm", "demo.moddesc"}).status,
            0);
  ASSERT_EQ(dir.run("gorvel", {"-g", fixturePath("light_sleep_os/os.s")}).status, 0);
  ASSERT_EQ(dir.run("morkin", {"-g", "-o", "os", "os.o", "demo.scm", "demo.moddesc"}).status, 0);
  ASSERT_EQ(dir.run("gorvel", {checkoutPath("examples/morkin/hello.s")}).status, 0);
  ASSERT_EQ(dir.run("quenlo", {checkoutPath("examples/quenlo/hypot.rpn")}).status, 0);
  ASSERT_EQ(dir.run("morkin", {"hello.o", "hypot.o", checkoutPath("examples/morkin/hello.scm"),
                               checkoutPath("examples/morkin/hello.moddesc")})
                .status,
            0);
  const std::vector<std::string> demo{program_};
  const std::vector<std::string> sleeper{(dir / "sleep").string()};
  const std::vector<std::string> helloOnTheOS{"--load-module", (dir / "os.mod").string(),
                                              (dir / "hello.elf").string()};
  const std::chrono::milliseconds pause{500};
  const std::vector<InputLine> silentBump = {{"break bump"}, {"commands 1"}, {"silent"},
                                             {"continue"},   {"end"},        {"source boot.lua"}};
  const std::vector<InputLine> wakeList = {
      {"break *0x0000"}, {"commands 1"},      {"echo WAKE\\n"},        {"continue"},
      {"end"},           {"source boot.lua"}, {"echo A\\n", "WAKE\n"}, {"source k.lua", "A\n"}};
  // The typed line is read in its turn: the next one waits for the stop. A
  // Ctrl-C is taken at the console's next wait, which a line written at
  // once may come before: the next line waits a while.
  const InputLine typed{"interrupt", "", pause};
  const InputLine ctrlC{.line = "", .pause = pause, .interrupt = true};
  const InputLine afterTyped{"echo AFTER\\n", "program "};
  const InputLine afterCtrlC{"echo AFTER\\n", "", std::chrono::milliseconds(1500)};
  // The interrupt of a script's run waits for that run, and that of a key's
  // run for the key.
  InputLine typedAtRun = typed;
  typedAtRun.awaited = "RUNNING\n";
  InputLine ctrlCAtRun = ctrlC;
  ctrlCAtRun.awaited = "RUNNING\n";
  InputLine typedAtKey = typed;
  typedAtKey.awaited = "KDONE\n";
  InputLine ctrlCAtKey = ctrlC;
  ctrlCAtKey.awaited = "KDONE\n";
  // The web front end's key, once the run's first list has let the
  // program go to sleep (a key that comes while the debugger holds the
  // calculator is dropped): its wake's WAKE follows.
  std::uint16_t port = 0;
  const InputLine webKey{.line = "", .awaited = "WAKE\n", .pause = pause, .action = [&port](int) {
                           EXPECT_TRUE(
                               pressFrontEndKey(port, 0xc3, std::chrono::milliseconds(100)));
                         }};
  const std::vector<InputLine> webWakeList = {
      {"break *0x0000"}, {"commands 1"}, {"echo WAKE\\n"}, {"continue"}, {"end"}, {"run"}, webKey};
  InputLine typedAtWebKey = typed;
  typedAtWebKey.awaited = "WAKE\n";
  InputLine ctrlCAtWebKey = ctrlC;
  ctrlCAtWebKey.awaited = "WAKE\n";
  const std::chrono::milliseconds fixed{0};
  const std::chrono::milliseconds swept{30};
  const struct {
    std::string what;
    // The program, after the modules it loads.
    std::vector<std::string> program;
    std::vector<InputLine> before;
    InputLine interrupt;
    InputLine after;
    bool web;
    bool stopShown;
    // The interrupt's pause grows by this much each round, from none; none
    // keeps it as it is.
    std::chrono::milliseconds sweep;
  } rows[] = {
      {"typed, a script's run", demo, silentBump, typedAtRun, afterTyped, false, true, fixed},
      {"typed, a script's run, web server on", demo, silentBump, typedAtRun, afterTyped, true, true,
       fixed},
      {"Ctrl-C, a script's run", demo, silentBump, ctrlCAtRun, afterCtrlC, false, true, fixed},
      {"Ctrl-C, a script's run, web server on", demo, silentBump, ctrlCAtRun, afterCtrlC, true,
       true, fixed},
      {"typed, a key's run", sleeper, wakeList, typedAtKey, afterTyped, false, false, fixed},
      {"Ctrl-C, a key's run", sleeper, wakeList, ctrlCAtKey, afterCtrlC, false, false, fixed},
      {"typed, a console run that a web key resumes", helloOnTheOS, webWakeList, typedAtWebKey,
       afterTyped, true, true, swept},
      {"Ctrl-C, a console run that a web key resumes", helloOnTheOS, webWakeList, ctrlCAtWebKey,
       afterCtrlC, true, true, swept},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::vector<std::string> args{"--nx"};
      if (!row.web)
        args.emplace_back("--disable-web-server");
      args.insert(args.end(), row.program.begin(), row.program.end());
      InputLine interrupt = row.interrupt;
      if (row.sweep.count() != 0)
        interrupt.pause = row.sweep * round;
      std::vector<InputLine> input = row.before;
      input.insert(input.end(), {interrupt,
                                 row.after,
                                 {"info breakpoints", "AFTER\n"},
                                 {"info breakpoints", "already hit", pause},
                                 {"quit", "already hit"}});
      port = freeLoopbackPort();
      const Outcome outcome = runPaced({.home = dir, .args = args, .input = input, .port = port});
      const std::string shown = outcome.out + outcome.err;
      ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      EXPECT_EQ(occurrences(outcome.out, "\nAFTER\n"), 1u) << shown;
      const std::vector<std::string> counts = hitCounts(outcome.out);
      ASSERT_EQ(counts.size(), 2u) << shown;
      EXPECT_EQ(counts[0], counts[1]) << shown;
      const std::string before = outcome.out.substr(0, outcome.out.find("\nAFTER\n"));
      if (row.stopShown) {
        EXPECT_TRUE(before.find("program received signal SIGINT") != std::string::npos ||
                    before.find("program hit breakpoint 1\n") != std::string::npos)
            << shown;
      }
      EXPECT_EQ(outcome.status, 0) << shown;
    }
}

// An interrupt that comes while a silent list's `source` sleeps (the list
// sources a script that says so and sleeps 2 s, then continues) ends the
// script and the list: the program stays at its hit (the hit count stays
// 1, as both tables show), the interrupt's stop is told once, and the next
// line is read; typed or by Ctrl-C, under a script's run and under the
// console's own, whose list holds the next line. So it does when typed once
// the script that ran the program has ended after the hit, when the Ctrl-C
// comes as the list's script ends (a terminal's Ctrl-C reaches the whole
// process group: it kills the script's child at once), and when a script
// sourced meanwhile interrupts, by `-exec-interrupt` or the console's
// `interrupt`: the list's `continue` runs no more.
TEST_F(DemoSession, AnInterruptWhileAListsScriptSleepsEndsTheScriptAndTheList) {
  const ScratchDirectory& dir = home_.home();
  dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
  dir.write("late.lua", "local db = require \"db\"\ndb:run()\nos.execute(\"sleep 0.5\")\n");
  dir.write("slow.lua", "print(\"SLEEPING\")\nos.execute(\"sleep 2\")\n");
  dir.write("ending.lua", "print(\"ENDING\")\nos.execute(\"kill -INT $PPID\")\n");
  dir.write("intr.lua", "local db = require \"db\"\ndb.miCommand(\"-exec-interrupt\")\n");
  dir.write("intr2.lua", "local db = require \"db\"\ndb:consoleCommand(\"interrupt\")\n");
  const std::chrono::milliseconds pause{300};
  const InputLine typed{"interrupt", "SLEEPING", pause};
  const InputLine ctrlC{.line = "", .awaited = "SLEEPING", .pause = pause, .interrupt = true};
  const InputLine scriptsMI{"source intr.lua", "SLEEPING", pause};
  const InputLine scriptsConsole{"source intr2.lua", "SLEEPING", pause};
  const struct {
    std::string what;
    std::string run;
    std::vector<InputLine> interrupt;
    std::string script = "slow.lua";
  } rows[] = {
      {"typed, a script's run", "source boot.lua", {typed}},
      {"Ctrl-C, a script's run", "source boot.lua", {ctrlC}},
      {"typed, the console's run", "run", {typed}},
      {"Ctrl-C, the console's run", "run", {ctrlC}},
      {"typed, a script's run that ends after the hit", "source late.lua", {typed}},
      {"Ctrl-C as the list's script ends, a script's run", "source boot.lua", {}, "ending.lua"},
      {"Ctrl-C as the list's script ends, the console's run", "run", {}, "ending.lua"},
      {"a script's -exec-interrupt, a script's run", "source boot.lua", {scriptsMI}},
      {"a script's -exec-interrupt, the console's run", "run", {scriptsMI}},
      {"a script's interrupt, a script's run", "source boot.lua", {scriptsConsole}},
      {"a script's interrupt, the console's run", "run", {scriptsConsole}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<InputLine> input{
        {"break bump"}, {"commands 1"}, {"silent"}, {"source " + row.script},
        {"continue"},   {"end"},        {row.run}};
    input.insert(input.end(), row.interrupt.begin(), row.interrupt.end());
    input.insert(input.end(), {{"info breakpoints", "program received signal SIGINT"},
                               {"info breakpoints", "already hit", std::chrono::seconds(1)},
                               {"echo AFTER\\n", "already hit"},
                               {"quit", "AFTER\n"}});
    const Outcome outcome = paced({"--nx", "--disable-web-server"}, input);
    const std::string shown = outcome.out + outcome.err;
    ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
    EXPECT_EQ(occurrences(outcome.out, "program received signal SIGINT"), 1u) << shown;
    EXPECT_EQ(occurrences(outcome.out, "breakpoint already hit 1 time"), 2u) << shown;
    EXPECT_EQ(occurrences(outcome.out, "\nAFTER\n"), 1u) << shown;
    EXPECT_EQ(outcome.status, 0) << shown;
  }
}

// The same in a machine-interface session, the run a script's or an
// `-exec-run`: `-exec-interrupt`, or a script sourced meanwhile that
// interrupts, answers done and ends the script and the list, whose
// `continue` does not run: the program stays stopped at the hit, whose
// `*stopped` is the only one, no `*running` follows it, and the hit count
// stays 1.
TEST_F(DemoSession, AnMIInterruptWhileAListsScriptSleepsEndsTheScriptAndTheList) {
  const ScratchDirectory& dir = home_.home();
  dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
  dir.write("slow.lua", "print(\"SLEEPING\")\nos.execute(\"sleep 2\")\n");
  dir.write("intr.lua", "local db = require \"db\"\ndb.miCommand(\"-exec-interrupt\")\n");
  dir.write("intr2.lua", "local db = require \"db\"\ndb:consoleCommand(\"interrupt\")\n");
  for (const std::string run : {"1-interpreter-exec console \"source boot.lua\"", "1-exec-run"})
    for (const std::string interrupt :
         {"2-exec-interrupt", "2-interpreter-exec console \"source intr.lua\"",
          "2-interpreter-exec console \"source intr2.lua\""}) {
      SCOPED_TRACE(run + ", " + interrupt);
      const Outcome outcome =
          runPaced({dir,
                    {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                    {{"break bump"},
                     {"commands 1"},
                     {"silent"},
                     {"source slow.lua"},
                     {"continue"},
                     {"end"},
                     {run},
                     {interrupt, "SLEEPING", std::chrono::milliseconds(300)},
                     {"3-break-list", "2^done"},
                     {"4-break-list", "3^done", std::chrono::seconds(1)},
                     {"5-gdb-exit", "4^done"}}});
      const std::string shown = outcome.out + outcome.err;
      ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      const std::size_t hit = outcome.out.find("*stopped,reason=\"breakpoint-hit\"");
      ASSERT_NE(hit, std::string::npos) << shown;
      EXPECT_EQ(occurrences(outcome.out, "*stopped"), 1u) << shown;
      EXPECT_EQ(outcome.out.find("*running", hit), std::string::npos) << shown;
      EXPECT_NE(outcome.out.find("2^done", hit), std::string::npos) << shown;
      EXPECT_EQ(occurrences(outcome.out, "times=\"1\""), 2u) << shown;
      EXPECT_NE(outcome.out.find("5^exit"), std::string::npos) << shown;
    }
}

// The machine interface alike, with the script sourced through a line or
// from `-e` in a batch: the script's line fails as interrupted, and the
// lines after it are answered while the program runs on. An interrupt then
// stops it; the batch ends on its last line, before that stop is told.
TEST_F(DemoSession, AnMISessionReadsOnAfterCtrlCEndsAScriptThatRanTheProgram) {
  home_.home().write("runspin.lua", runningThenSpinning);
  const InputLine interrupt{.line = "", .awaited = "spinning\\n", .interrupt = true};
  const BusyThreads busy(3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome piped = miSession(home_.home(), program_,
                                    {{"1-interpreter-exec console \"source runspin.lua\""},
                                     interrupt,
                                     {"2-interpreter-exec console \"echo AFTER\\\\n\"", "1^error"},
                                     {"3-exec-interrupt"},
                                     {"4-gdb-exit", "*stopped"}});
    const Outcome batch = paced({"--batch", "-i", "mi", "--nx", "--disable-web-server", "-e",
                                 "source runspin.lua", "-e", "echo AFTER\\n"},
                                {interrupt});
    for (const Outcome* outcome : {&piped, &batch}) {
      const std::string shown = outcome->out + outcome->err;
      EXPECT_EQ(outcome->err.find("tavrel hung"), std::string::npos) << shown;
      EXPECT_NE(outcome->out.find("^error,msg=\"interrupted Lua instance 1\"\n"), std::string::npos)
          << shown;
      EXPECT_NE(outcome->out.find("~\"AFTER\\n\"\n"), std::string::npos) << shown;
      EXPECT_NE(outcome->out.find("^exit\n"), std::string::npos) << shown;
      EXPECT_EQ(outcome->status, 0) << shown;
    }
    const std::size_t after = piped.out.find("~\"AFTER\\n\"\n");
    EXPECT_NE(piped.out.find("*stopped,reason=\"signal-received\",signal-name=\"SIGINT\"", after),
              std::string::npos)
        << piped.out;
  }
}

// A console command whose handler says it runs, then never returns.
const std::string spinningCommand = "local db = require \"db\"\n"
                                    "db:addCommand('spin', function ()\n"
                                    "  print('spinning') io.stdout:flush()\n"
                                    "  while true do end\n"
                                    "end)\n";

// Ctrl-C interrupts the handler of a command that a script added, as it
// interrupts a breakpoint function: the command fails and the console takes
// the next line.
TEST_F(DemoSession, CtrlCInterruptsAnAddedCommandThatNeverReturns) {
  home_.home().write("spin.lua", spinningCommand);
  const Outcome outcome = paced({"--nx", "--disable-web-server"},
                                {{"source spin.lua"},
                                 {"spin"},
                                 {.line = "", .awaited = "spinning\n", .interrupt = true},
                                 {"print 6*7", "interrupted Lua instance 1\n"},
                                 {"quit", " = 42\n"}});
  EXPECT_EQ(occurrences(outcome.out + outcome.err, "interrupted Lua instance 1"), 1u)
      << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("(int) $1 = 42\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The machine interface's interrupt, and the removal of the command's Lua
// instance, on the line after the command, end such a handler alike: the
// command fails, the line is answered, and so is the line after it.
TEST_F(DemoSession, AnMIInterruptEndsAnAddedCommandThatNeverReturns) {
  home_.home().write("spin.lua", spinningCommand);
  const struct {
    std::string line;
    std::string answer;
  } ends[] = {
      {"4-exec-interrupt", "4^done\n"},
      {"4-interpreter-exec console \"lua remove instance 1\"", "4^done\n"},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.line);
    const Outcome outcome = miSession(home_.home(), program_,
                                      {{"1-interpreter-exec console \"source spin.lua\""},
                                       {"2-data-evaluate-expression 1", "1^done"},
                                       {"3-interpreter-exec console spin", "2^done,value=\"1\""},
                                       {end.line, "spinning\\n"},
                                       {"5-data-evaluate-expression 6*7", "3^error"},
                                       {"6-gdb-exit", "5^done"}});
    // The command failed: its message on the log stream, then its error.
    EXPECT_NE(
        outcome.out.find("~\"spinning\\n\"\n&\"interrupted Lua instance 1\\n\"\n3^error,msg=\""
                         "interrupted Lua instance 1\"\n"),
        std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find(end.answer), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("5^done,value=\"42\"\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A breakpoint function that runs the program again: the stop of the run
// it started is shown once, and continue runs on to the next hit.
TEST_F(DemoSession, ABreakpointFunctionsRunLeavesTheSessionUsable) {
  home_.home().write("rerun.lua", "local db = require \"db\"\n"
                                  "local hits = 0\n"
                                  "db:breakInsert('bump', function ()\n"
                                  "  hits = hits + 1\n"
                                  "  if hits == 1 then db:run() end\n"
                                  "end)\n");
  const Outcome outcome = paced({"--nx", "--disable-web-server"}, {{"source rerun.lua"},
                                                                   {"run"},
                                                                   {"continue", stopAtBump},
                                                                   {"print count", stopAtBump},
                                                                   {"quit", " = 1\n"}});
  EXPECT_EQ(occurrences(outcome.out, "program hit breakpoint 1\n"), 2u) << outcome.out;
  EXPECT_NE(outcome.out.find("(unsigned char) $1 = 1\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Ctrl-C ends a running script in every kind of session, in a loop that
// calls nothing and in loops on the db functions that return at once:
// the script fails as interrupted, the next line is answered and the
// session ends by itself, with its status.
TEST_F(DemoSession, CtrlCEndsARunningScriptInEveryKindOfSession) {
  const std::string started = "print('script started') io.stdout:flush()\n";
  const struct {
    std::string name;
    std::string body;
  } loops[] = {
      {"busy", "while true do end\n"},
      {"notifications",
       "db:enableNotifications(true)\nwhile true do db:collectNotifications() end\n"},
      {"display", "while true do db:readLCD() end\n"},
  };
  const std::string source = "source loop.lua";
  const std::string miSource = "1-interpreter-exec console \"source loop.lua\"";
  const InputLine interrupt{.line = "", .awaited = "script started", .interrupt = true};
  const struct {
    std::string kind;
    std::vector<std::string> args;
    std::vector<InputLine> input;
    std::vector<std::string> interrupted;
    std::string nextAnswer;
  } sessions[] = {
      {"console",
       {"--nx", "--disable-web-server"},
       // Written at once: the console reads it only once the source line
       // is answered.
       {{source}, interrupt, {"print 6*7"}},
       {"interrupted Lua instance 1\n"},
       "(int) $1 = 42\n"},
      {"console batch",
       {"--batch", "--nx", "--disable-web-server", "-e", source, "-e", "print 6*7"},
       {interrupt},
       {"interrupted Lua instance 1\n"},
       "(int) $1 = 42\n"},
      {"mi",
       {"-i", "mi", "--nx", "--disable-web-server", "--silent"},
       {{miSource},
        interrupt,
        {"2-data-evaluate-expression 6*7", "1^error"},
        {"3-gdb-exit", "2^done"}},
       {"1^error,msg=\"", "interrupted Lua instance 1\"\n"},
       "2^done,value=\"42\"\n"},
      {"mi batch",
       {"-i", "mi", "--batch", "--nx", "--disable-web-server", "--silent", "-e", miSource, "-e",
        "2-data-evaluate-expression 6*7"},
       {interrupt},
       {"1^error,msg=\"", "interrupted Lua instance 1\"\n"},
       "2^done,value=\"42\"\n"},
  };
  for (const auto& loop : loops) {
    home_.home().write("loop.lua", "local db = require \"db\"\n" + started + loop.body);
    for (const auto& session : sessions) {
      SCOPED_TRACE(session.kind + ", " + loop.name);
      const Outcome outcome = paced(session.args, session.input);
      const std::string shown = outcome.out + outcome.err;
      for (const std::string& interrupted : session.interrupted)
        EXPECT_NE(shown.find(interrupted), std::string::npos) << interrupted << "\n" << shown;
      EXPECT_NE(outcome.out.find(session.nextAnswer), std::string::npos) << shown;
      EXPECT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << shown;
      EXPECT_EQ(outcome.status, 0) << shown;
    }
  }
}

// A notification function that runs on is ended by Ctrl-C and by the
// removal of its script, as a breakpoint function is: its call fails as
// interrupted, which the Lua error log tells, the session goes on and
// spends next to no processor time afterwards. Its first call spins; the
// next line waits for the log's word that it ended: whether a later
// notification calls the function again depends on whether the kernel
// took the Ctrl-C at rest or still busy with the stop.
TEST_F(DemoSession, ANotificationFunctionThatRunsOnIsEnded) {
  home_.home().write("notify.lua", "local db = require \"db\"\n"
                                   "local calls = 0\n"
                                   "db:enableNotifications(function ()\n"
                                   "  calls = calls + 1\n"
                                   "  if calls > 1 then print('called again') return end\n"
                                   "  print('notified') io.stdout:flush()\n"
                                   "  while true do end\n"
                                   "end)\n");
  const std::string ended = "Lua call back error: interrupted Lua instance 1";
  const struct {
    std::string what;
    InputLine end;
    std::string after;
  } rows[] = {
      {"Ctrl-C", {.line = "", .awaited = "notified\n", .interrupt = true}, ended},
      {"removal", {"lua remove instance 1", "notified\n"}, ended},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A generous bound: a spinning core gives about a second.
    double cpu = 1;
    InputLine sample = cpuOverASecond(cpu);
    sample.awaited = " = 42\n";
    const Outcome outcome = paced({"--nx", "--disable-web-server"}, {{"source notify.lua"},
                                                                     {"break bump"},
                                                                     {"run"},
                                                                     row.end,
                                                                     {"print 6*7", row.after},
                                                                     sample,
                                                                     {"quit"}});
    EXPECT_NE((outcome.out + outcome.err).find(ended), std::string::npos)
        << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("(int) $1 = 42\n"), std::string::npos) << outcome.out;
    EXPECT_LT(cpu, 0.3) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// The end of MI input while the program runs and a breakpoint or a
// notification function prints, or runs on: the session ends for the end
// of input every time, status 1, with the calculator's state kept, neither
// crashing in the function's output nor waiting for a function that no
// line waits for.
TEST_F(DemoSession, TheEndOfMIInputWhileLuaFunctionsRunEndsTheSession) {
  const std::string start = "local db = require \"db\"\nlocal n = 0\n";
  const struct {
    std::string what;
    std::string script;
  } rows[] = {
      {"a breakpoint function that prints", start + "db:breakInsert('LOOP', function (db, bp)\n"
                                                    "  n = n + 1 print('hit ' .. n) return false\n"
                                                    "end)\n"},
      {"a notification function that prints",
       start + "db:enableNotifications(function ()\n"
               "  for i = 1, 20000 do n = n + 1 print('hit ' .. n) end\n"
               "end)\n"},
      {"a breakpoint function that runs on",
       start + "db:breakInsert('LOOP', function ()\n"
               "  print('hit') io.stdout:flush() while true do end\n"
               "end)\n"},
      {"a notification function that runs on",
       start + "db:enableNotifications(function ()\n"
               "  print('hit') io.stdout:flush() while true do end\n"
               "end)\n"},
  };
  const BusyThreads busy(3);
  const std::filesystem::path state = home_.home() / ".tavrel/hp41.state";
  for (const auto& row : rows) {
    home_.home().write("fn.lua", row.script);
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::filesystem::remove(state);
      const Outcome outcome = paced({"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                                    {{"1-interpreter-exec console \"source fn.lua\""},
                                     {"2-exec-run", "1^done"},
                                     // The input ends once the function has printed.
                                     {.line = "", .awaited = "~\"hit", .action = [](int) {}}});
      EXPECT_EQ(outcome.err, "end of input\n") << outcome.out;
      EXPECT_EQ(outcome.status, 1) << outcome.err;
      EXPECT_TRUE(std::filesystem::exists(state));
    }
  }
}

// A removal whose script is blocked outside Lua, in a file that does not
// open, says that it cannot remove the instance and keeps it; once the file
// opens, the script sees its stop request and ends as interrupted, and the
// removal is answered without complaint.
TEST_F(DemoSession, ARemovalWhoseScriptDoesNotEndSaysSo) {
  const ScratchDirectory& home = home_.home();
  const std::string gate = (home / "gate.fifo").string();
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  // Only the first call blocks: the stop that comes meanwhile is
  // delivered once that call has ended, and returns at once.
  home.write("block.lua", "local db = require \"db\"\n"
                          "local called = false\n"
                          "db:enableNotifications(function ()\n"
                          "  if called then return end\n"
                          "  called = true\n"
                          "  print('blocked') io.stdout:flush()\n"
                          "  io.open('gate.fifo'):close()\n"
                          "  while true do end\n"
                          "end)\n");
  // Opening the writing end lets the script's open return; the end is
  // closed at once, so its reader finds the file empty.
  const InputLine openGate{.line = "", .awaited = "its script does not end", .action = [&](int) {
                             const int writer = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
                             if (writer >= 0)
                               ::close(writer);
                           }};
  const std::string ended = "Lua call back error: interrupted Lua instance 1";
  const Outcome outcome =
      paced({"--nx", "--disable-web-server"}, {{"source block.lua"},
                                               {"break bump"},
                                               {"run", ""},
                                               {"lua remove instance 1", "blocked\n"},
                                               {"info lua instances"},
                                               openGate,
                                               {"lua remove instance 1", ended},
                                               {"info lua instances"},
                                               {"quit", "no Lua instances"}});
  // The console echoes no piped line: the answers are found in order.
  const std::string shown = outcome.out + outcome.err;
  const std::string refusal = "cannot remove Lua instance 1: its script does not end\n";
  const std::size_t refused = outcome.out.find(refusal);
  ASSERT_NE(refused, std::string::npos) << shown;
  const std::size_t kept = outcome.out.find(" 1  block.lua\n", refused);
  ASSERT_NE(kept, std::string::npos) << shown;
  const std::size_t gone = outcome.out.find("no Lua instances\n", kept);
  EXPECT_NE(gone, std::string::npos) << shown;
  EXPECT_EQ(occurrences(outcome.out, refusal), 1U) << shown;
  EXPECT_EQ(outcome.status, 0) << shown;
}

// A script whose only lasting part is a breakpoint function is a Lua
// instance, listed once the script has ended and removed with its
// breakpoint, by -e lines, a piped console and the MI's console lines.
TEST_F(DemoSession, AScriptWithOnlyABreakpointFunctionIsAnInstanceToListAndRemove) {
  home_.home().write("judge.lua", "local db = require \"db\"\n"
                                  "db:breakInsert(\"bump\", function (db, bp)\n"
                                  "  print(\"JUDGED\")\n"
                                  "  return true\n"
                                  "end)\n");
  const std::vector<std::string> lines = {
      "source judge.lua",      "info lua instances", "run",
      "lua remove instance 1", "info breakpoints",   "info lua instances"};
  std::vector<std::string> batch = {"--batch", "--nx", "--disable-web-server"};
  std::string piped;
  std::vector<InputLine> mi;
  for (const std::string& line : lines) {
    batch.insert(batch.end(), {"-e", line});
    piped += line + "\n";
    // The line after the run once the run has stopped.
    const bool afterRun = !mi.empty() && mi.back().line.ends_with("\"run\"");
    mi.push_back({"-interpreter-exec console \"" + line + "\"", afterRun ? "*stopped" : ""});
  }
  mi.push_back({"-gdb-exit"});
  const struct {
    std::string what;
    Outcome outcome;
  } ways[] = {
      {"-e lines", run(batch)},
      {"piped", run({"--nx", "--disable-web-server"}, piped)},
      {"MI", miSession(home_.home(), program_, mi)},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string& out = way.outcome.out;
    const std::size_t listed = out.find(" 1  judge.lua");
    ASSERT_NE(listed, std::string::npos) << out;
    const std::size_t hit = out.find("program hit breakpoint 1", listed);
    ASSERT_NE(hit, std::string::npos) << out;
    const std::size_t none = out.find("no breakpoints", hit);
    ASSERT_NE(none, std::string::npos) << out;
    EXPECT_NE(out.find("no Lua instances", none), std::string::npos) << out;
    EXPECT_EQ(out.find("no Lua instance 1"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "JUDGED"), 1u) << out;
    EXPECT_EQ(way.outcome.status, 0) << way.outcome.err;
  }
}

} // namespace
} // namespace console_program_runs_test
} // namespace vornale::e2e
