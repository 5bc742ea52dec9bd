/*
 * Renders memory summaries to plain strings and compares them whole, so that column widths, blanks
 * and line breaks are pinned along with the values. The helpers build memories from a range and a
 * list of fragment sizes, and summary() runs them through the whole table with four-digit
 * addresses and three-digit checksums. Two tests go below the table: one calls memorySummaryRow
 * with its own widths, another reads memoryUsedSize as a number. The expected rules are written as
 * sums of column widths, so a changed width shows up there as well as in the rows.
 */
#include "linker/list/memory_summary.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace memory_summary_test {
namespace {

using namespace testing;
namespace pretty = common::pretty;

using ScatterStarts = std::map<MemoryId, ScatterEntry<NoReloc>>;

// The Nut list file's context: four hexadecimal digits, ranges of 9.
pretty::PContext nutContext() {
  // Four digits make an address range 9 characters and its column 10; the number columns stay at
  // 8, as 4 + 1 is less.
  return pretty::pContext({}, [](std::uint64_t v) { return common::hex(4, v); });
}

// Three digits against the addresses' four show which printer wrote a cell: the checksum 0x3A5
// reads "3a5", not "03a5".
const pretty::AddressPrinter listHex = [](std::uint64_t v) { return common::hex(3, v); };

std::string render(const pretty::Doc& doc) { return pretty::showPretty(doc); }

// With the default empty map no row gets a scatter line.
std::string summary(const std::vector<Mem>& memories, const ScatterStarts& scatter = {}) {
  return render(memorySummary(nutContext(), memories, scatter, listHex));
}

// Places one fragment per size, back to back from the start of the range: sizes 1 and 2 in a range
// from 0 lie at 0 and 1. The sizes are not held against the range, so a test can overfill a
// memory.
Mem sized(const std::string& name, AddressRange range, std::vector<std::uint64_t> sizes = {}) {
  std::vector<Section> sections;
  std::uint64_t at = range.first;
  for (std::uint64_t size : sizes) {
    sections.push_back(placedAt(fragment(".text", 1, static_cast<std::uint16_t>(at)), at, size));
    at += size;
  }
  return placedMemory(name, range, std::move(sections));
}

const std::string nutHead = "Name Range     Size    Used    Checksum  Largest unallocated\n";

TEST(MemorySummary, NoMemoriesGiveHeadRuleAndThreeBreaks) {
  // The rule is the name column 5, the range 10, two number columns of 8, the checksum 10 and the
  // 19 characters of the last head. The first break ends the rule; the other two close the table.
  EXPECT_EQ(summary({}), nutHead + std::string(5 + 10 + 16 + 10 + 19, '-') + "\n\n\n");
}

TEST(MemorySummary, ParentCountsItsChildAndTheChildFollowsIt) {
  Section text = placedAt(fragment(".text", 1, 1), 0x4000, 0x10);
  Mem rom = placedMemory("rom", {0x4000, 0x4FFF}, {text});
  rom.m_placementGroups = {placementOf("bank1", {})};
  rom.m_freeList = {{0x4010, 0x47FF}};
  rom.m_checksum = ChecksumDef{0x4FFF, 1, {}, 0x3A5};
  Mem bank1 = placedMemory("bank1", {0x4800, 0x4FFF},
                           {placedAt(fragment(".text", 2, 1), 0x4800, 0x20),
                            placedAt(fragment(".text", 3, 1), 0x4820, 0x10)});
  // The row shows 4800-4fff, the range given above, and not this original range.
  bank1.m_originalRange = AddressRange{0x4000, 0x4FFF};
  bank1.m_placementParent = key("rom");
  // The last column is the inclusive size of the range: 0x4FFF - 0x4830 + 1 = 0x7D0.
  bank1.m_freeList = {{0x4830, 0x4FFF}};
  Mem ram =
      placedMemory("ram", {0x0000, 0x03FF}, {placedAt(dataFragment(".data", 1, 2), 0x0000, 0x100)});
  ram.m_freeList = {{0x0100, 0x03FF}};

  // The memories go in with the child first, so the expected order comes from the summary and not
  // from the input.
  EXPECT_EQ(summary({bank1, ram, rom}),
            "Name      Range     Size    Used    Checksum  Largest unallocated\n" +
                std::string(65, '-') +
                "\n"
                "ram       0000-03ff 0400     25.0%  none      0300\n"
                "rom       4000-4fff 1000      1.6%  3a5       07f0\n"
                "  > bank1 4800-4fff 0800      2.3%  none      07d0\n"
                "\n\n");
}

// The size stands before the used count here, the reverse of usedPercentText's parameters: {3, 1}
// means 1 byte used of 3.
struct PercentCase {
  std::uint64_t size;
  std::uint64_t used;
  std::string cell; // right-justified in 6, before filling
};

class UsedPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(UsedPercent, RoundsTenthsHalfUpAfterCuttingHundredths) {
  EXPECT_EQ(render(rightJustify6(usedPercentText(GetParam().used, GetParam().size))),
            GetParam().cell);
}

// 1 of 16 is 6.25%, cut to tenths with one more digit and rounded up to 6.3. 1 of 1600 is 0.0625%,
// cut to 0.06 and shown as 0.1, while 1 of 2001 falls just under 0.05 and gives 0.0. A size of 0
// gives 0.0 whatever is used. "1000.0%" has 7 characters and is kept whole by the justification to
// 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsedPercent,
    ::testing::Values(PercentCase{3, 1, " 33.3%"}, PercentCase{3, 2, " 66.7%"},
                      PercentCase{8, 1, " 12.5%"}, PercentCase{16, 1, "  6.3%"},
                      PercentCase{1600, 1, "  0.1%"}, PercentCase{2001, 1, "  0.0%"},
                      PercentCase{5, 0, "  0.0%"}, PercentCase{0, 7, "  0.0%"},
                      PercentCase{2, 3, "150.0%"}, PercentCase{2, 20, "1000.0%"},
                      // No used count wraps the product.
                      PercentCase{std::uint64_t{1} << 62, std::uint64_t{1} << 62, "100.0%"}));

// 20 bytes in a range of 2 give "1000.0%", which still leaves one blank in the column of 8. 2000
// bytes give 9 characters, so the checksum follows with no blank and the rest of that row moves
// right by one; the other row keeps its place.
TEST(MemorySummary, CellWiderThanItsColumnPushesTheRestOfTheRow) {
  EXPECT_EQ(summary({sized("m", {0, 1}, {20}), sized("n", {2, 3}, {2000})}),
            nutHead + std::string(60, '-') +
                "\n"
                "m    0000-0001 0002    1000.0% none      none\n"
                "n    0002-0003 0002    100000.0%none      none\n\n\n");
}

// A range whose last address is one below its first has size 0, so the share takes the zero-size
// case instead of a division. The free ranges lie outside it on purpose of the check: the last
// column reads the free list alone. Their sizes are 0x80, 0x80 and 0x10, so the tie still gives
// 0080.
TEST(MemorySummary, EmptyRangeShowsItsStartAndZeroPercent) {
  Mem empty = sized("e", {0x100, 0xFF});
  empty.m_freeList = {{0x100, 0x17F}, {0x200, 0x27F}, {0x300, 0x30F}};
  EXPECT_EQ(summary({empty}), nutHead + std::string(60, '-') +
                                  "\n"
                                  "e    0100      0000      0.0%  none      0080\n\n\n");
}

// A checksum record without a value reads "none", as does a memory without a record. The value -1
// is printed as its 64 bits, 16 digits in a column of 10, so the next cell follows without a
// blank. The rows are built directly, with widths passed in, to use a printer that does not pad.
TEST(MemorySummary, ChecksumShowsItsBitsOrNoneUntilComputed) {
  Mem notYet = sized("a", {0, 0xF});
  notYet.m_checksum = ChecksumDef{0, 1, {}, std::nullopt};
  Mem minusOne = sized("b", {0x10, 0x1F});
  minusOne.m_checksum = ChecksumDef{0x10, 1, {}, -1};
  const pretty::AddressPrinter wide = [](std::uint64_t v) { return fmt::format("{:x}", v); };
  const std::vector<Mem> memories{notYet, minusOne};
  const MemoryLookup<NoReloc> lookup = memoryLookup(memories);
  const MemorySummaryWidths widths{5, 10, 8};
  EXPECT_EQ(render(memorySummaryRow(widths, lookup, nutContext(), ScatterStarts{}, wide, notYet)),
            "a    0000-000f 0010      0.0%  none      none\n");
  EXPECT_EQ(render(memorySummaryRow(widths, lookup, nutContext(), ScatterStarts{}, wide, minusOne)),
            "b    0010-001f 0010      0.0%  ffffffffffffffffnone\n");
}

// 1 + 2 of its own, 4 from c1 and 8 + 16 from c2 make 31; "gone" is missing from the map and is
// passed over without ending the loop.
TEST(MemoryUsedSize, AddsTheGroupsThatTheMapHolds) {
  Mem parent = sized("p", {0, 0xFF}, {1, 2});
  parent.m_placementGroups = {placementOf("c1", {}), placementOf("gone", {}),
                              placementOf("c2", {})};
  const std::vector<Mem> memories{parent, sized("c1", {0x10, 0x1F}, {4}),
                                  sized("c2", {0x20, 0x2F}, {8, 16})};
  EXPECT_EQ(memoryUsedSize(parent, memoryLookup(memories)), 31u);
}

// The source needs at least one section, as front() of an empty vector is undefined. Both memories
// are copied into the entry, so later changes to the arguments do not reach it.
ScatterEntry<NoReloc> scatterEntry(std::uint64_t address, const Mem& source, const Mem& copy) {
  return {address, std::make_shared<const Mem>(source), std::make_shared<const Mem>(copy),
          source.m_sections.front()};
}

// The map is keyed by the source, so the line stands under data and not under rom. Its address is
// the entry's 9010, not the start of rom.
TEST(MemorySummary, ScatteredMemoryNamesItsCopyOnTheNextLine) {
  const Mem source = sized("data", {0x4000, 0x40FF}, {0x10});
  const Mem rom = sized("rom", {0x9000, 0x9FFF});
  const ScatterStarts scatter{{source.m_key, scatterEntry(0x9010, source, rom)}};
  EXPECT_EQ(summary({source, rom}, scatter),
            nutHead + std::string(60, '-') +
                "\n"
                "data 4000-40ff 0100      6.3%  none      none\n"
                "  (scatter to 9010 in rom)\n"
                "rom  9000-9fff 1000      0.0%  none      none\n\n\n");
}

// Storing the failed values must not throw, since the map is built outside the expectation. The
// exception comes when scatterLine asks for the address.
TEST(MemorySummary, ScatterWithoutSingleCopyFailsWhenRead) {
  const Mem source = sized("data", {0x4000, 0x40FF}, {0x10});
  const std::string failure = scatterSectionMismatch("data");
  const ScatterStarts scatter{
      {source.m_key,
       {CheckedValue<std::uint64_t>::failed(failure), std::make_shared<const Mem>(source),
        CheckedValue<SharedMemory<NoReloc>>::failed(failure), source.m_sections.front()}}};
  EXPECT_THROW(summary({source}, scatter), common::MyException);
}

// With four digits the minimum of 8 wins over 5; with ten digits 10 + 1 = 11 wins.
TEST(NumberColumnWidth, IsEightOrOneMoreThanAnAddress) {
  EXPECT_EQ(numberColumnWidth(nutContext()), 8);
  EXPECT_EQ(
      numberColumnWidth(pretty::pContext({}, [](std::uint64_t v) { return common::hex(10, v); })),
      11);
}

// The builder needs a range, so both ranges are cleared afterwards. The missing range counts as
// size 0, which also leads to 0.0%.
TEST(MemorySummary, MemoryWithoutRangeShowsNone) {
  Mem unranged = sized("u", {0, 0xF});
  unranged.m_range.reset();
  unranged.m_originalRange.reset();
  EXPECT_EQ(summary({unranged}), nutHead + std::string(60, '-') +
                                     "\n"
                                     "u    none      0000      0.0%  none      none\n\n\n");
}

} // namespace
} // namespace memory_summary_test
} // namespace vornale::translator::linker
