/*
 * Each vendor list has a writer that returns the block as a byte string and a reader that takes
 * such a block apart again. The offset list is plain 8-byte words; the others start with a count,
 * and their readers loop on it, through readList except for the formatters. Failures differ by
 * direction: a reader ends in ByteReadFailure, while a writer given a text with a NUL ends in a
 * fatal error.
 */
#include "file/dwarf/die_blocks.hpp"

#include "common/enum.hpp"
#include "common/integer.hpp"
#include "common/show.hpp"
#include "common/symbol.hpp"
#include "common/utf8.hpp"
#include "file/dwarf/leb128.hpp"

#include <string>

namespace vornale::file::dwarf {

namespace {

// Keeps the low 64 bits as a signed number, so a count of 2^63 comes out negative and the loops
// over it read no entry.
std::int64_t readCount(common::ByteReader& in) { return common::lowInt64(decodeULEB128(in)); }

// The member at the position; a position outside the enumeration fails the
// read with the enumeration's own out-of-range text.
template <typename T> T memberAt(std::int64_t position) {
  try {
    // toEnum reports a bad position with ProgramError; it is turned into the reader's own failure
    // so that it reaches callers like input that ends early, and formattersUsedFromBlock can add
    // its position to it.
    return common::toEnum<T>(position);
  } catch (const common::ProgramError& e) {
    common::ByteReader::fail(e.what());
  }
}

void appendULEB128(common::Bytes& out, std::uint64_t v) {
  out += uleb128Bytes(common::integerFromUint64(v));
}

// Reads the whole block with the reader of its list; the list is empty for a
// count of 0 or less, and bytes after the last entry are left unread.
template <typename Entry, typename F>
std::vector<Entry> readList(std::string_view block, F readEntry) {
  common::ByteReader in(block);
  const std::int64_t count = readCount(in);
  std::vector<Entry> out;
  for (std::int64_t i = 0; i < count; ++i)
    out.push_back(readEntry(in)); // each entry takes a byte at least, so the block bounds the count
  return out;
}

} // namespace

std::string readTerminatedText(common::ByteReader& in) {
  std::string bytes;
  // getWord8 fails at the end of the input, so a text without its 0x00 is a read failure and never
  // a shortened result.
  for (std::uint8_t b = in.getWord8(); b != 0; b = in.getWord8())
    bytes.push_back(static_cast<char>(b));
  // Well-formed text passes through unchanged; a lone 0xFF comes back as the three bytes of
  // U+FFFD, so such a block is not reproduced when written again.
  return common::encodeUtf8(common::decodeUtf8(bytes));
}

void appendTerminatedText(common::Bytes& out, std::string_view text, std::string_view what) {
  if (text.find('\0') != std::string_view::npos)
    common::fatalError(std::nullopt, std::string(what) + " holds a NUL character: " +
                                         common::show(std::string(text)));
  out += text;
  out.push_back('\0');
}

common::Bytes offsetListBlock(const std::vector<std::uint64_t>& offsets) {
  common::Bytes out;
  for (const auto v : offsets)
    for (int i = 0; i < 8; ++i)
      out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::vector<std::uint64_t> offsetListFromBlock(std::string_view block) {
  common::ByteReader in(block);
  std::vector<std::uint64_t> out;
  // The division rounds down: 12 bytes give one word and 7 give none, so getWord is never asked
  // for more than the block holds.
  for (std::size_t n = block.size() / 8; n > 0; --n)
    out.push_back(in.getWord(8, false));
  return out;
}

common::Bytes qualifierListBlock(const std::vector<common::options::Qualifier>& qualifiers) {
  common::Bytes out;
  appendULEB128(out, qualifiers.size());
  for (const auto q : qualifiers)
    appendULEB128(out, static_cast<std::uint64_t>(common::ordinal(q)));
  return out;
}

std::vector<common::options::Qualifier> qualifierListFromBlock(std::string_view block) {
  return readList<common::options::Qualifier>(block, [](common::ByteReader& in) {
    return memberAt<common::options::Qualifier>(common::lowInt64(decodeULEB128(in)));
  });
}

common::Bytes rtAttrListBlock(const std::vector<translator::RTAttr>& attrs) {
  common::Bytes out;
  appendULEB128(out, attrs.size());
  for (const auto& a : attrs) {
    appendTerminatedText(out, a.rtName.text(), "the name of a runtime attribute");
    appendTerminatedText(out, a.rtValue, "the value of a runtime attribute");
  }
  return out;
}

std::vector<translator::RTAttr> rtAttrListFromBlock(std::string_view block) {
  return readList<translator::RTAttr>(block, [](common::ByteReader& in) {
    const auto name = readTerminatedText(in);
    auto value = readTerminatedText(in);
    return translator::RTAttr{common::intern(name), std::move(value)};
  });
}

common::Bytes requiresListBlock(const std::vector<std::string>& names) {
  common::Bytes out;
  appendULEB128(out, names.size());
  for (const auto& n : names)
    appendTerminatedText(out, n, "a required symbol name");
  return out;
}

std::vector<std::string> requiresListFromBlock(std::string_view block) {
  return readList<std::string>(block, readTerminatedText);
}

common::Bytes formattersUsedBlock(const FormattersUsed& formatters) {
  common::Bytes out;
  appendULEB128(out, formatters.size());
  for (const auto& [name, formatter] : formatters) {
    appendTerminatedText(out, name, "the name of a formatter");
    appendULEB128(out, static_cast<std::uint64_t>(common::ordinal(formatter)));
  }
  return out;
}

FormattersUsed formattersUsedFromBlock(std::string_view block) {
  // Declared outside the try so that the handler can still ask how far it got; readList keeps its
  // reader to itself and could not supply that.
  common::ByteReader in(block);
  try {
    const std::int64_t count = readCount(in);
    FormattersUsed out;
    for (std::int64_t i = 0; i < count; ++i) {
      auto name = readTerminatedText(in);
      const auto formatter = memberAt<translator::Formatter>(common::lowInt64(decodeULEB128(in)));
      out.emplace_back(std::move(name), formatter);
    }
    return out;
  } catch (const common::ByteReadFailure& e) {
    // The position is the number of bytes consumed before the failing read. With a count of 2 and
    // the single entry printf at position 0, that is 1 + 7 + 1 = 9.
    common::ByteReader::fail("formatters-used block, byte " + std::to_string(in.bytesRead()) +
                             ": " + e.what());
  }
}

const ReferenceForm& referenceFormFor(std::uint64_t value) {
  // The limits are the first values too wide for 1, 2 and 4 bytes: 0xFF takes entry 0 and 0x100
  // entry 1. The indexes rely on referenceForms being ordered by width.
  if (value < 0x100)
    return referenceForms[0];
  if (value < 0x10000)
    return referenceForms[1];
  if (value < 0x100000000)
    return referenceForms[2];
  return referenceForms[3];
}

void noEncoderFor(const DW_AT& attribute, const DW_FORM& form) {
  common::internalError("no encoder for (" + common::show(attribute) + "," + common::show(form) +
                        ")");
}

namespace die_detail {
void refsNotAllowed() { common::internalError("DIE reference(s) where not allowed"); }
} // namespace die_detail

} // namespace vornale::file::dwarf
