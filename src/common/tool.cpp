/*
 * Builds the identity record of a toolchain program and derives names from it: the long name, the
 * debugger's start-up file and the log file. The long name is formed when the record is built, but
 * a failure is only stored in it. toolNameLong raises that failure when the name is asked for, so
 * a tool without a long name can still be used by its short one.
 */
#include "common/tool.hpp"

#include "common/exception.hpp"

#include <cctype>
#include <optional>

namespace vornale::common {

namespace {

using translator::clang::Arch;

// The description that the long name gives the tool; Burs and InstrGen have
// none.
std::optional<std::string_view> description(Tool tool) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new tool. The return after the switch is reached only by a value that is no enumerator.
  switch (tool) {
  case Tool::Assembler: return "assembler";
  case Tool::Linker: return "linker";
  case Tool::Librarian: return "librarian";
  case Tool::Compiler: return "ISO C compiler";
  case Tool::Debugger: return "debugger";
  case Tool::Quenloiler: return "RPN compiler";
  case Tool::Barcode: return "barcode generator";
  case Tool::Pendra: return "module tool";
  case Tool::Loxwen: return "loxwen tool";
  case Tool::Burs:
  case Tool::InstrGen: return std::nullopt;
  case Tool::SuperKick: return "Amiga super Kickstart tool";
  case Tool::HunkTool: return "Amiga Hunk tool";
  case Tool::TestRunner: return "test runner";
  }
  return std::nullopt;
}

// Without an architecture, the two generators take their own name with a capital: "instrgen" gives
// "Instrgen". Every other pair needs a description, so Burs with a real architecture gives an
// error, while an assembler with ArchNone still gets the vendor form.
std::expected<std::string, std::string> formLongName(const ArchTriple& triple, Tool tool,
                                                     const std::string& toolName) {
  if (triple.arch == Arch::ArchNone && (tool == Tool::InstrGen || tool == Tool::Burs)) {
    if (toolName.empty())
      return std::unexpected("toolNameLong: empty tool name");
    std::string name = toolName;
    // std::toupper is undefined for negative values other than EOF, which a plain char can hold;
    // hence the cast to unsigned char.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
  }
  std::optional<std::string_view> text = description(tool);
  if (!text)
    return std::unexpected("toolNameLong: no long name for " + std::string(enumName(tool)) +
                           " on " + std::string(enumName(triple.arch)));
  return std::string(vendor()) + " " + std::string(*text) + " for " + triple.archNameLong;
}

} // namespace

std::string_view vendor() { return "Vornale"; }

ToolArch newToolArch(const ArchTriple& triple, Tool tool, std::string toolName) {
  // Must come before the return, which moves toolName into the record.
  auto longName = formLongName(triple, tool, toolName);
  return {triple.arch,        tool, triple.archName, triple.archNameLong, std::move(toolName),
          std::move(longName)};
}

ToolArch newToolArchWithToolNameLong(const ArchTriple& triple, Tool tool, std::string toolName,
                                     std::string toolNameLong) {
  // The given name skips formLongName, so this also works for a tool that has no description.
  return {triple.arch,         tool,
          triple.archName,     triple.archNameLong,
          std::move(toolName), std::move(toolNameLong)};
}

std::string toolNameLong(const ToolArch& toolArch) {
  // internalError has to leave by an exception: reading the value of an expected that holds an
  // error is undefined.
  if (!toolArch.toolNameLong)
    internalError(toolArch.toolNameLong.error());
  return *toolArch.toolNameLong;
}

std::string debuggerInitFilename(const ToolArch& toolArch) { return "." + toolArch.toolName; }

std::string defaultLoggingFile(const ToolArch& toolArch) {
  const std::string& name = toolArch.toolName;
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot counts only after the last slash: "a.b" gives "a.log", but in "x.d/tool" the dot at 1
  // precedes the slash at 3, and the result is "x.d/tool.log".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? name.substr(0, dot) : name) + ".log";
}

// The precedence is ignored, since a bare name never needs parentheses.
void showsPrec(std::string& out, int, const ToolArch& toolArch) { out += toolArch.toolName; }

} // namespace vornale::common
