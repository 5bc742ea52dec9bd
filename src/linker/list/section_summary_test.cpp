/*
 * Renders whole tables from small memories and compares them with literal text, so that column
 * widths, row order and closing line breaks are checked together. Each test goes through the
 * summary helper, which flattens the memories into placed pairs and prints them. The pairs are
 * taken in the order the memories are listed, without sorting them by summaryMemories first, so
 * any reordering of rows comes from summaryGroups.
 */
#include "linker/list/section_summary.hpp"

#include "common/util.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace section_summary_test {
namespace {

using namespace testing;
namespace pretty = common::pretty;

// Four-digit addresses make a range such as 0000-00ff 9 characters wide, hence the range column of
// 9 + 2 = 11 in the expected rules.
pretty::PContext nutContext() {
  return pretty::pContext({}, [](std::uint64_t v) { return common::hex(4, v); });
}

std::string summary(const std::vector<Mem>& memories) {
  return pretty::showPretty(sectionSummary(nutContext(), 8, placedPairs(memories)));
}

// The section number is fixed at 1, so fragments differ by name and object.
Section at(const Bytes& name, std::int64_t object, std::uint64_t location, std::uint64_t size) {
  return placedAt(fragment(name, object, 1), location, size);
}

// Without groups the name column falls back to 11. The rule ends with one line break and the table
// adds two, which makes the three at the end.
TEST(SectionSummary, NoFragmentsGiveTheHeadOfFixedWidths) {
  EXPECT_EQ(summary({}), "Name       Range      Size    Memory Fragments\n" +
                             std::string(11 + 11 + 8 + 7 + 9, '-') + "\n\n\n");
}

TEST(SectionSummary, OneRowPerRunInOrderOfTheMemoriesStarts) {
  Mem bank1 = placedMemory("bank1", {0x4800, 0x4FFF},
                           {at(".text", 2, 0x4800, 0x20), at(".text", 3, 0x4820, 0x10)});
  // The described range starts with the parent's, but the row is placed by the current start
  // 0x4800.
  bank1.m_originalRange = AddressRange{0x4000, 0x4FFF};
  bank1.m_placementParent = key("rom");
  const std::vector<Mem> memories{
      placedMemory("ram", {0x0000, 0x03FF}, {at(".data", 1, 0x0000, 0x100)}),
      placedMemory("rom", {0x4000, 0x4FFF}, {at(".text", 1, 0x4000, 0x10)}), bank1};
  EXPECT_EQ(summary(memories), "Name  Range      Size    Memory Fragments\n" +
                                   std::string(41, '-') +
                                   "\n"
                                   ".data 0000-00ff  0100    ram    1\n"
                                   ".text 4000-400f  0010    rom    1\n"
                                   ".text 4800-482f  0030    bank1  2\n"
                                   "\n\n");
}

// The .data fragment between them keeps the two .text fragments from joining. All three runs start
// at their memory's 0x100, so the stable sort leaves them in input order.
TEST(SectionSummary, SeparatedRunsOfOneSectionMakeRowsOfTheirOwn) {
  const std::vector<Mem> memories{
      placedMemory("M", {0x100, 0x1FF},
                   {at(".text", 1, 0x100, 2), at(".data", 1, 0x102, 3), at(".text", 2, 0x105, 4)})};
  EXPECT_EQ(summary(memories), "Name  Range      Size    Memory Fragments\n" +
                                   std::string(41, '-') +
                                   "\n"
                                   ".text 0100-0101  0002    M      1\n"
                                   ".data 0102-0104  0003    M      1\n"
                                   ".text 0105-0108  0004    M      1\n"
                                   "\n\n");
}

// The sizes add up to 0x10 + 0x20 + 0x8 = 0x38, while the range runs from 0x100 to 0x300 + 0x8 - 1
// = 0x307.
TEST(SectionSummary, RowSpansItsFragmentsAndSumsTheirSizes) {
  // Out of address order and with a gap: the range runs from the lowest
  // start to the highest end, the size counts the bytes.
  const std::vector<Mem> memories{placedMemory(
      "codememory", {0, 0xFFF},
      {at(".text", 1, 0x200, 0x10), at(".text", 2, 0x100, 0x20), at(".text", 3, 0x300, 0x8)})};
  EXPECT_EQ(summary(memories), "Name  Range      Size    Memory     Fragments\n" +
                                   std::string(6 + 11 + 8 + 11 + 9, '-') +
                                   "\n"
                                   ".text 0100-0307  0038    codememory 3\n"
                                   "\n\n");
}

// With size 0 the extent is 0x40 to 0x3f, an end below the start, and it is printed as the single
// address 0040.
TEST(SectionSummary, EmptyFragmentShowsItsStartAlone) {
  const std::vector<Mem> memories{placedMemory("M", {0, 0xFF}, {at(".e", 1, 0x40, 0)})};
  // The head "Name" is wider than the names and keeps a blank after it.
  EXPECT_EQ(summary(memories), "Name Range      Size    Memory Fragments\n" +
                                   std::string(5 + 11 + 8 + 7 + 9, '-') +
                                   "\n"
                                   ".e   0040       0000    M      1\n"
                                   "\n\n");
}

// The line break becomes the four characters \x0a, so the first name is 6 wide and its column 7.
// Measuring the raw name of 3 characters would push the later columns out of line.
TEST(SectionSummary, NamesFromObjectsArePrintedAndMeasuredEscaped) {
  const std::vector<Mem> memories{
      placedMemory("M", {0, 0xFF}, {at("a\nb", 1, 0, 1), at("\x7f", 1, 1, 1)})};
  EXPECT_EQ(summary(memories), "Name   Range      Size    Memory Fragments\n" +
                                   std::string(7 + 11 + 8 + 7 + 9, '-') +
                                   "\n"
                                   "a\\x0ab 0000-0000  0001    M      1\n"
                                   "\\x7f   0001-0001  0001    M      1\n"
                                   "\n\n");
}

// Runs sort by the start of their memory, not of their fragments: "low" moves to the front, while
// parent and child tie at 0x100 and keep their input order, although .b lies at 0x100, below .a at
// 0x180.
TEST(SectionSummary, ChildAndParentAtOneStartKeepSummaryOrder) {
  Mem child = placedMemory("child", {0x100, 0x1FF}, {at(".b", 1, 0x100, 1)});
  child.m_placementParent = key("parent");
  const std::vector<Mem> memories{placedMemory("parent", {0x100, 0x1FF}, {at(".a", 1, 0x180, 1)}),
                                  child, placedMemory("low", {0, 0xFF}, {at(".c", 1, 0, 1)})};
  EXPECT_EQ(summary(memories), "Name Range      Size    Memory Fragments\n" +
                                   std::string(5 + 11 + 8 + 7 + 9, '-') +
                                   "\n"
                                   ".c   0000-0000  0001    low    1\n"
                                   ".a   0180-0180  0001    parent 1\n"
                                   ".b   0100-0100  0001    child  1\n"
                                   "\n\n");
}

} // namespace
} // namespace section_summary_test
} // namespace vornale::translator::linker
