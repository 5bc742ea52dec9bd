#pragma once
// What a run knows about its surroundings, gathered once at start: which tool
// it is, its command-line words, the install root (the directory above the
// one that holds the executable) with the system directories below it, and
// the working directory. No configuration file is read.

#include "common/cli/parser.hpp"
#include "common/options/record.hpp"
#include "common/tool.hpp"
#include "common/util.hpp"

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::common {

template <typename Core> using OptionEntry = cli::Entry<options::Options<Core>>;

template <typename Core> struct Configuration {
  ToolArch toolArch;
  // Applied once after option parsing, to the options and this record.
  std::function<Configuration(const options::Options<Core>&, const Configuration&)>
      updateConfiguration;
  std::vector<std::string> argv;
  std::string installRoot;
  // Relative to the install root: "include", or "module-export" for the RPN
  // compiler.
  std::string includeDir;
  // Whatever the program chooses to carry; the start-up never reads it.
  std::any traceFunctions;
  // Extra command-line entries, placed after the tool's own.
  std::vector<OptionEntry<Core>> traceOptions;
  bool internalUse;
  std::string compileDir;
};

// The directory part of a path: up to its last "/", trailing "/" removed
// (but "/" stays); "." for a path without "/".
std::string takeDirectory(std::string_view path);

// The path without its extension: from the last "." of its last component,
// if there is one.
std::string dropExtension(std::string_view path);

// The extension of a path: its last component from the last "." on (the
// dot included); empty when that component has no ".".
std::string takeExtension(std::string_view path);

// The install root of an executable at `executable`: /opt/t/bin/gorvel gives
// /opt/t.
std::string installRootOf(std::string_view executable);

// The command-line words of the process without the program name, and the
// file name (without directories) under which the program was started.
std::vector<std::string> processArguments();
std::string programFileName();

namespace configuration_detail {
struct Surroundings {
  std::vector<std::string> argv;
  std::string executable;
  std::string workingDirectory;
};
// Raises an I/O failure when one of them cannot be read.
Surroundings readSurroundings();
} // namespace configuration_detail

template <typename Core>
Configuration<Core> configurationAt(std::any traceFunctions, ToolArch toolArch,
                                    std::vector<std::string> argv, std::string_view executable,
                                    std::string workingDirectory) {
  std::string includeDir = toolArch.tool == Tool::Quenloiler ? "module-export" : "include";
  return Configuration<Core>{
      std::move(toolArch),
      [](const options::Options<Core>&, const Configuration<Core>& c) { return c; },
      std::move(argv),
      installRootOf(executable),
      std::move(includeDir),
      std::move(traceFunctions),
      {},
      false,
      std::move(workingDirectory)};
}

// Reads the arguments, the executable's real path (/proc/self/exe, so links
// are resolved) and the working directory.
template <typename Core>
Configuration<Core> newConfiguration(std::any traceFunctions, ToolArch toolArch) {
  configuration_detail::Surroundings s = configuration_detail::readSurroundings();
  return configurationAt<Core>(std::move(traceFunctions), std::move(toolArch), std::move(s.argv),
                               s.executable, std::move(s.workingDirectory));
}

template <typename Core> Configuration<Core> plainConfiguration(ToolArch toolArch) {
  return newConfiguration<Core>(std::any(), std::move(toolArch));
}

template <typename Core> std::string systemInclude(const Configuration<Core>& c) {
  return joinPath(c.installRoot, c.includeDir);
}
template <typename Core> std::string systemLibrary(const Configuration<Core>& c) {
  return joinPath(c.installRoot, "lib");
}
template <typename Core> std::string systemLinkerRules(const Configuration<Core>& c) {
  return joinPath(c.installRoot, "linker-rules");
}

} // namespace vornale::common
