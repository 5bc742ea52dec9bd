// A script's end answers the line that sourced it whatever the script did
// meanwhile, and the lines behind it are read. A line that names its
// thread and sources a script that kills the program (or restarts it, or
// kills and runs it again), as an IDE sends a Debug Console line
// (`-interpreter-exec --thread 1 --frame 0 console "source FILE"`): the
// thread may be gone by the line's end, which refuses nothing; the line is
// answered once, as done, and `-thread-info` then lists no thread after a
// kill and thread 1 after a restart, as GDB 13 answers. A script that a
// script sourced, whose `source` call an interrupt ended while it ran:
// it ends, and the lines wait for it no longer. A nested MI line that
// names its thread (`-interpreter-exec --thread 1 mi "LINE"`) whose LINE
// kills or restarts the program is done, and one naming a thread not there
// is refused before LINE runs, as GDB 13 answers. By MI paced and in one
// write, by `-e` lines, by a script's MI line and at the piped console;
// the sessions run a dozen at a time beside busy threads,
// VORNALE_SCRIPT_END_ROUNDS rounds (2 by default).

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace script_end_test {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// What the script that the line sources does to the program, and what
// `-thread-info` answers after it.
struct ScriptCase {
  std::string name;
  std::string lua;
  std::string threadsAfter;
};

const std::string threadOneStands = "^done,threads=[{id=\"1\"";

const ScriptCase scriptCases[] = {
    {"kill", "print(\"k\", pcall(db.consoleCommand, db, \"kill\"))\n", "^done,threads=[]"},
    {"mikill", "print(\"k\", pcall(db.miCommand, \"-exec-abort\"))\n", "^done,threads=[]"},
    {"restart", "print(\"k\", pcall(db.consoleCommand, db, \"run\"))\n", threadOneStands},
    {"killrun",
     "print(\"k\", pcall(db.consoleCommand, db, \"kill\"))\n"
     "print(\"k\", pcall(db.consoleCommand, db, \"run\"))\n",
     threadOneStands},
};

// The line of an IDE's Debug Console that sources the script.
std::string consoleLineOf(const std::string& script) {
  return "-interpreter-exec --thread 1 --frame 0 console \"source " + script + "\"";
}

class ScriptEnd : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
    for (const ScriptCase& script : scriptCases)
      dir_.write(script.name + ".lua", "local db = require \"db\"\n" + script.lua);
    // Scripts that source a slow one, by a console line and by an MI line.
    dir_.write("slow.lua", "print(\"slow begins\")\nos.execute(\"sleep 1\")\n"
                           "print(\"slow ends\")\n");
    dir_.write("nest.lua", "local db = require \"db\"\n"
                           "print(\"nest\", pcall(db.consoleCommand, db, \"source " +
                               path("slow.lua") + "\"))\n");
    dir_.write("minest.lua",
               "local db = require \"db\"\n"
               "print(\"nest\", pcall(db.miCommand, '-interpreter-exec console \"source " +
                   path("slow.lua") + "\"'))\n");
    // A script whose MI line nests the kill in a line that names the thread.
    dir_.write("nestedmi.lua",
               "local db = require \"db\"\n"
               "local answer, shown = db.miCommand([[-interpreter-exec --thread 1 mi "
               "\"-interpreter-exec console kill\"]])\n"
               "print(\"outer\", answer.class, shown)\n");
    // A script whose MI line names the thread and sources the kill.
    dir_.write("outer.lua", "local db = require \"db\"\n"
                            "local answer, shown = db.miCommand('" +
                                consoleLineOf(path("kill.lua")) +
                                "')\n"
                                "print(\"outer\", answer.class, shown)\n");
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Outcome session(const Strings& args, const std::vector<InputLine>& input) const {
    const ScratchDirectory home("script-end-home-");
    std::vector<std::string> all = args;
    all.push_back(demo_);
    return runPaced({.home = home, .args = all, .input = input, .limit = std::chrono::seconds(30)});
  }

  const ScratchDirectory dir_{"script-end-"};
  std::string demo_;
};

// The rounds of each row: VORNALE_SCRIPT_END_ROUNDS, 2 by default.
int rounds() { return static_cast<int>(numberFromEnvironment("VORNALE_SCRIPT_END_ROUNDS", 2)); }

const Strings miArgs = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};

// The client's exit a while after the views are answered: time for the
// stop of a restarted program's run, which may come after them.
InputLine exitAfterTheViews() {
  return {.line = "99-gdb-exit", .awaited = "5^", .pause = milliseconds(1500)};
}

// The views after the line and the exit, each line once the one before is
// answered.
std::vector<InputLine> viewsAndExit() {
  return {{.line = "4-thread-info\n5-data-evaluate-expression 6*7", .awaited = "3^"},
          exitAfterTheViews()};
}

// One MI way in: the session's arguments and input for the line.
struct MIWay {
  std::string name;
  std::function<Strings(const std::string&)> startUp;
  std::function<std::vector<InputLine>(const std::string&)> input;
};

const MIWay miWays[] = {
    {"MI paced", [](const std::string&) { return Strings{}; },
     [](const std::string& line) {
       std::vector<InputLine> input = {{"1-break-insert bump\n2-exec-run"},
                                       {.line = "3" + line, .awaited = "*stopped"}};
       for (const InputLine& more : viewsAndExit())
         input.push_back(more);
       return input;
     }},
    {"MI in one write", [](const std::string&) { return Strings{}; },
     [](const std::string& line) {
       return std::vector<InputLine>{{"1-break-insert bump\n2-exec-run\n3" + line +
                                      "\n4-thread-info\n5-data-evaluate-expression 6*7"},
                                     exitAfterTheViews()};
     }},
    {"-e lines",
     [](const std::string& line) {
       return Strings{"-e", "-break-insert bump", "-e", "-exec-run", "-e", line};
     },
     [](const std::string&) {
       return std::vector<InputLine>{
           {.line = "3-thread-info", .pause = milliseconds(1500)},
           {.line = "4-thread-info\n5-data-evaluate-expression 6*7", .awaited = "3^"},
           exitAfterTheViews()};
     }},
};

// Each MI way in with each script: the line is answered once as done (by
// `-e` lines, a start-up line answered without its token: 3 is then a
// `-thread-info` of its own), the lines behind it are answered, and the
// views show the thread as the script left it.
TEST_F(ScriptEnd, AnMILineWhoseScriptKillsOrRestartsItsThreadIsAnsweredAndTheLinesBehindItRead) {
  struct Row {
    const MIWay* way;
    const ScriptCase* script;
  };
  std::vector<Row> rows;
  for (const MIWay& way : miWays)
    for (const ScriptCase& script : scriptCases)
      rows.push_back({&way, &script});
  const int sessions = rounds() * static_cast<int>(rows.size());
  const auto rowOf = [&](int k) { return rows[static_cast<std::size_t>(k) % rows.size()]; };
  const auto lineOf = [&](const Row& row) {
    return consoleLineOf(path(row.script->name + ".lua"));
  };
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    const Row row = rowOf(k);
    Strings args = miArgs;
    for (const std::string& arg : row.way->startUp(lineOf(row)))
      args.push_back(arg);
    return session(args, row.way->input(lineOf(row)));
  });
  for (int k = 0; k < sessions; ++k) {
    const Row row = rowOf(k);
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    const std::vector<InputLine> input = row.way->input(lineOf(row));
    SCOPED_TRACE(row.way->name + ", " + row.script->name + ", session " + std::to_string(k));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(input)), Strings{}) << outcome.out;
    if (row.way->name == "-e lines")
      EXPECT_NE(outcome.out.find("\n^done\n"), std::string::npos) << outcome.out;
    else
      EXPECT_TRUE(miAnswerOf(outcome.out, 3).ends_with("^done\n")) << outcome.out;
    EXPECT_TRUE(miAnswerOf(outcome.out, 4).contains(row.script->threadsAfter)) << outcome.out;
    EXPECT_TRUE(miAnswerOf(outcome.out, 5).ends_with("^done,value=\"42\"\n")) << outcome.out;
    EXPECT_EQ(outcome.out.find("Invalid thread id"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("k\\tfalse"), std::string::npos) << outcome.out;
  }
}

// The MI line inside a line that names the thread (`-interpreter-exec
// --thread 1 mi "LINE"`, and an MI console line's `interpreter-exec mi`):
// what LINE does to the program, and `-thread-info` after it.
struct NestedCase {
  std::string name;
  std::string inner;
  std::string threadsAfter;
};

// A quoted MI string of `text`.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each MI way in with each line inside: the enclosing line is answered
// once as done after the line inside, as GDB 13 answers, and the lines
// behind it are answered.
TEST_F(ScriptEnd, ANestedMILineWhoseLineKillsOrRestartsTheThreadItNamesIsDone) {
  const std::vector<NestedCase> nested = {
      {"kill", "-interpreter-exec console kill", "^done,threads=[]"},
      {"abort", "-exec-abort", "^done,threads=[]"},
      {"restart", "-interpreter-exec console run", threadOneStands},
      {"source kill", "-interpreter-exec console " + quoted("source " + path("kill.lua")),
       "^done,threads=[]"},
      {"source restart", "-interpreter-exec console " + quoted("source " + path("restart.lua")),
       threadOneStands},
  };
  struct Row {
    const MIWay* way;
    std::string what;
    std::string line;
    std::string threadsAfter;
  };
  std::vector<Row> rows;
  for (const MIWay& way : miWays)
    for (const NestedCase& inner : nested) {
      rows.push_back({&way, inner.name, "-interpreter-exec --thread 1 mi " + quoted(inner.inner),
                      inner.threadsAfter});
      rows.push_back({&way, inner.name + " in a console line",
                      "-interpreter-exec --thread 1 console " +
                          quoted("interpreter-exec mi " + quoted(inner.inner)),
                      inner.threadsAfter});
    }
  const int sessions = rounds() * static_cast<int>(rows.size());
  const auto rowOf = [&](int k) -> const Row& {
    return rows[static_cast<std::size_t>(k) % rows.size()];
  };
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    const Row& row = rowOf(k);
    Strings args = miArgs;
    for (const std::string& arg : row.way->startUp(row.line))
      args.push_back(arg);
    return session(args, row.way->input(row.line));
  });
  for (int k = 0; k < sessions; ++k) {
    const Row& row = rowOf(k);
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    const std::vector<InputLine> input = row.way->input(row.line);
    SCOPED_TRACE(row.way->name + ", " + row.what + ", session " + std::to_string(k));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(input)), Strings{}) << outcome.out;
    if (row.way->name != "-e lines") {
      EXPECT_TRUE(miAnswerOf(outcome.out, 3).ends_with("^done\n")) << outcome.out;
    }
    EXPECT_TRUE(miAnswerOf(outcome.out, 4).contains(row.threadsAfter)) << outcome.out;
    EXPECT_TRUE(miAnswerOf(outcome.out, 5).ends_with("^done,value=\"42\"\n")) << outcome.out;
    EXPECT_EQ(outcome.out.find("Invalid thread id"), std::string::npos) << outcome.out;
  }
}

// A nested MI line that names a thread the program does not have is
// refused before the line inside runs, as GDB refuses it, by MI paced and
// in one write.
TEST_F(ScriptEnd, ANestedMILineNamingAThreadNotThereIsRefusedBeforeItsLineRuns) {
  const std::string line = "-interpreter-exec --thread 7 mi " +
                           quoted("-interpreter-exec console " + quoted("echo @@INNER@@\\n"));
  for (const MIWay* way : {&miWays[0], &miWays[1]}) {
    SCOPED_TRACE(way->name);
    const std::vector<InputLine> input = way->input(line);
    const Outcome outcome = session(miArgs, input);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(input)), Strings{}) << outcome.out;
    EXPECT_EQ(miAnswerOf(outcome.out, 3), "^error,msg=\"Invalid thread id: 7\"\n") << outcome.out;
    EXPECT_FALSE(outcome.out.contains("@@INNER@@")) << outcome.out;
    EXPECT_TRUE(miAnswerOf(outcome.out, 4).contains(threadOneStands)) << outcome.out;
  }
}

// The same nested line by the piped console's `interpreter-exec mi` and by
// a script's `db.miCommand`: the line is done and the session goes on.
TEST_F(ScriptEnd, ANestedMILineByTheConsoleOrAScriptWhoseLineKillsItsThreadIsDone) {
  const std::string killLine =
      "-interpreter-exec --thread 1 mi " + quoted("-interpreter-exec console kill");
  std::vector<InputLine> console;
  for (const std::string& line :
       Strings{"break bump", "run", "interpreter-exec mi " + quoted(killLine), "info threads",
               "echo @@AFTER@@\\n"})
    console.push_back({.line = line});
  console.push_back({.line = "quit", .awaited = "@@AFTER@@", .awaitedTimes = 1});
  const std::vector<InputLine> script = {
      {"1-break-insert bump\n2-exec-run"},
      {.line = "3-interpreter-exec console \"source " + path("nestedmi.lua") + "\"",
       .awaited = "*stopped"},
      viewsAndExit()[0],
      viewsAndExit()[1]};
  const std::vector<Outcome> outcomes = runSideBySide(2 * rounds(), 12, [&](int k) {
    return k % 2 == 0 ? session({"--nx", "--disable-web-server"}, console)
                      : session(miArgs, script);
  });
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const Outcome& outcome = outcomes[k];
    SCOPED_TRACE(k % 2 == 0 ? "the piped console" : "db.miCommand");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_EQ(outcome.out.find("Invalid thread id"), std::string::npos) << outcome.out;
    if (k % 2 == 0) {
      EXPECT_TRUE(outcome.out.contains("killed 1\nno threads\n@@AFTER@@")) << outcome.out;
    } else {
      EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(script)), Strings{}) << outcome.out;
      EXPECT_TRUE(outcome.out.contains("~\"outer\\tdone\\tkilled 1\\n\"")) << outcome.out;
      EXPECT_TRUE(miAnswerOf(outcome.out, 4).ends_with("^done,threads=[]\n")) << outcome.out;
    }
  }
}

// A script's MI line that names the thread and sources the kill gets the
// done record, and the line that sourced that script is answered.
TEST_F(ScriptEnd, AScriptsMILineWhoseScriptKillsItsThreadIsDone) {
  const std::vector<InputLine> input = {
      {"1-break-insert bump\n2-exec-run"},
      {.line = "3-interpreter-exec console \"source " + path("outer.lua") + "\"",
       .awaited = "*stopped"},
      viewsAndExit()[0],
      viewsAndExit()[1]};
  const std::vector<Outcome> outcomes =
      runSideBySide(2 * rounds(), 12, [&](int) { return session(miArgs, input); });
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(input)), Strings{}) << outcome.out;
    EXPECT_NE(outcome.out.find("~\"outer\\tdone\\t\\n\""), std::string::npos) << outcome.out;
    EXPECT_TRUE(miAnswerOf(outcome.out, 3).ends_with("^done\n")) << outcome.out;
    EXPECT_TRUE(miAnswerOf(outcome.out, 4).ends_with("^done,threads=[]\n")) << outcome.out;
  }
}

// The piped console's `interpreter-exec mi` of the IDE's line: the lines
// after it are read, and `quit` ends the session.
TEST_F(ScriptEnd, AConsoleLinesMILineWhoseScriptKillsItsThreadLetsTheSessionGoOn) {
  std::vector<InputLine> input;
  for (const std::string& line :
       Strings{"break bump", "run",
               "interpreter-exec mi \"-interpreter-exec --thread 1 console \\\"source " +
                   path("kill.lua") + "\\\"\"",
               "info threads", "echo @@AFTER@@\\n"})
    input.push_back({.line = line});
  input.push_back({.line = "quit", .awaited = "@@AFTER@@", .awaitedTimes = 1});
  const std::vector<Outcome> outcomes = runSideBySide(2 * rounds(), 12, [&](int) {
    return session({"--nx", "--disable-web-server"}, input);
  });
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_NE(outcome.out.find("k\ttrue\tkilled 1"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Invalid thread id"), std::string::npos) << outcome.out;
  }
}

// A script that sources a slow one, and an interrupt while the slow one
// runs, which ends the first one's `source` call: the slow one, which waits
// in `os.execute`, ends too, as that call returns (it never says that it
// ends), and the lines behind it are answered (MI) or read (the piped
// console, whose `quit` ends the session, and which reads the interrupt
// only once both have ended). In one write the interrupt may come before
// the slow one begins.
TEST_F(ScriptEnd, AScriptThatAScriptSourcedEndsAfterAnInterruptEndedTheCallThatSourcedIt) {
  struct Row {
    std::string what;
    Strings args;
    std::vector<InputLine> input;
  };
  const auto miRow = [&](const std::string& script, bool oneWrite) {
    const std::string source = "3-interpreter-exec console \"source " + path(script) + "\"";
    std::vector<InputLine> input = {{"1-break-insert bump\n2-exec-run"}};
    if (oneWrite)
      input.push_back(
          {.line = source + "\n4-exec-interrupt\n5-thread-info", .awaited = "*stopped"});
    else {
      input.push_back({.line = source, .awaited = "*stopped"});
      input.push_back({.line = "4-exec-interrupt\n5-thread-info", .awaited = "slow begins"});
    }
    input.push_back({.line = "99-gdb-exit", .awaited = "5^"});
    return Row{script + (oneWrite ? ", MI in one write" : ", MI paced"), miArgs, input};
  };
  std::vector<Row> rows = {miRow("nest.lua", false), miRow("nest.lua", true),
                           miRow("minest.lua", false), miRow("minest.lua", true)};
  for (const std::string script : {"nest.lua", "minest.lua"})
    rows.push_back(
        {script + ", the piped console",
         {"--nx", "--disable-web-server"},
         {{"break bump\nrun"},
          {.line = "source " + path(script), .awaited = "program hit breakpoint 1"},
          {.line = "interrupt\ninfo threads\necho @@AFTER@@\\n", .awaited = "slow begins"},
          {.line = "quit", .awaited = "@@AFTER@@", .awaitedTimes = 1}}});
  const int sessions = rounds() * static_cast<int>(rows.size());
  const auto rowOf = [&](int k) -> const Row& {
    return rows[static_cast<std::size_t>(k) % rows.size()];
  };
  const std::vector<Outcome> outcomes =
      runSideBySide(sessions, 12, [&](int k) { return session(rowOf(k).args, rowOf(k).input); });
  for (int k = 0; k < sessions; ++k) {
    const Row& row = rowOf(k);
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    SCOPED_TRACE(row.what + ", session " + std::to_string(k));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    // At the piped console the interrupt is read once the source line is
    // answered: it meets no script there.
    if (row.args == miArgs) {
      EXPECT_FALSE(outcome.out.contains("slow ends")) << outcome.out;
    } else if (outcome.out.contains("slow begins")) {
      EXPECT_TRUE(outcome.out.contains("slow ends")) << outcome.out;
    }
    if (row.args == miArgs) {
      EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(row.input)), Strings{}) << outcome.out;
      EXPECT_TRUE(miAnswerOf(outcome.out, 5).contains(threadOneStands)) << outcome.out;
    }
  }
}

// A source refused because its line names a thread the program does not
// have starts no script: a batch session, which ends once the scripts its
// lines started have ended, ends; by MI and by the console's
// `interpreter-exec mi`, before the run and after a kill.
TEST_F(ScriptEnd, ASourceRefusedForItsThreadEndsABatchSession) {
  const std::string source =
      "-interpreter-exec --thread 7 console \"source " + path("kill.lua") + "\"";
  const std::string nested =
      "interpreter-exec mi \"-interpreter-exec --thread 1 console \\\"source " + path("kill.lua") +
      "\\\"\"";
  const struct {
    std::string what;
    Strings args;
    std::string refusal;
  } rows[] = {
      {"MI",
       {"--batch", "-i", "mi", "--nx", "--disable-web-server", "-e", source},
       "^error,msg=\"Invalid thread id: 7\""},
      {"MI after a kill",
       {"--batch", "-i", "mi", "--nx", "--disable-web-server", "-e", "-break-insert bump", "-e",
        "-exec-run", "-e", "-interpreter-exec console kill", "-e",
        "-interpreter-exec --thread 1 console \"source " + path("kill.lua") + "\""},
       "^error,msg=\"Invalid thread id: 1\""},
      {"the console",
       {"--batch", "--nx", "--disable-web-server", "-e", nested},
       "Invalid thread id: 1"},
  };
  const std::vector<Outcome> outcomes =
      runSideBySide(static_cast<int>(std::size(rows)), 12,
                    [&](int k) { return session(rows[static_cast<std::size_t>(k)].args, {}); });
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].what);
    EXPECT_EQ(outcomes[k].status, 0) << outcomes[k].out << outcomes[k].err;
    EXPECT_TRUE((outcomes[k].out + outcomes[k].err).contains(rows[k].refusal))
        << outcomes[k].out << outcomes[k].err;
  }
}

} // namespace
} // namespace script_end_test
} // namespace vornale::e2e
