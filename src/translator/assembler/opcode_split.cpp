/*
 * Builds the closures that an assembler configuration uses to cut values into opcode units, order
 * instruction text, scale counts and merge numbers into encoded words. opcodeSplitting copies the
 * parameters it needs into each closure, so the closures share no mutable state and can be called
 * in whatever order suits the caller. The splitting closures go through one OpcodeSplitter, which
 * peels units off the low end and then puts them in file order. Combinations that are not handled
 * do not stop the construction: they raise an internal error, or leave an error value, once the
 * operation concerned is used.
 */
#include "translator/assembler/opcode_split.hpp"

#include "common/bits.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "object/expr/operators.hpp"
#include "translator/assembler/hex_format.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>

namespace vornale::translator::assembler {

namespace {

using common::BitSize;
using expr::Expr;

// 2^w - 1, all ones from 64 bits on.
std::int64_t widthMask(std::int64_t w) {
  return static_cast<std::int64_t>(common::shiftLeft(1, w) - 1);
}

[[noreturn]] void unsupported(std::string_view operation, const std::string& what) {
  common::internalError(fmt::format("{}: unsupported {}", operation, what));
}

// The values shared by the operations of one configuration.
struct OpcodeSplitter {
  std::int64_t opcodeBits;
  // Comes from the list opcode width, not from opcodeBits, so a wider list width lets a unit keep
  // bits that the next unit shows again.
  std::int64_t unitMask;
  clang::Endian fileOrder;

  // x as n units of opcodeBits bits, each masked to the list opcode width,
  // in file order.
  std::vector<Expr> split(Expr x, std::int64_t n) const {
    std::vector<Expr> units;
    // A negative n would turn into a huge size_t in reserve; clamped to 0, it gives an empty list,
    // as the loop then does not run.
    units.reserve(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    for (std::int64_t i = 0; i < n; ++i) {
      units.push_back(expr::ebitand(x, expr::Value{unitMask}));
      // The last unit needs no further shift, and for a symbolic x the shift would only build an
      // unused node.
      if (i + 1 < n)
        x = expr::shiftRight(x, expr::Value{opcodeBits});
    }
    // units runs from the least significant unit.
    switch (fileOrder) {
    case clang::Endian::LittleEndian: return units;
    case clang::Endian::BigEndian: std::reverse(units.begin(), units.end()); return units;
    default: unsupported("unit split", fmt::format("byte order {}", common::enumName(fileOrder)));
    }
  }
};

std::function<std::uint64_t(std::uint64_t)> makeOpcodeMultiplier(std::int64_t m) {
  return [m](std::uint64_t n) -> std::uint64_t {
    // Checked inside the closure, so a configuration with a step of 3 units can still be built and
    // fails only when it scales a count.
    if (m != 1 && m != 2 && m != 4)
      unsupported("opcodeMultiplier", fmt::format("opcodeMultiplies {}", m));
    return n * static_cast<std::uint64_t>(m);
  };
}

// Byte pairs from the front, in reverse order; a last single digit is a
// group of its own.
std::string reverseBytePairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The first start is the last even index: "12345" gives 4, so the groups are "5", "34" and "12",
  // making "53412". For empty text size() - 1 wraps around, but the loop condition keeps that
  // start from being used. The break at 0 stops start from wrapping below zero.
  for (std::size_t end = text.size(), start = (text.size() - 1) / 2 * 2; !text.empty();
       end = start, start -= 2) {
    out.append(text.substr(start, end - start));
    if (start == 0)
      break;
  }
  return out;
}

// xorderOpcode: the byte ordering of instruction texts, chosen once.
std::function<std::string(std::string_view)> makeOrderOpcode(const SplitParameters& p) {
  // A step of one unit is tested first, so its text passes unchanged under whatever byte order is
  // set, including those refused further down.
  if (p.opcodeMultiplies == 1 || p.endian == clang::Endian::BigEndian)
    return [](std::string_view text) { return std::string(text); };
  if (p.opcodeSize.unBitSize == 8 && p.endian == clang::Endian::LittleEndian)
    return reverseBytePairs;
  const std::string what =
      fmt::format("opcodeMultiplies {} with opcodeSize {} and byte order {}", p.opcodeMultiplies,
                  p.opcodeSize.unBitSize, common::enumName(p.endian));
  return [what](std::string_view) -> std::string { unsupported("xorderOpcode", what); };
}

// Equal sizes are not in the table; splitSizedOpcode handles them before it asks here.
std::optional<std::int64_t> sizedUnitCount(std::int64_t size, std::int64_t opcodeSize) {
  static constexpr std::array<std::array<std::int64_t, 3>, 7> table = {{
      {16, 8, 2},
      {24, 8, 3},
      {32, 8, 4},
      {32, 16, 2},
      {64, 8, 8},
      {64, 16, 4},
      {64, 32, 2},
  }};
  for (const auto& [s, o, n] : table)
    if (s == size && o == opcodeSize)
      return n;
  return std::nullopt;
}

// The number of data items of a width in one opcode unit.
Supported<std::int64_t> smallestDataCount(std::int64_t width, std::int64_t dataSize,
                                          std::int64_t opcodeSize) {
  if (width == 8 && dataSize == 8 && opcodeSize == 16)
    return 2;
  if (width == 8 && dataSize == 8 && opcodeSize == 32)
    return 4;
  if (width == 16 && opcodeSize == 32)
    return 2;
  // Returned as a value instead of raised, so that smallestData can still describe data that needs
  // no splitting.
  return std::unexpected(
      fmt::format("splitSmallestData: unsupported data width {} with dataSize {} and opcodeSize {}",
                  width, dataSize, opcodeSize));
}

SmallestData smallestData(const OpcodeSplitter& splitter, const SplitParameters& p, BitSize width) {
  const Supported<std::int64_t> k =
      smallestDataCount(width.unBitSize, p.dataSize.unBitSize, p.opcodeSize.unBitSize);
  // Data as wide as dataSize comes back whole and unmasked without looking at k, so a missing
  // count does no harm here. For other widths supported(k) is reached only when the splitter runs.
  ExprSplitter split = [splitter, k, whole = width == p.dataSize](const Expr& x) {
    return whole ? std::vector<Expr>{x} : splitter.split(x, supported(k));
  };
  auto scale = [k](std::int64_t n) { return n * supported(k); };
  // Takes over the error of opcodesPerLine if there is one, otherwise k with its value or error. A
  // value here therefore means that both counts exist, which makes the two dereferences below
  // valid: 2 units per line with 4 items each give 8.
  Supported<std::int64_t> perLine = !p.opcodesPerLine ? p.opcodesPerLine : k;
  if (perLine)
    *perLine = *p.opcodesPerLine * *k;
  return SmallestData{std::move(split), makeHexFormat(width.unBitSize, scale), std::move(perLine)};
}

// What insertValue merges into encoded instruction words.
struct Insertion {
  std::int64_t m;
  std::int64_t opcodeBits;
  clang::Endian endian;

  // Offset and width count opcode units, while words holds one entry per step of m units. The
  // result is a changed copy; the words passed in stay as they are.
  WordList operator()(common::StorageSize width, std::uint64_t offset, std::int64_t value,
                      const WordList& words) const {
    if (m <= 0)
      unsupported("insertValue", fmt::format("opcodeMultiplies {}", m));
    const std::int64_t units = static_cast<std::int64_t>(width.unStorageSize);
    const std::int64_t at = static_cast<std::int64_t>(offset);
    const std::int64_t q = common::floorDiv(at, m);
    const std::int64_t r = common::floorMod(at, m);
    std::int64_t adjustment = 0;
    if (r != 0) {
      // A field of a whole step or more must start on a step boundary; only a narrower one may sit
      // inside a word.
      if (units >= m)
        common::internalError("offset not aligned with opcode fields");
      // Negative when the field starts beyond its own width, which turns into a right shift below.
      // With m = 4, 8-bit units, width 1 and offset 7, r is 3 and the adjustment is (1 - 3) * 8 =
      // -16, so the value is shifted right by 16.
      adjustment = (units - r) * opcodeBits;
    }
    WordList result = words;
    // A field that starts outside the list changes nothing; this also keeps the subtraction from
    // words.size() below from wrapping.
    if (q < 0 || static_cast<std::uint64_t>(q) >= words.size())
      return result;
    const std::int64_t stepBits = opcodeBits * m;
    const std::int64_t stepMask = widthMask(stepBits);
    const std::size_t first = static_cast<std::size_t>(q);
    // The pieces run from the least significant one; in big-endian order
    // the first covered word takes the most significant piece, also when the
    // list ends before the field does.
    const std::size_t pieces = static_cast<std::size_t>(common::floorDiv(units + m - 1, m));
    const std::size_t taken = std::min(pieces, words.size() - first);
    if (taken > 0 && endian != clang::Endian::LittleEndian && endian != clang::Endian::BigEndian)
      unsupported("insertValue", fmt::format("byte order {}", common::enumName(endian)));
    for (std::size_t j = 0; j < taken; ++j) {
      // Counting down from pieces, not from taken, is what gives a cut-off big-endian field its
      // high part: 0x12345678 over two 16-bit words, with only one in the list, merges 0x1234.
      const std::size_t i = endian == clang::Endian::LittleEndian ? j : pieces - 1 - j;
      const std::int64_t shift = static_cast<std::int64_t>(i) * stepBits - adjustment;
      // Reached by a narrow field that starts inside a step with r between 0 and its width: m = 4,
      // width 2 and offset 1 give an adjustment of 8 and a shift of -8.
      if (shift < 0)
        unsupported("insertValue", fmt::format("field of {} units at offset {}", units, at));
      // The mask spans the whole step, not the field, so value bits above the field's width are
      // merged too. The arithmetic shift carries the sign into higher pieces: -2 over two 16-bit
      // words gives 0xFFFF and 0xFFFE.
      const std::int64_t piece = stepMask & common::shiftRightArithmetic(value, shift);
      // Bits are only added, so the value reads back as given only where the encoder left zeros.
      result[first + j] = expr::ebitor(result[first + j], expr::Value{piece});
    }
    return result;
  }
};

} // namespace

OpcodeSplitting opcodeSplitting(const SplitParameters& p) {
  // Split units follow listFileEndian when it is set, whereas orderOpcode and insertValue go by
  // endian alone.
  const OpcodeSplitter splitter{p.opcodeSize.unBitSize, widthMask(p.listOpcodeSize.unBitSize),
                          p.listFileEndian.value_or(p.endian)};
  const std::int64_t m = p.opcodeMultiplies;
  const BitSize opcodeSize = p.opcodeSize;
  return OpcodeSplitting{
      .opcodeMultiplier = makeOpcodeMultiplier(m),
      .orderOpcode = makeOrderOpcode(p),
      .splitSizedOpcode =
          [splitter, opcodeSize](BitSize size, const Expr& x) {
            // Must come before the table lookup, which has no row for equal sizes; the value is
            // returned unmasked.
            if (size == opcodeSize)
              return std::vector<Expr>{x};
            const std::optional<std::int64_t> n =
                sizedUnitCount(size.unBitSize, opcodeSize.unBitSize);
            if (!n)
              unsupported("splitSizedOpcode", fmt::format("size {} with opcodeSize {}",
                                                          size.unBitSize, opcodeSize.unBitSize));
            return splitter.split(x, *n);
          },
      .splitSmallestData = [splitter,
                            p](BitSize width) { return smallestData(splitter, p, width); },
      .splitOpcode =
          [splitter, m](const Expr& x) {
            return opcodeSplitsIntoItself(m) ? std::vector<Expr>{x} : splitter.split(x, m);
          },
      .insertValue = Insertion{m, p.opcodeSize.unBitSize, p.endian},
  };
}

} // namespace vornale::translator::assembler
