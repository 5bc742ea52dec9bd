#pragma once
// Runs a built program of the toolchain and collects what it wrote; the
// scratch directories that the runs work in.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <span>
#include <spawn.h>
#include <string>
#include <vector>

namespace vornale::e2e {

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

// Environment changes for one run: a value sets the variable, nothing
// removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Starts `path` with `argv` (its name first) in the environment with the
// changes made, with the descriptor actions given (which it destroys);
// gives the process's id. Raises when it cannot start.
int spawnProgram(const std::string& path, std::vector<std::string> argv,
                 const EnvironmentChanges& environment, posix_spawn_file_actions_t& actions);

// The directory that holds the built programs.
std::string programDirectory();

// How often `part` stands in `text`, overlapping ones counted.
std::size_t occurrences(const std::string& text, const std::string& part);

// The path of a file of the checkout, relative to its top directory, from
// any working directory.
std::string checkoutPath(const std::string& relative);

// The path of a file below tests/fixtures in the checkout.
std::string fixturePath(const std::string& name);

// Reads what each ready pipe among the first `sinks.size()` entries of `fds`
// holds into its sink; a pipe at its end is closed and its entry set to -1.
// Gives how many ended.
int readReadyPipes(std::span<pollfd> fds, std::span<std::string* const> sinks);

// Runs `path` with `args`, started under the name `startedAs` (argv[0]),
// in the working directory `directory` when one is given.
Outcome runAt(const std::string& path, const std::string& startedAs,
              const std::vector<std::string>& args, const EnvironmentChanges& environment = {},
              const std::optional<std::string>& directory = std::nullopt);

// Runs the program of that name from the build directory.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const EnvironmentChanges& environment = {});

// Runs the program of that name from the build directory in `directory`.
Outcome runIn(const std::string& directory, const std::string& program,
              const std::vector<std::string>& args);

// Checks every part of what a run wrote and how it ended.
void expectOutcome(const Outcome& actual, const std::string& out, const std::string& err,
                   int status);

// What a program writes on standard error when a fatal error ends its run.
std::string fatalError(const std::string& message);

// The command line of a run as a user types it: the program, then its
// arguments, separated by spaces.
std::string commandLine(const std::string& program, const std::vector<std::string>& args);

// Files by their paths relative to a directory, with their bytes.
using Files = std::map<std::string, std::string>;

// The paths of the files, in order.
std::vector<std::string> namesOf(const Files& files);

// A fresh directory of its own under the system's temporary directory,
// removed with everything in it when the value goes: the working directory
// of the runs of one test.
class ScratchDirectory {
public:
  // The directory's name is `prefix` followed by six random characters.
  explicit ScratchDirectory(const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Writes `bytes` to the file `name` below the directory, making the
  // directories on its way.
  void write(const std::string& name, const std::string& bytes) const;
  // The bytes of the file `name` below the directory; empty when there is
  // none.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Every regular file below the directory, links to one included.
  Files snapshot() const;

  // Runs the program of that name from the build directory here.
  Outcome run(const std::string& program, const std::vector<std::string>& args) const;
  // Runs the outside program at `path` here, started under that path.
  Outcome runTool(const std::string& path, const std::vector<std::string>& args) const;

private:
  std::filesystem::path path_;
};

} // namespace vornale::e2e
