/*
 * Supplies the small reads from which the header and table readers are built. LineReaders handles
 * the numbers that depend on byte order and address size, and selectLineReaders is where that pair
 * is checked. Strings, file entries and formats have the same form in either byte order, so they
 * are plain functions. Each of those three reads consumes either its whole value or nothing.
 */
#include "common/exception.hpp"
#include "common/utf8.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/line_number_read.hpp"

#include <optional>

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;
using translator::clang::Endian;

// Runs a read that takes several steps; when one fails, the reader goes back
// to where the read began before the failure is passed on, so that a failing
// read consumes nothing.
template <typename Read> auto allOrNothing(ByteReader& in, Read read) {
  // Carries the failure out of the callback, which can only report that it has no result.
  std::optional<common::ByteReadFailure> failure;
  auto result = in.lookAhead([&](ByteReader& r) -> std::optional<decltype(read(r))> {
    try {
      return read(r);
    } catch (const common::ByteReadFailure& e) {
      failure = e;
      // An empty result makes lookAhead restore the position.
      return std::nullopt;
    }
  });
  // Thrown only after the reader has gone back; failure is set whenever result is empty.
  if (!result)
    throw *failure;
  return std::move(*result);
}

} // namespace

std::uint16_t LineReaders::readWord16(ByteReader& in) const {
  return static_cast<std::uint16_t>(in.getWord(2, bigEndian_));
}

std::uint64_t LineReaders::readAddress(ByteReader& in) const {
  // Two to four bytes, as selectLineReaders admits, widened to 64 bits.
  return in.getWord(addressBytes_, bigEndian_);
}

std::uint32_t LineReaders::readWord32(ByteReader& in) const {
  return static_cast<std::uint32_t>(in.getWord(4, bigEndian_));
}

LineReaders selectLineReaders(Endian endian, common::StorageSize fileAddressSize) {
  const std::uint64_t size = fileAddressSize.unStorageSize;
  // An enum value outside the two byte orders is refused too, instead of being taken for
  // little-endian.
  const bool knownOrder = endian == Endian::LittleEndian || endian == Endian::BigEndian;
  if (!knownOrder || size < 2 || size > 4)
    common::internalError("no .debug_line readers for " + std::string(common::enumName(endian)) +
                          " with addresses of " + std::to_string(size) + " bytes");
  return LineReaders(endian == Endian::BigEndian, static_cast<unsigned>(size));
}

// Returns the bytes before the zero and consumes the zero as well. An empty string is valid, but
// one that runs to the end of the input without a zero fails.
common::Bytes readCStringBytes(ByteReader& in) {
  auto bytes = in.lookAhead([](ByteReader& r) -> std::optional<common::Bytes> {
    common::Bytes out;
    while (!r.isEmpty()) {
      const std::uint8_t b = r.getWord8();
      if (b == 0)
        return out;
      out += static_cast<char>(b);
    }
    return std::nullopt;
  });
  if (!bytes)
    in.failShort();
  return std::move(*bytes);
}

// The bytes go through wellFormedUtf8, so callers that need them as stored use readCStringBytes.
std::string readCString(ByteReader& in) { return common::wellFormedUtf8(readCStringBytes(in)); }

FileEntry readFileEntry(ByteReader& in) {
  return allOrNothing(in, [](ByteReader& r) {
    FileEntry entry;
    entry.feFilePath = readCString(r);
    // The three numbers follow the path in this order in both versions; values of 2^63 and above
    // turn negative.
    entry.fePathIndex = PathIndex{common::lowInt64(decodeULEB128(r))};
    entry.feTimestamp = common::lowInt64(decodeULEB128(r));
    entry.feSize = common::lowInt64(decodeULEB128(r));
    return entry;
  });
}

EntryFormat readEntryFormat(ByteReader& in) {
  return allOrNothing(in, [](ByteReader& r) {
    const std::int64_t content = common::lowInt64(decodeULEB128(r));
    const std::int64_t form = common::lowInt64(decodeULEB128(r));
    // Codes without a name do not fail here; they show as Unknown_DW_LNCT or Unknown_DW_FORM in
    // the refusal text.
    return EntryFormat{DW_LNCT::fromCode(content), DW_FORM::fromCode(form)};
  });
}

// Gives [] for no formats and [(a,b),(c,d)] without spaces for two, a form that the error texts
// repeat exactly.
std::string renderEntryFormats(const std::vector<EntryFormat>& formats) {
  std::string out = "[";
  for (const EntryFormat& f : formats) {
    // Anything beyond the opening bracket means that a pair has already been written.
    if (out.size() > 1)
      out += ',';
    out += '(';
    showsPrec(out, 0, f.content);
    out += ',';
    showsPrec(out, 0, f.form);
    out += ')';
  }
  return out + "]";
}

} // namespace vornale::file::dwarf
