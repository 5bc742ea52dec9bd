/*
 * Checks the printed allocation as exact text, first the table of one variant and then the report
 * around it. The ROMs are built by attaching small modules to an empty one, with page and image
 * numbers chosen so that the expected lines can be read off the call. The used and total page
 * counts are passed in directly, independent of what is attached.
 */
#include "tools/loxwen/report.hpp"

#include "tools/loxwen/board_test_support.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::loxwen {
namespace {

using namespace test_support;

ROM demoOn(std::int64_t first, std::int64_t second) {
  return attach(newROM(), "DEMO", {{first, unbanked(1)}, {second, unbanked(2)}});
}

TEST(AllocationTable, OneLinePerPageInLowerCaseHexadecimal) {
  EXPECT_EQ(allocationTable(demoOn(8, 9)), "8   DEMO\n9   DEMO\n");
  EXPECT_EQ(allocationTable(demoOn(10, 11)), "a   DEMO\nb   DEMO\n");
}

TEST(AllocationTable, BanksOfABankedPageHaveALineEach) {
  EXPECT_EQ(allocationTable(attach(newROM(), "BANKS", {{8, banked({{1, 1}, {2, 2}})}})),
            "8:1 BANKS\n8:2 BANKS\n");
  // A lone bank 1 prints like an unbanked page, while the lone bank 2 below keeps its number so
  // that it isn't mistaken for the default.
  EXPECT_EQ(allocationTable(attach(newROM(), "ONE", {{15, banked({{1, 1}})}})), "f   ONE\n");
  EXPECT_EQ(allocationTable(attach(newROM(), "TWO", {{12, banked({{2, 3}})}})), "c:2 TWO\n");
}

TEST(AllocationTable, ControlCodesOfATitleAreShownEscaped) {
  // The space after \x07 matters: B is a hexadecimal digit and would otherwise become part of the
  // escape.
  EXPECT_EQ(allocationTable(attach(newROM(), "A\x1B[31m RED\x07 B", {{8, unbanked(1)}})),
            "8   A\\ESC[31m RED\\a B\n");
}

TEST(AllocationTable, ModulesByTheirFirstPageWithTheMainframeNamedSo) {
  ROM rom = attach(newROM(), "NINE", {{9, unbanked(1)}});
  // Page 12 is attached ahead of page 8, so the module sorts behind page 9 and its lines keep that
  // order, c before 8.
  rom = attach(rom, "TWELVE", {{12, unbanked(2)}, {8, unbanked(3)}});
  file::nut::ModFile os;
  os.title = "OS";
  // Attached last but listed first because of page 0, and shown as Mainframe although its title is
  // OS.
  rom = attach(rom, file::nut::Mainframe{{}, os}, {{0, unbanked(4)}});
  EXPECT_EQ(allocationTable(rom), "0   Mainframe\n9   NINE\nc   TWELVE\n8   TWELVE\n");
}

TEST(AllocationReport, OneVariantHasNoHeading) {
  EXPECT_EQ(allocationReport(6, 2, {demoOn(8, 9)}),
            "8   DEMO\n9   DEMO\nusing 2 pages out of 6 pages available\n");
  // A ROM without modules has an empty table, so the closing line is all that remains.
  EXPECT_EQ(allocationReport(12, 0, {newROM()}), "using 0 pages out of 12 pages available\n");
}

TEST(AllocationReport, SeveralVariantsAreNumberedBehindSeparators) {
  EXPECT_EQ(allocationReport(12, 3, {demoOn(8, 9), attach(newROM(), "B", {{10, unbanked(1)}})}),
            "-------------\nAllocation 1\n8   DEMO\n9   DEMO\n"
            "-------------\nAllocation 2\na   B\n"
            "using 3 pages out of 12 pages available\n");
  // Headings appear even for variants whose tables are empty.
  EXPECT_EQ(allocationReport(12, 0, {newROM(), newROM()}),
            "-------------\nAllocation 1\n-------------\nAllocation 2\n"
            "using 0 pages out of 12 pages available\n");
}

TEST(AllocationReport, AFullBoardSaysSo) {
  EXPECT_EQ(allocationReport(2, 2, {demoOn(8, 9)}),
            "8   DEMO\n9   DEMO\n(all Ravivo pages filled up)\n");
}

} // namespace
} // namespace vornale::tools::loxwen
