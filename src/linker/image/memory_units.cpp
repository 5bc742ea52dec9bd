#include "linker/image/memory_units.hpp"

#include "common/exception.hpp"

namespace vornale::translator::linker {

namespace {

std::uint64_t byteCount(std::span<const std::string_view> pieces) {
  std::uint64_t count = 0;
  for (const std::string_view piece : pieces)
    count += piece.size();
  return count;
}

// Only little- and big-endian units of 2 or 4 bytes, and single bytes in any
// byte order, can be read.
bool readableUnit(clang::Endian endian, std::int64_t unitSize) {
  if (unitSize == 1)
    return true;
  return (unitSize == 2 || unitSize == 4) &&
         (endian == clang::Endian::LittleEndian || endian == clang::Endian::BigEndian);
}

} // namespace

std::vector<std::int64_t> contentsToUnits(clang::Endian endian, std::int64_t unitSize,
                                          std::span<const std::string_view> pieces) {
  // No target has units of no size; such a size is refused before the
  // division rather than left to divide by zero.
  if (unitSize <= 0)
    common::internalError("unsupported endian/size in placement");
  const std::uint64_t bytes = byteCount(pieces);
  const auto size = static_cast<std::uint64_t>(unitSize);
  if (bytes % size != 0)
    common::internalError("uneven memory contents size");
  if (bytes == 0)
    return {};
  if (!readableUnit(endian, unitSize))
    common::internalError("unsupported endian/size in placement");
  std::vector<std::int64_t> units;
  units.reserve(bytes / size);
  const bool littleEndian = endian == clang::Endian::LittleEndian;
  std::uint64_t value = 0;
  std::uint64_t position = 0;
  for (const std::string_view piece : pieces)
    for (const char c : piece) {
      const std::uint64_t byte = static_cast<unsigned char>(c);
      value = littleEndian ? value | byte << (8 * position) : value << 8 | byte;
      if (++position == size) {
        units.push_back(static_cast<std::int64_t>(value));
        value = 0;
        position = 0;
      }
    }
  return units;
}

} // namespace vornale::translator::linker
