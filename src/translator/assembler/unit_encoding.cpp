#include "translator/assembler/unit_encoding.hpp"

#include "common/bits.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

namespace {

using clang::Endian;
using common::ByteBuilder;
using common::StorageSize;

// 2^w - 1, all ones from 64 bits on.
std::uint64_t widthMask(std::int64_t w) { return common::shiftLeft(1, w) - 1; }

bool hasFixedLayout(std::uint64_t n, Endian endian) {
  if (n == 1)
    return true;
  switch (endian) {
  case Endian::LittleEndian: return n == 2 || n == 3 || n == 4 || n == 6 || n == 8;
  case Endian::BigEndian: return n == 2 || n == 4 || n == 8;
  default: return false;
  }
}

// Whether the value, read signed or unsigned, has no bits beyond `bits`.
bool fitsBits(std::int64_t value, std::int64_t bits) {
  if (bits >= 64)
    return true;
  if (bits <= 0)
    return value == 0;
  const std::int64_t lowest = -static_cast<std::int64_t>(std::uint64_t{1} << (bits - 1));
  return value < 0 ? value >= lowest : static_cast<std::uint64_t>(value) <= widthMask(bits);
}

// fixedWidthWriter: the low n bytes of the value in the byte order; the
// size text names the size in the failure of a layout that does not exist.
void writeFixedWidth(ByteBuilder& out, std::uint64_t n, Endian endian, std::uint64_t value,
                     const std::string& sizeText) {
  if (!hasFixedLayout(n, endian))
    common::internalError("unsupported endian/size in partWriter " + sizeText);
  if (!fitsBits(static_cast<std::int64_t>(value), static_cast<std::int64_t>(8 * n)))
    common::internalError(
        fmt::format("value 0x{:x} does not fit in {} byte{}", value, n, n == 1 ? "" : "s"));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t byte = endian == Endian::BigEndian ? n - 1 - i : i;
    out.appendByte(static_cast<unsigned char>(common::shiftRightLogical(value, 8 * byte)));
  }
}

void writeFixedWidth(ByteBuilder& out, std::uint64_t n, Endian endian, std::int64_t value) {
  writeFixedWidth(out, n, endian, static_cast<std::uint64_t>(value), std::to_string(n));
}

// orderUnits: units given least significant first, in byte order.
template <typename T> std::vector<T> orderUnits(Endian endian, std::vector<T> units) {
  switch (endian) {
  case Endian::LittleEndian: return units;
  case Endian::BigEndian: std::reverse(units.begin(), units.end()); return units;
  default:
    common::internalError(
        fmt::format("orderUnits: unsupported byte order {}", common::enumName(endian)));
  }
}

struct Coder {
  std::int64_t opcodeBits;
  Supported<std::int64_t> opcodeByteSize;
  Endian endian;
  RelID addressRelID;
  std::uint64_t opcodeMask;
  // None when stored units have no bits beyond their value bits.
  std::optional<std::uint64_t> extraBitsMask;

  std::uint64_t unitBytes() const { return static_cast<std::uint64_t>(supported(opcodeByteSize)); }

  // unitWriter: one storage unit.
  void writeUnit(ByteBuilder& out, std::int64_t value) const {
    writeFixedWidth(out, unitBytes(), endian, static_cast<std::uint64_t>(value),
                    std::to_string(supported(opcodeByteSize)));
  }

  void partWriter(ByteBuilder& out, StorageSize size, std::uint64_t value) const {
    writeFixedWidth(out, size.unStorageSize, endian, value, common::show(size));
  }

  void encodeUnits(ByteBuilder& out, const ExtraBits& extras, StorageSize size,
                   std::int64_t value) const {
    const std::uint64_t units = size.unStorageSize;
    if (opcodeBits == 8 || opcodeBits == 16 || opcodeBits == 32) {
      writeFixedWidth(out, units * static_cast<std::uint64_t>(opcodeBits / 8), endian, value);
      return;
    }
    const std::int64_t fieldBits = units >= 64 ? 64 : static_cast<std::int64_t>(units) * opcodeBits;
    if (!fitsBits(value, fieldBits))
      common::internalError(fmt::format("value {} does not fit in {} unit{} of {} bits", value,
                                        units, units == 1 ? "" : "s", opcodeBits));
    if (extras && extras->size() > units)
      common::internalError(fmt::format("{} extra-bit entries for {} unit{}", extras->size(), units,
                                        units == 1 ? "" : "s"));
    // unitDigits, two's complement, padded with zero units up to the field.
    std::vector<std::int64_t> digits;
    digits.reserve(units);
    for (std::uint64_t i = 0; i < units; ++i) {
      const std::int64_t shift =
          static_cast<std::int64_t>(std::min<std::uint64_t>(i, 64)) * opcodeBits;
      std::int64_t unit = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(common::shiftRightArithmetic(value, shift)) & opcodeMask);
      if (extras && i < extras->size())
        unit |= (*extras)[i];
      digits.push_back(unit);
    }
    for (const std::int64_t unit : orderUnits(endian, std::move(digits)))
      writeUnit(out, unit);
  }

  void encodeUnit(ByteBuilder& out, const ExtraBits& extras, RelID relocation, StorageSize size,
                  std::int64_t value) const {
    if (relocation == addressRelID)
      writeFixedWidth(out, size.unStorageSize, endian, value);
    else
      encodeUnits(out, extras, size, value);
  }

  DecodedUnit decodeUnit(RelID relocation, std::string_view bytes) const {
    std::vector<std::int64_t> ordered;
    ordered.reserve(bytes.size());
    for (const char c : bytes)
      ordered.push_back(static_cast<unsigned char>(c));
    ordered = orderUnits(endian, std::move(ordered));
    const bool addressField = relocation == addressRelID;
    ExtraBits extras;
    std::vector<std::int64_t> parts;
    if (addressField || unitBytes() == 1) {
      parts = std::move(ordered);
    } else {
      extras.emplace();
      const std::size_t group = unitBytes();
      for (std::size_t start = 0; start < ordered.size(); start += group) {
        const auto first = ordered.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last =
            ordered.begin() + static_cast<std::ptrdiff_t>(std::min(start + group, ordered.size()));
        const std::uint64_t u = static_cast<std::uint64_t>(
            common::combineBytesLE(std::vector<std::int64_t>(first, last)));
        extras->push_back(extraBitsMask ? static_cast<std::int64_t>(u & *extraBitsMask) : 0);
        parts.push_back(static_cast<std::int64_t>(extraBitsMask ? u & opcodeMask : u));
      }
    }
    const std::int64_t step = addressField ? 8 : opcodeBits;
    std::uint64_t value = 0;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
      value = common::shiftLeft(value, step) | static_cast<std::uint64_t>(*part);
    return {std::move(extras), static_cast<std::int64_t>(value)};
  }
};

} // namespace

UnitCoding unitCoding(const UnitParameters& p) {
  const std::int64_t bits = p.opcodeSize.unBitSize;
  const std::uint64_t opcodeMask = widthMask(bits);
  std::optional<std::uint64_t> extraBitsMask;
  if (p.externalOpcodeSize && *p.externalOpcodeSize != p.opcodeSize)
    extraBitsMask = widthMask(p.externalOpcodeSize->unBitSize) & ~opcodeMask;
  const Coder coder{bits, p.opcodeByteSize, p.endian, p.addressRelID, opcodeMask, extraBitsMask};
  return UnitCoding{
      .partWriter = [coder](ByteBuilder& out, StorageSize size,
                            std::uint64_t value) { coder.partWriter(out, size, value); },
      .fillUnit = [coder](ByteBuilder& out,
                          std::int64_t value) { coder.encodeUnits(out, std::nullopt, {1}, value); },
      .encodeUnit =
          [coder](ByteBuilder& out, const ExtraBits& extras, RelID relocation, StorageSize size,
                  std::int64_t value) { coder.encodeUnit(out, extras, relocation, size, value); },
      .encodeUnitPrime =
          [coder](ByteBuilder& out, const ExtraBits& extras, StorageSize size, std::int64_t value) {
            coder.encodeUnits(out, extras, size, value);
          },
      .decodeUnit = [coder](RelID relocation,
                            std::string_view bytes) { return coder.decodeUnit(relocation, bytes); },
  };
}

} // namespace vornale::translator::assembler
