// The console session at a real terminal: the front end's host program in
// a tmux pane, driven with send-keys and read back with capture-pane.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

// The lines of the text, the empty lines at its end left out.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text)
    if (c == '\n')
      lines.push_back(std::exchange(line, {}));
    else
      line += c;
  if (!line.empty())
    lines.push_back(line);
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

// A tmux server of its own (its socket in the scratch directory, no user
// configuration) with one pane that runs the host program (or `command`,
// a shell command line), HOME in the scratch directory; the program starts
// in `workingDirectory`, by default the scratch directory too.
class TerminalPane {
public:
  explicit TerminalPane(const ScratchDirectory& dir,
                        const std::filesystem::path& workingDirectory = {},
                        const std::string& command = programDirectory() + "/console_host")
      : dir_(dir) {
    // The server that this starts keeps the descriptors it was given: not
    // the pipes that the run reads to their end.
    const Outcome started =
        runAt("/bin/bash", "bash",
              {"-c",
               "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; "
               "exec \"$0\" \"$@\" </dev/null >/dev/null 2>&1",
               "/usr/bin/tmux", "-S", socket(), "-f", "/dev/null", "new-session", "-d", "-c",
               (workingDirectory.empty() ? dir.path() : workingDirectory).string(), "-x", "100",
               "-y", "40", "exec env HOME=" + dir.path().string() + " " + command});
    EXPECT_EQ(started.status, 0);
  }
  ~TerminalPane() { tmux({"kill-server"}); }

  void keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  // Typed as they are, without key names.
  void type(const std::string& text) { keys({"-l", text}); }

  // The visible lines, their trailing blanks removed by tmux.
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "0"}).out; }

  // Waits for the screen to satisfy `ready`, giving up after a minute; the
  // screen then.
  std::string awaitScreen(const std::function<bool(const std::string&)>& ready) {
    std::string shown;
    for (const auto end = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < end;) {
      shown = screen();
      if (ready(shown))
        return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never became ready:\n" << shown;
    return shown;
  }
  // Waits for the screen's last lines (the empty ones at its end left out)
  // to be `last`.
  void awaitLastLines(const std::vector<std::string>& last) {
    SCOPED_TRACE("awaited last lines: " + ::testing::PrintToString(last));
    awaitScreen([&](const std::string& s) {
      const std::vector<std::string> lines = linesOf(s);
      return lines.size() >= last.size() &&
             std::equal(last.begin(), last.end(),
                        lines.end() - static_cast<std::ptrdiff_t>(last.size()));
    });
  }
  std::string awaitText(const std::string& text) {
    return awaitScreen([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  // Waits until the screen has stayed the same, its last line the prompt,
  // for a second, giving up after a minute.
  void awaitStill() {
    std::string last;
    auto since = std::chrono::steady_clock::now();
    for (const auto end = since + patience; std::chrono::steady_clock::now() < end;) {
      const std::string shown = screen();
      const auto now = std::chrono::steady_clock::now();
      if (shown != last) {
        last = shown;
        since = now;
      } else if (now - since >= std::chrono::seconds(1) && !linesOf(shown).empty() &&
                 linesOf(shown).back() == "(tavrel)") {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the screen never became still:\n" << last;
  }

  // The host's process id.
  std::string pid() { return tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"}).out; }

  // Waits for the pane's program to end (and the server with it), giving up
  // after a minute.
  bool awaitEnd() {
    for (const auto end = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < end;) {
      if (tmux({"has-session"}).status != 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  // A bound on each wait, for a session that went wrong; a busy machine
  // stays far below it.
  static constexpr std::chrono::seconds patience{60};

  std::string socket() const { return (dir_ / "tmux.socket").string(); }
  Outcome tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", socket(), "-f", "/dev/null"});
    return runAt("/usr/bin/tmux", "tmux", args);
  }

  const ScratchDirectory& dir_;
};

TEST(ConsoleTerminal, EditsCompletesRecallsAndKeepsTheHistory) {
  const ScratchDirectory dir("console_terminal");
  TerminalPane pane(dir);
  // Each key goes to a prompt that is on the screen: between two lines the
  // terminal echoes what is typed on its own, and a screen is read once the
  // prompt that ends it is there.
  pane.awaitLastLines({"(tavrel)"});

  // TAB after a unique beginning completes the command and adds a blank.
  pane.type("disas");
  pane.keys({"Tab"});
  pane.type("x");
  pane.awaitLastLines({"(tavrel) disassemble x"});

  // Ctrl-C at the prompt: "Quit", and the prompt again after the probe.
  pane.keys({"C-c"});
  pane.awaitLastLines({"(tavrel) disassemble x", "Quit", "(tavrel)"});

  // Up-arrow recalls the last line.
  pane.type("echo hi\\n");
  pane.keys({"Enter"});
  pane.awaitLastLines({"Quit", "(tavrel) echo hi\\n", "hi", "(tavrel)"});
  pane.keys({"Up"});
  pane.awaitLastLines({"(tavrel) echo hi\\n", "hi", "(tavrel) echo hi\\n"});
  pane.keys({"Enter"});
  pane.awaitLastLines({"(tavrel) echo hi\\n", "hi", "(tavrel) echo hi\\n", "hi", "(tavrel)"});

  // A notification while a line is half typed goes above it; the typed
  // text stays and can be finished.
  pane.type("echo abc");
  pane.awaitLastLines({"hi", "(tavrel) echo abc"});
  const std::vector<std::string> pid = linesOf(pane.pid());
  ASSERT_EQ(pid.size(), 1u);
  runAt("/bin/kill", "kill", {"-USR1", pid.front()});
  pane.awaitLastLines({"hi", "notification from the kernel", "(tavrel) echo abc"});
  pane.type("def\\n");
  pane.keys({"Enter"});
  pane.awaitLastLines(
      {"notification from the kernel", "(tavrel) echo abcdef\\n", "abcdef", "(tavrel)"});

  // The lines of a commands block stay out of the history.
  pane.type("step-commands");
  pane.keys({"Enter"});
  pane.awaitLastLines({"(tavrel) step-commands",
                       "enter commands on separate lines, end with 'end' on the last line (no "
                       "quotes)",
                       ">"});
  pane.type("echo inside\\n");
  pane.keys({"Enter"});
  pane.awaitLastLines({"> echo inside\\n", ">"});
  pane.type("end");
  pane.keys({"Enter"});
  pane.awaitLastLines({"> echo inside\\n", "> end", "(tavrel)"});
  pane.type("quit");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.awaitEnd());
  EXPECT_EQ(dir.read(".tavrel/tavrel.history"),
            "echo hi\\n\necho hi\\n\necho abcdef\\n\nstep-commands\nquit\n");
}

TEST(ConsoleTerminal, HistoryOfAnEarlierSessionIsThereAtTheFirstPrompt) {
  const ScratchDirectory dir("console_history");
  dir.write(".tavrel/tavrel.history", "echo earlier\\n\n");
  TerminalPane pane(dir);
  pane.awaitText("(tavrel)");
  pane.keys({"Up"});
  pane.awaitText("(tavrel) echo earlier\\n");
  pane.keys({"C-u"});
  pane.type("quit");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.awaitEnd());
  EXPECT_EQ(dir.read(".tavrel/tavrel.history"), "echo earlier\\n\nquit\n");
}

// A history file that is a relative symbolic link names its target from the
// link's own directory, whatever the working directory: the target takes the
// new lines, the link stays, and nothing is written where the working
// directory would have placed it.
TEST(ConsoleTerminal, AHistoryFileThatIsARelativeLinkUpdatesItsTarget) {
  const ScratchDirectory dir("console_history_link");
  dir.write("other.txt", "echo earlier\\n\n");
  std::filesystem::create_directories(dir / ".tavrel");
  std::filesystem::create_symlink("../other.txt", dir / ".tavrel" / "tavrel.history");
  std::filesystem::create_directories(dir / "w" / "sub");
  TerminalPane pane(dir, dir / "w" / "sub");
  pane.awaitText("(tavrel)");
  pane.type("echo later\\n");
  pane.keys({"Enter"});
  pane.awaitLastLines({"(tavrel) echo later\\n", "later", "(tavrel)"});
  pane.type("quit");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.awaitEnd());
  EXPECT_EQ(dir.read("other.txt"), "echo earlier\\n\necho later\\n\nquit\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ".tavrel" / "tavrel.history"));
  std::vector<std::string> inW;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "w"))
    inW.push_back(entry.path().filename().string());
  EXPECT_EQ(inW, std::vector<std::string>{"sub"});
}

// A relative HOME names the data directory from where the session starts:
// the history is written there after a `cd` too, and nothing is written in
// the directory the session went to.
TEST(ConsoleTerminal, ARelativeHomeKeepsTheHistoryWhereTheSessionStarted) {
  const ScratchDirectory dir("console_history_relative_home");
  std::filesystem::create_directories(dir / "w");
  TerminalPane pane(dir, {}, "env HOME=. " + programDirectory() + "/console_host");
  pane.awaitText("(tavrel)");
  pane.type("cd w");
  pane.keys({"Enter"});
  pane.awaitLastLines({"(tavrel) cd w", "(tavrel)"});
  pane.type("quit");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.awaitEnd());
  EXPECT_EQ(dir.read(".tavrel/tavrel.history"), "cd w\nquit\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "w"));
}

std::string demoFile(const std::string& name) {
  std::ifstream in(checkoutPath("examples/tavrel/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ctrl-C at the terminal ends the Lua code that runs: a sourced script that
// runs on (its source line is answered, that it was interrupted, before the
// prompt comes back), one that ran the program first (which runs on), and a
// breakpoint function that runs the program again at each hit (the run it
// started stops, and the function with it). Each later line is answered
// before the next prompt, not when the line after it is entered, and `quit`
// ends the session with status 0, beside busy threads.
TEST(ConsoleTerminal, AfterCtrlCEndsTheLuaCodeThatRunsEachLineIsAnsweredInItsTurn) {
  const BusyThreads busy(3);
  const struct {
    std::string what;
    std::string script;
    // The lines typed before the Ctrl-C, each with the text it waits for.
    std::vector<std::pair<std::string, std::string>> typed;
    // The last lines after the Ctrl-C, and whether it comes while a line
    // runs, which shows no "Quit" (`run` is answered once the program
    // runs: the Ctrl-C may come before or after that answer).
    std::vector<std::string> interrupted;
    bool whileALineRuns;
  } rows[] = {
      {"a sourced script that runs on",
       "print('sourced spin') io.stdout:flush()\nwhile true do end\n",
       {{"source fn.lua", "sourced spin"}},
       {"interrupted Lua instance 1", "(tavrel)"},
       true},
      // The program that the script ran runs on, and the lines are read
      // meanwhile, as after a script that ran it and ended by itself.
      {"a sourced script that ran the program and runs on",
       "local db = require \"db\"\ndb:run()\n"
       "print('sourced spin') io.stdout:flush()\nwhile true do end\n",
       {{"source fn.lua", "sourced spin"}},
       {"interrupted Lua instance 1", "(tavrel)"},
       true},
      {"a breakpoint function that runs the program again",
       "local db = require \"db\"\nlocal n = 0\n"
       "db:breakInsert(\"LOOP\", function (db, bp)\n"
       "  n = n + 1 print(\"bp run \" .. n) db:run() return true\n"
       "end)\n",
       {{"source fn.lua", "(tavrel) source fn.lua\n(tavrel)"}, {"run", "bp run "}},
       {"(tavrel)"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory dir("console_terminal_script");
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
      dir.write(name, demoFile(name));
    ASSERT_EQ(dir.run("gorvel", {"-g", "demo.s"}).status, 0);
    ASSERT_EQ(dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"}).status, 0);
    dir.write("fn.lua", row.script);
    // The shell writes the session's status; Ctrl-C does not end it.
    TerminalPane pane(dir, {},
                      "bash -c 'trap : INT; " + programDirectory() +
                          "/tavrel --nx --disable-web-server demo.elf; echo $? >status'");
    pane.awaitLastLines({"(tavrel)"});
    for (const auto& [line, shown] : row.typed) {
      pane.type(line);
      pane.keys({"Enter"});
      pane.awaitText(shown);
    }
    pane.keys({"C-c"});
    pane.awaitLastLines(row.interrupted);
    const struct {
      std::string line;
      std::string answer;
    } lines[] = {
        {"print 6*7", "(int) $1 = 42"}, {"echo AFTER\\n", "AFTER"}, {"print 6*8", "(int) $2 = 48"}};
    for (const auto& line : lines) {
      pane.type(line.line);
      pane.keys({"Enter"});
      // A stop that the Ctrl-C brought may be shown after the line.
      pane.awaitText(line.answer + "\n(tavrel)");
    }
    if (row.whileALineRuns) {
      EXPECT_EQ(pane.screen().find("Quit"), std::string::npos) << pane.screen();
    }
    pane.type("quit");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.awaitEnd());
    EXPECT_EQ(dir.read("status"), "0\n");
  }
}

// Whether a line of the screen is `line`.
bool showsLine(const std::string& screen, const std::string& line) {
  const std::vector<std::string> lines = linesOf(screen);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether the screen's last line (the empty ones at its end left out) is
// `line`.
bool endsWithLine(const std::string& screen, const std::string& line) {
  const std::vector<std::string> lines = linesOf(screen);
  return !lines.empty() && lines.back() == line;
}

// Waits for the file to exist, giving up after a minute.
bool awaitFile(const std::filesystem::path& path) {
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < end;) {
    if (std::filesystem::exists(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// tavrel on `program` in a pane, the web server off or on (on a free
// port); the shell writes the session's status to `status`, and Ctrl-C
// does not end it.
std::string tavrelAtTheTerminal(const std::string& program, bool web) {
  const std::string server =
      web ? "-p " + std::to_string(freeLoopbackPort()) : std::string("--disable-web-server");
  return "bash -c 'trap : INT; " + programDirectory() + "/tavrel --nx " + server + " " + program +
         "; echo $? >status'";
}

// Types `line` and ends it once the terminal shows it on the last line:
// until then the screen is the one from before, whose prompt a wait for
// the line's answer would take for the next one.
void enterLine(TerminalPane& pane, const std::string& line) {
  pane.type(line);
  pane.awaitScreen([&](const std::string& screen) {
    const std::vector<std::string> lines = linesOf(screen);
    return !lines.empty() && lines.back().ends_with(line);
  });
  pane.keys({"Enter"});
}

// Types each line once the prompt it is typed at is there: a command
// block's lines at its ">" prompt.
void typeLines(TerminalPane& pane, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    enterLine(pane, line);
    pane.awaitScreen([&](const std::string& screen) {
      return endsWithLine(screen, "(tavrel)") || endsWithLine(screen, ">");
    });
  }
}

// Types `echo AFTER\n` and waits until its answer stands above the next
// prompt: the console reads on. The screen then.
std::string echoAfter(TerminalPane& pane) {
  enterLine(pane, "echo AFTER\\n");
  return pane.awaitScreen([](const std::string& s) {
    const std::vector<std::string> lines = linesOf(s);
    return lines.size() >= 2 && lines[lines.size() - 2] == "AFTER" && lines.back() == "(tavrel)";
  });
}

// An interrupt at the terminal: a Ctrl-C or a typed interrupt line (in any
// spelling), with the web server off or on.
struct TerminalInterrupt {
  std::string what;
  bool web;
  // The line typed; none for a Ctrl-C.
  std::string typed = {};
};
const TerminalInterrupt terminalInterrupts[] = {
    {"Ctrl-C", false},
    {"Ctrl-C, web server on", true},
    {"typed interrupt", false, "interrupt"},
    {"typed interrupt, web server on", true, "interrupt"},
    {"the MI's interrupt", false, "interpreter-exec mi \"-exec-interrupt\""},
    {"the MI's interrupt nested, web server on", true,
     "interpreter-exec console interpreter-exec mi \"-exec-interrupt --all\""}};

// The program run at the terminal by `start` (a console line or a script's
// source), breakpoint 1 at bump with a list that echoes L and continues,
// is interrupted as the row says once the list has run a while; the line
// typed next is answered with the prompt after it, and `quit` ends the
// session with status 0. A typed interrupt's next line is typed at once
// behind it with `typeAtOnce`, otherwise once the screen is still (the
// program has stopped); a Ctrl-C drops the line being typed, as it does in
// GDB or a shell, so its next line always waits for a still screen.
// Returns the screen that shows the answer.
std::string interruptAListAtTheTerminal(const ScratchDirectory& dir, const TerminalInterrupt& row,
                                        const std::string& start, bool typeAtOnce) {
  for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
    dir.write(name, demoFile(name));
  EXPECT_EQ(dir.run("gorvel", {"-g", "demo.s"}).status, 0);
  EXPECT_EQ(dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"}).status, 0);
  dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
  TerminalPane pane(dir, {}, tavrelAtTheTerminal("demo.elf", row.web));
  pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
  typeLines(pane, {"break bump", "commands 1", "echo L\\n", "continue", "end"});
  pane.type(start);
  pane.keys({"Enter"});
  pane.awaitScreen([](const std::string& s) { return showsLine(s, "L"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (!row.typed.empty()) {
    pane.type(row.typed);
    pane.keys({"Enter"});
  } else {
    pane.keys({"C-c"});
  }
  if (row.typed.empty() || !typeAtOnce)
    pane.awaitStill();
  const std::string shown = echoAfter(pane);
  pane.type("quit");
  pane.keys({"Enter"});
  EXPECT_TRUE(pane.awaitEnd());
  EXPECT_EQ(dir.read("status"), "0\n");
  return shown;
}

// At a terminal, a Ctrl-C or a typed interrupt (in any spelling) while a
// breakpoint's list runs the program on and on stops the program and ends
// the list: the prompt comes back, the line typed at once behind the
// interrupt is answered, and `quit` ends the session with status 0, with
// the web server off and on, beside busy threads; for a console line's run
// and for one that an MI line started.
TEST(ConsoleTerminal, AnInterruptWhileAListRunsTheProgramOnGivesThePromptBack) {
  const BusyThreads busy(3);
  for (const std::string start : {"run", "interpreter-exec mi \"-exec-run\""})
    for (const TerminalInterrupt& row : terminalInterrupts)
      for (int round = 0; round < (start == "run" ? 10 : 5); ++round) {
        SCOPED_TRACE(start + ", " + row.what + ", round " + std::to_string(round));
        const ScratchDirectory dir("console_terminal_list");
        const std::string shown = interruptAListAtTheTerminal(dir, row, start, true);
        EXPECT_EQ(shown.find("Quit"), std::string::npos) << shown;
      }
}

// At a terminal, a Ctrl-C or a typed interrupt (in any spelling) while a
// breakpoint's list resumes a run that a script's `db:run()` started stops
// the program: the prompt comes back, the next line is answered (no
// interrupt is refused) and `quit` ends the session with status 0, with the
// web server off and on, beside busy threads.
TEST(ConsoleTerminal, AnInterruptWhileAListResumesAScriptsRunGivesThePromptBack) {
  const BusyThreads busy(3);
  for (const TerminalInterrupt& row : terminalInterrupts)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      const ScratchDirectory dir("console_terminal_script_list");
      const std::string shown = interruptAListAtTheTerminal(dir, row, "source boot.lua", false);
      EXPECT_EQ(shown.find("target already stopped"), std::string::npos) << shown;
    }
}

// The demo's demo.elf, built in the directory.
void buildDemo(const ScratchDirectory& dir) {
  for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
    dir.write(name, demoFile(name));
  ASSERT_EQ(dir.run("gorvel", {"-g", "demo.s"}).status, 0);
  ASSERT_EQ(dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"}).status, 0);
}

// At a terminal, a Ctrl-C, a typed interrupt or a script sourced then that
// interrupts while a silent list's `source` sleeps (its script says so and
// sleeps 2 s, then the list continues) ends the script and the list, under
// a script's run and under the console's own: the interrupt's stop is shown
// once, at the hit, whose count stays 1, and the next line is answered.
TEST(ConsoleTerminal, AnInterruptWhileAListsScriptSleepsEndsTheScriptAndTheList) {
  for (const std::string start : {"source boot.lua", "run"})
    for (const std::string interrupt : {"", "interrupt", "source intr.lua"}) {
      SCOPED_TRACE(start + ", " + (interrupt.empty() ? "Ctrl-C" : interrupt));
      const ScratchDirectory dir("console_terminal_list_script");
      ASSERT_NO_FATAL_FAILURE(buildDemo(dir));
      dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
      dir.write("slow.lua", "print(\"SLEEPING\")\nos.execute(\"sleep 2\")\n");
      dir.write("intr.lua", "local db = require \"db\"\ndb.miCommand(\"-exec-interrupt\")\n");
      TerminalPane pane(dir, {}, tavrelAtTheTerminal("demo.elf", false));
      pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
      typeLines(pane, {"break bump", "commands 1", "silent", "source slow.lua", "continue", "end"});
      pane.type(start);
      pane.keys({"Enter"});
      pane.awaitText("SLEEPING");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (interrupt.empty()) {
        pane.keys({"C-c"});
      } else {
        pane.type(interrupt);
        pane.keys({"Enter"});
      }
      pane.awaitText("program received signal SIGINT");
      pane.type("info breakpoints");
      pane.keys({"Enter"});
      const std::string shown = echoAfter(pane);
      EXPECT_EQ(occurrences(shown, "program received signal SIGINT"), 1u) << shown;
      EXPECT_NE(shown.find("breakpoint already hit 1 time"), std::string::npos) << shown;
      EXPECT_NE(shown.find("0x000c in bump() at demo.s:32"), std::string::npos) << shown;
      pane.type("quit");
      pane.keys({"Enter"});
      ASSERT_TRUE(pane.awaitEnd());
      EXPECT_EQ(dir.read("status"), "0\n");
    }
}

// At a terminal, a Ctrl-C while a script that continued the program waits
// in `os.execute`: the Ctrl-C ends the script's `sleep` too, and the
// script ends as that call returns, before its next line (its line is
// answered as interrupted), as a script that loops in Lua ends; the
// program it continued runs on. A few rounds beside busy threads: the
// call returns as the Ctrl-C comes to tavrel.
TEST(ConsoleTerminal, ACtrlCEndsAScriptThatWaitsInACallAsTheCallReturns) {
  const BusyThreads busy(3);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ScratchDirectory dir("console_terminal_call");
    ASSERT_NO_FATAL_FAILURE(buildDemo(dir));
    dir.write("wait.lua", "local db = require \"db\"\ndb:consoleCommand(\"continue\")\n"
                          "print(\"WAITING\")\nos.execute(\"sleep 2\")\nprint(\"waited\")\n");
    TerminalPane pane(dir, {}, tavrelAtTheTerminal("demo.elf", false));
    pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
    typeLines(pane, {"break bump", "run", "delete 1"});
    enterLine(pane, "source wait.lua");
    pane.awaitText("WAITING");
    pane.keys({"C-c"});
    pane.awaitText("interrupted Lua instance 1");
    enterLine(pane, "info threads");
    pane.awaitText("* 1 (running)");
    const std::string shown = echoAfter(pane);
    EXPECT_EQ(shown.find("waited"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("program received signal SIGINT"), std::string::npos) << shown;
    pane.type("quit");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.awaitEnd()) << pane.screen();
    EXPECT_EQ(dir.read("status"), "0\n");
  }
}

// At a terminal, a script that sources one that loops in Lua, and a Ctrl-C
// while it loops, which ends both the loop and the first one's `source`
// call: the lines typed after are answered and `quit`, which waits for the
// session's scripts, ends the session with status 0.
TEST(ConsoleTerminal, AScriptThatAScriptSourcedEndsAfterACtrlCEndedTheCallThatSourcedIt) {
  const ScratchDirectory dir("console_terminal_nested_script");
  ASSERT_NO_FATAL_FAILURE(buildDemo(dir));
  dir.write("loop.lua", "print(\"LOOP BEGINS\")\n"
                        "local begun = os.clock()\nwhile os.clock() - begun < 30 do end\n");
  dir.write("nest.lua", "local db = require \"db\"\n"
                        "print(\"NEST\", pcall(db.consoleCommand, db, \"source loop.lua\"))\n");
  TerminalPane pane(dir, {}, tavrelAtTheTerminal("demo.elf", false));
  pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
  typeLines(pane, {"break bump", "run"});
  enterLine(pane, "source nest.lua");
  pane.awaitText("LOOP BEGINS");
  pane.keys({"C-c"});
  pane.awaitText("NEST");
  enterLine(pane, "info threads");
  pane.awaitText("\n* 1 ");
  echoAfter(pane);
  pane.type("quit");
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.awaitEnd()) << pane.screen();
  EXPECT_EQ(dir.read("status"), "0\n");
}

// At a terminal, a restart or a resume typed while a log point's list runs
// the program on, then a Ctrl-C: the Ctrl-C stops the program, the typed
// line runs in its turn and the Ctrl-C stops what it started too, so that
// the lines typed after the Ctrl-C are answered and `quit` ends the
// session with status 0, beside busy threads.
TEST(ConsoleTerminal, ALineTypedBeforeACtrlCRunsAndWhatItStartsStops) {
  const BusyThreads busy(3);
  for (const std::string held : {"run", "continue"})
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(held + ", round " + std::to_string(round));
      const ScratchDirectory dir("console_terminal_held");
      ASSERT_NO_FATAL_FAILURE(buildDemo(dir));
      TerminalPane pane(dir, {}, tavrelAtTheTerminal("demo.elf", false));
      pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
      typeLines(pane, {"break bump", "commands 1", "silent", "continue", "end"});
      pane.type("run");
      pane.keys({"Enter"});
      pane.awaitText("running");
      enterLine(pane, held);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      pane.keys({"C-c"});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      enterLine(pane, "info threads");
      pane.awaitText("\n* 1 ");
      enterLine(pane, "print $pc");
      pane.awaitText("(void*) $1 = ");
      const std::string shown = echoAfter(pane);
      EXPECT_EQ(shown.find("(running)"), std::string::npos) << shown;
      pane.type("quit");
      pane.keys({"Enter"});
      ASSERT_TRUE(pane.awaitEnd()) << pane.screen();
      EXPECT_EQ(dir.read("status"), "0\n");
    }
}

// At a terminal, a list's `run` whose restarted program reaches a `silent`
// stop ends the run that the list began: the prompt comes back, the next
// line is answered and `quit` ends the session with status 0, 200
// sessions a dozen at a time beside busy threads.
TEST(ConsoleTerminal, ASilentStopEndsAListsRestartOnALoadedMachine) {
  const ScratchDirectory program("console_terminal_restart");
  ASSERT_NO_FATAL_FAILURE(buildDemo(program));
  const std::string elf = (program / "demo.elf").string();
  const std::vector<Outcome> outcomes = runSideBySide(200, 12, [&](int) {
    const ScratchDirectory dir("console_terminal_restart_session");
    TerminalPane pane(dir, {}, tavrelAtTheTerminal(elf, false));
    pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
    typeLines(pane, {"break LOOP", "break bump", "commands 2", "run", "end", "commands 1", "silent",
                     "end", "run", "echo E1\\n", "continue"});
    const std::string shown = echoAfter(pane);
    pane.type("quit");
    pane.keys({"Enter"});
    const bool ended = pane.awaitEnd();
    return Outcome{shown, "", ended && dir.read("status") == "0\n" ? 0 : 1};
  });
  for (const Outcome& outcome : outcomes)
    EXPECT_EQ(outcome.status, 0) << outcome.out;
}

// At a terminal, a stop of a run that no line started (a script's
// `db:run()`, a key that a script presses) whose list resumes the program
// leaves the console reading: each later line is answered, and `quit` ends
// the session with status 0, with the web server off and on, beside busy
// threads.
TEST(ConsoleTerminal, AListsResumeOfARunThatNoLineStartedLeavesThePromptThere) {
  const BusyThreads busy(3);
  for (const bool web : {false, true})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE((web ? "web server on, round " : "round ") + std::to_string(round));
      const ScratchDirectory dir("console_terminal_sleep");
      for (const char* name : {"demo.scm", "demo.moddesc"})
        dir.write(name, demoFile(name));
      dir.write("sleep.s", sleepingProgram);
      ASSERT_EQ(dir.run("gorvel", {"-g", "sleep.s"}).status, 0);
      ASSERT_EQ(
          dir.run("morkin", {"-g", "-o", "sleep", "sleep.o", "demo.scm", "demo.moddesc"}).status,
          0);
      dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
      // The answers after the key are files: the program's hits scroll the
      // screen from then on.
      dir.write("k.lua", "local db = require \"db\"\ndb:keyPress(0xc3, 100)\n"
                         "io.open('k.done', 'w'):close()\n");
      dir.write("b.lua", "io.open('b.done', 'w'):close()\n");
      TerminalPane pane(dir, {}, tavrelAtTheTerminal("sleep", web));
      pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
      typeLines(pane, {"break *0x0000", "commands 1", "echo LIST\\n", "continue", "end"});
      pane.type("source boot.lua");
      pane.keys({"Enter"});
      pane.awaitScreen([](const std::string& s) { return showsLine(s, "LIST"); });
      pane.type("echo A\\n");
      pane.keys({"Enter"});
      pane.awaitScreen([](const std::string& s) { return showsLine(s, "A"); });
      for (const std::string name : {"k", "b"}) {
        pane.type("source " + name + ".lua");
        pane.keys({"Enter"});
        EXPECT_TRUE(awaitFile(dir / (name + ".done"))) << name << ".lua:\n" << pane.screen();
      }
      pane.type("quit");
      pane.keys({"Enter"});
      ASSERT_TRUE(pane.awaitEnd());
      EXPECT_EQ(dir.read("status"), "0\n");
    }
}

// At a terminal, a step over the calculator's power-off shows its stop
// once and gives the prompt back: the next line is answered, a key from
// the front end wakes nothing, and `continue` lets the calculator sleep on
// until a second key, which runs the program round to main's breakpoint;
// `quit` ends the session with status 0.
TEST(ConsoleTerminal, AStepOverThePowerOffGivesThePromptBack) {
  for (const std::string step : {"next", "step", "stepi", "nexti"}) {
    SCOPED_TRACE(step);
    const ScratchDirectory dir("console_terminal_power_off");
    for (const char* name : {"demo.scm", "demo.moddesc"})
      dir.write(name, demoFile(name));
    dir.write("sleep.s", sleepingProgram);
    ASSERT_EQ(dir.run("gorvel", {"-g", "sleep.s"}).status, 0);
    ASSERT_EQ(
        dir.run("morkin", {"-g", "-o", "sleep", "sleep.o", "demo.scm", "demo.moddesc"}).status, 0);
    const std::uint16_t port = freeLoopbackPort();
    TerminalPane pane(dir, {},
                      "bash -c '" + programDirectory() + "/tavrel --nx -p " + std::to_string(port) +
                          " sleep; echo $? >status'");
    pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
    typeLines(pane, {"break main", "run", "stepi", step});
    EXPECT_TRUE(showsLine(pane.screen(), "0x0000 at sleep.s:3")) << pane.screen();
    EXPECT_TRUE(pressFrontEndKey(port, 0xc3, std::chrono::milliseconds(100)));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string shown = echoAfter(pane);
    EXPECT_EQ(occurrences(shown, "0x0000 at sleep.s:3"), 1U) << shown;
    pane.type("continue");
    pane.keys({"Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(endsWithLine(pane.screen(), "(tavrel)")) << pane.screen();
    EXPECT_TRUE(pressFrontEndKey(port, 0xc3, std::chrono::milliseconds(100)));
    const std::string woken = pane.awaitScreen([](const std::string& s) {
      const std::vector<std::string> lines = linesOf(s);
      return lines.size() >= 2 && lines.back() == "(tavrel)" &&
             lines[lines.size() - 2] == "0x0004 in main() at sleep.s:7";
    });
    EXPECT_TRUE(endsWithLine(woken, "(tavrel)")) << woken;
    pane.type("quit");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.awaitEnd());
    EXPECT_EQ(dir.read("status"), "0\n");
  }
}

// At a terminal, `stepi 9` from LOOP passes a breakpoint spent or deleted
// at the stop (the loop comes round to bump's first word, 0x000c, with no
// signal) and stops at one set at the stop (bump's store, 0x0011); its stop
// is told once and the prompt comes back.
TEST(ConsoleTerminal, AStepFollowsTheBreakpointsEditedAtTheStop) {
  const struct {
    std::vector<std::string> edit;
    std::string stop;
  } rows[] = {
      {{"tbreak LOOP", "run"}, "0x000c in bump() at demo.s:32"},
      {{"break LOOP", "run", "delete 1"}, "0x000c in bump() at demo.s:32"},
      {{"break LOOP", "run", "break *0x11"}, "0x0011 in bump() at demo.s:36"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.edit.back());
    const ScratchDirectory dir("console_terminal_breakpoint_words");
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc", "count.o"})
      dir.write(name, demoFile(name));
    ASSERT_EQ(dir.run("gorvel", {"-g", "demo.s"}).status, 0);
    ASSERT_EQ(dir.run("morkin", {"-g", "demo.o", "count.o", "demo.scm", "demo.moddesc"}).status, 0);
    TerminalPane pane(dir, {}, tavrelAtTheTerminal("demo.elf", false));
    pane.awaitScreen([](const std::string& s) { return endsWithLine(s, "(tavrel)"); });
    typeLines(pane, row.edit);
    typeLines(pane, {"echo MOVE\\n", "stepi 9"});
    const std::string shown = echoAfter(pane);
    const std::string moved = shown.substr(shown.rfind("MOVE"));
    EXPECT_EQ(moved.find("signal"), std::string::npos) << shown;
    EXPECT_EQ(occurrences(moved, row.stop), 1U) << shown;
    pane.type("quit");
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.awaitEnd());
    EXPECT_EQ(dir.read("status"), "0\n");
  }
}

} // namespace
} // namespace vornale::e2e
