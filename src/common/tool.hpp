#pragma once
// The identity of a program of the toolchain: which tool it is, for which
// processor family, and its short and long names.

#include "common/clang/arch.hpp"
#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vornale::common {

enum class Tool : std::uint8_t {
  Assembler,
  Linker,
  Librarian,
  Compiler,
  Debugger,
  Quenloiler,
  Barcode,
  Pendra,
  Loxwen,
  Burs,
  InstrGen,
  SuperKick,
  HunkTool,
  TestRunner,
};

// What a processor family's description provides: its architecture and its
// short and long names.
struct ArchTriple {
  translator::clang::Arch arch;
  std::string archName;
  std::string archNameLong;
};

struct ToolArch {
  translator::clang::Arch arch;
  Tool tool;
  std::string archName;
  std::string archNameLong;
  std::string toolName;
  // The descriptive name, or why there is none; `toolNameLong(t)` reads it
  // and raises the internal error only when it is asked for.
  std::expected<std::string, std::string> toolNameLong;
};

// The programs of one processor family.
struct Tools {
  ToolArch assemblerTool;
  ToolArch compilerTool;
  ToolArch linkerTool;
  ToolArch debuggerTool;
  std::string toolProduct;
};

// The product word "Vornale".
std::string_view vendor();

// The long name formed from the vendor, the tool's description and the long
// architecture name ("Vornale assembler for Hewlett-Packard Nut").
ToolArch newToolArch(const ArchTriple& triple, Tool tool, std::string toolName);
ToolArch newToolArchWithToolNameLong(const ArchTriple& triple, Tool tool, std::string toolName,
                                     std::string toolNameLong);

// The long name; an internal error for a tool that has none.
std::string toolNameLong(const ToolArch& toolArch);

// ".tavrel" for the debugger: a bare file name.
std::string debuggerInitFilename(const ToolArch& toolArch);

// The tool name without its extension, followed by ".log".
std::string defaultLoggingFile(const ToolArch& toolArch);

// A ToolArch shows as its tool name.
void showsPrec(std::string& out, int prec, const ToolArch& toolArch);

} // namespace vornale::common

template <> struct vornale::common::EnumInfo<vornale::common::Tool> {
  static constexpr std::string_view typeName = "Tool";
  static constexpr std::array<std::string_view, 14> names = {
      "Assembler", "Linker", "Librarian", "Compiler", "Debugger",  "Quenloiler", "Barcode",
      "Pendra",    "Loxwen", "Burs",      "InstrGen", "SuperKick", "HunkTool",   "TestRunner"};
};
