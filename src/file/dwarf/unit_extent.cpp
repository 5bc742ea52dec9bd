#include "file/dwarf/unit_extent.hpp"

namespace vornale::file::dwarf {

std::string describe(const UnitPlace& place) {
  return "the " + std::string(place.kind) + " at offset " + std::to_string(place.offset) + " of " +
         std::string(place.section);
}

void refuse64Bit(const UnitPlace& place, std::uint64_t length) {
  if (length == 0xffffffff)
    common::ByteReader::fail(describe(place) + " is 64-bit DWARF, which is not supported");
}

std::int64_t restOfUnit(const UnitPlace& place, std::uint64_t length, std::uint64_t afterLength,
                        const common::ByteReader& in) {
  const std::uint64_t read = in.bytesRead() - afterLength;
  if (length < read)
    common::ByteReader::fail(describe(place) + " declares " + std::to_string(length) +
                             " bytes, fewer than its header's " + std::to_string(read));
  const std::uint64_t rest = length - read;
  if (rest > in.remaining())
    common::ByteReader::fail(describe(place) + " runs " + std::to_string(rest - in.remaining()) +
                             " bytes past the end of the section");
  return static_cast<std::int64_t>(rest);
}

std::string readFailureText(const common::ByteReadFailure& failure, std::string_view section) {
  const std::optional<std::uint64_t> shortAt = failure.shortAt();
  if (!shortAt)
    return failure.what();
  return std::string(failure.what()) + " at offset " + std::to_string(*shortAt) + " of " +
         std::string(section);
}

} // namespace vornale::file::dwarf
