// A batch program that a signal ends while it writes its outputs takes
// back what it wrote: every file that was there keeps its bytes, its
// permission bits and its identity (the file itself, not a copy), nothing
// else stays beside them (no "NAME.tmpPID.N", no "NAME.bakPID.N"), and the
// run ends as the signal tells: SIGINT with "user interrupt" and status 1,
// SIGTERM and SIGHUP dead of the signal. A signal that comes once the
// outputs are all in place finds the run succeeded: status 0, every output
// whole. The signals come at seeded moments of the writing, inside the
// commit of several outputs too: at a chosen system call of the run (with
// strace's injection), sent to the thread that makes it or to the whole
// process while it is stopped there, and at seeded delays.

#include "module_pages.hpp"
#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vornale::e2e {
namespace signalled_runs_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The runs

struct ToolRun {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  // Writes the run's inputs.
  std::function<void(const ScratchDirectory&)> inputs;
  // pendra refuses to replace a file that holds other bytes than its
  // output: the earlier outputs are then those of an earlier run.
  bool earlierAsTheRunWritesThem = false;
};

void PrintTo(const ToolRun& run, std::ostream* os) { *os << run.name; }

// A source of many lines, so that its object and listing take some writing.
std::string longSource() {
  std::string text = "\t.section Code1\n";
  for (int i = 0; i < 1500; ++i)
    text += "L" + std::to_string(i) + ":\tnop\n\tgoto L" + std::to_string(i) + "\n";
  return text;
}

// A module of six pages: pendra takes it apart into eight files, loxwen
// puts it on a board.
std::string sixPageModule() {
  return builtModule(e2e::description("MOD1", {"A", "B", "C", "D", "E", "F"}),
                     {fatPage(), plainPage(), plainPage(), plainPage(), plainPage(), plainPage()});
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void copyExample(const ScratchDirectory& dir, const std::string& example, const std::string& name) {
  dir.write(name, readFile(checkoutPath("examples/" + example)));
}

void runOrThrow(const ScratchDirectory& dir, const std::string& program,
                const std::vector<std::string>& args) {
  const Outcome made = dir.run(program, args);
  if (made.status != 0)
    throw std::runtime_error(commandLine(program, args) + " failed: " + made.err);
}

std::vector<ToolRun> toolRuns() {
  const auto source = [](const ScratchDirectory& dir) { dir.write("prog.s", longSource()); };
  const auto rpn = [](const ScratchDirectory& dir) {
    copyExample(dir, "quenlo/hypot.rpn", "prog.rpn");
  };
  const auto module = [](const ScratchDirectory& dir) { dir.write("game.mod", sixPageModule()); };
  return {
      {"gorvel_l", "gorvel", {"-l", "prog.s"}, source},
      {"gorvel_list_file", "gorvel", {"--list-file", "listing.txt", "prog.s"}, source},
      {"quenlo_object_and_list", "quenlo", {"-l", "prog.rpn"}, rpn},
      {"quenlo_raw", "quenlo", {"--raw-output", "prog.rpn"}, rpn},
      {"quenlo_rpn_text",
       "quenlo",
       {"--rpn-output", "-o", "text.rpn", "prog.raw"},
       [&](const ScratchDirectory& dir) {
         rpn(dir);
         runOrThrow(dir, "quenlo", {"--raw-output", "prog.rpn"});
         fs::remove(dir / "prog.rpn");
       }},
      {"morkin",
       "morkin",
       {"-l", "hello.o", "hypot.o", "hello.scm", "hello.moddesc"},
       [](const ScratchDirectory& dir) {
         copyExample(dir, "morkin/hello.s", "hello.s");
         copyExample(dir, "quenlo/hypot.rpn", "hypot.rpn");
         copyExample(dir, "morkin/hello.scm", "hello.scm");
         copyExample(dir, "morkin/hello.moddesc", "hello.moddesc");
         runOrThrow(dir, "gorvel", {"hello.s"});
         runOrThrow(dir, "quenlo", {"hypot.rpn"});
       }},
      {"pendra_apart", "pendra", {"game.mod"}, module, true},
      {"pendra_together",
       "pendra",
       {"demo.moddesc", "DEMO.rom"},
       [](const ScratchDirectory& dir) {
         copyExample(dir, "pendra/demo.moddesc", "demo.moddesc");
         copyExample(dir, "pendra/DEMO.rom", "DEMO.rom");
       },
       true},
      {"loxwen_separate", "loxwen", {"game.mod"}, module},
      {"loxwen_single_source", "loxwen", {"--vornale-source", "game.mod"}, module},
  };
}

// pendra on the calculator's operating system, where one is given: the
// run of the report that showed the fault.
std::optional<std::string> operatingSystem() {
  const char* path = std::getenv("VORNALE_OS_MOD");
  if (path == nullptr || !fs::is_regular_file(path))
    return std::nullopt;
  return fs::absolute(path).string();
}

// ---------------------------------------------------------------------------
// What a directory holds

struct Entry {
  std::string bytes;
  fs::perms perms = fs::perms::none;
  ino_t inode = 0;
  bool operator==(const Entry&) const = default;
};
using Entries = std::map<std::string, Entry>;

Entries entries(const ScratchDirectory& dir) {
  Entries out;
  for (const auto& item : fs::directory_iterator(dir.path())) {
    const std::string name = item.path().filename().string();
    struct stat status {};
    lstat(item.path().c_str(), &status);
    out[name] = {dir.read(name), fs::symlink_status(item.path()).permissions(), status.st_ino};
  }
  return out;
}

std::string names(const Entries& files) {
  std::string out;
  for (const auto& [name, entry] : files)
    out += (out.empty() ? "" : " ") + name;
  return out;
}

// The bytes with every digit alike: list files and board sources show the
// time of their run.
std::string withoutDigits(std::string bytes) {
  for (char& c : bytes)
    if (c >= '0' && c <= '9')
      c = '#';
  return bytes;
}

// How `after` differs from what it should hold, the expected entries
// compared by their bytes and permission bits, and by their identity where
// `sameFiles` asks for it (else by their bytes but for digits); empty when
// it holds exactly them.
std::string difference(const Entries& expected, const Entries& after, bool sameFiles) {
  std::string out;
  for (const auto& [name, entry] : after)
    if (!expected.contains(name))
      out += " left " + name + ";";
  for (const auto& [name, entry] : expected) {
    const auto found = after.find(name);
    if (found == after.end())
      out += " lost " + name + ";";
    else if (sameFiles ? found->second.bytes != entry.bytes
                       : withoutDigits(found->second.bytes) != withoutDigits(entry.bytes))
      out += " changed " + name + ";";
    else if (found->second.perms != entry.perms)
      out += " permissions of " + name + ";";
    else if (sameFiles && found->second.inode != entry.inode)
      out += " replaced " + name + ";";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Starting a program and ending it

std::optional<std::string> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');)
    if (access((directory + "/" + program).c_str(), X_OK) == 0)
      return directory + "/" + program;
  return std::nullopt;
}

struct Ended {
  std::string out;
  std::string err;
  int status = 0;
  bool hung = false;
  // From a signal sent to it to its end, where the test sent one.
  std::optional<std::chrono::milliseconds> afterSignal = {};
};

// What a run that a signal ends may take to end.
constexpr auto promptly = 10s;

// A program started in a directory, its signals as a shell leaves them
// for a command in the foreground (none ignored, none blocked), its
// standard output and error read as it writes them; with `readerGone`,
// nothing reads its standard output.
class Started {
public:
  Started(const std::string& directory, std::vector<std::string> argv, bool readerGone = false) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
      sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> pointers;
    for (std::string& arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(outPipe[1]);
    close(errPipe[1]);
    if (readerGone) {
      close(outPipe[0]);
      outPipe[0] = -1;
    }
    fds_[0] = {outPipe[0], POLLIN, 0};
    fds_[1] = {errPipe[0], POLLIN, 0};
    if (spawned != 0) {
      if (outPipe[0] >= 0)
        close(outPipe[0]);
      close(errPipe[0]);
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~Started() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const pollfd& fd : fds_)
      if (fd.fd >= 0)
        close(fd.fd);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  pid_t pid() const { return pid_; }

  // Reads what it writes for at most `time`; gives whether it has ended.
  bool readFor(std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    std::string* sinks[2] = {&ended_.out, &ended_.err};
    while (fds_[0].fd >= 0 || fds_[1].fd >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left <= 0ms)
        return false;
      if (poll(fds_, 2, static_cast<int>(left.count())) > 0)
        readReadyPipes(fds_, sinks);
    }
    return true;
  }

  // Waits for its end, for at most `limit`; one that does not end by then
  // is killed and told as hung.
  Ended end(std::chrono::milliseconds limit) {
    ended_.hung = !readFor(limit);
    if (ended_.hung)
      kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    ended_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended_;
  }

private:
  pid_t pid_ = 0;
  bool reaped_ = false;
  pollfd fds_[2];
  Ended ended_;
};

constexpr auto runLimit = 120s;

std::string programPath(const std::string& program) { return programDirectory() + "/" + program; }

std::vector<std::string> command(const ToolRun& run) {
  std::vector<std::string> argv{programPath(run.program)};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return argv;
}

// ---------------------------------------------------------------------------
// The moments of the writing

// The system calls that make, write, keep aside, rename and remove files.
const std::string writingCalls =
    "openat,write,fchmod,fsync,close,link,linkat,rename,renameat,renameat2,unlink,unlinkat";

// The `occurrence`-th call of `call` by one thread.
struct Moment {
  std::string call;
  int occurrence = 0;
  // Where given, only the calls that name one of these paths count (and
  // are traced).
  std::vector<std::string> paths = {};
};

// A call that the traced run made, and which of that thread's calls of its
// kind it was.
struct TracedCall {
  std::string thread;
  std::string call;
  int occurrence = 0;
  std::string text;
  // Whether SIGTERM came to the thread before it (the collector's signals
  // come at moments of their own).
  bool terminated = false;
};

// The calls in a log of strace -f.
std::vector<TracedCall> tracedCalls(const std::string& log) {
  std::vector<TracedCall> out;
  std::map<std::pair<std::string, std::string>, int> made;
  std::set<std::string> signalled;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string thread, rest;
    words >> thread;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    if (rest.starts_with("--- SIGTERM "))
      signalled.insert(thread);
    const std::size_t open = rest.find('(');
    if (open == std::string::npos || rest.starts_with("<...") || rest.starts_with("---"))
      continue;
    const std::string call = rest.substr(0, open);
    out.push_back({thread, call, ++made[{thread, call}], rest, signalled.contains(thread)});
  }
  return out;
}

// The calls of the writing, from the making of the first temporary file
// on, as strace shows a run of `run` with the files of `setUp` there.
std::vector<Moment> writingMoments(const std::string& strace, const ToolRun& run,
                                   const std::function<void(const ScratchDirectory&)>& setUp) {
  const ScratchDirectory dir("vornale-signalled-");
  const ScratchDirectory logs("vornale-signalled-log-");
  setUp(dir);
  const std::string log = (logs / "calls").string();
  std::vector<std::string> argv{strace, "-f", "-qq", "-o", log, "-e", "trace=" + writingCalls};
  std::ranges::copy(command(run), std::back_inserter(argv));
  Started started(dir.path().string(), argv);
  const Ended ended = started.end(runLimit);
  if (ended.status != 0)
    throw std::runtime_error(run.name + " fails under strace: " + ended.err);
  std::vector<Moment> out;
  bool writing = false;
  for (const TracedCall& c : tracedCalls(log)) {
    writing = writing || c.text.find(".tmp") != std::string::npos;
    if (writing)
      out.push_back({c.call, c.occurrence});
  }
  if (out.empty())
    throw std::runtime_error(run.name + " writes no temporary file");
  return out;
}

// The calls that keep earlier files aside, rename the new ones into place
// and remove stale ones.
std::vector<Moment> commitMoments(const std::vector<Moment>& moments) {
  std::vector<Moment> out;
  for (const Moment& moment : moments)
    if (moment.call.starts_with("link") || moment.call.starts_with("rename") ||
        moment.call.starts_with("unlink"))
      out.push_back(moment);
  return out;
}

Moment pick(const std::vector<Moment>& moments, std::mt19937& random) {
  if (moments.empty())
    return {};
  return moments[std::uniform_int_distribution<std::size_t>(0, moments.size() - 1)(random)];
}

// ---------------------------------------------------------------------------
// One run ended by a signal

enum class Way { AtTheCall, ToTheProcessStoppedAtTheCall, AfterADelay };

const char* wayName(Way way) {
  return way == Way::AtTheCall                      ? "at the call"
         : way == Way::ToTheProcessStoppedAtTheCall ? "to the process stopped at the call"
                                                    : "after a delay";
}

struct Signalled {
  const ToolRun* run;
  bool earlier;
  int signal;
  Way way;
  Moment moment;
  std::chrono::microseconds delay;
};

std::string describe(const Signalled& s) {
  std::string text = s.run->name + (s.earlier ? " over earlier outputs" : "") + ", " + "SIG" +
                     sigabbrev_np(s.signal) + " " + wayName(s.way);
  if (s.way == Way::AfterADelay)
    return text + " of " + std::to_string(s.delay.count()) + " us";
  return text + " " + s.moment.call + " #" + std::to_string(s.moment.occurrence);
}

// The thread that strace's log shows stopped by SIGSTOP, once it does.
std::optional<pid_t> stoppedThread(const std::string& log) {
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);)
    if (line.find("stopped by SIGSTOP") != std::string::npos)
      return static_cast<pid_t>(std::stol(line));
  return std::nullopt;
}

// A traced call's text with each number one '#': the names of temporaries
// and backups carry the process's number, which has more or fewer digits
// from run to run.
std::string withoutNumbers(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c < '0' || c > '9')
      out += c;
    else if (out.empty() || out.back() != '#')
      out += '#';
  return out;
}

// The process of a thread, while it runs.
pid_t threadGroup(pid_t thread) {
  std::istringstream status(readFile("/proc/" + std::to_string(thread) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Tgid:"))
      return static_cast<pid_t>(std::stol(line.substr(5)));
  return thread;
}

// A process by a descriptor of its own: a signal sent through it never
// reaches another process that took its number once it ended (process
// numbers come round again within seconds while many runs start).
class ProcessHandle {
public:
  explicit ProcessHandle(pid_t process)
      : fd_(static_cast<int>(::syscall(SYS_pidfd_open, process, 0))) {}
  ~ProcessHandle() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  void signal(int number) const {
    if (fd_ >= 0)
      ::syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0);
  }

private:
  int fd_;
};

// Runs it: gives what it ended with.
Ended signalledRun(const std::string& strace, const Signalled& s, const ScratchDirectory& dir) {
  std::vector<std::string> argv;
  const ScratchDirectory logs("vornale-signalled-log-");
  const std::string log = (logs / "calls").string();
  const std::string inject = "inject=" + s.moment.call + ":signal=SIG" +
                             (s.way == Way::AtTheCall ? sigabbrev_np(s.signal) : "STOP") +
                             ":when=" + std::to_string(s.moment.occurrence);
  if (s.way != Way::AfterADelay)
    argv = {strace, "-f", "-qq", "-o", log, "-e", "trace=" + s.moment.call, "-e", inject};
  std::ranges::copy(command(*s.run), std::back_inserter(argv));
  Started started(dir.path().string(), argv);
  std::optional<Clock::time_point> sent;
  if (s.way == Way::AfterADelay) {
    if (!started.readFor(std::chrono::duration_cast<std::chrono::milliseconds>(s.delay))) {
      kill(started.pid(), s.signal);
      sent = Clock::now();
    }
  } else if (s.way == Way::ToTheProcessStoppedAtTheCall) {
    // A signal to the process goes to any of its threads that takes it:
    // not always the one in the middle of the writing. strace counts the
    // calls of each thread: another thread's call of that number stops
    // the process again, and is let go on as well.
    std::optional<ProcessHandle> process;
    for (const auto until = Clock::now() + runLimit; Clock::now() < until;) {
      if (started.readFor(5ms))
        break;
      if (process) {
        process->signal(SIGCONT);
      } else if (const std::optional<pid_t> thread = stoppedThread(log)) {
        process.emplace(threadGroup(*thread));
        kill(*thread, s.signal);
        process->signal(SIGCONT);
        sent = Clock::now();
      }
    }
  }
  Ended ended = started.end(runLimit);
  if (sent)
    ended.afterSignal = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *sent);
  return ended;
}

// Whether it ended as the signal tells: dead of it, or for SIGINT once the
// run has started, with "user interrupt" and status 1.
bool endedBy(const Ended& ended, int signal) {
  return ended.status == 128 + signal ||
         (signal == SIGINT && ended.status == 1 &&
          ended.err.ends_with("user interrupt\nTerminating due to errors\n"));
}

// ---------------------------------------------------------------------------
// The rows

class SignalledRuns : public ::testing::TestWithParam<ToolRun> {};

// Fails the test with the first dozen faults of the runs (one text each,
// empty for a sound run) and gives how many there are.
int reportFaults(const std::vector<std::string>& faults, const std::string& ofWhat) {
  int faulty = 0;
  for (const std::string& fault : faults)
    if (!fault.empty() && ++faulty <= 12)
      ADD_FAILURE() << fault;
  EXPECT_EQ(faulty, 0) << "of " << faults.size() << ofWhat;
  return faulty;
}

// What an undisturbed run writes, and how long it took.
struct Undisturbed {
  Entries outputs;
  std::chrono::microseconds duration;
};

Undisturbed undisturbedRun(const ToolRun& run) {
  const ScratchDirectory reference("vornale-signalled-");
  run.inputs(reference);
  const Entries inputs = entries(reference);
  Started undisturbed(reference.path().string(), command(run));
  const auto start = Clock::now();
  const Ended plain = undisturbed.end(runLimit);
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  if (plain.status != 0)
    throw std::runtime_error(run.name + " fails: " + plain.err);
  Entries outputs = entries(reference);
  for (const auto& [name, entry] : inputs)
    outputs.erase(name);
  if (outputs.empty())
    throw std::runtime_error(run.name + " writes nothing");
  return {std::move(outputs), duration};
}

// Writes the inputs and earlier outputs of other bytes (of an earlier
// run's where the tool replaces nothing else), readable by the owner and
// the group only.
std::function<void(const ScratchDirectory&)> withEarlierOutputs(const ToolRun& run,
                                                                Entries outputs) {
  return [&run, outputs = std::move(outputs)](const ScratchDirectory& dir) {
    run.inputs(dir);
    for (const auto& [name, entry] : outputs) {
      dir.write(name, run.earlierAsTheRunWritesThem ? entry.bytes : "earlier " + name + "\n");
      fs::permissions(dir / name,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
  };
}

void expectSoundEnds(const ToolRun& run) {
  const std::optional<std::string> strace = onPath("strace");
  if (!strace)
    std::cout << "strace is not installed: only the signals after a delay are sent\n";
  // What an undisturbed run writes: a successful run must leave the same.
  const Undisturbed undisturbed = undisturbedRun(run);
  const Entries& outputs = undisturbed.outputs;
  const std::chrono::microseconds duration = undisturbed.duration;
  const std::function<void(const ScratchDirectory&)> earlierOutputs =
      withEarlierOutputs(run, outputs);
  const std::vector<Moment> fresh =
      strace ? writingMoments(*strace, run, run.inputs) : std::vector<Moment>{};
  const std::vector<Moment> over =
      strace ? writingMoments(*strace, run, earlierOutputs) : std::vector<Moment>{};
  const std::vector<Moment> freshCommit = commitMoments(fresh);
  const std::vector<Moment> overCommit = commitMoments(over);

  const unsigned long rounds = numberFromEnvironment("VORNALE_SIGNALLED_ROUNDS", 2);
  const unsigned long seed = numberFromEnvironment("VORNALE_SIGNALLED_SEED", 427);
  const std::vector<int> signals{SIGTERM, SIGINT, SIGHUP};
  const std::vector<Way> ways =
      strace ? std::vector{Way::AtTheCall, Way::ToTheProcessStoppedAtTheCall, Way::AfterADelay}
             : std::vector{Way::AfterADelay};
  const int kinds = static_cast<int>(2 * signals.size() * ways.size());
  const int count = static_cast<int>(rounds) * kinds;
  std::vector<std::string> faults(static_cast<std::size_t>(count));
  std::atomic<int> signalled{0};
  runSideBySide(count, 12, [&](int number) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed * 7919 + number));
    const int kind = number % kinds;
    const bool earlier = kind % 2 == 1;
    // Half of the moments are in the commit, where a signal after a delay
    // rarely lands.
    const std::vector<Moment>& moments = earlier ? over : fresh;
    const std::vector<Moment>& committing = earlier ? overCommit : freshCommit;
    const bool inCommit = std::bernoulli_distribution(0.5)(random) && !committing.empty();
    const Signalled s{&run,
                      earlier,
                      signals[static_cast<std::size_t>(kind / 2) % signals.size()],
                      ways[static_cast<std::size_t>(kind / 2 / signals.size())],
                      pick(inCommit ? committing : moments, random),
                      std::chrono::microseconds(
                          std::uniform_int_distribution<long>(0, 2 * duration.count())(random))};
    const ScratchDirectory dir("vornale-signalled-");
    const auto& setUp = earlier ? earlierOutputs : run.inputs;
    setUp(dir);
    const Entries before = entries(dir);
    const Ended ended = signalledRun(strace.value_or(""), s, dir);
    const Entries after = entries(dir);
    std::string fault;
    if (ended.hung)
      fault = "did not end";
    else if (ended.afterSignal && *ended.afterSignal > promptly)
      fault = "ended " + std::to_string(ended.afterSignal->count()) + " ms after the signal";
    else if (endedBy(ended, s.signal)) {
      ++signalled;
      fault = difference(before, after, true);
    } else if (ended.status == 0) {
      // The signal came once the outputs were in place: all of them, as an
      // undisturbed run in the same directory writes them (objects name
      // their directory).
      for (const auto& item : fs::directory_iterator(dir.path()))
        fs::remove_all(item.path());
      setUp(dir);
      Started again(dir.path().string(), command(run));
      again.end(runLimit);
      fault = difference(entries(dir), after, false);
    } else
      fault = "ended with status " + std::to_string(ended.status) + ": " + ended.err + " leaving " +
              names(after);
    if (!fault.empty())
      faults[static_cast<std::size_t>(number)] = describe(s) + ":" + fault;
    return Outcome{};
  });
  reportFaults(faults, " runs");
  std::cout << run.name << ": " << signalled << " of " << count << " runs ended by the signal\n";
}

TEST_P(SignalledRuns, TakeBackWhatTheyWroteAndEndAsTheSignalTells) { expectSoundEnds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EveryTool, SignalledRuns, ::testing::ValuesIn(toolRuns()),
                         [](const auto& info) { return info.param.name; });

// A signal that the run starts with ignored (SIGHUP under nohup, SIGINT
// and SIGQUIT in a shell's background job) stays ignored: the run goes on
// and writes its outputs.
TEST(SignalledRuns, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::optional<std::string> strace = onPath("strace");
  if (!strace)
    GTEST_SKIP() << "strace is not installed: the signals at chosen calls cannot be sent";
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) {
    const ScratchDirectory dir("vornale-signalled-");
    dir.write("prog.s", longSource());
    const ScratchDirectory logs("vornale-signalled-log-");
    const std::string log = (logs / "calls").string();
    const std::string name = std::string("SIG") + sigabbrev_np(signal);
    Started started(dir.path().string(),
                    {*strace, "-f", "-qq", "-o", log, "-e", "trace=rename,renameat2", "-e",
                     "inject=rename,renameat2:signal=" + name + ":when=1", "/bin/sh", "-c",
                     "trap '' HUP INT QUIT; exec \"$0\" \"$@\"", programPath("gorvel"), "-l",
                     "prog.s"});
    const Ended ended = started.end(runLimit);
    EXPECT_EQ(ended.status, 0) << name << ": " << ended.err;
    EXPECT_EQ(names(entries(dir)), "prog.lst prog.o prog.s") << name;
    // The signal came, at the commit's first rename.
    EXPECT_NE(readFile(log).find("--- " + name + " "), std::string::npos) << readFile(log);
  }
}

// The run's own writing ends it by a signal too: its file size limit
// (SIGXFSZ) while it writes a list file, and a reader of its report that
// went away (SIGPIPE) once its outputs are in place.
TEST(SignalledRuns, WritingPastALimitOrToAReaderThatWentAwayTakesBackTheOutputs) {
  struct Row {
    std::string name;
    std::function<void(const ScratchDirectory&)> inputs;
    std::vector<std::string> command;
    // What starts the command under the limit.
    std::vector<std::string> wrapper;
    bool readerGone;
    int signal;
  };
  const std::vector<Row> rows{
      {"gorvel past its file size limit",
       [](const ScratchDirectory& dir) { dir.write("prog.s", longSource()); },
       {programPath("gorvel"), "-l", "prog.s"},
       {"/bin/sh", "-c", "ulimit -c 0; ulimit -f 16; exec \"$0\" \"$@\""},
       false,
       SIGXFSZ},
      {"pendra's summary to a reader that went away",
       [](const ScratchDirectory& dir) { dir.write("game.mod", sixPageModule()); },
       {programPath("pendra"), "game.mod"},
       {},
       true,
       SIGPIPE},
  };
  for (const Row& row : rows)
    for (const bool earlier : {false, true}) {
      const ScratchDirectory dir("vornale-signalled-");
      row.inputs(dir);
      if (earlier) {
        Started first(dir.path().string(), row.command);
        ASSERT_EQ(first.end(runLimit).status, 0) << row.name;
      }
      const Entries before = entries(dir);
      std::vector<std::string> argv = row.wrapper;
      std::ranges::copy(row.command, std::back_inserter(argv));
      Started started(dir.path().string(), argv, row.readerGone);
      const Ended ended = started.end(runLimit);
      EXPECT_EQ(ended.status, 128 + row.signal) << row.name << ": " << ended.err;
      EXPECT_EQ(difference(before, entries(dir), true), "")
          << row.name << (earlier ? " over earlier outputs" : "");
    }
}

// ---------------------------------------------------------------------------
// Another run of the same outputs while one is held in its commit

// The moments of a run's commit that the rows hold it at: every call of
// the commit that changes a name (an earlier file kept aside under its
// backup name, a new file renamed into place, the name it was written
// under removed; only the commit makes these calls, so their numbers are
// the same in every run), and the last that keeps an earlier file aside,
// with the output it keeps aside.
struct CommitMoments {
  std::vector<Moment> committing;
  Moment lastKeptAside;
  std::string lastKeptAsideOutput;
};

CommitMoments commitMomentsOf(const std::string& strace, const ToolRun& run,
                              const std::function<void(const ScratchDirectory&)>& setUp) {
  const ScratchDirectory dir("vornale-raced-");
  const ScratchDirectory logs("vornale-raced-log-");
  setUp(dir);
  const std::string log = (logs / "calls").string();
  std::vector<std::string> argv{
      strace, "-f", "-qq", "-o", log, "-e", "trace=link,rename,renameat2,unlink"};
  std::ranges::copy(command(run), std::back_inserter(argv));
  Started started(dir.path().string(), argv);
  const Ended ended = started.end(runLimit);
  if (ended.status != 0)
    throw std::runtime_error(run.name + " fails under strace: " + ended.err);
  CommitMoments out;
  for (const TracedCall& c : tracedCalls(log)) {
    const bool temporary = c.text.find(".tmp") != std::string::npos;
    const bool backup = c.text.find(".bak") != std::string::npos;
    if (c.call == "link" && backup) {
      out.lastKeptAside = {c.call, c.occurrence};
      const std::size_t quote = c.text.find('"');
      out.lastKeptAsideOutput = c.text.substr(quote + 1, c.text.find('"', quote + 1) - quote - 1);
    }
    // The backups go once the outputs are settled, after the commit.
    if ((c.call == "link" && backup) || (c.call.starts_with("rename") && temporary && !backup) ||
        (c.call == "unlink" && temporary && !out.committing.empty()))
      out.committing.push_back({c.call, c.occurrence});
  }
  if (out.committing.empty() || out.lastKeptAside.call.empty())
    throw std::runtime_error(run.name + " shows no commit over earlier files");
  return out;
}

// A run under strace that SIGSTOP holds right after chosen calls (each
// `inject` an strace injection) of those that `traced` names, counting only
// the calls that name one of `paths` where they are given.
class HeldRun {
public:
  HeldRun(const std::string& strace, const ToolRun& run, const ScratchDirectory& dir,
          const std::string& traced, const std::vector<std::string>& injections,
          const std::vector<std::string>& paths = {})
      : log_((logs_ / "calls").string()), started_(dir.path().string(), [&] {
          std::vector<std::string> argv{strace, "-f", "-qq", "-o", log_, "-e", "trace=" + traced};
          for (const std::string& path : paths) {
            argv.push_back("-P");
            argv.push_back(path);
          }
          for (const std::string& injection : injections) {
            argv.push_back("-e");
            argv.push_back("inject=" + injection);
          }
          std::ranges::copy(command(run), std::back_inserter(argv));
          return argv;
        }()) {}

  // Waits until a call whose traced text `wanted` takes has stopped it, and
  // gives the thread that made it; one stopped at another call (another
  // thread's call of that number) is let go on.
  pid_t awaitStop(const std::function<bool(const std::string&)>& wanted) {
    for (;;) {
      std::istringstream lines(readFile(log_));
      std::map<std::string, std::string> lastCalls;
      std::size_t stops = 0;
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string thread, rest;
        words >> thread;
        std::getline(words, rest);
        rest.erase(0, rest.find_first_not_of(' '));
        if (rest.starts_with("--- SIGSTOP ") && ++stops > seen_) {
          seen_ = stops;
          const pid_t stopped = static_cast<pid_t>(std::stol(thread));
          if (!process_) {
            group_ = threadGroup(stopped);
            process_.emplace(group_);
          }
          if (wanted(lastCalls[thread]))
            return stopped;
          process_->signal(SIGCONT);
        } else if (!rest.starts_with("---") && rest.find('(') != std::string::npos) {
          lastCalls[thread] = rest;
        }
      }
      if (started_.readFor(5ms) || Clock::now() > until_)
        throw std::runtime_error("the run was not held where it should be: " + readFile(log_));
    }
  }

  // Sends the signal to the thread that a stop gave, to it alone: one sent
  // to the process would go to another thread, which does not hold it off
  // while the commit runs.
  void signalThread(pid_t thread, int signal) const { ::tgkill(group_, thread, signal); }

  const std::string& log() const { return log_; }

  // Lets it go on to its end, past any later stop.
  Ended letGo() {
    while (!started_.readFor(5ms) && Clock::now() < until_)
      if (process_)
        process_->signal(SIGCONT);
    return started_.end(runLimit);
  }

private:
  const ScratchDirectory logs_{"vornale-raced-log-"};
  const std::string log_;
  Started started_;
  const Clock::time_point until_ = Clock::now() + runLimit;
  std::size_t seen_ = 0;
  pid_t group_ = 0;
  std::optional<ProcessHandle> process_;
};

// A run held right after `moment`, ended by SIGTERM once `meanwhile` has
// run.
Ended heldThenTerminated(const std::string& strace, const ToolRun& run, const Moment& moment,
                         const ScratchDirectory& dir, const std::function<void()>& meanwhile) {
  HeldRun held(strace, run, dir, moment.call,
               {moment.call + ":signal=SIGSTOP:when=" + std::to_string(moment.occurrence)},
               moment.paths);
  const pid_t thread = held.awaitStop([](const std::string&) { return true; });
  meanwhile();
  held.signalThread(thread, SIGTERM);
  return held.letGo();
}

// The names of the earlier outputs that `setUp` writes beside the run's
// inputs.
std::set<std::string> outputNames(const ToolRun& run,
                                  const std::function<void(const ScratchDirectory&)>& setUp) {
  const ScratchDirectory dir("vornale-raced-");
  setUp(dir);
  const ScratchDirectory inputs("vornale-raced-");
  run.inputs(inputs);
  std::set<std::string> out;
  for (const auto& [name, entry] : entries(dir))
    if (!entries(inputs).contains(name))
      out.insert(name);
  return out;
}

// The rows of runs held by strace at calls of their commit and their
// undo, for each tool: the run's earlier outputs are there.
class HeldRuns : public ::testing::TestWithParam<ToolRun> {
protected:
  void SetUp() override {
    if (!strace)
      GTEST_SKIP() << "strace is not installed: a run cannot be held in its commit";
  }

  const std::optional<std::string> strace = onPath("strace");
  const ToolRun& run = GetParam();
  const std::function<void(const ScratchDirectory&)> setUp =
      strace ? withEarlierOutputs(run, undisturbedRun(run).outputs)
             : std::function<void(const ScratchDirectory&)>{};
};

// What is wrong with the end of a run that SIGTERM should have ended.
std::string unlessTerminated(const Ended& ended) {
  if (ended.status == 128 + SIGTERM)
    return "";
  return " ended with status " + std::to_string(ended.status) + ": " + ended.err + ";";
}

std::string describe(const Moment& moment) {
  std::string text = moment.call + " #" + std::to_string(moment.occurrence);
  for (const std::string& path : moment.paths)
    text += (&path == &moment.paths.front() ? " of " : ", ") + path;
  return text;
}

// Runs `row` for each of the moments side by side, a dozen at a time
// beside busy threads; each gives what was wrong with it, and the first
// dozen faults fail the test.
void expectSoundAtEach(const std::vector<Moment>& moments,
                       const std::function<std::string(std::size_t)>& row) {
  std::vector<std::string> faults(moments.size());
  runSideBySide(static_cast<int>(moments.size()), 12, [&](int number) {
    const Moment& moment = moments[static_cast<std::size_t>(number)];
    std::string fault;
    try {
      fault = row(static_cast<std::size_t>(number));
    } catch (const std::exception& e) {
      fault = std::string(" ") + e.what();
    }
    if (!fault.empty())
      faults[static_cast<std::size_t>(number)] = describe(moment) + ":" + fault;
    return Outcome{};
  });
  std::cout << reportFaults(faults, " moments") << " of " << moments.size() << " moments faulty\n";
}

// A run that a signal ends while its commit places its outputs, or once
// it has placed them all, takes back only what the outputs' names still
// hold from it: another run of the same outputs that ran to its end
// meanwhile keeps every output it placed, the very files it left, and
// nothing else stays beside them. The run is held at each call of its
// commit while the other runs.
TEST_P(HeldRuns, LeaveTheOutputsThatAnotherRunPlacedWhileTheyWereHeldInTheirCommit) {
  const std::set<std::string> outputs = outputNames(run, setUp);
  const std::vector<Moment> moments = commitMomentsOf(*strace, run, setUp).committing;
  expectSoundAtEach(moments, [&](std::size_t index) {
    const ScratchDirectory dir("vornale-raced-");
    setUp(dir);
    const Entries before = entries(dir);
    Entries another;
    std::string fault;
    const Ended held = heldThenTerminated(*strace, run, moments[index], dir, [&] {
      Started other(dir.path().string(), command(run));
      const Ended ended = other.end(runLimit);
      if (ended.status != 0)
        fault += " the other run ended with status " + std::to_string(ended.status) + ": " +
                 ended.err + ";";
      // Beside the outputs, the held run's temporaries and backups.
      for (const auto& [name, entry] : entries(dir))
        if (before.contains(name))
          another[name] = entry;
    });
    fault += unlessTerminated(held);
    for (const std::string& output : outputs)
      if (another.at(output).inode == before.at(output).inode)
        fault += " the other run did not replace " + output + ";";
    return fault + difference(another, entries(dir), true);
  });
}

// The guards of the same moments with no other run: a run that a signal
// ends before its commit (once its first temporary file is written) leaves
// the earlier files, and one that it ends in its commit or after it puts
// them back, the very files that were there.
TEST_P(HeldRuns, TerminatedBeforeOrInTheirCommitLeaveTheEarlierFiles) {
  std::vector<Moment> moments{{"fsync", 1}};
  std::ranges::copy(commitMomentsOf(*strace, run, setUp).committing, std::back_inserter(moments));
  expectSoundAtEach(moments, [&](std::size_t index) {
    const ScratchDirectory dir("vornale-raced-");
    setUp(dir);
    const Entries before = entries(dir);
    const Ended ended = heldThenTerminated(*strace, run, moments[index], dir, [] {});
    return unlessTerminated(ended) + difference(before, entries(dir), true);
  });
}

// The undo looks at what an output's name holds before it puts the earlier
// file back or takes the run's own file away, and a look and what follows
// it are two calls: a file that another run renames over an output at any
// moment of the undo stays, and the earlier file and this run's go. The
// run is held at each call of its signal handler that names an output
// (the calls that name one output are the same in every run, where the
// preprocessor's and the collector's looks at other files vary), and every
// output gets another run's file then.
TEST_P(HeldRuns, KeepTheFilesThatAnotherRunRenamesOverTheOutputsWhileTheyTakeThemBack) {
  const std::string traced = "link,newfstatat,rename,renameat2,unlink";
  // SIGTERM comes at the last call that keeps an earlier file aside: the
  // commit holds it off until its names are all changed.
  const std::string lastKept = commitMomentsOf(*strace, run, setUp).lastKeptAsideOutput;
  const auto terminated = [&](const std::vector<std::string>& paths) {
    // Each output is kept aside once, the last one last.
    return "link:signal=SIGTERM:when=" + std::to_string(paths.size());
  };
  const std::set<std::string> outputs = outputNames(run, setUp);

  // The calls of the undo that name each output, as a run ended so makes
  // them, and their texts.
  std::vector<Moment> moments;
  std::vector<std::string> texts;
  for (const std::string& output : outputs) {
    std::vector<std::string> paths{output};
    if (output != lastKept)
      paths.push_back(lastKept);
    const ScratchDirectory dir("vornale-raced-");
    setUp(dir);
    HeldRun reference(*strace, run, dir, traced, {terminated(paths)}, paths);
    const Ended ended = reference.letGo();
    ASSERT_EQ(ended.status, 128 + SIGTERM) << ended.err;
    for (const TracedCall& c : tracedCalls(reference.log()))
      if (c.terminated && c.call != "link" &&
          c.text.find('"' + output + '"') != std::string::npos) {
        moments.push_back({c.call, c.occurrence, paths});
        texts.push_back(withoutNumbers(c.text));
      }
  }
  ASSERT_FALSE(moments.empty());
  expectSoundAtEach(moments, [&](std::size_t index) {
    const Moment& moment = moments[index];
    const ScratchDirectory dir("vornale-raced-");
    setUp(dir);
    HeldRun held(*strace, run, dir, traced,
                 {terminated(moment.paths),
                  moment.call + ":signal=SIGSTOP:when=" + std::to_string(moment.occurrence)},
                 moment.paths);
    held.awaitStop([&](const std::string& call) { return withoutNumbers(call) == texts[index]; });
    // Another run's rename of its own file over each output.
    Entries expected = entries(dir);
    for (const std::string& output : outputs) {
      const std::string another = output + ".another";
      dir.write(another, "another run's " + output + "\n");
      expected[output] = entries(dir).at(another);
      fs::rename(dir / another, dir / output);
    }
    std::erase_if(expected, [&](const auto& entry) {
      return entry.first.find(".tmp") != std::string::npos ||
             entry.first.find(".bak") != std::string::npos;
    });
    const Ended ended = held.letGo();
    return unlessTerminated(ended) + difference(expected, entries(dir), true);
  });
}

INSTANTIATE_TEST_SUITE_P(EveryTool, HeldRuns, ::testing::ValuesIn(toolRuns()),
                         [](const auto& info) { return info.param.name; });

TEST(SignalledRunsOnTheOperatingSystem, PendraTakesBackWhatItWrote) {
  const std::optional<std::string> os = operatingSystem();
  if (!os)
    GTEST_SKIP() << "VORNALE_OS_MOD names no operating system image";
  expectSoundEnds({"pendra_os", "pendra", {*os}, [](const ScratchDirectory&) {}, true});
}

} // namespace
} // namespace signalled_runs_test
} // namespace vornale::e2e
