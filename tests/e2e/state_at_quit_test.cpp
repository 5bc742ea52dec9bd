// The calculator's state outlives the session: quitting with the
// calculator on writes the state file as a power-off does, and the next
// session with that file reads the registers back.

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace state_at_quit_test {
namespace {

using Strings = std::vector<std::string>;

// A tavrel run in the home directory (HOME too) that goes on while the test
// does other things: its input written as the test goes, its output read
// when the test awaits it. Ended and reaped when the value goes, killed if
// it has not ended by then.
class RunningTavrel {
public:
  RunningTavrel(const ScratchDirectory& home, const Strings& args)
      : tavrel_(startPipedTavrel(home.path(), args, {{"HOME", home.path().string()}})) {}
  ~RunningTavrel() {
    if (tavrel_.pid != 0)
      finish();
  }
  RunningTavrel(const RunningTavrel&) = delete;
  RunningTavrel& operator=(const RunningTavrel&) = delete;

  void type(const std::string& text) const {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(tavrel_.input, text.data() + done, text.size() - done);
      if (n <= 0)
        return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Reads standard output until it holds `text`; false when it ends or a
  // minute passes first.
  bool awaitOutput(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::vector<int> output{tavrel_.output};
    while (out_.find(text) == std::string::npos)
      if (output.empty() || !readSome(output, deadline))
        return false;
    return true;
  }

  // Ends its input, reads its outputs to their ends (for a minute at most)
  // and reaps it.
  Outcome finish() {
    ::close(tavrel_.input);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::vector<int> open{tavrel_.output, tavrel_.errors};
    bool ended = true;
    while (!open.empty() && ended)
      ended = readSome(open, deadline);
    ::close(tavrel_.output);
    ::close(tavrel_.errors);
    const int status = reapTavrel(tavrel_.pid, ended);
    tavrel_.pid = 0;
    return {out_, err_, status};
  }

private:
  // Takes what the first ready descriptor of `open` gives; a descriptor at
  // its end leaves `open`. False when the deadline passes first.
  bool readSome(std::vector<int>& open, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    std::vector<pollfd> ready;
    for (const int fd : open)
      ready.push_back({fd, POLLIN, 0});
    if (::poll(ready.data(), ready.size(), static_cast<int>(left.count())) <= 0)
      return false;
    for (const pollfd& one : ready) {
      if (one.revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = ::read(one.fd, buffer, sizeof buffer);
      if (n <= 0) {
        std::erase(open, one.fd);
        return true;
      }
      (one.fd == tavrel_.errors ? err_ : out_).append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    return true;
  }

  PipedTavrel tavrel_;
  std::string out_;
  std::string err_;
};

// What a session told that finds the state file, by the name it was given
// (made absolute), in use by another.
std::string inUseText(const std::string& file) {
  return "tavrel: the state file " + file +
         " is in use by another session: this session starts from a new calculator and saves "
         "no state\n";
}

std::string inUseText(const ScratchDirectory& home) {
  return inUseText((home / ".tavrel/hp41.state").string());
}

// A device node at `path` (the null device), or where only the superuser
// may make one, a symbolic link to /dev/null.
void makeNullDevice(const std::filesystem::path& path) {
  if (::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    return;
  std::filesystem::create_symlink("/dev/null", path);
}

// The names in the directory.
std::set<std::string> entriesOf(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// The first session stops the counting program at LOOP, where the count
// is 0, sets it to 77 and quits there; the second stops at word 1, before
// main clears the count, and prints it from the state file of the same
// home directory.
TEST(StateAtQuit, ARegisterChangedBeforeQuitIsReadBackByTheNextSession) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-");
  const std::string program = buildCountingProgram(home);

  const Strings first{"break LOOP", "run", "print count", "print count = 77", "quit"};
  const Outcome changed = batchSession(home, program, first);
  const Strings answers = answersByCommand(changed.out, first);
  ASSERT_EQ(answers.size(), first.size());
  EXPECT_EQ(answers[2], "(unsigned char) $1 = 0\n") << changed.out;
  EXPECT_EQ(answers[3], "(unsigned char) $2 = 77\n") << changed.out;
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_TRUE(home.exists(".tavrel/hp41.state"));

  const Strings second{"break *1", "run", "print count"};
  const Outcome restored = batchSession(home, program, second);
  // The end of the commands ends the session with the echo of a quit.
  EXPECT_EQ(answersByCommand(restored.out, {"break *1", "run", "print count", "quit"})[2],
            "(unsigned char) $1 = 77\n")
      << restored.out;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(restored.status, 0);
}

// The machine interface's exit ends the process as soon as it is answered:
// the state is written before that.
TEST(StateAtQuit, TheMachineInterfacesExitKeepsTheStateToo) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-mi-");
  const std::string program = buildCountingProgram(home);
  const Outcome changed = miSession(home, program,
                                    {{"-break-insert LOOP"},
                                     {"-exec-run"},
                                     {"-data-evaluate-expression \"count = 33\"", "*stopped"},
                                     {"-gdb-exit"}});
  EXPECT_NE(changed.out.find("^done,value=\"33\"\n"), std::string::npos) << changed.out;
  EXPECT_EQ(changed.status, 0) << changed.err;

  const Strings second{"break *1", "run", "print count", "quit"};
  const Outcome restored = batchSession(home, program, {"break *1", "run", "print count"});
  EXPECT_EQ(answersByCommand(restored.out, second)[2], "(unsigned char) $1 = 33\n") << restored.out;
}

// An MI client that goes while the program runs ends its input: the
// session ends as documented for that end ("end of input", status 1), and
// the state is kept as at every other end, with the count register that
// the program wrote (its count in the low digits, not the fill value of a
// register never written). The input ends only once the program is known
// to have written the count: it has stopped at LOOP, after the count's
// start, and runs on from there.
TEST(StateAtQuit, TheEndOfAnMIClientsInputWhileTheProgramRunsKeepsTheState) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-quit-mi-input-");
  const std::string program = buildCountingProgram(home);
  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program},
                {{"-break-insert LOOP"},
                 {"-exec-run"},
                 {"-break-delete 1", "*stopped"},
                 {"-exec-continue"},
                 {"-data-evaluate-expression count", "*running"}}});
  EXPECT_NE(outcome.out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""), std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("end of input"), std::string::npos) << outcome.err;
  ASSERT_TRUE(home.exists(".tavrel/hp41.state"));
  const std::string state = home.read(".tavrel/hp41.state");
  EXPECT_TRUE(std::regex_search(
      state, std::regex("<register address=\"0c0\" value=\"00000000000[0-9a-f]{3}\"/>")))
      << state;
}

// The file that --save-state names holds count 5; the session reads it,
// sets the count to 9 and ends at the end of its commands, which writes
// the register back as fourteen hexadecimal digits. A relative name is the
// file in the directory the session started in, also after a `cd` of the
// console or the machine interface: no file is written where the session
// went.
TEST(StateAtQuit, TheEndOfTheCommandsReplacesTheNamedStateFile) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Row {
    const char* what;
    bool machineInterface;
    std::string changeDirectory;
  };
  const Row rows[] = {
      {"console", false, ""},
      {"console, then cd", false, "cd sub"},
      {"machine interface, then -environment-cd", true, "-environment-cd sub"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory home("state-at-quit-named-");
    const std::string program = buildCountingProgram(home);
    std::filesystem::create_directory(home / "sub");
    home.write("calc.state", "<hp41 version=\"1\"><instance name=\"hp41\"><ram>"
                             "<register address=\"0c0\" value=\"00000000000005\"/></ram>"
                             "<plugins/></instance></hp41>\n");
    Outcome outcome{{}, {}, -1};
    if (row.machineInterface) {
      std::vector<InputLine> lines{{"-break-insert *1"},
                                   {"-exec-run", "^done"},
                                   {"-data-evaluate-expression count", "*stopped"},
                                   {"-data-evaluate-expression \"count = 9\"", "^done"},
                                   {row.changeDirectory, "^done"},
                                   {"-gdb-exit", "^done"}};
      outcome = runPaced({home,
                          {"-i", "mi", "--nx", "--disable-web-server", "--silent", "--save-state",
                           "calc.state", program},
                          lines,
                          std::chrono::seconds(30),
                          true});
      EXPECT_NE(outcome.out.find("^done,value=\"5\"\n"), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("^done,value=\"9\"\n"), std::string::npos) << outcome.out;
    } else {
      Strings commands{"break *1", "run", "print count", "print count = 9"};
      if (!row.changeDirectory.empty())
        commands.push_back(row.changeDirectory);
      std::vector<std::string> args{"--batch",      "--nx",       "--disable-web-server",
                                    "--save-state", "calc.state", program};
      for (const std::string& command : commands)
        args.insert(args.end(), {"-e", command});
      outcome = runPaced({home, args});
      Strings ending = commands;
      ending.push_back("quit");
      const Strings answers = answersByCommand(outcome.out, ending);
      ASSERT_EQ(answers.size(), ending.size());
      EXPECT_EQ(answers[2], "(unsigned char) $1 = 5\n") << outcome.out;
      EXPECT_EQ(answers[3], "(unsigned char) $2 = 9\n") << outcome.out;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(home.read("calc.state").find("address=\"0c0\" value=\"00000000000009\""),
              std::string::npos)
        << home.read("calc.state");
    EXPECT_FALSE(home.exists("sub/calc.state"));
    EXPECT_FALSE(home.exists(".tavrel/hp41.state"));
  }
}

// A state file that cannot be written is told before the session starts; a
// batch session ends there with status 1, before anything runs, and
// nothing is written.
TEST(StateAtQuit, AStateFileThatCannotBeWrittenEndsABatchSessionAtTheStart) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Row {
    std::string file;
    std::string reason;
    // Permissions do not hold for the superuser.
    bool needsUnprivileged = false;
  };
  const Row rows[] = {
      {"nodir/x.state", "No such file or directory"}, {"statedir", "Is a directory"},
      {"locked/x.state", "Permission denied", true},  {"devdir/null", "not a regular file"},
      {"fifodir/pipe", "not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    if (row.needsUnprivileged && ::geteuid() == 0)
      continue;
    const ScratchDirectory home("state-unwritable-");
    const std::string program = buildCountingProgram(home);
    std::filesystem::create_directory(home / "statedir");
    std::filesystem::create_directory(home / "locked");
    std::filesystem::create_directory(home / "devdir");
    makeNullDevice(home / "devdir/null");
    std::filesystem::create_directory(home / "fifodir");
    ASSERT_EQ(::mkfifo((home / "fifodir/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((home / "locked").c_str(), 0555), 0);
    const Outcome outcome = runPaced({home,
                                      {"--batch", "--nx", "--disable-web-server", "--save-state",
                                       row.file, "-e", "print 1", program}});
    ::chmod((home / "locked").c_str(), 0755);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    // A relative name is told as the file it names, from the directory the
    // session starts in.
    EXPECT_EQ(outcome.err, "tavrel: cannot save the state to " + (home / row.file).string() + ": " +
                               row.reason + "\n");
    EXPECT_FALSE(home.exists("nodir"));
    EXPECT_TRUE(std::filesystem::is_empty(home / "statedir"));
    EXPECT_TRUE(std::filesystem::is_empty(home / "locked"));
    // Nothing beside a device or a FIFO, no lock file either.
    EXPECT_EQ(entriesOf(home / "devdir"), std::set<std::string>{"null"});
    EXPECT_EQ(entriesOf(home / "fifodir"), std::set<std::string>{"pipe"});
  }
}

// Whether the text is the line once or more: the calculator may also try
// to save as it powers off at the end, and says so each time.
bool onlyCopiesOf(const std::string& text, const std::string& line) {
  if (text.empty() || text.size() % line.size() != 0)
    return false;
  for (std::size_t at = 0; at < text.size(); at += line.size())
    if (text.compare(at, line.size(), line) != 0)
      return false;
  return true;
}

// Any other session is told at the start and goes on; the save at its end
// fails again and ends it with status 1, whatever the quit asked. So does
// a batch session whose state directory goes while it runs.
TEST(StateAtQuit, ASaveThatFailsAtTheEndEndsTheSessionWithStatusOne) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-lost-");
  const std::string program = buildCountingProgram(home);
  const std::string lost = "cannot save the state to " + (home / "nodir/x.state").string() +
                           ": No such file or directory\n";
  const Outcome told =
      runPaced({home,
                {"--nx", "--disable-web-server", "--save-state", "nodir/x.state", program},
                {{"print 1"}, {"quit", "$1 = 1"}}});
  EXPECT_NE(told.out.find("(int) $1 = 1\n"), std::string::npos) << told.out;
  ASSERT_TRUE(told.err.starts_with("tavrel: " + lost)) << told.err;
  EXPECT_TRUE(onlyCopiesOf(told.err.substr(lost.size() + 8), lost)) << told.err;
  EXPECT_EQ(told.status, 1);

  std::filesystem::create_directory(home / "gone");
  // The session's lock file beside the state file goes first, with the
  // directory that holds them.
  home.write("remove.lua", "assert(os.remove('gone/x.state.lock'))\nassert(os.remove('gone'))\n");
  const Outcome removed =
      runPaced({home,
                {"--batch", "--nx", "--disable-web-server", "--save-state", "gone/x.state", "-e",
                 "source remove.lua", "-e", "print 2", program}});
  EXPECT_NE(removed.out.find("(int) $1 = 2\n"), std::string::npos) << removed.out;
  EXPECT_TRUE(onlyCopiesOf(removed.err, "cannot save the state to " +
                                            (home / "gone/x.state").string() +
                                            ": No such file or directory\n"))
      << removed.err;
  EXPECT_EQ(removed.status, 1);
}

// SIGTERM and SIGHUP keep the state as a quit does, whether the program
// runs or is stopped, and the session then dies of the signal: the state
// file is written, and the next session reads back the register set at the
// stop (0x0c1, which the program leaves alone) and the count the program
// wrote (1 at the second stop in inc).
TEST(StateAtQuit, TerminationSignalsKeepTheStateWhetherTheProgramRunsOrNot) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Row {
    int signal;
    bool running;
  };
  const Row rows[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGHUP, true}, {SIGHUP, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.signal == SIGTERM ? "TERM" : "HUP") +
                 (row.running ? " running" : " stopped"));
    const ScratchDirectory home("state-at-signal-");
    const std::string program = buildCountingProgram(home);
    std::vector<InputLine> input{{"break inc"},
                                 {"run", "breakpoint 1\n"},
                                 {"continue", "program hit breakpoint 1"},
                                 {"print *(unsigned char*)0x0c1 = 9", "program hit breakpoint 1"}};
    std::string last = "(unsigned char) $1 = 9\n";
    if (row.running) {
      // Each line once the one before has answered.
      input.push_back({"ignore 1 1000000", last});
      input.push_back({"continue", "will ignore next 1000000 crossings of breakpoint 1\n"});
      last = "running\n";
    }
    input.push_back({"", last, std::chrono::milliseconds(0), false, row.signal});
    const Outcome ended = runPaced({home,
                                    {"--nx", "--disable-web-server", program},
                                    std::move(input),
                                    std::chrono::seconds(30),
                                    true});
    EXPECT_EQ(ended.status, 128 + row.signal) << ended.err << ended.out;
    EXPECT_EQ(ended.err, "");
    ASSERT_TRUE(home.exists(".tavrel/hp41.state")) << ended.out;
    const std::string state = home.read(".tavrel/hp41.state");
    EXPECT_TRUE(std::regex_search(
        state, std::regex("<register address=\"0c0\" value=\"00000000000[0-9a-f]{3}\"/>")))
        << state;

    const Strings second{"break *1", "run", "print *(unsigned char*)0x0c1", "print count"};
    const Outcome restored = batchSession(home, program, second);
    Strings echoed = second;
    echoed.push_back("quit");
    const Strings answers = answersByCommand(restored.out, echoed);
    ASSERT_EQ(answers.size(), echoed.size());
    EXPECT_EQ(answers[2], "(unsigned char) $1 = 9\n") << restored.out;
    if (!row.running) {
      EXPECT_EQ(answers[3], "(unsigned char) $2 = 1\n") << restored.out;
    }
  }
}

// A second session on the state file of a session that runs is told at its
// start and keeps no state: the first, which ends before it, keeps its
// register 0x0c1, and the second's change of 0x0c2 reaches no file. The
// next session reads the first's state (0x0c2 as a new calculator holds
// it, 0x56). The second names the file as the first does, or by another
// name of it: a symbolic link to the file (not yet there when the first
// starts), or one to its directory; no lock file is made beside a link.
TEST(StateAtQuit, ASecondSessionOnTheStateFileIsToldAndLeavesTheFirstsStateAlone) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  struct Row {
    const char* what;
    // The second session's --save-state; none: the default, as the first.
    std::string name;
    // The symbolic link made first: (link, target), none when empty.
    std::pair<std::string, std::string> link;
  };
  const Row rows[] = {
      {"the same name", "", {}},
      {"a link to the file", "link.state", {"link.state", ".tavrel/hp41.state"}},
      {"a link to its directory", "statedir/hp41.state", {"statedir", ".tavrel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory home("state-in-use-");
    const std::string program = buildCountingProgram(home);
    if (!row.link.first.empty())
      std::filesystem::create_symlink(row.link.second, home / row.link.first);
    Strings secondArgs{"--nx", "--disable-web-server", program};
    if (!row.name.empty())
      secondArgs.insert(secondArgs.begin(), {"--save-state", row.name});
    std::optional<RunningTavrel> second;
    bool secondStarted = false;
    const Outcome first =
        runPaced({home,
                  {"--nx", "--disable-web-server", program},
                  {{"break LOOP"},
                   {"run", "breakpoint 1\n"},
                   {"print *(unsigned char*)0x0c1 = 33", "program hit breakpoint 1"},
                   {"", "(unsigned char) $1 = 33\n", std::chrono::milliseconds(0), false, 0,
                    [&](int) {
                      second.emplace(home, secondArgs);
                      secondStarted =
                          second->awaitOutput("Vornale debugger for Hewlett-Packard Nut\n");
                    }},
                   {"quit"}}});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    ASSERT_TRUE(secondStarted);
    second->type("break LOOP\nrun\nprint *(unsigned char*)0x0c2 = 44\n");
    const Outcome told = second->finish();
    EXPECT_NE(told.out.find("(unsigned char) $1 = 44\n"), std::string::npos) << told.out;
    EXPECT_EQ(told.err, row.name.empty() ? inUseText(home) : inUseText((home / row.name).string()));
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(entriesOf(home / ".tavrel"),
              (std::set<std::string>{"hp41.state", "hp41.state.lock"}));
    EXPECT_FALSE(std::filesystem::exists(home / "link.state.lock"));

    const Strings next{"break *1", "run", "print *(unsigned char*)0x0c1",
                       "print *(unsigned char*)0x0c2"};
    const Outcome restored = batchSession(home, program, next);
    Strings echoed = next;
    echoed.push_back("quit");
    const Strings answers = answersByCommand(restored.out, echoed);
    ASSERT_EQ(answers.size(), echoed.size());
    EXPECT_EQ(answers[2], "(unsigned char) $1 = 33\n") << restored.out;
    EXPECT_EQ(answers[3], "(unsigned char) $2 = 86\n") << restored.out;
    EXPECT_EQ(restored.err, "");
  }
}

// In an MI session the warnings of the state file reach the client as a
// log-stream record too, which its console shows: the file in use by a
// session that runs, and a state file that is a device.
TEST(StateAtQuit, AnMIClientIsToldOfTheStateFilesWarnings) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const std::string keepsNone = ": this session starts from a new calculator and saves no state";
  {
    const ScratchDirectory home("state-in-use-mi-");
    const std::string program = buildCountingProgram(home);
    RunningTavrel first(home, {"--nx", "--disable-web-server", program});
    ASSERT_TRUE(first.awaitOutput("Vornale debugger for Hewlett-Packard Nut\n"));
    const Outcome told = miSession(home, program, {{"-gdb-exit"}});
    const std::string file = (home / ".tavrel/hp41.state").string();
    const std::string text =
        "tavrel: the state file " + file + " is in use by another session" + keepsNone;
    EXPECT_NE(told.out.find("&\"" + text + "\\n\"\n"), std::string::npos) << told.out;
    EXPECT_EQ(told.err, text + "\n");
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(first.finish().status, 0);
  }
  {
    const ScratchDirectory home("state-device-mi-");
    const std::string program = buildCountingProgram(home);
    std::filesystem::create_directory(home / "devdir");
    makeNullDevice(home / "devdir/null");
    const Outcome told = runPaced({home,
                                   {"-i", "mi", "--nx", "--disable-web-server", "--silent",
                                    "--save-state", "devdir/null", program},
                                   {{"-gdb-exit"}}});
    const std::string text = "tavrel: cannot save the state to " + (home / "devdir/null").string() +
                             ": not a regular file" + keepsNone;
    EXPECT_NE(told.out.find("&\"" + text + "\\n\"\n"), std::string::npos) << told.out;
    EXPECT_EQ(told.err, text + "\n");
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(entriesOf(home / "devdir"), std::set<std::string>{"null"});
  }
}

// Sessions that start and end at one moment, again and again: each ends
// with status 0, and the only word is that of the state file in use; the
// state directory holds the state file and its lock, nothing else.
TEST(StateAtQuit, SessionsThatSaveAtOneMomentNeverFail) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("state-at-once-");
  const std::string program = buildCountingProgram(home);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<RunningTavrel>> sessions;
    for (int session = 0; session < 3; ++session)
      sessions.push_back(std::make_unique<RunningTavrel>(
          home,
          Strings{"--batch", "--nx", "--disable-web-server", "-e", "break LOOP", "-e", "run", "-e",
                  "print *(unsigned char*)0x0c1 = " + std::to_string(session), program}));
    for (const auto& session : sessions) {
      const Outcome ended = session->finish();
      EXPECT_EQ(ended.status, 0) << ended.err;
      if (!ended.err.empty()) {
        EXPECT_EQ(ended.err, inUseText(home));
      }
    }
  }
  EXPECT_EQ(entriesOf(home / ".tavrel"), (std::set<std::string>{"hp41.state", "hp41.state.lock"}));
}

// A session ends once, whether its log opens or not: each line is shown
// once, and the state directory holds the state file and its lock, no
// temporary file of a save still written as the process ended. The status
// is 0, but for a batch whose log cannot start: it runs none of its lines
// and ends with status 1.
TEST(StateAtQuit, ASessionEndsOnceAndLeavesNoTemporaryFile) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const std::string greeting = "Vornale debugger for Hewlett-Packard Nut\n";
  const std::string refused =
      "failed to start logging: /: openFile: inappropriate type (Is a directory)\n";
  struct Row {
    const char* what;
    Strings options;
    std::string out;
    int status = 0;
  };
  const Row rows[] = {
      {"no log", {}, greeting + "quit\n"},
      {"a log that opens",
       {"--logging-to-file", "session.log"},
       greeting + "start logging to \"session.log\"\nquit\n"},
      {"a log that cannot be opened",
       {"--logging-to-file", "/", "-e", "print 1"},
       greeting + refused,
       1},
      {"a log that cannot be opened, set at run time",
       {"-e", "set logging file /", "-e", "set logging on", "-e", "print 1", "-e", "print 2"},
       greeting + "set logging file /\nset logging on\n" + refused +
           "print 1\n(int) $1 = 1\nprint 2\n(int) $2 = 2\nquit\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory home("state-session-end-");
    Strings args{"--batch", "--nx", "--disable-web-server"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const Outcome outcome = runPaced({home, args});
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(entriesOf(home / ".tavrel"),
              (std::set<std::string>{"hp41.state", "hp41.state.lock"}));
  }
}

} // namespace
} // namespace state_at_quit_test
} // namespace vornale::e2e
