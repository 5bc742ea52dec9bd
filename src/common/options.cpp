/*
 * Builds the help and version texts, does the quote and home-directory rewriting that the option
 * builders use, and decides which option set a tool and architecture pair receives. The two
 * architecture predicates feed optionSetOf, whose empty result means that the pair is not
 * configured. The template optionSets turns that empty result into a call of unconfiguredTool,
 * which reports the pair together with the place of the call.
 */
#include "common/options.hpp"

#include "common/exception.hpp"
#include "common/version.hpp"

namespace vornale::common {

namespace {

using translator::clang::Arch;

// The fourteen architectures from Arch6502 to Arch6809: all but ArchNone
// and Arch45gs02.
bool isTargetArchitecture(Arch arch) { return arch != Arch::ArchNone && arch != Arch::Arch45gs02; }

// The twelve architectures of the C compiler: the target architectures but
// the Nut and the PIC18.
bool isCompilerArchitecture(Arch arch) {
  return isTargetArchitecture(arch) && arch != Arch::ArchNut && arch != Arch::ArchPIC18;
}

} // namespace

std::string versionText(const ToolArch& toolArch) {
  return toolNameLong(toolArch) + " version " + std::string(version);
}

std::string usageDescription(const ToolArch& toolArch) {
  return "use '" + toolArch.toolName + " --help' for detailed help";
}

std::string stripQuoted(std::string_view text) {
  // The length test keeps a lone quote from serving as both the opening and the closing one. A
  // text of just two quotes becomes empty, and a quote at one end only is left in place.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string expandHomeRelative(std::string_view home, std::string_view path) {
  // With home /h, the path ~/src becomes /h/src. A bare ~ and a form such as ~x/src do not start
  // with ~/ and come back unchanged.
  if (path.starts_with("~/"))
    return std::string(home) + "/" + std::string(path.substr(2));
  return std::string(path);
}

std::string noHomeInitHelp(const ToolArch& toolArch) {
  return "Do not read '~/" + debuggerInitFilename(toolArch) + "'";
}

std::string noInitHelp(const ToolArch& toolArch) {
  return "Do not read any '" + debuggerInitFilename(toolArch) + "' file in any directory";
}

void unconfiguredTool(const ToolArch& toolArch, std::source_location where) {
  internalError(std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                ": no option sets for the tool " + std::string(enumName(toolArch.tool)) + " on " +
                std::string(enumName(toolArch.arch)));
}

namespace options_detail {

// Tools tied to one architecture test for it by name, and the host tools expect ArchNone; the test
// runner takes whatever architecture it is given.
std::optional<OptionSet> optionSetOf(const ToolArch& toolArch) {
  const Arch arch = toolArch.arch;
  switch (toolArch.tool) {
  case Tool::Assembler:
    return isTargetArchitecture(arch) ? std::optional(OptionSet::Assembler) : std::nullopt;
  case Tool::Linker:
    return isTargetArchitecture(arch) ? std::optional(OptionSet::Linker) : std::nullopt;
  case Tool::Compiler:
    return isCompilerArchitecture(arch) ? std::optional(OptionSet::Compiler) : std::nullopt;
  case Tool::Debugger:
    // The Nut is tested first because isCompilerArchitecture rejects it; the PIC18 fails both
    // tests, so a debugger for it has no option set.
    if (arch == Arch::ArchNut)
      return OptionSet::DebuggerNut;
    return isCompilerArchitecture(arch) ? std::optional(OptionSet::DebuggerTarget) : std::nullopt;
  case Tool::Quenloiler:
    return arch == Arch::ArchNut ? std::optional(OptionSet::Quenloiler) : std::nullopt;
  case Tool::Barcode:
    return arch == Arch::ArchNut ? std::optional(OptionSet::Barcode) : std::nullopt;
  case Tool::Pendra: return arch == Arch::ArchNut ? std::optional(OptionSet::Pendra) : std::nullopt;
  case Tool::Loxwen:
    return arch == Arch::ArchNut ? std::optional(OptionSet::VersionOnly) : std::nullopt;
  case Tool::Librarian:
    return arch == Arch::ArchNone ? std::optional(OptionSet::VersionOnly) : std::nullopt;
  case Tool::Burs: return arch == Arch::ArchNone ? std::optional(OptionSet::Burs) : std::nullopt;
  case Tool::InstrGen:
    return arch == Arch::ArchNone ? std::optional(OptionSet::InstrGen) : std::nullopt;
  case Tool::SuperKick:
    return arch == Arch::ArchM68K ? std::optional(OptionSet::VersionOnly) : std::nullopt;
  case Tool::HunkTool:
    return arch == Arch::ArchM68K ? std::optional(OptionSet::HunkTool) : std::nullopt;
  case Tool::TestRunner: return OptionSet::VersionOnly;
  }
  // Reached for a tool value that no case above names.
  return std::nullopt;
}

} // namespace options_detail

} // namespace vornale::common
