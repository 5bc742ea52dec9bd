/*
 * Feeds short hex byte strings to the readers of line-number data and checks the decoded values,
 * usually along with how many bytes were consumed. Input goes from unhex into a string and then
 * into a ByteReader, which the read functions advance. Reads that depend on byte order or address
 * size go through the LineReaders that readers() selects; strings, file entries and entry formats
 * use free functions. Truncated input goes through failureOf, which turns the expected exception
 * into text. The last tests cover helpers that repeat a read, number a list or render entry
 * formats.
 */
#include "common/exception.hpp"
#include "file/dwarf/line_number_read.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;
using common::ByteReadFailure;
using test_bytes::unhex;
using translator::clang::Endian;

// The failure text of a read, and how far the reader moved.
template <typename Read> std::string failureOf(ByteReader& in, Read read) {
  // The reader is taken by reference, so a caller can check its position after the failure.
  // Exceptions other than ByteReadFailure pass through and fail the test.
  try {
    read(in);
  } catch (const ByteReadFailure& e) {
    return e.what();
  }
  return "no failure";
}

// The default address size of 4 suits tests in which only the byte order, or neither setting,
// matters.
LineReaders readers(Endian endian, std::uint64_t addressSize = 4) {
  return selectLineReaders(endian, common::StorageSize{addressSize});
}

enum class Width { Word16, Address, Word32 };

// One read with its expected result; consumed may be smaller than the number of bytes given, which
// shows that the read stops at its width.
struct FixedWidthCase {
  std::string bytes;
  Endian endian;
  std::uint64_t addressSize;
  Width width;
  std::uint64_t value;
  std::uint64_t consumed;
};

TEST(LineReaders, ReadFixedWidthValuesInTheConfiguredByteOrder) {
  // The three-byte address is the unusual width: 01 02 03 04 read little-endian with size 3 gives
  // 0x030201 and leaves the 04 unread. The ff rows check that a value with its top bit set is
  // zero-extended into 64 bits, not sign-extended.
  const FixedWidthCase cases[] = {
      {"34 12", Endian::LittleEndian, 4, Width::Word16, 0x1234, 2},
      {"34 12", Endian::BigEndian, 4, Width::Word16, 0x3412, 2},
      {"01 02 03 04", Endian::LittleEndian, 3, Width::Address, 0x030201, 3},
      {"01 02 03", Endian::BigEndian, 3, Width::Address, 0x010203, 3},
      {"ff ff", Endian::LittleEndian, 2, Width::Address, 0xffff, 2},
      {"ff ff", Endian::BigEndian, 2, Width::Address, 0xffff, 2},
      {"01 02 03 04", Endian::LittleEndian, 4, Width::Address, 0x04030201, 4},
      {"ff ff ff ff", Endian::BigEndian, 4, Width::Address, 0xffffffff, 4},
      {"00 00 00 01", Endian::LittleEndian, 4, Width::Word32, 0x01000000, 4},
      {"00 00 00 01", Endian::BigEndian, 4, Width::Word32, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = unhex(c.bytes);
    ByteReader in(bytes);
    const LineReaders r = readers(c.endian, c.addressSize);
    const std::uint64_t value = c.width == Width::Word16    ? r.readWord16(in)
                                : c.width == Width::Address ? r.readAddress(in)
                                                            : r.readWord32(in);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(in.bytesRead(), c.consumed);
  }
}

TEST(LineReaders, RefuseConfigurationsWithoutReaders) {
  // The first two rows pair an unsupported byte order with an address size accepted elsewhere, and
  // the last two do the reverse, so each refusal has a single cause.
  const std::pair<Endian, std::uint64_t> cases[] = {{Endian::PDPEndian, 4},
                                                    {Endian::UnknownEndian, 2},
                                                    {Endian::LittleEndian, 8},
                                                    {Endian::BigEndian, 1}};
  for (const auto& [endian, size] : cases)
    EXPECT_THROW(readers(endian, size), common::MyException) << size;
}

// Each read fails at the end of its input and leaves the reader where it was.
TEST(LineValueReaders, ReadCutByTheEndFailsAndConsumesNothing) {
  const LineReaders r = readers(Endian::LittleEndian);
  // The composite reads fail partway: in 61 00 01 80 the path "a" and the index 1 are complete,
  // but 80 announces a further byte that is not there. The position must still return to 0, not to
  // the start of the number that failed.
  const std::pair<std::string, std::function<void(ByteReader&)>> cases[] = {
      {"01 02", [&](ByteReader& in) { r.readWord32(in); }},
      {"01 02 03", [&](ByteReader& in) { r.readAddress(in); }},
      {"01", [&](ByteReader& in) { r.readWord16(in); }},
      {"01 02", [](ByteReader& in) { in.skip(3); }},
      {"61 62", [](ByteReader& in) { readCString(in); }},
      {"61 00 01 80", [](ByteReader& in) { readFileEntry(in); }},
      {"01", [](ByteReader& in) { readEntryFormat(in); }},
  };
  for (const auto& [hex, read] : cases) {
    SCOPED_TRACE(hex);
    const std::string bytes = unhex(hex);
    ByteReader in(bytes);
    EXPECT_EQ(failureOf(in, read), "not enough bytes");
    EXPECT_EQ(in.bytesRead(), 0u);
  }
}

TEST(LineValueReaders, SkipOfZeroOrLessConsumesNothing) {
  const std::string bytes = unhex("01 02");
  // The minimum has no positive counterpart in 64 bits, so a skip that negated its argument would
  // overflow here.
  for (const std::int64_t n :
       {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    ByteReader in(bytes);
    in.skip(n);
    EXPECT_EQ(in.bytesRead(), 0u) << n;
  }
}

TEST(LineValueReaders, CStringsEndAtTheirZeroByteAndDecodeAsUtf8) {
  // The consumed count is in input bytes, including the terminator, not in bytes of text: 2f ff 61
  // 00 consumes 4, yet yields 5 bytes because the invalid ff becomes the three-byte U+FFFD. That
  // literal is split before "a" because a is a hex digit and would otherwise extend the \xBD
  // escape.
  const struct {
    std::string bytes;
    std::string text;
    std::uint64_t consumed;
  } cases[] = {
      {"00", "", 1},
      {"61 62 00 63", "ab", 3},
      {"2f ff 61 00",
       "/\xEF\xBF\xBD"
       "a",
       4},
      {"c3 a9 00", "\xC3\xA9", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = unhex(c.bytes);
    ByteReader in(bytes);
    EXPECT_EQ(readCString(in), c.text);
    EXPECT_EQ(in.bytesRead(), c.consumed);
  }
}

TEST(LineValueReaders, CStringBytesKeepIllFormedBytes) {
  // The same ff that readCString replaces must come through unchanged here.
  const std::string bytes = unhex("2f ff 00");
  ByteReader in(bytes);
  EXPECT_EQ(readCStringBytes(in), "/\xff");
}

TEST(LineValueReaders, FileEntryKeepsLow64BitsAsSignedNumbers) {
  // The numbers are unsigned LEB128, seven bits per byte with the lowest first, so 7f is 127 and
  // not -1. Nine 80 bytes supply 63 zero bits and the following 01 sets bit 63, which gives the
  // int64 minimum; nine ff bytes and 01 set all 64 bits, which gives -1.
  const struct {
    std::string bytes;
    FileEntry entry;
  } cases[] = {
      {"61 2e 73 00 01 02 03", {"a.s", PathIndex{1}, 2, 3}},
      {"00 80 80 80 80 80 80 80 80 80 01 00 00",
       {"", PathIndex{std::numeric_limits<std::int64_t>::min()}, 0, 0}},
      {"00 7f ff ff ff ff ff ff ff ff ff 01 00", {"", PathIndex{127}, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = unhex(c.bytes);
    ByteReader in(bytes);
    EXPECT_EQ(readFileEntry(in), c.entry);
    EXPECT_TRUE(in.isEmpty());
  }
}

TEST(LineValueReaders, UntilZeroByteCollectsItemsUpToTheZeroByte) {
  const std::string empty = unhex("00 61");
  ByteReader atZero(empty);
  EXPECT_TRUE(untilZeroByte(atZero, readCString).empty());
  EXPECT_EQ(atZero.bytesRead(), 1u);

  // After "a" and "bc" the next 00 stands where an item would start, so it ends the list and is
  // consumed, leaving only 64. An empty string therefore cannot be an item of such a list.
  const std::string two = unhex("61 00 62 63 00 00 64");
  ByteReader in(two);
  EXPECT_EQ(untilZeroByte(in, readCString), (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(in.bytesRead(), 6u);
}

TEST(LineValueReaders, UntilZeroByteFailsWithoutItsZeroByte) {
  // In 61 00 the item is whole but the list's own zero byte is absent; in 61 the input ends inside
  // the item.
  for (const std::string hex : {"", "61 00", "61"}) {
    const std::string bytes = unhex(hex);
    ByteReader in(bytes);
    EXPECT_EQ(failureOf(in, [](ByteReader& r) { untilZeroByte(r, readCString); }),
              "not enough bytes")
        << hex;
  }
}

TEST(LineValueReaders, EntryFormatCodesWithoutRowsReadAsUnknown) {
  // Codes are LEB128 too: 81 40 is 1 + (0x40 << 7) = 0x2001. An unknown code must still consume
  // its bytes, or the form after it would be read from the wrong place.
  const struct {
    std::string bytes;
    EntryFormat format;
  } cases[] = {
      {"01 08", {DW_LNCT::DW_LNCT_path, DW_FORM::DW_FORM_string}},
      {"05 1e", {DW_LNCT::DW_LNCT_MD5, DW_FORM::DW_FORM_data16}},
      {"02 0f", {DW_LNCT::DW_LNCT_directory_index, DW_FORM::DW_FORM_udata}},
      {"81 40 0f", {DW_LNCT::fromCode(0x2001), DW_FORM::DW_FORM_udata}},
      {"01 02", {DW_LNCT::DW_LNCT_path, DW_FORM::fromCode(0x02)}},
      {"01 2d", {DW_LNCT::DW_LNCT_path, DW_FORM::fromCode(0x2d)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = unhex(c.bytes);
    ByteReader in(bytes);
    EXPECT_EQ(readEntryFormat(in), c.format);
    EXPECT_TRUE(in.isEmpty());
  }
  // The rows above build their unknown expectations with fromCode, so this compares with the
  // Unknown constants directly.
  const std::string vendor = unhex("81 40 2d");
  ByteReader in(vendor);
  const EntryFormat unknown = readEntryFormat(in);
  EXPECT_TRUE(unknown.content == DW_LNCT::Unknown_DW_LNCT);
  EXPECT_TRUE(unknown.form == DW_FORM::Unknown_DW_FORM);
}

TEST(LineHeaderLists, ReadCountedReadsExactlyCountItems) {
  const std::string bytes = unhex("07 08");
  // Counts of zero or less read nothing. Items are one byte wide, so the number of items is also
  // the number of bytes consumed.
  const struct {
    std::int64_t count;
    std::vector<std::uint8_t> items;
  } cases[] = {
      {0, {}}, {-1, {}}, {std::numeric_limits<std::int64_t>::min(), {}}, {1, {7}}, {2, {7, 8}}};
  for (const auto& c : cases) {
    ByteReader in(bytes);
    EXPECT_EQ(readCounted(in, c.count, readWord8), c.items) << c.count;
    EXPECT_EQ(in.bytesRead(), c.items.size()) << c.count;
  }
}

TEST(LineHeaderLists, ReadCountedFailsWhenItemsRunOut) {
  // The maximum count must fail by running out of input after two items. Reserving memory for the
  // whole count first would raise an allocation error, which failureOf does not catch.
  for (const std::int64_t count : {std::int64_t{3}, std::numeric_limits<std::int64_t>::max()}) {
    const std::string bytes = unhex("07 08");
    ByteReader in(bytes);
    EXPECT_EQ(failureOf(in, [&](ByteReader& r) { readCounted(r, count, readWord8); }),
              "not enough bytes");
  }
}

TEST(LineHeaderLists, NumberFromNumbersInListOrder) {
  EXPECT_EQ(numberFrom(1, std::vector<std::string>{"a", "b", "c"}),
            (std::vector<std::pair<std::int64_t, std::string>>{{1, "a"}, {2, "b"}, {3, "c"}}));
  EXPECT_EQ(numberFrom(0, std::vector<std::string>{"a", "b"}),
            (std::vector<std::pair<std::int64_t, std::string>>{{0, "a"}, {1, "b"}}));
  EXPECT_TRUE(numberFrom(1, std::vector<int>{}).empty());
}

TEST(LineHeaderLists, EntryFormatsRenderWithoutBlanks) {
  // Codes without a name render as the Unknown constant, so the number 0x2001 does not appear in
  // the text.
  const struct {
    std::vector<EntryFormat> formats;
    std::string text;
  } cases[] = {
      {{}, "[]"},
      {{{DW_LNCT::fromCode(0x2001), DW_FORM::DW_FORM_data16}},
       "[(Unknown_DW_LNCT,DW_FORM_data16)]"},
      {{{DW_LNCT::DW_LNCT_path, DW_FORM::DW_FORM_string},
        {DW_LNCT::DW_LNCT_MD5, DW_FORM::DW_FORM_data16}},
       "[(DW_LNCT_path,DW_FORM_string),(DW_LNCT_MD5,DW_FORM_data16)]"},
      {{{DW_LNCT::DW_LNCT_path, DW_FORM::DW_FORM_line_strp},
        {DW_LNCT::DW_LNCT_directory_index, DW_FORM::fromCode(0x2d)}},
       "[(DW_LNCT_path,DW_FORM_line_strp),(DW_LNCT_directory_index,Unknown_DW_FORM)]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(renderEntryFormats(c.formats), c.text);
}

} // namespace
} // namespace vornale::file::dwarf
