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
    std::vector<std::string> args{"--nx", "--disable-web-server"};
    std::string input;
    if (way == Way::Batch) {
      args.push_back("--batch");
      for (const std::string& line : lines)
        args.insert(args.end(), {"-e", line});
    } else {
      for (const std::string& line : lines)
        input += line + "\n";
    }
    args.push_back(program_);
    return home_.run(tavrelRun(std::move(args), input));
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
