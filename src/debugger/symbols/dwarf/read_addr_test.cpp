// Reading the address tables of .debug_addr.

#include "debugger/symbols/dwarf/read.hpp"

#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace {

using test_bytes::unhex;
using translator::clang::Endian;

// Keeps the number as it is, so the expected tables can list plain numbers; a conversion that
// changed it would have to be repeated in each case.
debugger::FullAddress codeAddress(std::uint64_t n) {
  return {debugger::Address{n}, debugger::MemoryKind::Code, std::nullopt};
}

// The tables as key -> (upper bound, address numbers).
using Tables = std::map<std::uint64_t, std::pair<std::int64_t, std::vector<std::uint64_t>>>;

// One section given as hex bytes, with either the tables it must yield or the message it must fail
// with, never both.
struct AddrCase {
  std::string name;
  Endian endian;
  std::string bytes;
  std::optional<Tables> tables; // or the error below
  std::string error;
};

class ReadDebugAddr : public ::testing::TestWithParam<AddrCase> {};

TEST_P(ReadDebugAddr, ReadsContributionsOrFails) {
  const auto& c = GetParam();
  const auto result = readDebugAddr(c.endian, codeAddress, unhex(c.bytes));
  // Absent tables mark a case that must fail. An empty map is a different expectation: a
  // successful read that finds nothing.
  if (!c.tables) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  Tables got;
  for (const auto& [key, table] : *result) {
    // The expected form has no room for the lower bound, so it is checked here for each table.
    EXPECT_EQ(table.lower, 0);
    std::vector<std::uint64_t> numbers;
    for (const auto& a : table.addresses)
      numbers.push_back(a._address._unAddress);
    got[key] = {table.upper, numbers};
  }
  // Comparing whole maps also catches a table too many or one filed under a wrong offset.
  EXPECT_EQ(got, *c.tables);
}

// Six zero bytes are a length of 0 and a version of 0. The length is not judged before the
// version, so the version is what gets reported.
const std::string versionZero = "only supports reading DWARF 5 (.debug_addr uses 0)";

// In TwoContributions the first length is 12: less 4 header bytes, that is two entries from offset
// 8. The second contribution starts at 16 with length 4, which leaves no entries, so key 24 has
// the upper bound -1. LengthNotAMultiple has 13 - 4 = 9 bytes, and 9 / 4 still gives two.
// Segmented also has the address size 2, yet the selector is reported, which pins the order of the
// checks. In EntriesPastTheEnd the entry at 8 is read and the one at 12 is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDebugAddr,
    ::testing::Values(
        AddrCase{"Empty", Endian::LittleEndian, "", Tables{}, ""},
        AddrCase{"EmptyWithoutByteOrder", Endian::UnknownEndian, "", Tables{}, ""},
        AddrCase{"TwoContributions", Endian::LittleEndian,
                 "0c 00 00 00 05 00 04 00 01 00 00 00 02 00 00 00 04 00 00 00 05 00 04 00",
                 Tables{{8, {1, {1, 2}}}, {24, {-1, {}}}}, ""},
        AddrCase{"AllBitsZeroExtended", Endian::LittleEndian, "08 00 00 00 05 00 04 00 ff ff ff ff",
                 Tables{{8, {0, {4294967295}}}}, ""},
        AddrCase{"EightByteLittleEndian", Endian::LittleEndian,
                 "0c 00 00 00 05 00 08 00 01 00 00 00 00 00 00 00", Tables{{8, {0, {1}}}}, ""},
        AddrCase{"EightByteBigEndian", Endian::BigEndian,
                 "00 00 00 0c 00 05 08 00 00 00 00 00 00 00 00 01", Tables{{8, {0, {1}}}}, ""},
        // The thirteenth byte is not skipped: the next contribution starts at it.
        AddrCase{"LengthNotAMultiple", Endian::LittleEndian,
                 "0d 00 00 00 05 00 04 00 01 00 00 00 02 00 00 00 04 00 00 00 05 00 04 00",
                 Tables{{8, {1, {1, 2}}}, {24, {-1, {}}}}, ""},
        AddrCase{"Version4", Endian::LittleEndian, "08 00 00 00 04 00 04 00", std::nullopt,
                 "only supports reading DWARF 5 (.debug_addr uses 4)"},
        AddrCase{"Segmented", Endian::LittleEndian, "08 00 00 00 05 00 02 01", std::nullopt,
                 "no support for segmented .debug_addr sections"},
        AddrCase{"AddressSize2", Endian::LittleEndian, "08 00 00 00 05 00 02 00", std::nullopt,
                 "unexpected address size in .debug_addr: 2"},
        // The count wraps around; the entries run until the bytes do.
        AddrCase{"LengthBelowHeader", Endian::LittleEndian, "02 00 00 00 05 00 04 00 01 00 00 00",
                 std::nullopt, "not enough bytes at offset 12 of .debug_addr"},
        AddrCase{"EntriesPastTheEnd", Endian::LittleEndian, "0c 00 00 00 05 00 04 00 01 00 00 00",
                 std::nullopt, "not enough bytes at offset 12 of .debug_addr"},
        AddrCase{"OneZero", Endian::LittleEndian, "00", std::nullopt,
                 "not enough bytes at offset 0 of .debug_addr"},
        // The length is read; the version has one byte of its two.
        AddrCase{"FiveZeros", Endian::LittleEndian, "00 00 00 00 00", std::nullopt,
                 "not enough bytes at offset 4 of .debug_addr"},
        AddrCase{"SixZeros", Endian::LittleEndian, "00 00 00 00 00 00", std::nullopt, versionZero},
        AddrCase{"PaddingAfterAContribution", Endian::LittleEndian,
                 "04 00 00 00 05 00 04 00 00 00 00", std::nullopt,
                 "not enough bytes at offset 8 of .debug_addr"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vornale::file::dwarf
