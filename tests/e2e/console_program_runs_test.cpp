// tavrel's front ends on the demo's program: the lines after a script that
// ran the program are answered, the commands that a stop queues (the
// displays) run before the next start-up line, a log never replaces a file
// of the session, and the machine interface answers in input order.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace console_program_runs_test {
namespace {

const std::string banner = "Vornale debugger for Hewlett-Packard Nut\n";

std::string demoFile(const std::string& name) {
  std::ifstream in(checkoutPath("examples/tavrel/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo built as `make demo-tavrel` builds it, in the home directory,
// with a script that runs the program and prints the class of the answer.
class DemoSession : public ::testing::Test {
protected:
  void SetUp() override {
    const ScratchDirectory& dir = home_.home();
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
      dir.write(name, demoFile(name));
    ASSERT_EQ(dir.run("gorvel", {"-g", "demo.s"}).status, 0);
    ASSERT_EQ(dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"}).status, 0);
    dir.write("run.lua", "local db = require \"db\"\nprint(db:run().class)\n");
    program_ = (dir / "demo.elf").string();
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

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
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

// The start of a script that waits for its notifications: await(class)
// returns the first asynchronous record of that class.
const std::string awaitNotification =
    "local db = require \"db\"\n"
    "db:enableNotifications(true)\n"
    "local function await(class)\n"
    "  while true do\n"
    "    for _, r in ipairs(db:collectNotifications()) do\n"
    "      if r.type == 'async' and r.class == class then return r end\n"
    "    end\n"
    "  end\n"
    "end\n";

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

// Lua that waits until its subscription has seen the program stop.
const std::string awaitStop =
    "db:enableNotifications(true)\n"
    "local function awaitStop()\n"
    "  while true do\n"
    "    for _, r in ipairs(db:collectNotifications()) do\n"
    "      if r.type == 'async' and r.class == 'stopped' then return end\n"
    "    end\n"
    "  end\n"
    "end\n";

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
  std::string script = "local db = require \"db\"\n" + awaitStop +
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
                       "local db = require \"db\"\n" + awaitStop + start + "awaitStop()\n");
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

// At LOOP, a display whose expression cannot be evaluated answers the
// evaluator's reason and is not created; one that can shows its value and
// is listed.
TEST_F(DemoSession, ADisplayThatCannotBeEvaluatedAnswersWhyAndIsNotCreated) {
  struct Row {
    std::string display;
    std::string answer;
    std::string table;
  };
  const Row rows[] = {
      {"display nosuch", "unknown symbol: nosuch\n", "no auto-display expressions\n"},
      {"display 1/0", "division by zero\n", "no auto-display expressions\n"},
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

// A log that names a file of the session is refused before anything is
// written, with and without overwriting: from the start, the session does
// not begin; at run time, logging stays off and the session goes on. A
// program or module loaded during the session is one of its files too.
TEST_F(DemoSession, ALogThatIsTheProgramAModuleOrTheStateFileIsRefused) {
  const ScratchDirectory& dir = home_.home();
  dir.write("hp41.state", "the state\n");
  dir.write("later.elf", dir.read("demo.elf"));
  dir.write("later.mod", dir.read("demo.mod"));
  // The program is given by its full path, the others as named here; what
  // is loaded later is named by its full path.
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
        Row{"hp41.state", "the state file", "hp41.state", false},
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
// set, and no address is cut to another one (0x10000 is not the power-on
// address 0x0000, 0x10009 not LOOP's 0x0009). The last address is taken.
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
      {"*0x10000", outside("0x10000")},
      {"*0x10009", outside("0x10009")},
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
  // Without a program as well: 0x10000 is not the power-on address.
  const Outcome bare = home_.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "-e",
                                            "break *0x10000", "-e", "info breakpoints"}));
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_NE(bare.out.find("break *0x10000\n" + outside("0x10000") +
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

// Ctrl-C interrupts a breakpoint function that never returns, as it
// interrupts a script: the function fails, the program stops at the
// breakpoint and the next line is answered. The stop serves the Ctrl-C:
// continue runs on to the next hit.
TEST_F(DemoSession, CtrlCInterruptsABreakpointFunctionThatNeverReturns) {
  home_.home().write("spin.lua", spinningBreakpoint);
  const Outcome outcome = paced({"--nx", "--disable-web-server"},
                                {{"source spin.lua"},
                                 {"run"},
                                 {.line = "", .awaited = "in the function\n", .interrupt = true},
                                 {"print 6*7", stopAtBump},
                                 {"continue", " = 42\n"},
                                 {.line = "", .awaited = "in the function\n", .interrupt = true},
                                 {"quit", stopAtBump}});
  EXPECT_EQ(occurrences(outcome.out + outcome.err, "interrupted Lua instance 1"), 2u)
      << outcome.out << outcome.err;
  EXPECT_EQ(occurrences(outcome.out, "program hit breakpoint 1\n"), 2u) << outcome.out;
  EXPECT_NE(outcome.out.find("(int) $1 = 42\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("SIGINT"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The machine interface's interrupt ends such a function alike.
TEST_F(DemoSession, AnMIInterruptEndsABreakpointFunctionThatNeverReturns) {
  home_.home().write("spin.lua", spinningBreakpoint);
  const Outcome outcome = miSession(home_.home(), program_,
                                    {{"-interpreter-exec console \"source spin.lua\""},
                                     {"-exec-run"},
                                     {"-exec-interrupt", "in the function\n"},
                                     {"-data-evaluate-expression 6*7", "*stopped"},
                                     {"-gdb-exit"}});
  EXPECT_NE(outcome.out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("^done,value=\"42\"\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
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

// The machine interface's interrupt, on the line after the command, ends
// such a handler alike.
TEST_F(DemoSession, AnMIInterruptEndsAnAddedCommandThatNeverReturns) {
  home_.home().write("spin.lua", spinningCommand);
  const Outcome outcome = miSession(home_.home(), program_,
                                    {{"-interpreter-exec console \"source spin.lua\""},
                                     {"-data-evaluate-expression 1", "^done"},
                                     {"-interpreter-exec console spin", "^done,value=\"1\""},
                                     {"-exec-interrupt", "spinning\n"},
                                     {"-data-evaluate-expression 6*7", "interrupted Lua"},
                                     {"-gdb-exit", "^done,value=\"42\"\n"}});
  EXPECT_NE(outcome.out.find("spinning\n~\"interrupted Lua instance 1\\n\"\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("^done,value=\"42\"\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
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

} // namespace
} // namespace console_program_runs_test
} // namespace vornale::e2e
