#pragma once
// Runs a built program of the toolchain and collects what it wrote.

#include <map>
#include <optional>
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

// The directory that holds the built programs.
std::string programDirectory();

// Runs `path` with `args`, started under the name `startedAs` (argv[0]),
// in the directory `workingDirectory` when one is given.
Outcome runAt(const std::string& path, const std::string& startedAs,
              const std::vector<std::string>& args, const EnvironmentChanges& environment = {},
              const std::optional<std::string>& workingDirectory = std::nullopt);

// Runs the program of that name from the build directory.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const EnvironmentChanges& environment = {});

// Runs the program of that name from the build directory in `directory`.
Outcome runIn(const std::string& directory, const std::string& program,
              const std::vector<std::string>& args);

} // namespace vornale::e2e
