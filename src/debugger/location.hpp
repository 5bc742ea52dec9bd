#pragma once
// A place in the program under test: a code address and what is known about
// it in terms of the source program (position, enclosing function, the
// window of source lines to show) with the text prepared for showing it
// (disassembly lines, numbered source lines). The simulator reports where
// its CPU stands as a bare location, built from the address alone.
//
// The source-file, function and disassembly records are held by shared
// pointers, so that a location can be built and carried where those
// records are not known.

#include "common/loc.hpp"
#include "debugger/address.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger {

struct SourceFileInfo;
struct FunctionInfo;
struct DisassemblerLine;

// The source file and the window of its lines to show: lines pscStart to
// pscEnd inclusive (counted from 1, not clipped to the file), the line of
// the location itself marked.
struct SourceContextRange {
  std::string pscFile;
  std::int64_t pscStart = 0;
  std::int64_t pscEnd = 0;
  std::int64_t pscCaret = 0;

  friend bool operator==(const SourceContextRange&, const SourceContextRange&) = default;
};

struct Location {
  FullAddress locAdr;
  // Absent (null) when no line information covers the address.
  std::shared_ptr<const common::Pos<SourceFileInfo>> locPos;
  // Absent (null) when the enclosing function is unknown.
  std::shared_ptr<const FunctionInfo> locFunction;
  std::optional<SourceContextRange> locSourceDesc;
  // In address order; empty when none were prepared.
  std::vector<std::shared_ptr<const DisassemblerLine>> locDisassembly;
  // Filled by the source-text cache; empty in a freshly built location.
  std::vector<std::string> locSource;
};

// The location of an address about which nothing else is known.
inline Location basicLocation(const FullAddress& address) {
  return Location{address, {}, {}, {}, {}, {}};
}

} // namespace vornale::debugger
