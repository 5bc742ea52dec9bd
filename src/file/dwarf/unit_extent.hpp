#pragma once
// The extent of a length-prefixed piece of a DWARF section (a unit, a table,
// a frame entry): its 32-bit length checked, and the bytes left of it once
// its header has been read, with messages that name the piece, its section
// and its offset; and the run of a section's reader, whose truncations name
// the section and the offset.

#include "common/byte_reader.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// A failure's text: a read that ran out of bytes as "not enough bytes at
// offset 30 of .debug_info", counted from the section's start; any other
// failure's own text.
std::string readFailureText(const common::ByteReadFailure& failure, std::string_view section);

// Runs a decoder over the bytes of a section from `base` on, like
// common::runByteReader, with truncations told by readFailureText.
template <typename F>
auto runSectionReader(std::string_view section, std::string_view bytes, std::uint64_t base,
                      F&& decoder)
    -> std::expected<std::invoke_result_t<F, common::ByteReader&>, std::string> {
  common::ByteReader reader(bytes, base);
  try {
    return std::forward<F>(decoder)(reader);
  } catch (const common::ByteReadFailure& e) {
    return std::unexpected(readFailureText(e, section));
  }
}

} // namespace vornale::file::dwarf
