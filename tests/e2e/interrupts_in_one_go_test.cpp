// Interrupts written in one go (an IDE's Pause clicked twice or three
// times) to a calculator that sleeps in a run, and to the demo's busy loop:
// each run is stopped once, by one SIGINT stop, no run is told that no
// command asked for, and the program reads stopped to every view after it
// (its pc, -thread-info, info threads); an interrupt that finds it stopped
// changes nothing. So in every way an interrupt comes: the MI's
// -exec-interrupt (bare, --all, --thread 1) and a console interrupt through
// -interpreter-exec, two or three Ctrl-Cs at the console, and a script's
// db.miCommand and db:consoleCommand, with a display of $pc set and
// without. The sessions run a dozen at a time beside busy threads.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace interrupts_in_one_go_test {
namespace {

using std::chrono::milliseconds;

// How long a continued calculator is left to go to sleep before it is
// interrupted, and how long after a stop the session waits for records
// that must not come.
const milliseconds toSleep{300};
const milliseconds afterStop{300};

struct Way {
  std::string program;
  std::string spelling;
  int interrupts;
  bool display;

  std::string what() const {
    return program + ", " + std::to_string(interrupts) + " x " + spelling +
           (display ? ", display $pc" : "");
  }
};

// The part of the text from `from` (its start when empty) up to `to` (its
// end when empty or missing).
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = from.empty() ? 0 : text.find(from);
  if (start == std::string::npos)
    return {};
  const std::size_t end = to.empty() ? std::string::npos : text.find(to, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class InterruptsInOneGo : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    sleepProgram_ = linkDemoLayoutProgram(dir_, "sleep", sleepingProgram);
    demoProgram_ = buildDemoProgram(dir_);
  }

  const std::string& programOf(const Way& way) const {
    return way.program == "sleep" ? sleepProgram_ : demoProgram_;
  }

  const ScratchDirectory dir_{"interrupts-in-one-go-"};
  std::string sleepProgram_;
  std::string demoProgram_;
};

// The MI session of the lines: the run and the interrupts in one
// go (tokens 10 on), then $pc and -thread-info once the stop came; a
// continue, the interrupts in one go once the calculator sleeps again
// (tokens 50 on), then $pc and -thread-info again.
Outcome miSessionOf(const Way& way, const std::string& program) {
  std::vector<InputLine> lines;
  if (way.display)
    lines.push_back({"0-interpreter-exec console \"display $pc\""});
  lines.push_back({"1-exec-run", "(gdb)"});
  for (int i = 0; i < way.interrupts; ++i)
    lines.push_back({std::to_string(10 + i) + way.spelling});
  lines.push_back({.line = "40-data-evaluate-expression $pc",
                   .awaited = "*stopped",
                   .pause = afterStop,
                   .awaitedTimes = 1});
  lines.push_back({"41-thread-info"});
  lines.push_back({"42-exec-continue", "41^"});
  for (int i = 0; i < way.interrupts; ++i) {
    InputLine line{std::to_string(50 + i) + way.spelling};
    if (i == 0) {
      line.awaited = "42^running";
      line.pause = toSleep;
    }
    lines.push_back(line);
  }
  lines.push_back({.line = "60-data-evaluate-expression $pc",
                   .awaited = "*stopped",
                   .pause = afterStop,
                   .awaitedTimes = 2});
  lines.push_back({"61-thread-info"});
  lines.push_back({"99-gdb-exit", "61^"});
  const ScratchDirectory home("interrupts-in-one-go-home");
  return runPaced({.home = home,
                   .args = {"-i", "mi", "--nx", "--disable-web-server", "--silent", program},
                   .input = lines});
}

// Each round (up to the continue's answer, and after it) tells its run
// once and its stop once; each interrupt is answered done once; the pc
// reads 0x0000, where the sleeping calculator stops (any address in the
// busy loop), and -thread-info says stopped, with no display failing.
void expectEachRoundStoppedOnce(const Way& way, const Outcome& session) {
  SCOPED_TRACE(way.what());
  ASSERT_EQ(session.status, 0) << session.out << session.err;
  const std::string pcValue = way.program == "sleep" ? "\"0x0000\"" : "\"0x";
  for (const auto& [from, to, first, pc, info] : {std::tuple{"", "42^running", 10, "40", "41"},
                                                  std::tuple{"42^running", "", 50, "60", "61"}}) {
    const std::string round = between(session.out, from, to);
    EXPECT_EQ(occurrences(round, "\n*running,"), 1u) << session.out;
    EXPECT_EQ(occurrences(round, "\n*stopped,reason=\"signal-received\",signal-name=\"SIGINT\""),
              1u)
        << session.out;
    EXPECT_EQ(occurrences(round, "\n*stopped"), 1u) << session.out;
    for (int i = 0; i < way.interrupts; ++i)
      EXPECT_EQ(occurrences(session.out, "\n" + std::to_string(first + i) + "^done\n"), 1u)
          << session.out;
    EXPECT_NE(session.out.find(std::string("\n") + pc + "^done,value=" + pcValue),
              std::string::npos)
        << session.out;
    const std::string threads = between(session.out, std::string("\n") + info + "^", "\n(gdb)");
    EXPECT_NE(threads.find("state=\"stopped\""), std::string::npos) << session.out;
  }
  EXPECT_EQ(session.out.find("<error"), std::string::npos) << session.out;
  EXPECT_EQ(session.out.find("^error"), std::string::npos) << session.out;
}

TEST_F(InterruptsInOneGo, EveryMIInterruptStopsEachRunOnce) {
  std::vector<Way> ways;
  for (const std::string program : {"sleep", "demo"})
    for (const std::string spelling :
         {"-exec-interrupt", "-exec-interrupt --all", "-exec-interrupt --thread 1",
          "-interpreter-exec console \"interrupt\""})
      for (const int interrupts : {2, 3})
        for (const bool display : {false, true})
          ways.push_back({program, spelling, interrupts, display});
  const std::vector<Outcome> sessions =
      runSideBySide(static_cast<int>(ways.size()), 12,
                    [&](int k) { return miSessionOf(ways[k], programOf(ways[k])); });
  for (std::size_t k = 0; k < ways.size(); ++k)
    expectEachRoundStoppedOnce(ways[k], sessions[k]);
}

// At the console, two or three Ctrl-Cs in one go while the run, and then
// the continue, sleeps: each stops once, and the pc and the thread read
// stopped after it. (A Ctrl-C that comes after the stop finds the prompt,
// and says "Quit", as GDB's does.)
TEST_F(InterruptsInOneGo, CtrlCsInOneGoAtTheConsoleStopEachRunOnce) {
  std::vector<Way> ways;
  for (const int interrupts : {2, 3})
    for (const bool display : {false, true})
      ways.push_back({"sleep", "Ctrl-C", interrupts, display});
  const auto session = [&](int k) {
    const Way& way = ways[k];
    const InputLine ctrlCs{.line = "", .pause = toSleep, .action = [n = way.interrupts](int pid) {
                             for (int i = 0; i < n; ++i)
                               ::kill(pid, SIGINT);
                           }};
    std::vector<InputLine> lines;
    if (way.display)
      lines.push_back({"display $pc"});
    lines.push_back({"run"});
    InputLine first = ctrlCs;
    first.awaited = "running";
    lines.push_back(first);
    lines.push_back({.line = "print $pc",
                     .awaited = "program received signal SIGINT",
                     .pause = afterStop,
                     .awaitedTimes = 1});
    lines.push_back({"info threads"});
    lines.push_back({.line = "continue", .awaited = "$1 = ", .awaitedTimes = 1});
    InputLine second = ctrlCs;
    second.awaited = "running";
    lines.push_back(second);
    lines.push_back({.line = "print $pc",
                     .awaited = "program received signal SIGINT",
                     .pause = afterStop,
                     .awaitedTimes = 2});
    lines.push_back({"info threads"});
    lines.push_back({.line = "quit", .awaited = "$2 = ", .awaitedTimes = 1});
    const ScratchDirectory home("interrupts-in-one-go-home");
    return runPaced({.home = home,
                     .args = {"--nx", "--disable-web-server", "--silent", sleepProgram_},
                     .input = lines});
  };
  const std::vector<Outcome> sessions = runSideBySide(static_cast<int>(ways.size()), 12, session);
  for (std::size_t k = 0; k < ways.size(); ++k) {
    SCOPED_TRACE(ways[k].what());
    const Outcome& outcome = sessions[k];
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(occurrences(outcome.out, "program received signal SIGINT"), 2u) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "(void*) $1 = 0x0000\n"), 1u) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "(void*) $2 = 0x0000\n"), 1u) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "* 1 0x0000 at "), 2u) << outcome.out;
    EXPECT_EQ(outcome.out.find("(running)"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("<error"), std::string::npos) << outcome.out;
  }
}

// A script that runs the program, interrupts it in one go, and reports
// what it was told until a moment after the stop, then the pc and the
// thread's state; then the same after a continue, once the calculator
// sleeps again. `WAY` is "mi" (db.miCommand) or "console"
// (db:consoleCommand, whose refusal the script catches).
std::string interruptingScript(const std::string& way, int interrupts, bool display) {
  return "local db = require \"db\"\n"
         "db:enableNotifications(true)\n"
         "local function interrupt()\n"
         "  if \"" +
         way +
         "\" == \"mi\" then return db.miCommand(\"-exec-interrupt\").class end\n"
         "  local ok, refusal = pcall(db.consoleCommand, db, \"interrupt\")\n"
         "  return ok and \"done\" or refusal\n"
         "end\n"
         "local function round(resume)\n"
         "  db:consoleCommand(resume)\n"
         "  if resume == \"continue\" then\n"
         "    local asleep = os.clock() + 0.3\n"
         "    while os.clock() < asleep do end\n"
         "  end\n"
         "  local answers = {}\n"
         "  for i = 1, " +
         std::to_string(interrupts) +
         " do answers[i] = interrupt() end\n"
         "  local running, stopped, quiet = 0, 0, nil\n"
         "  local deadline = os.clock() + 10\n"
         "  while (not quiet or os.clock() < quiet) and os.clock() < deadline do\n"
         "    for _, r in ipairs(db:collectNotifications()) do\n"
         "      if r.type == \"async\" and r.class == \"running\" then running = running + 1 end\n"
         "      if r.type == \"async\" and r.class == \"stopped\" then\n"
         "        stopped = stopped + 1\n"
         "        quiet = quiet or os.clock() + 0.3\n"
         "      end\n"
         "    end\n"
         "  end\n"
         "  local pc = db.miCommand(\"-data-evaluate-expression $pc\").value.value\n"
         "  local state = db.miCommand(\"-thread-info\").value.threads[1].state\n"
         "  print(string.format(\"ROUND %s running=%d stopped=%d pc=%s state=%s answers=%s\",\n"
         "                      resume, running, stopped, pc, state, table.concat(answers, "
         "\",\")))\n"
         "end\n" +
         (display ? "db:consoleCommand(\"display $pc\")\n" : "") +
         "round(\"run\")\n"
         "round(\"continue\")\n";
}

// The script run by `-e source` in a batch session, sourced by a piped
// console and by an MI session: each round is told one run and one stop,
// the pc reads 0x0000 and the thread stopped. Every interrupt is done but
// where the console's answer to one that finds the program stopped is its
// refusal ("target already stopped"; in the MI "error").
TEST_F(InterruptsInOneGo, AScriptsInterruptsInOneGoStopEachRunOnce) {
  struct Row {
    std::string way;
    std::string session;
    int interrupts;
    bool display;
  };
  std::vector<Row> rows;
  for (const std::string way : {"mi", "console"})
    for (const std::string session : {"batch", "piped", "mi"})
      for (const int interrupts : {2, 3})
        for (const bool display : {false, true})
          rows.push_back({way, session, interrupts, display});
  const std::vector<Outcome> sessions =
      runSideBySide(static_cast<int>(rows.size()), 12, [&](int k) {
        const Row& row = rows[k];
        const TavrelHome home;
        home.home().write("interrupts.lua",
                          interruptingScript(row.way, row.interrupts, row.display));
        const std::string script = (home.home() / "interrupts.lua").string();
        std::vector<std::string> args = {"--nx", "--disable-web-server", "--silent"};
        std::string input;
        if (row.session == "batch")
          args.insert(args.end(), {"--batch", "-e", "source " + script});
        else if (row.session == "piped")
          input = "source " + script + "\nquit\n";
        else {
          args.insert(args.end(), {"-i", "mi"});
          input = "1-interpreter-exec console \"source " + script + "\"\n99-gdb-exit\n";
        }
        args.push_back(sleepProgram_);
        return home.run(tavrelRun(args, input));
      });
  const std::regex reported("ROUND (run|continue) running=(\\d+) stopped=(\\d+) pc=(\\S+) "
                            "state=(\\S+) answers=([^\\n\\\\]*)");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    SCOPED_TRACE(row.way + " interrupts in a " + row.session + " session, " +
                 std::to_string(row.interrupts) + (row.display ? ", display $pc" : ""));
    const Outcome& outcome = sessions[k];
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    std::vector<std::string> resumes;
    for (auto found = std::sregex_iterator(outcome.out.begin(), outcome.out.end(), reported);
         found != std::sregex_iterator(); ++found) {
      const std::smatch& round = *found;
      resumes.push_back(round[1]);
      EXPECT_EQ(round[2], "1") << outcome.out;
      EXPECT_EQ(round[3], "1") << outcome.out;
      EXPECT_EQ(round[4], "0x0000") << outcome.out;
      EXPECT_EQ(round[5], "stopped") << outcome.out;
      // A console session refuses an interrupt of the stopped program.
      const std::string answers =
          row.session == "mi"
              ? std::string(round[6])
              : std::regex_replace(std::string(round[6]),
                                   std::regex(",(error|[^,]*target already stopped)"), ",done");
      std::string allowed = "done";
      for (int i = 1; i < row.interrupts; ++i)
        allowed += ",done";
      EXPECT_EQ(answers, allowed) << outcome.out;
    }
    EXPECT_EQ(resumes, (std::vector<std::string>{"run", "continue"})) << outcome.out;
    EXPECT_EQ(outcome.out.find("<error"), std::string::npos) << outcome.out;
  }
}

} // namespace
} // namespace interrupts_in_one_go_test
} // namespace vornale::e2e
