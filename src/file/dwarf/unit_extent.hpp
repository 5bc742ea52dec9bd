#pragma once
// The extent of a length-prefixed piece of a DWARF section (a unit, a table,
// a frame entry): its 32-bit length checked, and the bytes left of it once
// its header has been read, with messages that name the piece, its section
// and its offset.

#include "common/byte_reader.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vornale::file::dwarf {

// Where a piece starts: "the unit at offset 12 of .debug_info".
struct UnitPlace {
  std::string_view kind; // "unit", "table", "entry"
  std::string_view section;
  std::uint64_t offset;
};

std::string describe(const UnitPlace& place);

// Refuses the length 0xffffffff, which introduces 64-bit DWARF.
void refuse64Bit(const UnitPlace& place, std::uint64_t length);

// The bytes of the piece left after what has been read of it, whose length
// field ended at `afterLength`; fails when the length is shorter than what
// was read or runs past the end of the input.
std::int64_t restOfUnit(const UnitPlace& place, std::uint64_t length, std::uint64_t afterLength,
                        const common::ByteReader& in);

} // namespace vornale::file::dwarf
