/*
 * Compares rendered report pieces with exact strings, blanks at the line ends included. Numbers
 * are printed by one four-digit hex formatter, and the sections come from one helper that sets
 * size, alignment and location. The last case renders on a page of ten columns to make the soft
 * breaks take effect.
 */
#include "linker/placement/placement_report_entries.hpp"

#include "common/util.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::linker {
namespace placement_report_entries_test {
namespace {

using common::pretty::renderPretty;
using common::pretty::showPretty;
using testing::section;

std::string hex4(std::uint64_t value) { return common::hex(4, value); }

// The defaults give an entry without an alignment note; the location shows only when the fragment
// is printed as placed.
Section sizedSection(const Bytes& name, std::uint64_t size, std::uint64_t alignment = 1,
                     std::uint64_t location = 0) {
  Section s = section(name, file::elf::ELFSectionType::SHT_PROGBITS, size);
  s.s_header.sh_addralign = Alignment{alignment};
  s.s_location = location;
  return s;
}

struct RangeRow {
  AddressRange range;
  std::string expected;
};

TEST(PlacementReportEntries, PrintsRangesWithBothBoundsUnlessEmpty) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // The second row holds one address and still shows both bounds. In the last row top + 1 wraps to
  // 0, the same condition that marks an empty range, so only the first address is printed.
  for (const RangeRow& row :
       {RangeRow{{0x100, 0xff}, "0100"}, RangeRow{{0x100, 0x100}, "0100-0100"},
        RangeRow{{0x10, 0x3ff}, "0010-03ff"}, RangeRow{{0, top}, "0000"}})
    EXPECT_EQ(showPretty(pprange(hex4, row.range)), row.expected) << row.expected;
}

struct LargestRow {
  std::uint64_t total;
  std::vector<AddressRange> freeList;
  std::string expected;
};

TEST(PlacementReportEntries, NamesTheLargestBlockOnlyWhenTheFreeRoomIsDivided) {
  // In the third row the blocks add up to 0x280 and two of them tie at 0x100; the later one, at
  // 0x200, is named.
  const std::vector<LargestRow> rows = {
      {0x500, {}, ""},
      {0x100, {{0, 0xff}}, ""},
      {0x280, {{0, 0xff}, {0x200, 0x2ff}, {0x400, 0x47f}}, ", largest block 0100 starting at 0200"},
      {0, {{0, 0xff}}, ", largest block 0100 starting at 0000"},
  };
  for (const LargestRow& row : rows)
    EXPECT_EQ(showPretty(ppLargest(hex4, row.total, row.freeList)), row.expected) << row.expected;
}

struct FragmentRow {
  const char* what;
  bool placed;
  Section section;
  std::string expected;
};

TEST(PlacementReportEntries, RendersOneFragmentPerEntry) {
  const std::vector<FragmentRow> rows = {
      {"unplaced", false, sizedSection(".big", 0x400), ".big     size 0400"},
      {"alignment 0", false, sizedSection(".big", 0x400, 0), ".big     size 0400"},
      {"alignment 2 leaves a blank", false, sizedSection(".big", 0x400, 2),
       ".big     size 0400 (alignment 0002) "},
      {"placed", true, sizedSection(".data", 0x100, 1, 0x100), ".data    0100-01ff"},
      {"placed, size 0", true, sizedSection(".data", 0, 1, 0x100), ".data    0100     "},
      {"long name", false, sizedSection(".a_very_long_name", 2), ".a_very_long_name size 0002"},
      {"empty name", false, sizedSection("", 2), "         size 0002"},
      {"control byte escaped", false, sizedSection("a\nb", 2), "a\\x0ab   size 0002"},
  };
  // The extent width of 9 fits "0100-01ff" and "size 0400" exactly, so only the lone "0100" of the
  // empty fragment is padded, by five blanks.
  for (const FragmentRow& row : rows)
    EXPECT_EQ(showPretty(sectionFragmentLine(row.placed, hex4, 4, 8, 9, row.section)), row.expected)
        << row.what;
}

TEST(PlacementReportEntries, ListsShadowsInOrderOneLevelFurtherInPerLevel) {
  Section inner = sizedSection(".inner", 4);
  Section middle = sizedSection(".middle", 8);
  middle.s_shadows = {{inner, 2}};
  Section shadowed = sizedSection(".base", 0x10);
  shadowed.s_shadows = {{middle, 4}, {sizedSection(".last", 1), 6}};
  // Offsets are printed as stored: 0002 for .inner counts from .middle and is not added to the
  // 0004 of .middle. The whole tree of .middle comes before .last.
  EXPECT_EQ(showPretty(sectionFragmentLine(false, hex4, 4, 8, 9, shadowed)),
            ".base    size 0010\n"
            "    shadowed by\n"
            "        .middle  at relative offset 0004\n"
            "        shadowed by\n"
            "            .inner   at relative offset 0002\n"
            "        .last    at relative offset 0006");
}

TEST(PlacementReportEntries, OneShadowTakesThreeLines) {
  Section shadowed = sizedSection(".base", 0x10);
  shadowed.s_shadows = {{sizedSection(".s", 1), 0}};
  EXPECT_EQ(showPretty(sectionFragmentLine(false, hex4, 4, 8, 9, shadowed)),
            ".base    size 0010\n    shadowed by\n        .s       at relative offset 0000");
}

TEST(PlacementReportEntries, ANarrowPageMovesSizeAndAlignmentToNewLines) {
  // The extent's fill counts from the column where the extent began, so "0004" on its new line
  // gets five blanks, and the note's own blank makes six.
  EXPECT_EQ(
      renderPretty(1.0, 10, sectionFragmentLine(false, hex4, 4, 8, 9, sizedSection(".big", 4, 2))),
      ".big    \nsize\n0004      (alignment\n0002) ");
}

} // namespace
} // namespace placement_report_entries_test
} // namespace vornale::translator::linker
