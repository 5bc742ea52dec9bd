// The machine interface on the demo's program as an IDE drives it, its
// lines written in one go: every line gets one result record under its
// token, a run's `*running` comes before the next line's answer, every
// spelling of an interrupt reaches a running script, a command that a
// script added is known to the next call, and the inferior exists before
// its program runs. A seeded generator checks the same invariants over
// random sequences of lines.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace mi_session_order_test {
namespace {

using Strings = std::vector<std::string>;

// One line of the output that a client pairs or waits for: a result
// record with its token (none when the line has no digits), or an async
// record.
struct Record {
  std::optional<long> token;
  // "done", "running", "error", "exit" for a result record; "*running",
  // "*stopped" for an async one.
  std::string kind;
  std::string line;
};

std::vector<Record> recordsOf(const std::string& out) {
  std::vector<Record> records;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("*running") || line.starts_with("*stopped")) {
      records.push_back({std::nullopt, line.substr(0, 8), line});
      continue;
    }
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      ++digits;
    if (digits >= line.size() || line[digits] != '^')
      continue;
    const std::size_t end = line.find(',', digits);
    const std::optional<long> token =
        digits == 0 ? std::nullopt : std::optional<long>(std::stol(line.substr(0, digits)));
    records.push_back(
        {token,
         line.substr(digits + 1, end == std::string::npos ? std::string::npos : end - digits - 1),
         line});
  }
  return records;
}

bool isResult(const Record& record) { return !record.kind.starts_with("*"); }

// What a client relies on, over the records of a whole session whose
// tokened lines were written in `tokens` order (`overtaking` may be
// answered before lines written ahead of them): one result record per
// token, in that order; a `*running` after every `^running` before the
// next result record; no `*stopped` without a run; the last record the
// exit's. Each broken rule is one message.
Strings brokenRules(const std::string& out, const std::vector<long>& tokens,
                    const std::set<long>& overtaking) {
  Strings broken;
  const std::vector<Record> records = recordsOf(out);
  std::vector<long> answered;
  for (const Record& record : records)
    if (isResult(record) && record.token && !overtaking.contains(*record.token))
      answered.push_back(*record.token);
  std::vector<long> inOrder;
  for (const long token : tokens)
    if (!overtaking.contains(token))
      inOrder.push_back(token);
  if (answered != inOrder)
    broken.push_back("the tokened result records are not one per line in line order");
  for (const long token : overtaking) {
    std::size_t count = 0;
    for (const Record& record : records)
      count += isResult(record) && record.token == token ? 1 : 0;
    if (count != 1)
      broken.push_back("line " + std::to_string(token) + " has " + std::to_string(count) +
                       " result records");
  }
  // A run that is told and not yet stopped.
  bool running = false;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const Record& record = records[at];
    if (record.kind == "*running")
      running = true;
    else if (record.kind == "*stopped") {
      if (!running)
        broken.push_back("a *stopped without its run: " + record.line);
      running = false;
    } else if (record.kind == "running") {
      std::size_t next = at + 1;
      while (next < records.size() && records[next].kind != "*running" && !isResult(records[next]))
        ++next;
      if (next == records.size() || records[next].kind != "*running")
        broken.push_back("no *running between " + record.line + " and the next answer");
    }
  }
  if (records.empty() || records.back().kind != "exit" || records.back().token != tokens.back())
    broken.push_back("the session does not end with the exit's record");
  return broken;
}

std::size_t resultsUnder(const std::vector<Record>& records, std::optional<long> token) {
  std::size_t count = 0;
  for (const Record& record : records)
    count += isResult(record) && record.token == token ? 1 : 0;
  return count;
}

class MIDemoSession : public ::testing::Test {
protected:
  void SetUp() override { program_ = buildDemoProgram(home_); }

  // An MI session on the demo, its lines written as each awaits.
  Outcome session(const std::vector<InputLine>& lines) const {
    return runPaced({home_,
                     {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                     lines,
                     std::chrono::seconds(30)});
  }

  const ScratchDirectory home_{"tavrel-home"};
  std::string program_;
};

// The lines that bring the program into a state, and what the line under
// test waits for: nothing before a run, the run's stop at bump, or its
// `*running`.
struct ProgramState {
  std::string name;
  std::vector<InputLine> lines;
  std::string awaited;
};

const std::vector<ProgramState> programStates = {
    {"no run", {}, ""},
    {"stopped", {{"1-break-insert bump"}, {"2-exec-run"}}, "*stopped"},
    {"running", {{"2-exec-run"}}, "*running"},
};

// A run-control command in each of its MI spellings, and the class of its
// one answer in each state, as GDB 13 answers: a refused continue or step
// is an error, an interrupt of a program at rest is done.
struct RunControl {
  std::string console;
  std::string mi;
  std::string noRun;
  std::string stopped;
  std::string running;
};

const std::vector<RunControl> runControls = {
    {"continue", "-exec-continue", "error", "running", "error"},
    {"interrupt", "-exec-interrupt", "done", "done", "done"},
    {"step", "-exec-step", "error", "running", "error"},
    {"next", "-exec-next", "error", "running", "error"},
    {"stepi", "-exec-step-instruction", "error", "running", "error"},
    {"nexti", "-exec-next-instruction", "error", "running", "error"},
    {"run", "-exec-run", "running", "running", "running"},
};

TEST_F(MIDemoSession, EveryRunControlLineGetsOneResultRecordUnderItsToken) {
  for (const ProgramState& state : programStates)
    for (const RunControl& command : runControls) {
      const std::string& expected = state.name == "no run"    ? command.noRun
                                    : state.name == "stopped" ? command.stopped
                                                              : command.running;
      const struct {
        std::string form;
        std::string line;
        // The inner line of a nested one answers without a token.
        bool nested;
      } forms[] = {
          {"MI", "50" + command.mi, false},
          {"bare", "50" + command.console, false},
          {"console", "50-interpreter-exec console " + command.console, false},
          {"nested", "50-interpreter-exec mi \"-interpreter-exec console " + command.console + "\"",
           true},
      };
      for (const auto& form : forms) {
        SCOPED_TRACE(state.name + ", " + form.line);
        std::vector<InputLine> lines = state.lines;
        lines.push_back({form.line, state.awaited});
        lines.push_back({"60-data-evaluate-expression 6*7"});
        lines.push_back({"99-gdb-exit"});
        const Outcome outcome = session(lines);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::vector<Record> records = recordsOf(outcome.out);
        ASSERT_EQ(resultsUnder(records, 50), 1u) << outcome.out;
        ASSERT_EQ(resultsUnder(records, 60), 1u) << outcome.out;
        ASSERT_EQ(resultsUnder(records, std::nullopt), form.nested ? 1u : 0u) << outcome.out;
        for (const Record& record : records) {
          if (!isResult(record))
            continue;
          if (record.token == 50) {
            EXPECT_EQ(record.kind, form.nested ? "done" : expected) << outcome.out;
          } else if (!record.token) {
            EXPECT_EQ(record.kind, expected) << outcome.out;
          }
        }
        EXPECT_NE(outcome.out.find("60^done,value=\"42\""), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
      }
    }
}

// A run's `*running` comes right behind its `^running`, before the answer
// of the next line, whatever starts the run and whatever else runs on the
// machine; a script's run is told before the script goes on.
TEST_F(MIDemoSession, ARunIsToldBeforeTheNextLinesAnswer) {
  home_.write("run.lua", "local db = require \"db\"\n"
                         "db:consoleCommand(\"run\")\n"
                         "print(\"run.lua ran\")\n");
  const std::vector<InputLine> atBump = {{"1-break-insert bump"}, {"2-exec-run"}};
  const std::vector<InputLine> after = {{"10-thread-info"},
                                        {"11-data-evaluate-expression 6*7"},
                                        {"12-exec-interrupt"},
                                        {"13-gdb-exit"}};
  const struct {
    std::string what;
    std::vector<InputLine> before;
    InputLine start;
    std::vector<long> tokens;
  } rows[] = {
      {"-exec-run", {}, {"3-exec-run"}, {3}},
      {"-exec-continue", atBump, {"3-exec-continue", "*stopped"}, {1, 2, 3}},
      {"-exec-step", atBump, {"3-exec-step", "*stopped"}, {1, 2, 3}},
      {"-exec-next", atBump, {"3-exec-next", "*stopped"}, {1, 2, 3}},
      {"console continue", atBump, {"3-interpreter-exec console continue", "*stopped"}, {1, 2, 3}},
      {"a script's run", {}, {"3-interpreter-exec console \"source run.lua\""}, {3}},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::vector<InputLine> lines = row.before;
      lines.push_back(row.start);
      lines.insert(lines.end(), after.begin(), after.end());
      std::vector<long> tokens = row.tokens;
      tokens.insert(tokens.end(), {10, 11, 12, 13});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, tokens, {12}), Strings{}) << outcome.out;
      if (row.what == "a script's run") {
        const std::size_t told = outcome.out.find("*running");
        EXPECT_LT(told, outcome.out.find("~\"run.lua ran\\n\"")) << outcome.out;
        EXPECT_LT(told, outcome.out.find("3^done")) << outcome.out;
      }
    }
}

// Whichever way the MI spells an interrupt, however nested, it ends a
// script that runs on, and the line after it is answered.
TEST_F(MIDemoSession, EverySpellingOfAnInterruptEndsALoopingScript) {
  home_.write("loop.lua", "print('looping') io.stdout:flush()\nwhile true do end\n");
  for (const std::string interrupt :
       {"2-exec-interrupt", "2-exec-interrupt --all", "2interrupt",
        "2-interpreter-exec console interrupt", "2-interpreter-exec mi \"-exec-interrupt\"",
        "2-interpreter-exec console \"interpreter-exec mi \\\"-exec-interrupt\\\"\"",
        "2-interpreter-exec mi \"-interpreter-exec console interrupt\""}) {
    SCOPED_TRACE(interrupt);
    const Outcome outcome = session({{"1-interpreter-exec console \"source loop.lua\""},
                                     {interrupt, "looping"},
                                     {"3-data-evaluate-expression 6*7"},
                                     {"4-gdb-exit"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("1^error,msg=\"interrupted Lua instance 1\""), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("3^done,value=\"42\""), std::string::npos) << outcome.out;
    EXPECT_EQ(resultsUnder(recordsOf(outcome.out), 2), 1u) << outcome.out;
  }
}

// A command that a script added is known to the very next Lua call, be it
// added by a script that the call's script sourced and that has ended, or
// by the calling script itself; whatever else runs on the machine.
TEST_F(MIDemoSession, AScriptsAddedCommandIsKnownToTheNextCall) {
  home_.write("sleepcmd.lua", "local db = require \"db\"\n"
                              "os.execute(\"sleep 0.3\")\n"
                              "db:addCommand(\"hello\", function() print(\"hi\") end)\n");
  const struct {
    std::string what;
    std::string script;
  } rows[] = {
      {"through db.miCommand", "local db = require \"db\"\n"
                               "db.miCommand('-interpreter-exec console \"source sleepcmd.lua\"')\n"
                               "db.miCommand('-interpreter-exec console \"hello\"')\n"},
      {"through db:consoleCommand", "local db = require \"db\"\n"
                                    "db:consoleCommand(\"source sleepcmd.lua\")\n"
                                    "db:consoleCommand(\"hello\")\n"},
      {"added by the caller", "local db = require \"db\"\n"
                              "db:addCommand(\"hello\", function() print(\"hi\") end)\n"
                              "db.miCommand('-interpreter-exec console \"hello\"')\n"},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      home_.write("caller.lua", row.script);
      const Outcome outcome =
          session({{"1-interpreter-exec console \"source caller.lua\""}, {"2-gdb-exit"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_NE(outcome.out.find("~\"hi\\n\""), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("1^done\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("undefined command"), std::string::npos) << outcome.out;
    }
}

// The inferior i1 is there from the start, as in GDB: an interrupt of its
// threads and the listing of thread groups answer before a run as after.
TEST_F(MIDemoSession, TheInferiorAnswersBeforeAndAfterARun) {
  const Outcome outcome = session({{"1-list-thread-groups"},
                                   {"2-exec-interrupt --thread-group i1"},
                                   {"3-break-insert bump"},
                                   {"4-exec-run"},
                                   {"5-exec-interrupt --thread-group i1", "*stopped"},
                                   {"6-list-thread-groups"},
                                   {"7-gdb-exit"}});
  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("1^done,groups=[{id=\"i1\",type=\"process\"}]\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("2^done\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("5^done\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("6^done,groups=[{id=\"1\",type=\"process\""), std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
}

// Each spelling of a run and of its resume from a stop, under tokens 4
// and 5.
struct RunSpelling {
  std::string what;
  std::string run;
  std::string resume;
};

const std::vector<RunSpelling> runSpellings = {
    {"MI run and continue", "4-exec-run", "5-exec-continue"},
    {"console run and continue", "4-interpreter-exec console run",
     "5-interpreter-exec console continue"},
    {"bare run and continue", "4run", "5continue"},
};

// The text of a display as a console-stream record comes before the
// `*stopped` of each stop, after the record before it, as GDB's MI writes
// it; whichever spelling starts and resumes the run, whatever else runs on
// the machine.
TEST_F(MIDemoSession, EachStopShowsTheDisplaysBeforeItsRecord) {
  const BusyThreads busy(3);
  for (const RunSpelling& row : runSpellings)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      const Outcome outcome = session({{"1-break-insert bump"},
                                       {"3-interpreter-exec console \"display count\""},
                                       {row.run},
                                       {row.resume, "*stopped"},
                                       {"9-gdb-exit", "*stopped"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 3, 4, 5, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      // The display's first showing answers the display command itself.
      const std::size_t answered = out.find("3^done");
      const std::size_t first = out.find("*stopped");
      ASSERT_NE(first, std::string::npos) << out;
      const std::size_t second = out.find("*stopped", first + 1);
      ASSERT_NE(second, std::string::npos) << out;
      const std::size_t atFirst = out.find("~\"1: count = 0\\n\"", answered);
      const std::size_t atSecond = out.find("~\"1: count = 1\\n\"", answered);
      EXPECT_LT(out.find("4^running"), atFirst) << out;
      EXPECT_LT(atFirst, first) << out;
      EXPECT_LT(first, atSecond) << out;
      EXPECT_LT(out.find("5^running"), atSecond) << out;
      EXPECT_LT(atSecond, second) << out;
      // A console line's run tells each stop as text too, before its displays.
      if (!row.run.starts_with("4-exec")) {
        const std::size_t told = out.find("program hit breakpoint 1", answered);
        EXPECT_LT(told, atFirst) << out;
        EXPECT_LT(out.find("program hit breakpoint 1", told + 1), atSecond) << out;
      }
    }
}

// A continue that a client sends while the program runs may reach the
// debugger only once the program has stopped, before the stop's displays
// are shown: the stop's `*stopped` is told before the continue's
// `^running` all the same, so that every stop follows its run and the next
// run follows the stop. Another line in its place keeps the rules too.
TEST_F(MIDemoSession, ARunSentBeforeAStopIsToldAfterItsRecord) {
  const BusyThreads busy(3);
  for (const std::string resume : {"4-exec-continue", "4-data-evaluate-expression 6*7"})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(resume + ", round " + std::to_string(round));
      const Outcome outcome = session({{"1-break-insert bump"},
                                       {"2-interpreter-exec console \"display count\""},
                                       {"3-exec-run"},
                                       {resume},
                                       {"9-gdb-exit", "4^"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 3, 4, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      // Accepted, the continue comes after the stop it resumes from.
      if (const std::size_t resumed = out.find("4^running"); resumed != std::string::npos) {
        EXPECT_LT(out.find("*stopped"), resumed) << out;
      }
    }
}

// A restart that comes while a step of the program is on its way kills
// that program: the stop that the step would have given is not told after
// the new run's start, whose own stop at bump, of the new program's thread
// (2), comes next.
TEST_F(MIDemoSession, ARestartTellsNoStopOfTheProgramItKilled) {
  const BusyThreads busy(3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome = session({{"1-break-insert bump"},
                                     {"2-exec-run"},
                                     {"3-exec-step", "*stopped"},
                                     {"4-exec-run"},
                                     {"9-gdb-exit", "thread-id=\"2\""}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    const std::size_t restarted = out.find("4^running");
    ASSERT_NE(restarted, std::string::npos) << out;
    const std::size_t stop = out.find("*stopped", restarted);
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_NE(out.substr(stop, out.find('\n', stop) - stop).find("thread-id=\"2\""),
              std::string::npos)
        << out;
  }
}

// The lines of a console `commands` block, read from the MI input: a `~">"`
// before each, the breakpoint told as modified with its new script, then
// the line's done record, as GDB 13 answers.
const std::vector<InputLine> printListOnBump = {{"1-break-insert bump"},
                                                {"2-interpreter-exec console \"commands 1\""},
                                                {"print 100+23"},
                                                {"print 200+34"},
                                                {"end"}};

// A breakpoint's command list runs at each stop after the stop's
// `*stopped` (and after the displays before it), its output console-stream
// records, before the answer of any line that the client sends once it has
// read the stop; whichever spelling starts and resumes the run.
TEST_F(MIDemoSession, EachStopRunsItsCommandListAfterItsRecord) {
  const BusyThreads busy(3);
  for (const RunSpelling& row : runSpellings)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::vector<InputLine> lines = printListOnBump;
      lines.insert(lines.end(), {{"3-interpreter-exec console \"display count\""},
                                 {row.run},
                                 {row.resume, "*stopped"},
                                 {"6-data-evaluate-expression 6*7", "*stopped"},
                                 {"9-gdb-exit"}});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 3, 4, 5, 6, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      const std::size_t prompt = out.find("~\">\"\n", out.find("1^done"));
      const std::size_t modified = out.find("=breakpoint-modified,bkpt={number=\"1\"");
      ASSERT_NE(modified, std::string::npos) << out;
      EXPECT_NE(out.find("script=[\"print 100+23\",\"print 200+34\"]", modified), std::string::npos)
          << out;
      EXPECT_LT(out.find("~\">\"\n", out.find("~\">\"\n", prompt + 1) + 1), modified) << out;
      EXPECT_LT(modified, out.find("2^done")) << out;
      EXPECT_EQ(out.find("enter commands"), std::string::npos) << out;
      const std::size_t first = out.find("*stopped");
      const std::size_t second = out.find("*stopped", first + 1);
      ASSERT_NE(second, std::string::npos) << out;
      // Each stop's list, in its order, before the next line's answer.
      const std::size_t list[] = {
          out.find("~\"(int) $1 = 123\\n\""), out.find("~\"(int) $2 = 234\\n\""),
          out.find("~\"(int) $3 = 123\\n\""), out.find("~\"(int) $4 = 234\\n\"")};
      EXPECT_LT(out.find("~\"1: count = 0\\n\""), first) << out;
      EXPECT_LT(first, list[0]) << out;
      EXPECT_LT(list[0], list[1]) << out;
      EXPECT_LT(list[1], out.find("5^running")) << out;
      EXPECT_LT(out.find("~\"1: count = 1\\n\""), second) << out;
      EXPECT_LT(second, list[2]) << out;
      EXPECT_LT(list[2], list[3]) << out;
      EXPECT_LT(list[3], out.find("6^done,value=\"42\"")) << out;
    }
}

// What a list does besides printing: `silent` keeps the console's text of
// the stop from showing but not its `*stopped`, which an MI client needs; a
// command that resumes the program ends the list, whose later commands never
// run, and the next stop runs its own.
TEST_F(MIDemoSession, ACommandListIsSilentOrResumesAsGDBsDoes) {
  const BusyThreads busy(3);
  for (const std::string run : {"3-exec-run", "3-interpreter-exec console run"})
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(run + ", round " + std::to_string(round));
      const Outcome outcome = session({{"1-break-insert LOOP"},
                                       {"2-break-insert bump"},
                                       {"4-interpreter-exec console \"commands 1\""},
                                       {"silent"},
                                       {"print count + 100"},
                                       {"continue"},
                                       {"print 99"},
                                       {"end"},
                                       {run},
                                       {"5-data-evaluate-expression count", "bkptno=\"2\""},
                                       {"9-gdb-exit"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 4, 3, 5, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      const std::size_t atLoop = out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\"");
      const std::size_t atBump = out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"2\"");
      ASSERT_NE(atLoop, std::string::npos) << out;
      const std::size_t printed = out.find("~\"(int) $1 = 100\\n\"");
      EXPECT_LT(atLoop, printed) << out;
      EXPECT_LT(printed, atBump) << out;
      EXPECT_EQ(out.find("$2 = 99"), std::string::npos) << out;
      EXPECT_EQ(out.find("program hit breakpoint 1"), std::string::npos) << out;
      EXPECT_LT(atBump, out.find("5^done,value=\"1\"")) << out;
    }
}

// One random line: its text under the token, and whether it interrupts
// (such a line may be answered before the lines written ahead of it).
struct GeneratedLine {
  std::string text;
  bool interrupts = false;
};

GeneratedLine generatedLine(std::mt19937& random, long token) {
  const std::string t = std::to_string(token);
  // The console commands, each in the three console spellings; a block
  // command's lines follow its line.
  static const Strings console = {"continue",  "interrupt",      "step",
                                  "next",      "stepi",          "run",
                                  "print 6*7", "display count",  "info breakpoints",
                                  "hello",     "source add.lua", "commands\nprint count + 1\nend"};
  static const Strings mi = {"-exec-run",
                             "-exec-continue",
                             "-exec-interrupt",
                             "-exec-step",
                             "-exec-next",
                             "-exec-step-instruction",
                             "-break-insert bump",
                             "-break-delete",
                             "-data-evaluate-expression count",
                             "-thread-info",
                             "-list-thread-groups",
                             "-exec-interrupt --thread-group i1",
                             "-interpreter-exec mi \"-data-evaluate-expression 1+1\""};
  std::uniform_int_distribution<std::size_t> pick(0, console.size() * 3 + mi.size() - 1);
  const std::size_t chosen = pick(random);
  if (chosen >= console.size() * 3) {
    const std::string& line = mi[chosen - console.size() * 3];
    return {t + line, line.starts_with("-exec-interrupt")};
  }
  const std::string& entry = console[chosen % console.size()];
  const std::string command = entry.substr(0, entry.find('\n'));
  const std::string block = entry.substr(command.size());
  const bool interrupts = command == "interrupt";
  switch (chosen / console.size()) {
  case 0: return {t + command + block, interrupts};
  case 1: return {t + "-interpreter-exec console \"" + command + "\"" + block, interrupts};
  default:
    return {t + "-interpreter-exec mi \"-interpreter-exec console \\\"" + command + "\\\"\"" +
                block,
            interrupts};
  }
}

// Seeded random sequences of lines, each written in one go and ended by
// the exit, in every state the lines bring the program to, keep every rule
// a client relies on.
TEST_F(MIDemoSession, RandomLineSequencesKeepTheRulesOfTheInterface) {
  home_.write("add.lua", "local db = require \"db\"\n"
                         "db:addCommand(\"hello\", function() print(\"hi\") end)\n");
  std::mt19937 random(20261);
  std::uniform_int_distribution<int> length(4, 14);
  const BusyThreads busy(3);
  for (int sequence = 0; sequence < 12; ++sequence) {
    std::vector<InputLine> lines;
    std::vector<long> tokens;
    std::set<long> overtaking;
    std::string written;
    const int count = length(random);
    for (long token = 1; token <= count; ++token) {
      const GeneratedLine line = generatedLine(random, token);
      lines.push_back({line.text});
      tokens.push_back(token);
      if (line.interrupts)
        overtaking.insert(token);
      written += line.text + "\n";
    }
    lines.push_back({std::to_string(count + 1) + "-gdb-exit"});
    tokens.push_back(count + 1);
    SCOPED_TRACE("sequence " + std::to_string(sequence) + ":\n" + written);
    const Outcome outcome = session(lines);
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenRules(outcome.out, tokens, overtaking), Strings{}) << outcome.out;
    EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
  }
}

} // namespace
} // namespace mi_session_order_test
} // namespace vornale::e2e
