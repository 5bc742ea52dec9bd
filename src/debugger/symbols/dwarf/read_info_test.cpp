// Reading the units of .debug_info with their abbreviation tables.

#include "debugger/symbols/dwarf/read.hpp"

#include "file/dwarf/die_property.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace read_info_test {
namespace {

using test_bytes::unhex;
using ::testing::ElementsAre;
using ::testing::Pair;
using translator::clang::Endian;

constexpr std::int64_t compileUnitTag = 0x11;

// Code 1: a compile unit with a name, no children.
const std::string nameTable = "01 11 00 03 08 00 00 00";
// Code 1: a compile unit with a name and children; code 2: a variable with
// a location expression.
const std::string variableTable = "01 11 01 03 08 00 00 02 34 00 02 18 00 00 00";
// DWARF 5 and DWARF 4 units of one compile unit named "a" and "b".
const std::string unit5a = "0b 00 00 00 05 00 01 04 00 00 00 00 01 61 00";
const std::string unit4b = "0a 00 00 00 04 00 00 00 00 00 04 01 62 00";

struct ErrorCase {
  std::string name;
  std::string info;
  std::string abbrev;
  std::string error; // empty: the read gives no entries
};

class ReadInfoOutcome : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReadInfoOutcome, FailsWithItsTextOrReadsNothing) {
  const auto& c = GetParam();
  const auto result =
      readInfoSections(Endian::LittleEndian, {compileUnitTag}, unhex(c.info), unhex(c.abbrev));
  if (c.error.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->entries.empty());
    EXPECT_TRUE(result->graph.isEmpty());
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInfoOutcome,
    ::testing::Values(
        ErrorCase{"EmptyInfoMalformedAbbreviations", "", "01 11", ""},
        ErrorCase{"UnitWithoutEntries", "08 00 00 00 05 00 01 04 00 00 00 00", "00", ""},
        ErrorCase{"AnyAddressSize", "08 00 00 00 05 00 01 ff 00 00 00 00", "00", ""},
        ErrorCase{"Dwarf4WithoutEntries", "07 00 00 00 04 00 00 00 00 00 04", "00", ""},
        ErrorCase{"LengthBelowHeader", "05 00 00 00 05 00 01 04 00 00 00 00", "00",
                  "the unit at offset 0 of .debug_info declares 5 bytes, fewer than its header's "
                  "8"},
        ErrorCase{"SixtyFourBitUnit", "ff ff ff ff 08 00 00 00 00 00 00 00 05 00 01 04", "00",
                  "the unit at offset 0 of .debug_info is 64-bit DWARF, which is not supported"},
        ErrorCase{"SixtyFourBitUnitAfterAGoodUnit", unit5a + " ff ff ff ff 08 00", nameTable,
                  "the unit at offset 15 of .debug_info is 64-bit DWARF, which is not "
                  "supported"},
        // The table ends after the code 1, where its tag should be.
        ErrorCase{"UnreadableTableBeforeLength", "05 00 00 00 05 00 01 04 00 00 00 00", "01",
                  "not enough bytes at offset 1 of .debug_abbrev"},
        ErrorCase{"TableOffsetPastTheEnd", "08 00 00 00 05 00 01 04 05 00 00 00", "00",
                  "not enough bytes at offset 5 of .debug_abbrev"},
        ErrorCase{"Version3", "00 00 00 00 03 00", "00",
                  "only supports reading DWARF 4 and 5 (.debug_info uses 3)"},
        ErrorCase{"Version2AfterAGoodUnit", unit5a + " 00 00 00 00 02 00", nameTable,
                  "only supports reading DWARF 4 and 5 (.debug_info uses 2)"},
        ErrorCase{"TypeUnit", "08 00 00 00 05 00 02 04 00 00 00 00", "00",
                  "only support reading complete compilation unit, (.debug_info uses DW_UT_type)"},
        ErrorCase{"UnitType0", "08 00 00 00 05 00 00 04 00 00 00 00", "00",
                  "only support reading complete compilation unit, (.debug_info uses "
                  "Unknown_DW_UT)"},
        ErrorCase{"UnitType0x80", "08 00 00 00 05 00 80 04 00 00 00 00", "00",
                  "only support reading complete compilation unit, (.debug_info uses "
                  "Unknown_DW_UT)"},
        ErrorCase{"SectionEndsInsideTheUnit", "10 00 00 00 05 00 01 04 00 00 00 00 00", "00",
                  "the unit at offset 0 of .debug_info runs 7 bytes past the end of the section"},
        ErrorCase{"TwoBytesAfterAGoodUnit", unit5a + " 00 00", nameTable,
                  "not enough bytes at offset 15 of .debug_info"},
        ErrorCase{"HeaderCutShort", "08 00 00 00 05", "00",
                  "not enough bytes at offset 4 of .debug_info"},
        // Truncations inside a unit give the section offset of the read that
        // ran out: the name's missing terminator at 14, or at 15 + 14 in
        // the second unit.
        ErrorCase{"NameWithoutTerminator", "0a 00 00 00 05 00 01 04 00 00 00 00 01 61", nameTable,
                  "not enough bytes at offset 14 of .debug_info"},
        ErrorCase{"NameWithoutTerminatorInTheSecondUnit",
                  unit5a + " 0a 00 00 00 05 00 01 04 00 00 00 00 01 62", nameTable,
                  "not enough bytes at offset 29 of .debug_info"},
        // A variable's location block of 5 bytes at 17 has 1.
        ErrorCase{"LocationBlockCutShort", "0e 00 00 00 05 00 01 04 00 00 00 00 01 61 00 02 05 50",
                  variableTable, "not enough bytes at offset 17 of .debug_info"},
        // The block is whole, but its DW_OP_const2u at 17 has one operand
        // byte of two, at 18.
        ErrorCase{"ExpressionCutShortInsideItsBlock",
                  "0f 00 00 00 05 00 01 04 00 00 00 00 01 61 00 02 02 0a 01", variableTable,
                  "not enough bytes at offset 18 of .debug_info"},
        ErrorCase{"UndeclaredCode", "09 00 00 00 05 00 01 04 00 00 00 00 02", nameTable,
                  "unable to lookup up abbreviation 2"},
        // A tag the decoder has no table for comes from the file: an error
        // result, not an internal error.
        ErrorCase{"TagWithoutDecoder", "0a 00 00 00 05 00 01 04 00 00 00 00 01 00",
                  "01 7f 00 03 08 00 00 00", "no accessors for DWARF tag: Unknown_DW_TAG"}),
    [](const auto& info) { return info.param.name; });

// The names of the graph's entries by node number.
std::vector<std::pair<common::Node, std::optional<std::string>>> names(const DIEGraph& graph) {
  std::vector<std::pair<common::Node, std::optional<std::string>>> out;
  for (const auto& [n, entry] : graph.labNodes())
    out.emplace_back(n, name(entry));
  return out;
}

TEST(ReadInfoSections, ReadsDwarf4ThenDwarf5WithOneSharedTable) {
  const auto result = readInfoSections(Endian::LittleEndian, {compileUnitTag},
                                       unhex(unit4b + " " + unit5a), unhex(nameTable));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(names(result->graph), ElementsAre(Pair(0, "b"), Pair(1, "a")));
  ASSERT_TRUE(result->entries.contains(compileUnitTag));
  EXPECT_THAT(result->entries.at(compileUnitTag),
              ElementsAre(Pair(0, ::testing::_), Pair(1, ::testing::_)));
}

TEST(ReadInfoSections, ReadsBigEndianHeaders) {
  const auto result =
      readInfoSections(Endian::BigEndian, {}, unhex("00 00 00 0b 00 05 01 04 00 00 00 00 01 61 00"),
                       unhex(nameTable));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(names(result->graph), ElementsAre(Pair(0, "a")));
  EXPECT_TRUE(result->entries.empty());
}

TEST(ReadInfoSections, DecodesACodeDeclaredTwiceWithTheLaterDeclaration) {
  // Code 1 as a compile unit, then again as a base type.
  const auto result = readInfoSections(Endian::LittleEndian, {}, unhex(unit5a),
                                       unhex("01 11 00 03 08 00 00 01 24 00 03 08 00 00 00"));
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->graph.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<DIE_BaseType>(*result->graph.label(0)));
}

TEST(ReadInfoSections, ResolvesReferencesByOffsetsWithinTheirUnit) {
  // Codes 1 to 3: a compile unit with children and a name, a base type with
  // a name, a typedef with a 4-byte reference.
  const std::string table = "01 11 01 03 08 00 00 02 24 00 03 08 00 00 03 16 00 49 13 00 00 00";
  // The second unit starts at offset 16; its base type is at unit offset 15
  // and its typedef refers to it.
  const std::string second =
      "14 00 00 00 05 00 01 04 00 00 00 00 01 75 00 02 69 00 03 0f 00 00 00 00";
  const auto result = readInfoSections(
      Endian::LittleEndian, {0x16},
      unhex("0c 00 00 00 05 00 01 04 00 00 00 00 01 61 00 00 " + second), unhex(table));
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto& graph = result->graph;
  ASSERT_EQ(graph.size(), 4U);
  const auto* typedefEntry = std::get_if<DIE_Typedef<RefDIE>>(graph.label(3));
  ASSERT_NE(typedefEntry, nullptr);
  EXPECT_EQ(typedefEntry->_typedef_ref_type, RefDIE{2});
  EXPECT_THAT(childrenOf(1, graph), ElementsAre(2, 3));
  EXPECT_THAT(result->entries.at(0x16), ElementsAre(Pair(3, ::testing::_)));
}

} // namespace
} // namespace read_info_test
} // namespace vornale::file::dwarf
