#pragma once
// Cutting line-program fragments out of an object's .debug_line section.
// The section holds one unit; its program is a run of fragments whose start
// offsets the object's vendor information lists. The pruning keeps the
// unit header as it is, appends the kept fragments in order and rewrites
// the unit length; no instruction is decoded.

#include "common/bytes.hpp"
#include "common/clang/endian.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// Why a section cannot be pruned.
enum class LinePruneFault : std::uint8_t {
  // A fragment starts inside the unit length, or past the end of the
  // section.
  BadOffsets,
  // The unit length does not cover the section exactly: more than one unit,
  // or a truncated one.
  SeveralUnits,
};

// The section with only the fragments whose flag is true; the fragments
// (start offset, keep) in ascending order of start. An empty list gives
// the contents unchanged. The byte order must be little or big endian.
std::expected<common::Bytes, LinePruneFault>
pruneLineProgram(translator::clang::Endian endian,
                 const std::vector<std::pair<std::uint64_t, bool>>& fragments,
                 std::string_view contents);

} // namespace vornale::file::dwarf
