#pragma once
// A place in the program under test: a code address and what is known about
// it in terms of the source program (position, enclosing function, the
// window of source lines to show) with the text prepared for showing it
// (disassembly lines, numbered source lines). The simulator reports where
// its CPU stands as a bare location, built from the address alone.
//
// Also the question run control asks while stepping: has execution reached
// a new step point?

#include "common/address.hpp"
#include "common/language.hpp"
#include "common/loc.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/symbols/source_file.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger {

// The source file and the window of its lines to show: lines pscStart to
// pscEnd inclusive (counted from 1, not clipped to the file), the line of
// the location itself marked.
struct SourceContextRange {
  // The name the source-text cache opens the file under.
  std::string pscFile;
  std::int64_t pscStart = 0;
  std::int64_t pscEnd = 0;
  std::int64_t pscCaret = 0;

  friend bool operator==(const SourceContextRange&, const SourceContextRange&) = default;
};

struct Location {
  FullAddress locAdr;
  // Absent when no line information covers the address.
  std::optional<common::Pos<info::SourceFileInfo>> locPos;
  // Absent when the enclosing function is unknown.
  std::optional<info::FunctionInfo> locFunction;
  std::optional<SourceContextRange> locSourceDesc;
  // In address order; empty when none were prepared.
  std::vector<kernel::disassembler::DisassemblerEntry> locDisassembly;
  // Filled by the source-text cache; empty in a freshly built location.
  std::vector<std::string> locSource;

  // Made, copied and destroyed in location.cpp, not in every source that
  // uses it; built from every field, in order, as a brace list names them.
  Location() noexcept;
  Location(FullAddress adr, std::optional<common::Pos<info::SourceFileInfo>> pos,
           std::optional<info::FunctionInfo> function, std::optional<SourceContextRange> sourceDesc,
           std::vector<kernel::disassembler::DisassemblerEntry> disassembly,
           std::vector<std::string> source);
  Location(const Location& other);
  Location(Location&& other) noexcept;
  Location& operator=(const Location& other);
  Location& operator=(Location&& other) noexcept;
  ~Location();
};

// The location of an address about which nothing else is known.
Location basicLocation(const FullAddress& address);

// Whether the location has a source position.
inline bool locationHasStepPoint(const Location& location) { return location.locPos.has_value(); }

// The language a file name's extension stands for: ".asm" and ".s" are
// assembly, ".h" and every extension beginning with ".c" are C, letter case
// ignored; anything else, no extension included, has none.
std::optional<common::Language> fileToLanguage(std::string_view fileName);

// Whether stepping that began at `start` has reached a new step point at
// `current`. A location without source never ends a step that began at a
// source line; another line (or the same line of another file) does, except
// that a step beginning in C runs on through assembly lines.
bool differentStepPoint(const Location& start, const Location& current);

// "location with " and the address's form; never parenthesised.
void showsPrec(std::string& out, int prec, const Location& location);

} // namespace vornale::debugger
