// The runs and stops of MI sessions written in one go, as an IDE queues
// Continue and Restart while a log point's list resumes the program, and as
// it restarts again and again (its lines, `-e` lines, a script's console
// commands): every stop is told once, after its run's `^running` and
// `*running` and before the next `*running`, or, where a kill or a restart
// that came before it ends its run, nothing of it is told or run; a
// continue goes on only from a stop the client was told. The sessions run
// a dozen at a time beside busy threads, a few rounds each;
// VORNALE_MI_STOP_ORDER_ROUNDS runs more by hand. So do a list's script
// that restarts or continues the program, by MI, `-e` lines, a script and
// the piped console.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace mi_stop_order_test {
namespace {

using Strings = std::vector<std::string>;

// Whether the line is a `^running` result record, with a token or none.
bool isRunningResult(const std::string& line) {
  const std::size_t digits = line.find_first_not_of("0123456789");
  return digits != std::string::npos && line.compare(digits, 8, "^running") == 0;
}

// What the run records told last: nothing yet (or the thread exited), a
// run, or a stop.
enum class Told { Nothing, Running, Stopped };

// The rules of a session's run records, each broken one a message: a
// `^running` is followed by its `*running` before any other run record; a
// `*running` comes only after a stop or a thread's exit (or first), and a
// `*stopped` only in a told run; the output of a stop's list
// (`listMarker`, a console-stream record's start) comes between a
// breakpoint's `*stopped` and the next run record, and no list runs into a
// run ("Selected thread is running."); the last line is the exit's
// record.
Strings brokenRunOrder(const std::string& out, const std::string& listMarker) {
  Strings broken;
  Told told = Told::Nothing;
  bool atBreakpoint = false;
  std::optional<std::string> owedRunning;
  std::string last;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line == "(gdb) ")
      continue;
    last = line;
    const bool runs = line.starts_with("*running");
    const bool stops = line.starts_with("*stopped");
    const bool exits = line.starts_with("=thread-exited");
    if (owedRunning && (stops || exits))
      broken.push_back("\"" + line + "\" between " + *owedRunning + " and its *running");
    if (runs || stops || exits)
      owedRunning.reset();
    if (runs) {
      if (told == Told::Running)
        broken.push_back("a *running with no stop since the last one");
      told = Told::Running;
      atBreakpoint = false;
    } else if (stops) {
      if (told != Told::Running)
        broken.push_back("a *stopped without its run: " + line);
      told = Told::Stopped;
      atBreakpoint = line.starts_with("*stopped,reason=\"breakpoint-hit\"");
    } else if (exits) {
      told = Told::Nothing;
      atBreakpoint = false;
    } else if (isRunningResult(line)) {
      owedRunning = line;
    } else if (line.starts_with("&\"Selected thread is running.")) {
      broken.push_back("a list ran into a run: " + line);
    } else if (line.starts_with(listMarker) && !atBreakpoint) {
      broken.push_back("a list's output away from its stop: " + line);
    }
  }
  if (owedRunning)
    broken.push_back("no *running after " + *owedRunning);
  if (!last.starts_with("99^exit"))
    broken.push_back("the session does not end with the exit's record");
  return broken;
}

const std::string run = "*running,thread-id=\"all\"";
const std::string atBump = "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\"";
const std::string atLoop = "*stopped,reason=\"breakpoint-hit\",bkptno=\"2\"";
const std::string exited = "=thread-exited,id=\"1\",group-id=\"1\"";
const std::string listed = "~\"(void*) $1 = 0x000c\\n\"";

std::string linesOf(const Strings& records) {
  std::string text;
  for (const std::string& record : records)
    text += record + "\n";
  return text;
}

// The rules' own edge: the shapes that break them, and a session that
// keeps them.
TEST(MIRunOrderRules, EachBrokenRuleIsNamed) {
  const std::string kept = linesOf({"4^running", run, atBump, listed, run, atLoop, "5^running", run,
                                    exited, "6^running", run, atBump, listed, "99^exit"});
  EXPECT_EQ(brokenRunOrder(kept, "~\"(void*) $"), Strings{});
  const struct {
    Strings records;
    Strings broken;
  } rows[] = {
      // A continue from a stop told to no one.
      {{"4^running", run, atBump, listed, run, "5^running", run, atLoop, "99^exit"},
       {"a *running with no stop since the last one"}},
      // A run's stop before its `*running`.
      {{"4^running", atBump, run, atBump, "99^exit"},
       {"\"" + atBump + "\" between 4^running and its *running",
        "a *stopped without its run: " + atBump}},
      // A stop of the ended run, its list run into the next one.
      {{"4^running", run, exited, atBump, "5^running", run, listed,
        "&\"Selected thread is running.\\n\"", atBump, "99^exit"},
       {"a *stopped without its run: " + atBump, "a list's output away from its stop: " + listed,
        "a list ran into a run: &\"Selected thread is running.\\n\""}},
      {{"4^running", "99^exit"}, {"no *running after 4^running"}},
      {{"4^running", run, atBump}, {"the session does not end with the exit's record"}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(brokenRunOrder(linesOf(row.records), "~\"(void*) $"), row.broken)
        << linesOf(row.records);
}

class MIStopOrder : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
    sleep_ = linkDemoLayoutProgram(dir_, "sleep", sleepingProgram);
  }

  // The session of the program (its arguments), its start-up lines (one
  // `-e` each) and its lines written in one go, then, `pause` later, an
  // interrupt and the exit in one go.
  Outcome session(const Strings& program, const Strings& startUp, const std::string& lines,
                  std::chrono::milliseconds pause) const {
    const ScratchDirectory home("mi-stop-order-home");
    std::vector<std::string> args = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};
    for (const std::string& line : startUp)
      args.insert(args.end(), {"-e", line});
    args.insert(args.end(), program.begin(), program.end());
    std::vector<InputLine> input;
    if (!lines.empty())
      input.push_back({lines});
    input.push_back({.line = "97-exec-interrupt\n99-gdb-exit", .awaited = "(gdb)", .pause = pause});
    return runPaced(
        {.home = home, .args = args, .input = input, .limit = std::chrono::seconds(20)});
  }

  const ScratchDirectory dir_{"mi-stop-order-"};
  std::string demo_;
  std::string sleep_;
};

// The log point at bump prints the pc and continues; a temporary
// breakpoint waits at bump's return into LOOP. Then the run, and behind it
// in the same write the IDE's Continue and Restart (or Kill), once or six
// times. On the sleeping calculator, a breakpoint at main (with a list that
// prints the pc or without one) and fourteen runs in one write, as `-e`
// lines, or by a script's console commands.
TEST_F(MIStopOrder, QueuedContinuesAndRestartsTellEachStopOnceInItsRun) {
  dir_.write("runs.lua", "local db = require \"db\"\n"
                         "for i = 1, 14 do db:consoleCommand(\"run\") end\n");
  const std::string logPoint = "0-interpreter-exec console \"display $pc\"\n"
                               "1-break-insert bump\n"
                               "2-interpreter-exec console \"commands 1\"\n"
                               "silent\nprint $pc\ncontinue\nend\n"
                               "3-break-insert -t *0x000b\n"
                               "4-exec-run";
  std::string sixPairs = logPoint;
  for (int pair = 1; pair <= 6; ++pair)
    sixPairs += "\n" + std::to_string(pair * 10 + 5) + "-exec-continue\n" +
                std::to_string(pair * 10 + 6) + "-exec-run";
  std::string runs;
  Strings startUpRuns = {"break main"};
  for (int token = 2; token <= 15; ++token) {
    runs += "\n" + std::to_string(token) + "-exec-run";
    startUpRuns.push_back("run");
  }
  const struct {
    std::string what;
    std::string program;
    Strings startUp;
    std::string lines;
  } rows[] = {
      {"a continue and a restart behind a log point's continue",
       demo_,
       {},
       logPoint + "\n5-exec-continue\n6-exec-run"},
      {"a continue and a kill behind a log point's continue",
       demo_,
       {},
       logPoint + "\n5-exec-continue\n6-interpreter-exec console \"kill\""},
      {"six continue and restart pairs behind a log point's continue", demo_, {}, sixPairs},
      {"fourteen runs to main", sleep_, {}, "1-break-insert main" + runs},
      {"fourteen runs to main with a list",
       sleep_,
       {},
       "1-break-insert main\n0-interpreter-exec console \"commands 1\"\nprint $pc\nend" + runs},
      {"fourteen runs to main as -e lines", sleep_, startUpRuns, ""},
      {"fourteen runs to main by a script",
       sleep_,
       {},
       "1-break-insert main\n2-interpreter-exec console \"source " + (dir_ / "runs.lua").string() +
           "\""},
  };
  const int rounds = static_cast<int>(numberFromEnvironment("VORNALE_MI_STOP_ORDER_ROUNDS", 3));
  const int sessions = rounds * static_cast<int>(std::size(rows));
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    const auto& row = rows[static_cast<std::size_t>(k) % std::size(rows)];
    return session({row.program}, row.startUp, row.lines, std::chrono::milliseconds(600));
  });
  for (int k = 0; k < sessions; ++k) {
    const auto& row = rows[static_cast<std::size_t>(k) % std::size(rows)];
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE(row.what + ", session " + std::to_string(k));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenRunOrder(outcome.out, "~\"(void*) $"), Strings{}) << outcome.out;
    EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
  }
}

// The rules of a session whose displays show the pc at each stop: each
// stop's record follows its displays, as GDB's MI writes them, none of
// which reads a running program; and no continue of a list finds its
// program gone on without it. What a script prints (`scriptOutput`, a
// console-stream record's start) may come anywhere: the script runs on
// beside the run it started.
Strings brokenStopDisplays(const std::string& out, const std::string& scriptOutput) {
  Strings broken;
  std::string before;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line == "(gdb) " || line.starts_with(scriptOutput))
      continue;
    if (line.starts_with("*stopped") && !before.starts_with("~\"1: $pc = 0x"))
      broken.push_back("a stop without its display before it: \"" + before + "\", " + line);
    if (line.contains("Selected thread is running") || line.contains("cannot continue"))
      broken.push_back(line);
    before = line;
  }
  return broken;
}

// A log point at bump whose list sources a script that, the first time
// only, runs the program again (`db:run()`, `db:consoleCommand("run")`)
// or continues it (`db:consoleCommand("continue")`), then continues: the
// script's run ends the list, as a resume of the list's own does, so that
// each stop of the new run is told once, in its own run, with its
// displays read at that stop, and the list of each runs there alone. By
// MI lines written in one go, the same as `-e` lines, a session script
// that starts the run, and the piped console; a dozen at a time beside
// busy threads.
TEST_F(MIStopOrder, AListsScriptThatRunsTheProgramEndsTheList) {
  const Strings scripts = {"pcall(db.run, db)", "pcall(db.consoleCommand, db, \"run\")",
                           "pcall(db.consoleCommand, db, \"continue\")"};
  const Strings logPoint = {"display $pc",     "break bump", "commands 1", "silent",
                            "source once.lua", "continue",   "end"};
  enum class Way { MILines, StartUpLines, SessionScript, PipedConsole };
  const Way ways[] = {Way::MILines, Way::StartUpLines, Way::SessionScript, Way::PipedConsole};
  const int rounds = static_cast<int>(numberFromEnvironment("VORNALE_MI_STOP_ORDER_ROUNDS", 3));
  const int kinds = static_cast<int>(std::size(ways) * scripts.size());
  const auto wayOf = [&](int k) { return ways[static_cast<std::size_t>(k % 4)]; };
  const auto scriptOf = [&](int k) { return scripts[static_cast<std::size_t>(k / 4 % 3)]; };
  const std::vector<Outcome> outcomes = runSideBySide(rounds * kinds, 12, [&](int k) {
    const ScratchDirectory home("list-script-run-home");
    home.write("once.lua", "local db = require \"db\"\n"
                           "local f = io.open(\"flag\")\n"
                           "if f then f:close() os.remove(\"flag\") print(\"rerun\", " +
                               scriptOf(k) + ") end\n");
    home.write("flag", "1\n");
    home.write("start.lua", "local db = require \"db\"\ndb:run()\n");
    std::string lines;
    Strings args = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};
    const Way way = wayOf(k);
    if (way == Way::PipedConsole) {
      args = {"--nx", "--disable-web-server"};
      for (const std::string& line : logPoint)
        lines += line + "\n";
      lines += "run";
    } else if (way == Way::StartUpLines) {
      for (const std::string& line : logPoint)
        args.insert(args.end(), {"-e", line});
      args.insert(args.end(), {"-e", "run"});
    } else {
      lines = "0-interpreter-exec console \"display $pc\"\n1-break-insert bump\n"
              "2-interpreter-exec console \"commands 1\"\nsilent\nsource once.lua\ncontinue\n"
              "end\n" +
              std::string(way == Way::MILines ? "4-exec-run"
                                              : "4-interpreter-exec console \"source start.lua\"");
    }
    args.push_back(demo_);
    std::vector<InputLine> input;
    if (!lines.empty())
      input.push_back({lines});
    if (way == Way::PipedConsole)
      input.push_back({.line = "interrupt\ninfo threads\necho @@END@@\\n",
                       .pause = std::chrono::milliseconds(1200)});
    input.push_back(way == Way::PipedConsole ? InputLine{.line = "quit", .awaited = "@@END@@"}
                                             : InputLine{.line = "97-exec-interrupt\n99-gdb-exit",
                                                         .awaited = "(gdb)",
                                                         .pause = std::chrono::milliseconds(1200)});
    return runPaced(
        {.home = home, .args = args, .input = input, .limit = std::chrono::seconds(20)});
  });
  for (int k = 0; k < rounds * kinds; ++k) {
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE(scriptOf(k) + ", way " + std::to_string(k % 4) + ", session " + std::to_string(k));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_TRUE(
        outcome.out.contains(wayOf(k) == Way::PipedConsole ? "rerun\ttrue" : "rerun\\ttrue"))
        << outcome.out;
    if (wayOf(k) == Way::PipedConsole) {
      EXPECT_FALSE(outcome.out.contains("Selected thread is running")) << outcome.out;
      EXPECT_FALSE(outcome.out.contains("cannot continue")) << outcome.out;
      EXPECT_TRUE(outcome.out.contains("* 1 0x000")) << outcome.out;
      continue;
    }
    // Only the script prints outside a stop's list here: the marker names
    // no list output.
    EXPECT_EQ(brokenRunOrder(outcome.out, "~\"@@"), Strings{}) << outcome.out;
    EXPECT_EQ(brokenStopDisplays(outcome.out, "~\"rerun"), Strings{}) << outcome.out;
  }
}

// The restarts on the calculator's operating system, where the
// environment names its image: fourteen runs in one write to a breakpoint
// at its power-on address.
TEST_F(MIStopOrder, RestartsOnTheOperatingSystemTellEachStopInItsRun) {
  const char* os = std::getenv("VORNALE_OS_MOD");
  if (os == nullptr || !std::filesystem::is_regular_file(os))
    GTEST_SKIP() << "VORNALE_OS_MOD names no operating system image";
  std::string lines = "1-break-insert *0x0000";
  for (int token = 2; token <= 15; ++token)
    lines += "\n" + std::to_string(token) + "-exec-run";
  const int sessions =
      2 * static_cast<int>(numberFromEnvironment("VORNALE_MI_STOP_ORDER_ROUNDS", 3));
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int) {
    return session({"--load-module", os}, {}, lines, std::chrono::milliseconds(600));
  });
  for (int k = 0; k < sessions; ++k) {
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE("session " + std::to_string(k));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenRunOrder(outcome.out, "~\"(void*) $"), Strings{}) << outcome.out;
  }
}

} // namespace
} // namespace mi_stop_order_test
} // namespace vornale::e2e
