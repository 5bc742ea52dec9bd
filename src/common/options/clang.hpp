#pragma once
// What the C preprocessor is given for assembly and RPN sources: the
// include search directories and the complete argument list, built from the
// option settings and the run configuration; and the command-line entries
// for warning and dependency control.

#include "common/amiga_ndk.hpp"
#include "common/configuration.hpp"
#include "common/options.hpp"
#include "common/options/builders.hpp"
#include "common/options/record.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common::options {

namespace clang_detail {
// The SDK include directory that the architecture and target system select,
// relative to the install root.
std::optional<std::string> sdkIncludeDirectory(translator::clang::Arch arch, Target target);
// "missing argument after -MF" and the like for the first dependency control
// that needs an argument joined to it and has none.
std::optional<std::string> missingDependencyArgument(const std::vector<std::string>& controls);
} // namespace clang_detail

// (user include directories, system include directories).
template <typename Core>
std::pair<std::vector<std::string>, std::vector<std::string>>
includeDirectories(const Options<Core>& o, const Configuration<Core>& c) {
  using translator::clang::Arch;
  const Arch arch = c.toolArch.arch;
  std::vector<std::string> system = o._optIncludeSystem;
  if (arch == Arch::ArchM68K) {
    if (o._optAmigaNDKroot)
      system.push_back(joinPath(*o._optAmigaNDKroot, "Include_H"));
    else if (!o._optNoAmigaNDK)
      system.push_back(joinPath(amigaNDK(c.installRoot), "Include_H"));
  }
  if (std::optional<std::string> sdk = clang_detail::sdkIncludeDirectory(arch, o._optTarget))
    system.push_back(joinPath(c.installRoot, *sdk));
  system.push_back(systemInclude(c));
  system.insert(system.end(), o._optIncludeSystemAfter.begin(), o._optIncludeSystemAfter.end());
  return {o._optInclude, std::move(system)};
}

// The preprocessor's arguments, or the error of a dependency control that
// lacks its argument.
template <typename Core>
std::expected<std::vector<std::string>, std::string>
preprocessorOptions(const Options<Core>& o, const Configuration<Core>& c) {
  if (std::optional<std::string> error =
          clang_detail::missingDependencyArgument(o._optClangDependency))
    return std::unexpected(*error);
  std::vector<std::string> args = {"-ffreestanding", "-Qunused-arguments", "-nostdinc",
                                   "-nostdinc++", "-nobuiltininc"};
  const auto prefixed = [&](std::string_view prefix, const std::vector<std::string>& values) {
    for (const std::string& v : values)
      args.push_back(std::string(prefix) + v);
  };
  auto [user, system] = includeDirectories(o, c);
  prefixed("-I", user);
  prefixed("-isystem", system);
  prefixed("-D", o._optDefine);
  prefixed("-U", o._optUndefine);
  prefixed("-W", o._optClangWarnings);
  prefixed("-M", o._optClangDependency);
  if (o._optOutputFile)
    args.push_back("-MT" + *o._optOutputFile);
  if (o._optPascalStrings)
    args.push_back("-fpascal-strings");
  if (o._optPrintMacroDefinitions)
    args.push_back("-dD");
  if (o._optCharIsSigned)
    args.push_back(*o._optCharIsSigned ? "-fsigned-char" : "-fno-signed-char");
  return args;
}

// preprocessorOptions followed by the raw extra preprocessor arguments.
template <typename Core>
std::expected<std::vector<std::string>, std::string> clangOptions(const Options<Core>& o,
                                                                  const Configuration<Core>& c) {
  auto args = preprocessorOptions(o, c);
  if (args)
    args->insert(args->end(), o._optClangOptions.begin(), o._optClangOptions.end());
  return args;
}

// A plain -M or an -MM: the preprocessor writes dependency lines instead of
// preprocessed text.
template <typename Core> bool dependencyPreprocessOutput(const Options<Core>& o) {
  for (const std::string& control : o._optClangDependency)
    if (control.empty() || control == "M")
      return true;
  return false;
}

template <typename Core> Options<Core> clangInheritOptions(Options<Core> o) {
  if (dependencyPreprocessOutput(o))
    o._optPreprocessOnly = true;
  return o;
}

// -W ARG, repeatable: warning controls in command-line order, in front of
// the existing ones.
template <typename Core> OptionEntry<Core> clangWarnings() {
  return cli::many(cli::option(warningReader(),
                               {.shortName = 'W', .metavar = "ARG", .help = "Warning control"}))
      .map([](std::vector<std::string> controls) -> cli::Update<Options<Core>> {
        return [controls](Options<Core> o) {
          o._optClangWarnings.insert(o._optClangWarnings.begin(), controls.begin(), controls.end());
          return o;
        };
      });
}

// -M ARG, repeatable: dependency controls (the text after -M).
template <typename Core> OptionEntry<Core> clangMDependency() {
  return cli::many(
             cli::option(dependencyReader(),
                         {.shortName = 'M', .metavar = "ARG", .help = "Dependency file control"}))
      .map([](std::vector<std::string> controls) -> cli::Update<Options<Core>> {
        return [controls](Options<Core> o) {
          o._optClangDependency.insert(o._optClangDependency.begin(), controls.begin(),
                                       controls.end());
          return o;
        };
      });
}

// --dependencies: the same as a plain -M.
template <typename Core> OptionEntry<Core> clangDependencies() {
  return appswitch<Options<Core>>(
      [](bool, Options<Core> o) {
        o._optClangDependency.insert(o._optClangDependency.begin(), std::string());
        return o;
      },
      cli::switchFlag({.longName = "dependencies", .help = "Generate dependencies to stdout"}));
}

} // namespace vornale::common::options
