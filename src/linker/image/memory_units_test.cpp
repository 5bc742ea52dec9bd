/*
 * Checks how bytes held in one or several pieces become unit values, and which images are refused.
 * The first tests drive contentsToUnits directly, mostly from tables of byte order, unit size and
 * bytes, and the last goes through memoryContents with target configurations, which adds the
 * conversion to the caller's type. The order of the checks inside contentsToUnits matters here,
 * since several rows break more than one rule and expect one particular message.
 */
#include "linker/image/memory_units.hpp"

#include "linker/placement/placement_test_records.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace vornale::translator::linker {
namespace memory_units_test {
namespace {

using namespace testing;
using assembler::testing::failureOf;
using clang::Endian;
using namespace std::literals;

// Two of these orders cannot be read for units wider than one byte, so an empty image that passes
// with them shows that the order is not looked at when there are no bytes.
constexpr std::array allEndians{Endian::UnknownEndian, Endian::LittleEndian, Endian::BigEndian,
                                Endian::PDPEndian};

// Sizes 3 and 8 pass as well, because zero bytes divide evenly and the function returns before it
// asks whether the unit is readable. Size 0 is left out: it is refused even for an empty image.
TEST(ContentsToUnits, EmptyImageHasNoUnitsWhateverTheLayout) {
  for (const Endian endian : allEndians)
    for (const std::int64_t size : {1, 2, 3, 4, 8})
      EXPECT_EQ(contentsToUnits(endian, size, ""), std::vector<std::int64_t>{})
          << common::show(endian) << " " << size;
}

TEST(ContentsToUnits, CombinesBytesByOrderAndSize) {
  struct Row {
    Endian endian;
    std::int64_t size;
    std::string bytes;
    std::vector<std::int64_t> units;
  };
  // The s suffix keeps zero bytes inside a literal, so "\x80\x00\x7F"s holds three bytes where a
  // plain C string would end after the first. In little endian the bytes 34 12 give 0x34 | 0x12 <<
  // 8 = 0x1234. The FF rows expect 4294967295 rather than -1, since units are unsigned values held
  // in a wider signed type.
  const std::vector<Row> rows{
      {Endian::UnknownEndian, 1, "\x01\xFF"s, {0x01, 0xFF}},
      {Endian::PDPEndian, 1, "\x80\x00\x7F"s, {0x80, 0x00, 0x7F}},
      {Endian::LittleEndian, 2, "\x34\x12"s, {0x1234}},
      {Endian::BigEndian, 2, "\x12\x34"s, {0x1234}},
      {Endian::BigEndian, 2, "\x34\x12"s, {0x3412}},
      {Endian::LittleEndian, 4, "\x01\x02\x03\x04"s, {0x04030201}},
      {Endian::BigEndian, 4, "\x01\x02\x03\x04\xFF\xFF\xFF\xFF"s, {0x01020304, 0xFFFFFFFF}},
      {Endian::LittleEndian, 4, "\xFF\xFF\xFF\xFF"s, {4294967295}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(contentsToUnits(row.endian, row.size, row.bytes), row.units)
        << common::show(row.endian) << " " << row.size;
}

TEST(ContentsToUnits, UnitSplitBetweenPiecesReadsAsOneImage) {
  const std::string joined = "\x12\x34\x56\x78\x9A\xBC\xDE\xF0"s;
  for (const auto& [endian, size] : {std::pair{Endian::BigEndian, std::int64_t{2}},
                                     {Endian::LittleEndian, 2},
                                     {Endian::BigEndian, 4},
                                     {Endian::LittleEndian, 4}}) {
    // The pieces hold 3, 2 and 3 bytes, so cuts fall inside units at both sizes. With 2-byte
    // units, bytes 2-3 and 4-5 each span two pieces; with 4-byte units both units do. The views
    // point into joined, which has to outlive them.
    const std::array<std::string_view, 3> pieces{std::string_view(joined).substr(0, 3),
                                                 std::string_view(joined).substr(3, 2),
                                                 std::string_view(joined).substr(5)};
    EXPECT_EQ(contentsToUnits(endian, size, pieces), contentsToUnits(endian, size, joined))
        << common::show(endian) << " " << size;
  }
  // The comparison above would still pass if both readings were wrong in the same way, so this
  // split unit is checked against a fixed value: 0x12 << 8 | 0x34.
  const std::array<std::string_view, 2> split{"\x12"sv, "\x34"sv};
  EXPECT_EQ(contentsToUnits(Endian::BigEndian, 2, split), std::vector<std::int64_t>{0x1234});
}

TEST(ContentsToUnits, RefusesImagesItCannotRead) {
  struct Row {
    Endian endian;
    std::int64_t size;
    std::string bytes;
    std::string failure;
  };
  // Three bytes in an unknown order report the uneven size because that check comes before the one
  // for the byte order. Six bytes at size 3 divide evenly and so reach the unit check. Size 0 is
  // refused before the division, even with no bytes.
  const std::vector<Row> rows{
      {Endian::BigEndian, 2, "\x01\x02\x03"s, "internal error: uneven memory contents size"},
      {Endian::UnknownEndian, 2, "\x01\x02\x03"s, "internal error: uneven memory contents size"},
      {Endian::BigEndian, 3, "\x01\x02\x03\x04\x05\x06"s,
       "internal error: unsupported endian/size in placement"},
      {Endian::LittleEndian, 8, std::string(8, '\x01'),
       "internal error: unsupported endian/size in placement"},
      {Endian::PDPEndian, 2, "\x01\x02\x03\x04"s,
       "internal error: unsupported endian/size in placement"},
      {Endian::UnknownEndian, 4, "\x01\x02\x03\x04"s,
       "internal error: unsupported endian/size in placement"},
      {Endian::BigEndian, 0, "", "internal error: unsupported endian/size in placement"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(failureOf([&] { contentsToUnits(row.endian, row.size, row.bytes); }), row.failure)
        << common::show(row.endian) << " " << row.size;
}

TEST(MemoryContents, ReadsTheImageByTheTargetsUnitsInTheCallersType) {
  const auto nut =
      assembler::testing::configFor(assembler::testing::nutRecord(target::nut::CPU::Nut));
  Mem page = memoryOf("page");
  page.m_contents = "\x03\xFF\x00\x01\xFF\xFF"s;
  // Bytes 03 FF read as 0x3FF, so this target combines two bytes with the high one first. The
  // extra parentheses stop the macro from splitting the braced list at its commas.
  EXPECT_EQ((memoryContents<std::int64_t>(nut, page)),
            (std::vector<std::int64_t>{0x3FF, 1, 0xFFFF}));
  EXPECT_EQ((memoryContents<std::uint16_t>(nut, page)),
            (std::vector<std::uint16_t>{0x3FF, 1, 0xFFFF}));

  auto wide = assembler::testing::configFor(
      assembler::testing::Widths{.opcode = 32, .data = 32, .endian = Endian::BigEndian});
  // The second unit is 0x00010002; cast to 16 bits it loses the upper 1 and leaves 2.
  page.m_contents = "\xFF\xFF\xFF\xFF\x00\x01\x00\x02"s;
  EXPECT_EQ((memoryContents<std::int64_t>(wide, page)),
            (std::vector<std::int64_t>{4294967295, 0x10002}));
  // A narrower type keeps the low-order bits.
  EXPECT_EQ((memoryContents<std::uint16_t>(wide, page)),
            (std::vector<std::uint16_t>{std::numeric_limits<std::uint16_t>::max(), 2}));
}

} // namespace
} // namespace memory_units_test
} // namespace vornale::translator::linker
