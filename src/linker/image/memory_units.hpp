#pragma once
// A memory image read as the target's address units: each unit is
// `opcodeByteSize` bytes combined in the target's byte order into an
// unsigned value. The placement run reads the images it builds this way to
// compute checksums, and the module writer reads each memory's words.
//
// An image may be held as several pieces; a unit that spans two pieces reads
// as if they were one. The whole image is checked before any unit is handed
// back, so a caller never sees part of a list followed by an error.

#include "common/clang/endian.hpp"
#include "linker/core/data.hpp"
#include "object/assembler/as_config.hpp"

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

// The units of the image held in the pieces, in address order, each in
// 0 .. 2^(8 x unitSize) - 1. Internal errors: "uneven memory contents size"
// when the bytes are no whole number of units (whatever the byte order), and,
// when at least one unit is to be read, "unsupported endian/size in
// placement" for a unit size other than 1, 2 or 4, or for units of more than
// one byte in a byte order other than little or big endian.
std::vector<std::int64_t> contentsToUnits(clang::Endian endian, std::int64_t unitSize,
                                          std::span<const std::string_view> pieces);

inline std::vector<std::int64_t> contentsToUnits(clang::Endian endian, std::int64_t unitSize,
                                                 std::string_view image) {
  return contentsToUnits(endian, unitSize, std::span<const std::string_view>(&image, 1));
}

// The units of the memory's image by the target's byte order and unit size,
// each converted to T keeping its low-order bits (the module writer reads
// 16-bit words).
template <std::integral T, typename Register, typename Kind>
std::vector<T> memoryContents(const assembler::AsConfig<Register>& config,
                              const Memory<Kind>& memory) {
  const std::vector<std::int64_t> units = contentsToUnits(
      config.endian, assembler::supported(config.opcodeByteSize), memory.m_contents);
  std::vector<T> converted;
  converted.reserve(units.size());
  for (const std::int64_t unit : units)
    converted.push_back(static_cast<T>(unit));
  return converted;
}

} // namespace vornale::translator::linker
