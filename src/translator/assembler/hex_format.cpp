/*
 * Builds the digit writers for fixed-width hex columns and derives from an opcode's width how many
 * pieces fit on a list line. Both count digits with nibbleWidth, so a width that is no multiple of
 * four takes a whole extra digit.
 */
#include "translator/assembler/hex_format.hpp"

#include "common/bits.hpp"
#include "common/util.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace vornale::translator::assembler {

namespace {

constexpr std::string_view hexAlphabet = "0123456789abcdef";

// Widths of more than 64 bits show the value's 16 digits behind zeros; a
// width this long is far beyond any target.
constexpr std::int64_t maxStackDigits = 64;

} // namespace

HexFormat makeHexFormat(std::int64_t bits, std::function<std::int64_t(std::int64_t)> scale) {
  const std::int64_t width = common::nibbleWidth(static_cast<int>(bits));
  // Relies on the shift giving 0 from 64 bits on, so that subtracting one wraps to a mask of all
  // ones.
  const std::uint64_t mask = common::shiftLeft(1, bits) - 1;
  auto digits = [width, mask](common::ByteBuilder& out, std::uint64_t x) {
    if (width <= 0)
      return;
    std::uint64_t y = x & mask;
    std::array<char, maxStackDigits> buffer;
    std::string text;
    // Up to 64 digits are written on the stack; a wider format allocates a string on each call.
    char* const first = width <= maxStackDigits
                            ? buffer.data()
                            : (text.resize(static_cast<std::size_t>(width)), text.data());
    // Filled from the last digit back; after 16 rounds y is 0, which gives the leading zeros.
    for (std::int64_t i = width - 1; i >= 0; --i) {
      first[i] = hexAlphabet[y & 15];
      y >>= 4;
    }
    out.append(std::string_view(first, static_cast<std::size_t>(width)));
  };
  return HexFormat{std::move(digits), width, std::move(scale)};
}

HexFormat makeHexFormat(std::int64_t bits) { return makeHexFormat(bits, std::identity{}); }

common::BitSize listOpcodeSize(const TargetConfigRecord& tcr) {
  return tcr.definedListOpcodeSize.value_or(tcr.definedOpcodeSize);
}

Supported<std::int64_t> opcodesPerLineFor(common::BitSize opcodeSize) {
  const std::int64_t digits = common::nibbleWidth(static_cast<int>(opcodeSize.unBitSize));
  // A width of 0 has to be caught before the division; 12 bits take 3 digits and give 8 / 3 = 2.
  if (digits == 0)
    return std::unexpected(std::string("divide by zero"));
  return common::floorDiv(8, digits);
}

} // namespace vornale::translator::assembler
