/*
 * Starts a program as a child process, collects its two output streams through pipes and turns its
 * end into one number. The run functions here and those of ScratchDirectory all come down to
 * runAt, differing in argv[0] and the working directory. runAt makes the pipes, has spawnProgram
 * start the child, reads both pipes to their ends and only then waits for the process.
 */
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vornale::e2e {

// `fds` may hold more entries than `sinks`; those past the last sink are left to the caller.
int readReadyPipes(std::span<pollfd> fds, std::span<std::string* const> sinks) {
  int ended = 0;
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    // Any event counts, not only POLLIN: a hangup may come alone, and the read below then finds
    // the end.
    if (fds[i].fd < 0 || fds[i].revents == 0)
      continue;
    // One read a pipe and call, so a busy pipe cannot hold up the other. What is left keeps the
    // pipe ready for the next poll: 10000 bytes take at least three calls.
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else {
      close(fds[i].fd);
      // poll ignores negative descriptors, so the entry can stay in its place beside its sink.
      fds[i].fd = -1;
      ++ended;
    }
  }
  return ended;
}

namespace {

// Reads both pipes to their ends.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  // Both pipes are watched together: reading one to its end first could hang, with the child
  // blocked on writing to the other, full one.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0)
      throw std::runtime_error("poll failed");
    open -= readReadyPipes(fds, sinks);
  }
}

std::vector<std::string> environmentWith(const EnvironmentChanges& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Every changed name is dropped here, whether it is set or removed, so a set variable appears
    // once, with its new value.
    if (!changes.contains(entry.substr(0, entry.find('='))))
      out.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value)
      out.push_back(name + "=" + *value);
  return out;
}

// The pointers lead into the strings' own buffers, so `texts` must stay alive and unchanged while
// they are used. The null pointer ends the list, as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts)
    out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

} // namespace

int spawnProgram(const std::string& path, std::vector<std::string> argv,
                 const EnvironmentChanges& environment, posix_spawn_file_actions_t& actions) {
  std::vector<std::string> envp = environmentWith(environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(envp);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, path.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  // Destroyed before the result is looked at, so that a failed start releases the actions too.
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so the message is made from that and not from
  // errno.
  if (spawned != 0)
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  return pid;
}

// E2E_PROGRAM_DIR runs the rows on the programs of another build, such as
// the last landed one, to see which of them fail there.
std::string programDirectory() {
  const char* other = std::getenv("E2E_PROGRAM_DIR");
  return other != nullptr ? other : VORNALE_PROGRAM_DIR;
}

std::string checkoutPath(const std::string& relative) {
  return std::string(VORNALE_SOURCE_DIR) + "/" + relative;
}

std::string fixturePath(const std::string& name) { return checkoutPath("tests/fixtures/" + name); }

Outcome runAt(const std::string& path, const std::string& startedAs,
              const std::vector<std::string>& args, const EnvironmentChanges& environment,
              const std::optional<std::string>& directory) {
  // Closed on exec: a program that another thread starts meanwhile holds
  // no end of these pipes, which would keep them open after this one ends.
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry the close-on-exec flag, so the child keeps them as its
  // standard output and error.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  if (directory)
    posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());

  std::vector<std::string> argv{startedAs};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  try {
    pid = spawnProgram(path, std::move(argv), environment, actions);
  } catch (...) {
    close(outPipe[1]);
    close(errPipe[1]);
    throw;
  }
  // The parent must give up its write ends before draining; while it held them, the pipes would
  // never reach their ends.
  close(outPipe[1]);
  close(errPipe[1]);

  Outcome outcome{{}, {}, -1};
  drain(outPipe[0], errPipe[0], outcome.out, outcome.err);
  int status = 0;
  // Waiting comes after draining, since a child that fills a pipe cannot exit until someone reads
  // it.
  waitpid(pid, &status, 0);
  // An exit with 3 gives 3; an end by signal 11 gives 128 + 11 = 139.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character on, so "aa" stands twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

Outcome run(const std::string& program, const std::vector<std::string>& args,
            const EnvironmentChanges& environment) {
  const std::string path = programDirectory() + "/" + program;
  // The program sees its full path as argv[0] here, but its bare name in runIn.
  return runAt(path, path, args, environment);
}

Outcome runIn(const std::string& directory, const std::string& program,
              const std::vector<std::string>& args) {
  const std::string path = programDirectory() + "/" + program;
  return runAt(path, program, args, {}, directory);
}

void expectOutcome(const Outcome& actual, const std::string& out, const std::string& err,
                   int status) {
  EXPECT_EQ(actual.out, out);
  EXPECT_EQ(actual.err, err);
  EXPECT_EQ(actual.status, status);
}

std::string fatalError(const std::string& message) {
  return "fatal error: " + message + "\nTerminating due to errors\n";
}

std::string commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string out = program;
  for (const std::string& arg : args)
    out += " " + arg;
  return out;
}

std::vector<std::string> namesOf(const Files& files) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : files)
    out.push_back(name);
  return out;
}

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch directory " + pattern);
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  // Flushing here brings a write error to light while it can still be raised; the stream's
  // destructor would swallow it.
  if (!out.flush())
    throw std::runtime_error("cannot write " + file.string());
}

std::string ScratchDirectory::read(const std::string& name) const {
  // A missing file reads like an empty one; exists tells them apart.
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchDirectory::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

Files ScratchDirectory::snapshot() const {
  Files out;
  // Directories get no entry of their own, so an empty one leaves no trace in the snapshot.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
    if (entry.is_regular_file()) {
      const std::string name = std::filesystem::relative(entry.path(), path_).string();
      out[name] = read(name);
    }
  return out;
}

Outcome ScratchDirectory::run(const std::string& program,
                              const std::vector<std::string>& args) const {
  return runIn(path_.string(), program, args);
}

Outcome ScratchDirectory::runTool(const std::string& path,
                                  const std::vector<std::string>& args) const {
  return runAt(path, path, args, {}, path_.string());
}

} // namespace vornale::e2e
