/*
 * Compares the rendered tables character by character with literal text, so trailing blanks and
 * the length of each rule are part of what is checked. The first two tests go through
 * visualizeMemories with a whole description; the others call one table or placementKeyText
 * directly to pin down a single width or wording rule. Numbers are printed by hex4 throughout,
 * which makes the text for 0 four characters wide and so fixes the size and offset columns.
 */
#include "linker/description/memory_description_tables.hpp"

#include "common/util.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace memory_description_tables_test {
namespace {

using common::options::Qualifier;
using common::pretty::showPretty;
using namespace testing;

// Four is the least number of digits, not the most: 0x12345 comes out as "12345".
std::string hex4(std::uint64_t value) { return common::hex(4, value); }

// The group has a qualifier and an addressed entry while the memory has neither, so one picture
// covers both forms of key and both forms of entry line.
Mem ramWithFastGroup() {
  Mem ram = memory("ram", PlacementKey{std::nullopt, {SectionType::DATA, SectionType::BSS}},
                   {entry({"data", "bss"})},
                   {group("fast", PlacementKey{Qualifier::Near, {SectionType::TEXT}},
                          {entry({".near"}, StartVal{0x100})})});
  // The table row is filled from m_originalRange, so this is the range that has to be set for an
  // address to appear.
  ram.m_originalRange = AddressRange{0, 0x3ff};
  return ram;
}

TEST(MemoryDescriptionTables, PicturesMemoriesBlocksAndBaseAddresses) {
  Desc rules = description({ramWithFastGroup()}, {Block{"stack", 0x200, Alignment{8}},
                                                  Block{"heap", 0x400, Alignment{0}}});
  rules.bases = {BaseAddress{"rom_base", "rom", 0x10}};
  common::options::Options<NoReloc> options;
  // Only the heap gets an override: its 0x400 must show as 0800, while the stack keeps 0200.
  options._optHeapSize = 0x800;
  // The longest name cell is "  fast" with its indentation, 6 characters, so the first column is 7
  // wide.
  EXPECT_EQ(showPretty(visualizeMemories(options, hex4, rules)),
            "Name   Address range  Key\n"
            "----------------------------------------------------------------------\n"
            "ram    0000-03ff      DATA and BSS\n"
            "  > data and bss\n"
            "  fast 0000-03ff      Near and TEXT\n"
            "    > (.near 0100)\n"
            "\n"
            "Name  Size Align\n"
            "-----------------\n"
            "stack 0200 8\n"
            "heap  0800 no\n"
            "\n"
            "Name     Memory Offset\n"
            "-----------------------\n"
            "rom_base rom    0010\n"
            "\n");
}

TEST(MemoryDescriptionTables, AnEmptyDescriptionShowsNothing) {
  // All three lists are empty, so not even a heading or an empty line may remain.
  EXPECT_EQ(showPretty(visualizeMemories(common::options::Options<NoReloc>{}, hex4, Desc{})), "");
}

// An entry without names keeps its line, and with a range it keeps the blank before the address.
// The empty key leaves the padding of the range column as trailing blanks: 9 characters filled up
// to 15.
TEST(MemoryDescriptionTables, EntriesWithoutNamesAndKeysWithoutWords) {
  Mem bare = memory("m", emptyPlacementKey, {entry({}), entry({}, *RangeVal::of(0x10, 0x20))});
  bare.m_originalRange = AddressRange{0, 0xff};
  EXPECT_EQ(showPretty(memoriesTable(hex4, {memoryTableRow(bare)})),
            "Name Address range  Key\n"
            "----------------------------------------------------------------------\n"
            "m    0000-00ff      \n"
            "  > \n"
            "  > ( 0010-0020)\n"
            "\n");
}

struct BlockRow {
  Block block;
  std::string shownSize;
  std::string alignment;
};

TEST(MemoryDescriptionTables, OnlyTheFourBlockNamesTakeTheirOverride) {
  // The values follow the order of the fields: stack, cstack, sstack, heap. All differ, so a
  // mixed-up name would show the wrong number.
  const BlockSizeOverrides overrides{0x11, 0x22, 0x33, 0x44};
  // Each block's own size is 1, which may appear only in the "Stack" row, whose capital letter
  // matches no override.
  const std::vector<BlockRow> rows = {
      {{"stack", 1, Alignment{1}}, "0011", "no"},  {{"cstack", 1, Alignment{2}}, "0022", "2"},
      {{"sstack", 1, Alignment{0}}, "0033", "no"}, {{"heap", 1, Alignment{16}}, "0044", "16"},
      {{"Stack", 1, Alignment{1}}, "0001", "no"},
  };
  for (const BlockRow& row : rows)
    EXPECT_EQ(showPretty(blocksTable(overrides, hex4, {row.block})),
              fmt::format("Name{} Size Align\n{}\n{} {} {}\n\n",
                          std::string(row.block.b_name.size() - 4, ' '),
                          std::string(row.block.b_name.size() + 1 + 5 + 6, '-'), row.block.b_name,
                          row.shownSize, row.alignment))
        << row.block.b_name;
  // With no overrides at all, even a block named "stack" shows its own size.
  EXPECT_EQ(showPretty(blocksTable({}, hex4, {Block{"stack", 7, Alignment{1}}})),
            "Name  Size Align\n-----------------\nstack 0007 no\n\n");
}

TEST(MemoryDescriptionTables, PlacementKeyWordsJoinWithCommasAndAnd) {
  EXPECT_EQ(placementKeyText(emptyPlacementKey), "");
  EXPECT_EQ(placementKeyText(PlacementKey{Qualifier::Near, {}}), "Near");
  EXPECT_EQ(placementKeyText(PlacementKey{Qualifier::Near, {SectionType::DATA, SectionType::BSS}}),
            "Near, DATA and BSS");
}

// "ninechars" is 9 characters, 11 with its indentation, so the column is 12 wide and "Name" is
// followed by 8 blanks.
TEST(MemoryDescriptionTables, GroupNamesCountTheirIndentationInTheNameColumn) {
  Mem m = memory("m", emptyPlacementKey, {}, {group("ninechars", emptyPlacementKey)});
  m.m_originalRange = AddressRange{0, 0xff};
  EXPECT_EQ(showPretty(memoriesTable(hex4, {memoryTableRow(m)})),
            "Name        Address range  Key\n" + std::string(70, '-') +
                "\n"
                "m           0000-00ff      \n"
                "  ninechars 0000-00ff      \n"
                "\n");
}

TEST(MemoryDescriptionTables, WideCellsPushLaterColumnsRightAndTheRuleStays70) {
  const std::string wide(80, 'w');
  Mem m = memory(wide, PlacementKey{std::nullopt, {SectionType::TEXT}});
  m.m_originalRange = AddressRange{0, 0x12345};
  // The printer writes 0 in four digits, so the range column is sized for
  // that; a longer number is written whole.
  const std::string shown = showPretty(memoriesTable(hex4, {memoryTableRow(m)}));
  // The name column is 81 wide, so 77 blanks follow "Name". The rule of this table is a constant
  // 70 and does not grow with it.
  EXPECT_EQ(shown, "Name" + std::string(wide.size() - 3, ' ') + "Address range  Key\n" +
                       std::string(70, '-') + "\n" + wide + " 0000-12345     TEXT\n\n");
}

// The heading "Align" is wider than "no", so the last column counts 5 + 1 even though no cell
// fills it.
TEST(MemoryDescriptionTables, AlignmentsAllNoGiveARuleOfNameSizeAndSix) {
  EXPECT_EQ(showPretty(blocksTable({}, hex4, {Block{"a", 1, Alignment{0}}})),
            "Name Size Align\n" + std::string(5 + 5 + 6, '-') + "\na    0001 no\n\n");
}

// "program_rom" widens its column to 11 + 1 = 12, while the one-letter name leaves the first at
// the heading's 4 + 1.
TEST(MemoryDescriptionTables, BaseColumnsWidenForLongNames) {
  EXPECT_EQ(showPretty(basesTable(hex4, {BaseAddress{"b", "program_rom", 0x123}})),
            "Name Memory      Offset\n" + std::string(5 + 12 + 7, '-') +
                "\nb    program_rom 0123\n\n");
}

} // namespace
} // namespace memory_description_tables_test
} // namespace vornale::translator::linker
