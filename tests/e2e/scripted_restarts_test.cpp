// A seeded family of MI sessions in which scripts restart, run and kill
// the program, by themselves and through the scripts they source, behind a
// log point at 0x000b whose list presses a key by a script and continues;
// with interrupts (MI, console, a script's own) among the lines and SIGINTs
// between the writes, at seeded delays. Every line is answered once and
// the session ends with the exit's answer. A session that hangs is
// reported with a backtrace of every thread, taken before it is killed.
// VORNALE_SCRIPTED_RESTARTS_SESSIONS sessions (24 by default) from the seed
// VORNALE_SCRIPTED_RESTARTS_SEED (427000 by default) run a dozen at a time
// beside busy threads; raise the first, or give another seed, by hand.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace scripted_restarts_test {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// The scripts by name: what each does to the program. "@/" stands for the
// directory that holds them.
const std::pair<const char*, const char*> scripts[] = {
    {"key.lua", "print(\"key\", pcall(db.keyPress, db, 54, 80))\n"},
    {"keys.lua", "for _, code in ipairs({0x36, 0x35, 0x34}) do\n"
                 "  print(\"keys\", pcall(db.keyPress, db, code, 60))\n"
                 "end\n"},
    {"slowrun.lua", "os.execute(\"sleep 0.3\")\nprint(\"slowrun\", pcall(db.run, db))\n"},
    {"rerun.lua", "print(\"rerun\", pcall(db.run, db))\n"},
    {"kill.lua", "print(\"kill\", pcall(db.consoleCommand, db, \"kill\"))\n"},
    {"restart.lua", "print(\"restart\", pcall(db.consoleCommand, db, \"run\"))\n"},
    {"intr.lua", "print(\"intr\", pcall(db.miCommand, \"-exec-interrupt\"))\n"},
    {"slow.lua", "os.execute(\"sleep 0.5\")\n"},
    {"nestrun.lua", "print(\"nestrun\", pcall(db.consoleCommand, db, \"source @/slowrun.lua\"))\n"},
    {"nestslow.lua", "print(\"nestslow\", pcall(db.consoleCommand, db, \"source @/slow.lua\"))\n"},
    {"nestkill.lua", "print(\"nestkill\", pcall(db.miCommand, '-interpreter-exec console \"source "
                     "@/kill.lua\"'))\n"},
};

// The commands the lines are drawn from, without their tokens; "@/" as in
// the scripts.
const Strings commandPool = {
    "-interpreter-exec console \"interrupt\"",
    "-exec-interrupt",
    "-interpreter-exec console \"source @/intr.lua\"",
    "-interpreter-exec console \"source @/key.lua\"",
    "-interpreter-exec console \"source @/keys.lua\"",
    "-interpreter-exec console \"source @/slowrun.lua\"",
    "-interpreter-exec console \"source @/rerun.lua\"",
    "-interpreter-exec console \"source @/kill.lua\"",
    "-interpreter-exec console \"source @/restart.lua\"",
    "-interpreter-exec console \"source @/nestrun.lua\"",
    "-interpreter-exec console \"source @/nestslow.lua\"",
    "-interpreter-exec console \"source @/nestkill.lua\"",
    "-interpreter-exec --thread 1 --frame 0 console \"source @/kill.lua\"",
    "-interpreter-exec --thread 1 --frame 0 console \"source @/restart.lua\"",
    "-interpreter-exec --thread 1 --frame 0 console \"source @/nestrun.lua\"",
    "-interpreter-exec --thread 7 console \"run\"",
    "-interpreter-exec console \"kill\"",
    "-interpreter-exec console \"run\"",
    "-exec-run",
    "-exec-run --thread 7",
    "-exec-continue",
    "-exec-continue --thread 1",
    "-exec-next",
    "-exec-step",
    "-thread-info",
    "-data-evaluate-expression $pc",
};

// The session of the seed: two to five writes of one to seven lines, each
// a seeded 0 to 800 ms after the one before, half of them followed by a
// SIGINT a seeded 0 to 800 ms later; then an interrupt, and the exit.
std::vector<InputLine> sessionOf(unsigned seed) {
  std::mt19937 seeded(seed);
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(seeded);
  };
  std::vector<InputLine> input;
  int token = 1;
  for (int write = between(2, 5); write > 0; --write) {
    std::string lines;
    for (int line = between(1, 7); line > 0; --line) {
      const std::string& command = commandPool[static_cast<std::size_t>(
          between(0, static_cast<int>(commandPool.size()) - 1))];
      lines += (lines.empty() ? "" : "\n") + std::to_string(token++) + command;
    }
    input.push_back({.line = lines, .pause = milliseconds(between(0, 800))});
    if (between(0, 1) == 1)
      input.push_back({.line = "", .pause = milliseconds(between(0, 800)), .interrupt = true});
  }
  input.push_back({.line = "97-exec-interrupt", .pause = milliseconds(1000)});
  input.push_back({.line = "99-gdb-exit", .awaited = "97^", .pause = milliseconds(1500)});
  return input;
}

// The text with each "@/" made the directory's path.
std::string inDirectory(std::string text, const ScratchDirectory& dir) {
  const std::string path = dir.path().string() + "/";
  for (std::size_t at = text.find("@/"); at != std::string::npos;
       at = text.find("@/", at + path.size()))
    text.replace(at, 2, path);
  return text;
}

std::vector<InputLine> inDirectory(std::vector<InputLine> input, const ScratchDirectory& dir) {
  for (InputLine& line : input)
    line.line = inDirectory(line.line, dir);
  return input;
}

// Every thread's backtrace of the process as gdb takes it, cut to the
// threads' headers and the frames of the debugger's own code.
std::string threadBacktraces(int pid) {
  const Outcome gdb =
      runAt("/usr/bin/timeout", "timeout",
            {"120", "gdb", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"});
  std::istringstream lines(gdb.out);
  std::string kept = "the threads of the hung session:\n";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Thread ") || line.contains("vornale::"))
      kept += line.substr(0, 240) + "\n";
  return kept;
}

TEST(ScriptedRestarts, EveryLineIsAnsweredOnceAndTheSessionEnds) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory dir("scripted-restarts-");
  const std::string demo = buildDemoProgram(dir);
  for (const auto& [name, lua] : scripts)
    dir.write(name, inDirectory(std::string("local db = require \"db\"\n") + lua, dir));
  const int sessions =
      static_cast<int>(numberFromEnvironment("VORNALE_SCRIPTED_RESTARTS_SESSIONS", 24));
  const auto seed =
      static_cast<unsigned>(numberFromEnvironment("VORNALE_SCRIPTED_RESTARTS_SEED", 427000));
  const Strings args = {"-i",
                        "mi",
                        "--nx",
                        "--disable-web-server",
                        "--silent",
                        "-e",
                        "break *0x000b",
                        "-e",
                        "commands",
                        "-e",
                        "silent",
                        "-e",
                        inDirectory("source @/key.lua", dir),
                        "-e",
                        "continue",
                        "-e",
                        "end",
                        "-e",
                        "run",
                        demo};
  const std::vector<Outcome> outcomes = runSideBySide(sessions, 12, [&](int k) {
    const ScratchDirectory home("scripted-restarts-home-");
    return runPaced({.home = home,
                     .args = args,
                     .input = inDirectory(sessionOf(seed + static_cast<unsigned>(k)), dir),
                     .limit = std::chrono::seconds(40),
                     .onHang = threadBacktraces});
  });
  for (int k = 0; k < sessions; ++k) {
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    const std::vector<InputLine> input =
        inDirectory(sessionOf(seed + static_cast<unsigned>(k)), dir);
    SCOPED_TRACE("seed " + std::to_string(seed + static_cast<unsigned>(k)));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(input)), Strings{}) << outcome.out;
    EXPECT_FALSE(outcome.out.contains("internal error")) << outcome.out;
  }
}

} // namespace
} // namespace scripted_restarts_test
} // namespace vornale::e2e
