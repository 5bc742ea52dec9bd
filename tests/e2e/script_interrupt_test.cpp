// An interrupt that meets a script that the session sourced ends it, also
// where the script waits in a C call outside Lua (`os.execute`, a read of
// a child's pipe, its lines' iterator): there as the call returns, before
// the script's next line, as it ends one that loops in Lua. The line that
// sourced the script is answered as interrupted, and the program that the
// script let run runs on, as after a script that ends by itself. By MI (an
// IDE's Debug Console line and its Pause: `-exec-interrupt --thread 1`),
// by `-e` lines and a SIGINT, and at the piped console with a SIGINT; the
// sessions run a dozen at a time beside busy threads,
// VORNALE_SCRIPT_INTERRUPT_ROUNDS rounds (2 by default).

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace script_interrupt_test {
namespace {

using Strings = std::vector<std::string>;

// How the script waits once it has said "WAITING", for about two seconds,
// before it prints "waited".
struct Wait {
  std::string name;
  std::string lua;
};

const Wait waits[] = {
    {"os.execute", "os.execute(\"sleep 2\")\n"},
    {"a pipe's read",
     "local pipe = io.popen(\"sleep 2; echo line\")\nlocal _ = pipe:read(\"l\")\n"},
    {"a pipe's lines", "for _ in io.popen(\"sleep 2; echo line\"):lines() do end\n"},
    {"a Lua loop", "local t = os.time() + 2\nwhile os.time() < t do end\n"},
};

// The way in: MI lines, `-e` lines with a SIGINT, the piped console with a
// SIGINT.
enum class Way { MI, StartUpLines, PipedConsole };
const Way ways[] = {Way::MI, Way::StartUpLines, Way::PipedConsole};

// The script: it continues the program from its stop, unless the program
// runs already, then waits.
std::string scriptOf(const Wait& wait, bool continues) {
  return "local db = require \"db\"\n" +
         std::string(continues ? "db:consoleCommand(\"continue\")\n" : "") +
         "print(\"WAITING\")\n" + wait.lua + "print(\"waited\")\n";
}

class ScriptInterrupt : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
  }

  Outcome session(const Wait& wait, Way way) const {
    const ScratchDirectory home("script-interrupt-home-");
    const std::string script = (home / "wait.lua").string();
    home.write("wait.lua", scriptOf(wait, way != Way::StartUpLines));
    Strings args = {"-i", "mi", "--nx", "--disable-web-server", "--silent"};
    std::vector<InputLine> input;
    const InputLine sigint{.line = "", .awaited = "WAITING", .interrupt = true};
    switch (way) {
    case Way::MI:
      // The IDE's Debug Console line at a stop with no breakpoint left, and
      // its Pause.
      input = {{.line = "1-break-insert bump\n2-exec-run"},
               {.line = "3-break-delete 1\n4-interpreter-exec --thread 1 --frame 0 console "
                        "\"source " +
                        script + "\"",
                .awaited = "*stopped"},
               {.line = "5-exec-interrupt --thread 1", .awaited = "WAITING"},
               {.line = "6-thread-info", .awaited = "4^"},
               {.line = "99-gdb-exit", .awaited = "6^"}};
      break;
    case Way::StartUpLines:
      args.insert(args.end(), {"-e", "run", "-e", "source " + script});
      input = {sigint,
               {.line = "6-thread-info", .awaited = "interrupted Lua instance"},
               {.line = "99-gdb-exit", .awaited = "6^"}};
      break;
    case Way::PipedConsole:
      args = {"--nx", "--disable-web-server"};
      input = {{.line = "break bump\nrun\ndelete 1\nsource " + script},
               sigint,
               {.line = "info threads\necho @@END@@\\n", .awaited = "interrupted Lua instance"},
               {.line = "quit", .awaited = "@@END@@"}};
      break;
    }
    args.push_back(demo_);
    return runPaced({.home = home, .args = args, .input = input});
  }

  const ScratchDirectory dir_{"script-interrupt-"};
  std::string demo_;
};

TEST_F(ScriptInterrupt, AnInterruptEndsAScriptThatWaitsInACallAsTheCallReturns) {
  const int rounds = static_cast<int>(numberFromEnvironment("VORNALE_SCRIPT_INTERRUPT_ROUNDS", 2));
  const std::size_t kinds = std::size(waits) * std::size(ways);
  const auto waitOf = [&](int k) -> const Wait& {
    return waits[static_cast<std::size_t>(k) % std::size(waits)];
  };
  const auto wayOf = [&](int k) {
    return ways[static_cast<std::size_t>(k) / std::size(waits) % std::size(ways)];
  };
  const int sessions = rounds * static_cast<int>(kinds);
  const std::vector<Outcome> outcomes =
      runSideBySide(sessions, 12, [&](int k) { return session(waitOf(k), wayOf(k)); });
  for (int k = 0; k < sessions; ++k) {
    const Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
    const Way way = wayOf(k);
    SCOPED_TRACE(waitOf(k).name + ", way " + std::to_string(static_cast<int>(way)) + ", session " +
                 std::to_string(k));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    if (outcome.status != 0)
      continue;
    EXPECT_FALSE(outcome.out.contains("waited")) << outcome.out;
    if (way == Way::PipedConsole) {
      EXPECT_TRUE(outcome.out.contains("\ninterrupted Lua instance 1\n")) << outcome.out;
      EXPECT_TRUE(outcome.out.contains("* 1 (running)")) << outcome.out;
      continue;
    }
    if (way == Way::MI) {
      EXPECT_TRUE(miAnswerOf(outcome.out, 5).ends_with("\n^done\n")) << outcome.out;
      EXPECT_EQ(miAnswerOf(outcome.out, 4), "&\"interrupted Lua instance 1\\n\"\n"
                                            "^error,msg=\"interrupted Lua instance 1\"\n")
          << outcome.out;
    } else {
      EXPECT_TRUE(outcome.out.contains("^error,msg=\"interrupted Lua instance 1\"")) << outcome.out;
    }
    EXPECT_TRUE(miAnswerOf(outcome.out, 6).contains("state=\"running\"")) << outcome.out;
  }
}

} // namespace
} // namespace script_interrupt_test
} // namespace vornale::e2e
