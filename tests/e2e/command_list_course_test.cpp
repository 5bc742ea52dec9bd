// How a breakpoint's command list runs and ends on the demo's program, piped
// into the console, as `-e` lines of a batch and in an MI session written
// in one go: a stop whose list is `silent` ends the hold of the next line
// that a list's resume set, a command that resumes the program (a step
// included) ends its list, white space around `end` ends a block, a
// list's `quit` ends the session there, and a script cannot give a block
// command without its block. Each session runs a few times beside busy
// threads, as GDB 13 answers the same lines on a C twin of the demo.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace command_list_course_test {
namespace {

enum class Way { Piped, Batch, MI };

std::string nameOf(Way way) { return way == Way::Piped ? "piped" : "-e lines"; }

class CommandListCourse : public ::testing::Test {
protected:
  void SetUp() override {
    program_ = buildDemoProgram(home_.home());
    // A breakpoint at bump whose function stops the program each time.
    home_.home().write("judge.lua", "local db = require \"db\"\n"
                                    "db:breakInsert('bump', function() return true end)\n");
  }

  // The console lines (and blocks' lines), piped or as `-e` lines of a
  // batch.
  Outcome run(Way way, const std::vector<std::string>& lines) const {
    return home_.run(tavrelRun(consoleArgs(way, lines), consoleInput(way, lines)));
  }
  // The arguments and the standard input that give the lines that way.
  std::vector<std::string> consoleArgs(Way way, const std::vector<std::string>& lines) const {
    std::vector<std::string> args{"--nx", "--disable-web-server"};
    if (way == Way::Batch) {
      args.push_back("--batch");
      for (const std::string& line : lines)
        args.insert(args.end(), {"-e", line});
    }
    args.push_back(program_);
    return args;
  }
  static std::string consoleInput(Way way, const std::vector<std::string>& lines) {
    std::string input;
    if (way == Way::Piped)
      for (const std::string& line : lines)
        input += line + "\n";
    return input;
  }

  // An MI session: the lines written in one go, as a client writes them,
  // then the tail's lines, each once the output shows what it awaits.
  Outcome runMI(const std::vector<std::string>& lines, std::vector<InputLine> tail) const {
    std::vector<InputLine> input;
    for (const std::string& line : lines)
      input.push_back({line});
    input.insert(input.end(), tail.begin(), tail.end());
    return runPaced({home_.home(),
                     {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                     std::move(input)});
  }

  // Runs `check` on each outcome, a few times each beside busy threads.
  void repeat(const std::string& what, const std::function<Outcome()>& session,
              const std::function<void(const Outcome&)>& check) const {
    const BusyThreads busy(3);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(what + ", round " + std::to_string(round));
      const Outcome outcome = session();
      ASSERT_EQ(outcome.err.find("tavrel hung"), std::string::npos) << outcome.out + outcome.err;
      check(outcome);
    }
  }

  // `repeat` for each way of giving the lines: piped, as `-e` lines.
  void forEachConsoleRun(const std::vector<std::string>& lines,
                         const std::function<void(Way, const Outcome&)>& check) const {
    for (const Way way : {Way::Piped, Way::Batch})
      repeat(
          nameOf(way), [&] { return run(way, lines); },
          [&](const Outcome& outcome) { check(way, outcome); });
  }

  TavrelHome home_;
  std::string program_;
};

// The text that `echo NAME\n` prints, on a line of its own: in an MI
// session as its console-stream record.
std::string echoed(Way way, const std::string& name) {
  return way == Way::MI ? "~\"" + name + "\\n\"" : "\n" + name + "\n";
}

// A run that a list's `continue` or `run` begins and that ends at a
// breakpoint whose list is `silent` (with lines after `silent` or none,
// the breakpoint's own hit judged by a Lua function or not) lets the
// console read on: the next line is answered and `quit` ends the session,
// as GDB does.
TEST_F(CommandListCourse, ASilentStopEndsTheRunThatAListResumed) {
  struct Row {
    std::string what;
    // Makes breakpoint 1 at LOOP and breakpoint 2 at bump.
    std::vector<std::string> breakpoints;
    std::string resume;
    // The lines of each list besides `silent` and the resume.
    std::vector<std::string> extra;
  };
  const std::vector<std::string> plain = {"break LOOP", "break bump"};
  const std::vector<std::string> judged = {"break LOOP", "source judge.lua"};
  const std::vector<Row> rows = {
      {"continue", plain, "continue", {}},
      {"continue, lines in the lists", plain, "continue", {"echo IN\\n"}},
      {"run", plain, "run", {}},
      {"run, lines in the lists", plain, "run", {"echo IN\\n"}},
      {"continue, a Lua function", judged, "continue", {}},
      {"run, a Lua function, lines in the lists", judged, "run", {"echo IN\\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> lines = row.breakpoints;
    lines.push_back("commands 2");
    lines.insert(lines.end(), row.extra.begin(), row.extra.end());
    lines.insert(lines.end(), {row.resume, "end", "commands 1", "silent"});
    lines.insert(lines.end(), row.extra.begin(), row.extra.end());
    lines.insert(lines.end(), {"end", "run", "echo E1\\n", "continue", "echo AFTER\\n", "quit"});
    forEachConsoleRun(lines, [&](Way way, const Outcome& outcome) {
      const std::size_t hit = outcome.out.find("program hit breakpoint 2");
      ASSERT_NE(hit, std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find(echoed(way, "AFTER"), hit), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
    });
  }
}

// A list's `run` whose restarted program reaches a `silent` stop ends the
// run that the list began whatever the timing: the kernel may take the
// restart before the end of the run that reached the list's stop is told.
// Piped, as `-e` lines and in an MI session, 250 sessions each a dozen at
// a time beside busy threads: each answers the line after the stop and
// ends at `quit`.
TEST_F(CommandListCourse, ASilentStopEndsAListsRestartOnALoadedMachine) {
  const std::vector<std::string> lines = {
      "break LOOP", "break bump", "commands 2", "run",      "end",           "commands 1", "silent",
      "end",        "run",        "echo E1\\n", "continue", "echo AFTER\\n", "quit"};
  const auto ended = [](Way way, const Outcome& outcome) {
    const std::size_t hit =
        outcome.out.find(way == Way::MI ? "bkptno=\"2\"" : "program hit breakpoint 2");
    return hit != std::string::npos &&
           outcome.out.find(echoed(way, "AFTER"), hit) != std::string::npos && outcome.status == 0;
  };
  const int sessions = 250;
  for (const Way way : {Way::Piped, Way::Batch, Way::MI}) {
    SCOPED_TRACE(way == Way::MI ? "MI" : nameOf(way));
    const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int) {
      const TavrelHome home;
      if (way != Way::MI)
        return home.run(tavrelRun(consoleArgs(way, lines), consoleInput(way, lines)));
      // The MI client writes the breakpoints and lists in one go, the
      // continue once the run has stopped at LOOP, and its last lines
      // once the restart has stopped there again.
      std::vector<InputLine> input;
      for (std::size_t line = 0; line < 8; ++line)
        input.push_back({lines[line]});
      input.insert(input.end(), {{"-exec-run"},
                                 {"-exec-continue", "*stopped"},
                                 {"-interpreter-exec console \"echo AFTER\\\\n\"", "bkptno=\"1\""},
                                 {"-gdb-exit", "~\"AFTER\\n\""}});
      return runPaced({home.home(),
                       {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                       std::move(input)});
    });
    int failed = 0;
    for (const Outcome& outcome : outcomes)
      if (!ended(way, outcome) && failed++ == 0)
        ADD_FAILURE() << outcome.out << outcome.err;
    EXPECT_EQ(failed, 0) << "of " << sessions << " sessions";
  }
}

// Every command that resumes the program ends its list: no later line of
// it runs, and the next line runs once the program has stopped again, as
// GDB ends a list at its step or continue. After a step, the pc that the
// next line reads is the step's (bump's first instruction is two words);
// after a continue or run, LOOP's. In an MI session the lines after the
// list are a client's, which need not wait for the stop: there the list's
// own lines alone are looked at.
TEST_F(CommandListCourse, ACommandThatResumesTheProgramEndsItsList) {
  struct Row {
    std::string resume;
    bool steps;
  };
  const std::vector<Row> rows = {{"step", true},  {"next", true}, {"stepi", true},
                                 {"nexti", true}, {"si", true},   {"continue", false},
                                 {"run", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.resume);
    const std::vector<std::string> list = {
        "break LOOP", "break bump",     "commands 2", "silent",   "echo IN\\n",
        row.resume,   "echo NOTRUN\\n", "print $pc",  row.resume, "end"};
    std::vector<std::string> lines = list;
    lines.insert(lines.end(), {"run", "continue", "echo AFTER\\n", "print $pc", "kill", "quit"});
    forEachConsoleRun(lines, [&](Way way, const Outcome& outcome) {
      const std::size_t in = outcome.out.find(echoed(way, "IN"));
      ASSERT_NE(in, std::string::npos) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, echoed(way, "IN")), 1u) << outcome.out;
      EXPECT_EQ(outcome.out.find(echoed(way, "NOTRUN")), std::string::npos) << outcome.out;
      const std::size_t after = outcome.out.find(echoed(way, "AFTER"), in);
      ASSERT_NE(after, std::string::npos) << outcome.out;
      // One print ran, the one after AFTER.
      EXPECT_EQ(outcome.out.find("$2"), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find(row.steps ? "$1 = 0x000e" : "$1 = 0x0009", after),
                std::string::npos)
          << outcome.out;
      if (!row.steps) {
        EXPECT_LT(outcome.out.find("program hit breakpoint 1", in), after) << outcome.out;
      }
      EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
    });
    // The MI session's end waits a while after the list's first line: time
    // for its later lines to show, had they run.
    repeat(
        "MI",
        [&] {
          return runMI(list, {{"run"},
                              {"continue", "*stopped"},
                              {.line = "-gdb-exit",
                               .awaited = "~\"IN\\n\"",
                               .pause = std::chrono::milliseconds(500)}});
        },
        [&](const Outcome& outcome) {
          const std::size_t in = outcome.out.find(echoed(Way::MI, "IN"));
          ASSERT_NE(in, std::string::npos) << outcome.out;
          EXPECT_EQ(outcome.out.find(echoed(Way::MI, "NOTRUN")), std::string::npos) << outcome.out;
          EXPECT_EQ(outcome.out.find("$1"), std::string::npos) << outcome.out;
          EXPECT_NE(outcome.out.find("*stopped", in), std::string::npos) << outcome.out;
          EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
        });
  }
}

// `end` with white space before or after it ends the block, as GDB takes
// it: the list runs at the stop and the lines after the block are
// answered.
TEST_F(CommandListCourse, WhiteSpaceAroundEndEndsTheBlock) {
  for (const std::string end : {"end ", "end\t", " end ", "\tEND \t"}) {
    SCOPED_TRACE("\"" + end + "\"");
    const std::vector<std::string> block = {"break bump", "commands 1 ", "echo X\\n", end};
    const auto expectTheListRan = [](Way way, const Outcome& outcome) {
      const std::size_t hit = outcome.out.find(way == Way::MI ? "*stopped" : "program hit");
      ASSERT_NE(hit, std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find(echoed(way, "X"), hit), std::string::npos) << outcome.out;
      EXPECT_EQ((outcome.out + outcome.err).find("commands block"), std::string::npos)
          << outcome.out + outcome.err;
      EXPECT_EQ((outcome.out + outcome.err).find("undefined command"), std::string::npos)
          << outcome.out + outcome.err;
      EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
    };
    std::vector<std::string> lines = block;
    lines.insert(lines.end(), {"run", "echo AFTER\\n", "kill", "quit"});
    forEachConsoleRun(lines, [&](Way way, const Outcome& outcome) {
      expectTheListRan(way, outcome);
      EXPECT_NE(outcome.out.find(echoed(way, "AFTER"), outcome.out.find(echoed(way, "X"))),
                std::string::npos)
          << outcome.out;
    });
    repeat(
        "MI",
        [&] {
          return runMI(block, {{"run"}, {"-gdb-exit", "~\"X\\n\""}});
        },
        [&](const Outcome& outcome) { expectTheListRan(Way::MI, outcome); });
  }
}

// A list's `quit` ends the session there: the list's line before it runs,
// none of the lines after the run does, and the calculator's state is
// kept, as for any quit; GDB ends at the list's quit too. An MI client
// writes its next lines once the list has begun.
TEST_F(CommandListCourse, AListsQuitEndsTheSessionThere) {
  const std::vector<std::string> list = {"break bump", "commands 1", "print count", "quit", "end"};
  const std::vector<std::string> later = {"echo AFTER1\\n", "print 77",         "bt",
                                          "echo AFTER2\\n", "info breakpoints", "quit"};
  const auto expectTheEnd = [&](const Outcome& outcome) {
    EXPECT_NE(outcome.out.find("$1 = 0"), std::string::npos) << outcome.out;
    for (const char* shown : {"AFTER1", "AFTER2", "$2", "77", "#0", "Num"})
      EXPECT_EQ(outcome.out.find(shown), std::string::npos) << shown << outcome.out;
    EXPECT_TRUE(home_.home().exists(".tavrel/hp41.state"));
    EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
  };
  std::vector<std::string> lines = list;
  lines.push_back("run");
  lines.insert(lines.end(), later.begin(), later.end());
  forEachConsoleRun(lines, [&](Way, const Outcome& outcome) { expectTheEnd(outcome); });
  repeat(
      "MI",
      [&] {
        std::vector<InputLine> tail = {{"run"}, {later.front(), "$1 = 0"}};
        for (std::size_t line = 1; line < later.size(); ++line)
          tail.push_back({later[line]});
        return runMI(list, tail);
      },
      expectTheEnd);
}

// A list's `quit` ends the session at that line when the stop comes while
// a script runs: one whose `db:run()` started the run and that then sleeps
// and prints, one whose `db:keyPress` woke the sleeping program. The script
// ends as an interrupt ends it: neither the list's later lines (a write of
// 99) nor the script's (its print) nor the next line run, and the state is
// kept as it stood at the quit; piped, as `-e` lines and in an MI session
// that gives the list and the script through the console.
TEST_F(CommandListCourse, AListsQuitEndsTheSessionWhileAScriptRuns) {
  const ScratchDirectory& home = home_.home();
  home.write("r.lua", "local db = require \"db\"\ndb:run()\nos.execute(\"sleep 1\")\n"
                      "print(\"SCRIPT-END\")\n");
  home.write("k.lua", "local db = require \"db\"\ndb:keyPress(0xc3, 100)\n"
                      "os.execute(\"sleep 1\")\nprint(\"SCRIPT-END\")\n");
  // Its line ends once the program sleeps: the breakpoint at 0 set after
  // it is reached by the key's wake-up alone.
  home.write("sleeper.lua", "local db = require \"db\"\ndb:run()\nos.execute(\"sleep 0.3\")\n");
  home.write("sleep.s", sleepingProgram);
  ASSERT_EQ(home.run("gorvel", {"-g", "sleep.s"}).status, 0);
  ASSERT_EQ(home.run("morkin", {"-g", "-o", "sleep", "sleep.o", "demo.scm", "demo.moddesc"}).status,
            0);
  const struct {
    std::string what;
    std::string program;
    // The lines before the list, the list's stop, the script's source.
    std::vector<std::string> before;
    std::string stop;
    std::string source;
    // The register that the list's write after its quit would change, as
    // it stood at the stop.
    std::string kept;
  } rows[] = {
      {"a script's run", program_, {}, "bump", "source r.lua", "00000000000000"},
      {"a script's key",
       (home / "sleep").string(),
       {"source sleeper.lua"},
       "*0x0000",
       "source k.lua",
       "deadbeef123456"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> list = row.before;
    list.insert(list.end(), {"break " + row.stop, "commands 1", "quit",
                             "print *(unsigned char *)0xc0 = 99", "echo NO\\n", "end"});
    const auto expectTheEnd = [&](Way way, const Outcome& outcome) {
      for (const std::string& shown :
           {std::string("$1"), std::string("SCRIPT-END"), echoed(way, "NO"), echoed(way, "AFTER")})
        EXPECT_EQ(outcome.out.find(shown), std::string::npos) << shown << outcome.out;
      EXPECT_NE(home.read(".tavrel/hp41.state").find("address=\"0c0\" value=\"" + row.kept + "\""),
                std::string::npos)
          << home.read(".tavrel/hp41.state");
      EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
    };
    // Each session starts from the calculator's first state and keeps its
    // own.
    const auto fresh = [&] { std::filesystem::remove(home / ".tavrel/hp41.state"); };
    for (const Way way : {Way::Piped, Way::Batch}) {
      std::vector<std::string> lines = list;
      lines.insert(lines.end(), {row.source, "echo AFTER\\n", "quit"});
      std::vector<std::string> args = consoleArgs(way, lines);
      args.back() = row.program;
      repeat(
          nameOf(way),
          [&] {
            fresh();
            return home_.run(tavrelRun(args, consoleInput(way, lines)));
          },
          [&](const Outcome& outcome) { expectTheEnd(way, outcome); });
    }
    repeat(
        "MI",
        [&] {
          fresh();
          std::vector<InputLine> input;
          for (const std::string& line : list)
            input.push_back({line});
          input.insert(input.end(), {{"1-interpreter-exec console \"" + row.source + "\""},
                                     {"2-interpreter-exec console \"echo AFTER\\\\n\""},
                                     {"3-gdb-exit"}});
          return runPaced({home,
                           {"-i", "mi", "--nx", "--disable-web-server", "--silent", row.program},
                           std::move(input)});
        },
        [&](const Outcome& outcome) { expectTheEnd(Way::MI, outcome); });
  }
}

// An interrupt in each console spelling, typed at the console while the
// stop of a script's run shows and its list prints (and does not resume
// the program), is answered once: no MI line's result twice, no refusal
// twice, and the next line is answered.
TEST_F(CommandListCourse, AnInterruptAtAStopWhoseListStaysIsAnsweredOnce) {
  home_.home().write("boot.lua", "local db = require \"db\"\ndb:run()\n");
  std::vector<std::string> list = {"break bump", "commands 1"};
  for (int print = 1; print <= 20; ++print)
    list.push_back("print " + std::to_string(print));
  list.insert(list.end(), {"print 1102", "end", "source boot.lua"});
  for (const std::string interrupt :
       {"interrupt", "interpreter-exec console interrupt",
        "interpreter-exec console \"interpreter-exec console interrupt\"",
        "interpreter-exec mi \"-interpreter-exec console \\\"interrupt\\\"\"",
        "interpreter-exec mi \"-interpreter-exec console interrupt\"",
        "interpreter-exec mi \"-exec-interrupt\""}) {
    SCOPED_TRACE(interrupt);
    std::vector<std::string> lines = list;
    lines.insert(lines.end(), {interrupt, "echo AFTER\\n", "quit"});
    // The echo may follow the block's prompts on their line.
    forEachConsoleRun(lines, [&](Way, const Outcome& outcome) {
      EXPECT_LE(occurrences(outcome.out, "^done"), 1u) << outcome.out;
      EXPECT_LE(occurrences(outcome.out + outcome.err, "target already stopped"), 1u)
          << outcome.out + outcome.err;
      EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.out + outcome.err;
    });
  }
}

// A script's block command line has no block: refused, whatever way the
// script gives it, and the list it names stays as it was.
TEST_F(CommandListCourse, AScriptsBlockCommandWithoutItsBlockIsRefused) {
  home_.home().write(
      "lcmd.lua",
      "local db = require \"db\"\n"
      "for _, call in ipairs({\n"
      "    function() return db:consoleCommand('commands 1') end,\n"
      "    function() return db:consoleCommand('commands') end,\n"
      "    function() return db.consoleCommand('step-commands') end,\n"
      "    function() return db.miCommand('-interpreter-exec console \"commands 1\"') end}) do\n"
      "  local ok, r = pcall(call)\n"
      "  print('RESULT', ok, '[' .. tostring(r) .. ']')\n"
      "end\n");
  forEachConsoleRun(
      {"break bump", "commands 1", "echo KEEP\\n", "end", "source lcmd.lua", "info breakpoints",
       "run", "kill", "quit"},
      [&](Way, const Outcome& outcome) {
        const std::string refused = "RESULT\tfalse\t[Error during function call: block "
                                    "command without its block: ";
        EXPECT_EQ(occurrences(outcome.out, refused + "commands 1]\n"), 2u) << outcome.out;
        EXPECT_EQ(occurrences(outcome.out, refused + "commands]\n"), 1u) << outcome.out;
        EXPECT_EQ(occurrences(outcome.out, refused + "step-commands]\n"), 1u) << outcome.out;
        EXPECT_NE(outcome.out.find("         echo KEEP\\n"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("\nKEEP\n", outcome.out.find("program hit breakpoint 1")),
                  std::string::npos)
            << outcome.out;
      });
}

} // namespace
} // namespace command_list_course_test
} // namespace vornale::e2e
