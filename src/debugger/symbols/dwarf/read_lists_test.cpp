// Reading the list tables of .debug_rnglists and .debug_loclists.

#include "debugger/symbols/dwarf/read.hpp"

#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {
namespace read_lists_test {
namespace {

using debugger::FullAddress;
using debugger::MemoryKind;
using test_bytes::unhex;
using translator::clang::Endian;

// Builds a code address without a bank; the expected ranges compare memory kind and bank as well
// as the number.
FullAddress code(std::uint64_t n) { return {debugger::Address{n}, MemoryKind::Code, std::nullopt}; }

// ---------------------------------------------------------------------------
// The framing of list tables, the same in both sections

// The number of lists of each table; every list of these sections is empty.
using ListCounts = std::map<std::uint64_t, std::size_t>;

// One section image in hex, given to both the range and the location reader. When lists is set the
// read must succeed and error is unused; when it is nullopt the read must fail with exactly the
// error text.
struct FramingCase {
  std::string name;
  Endian endian;
  std::string bytes;
  std::optional<ListCounts> lists; // or the error below, "%s" standing for the quoted name
  std::string error;
};

// "%s" stands for the quoted section name, ".debug_xxx" for the name as it is.
std::string withName(std::string text, std::string_view sectionName) {
  // At most one of each placeholder is replaced, and a text with neither comes back unchanged. The
  // 10 below is the length of ".debug_xxx".
  if (const auto at = text.find("%s"); at != std::string::npos)
    text.replace(at, 2, "\"" + std::string(sectionName) + "\"");
  if (const auto at = text.find(".debug_xxx"); at != std::string::npos)
    text.replace(at, 10, sectionName);
  return text;
}

template <typename Entry>
void expectFraming(const FramingCase& c, std::string_view sectionName,
                   const std::expected<ListTables<Entry>, std::string>& result) {
  if (!c.lists) {
    // ASSERT leaves this function before error() is called on a result that holds a value, which
    // would be undefined.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), withName(c.error, sectionName));
    return;
  }
  // The streamed message is evaluated only when the assertion fails, so a successful result is
  // never asked for its error.
  ASSERT_TRUE(result.has_value()) << result.error();
  ListCounts got;
  for (const auto& [base, lists] : *result) {
    // The key is the list base, the section offset just behind a table's 12-byte header, and not
    // the start of the table: a first table has base 12.
    got[base] = lists.size();
    for (const auto& list : lists)
      EXPECT_TRUE(list.empty());
  }
  EXPECT_EQ(got, *c.lists);
}

// Two tests share these cases, so both readers must agree on the framing down to the error text,
// apart from the section name.
class ListFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(ListFraming, RangeListsReadTablesOrFail) {
  const auto& c = GetParam();
  // No units and no address tables are needed, because the lists that are read here hold nothing
  // but their end byte and look no address up.
  expectFraming(c, ".debug_rnglists", readDebugRangeList(c.endian, unhex(c.bytes), {}, {}));
}

TEST_P(ListFraming, LocationListsReadTablesOrFail) {
  const auto& c = GetParam();
  expectFraming(c, ".debug_loclists", readDebugLocationList(c.endian, unhex(c.bytes), {}, {}));
}

// The length 8 counts what follows its own 4 bytes: version 5 in two bytes, address size 4,
// segment selector size 0 and an offset count of 0 in four. The table thus takes 12 bytes, and a
// second one behind it has its list base at 12 + 12 = 24.
const std::string emptyTable = "08 00 00 00 05 00 04 00 00 00 00 00";
// Zero padding behind a table is taken for another table: its length reads as 0, and the next two
// bytes give version 0.
const std::string versionZero = "only supports reading DWARF 5 (%s uses 0)";

// Declared and reached sizes are both counted from behind the length field. In
// ListsEndBeforeDeclaredEnd offset 4 from base 12 puts the list at 16; its one byte ends at 17,
// and 17 - 4 = 13 misses the declared 16. Two cases break two rules at once and so fix the order
// of the checks: a segment size of 1 is reported before address size 2, and a count that is cut
// short is reported before address size 2, so the address size is judged after the whole header
// has been read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFraming,
    ::testing::Values(
        FramingCase{"Empty", Endian::LittleEndian, "", ListCounts{}, ""},
        FramingCase{"EmptyWithoutByteOrder", Endian::UnknownEndian, "", ListCounts{}, ""},
        FramingCase{"TableWithoutOffsets", Endian::LittleEndian, emptyTable, ListCounts{{12, 0}},
                    ""},
        // The second table starts where the first ends.
        FramingCase{"TwoTables", Endian::LittleEndian, emptyTable + " " + emptyTable,
                    ListCounts{{12, 0}, {24, 0}}, ""},
        FramingCase{"BigEndian", Endian::BigEndian,
                    "00 00 00 0d 00 05 04 00 00 00 00 01 00 00 00 04 00", ListCounts{{12, 1}}, ""},
        FramingCase{
            "UnreferencedBytes", Endian::LittleEndian,
            "0c 00 00 00 05 00 04 00 00 00 00 00 00 00 00 00", std::nullopt,
            "the table at offset 0 of .debug_xxx declares 12 bytes, but its lists end after 8"},
        FramingCase{"Version4", Endian::LittleEndian, "08 00 00 00 04 00 04 00 00 00 00 00",
                    std::nullopt, "only supports reading DWARF 5 (%s uses 4)"},
        FramingCase{"SegmentedBeforeAddressSize", Endian::LittleEndian,
                    "08 00 00 00 05 00 02 01 00 00 00 00", std::nullopt,
                    "no support for segmented %s sections"},
        FramingCase{"AddressSize2", Endian::LittleEndian, "08 00 00 00 05 00 02 00 00 00 00 00",
                    std::nullopt, "unexpected address size in %s: 2"},
        FramingCase{"AddressSize2EndsInCount", Endian::LittleEndian,
                    "08 00 00 00 05 00 02 00 00 00", std::nullopt,
                    "not enough bytes at offset 8 of .debug_xxx"},
        FramingCase{"TwoStrayBytes", Endian::LittleEndian, emptyTable + " 00 00", std::nullopt,
                    "not enough bytes at offset 12 of .debug_xxx"},
        // The second table's length is read; its version has one byte of two.
        FramingCase{"FiveZeroBytes", Endian::LittleEndian, emptyTable + " 00 00 00 00 00",
                    std::nullopt, "not enough bytes at offset 16 of .debug_xxx"},
        FramingCase{"SixZeroBytes", Endian::LittleEndian, emptyTable + " 00 00 00 00 00 00",
                    std::nullopt, versionZero},
        FramingCase{"SectionEndsInOffsets", Endian::LittleEndian,
                    "10 00 00 00 05 00 04 00 02 00 00 00 08 00 00 00 09", std::nullopt,
                    "not enough bytes at offset 16 of .debug_xxx"},
        // Under address size 8 the offsets still have 4 bytes: 8 and 9 from
        // the list base name the lists at the array end and one byte after
        // it, which ends the table at its declared end.
        FramingCase{"AddressSize8WithFourByteOffsets", Endian::LittleEndian,
                    "12 00 00 00 05 00 08 00 02 00 00 00 08 00 00 00 09 00 00 00 00 00",
                    ListCounts{{12, 2}}, ""},
        FramingCase{"AddressSize8BigEndian", Endian::BigEndian,
                    "00 00 00 0d 00 05 08 00 00 00 00 01 00 00 00 04 00", ListCounts{{12, 1}}, ""},
        FramingCase{"SixtyFourBitTable", Endian::LittleEndian,
                    "ff ff ff ff 0c 00 00 00 00 00 00 00 05 00 08 00 00 00 00 00", std::nullopt,
                    "the table at offset 0 of .debug_xxx is 64-bit DWARF, which is not supported"},
        // Offset 0 points into the array: that list is read at the array end.
        FramingCase{"OffsetIntoArray", Endian::LittleEndian,
                    "12 00 00 00 05 00 04 00 02 00 00 00 00 00 00 00 09 00 00 00 00 00",
                    ListCounts{{12, 2}}, ""},
        FramingCase{
            "ListsEndBeforeDeclaredEnd", Endian::LittleEndian,
            "10 00 00 00 05 00 04 00 01 00 00 00 04 00 00 00 00 00 00 00", std::nullopt,
            "the table at offset 0 of .debug_xxx declares 16 bytes, but its lists end after 13"},
        FramingCase{
            "ListsRunPastDeclaredEnd", Endian::LittleEndian,
            "0c 00 00 00 05 00 04 00 01 00 00 00 04 00 00 00 00", std::nullopt,
            "the table at offset 0 of .debug_xxx declares 12 bytes, but its lists end after 13"},
        // The list at 60 bytes past the array end (16) is beyond the section.
        FramingCase{"OffsetPastSection", Endian::LittleEndian,
                    "0d 00 00 00 05 00 04 00 01 00 00 00 40 00 00 00 00", std::nullopt,
                    "not enough bytes at offset 16 of .debug_xxx"},
        // The list starts at the section's end, where its first kind byte is.
        FramingCase{"OffsetAtSectionEnd", Endian::LittleEndian,
                    "0d 00 00 00 05 00 04 00 01 00 00 00 05 00 00 00 00", std::nullopt,
                    "not enough bytes at offset 17 of .debug_xxx"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The lists: base addresses, offset pairs and their failures

XDIE<RefDIE> unit(std::optional<std::uint64_t> listBase, std::optional<std::uint64_t> addrBase) {
  // Only the three base attributes matter to the list readers' cases; the rest of the entry keeps
  // its defaults.
  DIE_CompileUnit<RefDIE> u;
  // Both sections get the same list base, so that one unit serves the range and the location test
  // of a case.
  u._cu_rnglists_base = listBase;
  u._cu_loclists_base = listBase;
  // The key of the address table in which the indexes of base-address entries are looked up;
  // nullopt leaves the unit without a table.
  u._cu_addr_base = addrBase;
  return u;
}

// The units of most cases: one that names list base 12 and address table 8.
const CompileUnitEntries unitAt12{{1, unit(12, 8)}};

// Under key 8: the first index, the last index (inclusive) and the addresses. Index 0 is the one
// valid index here and gives 0x100.
const AddressTables oneAddress{{8, {0, 0, {code(0x100)}}}};
// Indexes 0 and 1 are valid and give 0x100 and 0x200; index 2 is the first one past the bound.
const AddressTables twoAddresses{{8, {0, 1, {code(0x100), code(0x200)}}}};

// A section of one table whose one offset names the list at the array end.
std::string oneList(const std::string& list) {
  static const char digits[] = "0123456789abcdef";
  // The 12 covers version, address size, segment size, offset count and the single offset. The
  // list "01 05 00" has 3 bytes, which makes a length of 15, written "0f".
  const std::size_t length = 12 + unhex(list).size();
  // Two hex digits fill just the low byte of the length, so a list may have at most 243 bytes; a
  // longer one would get a wrong length. The offset 4 counts from base 12 and puts the list at 16,
  // the position from which the offsets in the expected errors are counted.
  return std::string{digits[length / 16 % 16], digits[length % 16]} +
         " 00 00 00 05 00 04 00 01 00 00 00 04 00 00 00 " + list;
}

// One list, read once as a range list and once as a location list. The two share the encoding of
// base addresses and offset pairs, and differ in the expression behind a pair and in their error
// texts.
struct ListCase {
  std::string name;
  CompileUnitEntries units;
  AddressTables tables;
  // List bytes; "E" stands for what follows an offset pair's offsets: nothing
  // in a range list, the expression DW_OP_reg0 in a location list.
  std::string list;
  // Expected start and end of each entry in list order. An empty vector means a list without
  // entries, whereas nullopt means that the read fails with the two errors below.
  std::optional<std::vector<std::pair<FullAddress, FullAddress>>> ranges;
  std::string rangeError;
  std::string locationError;
};

// Puts the expression in place of each "E" in a list of hex bytes. "04 10 20 E 00" becomes "04 10
// 20 01 50 00" with the expression "01 50" and "04 10 20 00" with an empty one.
std::string expand(const std::string& list, const std::string& expression) {
  std::string out;
  std::size_t at = 0;
  while (at < list.size()) {
    // Behind the last byte find gives npos; the minimum turns it into the end of the string, and
    // the step to next + 1 then ends the loop.
    const std::size_t next = std::min(list.find(' ', at), list.size());
    const std::string byte = list.substr(at, next - at);
    const std::string piece = byte == "E" ? expression : byte;
    // An empty expression adds neither bytes nor a separator, so no double space is left in the
    // text.
    if (!piece.empty())
      out += (out.empty() ? "" : " ") + piece;
    at = next + 1;
  }
  return out;
}

// The one list of the case's section is read with the entries that
// toEntry makes of the case's ranges, or fails with the error.
template <typename Entry, typename ToEntry>
void expectList(const ListCase& c, const std::string& error,
                const std::expected<ListTables<Entry>, std::string>& result,
                const ToEntry& toEntry) {
  if (!c.ranges) {
    // The assertion returns early on an unexpected success, before error() is used.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), error);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  std::vector<Entry> expected;
  for (const auto& [start, end] : *c.ranges)
    expected.push_back(toEntry(start, end));
  // The whole map is compared: one table at base 12 that holds one list. For EndOfListOnly that
  // list is empty but still present.
  EXPECT_EQ(*result, (ListTables<Entry>{{12, {expected}}}));
}

// Runs each case through both list readers, with the units and address tables that the case brings
// along.
class ListEntries : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListEntries, RangeListReadsItsRanges) {
  const auto& c = GetParam();
  // A range list has nothing behind a pair's two offsets, so "E" vanishes.
  const std::string bytes = unhex(oneList(expand(c.list, "")));
  expectList(c, c.rangeError, readDebugRangeList(Endian::LittleEndian, bytes, c.units, c.tables),
             [](const FullAddress& start, const FullAddress& end) {
               return Range{start, end};
             });
}

TEST_P(ListEntries, LocationListReadsItsEntries) {
  const auto& c = GetParam();
  // In a location list the pair is followed by an expression: 01 is its length in bytes and 50 the
  // opcode DW_OP_reg0.
  const std::string bytes = unhex(oneList(expand(c.list, "01 50")));
  // The decoded form of "01 50", expected in each entry because expand writes the same bytes for
  // every "E".
  const XDwarfExpr<RefDIE> reg0{{op<RefDIE>(OpKind::DW_OP_reg0)}};
  expectList(c, c.locationError,
             readDebugLocationList(Endian::LittleEndian, bytes, c.units, c.tables),
             [&reg0](const FullAddress& start, const FullAddress& end) {
               return LocationListEntry{start, end, reg0};
             });
}

using Ranges = std::vector<std::pair<FullAddress, FullAddress>>;

// Expected where no unit names list base 12: without a unit there is no address table, so even the
// lookup itself has nowhere to go. The message gives the index from the list, 5.
const std::string noBaseLookup5Range = "cannot look up address from .debug_rnglists with index 5";
const std::string noBaseLookup5Location =
    "cannot look up address from .debug_loclists with index 5";

// In OnePair "01 00" makes address 0 of the table, 0x100, the base, and "04 10 20" adds 0x10 and
// 0x20 to it. OffsetWraps encodes 2^64 - 8 in ten LEB128 bytes, so base 0x10 yields 0x8, while the
// end offset 2 yields 0x12. IndexBeyond64Bits has 5 in its first byte and a 1 shifted by 70 bits
// in its eleventh: 2^70 + 5, too large for a 64-bit integer. An offset pair before any base
// address fails in both sections, but the range reader reports it as an unhandled tag and the
// location reader as a missing base.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListEntries,
    ::testing::Values(
        ListCase{"EndOfListOnly", {}, {}, "00", Ranges{}, "", ""},
        ListCase{"OnePair", unitAt12, oneAddress, "01 00 04 10 20 E 00",
                 Ranges{{code(0x110), code(0x120)}}, "", ""},
        // The memory kind and the bank come from the base address; offsets wrap.
        ListCase{"OffsetWraps",
                 unitAt12,
                 {{8, {0, 0, {{debugger::Address{0x10}, MemoryKind::Data, debugger::Bank{3}}}}}},
                 "01 00 04 f8 ff ff ff ff ff ff ff ff 01 02 E 00",
                 Ranges{{{debugger::Address{0x8}, MemoryKind::Data, debugger::Bank{3}},
                         {debugger::Address{0x12}, MemoryKind::Data, debugger::Bank{3}}}},
                 "",
                 ""},
        ListCase{"IndexAtUpperBound", unitAt12, twoAddresses, "01 01 04 00 01 E 00",
                 Ranges{{code(0x200), code(0x201)}}, "", ""},
        ListCase{"IndexPastUpperBound", unitAt12, twoAddresses, "01 02 00", std::nullopt,
                 "cannot look up address from .debug_rnglists with index 2",
                 "cannot look up address from .debug_loclists with index 2"},
        // The message names the whole index, beyond 64 bits too.
        ListCase{"IndexBeyond64Bits", unitAt12, twoAddresses,
                 "01 85 80 80 80 80 80 80 80 80 80 01 00", std::nullopt,
                 "cannot look up address from .debug_rnglists with index 1180591620717411303429",
                 "cannot look up address from .debug_loclists with index 1180591620717411303429"},
        ListCase{"SecondBaseForLaterPairs", unitAt12, twoAddresses,
                 "01 00 04 01 02 E 01 01 04 03 04 E 00",
                 Ranges{{code(0x101), code(0x102)}, {code(0x203), code(0x204)}}, "", ""},
        // Another kind of entry in the unit list names nothing.
        ListCase{"FirstUnitOfABaseWins",
                 {{1, DIE_BaseType{}}, {2, unit(12, 8)}, {3, unit(12, 20)}},
                 {{8, {0, 0, {code(0x100)}}}, {20, {0, 0, {code(0x900)}}}},
                 "01 00 04 00 01 E 00",
                 Ranges{{code(0x100), code(0x101)}},
                 "",
                 ""},
        ListCase{"NoUnitNamesTheBase",
                 {},
                 oneAddress,
                 "01 05 00",
                 std::nullopt,
                 noBaseLookup5Range,
                 noBaseLookup5Location},
        ListCase{"UnitOfAnotherBase",
                 {{1, unit(40, 8)}},
                 oneAddress,
                 "01 05 00",
                 std::nullopt,
                 noBaseLookup5Range,
                 noBaseLookup5Location},
        ListCase{"UnitWithoutAddressTableKey",
                 {{1, unit(12, std::nullopt)}},
                 oneAddress,
                 "01 00 00",
                 std::nullopt,
                 "cannot look up address from .debug_rnglists with index 0",
                 "cannot look up address from .debug_loclists with index 0"},
        ListCase{"NoAddressTableUnderTheKey",
                 {{1, unit(12, 30)}},
                 oneAddress,
                 "01 00 00",
                 std::nullopt,
                 "cannot look up address from .debug_rnglists with index 0",
                 "cannot look up address from .debug_loclists with index 0"},
        ListCase{"PairWithoutBase", unitAt12, oneAddress, "04 00 01 E 00", std::nullopt,
                 "unhandled RLE tag: 4", "no valid base address with DW_LLE_offset_pair"},
        ListCase{"StartxEndx", unitAt12, oneAddress, "02 00 01 00", std::nullopt,
                 "unhandled RLE tag: 2", "unhandled LLE tag: 2"},
        ListCase{"Kind7", unitAt12, oneAddress, "07 00 01 00", std::nullopt, "unhandled RLE tag: 7",
                 "unhandled LLE tag: 7"},
        ListCase{"Kind8", unitAt12, oneAddress, "08 00 01 00", std::nullopt, "unhandled RLE tag: 8",
                 "unhandled LLE tag: 8"},
        // The list starts at 16; the kind after its pair is missing at 21,
        // or at 23 behind the expression.
        ListCase{"LastListWithoutEnd", unitAt12, oneAddress, "01 00 04 10 20 E", std::nullopt,
                 "not enough bytes at offset 21 of .debug_rnglists",
                 "not enough bytes at offset 23 of .debug_loclists"},
        ListCase{"PairCutShort", unitAt12, oneAddress, "01 00 04 10", std::nullopt,
                 "not enough bytes at offset 20 of .debug_rnglists",
                 "not enough bytes at offset 20 of .debug_loclists"}),
    [](const auto& info) { return info.param.name; });

// Compares the full result where the framing cases compare counts: an offset of 0 still gives one
// list, an empty one, under base 12.
TEST(RangeLists, OffsetZeroReadsTheListAtTheArrayEnd) {
  const auto result = readDebugRangeList(
      Endian::LittleEndian, unhex("0d 00 00 00 05 00 04 00 01 00 00 00 00 00 00 00 00"), {}, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, (ListTables<Range>{{12, {{}}}}));
}

// ---------------------------------------------------------------------------
// Location expressions

// The one list of a section that holds one table of one list.
std::vector<LocationListEntry>
onlyList(const std::expected<ListTables<LocationListEntry>, std::string>& result) {
  // EXPECT is used because ASSERT cannot return from a function that yields a value.
  EXPECT_TRUE(result.has_value()) << result.error();
  // Any other shape gives an empty list. A caller must therefore assert the size before it indexes
  // an entry, which also reports the wrong shape.
  if (!result || result->size() != 1 || result->begin()->second.size() != 1)
    return {};
  return result->begin()->second.front();
}

// The length, the version and the offsets are big-endian here as well. Read in the other order,
// the operand bytes "01 02" would give 0x0201.
TEST(LocationLists, ExpressionOperandsFollowTheByteOrder) {
  // DW_OP_const2u 0x0102 in big-endian order.
  const auto list = onlyList(readDebugLocationList(
      Endian::BigEndian,
      unhex("00 00 00 16 00 05 04 00 00 00 00 01 00 00 00 04 01 00 04 00 01 03 0a 01 02 00"),
      unitAt12, oneAddress));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].lle_expr,
            (XDwarfExpr<RefDIE>{{op<RefDIE>(OpKind::DW_OP_const2u, OpU64{0x0102})}}));
}

// The first pair covers 0 to 1 with the 5-byte expression "99 20 00 00 00", the second 1 to 2 with
// DW_OP_reg0. The reference spoils only its own entry: the error is stored in place of the
// expression.
TEST(LocationLists, ExpressionNamingAnEntryReadsAsAnError) {
  // DW_OP_call4 naming the entry at offset 0x20.
  const auto list = onlyList(readDebugLocationList(
      Endian::LittleEndian, unhex(oneList("01 00 04 00 01 05 99 20 00 00 00 04 01 02 01 50 00")),
      unitAt12, oneAddress));
  ASSERT_EQ(list.size(), 2u);
  // The range of the entry is kept although its expression is an error.
  EXPECT_EQ(list[0].lle_start, code(0x100));
  EXPECT_EQ(list[0].lle_end, code(0x101));
  EXPECT_EQ(list[0].lle_expr, std::unexpected(std::string("DIE reference(s) where not allowed")));
  // The second entry shows that reading went on at the right byte behind the refused expression.
  EXPECT_EQ(list[1].lle_expr, (XDwarfExpr<RefDIE>{{op<RefDIE>(OpKind::DW_OP_reg0)}}));
}

// Unlike a reference to an entry, an unknown opcode is not stored in the list entry. The result
// for the section is the error itself, and the lists read before it are not returned.
TEST(LocationLists, UndecodableExpressionFailsTheSection) {
  const auto result = readDebugLocationList(
      Endian::LittleEndian, unhex(oneList("01 00 04 00 01 01 ff 00")), unitAt12, oneAddress);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "unexpected DWARF opcode 255");
}

// The expression claims 5 bytes, "99" and a 4-byte operand. The error names the start of the
// expression, 22, and not 24, where the section ends.
TEST(LocationLists, ExpressionCutShortFailsTheSection) {
  const auto result = readDebugLocationList(
      Endian::LittleEndian, unhex(oneList("01 00 04 00 01 05 99 20")), unitAt12, oneAddress);
  ASSERT_FALSE(result.has_value());
  // The expression of 5 bytes starts at 22 and has 2.
  EXPECT_EQ(result.error(), "not enough bytes at offset 22 of .debug_loclists");
}

// The expression lengths follow the operand: 1 + 4 = 5 bytes and 1 + 8 = 9 bytes. The table's own
// length grows by the same 4, from 0x18 to 0x1c, while its offset stays 4 bytes wide.
TEST(LocationLists, AddressOperandsHaveTheTablesAddressSize) {
  // One list of one pair whose expression is DW_OP_addr 0x11223344, with the
  // operand's 4 or 8 bytes, in a table of that address size.
  const struct {
    std::string bytes;
    std::uint64_t address;
  } cases[] = {
      {"18 00 00 00 05 00 04 00 01 00 00 00 04 00 00 00 01 00 04 00 01 05 03 44 33 22 11 00",
       0x11223344},
      {"1c 00 00 00 05 00 08 00 01 00 00 00 04 00 00 00 01 00 04 00 01 09 03 "
       "88 77 66 55 44 33 22 11 00",
       0x1122334455667788},
  };
  for (const auto& c : cases) {
    const auto list =
        onlyList(readDebugLocationList(Endian::LittleEndian, unhex(c.bytes), unitAt12, oneAddress));
    // The bytes are streamed to tell which of the two cases failed.
    ASSERT_EQ(list.size(), 1u) << c.bytes;
    EXPECT_EQ(list[0].lle_expr,
              (XDwarfExpr<RefDIE>{{op<RefDIE>(OpKind::DW_OP_addr, OpU64{c.address})}}))
        << c.bytes;
  }
}

// ---------------------------------------------------------------------------
// Offsets that name one list

// A table whose offsets all name the list at the array end, followed by it.
std::string sharedListTable(std::uint32_t offsets, const std::string& list) {
  // The list is passed as raw bytes and not as hex text, unlike the argument of oneList.
  std::string bytes;
  // Appends a value as four bytes, lowest first, whatever the byte order of the host.
  const auto word = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // The 8 covers version, address size, segment size and offset count. With 10000 offsets and a
  // list of 11 bytes the length is 8 + 40000 + 11 = 40019.
  word(static_cast<std::uint32_t>(8 + 4 * offsets + list.size()));
  bytes += unhex("05 00 04 00");
  word(offsets);
  // Offsets count from the start of the array, so 4 * offsets is the first byte behind it.
  for (std::uint32_t i = 0; i < offsets; ++i)
    word(4 * offsets);
  return bytes + list;
}

// A section can repeat one offset very often at little cost. The test counts the calls of the list
// reader to show that the work depends on the distinct list starts and not on the number of
// offsets.
TEST(ListTables, ReadsEachListStartOnce) {
  constexpr std::uint32_t offsets = 10000;
  const std::string bytes = sharedListTable(offsets, unhex("01 00 04 01 02 01 01 04 03 04 00"));
  int reads = 0;
  const ListReader<Range> readRanges = rangeListReader(twoAddresses);
  // Wraps the real range reader, so that the lists are still decoded while the calls are counted.
  const ListReader<Range> counting = [&](std::optional<std::uint64_t> unitKey, unsigned addressSize,
                                         common::ByteReader& in) {
    ++reads;
    return readRanges(unitKey, addressSize, in);
  };
  // The pair {12, 8} gives list base 12 the address table key 8, which other tests supply through
  // unitAt12.
  const auto result =
      readListTables(".debug_rnglists", Endian::LittleEndian, {{12, 8}}, counting, bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(reads, 1);
  const std::vector<Range> list{{code(0x101), code(0x102)}, {code(0x203), code(0x204)}};
  // Sharing the read does not shorten the result: each of the 10000 offsets has its own list in
  // it.
  EXPECT_EQ(*result, (ListTables<Range>{{12, std::vector<std::vector<Range>>(offsets, list)}}));
}

// Here the starts all differ, so reading each start once saves nothing. From start i there are
// 4000 - i entries to read, 4000 * 4001 / 2 in total. The list consists of base addresses without
// pairs, which shows that the work is limited even where no ranges come out.
TEST(ListTables, OffsetsIntoOneLongListAreRefusedInsteadOfReadFromEachStart) {
  // 4,000 offsets, each naming the next of 4,000 base-address entries of one
  // list: read from every start, the list would cost 8 million entries.
  constexpr std::uint32_t entries = 4000;
  std::string list;
  for (std::uint32_t i = 0; i < entries; ++i)
    list += unhex("01 00");
  list += unhex("00");
  std::string bytes;
  const auto word = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  word(static_cast<std::uint32_t>(8 + 4 * entries + list.size()));
  bytes += unhex("05 00 04 00");
  word(entries);
  // Each entry "01 00" has 2 bytes, so start i lies 2 * i behind the array end: 16000, 16002 and
  // so on up to 23998.
  for (std::uint32_t i = 0; i < entries; ++i)
    word(4 * entries + 2 * i);
  bytes += list;
  const auto result = readListTables(".debug_rnglists", Endian::LittleEndian, {{12, 8}},
                                     rangeListReader(twoAddresses), bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the lists of \".debug_rnglists\" overlap too much to be read");
}

// The array of three offsets runs from 12 to 24. Offset 0 is moved to the array end and offset 12
// names it directly, so both mean the list at 24; offset 13 means the one at 25.
TEST(ListTables, OffsetsIntoTheArrayShareTheListAtItsEnd) {
  // Offsets 0, 12 (the array end) and 13: two list starts.
  int reads = 0;
  const AddressTables noTables;
  const ListReader<Range> readRanges = rangeListReader(noTables);
  const ListReader<Range> counting = [&](std::optional<std::uint64_t> unitKey, unsigned addressSize,
                                         common::ByteReader& in) {
    ++reads;
    return readRanges(unitKey, addressSize, in);
  };
  // Neither list contains a base address, so an empty map of address table keys is enough.
  const auto result = readListTables(
      ".debug_rnglists", Endian::LittleEndian, {}, counting,
      unhex("16 00 00 00 05 00 04 00 03 00 00 00 00 00 00 00 0c 00 00 00 0d 00 00 00 00 00"));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(reads, 2);
  // Three offsets give three lists although two were read, in the order of the offsets.
  EXPECT_EQ(*result, (ListTables<Range>{{12, {{}, {}, {}}}}));
}

} // namespace
} // namespace read_lists_test
} // namespace vornale::file::dwarf
