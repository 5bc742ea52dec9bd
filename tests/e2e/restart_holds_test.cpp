// Work held behind a kill or a restart on its way, in sessions written as
// clients and users write them (MI in one write and paced, `-e` lines, the
// piped console, scripts): a resume or a restart held behind a restart
// runs, or is answered as refused, once that restart is answered however
// it is answered; an interrupt stops the run that is going when it is
// served (with a restart on its way: the run that the restart starts), and
// its stop is told; a client told `*running` is told a `*stopped` by the
// end; every line is answered once, within seconds, however a log point's
// lists loop. The sessions run a dozen at a time beside busy threads, with
// their interrupts at seeded delays, a few rounds each;
// VORNALE_RESTART_HOLDS_ROUNDS runs more by hand.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace restart_holds_test {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

TEST(RestartHoldsRules, EachBrokenRuleIsNamed) {
  const std::vector<InputLine> input = {{"1-exec-run\n2-exec-interrupt"}, {"99-gdb-exit"}};
  EXPECT_EQ(miTokensOf(input), (Strings{"1", "2", "99"}));
  EXPECT_EQ(brokenMIAnswers("1^running\n*running,thread-id=\"all\"\n2^done\n*stopped,reason=\"x\"\n"
                            "99^exit\n",
                            miTokensOf(input)),
            Strings{});
  EXPECT_EQ(
      brokenMIAnswers("1^running\n*running,thread-id=\"all\"\n2^done\n2^done\n", miTokensOf(input)),
      (Strings{"token 2 answered 2 times", "token 99 answered 0 times",
               "the client is last told that the program runs",
               "the session does not end with the exit's record"}));
}

// The answer record of the token's line (without the token), or "".
std::string answerOf(const std::string& out, const std::string& token) {
  const std::size_t at = out.find("\n" + token + "^");
  if (at == std::string::npos)
    return {};
  const std::size_t from = at + 1 + token.size();
  return out.substr(from, out.find('\n', from) - from);
}

// Whether the views agree on the thread: a `-thread-info` that lists it
// stopped comes with a value of the pc, one that lists it running with the
// refusal of its registers.
bool viewsAgree(const std::string& threads, const std::string& pc) {
  if (threads.find("state=\"stopped\"") != std::string::npos)
    return pc.starts_with("^done,value=");
  return pc == "^error,msg=\"Selected thread is running.\"";
}

class RestartHolds : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
    sleep_ = linkDemoLayoutProgram(dir_, "sleep", sleepingProgram);
    dir_.write("cs.lua", "local db = require \"db\"\n"
                         "print(\"cs\", pcall(db.consoleCommand, db, \"continue\"))\n"
                         "os.execute(\"sleep 0.5\")\n");
    dir_.write("rerun.lua", "local db = require \"db\"\nprint(\"rerun\", pcall(db.run, db))\n");
    dir_.write("slow.lua", "os.execute(\"sleep 0.3\")\n");
    dir_.write("slow2.lua", "os.execute(\"sleep 2\")\n");
    dir_.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
    dir_.write("intr.lua", "local db = require \"db\"\ndb.miCommand(\"-exec-interrupt\")\n");
    dir_.write("runs.lua",
               "local db = require \"db\"\n"
               "for i = 1, 3 do print(\"runs\", pcall(db.consoleCommand, db, \"run\")) end\n");
    dir_.write("bpfn.lua", "local db = require \"db\"\n"
                           "pcall(db.breakInsert, db, \"main\", function (db, bp)\n"
                           "  print(\"bpfn \" .. bp.number) return true end)\n");
    dir_.write("key.lua", "local db = require \"db\"\ndb:keyPress(54, 80)\n");
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // An MI session of the program and its input.
  Outcome miSession(const std::string& program, const std::vector<InputLine>& input,
                    const Strings& startUp = {}) const {
    const ScratchDirectory home("restart-holds-home-");
    std::vector<std::string> args = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};
    for (const std::string& line : startUp)
      args.insert(args.end(), {"-e", line});
    args.push_back(program);
    return runPaced(
        {.home = home, .args = args, .input = input, .limit = std::chrono::seconds(30)});
  }

  // A console session of the program: its input piped, then its end.
  Outcome consoleSession(const std::string& program, const std::vector<InputLine>& input) const {
    const ScratchDirectory home("restart-holds-home-");
    return runPaced({.home = home,
                     .args = {"--nx", "--disable-web-server", program},
                     .input = input,
                     .limit = std::chrono::seconds(40)});
  }

  const ScratchDirectory dir_{"restart-holds-"};
  std::string demo_;
  std::string sleep_;
};

// An MI session's row: its input, for a seeded delay of its interrupt, and
// what its answers must show besides the rules.
struct MIRow {
  std::string what;
  std::function<std::vector<InputLine>(milliseconds)> input;
  std::function<Strings(const std::string&)> more = [](const std::string&) { return Strings{}; };
};

// The client's exit, a while after the line of the token is answered: time
// for the stop of the run it was last told of, which may come after the
// views' answers (an interrupt waits for the restart it stops).
InputLine exitAfter(const std::string& token) {
  return {.line = "99-gdb-exit", .awaited = "\n" + token + "^", .pause = milliseconds(2000)};
}

// A log point at bump whose list resumes the program by a script (cs.lua),
// a temporary breakpoint where bump returns, the run, a script's restart
// behind it (rerun.lua), and an interrupt: the list's resume, held behind
// the restart that the interrupt refuses, runs on and is stopped; the
// client is told of the stop, and the views agree.
std::vector<InputLine> scriptsRestartRefused(milliseconds delay, bool tbreak, bool oneWrite) {
  const std::string start = "1-break-insert bump\n2-interpreter-exec console \"commands 1\"\n"
                            "silent\nsource cs.lua\nend\n" +
                            std::string(tbreak ? "3-break-insert -t *0x000b\n" : "") +
                            "4-exec-run\n5-interpreter-exec console \"source rerun.lua\"";
  if (oneWrite)
    return {{start + "\n6-exec-interrupt"},
            {.line = "7-thread-info\n8-data-evaluate-expression $pc", .pause = milliseconds(1200)},
            exitAfter("8")};
  return {{start},
          {.line = "6-exec-interrupt", .pause = delay},
          {.line = "7-thread-info\n8-data-evaluate-expression $pc", .pause = milliseconds(1200)},
          exitAfter("8")};
}

// The views of the two lines agree, unless the program's run or stop was
// told between their answers.
Strings viewsOfLines(const std::string& out, const std::string& threads, const std::string& pc) {
  const std::size_t first = out.find("\n" + threads + "^");
  const std::size_t second = out.find("\n" + pc + "^");
  if (first == std::string::npos || second == std::string::npos)
    return {};
  const std::string between = out.substr(first, second - first);
  if (between.find("\n*stopped") != std::string::npos ||
      between.find("\n*running") != std::string::npos ||
      viewsAgree(answerOf(out, threads), answerOf(out, pc)))
    return {};
  return {"the views disagree: " + answerOf(out, threads) + " / " + answerOf(out, pc)};
}

// Three console restarts in one go that an IDE sends with its thread: each
// restarts the program, whose thread keeps the number the IDE holds, and
// the last one's stop is told; the thread's views answer.
std::vector<InputLine> restartsWithTheirThread(bool oneWrite) {
  const std::string runs = "3-interpreter-exec --thread 1 --frame 0 console \"run\"\n"
                           "4-interpreter-exec --thread 1 --frame 0 console \"run\"\n"
                           "5-interpreter-exec --thread 1 --frame 0 console \"run\"";
  const InputLine views{.line = "6-thread-info\n7-stack-info-depth --thread 1",
                        .pause = milliseconds(2000)};
  if (oneWrite)
    return {{"1-break-insert bump\n2-exec-run\n" + runs}, views, exitAfter("7")};
  return {{"1-break-insert bump\n2-exec-run"},
          {.line = runs, .pause = milliseconds(600)},
          views,
          exitAfter("7")};
}

Strings threadOneRunsAgain(const std::string& out) {
  Strings broken;
  for (const std::string token : {"3", "4", "5"})
    if (answerOf(out, token) != "^running")
      broken.push_back("restart " + token + " answered " + answerOf(out, token));
  if (!answerOf(out, "6").starts_with("^done,threads=[{id=\"1\""))
    broken.push_back("the thread is not thread 1: " + answerOf(out, "6"));
  if (!answerOf(out, "7").starts_with("^done,depth="))
    broken.push_back("thread 1 has no frames: " + answerOf(out, "7"));
  return broken;
}

// A log point at 0x000b whose list sources a slow script and continues,
// with a display; then the run, a script's restart, a console restart and
// an interrupt in one write, a second interrupt at a seeded delay, the
// views: each line is answered once, the interrupts stop the run that the
// restarts leave going, and the client is told of it.
std::vector<InputLine> restartsAndInterruptsBehindASlowList(milliseconds delay, bool oneWrite) {
  const std::string lines = "1-interpreter-exec console \"display $pc\"\n"
                            "2-break-insert *0x000b\n"
                            "3-interpreter-exec console \"commands\"\n"
                            "silent\nsource slow.lua\ncontinue\nend\n"
                            "4-exec-run\n"
                            "5-interpreter-exec console \"source rerun.lua\"\n"
                            "6-interpreter-exec console \"run\"\n"
                            "7-exec-interrupt";
  const InputLine views{.line = "98-thread-info\n96-data-evaluate-expression $pc",
                        .pause = milliseconds(400)};
  if (oneWrite)
    return {{lines + "\n97-exec-interrupt"}, views, exitAfter("96")};
  return {{lines}, {.line = "97-exec-interrupt", .pause = delay}, views, exitAfter("96")};
}

// A log point at bump that prints the pc and continues; six continue and
// restart pairs 20 ms apart (or in one write), then an interrupt 0.6 s
// after: it stops the run that the last restart starts, and the client is
// told of the stop.
std::vector<InputLine> pairsThenAnInterrupt(bool oneWrite) {
  std::vector<InputLine> input = {
      {"1-break-insert bump\n2-interpreter-exec console \"commands 1\"\n"
       "silent\nprint $pc\ncontinue\nend"}};
  std::string pairs;
  for (int pair = 1; pair <= 6; ++pair) {
    const std::string resume = std::to_string(pair * 10 + 5) + "-exec-continue";
    const std::string restart = std::to_string(pair * 10 + 6) + "-exec-run";
    if (oneWrite)
      pairs += "\n" + resume + "\n" + restart;
    else {
      input.push_back({.line = resume, .pause = milliseconds(20)});
      input.push_back({.line = restart, .pause = milliseconds(20)});
    }
  }
  if (oneWrite)
    input.front().line += pairs;
  input.push_back({.line = "97-exec-interrupt", .pause = milliseconds(600)});
  input.push_back(
      {.line = "98-thread-info\n96-data-evaluate-expression $pc", .pause = milliseconds(500)});
  input.push_back(exitAfter("96"));
  return input;
}

// The MI rows run side by side; each session's interrupt comes at a delay
// of 0.05 to 0.9 s that its number seeds.
TEST_F(RestartHolds, MISessionsAnswerEveryLineAndTellTheStopOfEveryRun) {
  const std::vector<MIRow> rows = {
      {"a script's restart behind a list's script resume, refused by a paced interrupt",
       [](milliseconds delay) { return scriptsRestartRefused(delay, true, false); },
       [](const std::string& out) { return viewsOfLines(out, "7", "8"); }},
      {"the same without the temporary breakpoint",
       [](milliseconds delay) { return scriptsRestartRefused(delay, false, false); },
       [](const std::string& out) { return viewsOfLines(out, "7", "8"); }},
      {"the same in one write",
       [](milliseconds delay) { return scriptsRestartRefused(delay, true, true); },
       [](const std::string& out) { return viewsOfLines(out, "7", "8"); }},
      {"three restarts with their thread, paced",
       [](milliseconds) { return restartsWithTheirThread(false); }, threadOneRunsAgain},
      {"three restarts with their thread in one write",
       [](milliseconds) { return restartsWithTheirThread(true); }, threadOneRunsAgain},
      {"restarts and interrupts behind a slow list, paced",
       [](milliseconds delay) { return restartsAndInterruptsBehindASlowList(delay, false); },
       [](const std::string& out) { return viewsOfLines(out, "98", "96"); }},
      {"restarts and interrupts behind a slow list in one write",
       [](milliseconds delay) { return restartsAndInterruptsBehindASlowList(delay, true); },
       [](const std::string& out) { return viewsOfLines(out, "98", "96"); }},
      {"six continue and restart pairs, then an interrupt",
       [](milliseconds) { return pairsThenAnInterrupt(false); },
       [](const std::string& out) { return viewsOfLines(out, "98", "96"); }},
      {"six continue and restart pairs in one write, then an interrupt",
       [](milliseconds) { return pairsThenAnInterrupt(true); },
       [](const std::string& out) { return viewsOfLines(out, "98", "96"); }},
  };
  const int rounds = static_cast<int>(numberFromEnvironment("VORNALE_RESTART_HOLDS_ROUNDS", 2));
  const int sessions = rounds * static_cast<int>(rows.size());
  const auto delayOf = [](int session) {
    std::mt19937 seeded(static_cast<unsigned>(4230 + session));
    return milliseconds(std::uniform_int_distribution<int>(50, 900)(seeded));
  };
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    return miSession(demo_, rows[static_cast<std::size_t>(k) % rows.size()].input(delayOf(k)));
  });
  for (int k = 0; k < sessions; ++k) {
    const MIRow& row = rows[static_cast<std::size_t>(k) % rows.size()];
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE(row.what + ", session " + std::to_string(k) + ", interrupt after " +
                 std::to_string(delayOf(k).count()) + " ms");
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(row.input(delayOf(k)))), Strings{})
        << outcome.out;
    EXPECT_EQ(row.more(outcome.out), Strings{}) << outcome.out;
    EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
  }
}

// The same holds by `-e` lines (MI start-up lines in one go behind the
// program's start) and by a script's console commands: restarts in a row
// each restart the program, thread 1 again, and the last one's stop is
// told.
TEST_F(RestartHolds, RestartsInARowByStartUpLinesAndByAScriptTellTheLastStop) {
  const std::vector<InputLine> views = {
      {.line = "6-thread-info\n7-stack-info-depth --thread 1", .pause = milliseconds(2000)},
      exitAfter("7")};
  const struct {
    std::string what;
    Strings startUp;
    std::vector<InputLine> input;
  } rows[] = {
      {"-e lines",
       {"-break-insert bump", "-exec-run", "-interpreter-exec --thread 1 --frame 0 console \"run\"",
        "-interpreter-exec --thread 1 --frame 0 console \"run\"",
        "-interpreter-exec --thread 1 --frame 0 console \"run\""},
       views},
      {"a script",
       {},
       {{"1-break-insert bump\n2-exec-run\n3-interpreter-exec console \"source " +
         path("runs.lua") + "\""},
        views[0],
        views[1]}},
  };
  const int rounds = static_cast<int>(numberFromEnvironment("VORNALE_RESTART_HOLDS_ROUNDS", 2));
  const int sessions = rounds * static_cast<int>(std::size(rows));
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    const auto& row = rows[static_cast<std::size_t>(k) % std::size(rows)];
    return miSession(demo_, row.input, row.startUp);
  });
  for (int k = 0; k < sessions; ++k) {
    const auto& row = rows[static_cast<std::size_t>(k) % std::size(rows)];
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE(row.what + ", session " + std::to_string(k));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(row.input)), Strings{}) << outcome.out;
    EXPECT_TRUE(answerOf(outcome.out, "6").starts_with("^done,threads=[{id=\"1\"")) << outcome.out;
    EXPECT_NE(answerOf(outcome.out, "6").find("state=\"stopped\""), std::string::npos)
        << outcome.out;
    EXPECT_TRUE(answerOf(outcome.out, "7").starts_with("^done,depth=")) << outcome.out;
    EXPECT_EQ(outcome.out.find("runs\\tfalse"), std::string::npos) << outcome.out;
  }
}

// The piped console's lines, each written a seeded 0 to 20 ms after the
// one before.
std::vector<InputLine> pipedLines(const Strings& lines, int session) {
  std::mt19937 seeded(static_cast<unsigned>(6230 + session));
  std::vector<InputLine> input;
  for (const std::string& line : lines)
    input.push_back(
        {.line = line, .pause = milliseconds(std::uniform_int_distribution<int>(0, 20)(seeded))});
  return input;
}

// The piped console: a log point whose list sleeps in a script and
// continues, started by a script, and a script's interrupt while the list
// sleeps: the stop is told, and the thread is listed stopped. And the
// console's restarts and resumes, each line with a marker behind it, at a
// log point that keeps the program stopping and waking on the keys its
// list presses, a SIGINT ending each storm: every line is read, and the
// session ends.
TEST_F(RestartHolds, PipedConsoleSessionsReadEveryLineAndTellTheInterruptsStop) {
  const Strings scripted = {"break bump",
                            "commands 1",
                            "silent",
                            "source " + path("slow2.lua"),
                            "continue",
                            "end",
                            "source " + path("boot.lua"),
                            "source " + path("intr.lua"),
                            "info threads",
                            "print $pc",
                            "echo @@DONE@@\\n"};
  const Strings storm = {"display $pc",
                         "source " + path("bpfn.lua"),
                         "break main",
                         "commands 2",
                         "source " + path("key.lua"),
                         "continue",
                         "end",
                         "run",
                         "echo @@M1@@\\n",
                         "continue",
                         "echo @@M2@@\\n",
                         "info registers",
                         "continue",
                         "echo @@M3@@\\n",
                         "print $pc",
                         "continue",
                         "echo @@M4@@\\n",
                         "interpreter-exec mi \"-exec-interrupt\"",
                         "echo @@M5@@\\n",
                         "info threads",
                         "echo @@M6@@\\n"};
  const int rounds = static_cast<int>(numberFromEnvironment("VORNALE_RESTART_HOLDS_ROUNDS", 2));
  const int sessions = 2 * rounds;
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    if (k % 2 == 0)
      return consoleSession(demo_, pipedLines(scripted, k));
    std::vector<InputLine> input = pipedLines(storm, k);
    // A SIGINT ends each storm once it has gone on for 4 s without a
    // marker: the first after the run, each later one once the marker
    // before its storm is shown.
    input.push_back({.line = "", .pause = milliseconds(4000), .interrupt = true});
    for (const std::string marker : {"@@M1@@", "@@M2@@", "@@M3@@"})
      input.push_back({.line = "",
                       .awaited = marker,
                       .pause = milliseconds(4000),
                       .interrupt = true,
                       .awaitedTimes = 1});
    input.push_back({.line = "quit", .awaited = "@@M6@@", .awaitedTimes = 1});
    return consoleSession(sleep_, input);
  });
  for (int k = 0; k < sessions; ++k) {
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE((k % 2 == 0 ? "a script's interrupt of a list's script" : "a storm of stops") +
                 std::string(", session ") + std::to_string(k));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    if (k % 2 == 0) {
      const std::size_t done = out.find("@@DONE@@");
      ASSERT_NE(done, std::string::npos) << out;
      EXPECT_EQ(out.find("(running)"), std::string::npos) << out;
      EXPECT_NE(out.find("(void*) $1 = "), std::string::npos) << out;
    } else {
      std::size_t from = 0;
      for (const std::string marker :
           {"@@M1@@", "@@M2@@", "@@M3@@", "@@M4@@", "@@M5@@", "@@M6@@"}) {
        from = out.find(marker, from);
        ASSERT_NE(from, std::string::npos) << marker << " missing\n" << out;
      }
    }
  }
}

} // namespace
} // namespace restart_holds_test
} // namespace vornale::e2e
