/*
 * Derives the unit sizes and count conversions that newAsConfig puts into an assembler
 * configuration. The first two functions return an unsupported case as an error value, which is
 * stored as it is and surfaces on use; dataMultplier is stored as a function and reports a bad
 * pair through internalError when called.
 */
#include "translator/assembler/new_as_config.hpp"

#include "common/bits.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"

#include <fmt/format.h>

namespace vornale::translator::assembler {

Supported<std::int64_t> opcodeByteSizeFor(common::BitSize opcodeSize,
                                          std::int64_t opcodeMultiplies) {
  const std::int64_t bits = opcodeSize.unBitSize;
  // A remainder adds one byte: 12 bits give 1 + 1 = 2, while 16 give 2 + 0.
  const std::int64_t n = common::floorDiv(bits, 8) + (common::floorMod(bits, 8) != 0);
  if (n >= 2 && opcodeMultiplies > 1)
    return std::unexpected(
        std::string("both opcodeMultiplies > 1 and opcodeByteSize > 1 not currently supported"));
  return n;
}

Supported<common::StorageSize> fileAddressSizeFor(const RelocationTable& relocations,
                                                  RelID addressRelID) {
  const auto found = relocations.find(addressRelID);
  if (found == relocations.end())
    return std::unexpected("unable to find relocation " + common::show(addressRelID));
  return found->second.relSize;
}

std::uint64_t dataMultplier(common::BitSize a, common::BitSize b, std::uint64_t n) {
  const auto powerOfTwo = [](std::int64_t v) { return (v & (v - 1)) == 0; };
  const auto unsupported = [&] {
    common::internalError(
        fmt::format("dataMultplier: unsupported conversion of {}-bit items into {}-bit units",
                    b.unBitSize, a.unBitSize));
  };
  if (b == a)
    return n;
  if (powerOfTwo(a.unBitSize) && powerOfTwo(b.unBitSize)) {
    // Halving only moves a smaller b further from a, so the loop below would never meet it.
    if (b < a)
      unsupported();
    // Each halving of the item doubles the count: 3 items of 32 bits in 8-bit units go 32, 16, 8
    // and give 12.
    for (; b != a; b = b >> 1)
      n *= 2;
    return n;
  }
  if (a.unBitSize == 8 && b.unBitSize == 24)
    return 3 * n;
  unsupported();
  return 0;
}

} // namespace vornale::translator::assembler
