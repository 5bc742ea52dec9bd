// A session that SIGTERM or SIGHUP ends says so to whoever ran it: the
// process dies of the signal (its status 128 plus the signal's number)
// once the calculator's state is kept, by every way in, at rest or while
// the program runs, and a terminal that hangs up ends it as its SIGHUP
// does. SIGINT stays the interrupt key: it stops the program and the
// session goes on.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace vornale::e2e {
namespace signal_end_test {
namespace {

using namespace std::chrono_literals;

// main clears C, then spin loops for ever.
const std::string spinSource = "        .public main\n"
                               "        .section FAT\n"
                               "        .con    0\n"
                               "        .con    0\n"
                               "        .con    0, 0\n"
                               "        .section code\n"
                               "main:   c=0     w\n"
                               "spin:   goto    spin\n";

std::string signalName(int signal) {
  return signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT";
}

// The lines that bring the program to spin, then the signal, in the way's
// form: a `--batch` session's -e lines (`next` spins, `print 1` comes
// after it), a script's run that waits for a stop (`print 1` after the
// script), a piped console's or an MI client's lines. At rest, the last
// line is answered before the signal comes; running, a step spins.
struct Way {
  std::string name;
  std::vector<std::string> args;
  std::vector<InputLine> atRest;
  std::vector<InputLine> running;
};

std::vector<Way> ways(const ScratchDirectory& home, const std::string& program) {
  home.write("wait.lua", awaitNotification + "db:run()\n"
                                             "print(\"LUA waiting\")\n"
                                             "await(\"stopped\")\n");
  const std::vector<std::string> piped{"--nx", "--disable-web-server", "--silent", program};
  return {
      {"--batch",
       {"--batch", "--nx", "--disable-web-server", "-e", "break spin", "-e", "run", "-e", "delete",
        "-e", "next", "-e", "print 1", program},
       {},
       {}},
      {"a script",
       {"--batch", "--nx", "--disable-web-server", "-e", "source wait.lua", "-e", "print 1",
        program},
       {},
       {}},
      {"piped console",
       piped,
       {{"print 2"}},
       {{"break spin"},
        {"run", "breakpoint 1\n"},
        {"delete", "program hit breakpoint 1"},
        {"next"}}},
      {"MI",
       {"-i", "mi", "--nx", "--disable-web-server", "--silent", program},
       {{"-data-evaluate-expression 2", "(gdb) \n"}},
       {{"-break-insert spin", "(gdb) \n"},
        {"-exec-run", "^done,bkpt="},
        {"-break-delete", "*stopped,"},
        {"-exec-next", "^done\n"}}},
  };
}

TEST(SignalEnd, ASessionThatASignalEndsDiesOfItByEveryWayIn) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  for (const int signal : {SIGTERM, SIGHUP})
    for (const bool running : {false, true}) {
      const ScratchDirectory home("signal-end-");
      const std::string program = linkDemoLayoutProgram(home, "spin", spinSource);
      for (const Way& way : ways(home, program)) {
        const bool batch = way.name == "--batch";
        const bool script = way.name == "a script";
        if ((batch || script) && !running)
          continue;
        SCOPED_TRACE(way.name + ", " + signalName(signal) + (running ? ", running" : ", at rest"));
        std::vector<InputLine> input = running ? way.running : way.atRest;
        // Once the line before is answered, or, while a step spins, a
        // moment after it went.
        const std::string lastAnswer = way.name == "MI" ? (running ? "^running\n" : "^done,value")
                                       : batch          ? "next\n"
                                       : script         ? "LUA waiting\n"
                                                        : (running ? "" : "(int) $1 = 2\n");
        input.push_back({.line = "", .awaited = lastAnswer, .pause = 300ms, .signal = signal});
        const Outcome ended = runPaced({home, way.args, std::move(input), 30s, true});
        EXPECT_EQ(ended.status, 128 + signal) << ended.err << ended.out;
        EXPECT_EQ(ended.err, "");
        // Nothing ran after the signal: the batch's `print 1` neither.
        EXPECT_EQ(ended.out.find("$2"), std::string::npos) << ended.out;
        EXPECT_EQ(ended.out.find("= 1\n"), std::string::npos) << ended.out;
        EXPECT_TRUE(home.exists(".tavrel/hp41.state"));
      }
    }
}

// SIGINT is the interrupt: it stops the batch's spinning step, and the
// batch goes on to its last line and ends as it ends.
TEST(SignalEnd, SigintInterruptsABatchsStepAndTheBatchGoesOn) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("signal-end-");
  const std::string program = linkDemoLayoutProgram(home, "spin", spinSource);
  const Way batch = ways(home, program).front();
  const Outcome ended = runPaced(
      {home, batch.args, {{.line = "", .awaited = "next\n", .pause = 300ms, .interrupt = true}}});
  EXPECT_EQ(ended.status, 0) << ended.err << ended.out;
  EXPECT_NE(ended.out.find("program received signal SIGINT, interrupt\n"), std::string::npos)
      << ended.out;
  EXPECT_TRUE(ended.out.ends_with("print 1\n(int) $1 = 1\nquit\n")) << ended.out;
}

// Started with SIGHUP ignored, as nohup starts it, the session outlives its
// terminal: a SIGHUP ends nothing, and the session goes on to its own end.
TEST(SignalEnd, ASessionStartedWithSighupIgnoredOutlivesIt) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("signal-end-");
  const std::string program = linkDemoLayoutProgram(home, "spin", spinSource);
  struct sigaction ignore {};
  struct sigaction kept {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &kept);
  // Each way's run and the answer to its line after the signal.
  const std::vector<std::tuple<std::string, PacedRun, std::string>> runs{
      {"MI",
       {home,
        {"-i", "mi", "--nx", "--disable-web-server", "--silent", program},
        {{"-data-evaluate-expression 2", "(gdb) \n"},
         {.line = "", .awaited = "^done,value=\"2\"", .pause = 300ms, .signal = SIGHUP},
         {.line = "-data-evaluate-expression 3", .pause = 300ms},
         {"-gdb-exit", "^done,value=\"3\""}}},
       "^done,value=\"3\""},
      {"piped console",
       {home,
        {"--nx", "--disable-web-server", "--silent", program},
        {{"print 2"},
         {.line = "", .awaited = "(int) $1 = 2\n", .pause = 300ms, .signal = SIGHUP},
         {.line = "print 3", .pause = 300ms}}},
       "(int) $2 = 3\n"},
  };
  for (const auto& [name, run, answer] : runs) {
    SCOPED_TRACE(name);
    const Outcome ended = runPaced(run);
    EXPECT_EQ(ended.status, 0) << ended.err << ended.out;
    EXPECT_NE(ended.out.find(answer), std::string::npos) << ended.out;
    EXPECT_EQ(ended.err, "");
  }
  ::sigaction(SIGHUP, &kept, nullptr);
}

// tavrel at a terminal of its own: a pseudo-terminal whose controller the
// test holds, tavrel the leader of its session, as a terminal window or an
// ssh connection runs it; or, under a shell, the shell the leader, which
// alone gets the terminal's SIGHUP and writes tavrel's status into the
// file "status". Killed and reaped when the value goes, if it has not
// ended by then.
class TerminalTavrel {
public:
  TerminalTavrel(const ScratchDirectory& home, const std::vector<std::string>& args,
                 bool underAShell) {
    const std::string tavrel = programDirectory() + "/tavrel";
    const std::string path = underAShell ? "/bin/bash" : tavrel;
    std::vector<std::string> texts{path};
    if (underAShell)
      texts.insert(texts.end(), {"-c", "trap : HUP; \"$0\" \"$@\"; echo $? >status", tavrel});
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<std::string> environment{"HOME=" + home.path().string()};
    for (char** entry = environ; *entry; ++entry)
      if (!std::string(*entry).starts_with("HOME="))
        environment.emplace_back(*entry);
    std::vector<char*> argv = pointers(texts);
    std::vector<char*> envp = pointers(environment);
    const std::string directory = home.path().string();
    pid_ = ::forkpty(&controller_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) == 0)
        ::execve(path.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~TerminalTavrel() {
    hangUp();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TerminalTavrel(const TerminalTavrel&) = delete;
  TerminalTavrel& operator=(const TerminalTavrel&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  // Types the line and its Return, then reads the screen until it shows
  // `awaited` after the line; false when 30 s pass first.
  bool type(const std::string& line, const std::string& awaited) {
    shown_.clear();
    const std::string keys = line + "\r";
    if (::write(controller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      return false;
    return await(awaited);
  }
  bool await(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (shown_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{controller_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        return false;
      char buffer[4096];
      const ssize_t n = ::read(controller_, buffer, sizeof buffer);
      if (n <= 0)
        return false;
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  const std::string& shown() const { return shown_; }

  // Closes the terminal, as a closed window or a dropped connection does.
  void hangUp() {
    if (controller_ >= 0)
      ::close(controller_);
    controller_ = -1;
  }

  // The signal that ended tavrel, or its exit status plus 1000; none when
  // it has not ended within 30 s.
  std::optional<int> end() {
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
      }
    }
    return std::nullopt;
  }

private:
  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts)
      list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  }

  int controller_ = -1;
  int pid_ = -1;
  std::string shown_;
};

// At a terminal, the console and the MI, at rest or while the program
// runs: a hang-up of the terminal ends the session as its SIGHUP does, and
// SIGHUP and SIGTERM end it by themselves. A session that reads the
// terminal ends so at its hang-up also under a shell that passes no SIGHUP
// on (the console reads nothing while the program runs: there the SIGHUP
// that the shell's end sends to the terminal's foreground ends it). Each
// time the state is kept.
TEST(SignalEnd, ASessionAtATerminalDiesOfItsHangUpOrASignal) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Interpreter {
    std::string name;
    std::vector<std::string> options;
    std::string prompt;
    // The lines that set the program spinning, with what each awaits.
    std::vector<std::pair<std::string, std::string>> toRun;
  };
  const std::vector<Interpreter> interpreters = {
      {"console",
       {},
       "(tavrel) ",
       {{"break spin", "(tavrel) "},
        {"run", "(tavrel) "},
        {"delete", "(tavrel) "},
        {"continue", "running"}}},
      {"MI",
       {"-i", "mi"},
       "(gdb) ",
       {{"-break-insert spin", "(gdb) "},
        {"-exec-run", "*stopped"},
        {"-break-delete", "(gdb) "},
        {"-exec-continue", "*running"}}},
  };
  // 0: the terminal hangs up; -1: so under a shell.
  for (const int ending : {0, -1, SIGHUP, SIGTERM})
    for (const Interpreter& interpreter : interpreters)
      for (const bool running : {false, true}) {
        if (ending == -1 && running && interpreter.name == "console")
          continue;
        SCOPED_TRACE(interpreter.name + ", " +
                     (ending == 0    ? std::string("hang-up")
                      : ending == -1 ? std::string("hang-up under a shell")
                                     : signalName(ending)) +
                     (running ? ", running" : ", at rest"));
        const ScratchDirectory home("signal-end-terminal-");
        const std::string program = linkDemoLayoutProgram(home, "spin", spinSource);
        std::vector<std::string> args = interpreter.options;
        args.insert(args.end(), {"--nx", "--disable-web-server", "--silent", program});
        TerminalTavrel tavrel(home, args, ending == -1);
        ASSERT_TRUE(tavrel.started());
        ASSERT_TRUE(tavrel.await(interpreter.prompt)) << tavrel.shown();
        if (running) {
          for (const auto& [line, awaited] : interpreter.toRun)
            ASSERT_TRUE(tavrel.type(line, awaited)) << line << ": " << tavrel.shown();
        }
        std::this_thread::sleep_for(200ms);
        if (ending <= 0)
          tavrel.hangUp();
        else
          ::kill(tavrel.pid(), ending);
        if (ending == -1) {
          EXPECT_EQ(tavrel.end(), 1000);
          EXPECT_EQ(home.read("status"), std::to_string(128 + SIGHUP) + "\n");
        } else {
          EXPECT_EQ(tavrel.end(), ending == 0 ? SIGHUP : ending);
        }
        EXPECT_TRUE(home.exists(".tavrel/hp41.state"));
      }
}

} // namespace
} // namespace signal_end_test
} // namespace vornale::e2e
