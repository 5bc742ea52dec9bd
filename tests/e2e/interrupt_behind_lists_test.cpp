// An interrupt while a log point's lists run the program on ends them: no
// list resumes the program after the interrupt's stop, the client is last
// told that the program stopped, and the lines after are answered.
//
// Two stops' lists queued at once: the log point at 0x000b runs a slow
// script, then commands that print nothing, then `continue`. While the
// first hit's script runs, a script that the session sources restarts the
// program, whose first hit queues its list behind the first one. The
// interrupt comes once the first list's script has ended, while no script
// runs: it stops the first list's resume at once, and that stop ends the
// second list, whose `continue` would run the program on after it. By MI
// (`-exec-interrupt`, a console `interrupt`, both nested, a SIGINT) and at
// the piped console (`interrupt`, a SIGINT).
//
// A list's resume that runs the program while a script of the session's
// runs: the log point's list sets a long ignore count and continues, the
// script spins, and the interrupt comes while the program runs on that
// resume. It ends the script and stops the program, which would otherwise
// run on into the log point again and again. By MI (a console line waits
// while a list's resume runs the program, and its Ctrl-C stops the program
// before the script starts).
//
// The sessions run a dozen at a time beside busy threads,
// VORNALE_LIST_INTERRUPT_ROUNDS rounds (2 by default).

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
namespace interrupt_behind_lists_test {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::milliseconds;

// The number of times the text is in the output.
std::size_t countOf(const std::string& out, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
    ++count;
  return count;
}

// One way to interrupt: in an MI session or at the piped console, by a
// line, or by a SIGINT when the line is empty.
struct Way {
  std::string name;
  bool mi;
  std::string interrupt;
};

const Way miWays[] = {
    {"MI -exec-interrupt", true, "2-exec-interrupt"},
    {"MI console interrupt", true, "2-interpreter-exec console \"interrupt\""},
    {"MI nested", true,
     "2-interpreter-exec console \"interpreter-exec mi \\\"-exec-interrupt\\\"\""},
    {"MI SIGINT", true, ""},
};

const Way consoleWays[] = {
    {"the piped console's interrupt", false, "interrupt"},
    {"the piped console's SIGINT", false, ""},
};

const Strings miArgs = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};

// The interrupt, written once the output shows `awaited`.
InputLine interruptOf(const Way& way, const std::string& awaited) {
  if (way.interrupt.empty())
    return {.line = "", .awaited = awaited, .interrupt = true};
  return {.line = way.interrupt, .awaited = awaited};
}

// An MI session's lines after its -e lines: the source, the interrupt,
// then the views a while later.
std::vector<InputLine> miInput(const Way& way, const std::string& source,
                               const std::string& sourceAwaits,
                               const std::string& interruptAwaits) {
  return {{.line = "1-interpreter-exec console \"" + source + "\"", .awaited = sourceAwaits},
          interruptOf(way, interruptAwaits),
          {.line = "3-thread-info", .pause = milliseconds(1500)},
          {.line = "99-gdb-exit", .awaited = "3^"}};
}

class InterruptBehindLists : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
    // The first list's script waits until the session's script has
    // restarted the program (which it marks in the session's directory; at
    // most 10 s), then gives the restarted program 0.4 s to reach its hit.
    dir_.write("slowlist.lua", "print(\"slowlist begins\")\n"
                               "for _ = 1, 200 do\n"
                               "  local mark = io.open(\"restarted\")\n"
                               "  if mark then mark:close() break end\n"
                               "  os.execute(\"sleep 0.05\")\n"
                               "end\n"
                               "os.execute(\"sleep 0.4\")\n"
                               "print(\"slowlist ends\")\n");
    dir_.write("restart.lua", "local db = require \"db\"\nos.execute(\"sleep 0.2\")\n"
                              "print(\"restart\", pcall(db.run, db))\n"
                              "io.open(\"restarted\", \"w\"):close()\n");
    dir_.write("spin.lua", "print(\"spin begins\")\nlocal t = os.clock()\n"
                           "while os.clock() - t < 5 do end\n");
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Outcome session(const Strings& args, const std::vector<InputLine>& input) const {
    const ScratchDirectory home("list-interrupt-home-");
    Strings all = args;
    all.push_back(demo_);
    return runPaced({.home = home, .args = all, .input = input});
  }

  // Runs each way `rounds()` times side by side; `check` judges each
  // outcome that ended.
  void runWays(const std::vector<const Way*>& ways,
               const std::function<Outcome(const Way&)>& sessionOf,
               const std::function<void(const Way&, const Outcome&)>& check) const {
    const int sessions = rounds() * static_cast<int>(ways.size());
    const auto wayOf = [&](int k) -> const Way& {
      return *ways[static_cast<std::size_t>(k) % ways.size()];
    };
    const std::vector<Outcome> outcomes =
        runSideBySide(sessions, 12, [&](int k) { return sessionOf(wayOf(k)); });
    for (int k = 0; k < sessions; ++k) {
      const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
      SCOPED_TRACE(wayOf(k).name + ", session " + std::to_string(k));
      EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      if (outcome.status == 0)
        check(wayOf(k), outcome);
    }
  }

  static int rounds() {
    return static_cast<int>(numberFromEnvironment("VORNALE_LIST_INTERRUPT_ROUNDS", 2));
  }

  const ScratchDirectory dir_{"list-interrupt-"};
  std::string demo_;
};

// The log point of the two lists: the commands that print nothing give a
// line written as the script ends the time to come before the list's
// resume.
Strings slowLogPoint(const std::string& script) {
  Strings lines = {"break *0x000b", "commands", "silent", "source " + script};
  lines.insert(lines.end(), 2000, "set pagination off");
  for (const char* line : {"continue", "end", "run"})
    lines.push_back(line);
  return lines;
}

// The lines as -e options.
Strings asOptions(const Strings& lines) {
  Strings options;
  for (const std::string& line : lines) {
    options.push_back("-e");
    options.push_back(line);
  }
  return options;
}

TEST_F(InterruptBehindLists, NoListResumesTheProgramAfterTheInterruptsStop) {
  const Strings logPoint = slowLogPoint(path("slowlist.lua"));
  const std::string restart = "source " + path("restart.lua");
  const auto inputOf = [&](const Way& way) {
    if (way.mi)
      return miInput(way, restart, "slowlist begins", "slowlist ends");
    std::string setUp;
    for (const std::string& line : logPoint)
      setUp += (setUp.empty() ? "" : "\n") + line;
    return std::vector<InputLine>{
        {.line = setUp},
        {.line = restart, .awaited = "slowlist begins"},
        interruptOf(way, "slowlist ends"),
        {.line = "info threads\necho @@AFTER@@\\n", .pause = milliseconds(1500)},
        {.line = "quit", .awaited = "@@AFTER@@"}};
  };
  std::vector<const Way*> ways;
  for (const Way& way : miWays)
    ways.push_back(&way);
  for (const Way& way : consoleWays)
    ways.push_back(&way);
  Strings miWithLogPoint = miArgs;
  for (const std::string& option : asOptions(logPoint))
    miWithLogPoint.push_back(option);
  runWays(
      ways,
      [&](const Way& way) {
        return session(way.mi ? miWithLogPoint : Strings{"--nx", "--disable-web-server"},
                       inputOf(way));
      },
      [&](const Way& way, const Outcome& outcome) {
        // The restart's hit queued its list behind the first.
        EXPECT_TRUE(outcome.out.contains(way.mi ? "restart\\ttrue" : "restart\ttrue"))
            << outcome.out;
        // The first "slowlist ends" is where the interrupt comes: after it
        // only the first list's resume runs the program, which the
        // interrupt's stop ends.
        const std::string after = outcome.out.substr(outcome.out.find("slowlist ends"));
        if (way.mi) {
          EXPECT_LE(countOf(after, "*running"), 1U) << outcome.out;
          EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(inputOf(way))), Strings{})
              << outcome.out;
          EXPECT_TRUE(miAnswerOf(outcome.out, 3).contains("state=\"stopped\"")) << outcome.out;
        } else {
          EXPECT_NE(after.find("* 1 0x"), std::string::npos) << outcome.out;
          EXPECT_EQ(after.find("(running)"), std::string::npos) << outcome.out;
        }
      });
}

TEST_F(InterruptBehindLists, AnInterruptThatEndsASessionsScriptStopsAListsResume) {
  Strings args = miArgs;
  for (const std::string& option : asOptions(
           {"break *0x000b", "commands", "silent", "ignore 1 3000000", "continue", "end", "run"}))
    args.push_back(option);
  // The interrupt comes as the program runs on the list's resume: the
  // session's second `*running` (the first is the run's). The script's
  // output may come between the ignore count's text and it.
  const auto inputOf = [&](const Way& way) {
    std::vector<InputLine> input = miInput(way, "source " + path("spin.lua"), "", "\n*running");
    input[1].awaitedTimes = 2;
    return input;
  };
  std::vector<const Way*> ways;
  for (const Way& way : miWays)
    ways.push_back(&way);
  runWays(
      ways, [&](const Way& way) { return session(args, inputOf(way)); },
      [&](const Way& way, const Outcome& outcome) {
        EXPECT_TRUE(outcome.out.contains("spin begins")) << outcome.out;
        EXPECT_EQ(brokenMIAnswers(outcome.out, miTokensOf(inputOf(way))), Strings{}) << outcome.out;
        EXPECT_TRUE(miAnswerOf(outcome.out, 3).contains("state=\"stopped\"")) << outcome.out;
      });
}

} // namespace
} // namespace interrupt_behind_lists_test
} // namespace vornale::e2e
