/*
 * Checks the mapping text character by character, and the file names and labels that go with it.
 * Most page maps are written out by hand, so a failure there points at the text functions; one
 * test takes its map from allocateVariant and so also covers the step from a ROM with banked pages
 * to the stores. The expected strings fix the indentation, the operand column and the order of
 * groups and keys, which means a change of layout in the shared statement helpers shows up here
 * too.
 */
#include "tools/loxwen/mapping.hpp"

#include "tools/loxwen/board_test_support.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::loxwen {
namespace {

using namespace test_support;

// Two pages with four banks each, where all banks of a page hold the same value. The eight entries
// therefore collapse into two groups, 0x20 for page 8 and 0x30 for page 9.
PageMap pages8And9() {
  PageMap map;
  for (std::int64_t bank = 1; bank <= 4; ++bank) {
    map[{8, bank}] = 0x20;
    map[{9, bank}] = 0x30;
  }
  return map;
}

// Pages 10 and 15 show the hexadecimal digit as a letter, a and f; below 10 the two number bases
// look alike and would prove nothing.
TEST(MappingSource, VariableNamesPageInHexAndBankInDecimal) {
  EXPECT_EQ(mappingVariable({8, 1}), "rom8b1map");
  EXPECT_EQ(mappingVariable({10, 3}), "romab3map");
  EXPECT_EQ(mappingVariable({15, 1}), "romfb1map");
}

// The bare form carries no .extern lines, and each group's stores run from bank 4 down to bank 1,
// the reverse of the map's own order.
TEST(MappingSource, PicSyntaxGroupsByValueWithTheHighestKeyFirst) {
  EXPECT_EQ(mappingGroups(true, pages8And9()), "       movlw    0x20\n"
                                               "       movwf    rom8b4map\n"
                                               "       movwf    rom8b3map\n"
                                               "       movwf    rom8b2map\n"
                                               "       movwf    rom8b1map\n"
                                               "       movlw    0x30\n"
                                               "       movwf    rom9b4map\n"
                                               "       movwf    rom9b3map\n"
                                               "       movwf    rom9b2map\n"
                                               "       movwf    rom9b1map\n");
}

// Both .extern lines precede the movlw, in the same descending order as the stores that use them.
TEST(MappingSource, OwnSyntaxDeclaresEveryVariableOfAGroupFirst) {
  const PageMap map{{{8, 1}, 0x20}, {{8, 2}, 0x20}};
  EXPECT_EQ(mappingGroups(false, map), "       .extern  rom8b2map\n"
                                       "       .extern  rom8b1map\n"
                                       "       movlw    0x20\n"
                                       "       movwf    rom8b2map\n"
                                       "       movwf    rom8b1map\n");
}

// Pages 8 and 12 are not neighbours, so this shows that grouping goes by value and not by runs of
// adjacent keys. Page 15 holds a value of its own and gets a second movlw, printed as 0xf0 in
// lower case.
TEST(MappingSource, PagesSharingAnImageShareOneGroup) {
  const PageMap map{{{8, 1}, 0x40}, {{12, 1}, 0x40}, {{15, 1}, 0xF0}};
  EXPECT_EQ(mappingGroups(true, map), "       movlw    0x40\n"
                                      "       movwf    romcb1map\n"
                                      "       movwf    rom8b1map\n"
                                      "       movlw    0xf0\n"
                                      "       movwf    romfb1map\n");
}

TEST(MappingSource, BankedPageWithTwoImagesMapsBanksFourThreeOneTogether) {
  // Only banks 1 and 2 are given an image. Banks 3 and 4 come out of the allocation with the value
  // of bank 1, which is why the first group below stores to 4, 3 and 1 and the second to bank 2
  // alone.
  const ROM variant = attach(newROM(), "BANKED", {{9, banked({{1, 0x101}, {2, 0x202}})}});
  const PageMap map = allocateVariant(ravivo41(), mappedPass(), variant, {}).pageMap;
  EXPECT_EQ(mappingGroups(true, map), "       movlw    0x20\n"
                                      "       movwf    rom9b4map\n"
                                      "       movwf    rom9b3map\n"
                                      "       movwf    rom9b1map\n"
                                      "       movlw    0x30\n"
                                      "       movwf    rom9b2map\n");
  // Declarations go group by group: the .extern of bank 2 follows the stores of the first group
  // instead of joining a list at the top.
  EXPECT_EQ(mappingGroups(false, map), "       .extern  rom9b4map\n"
                                       "       .extern  rom9b3map\n"
                                       "       .extern  rom9b1map\n"
                                       "       movlw    0x20\n"
                                       "       movwf    rom9b4map\n"
                                       "       movwf    rom9b3map\n"
                                       "       movwf    rom9b1map\n"
                                       "       .extern  rom9b2map\n"
                                       "       movlw    0x30\n"
                                       "       movwf    rom9b2map\n");
}

TEST(MappingSource, EmptyMapGivesNoLines) { EXPECT_EQ(mappingGroups(true, {}), ""); }

// The .extern line lands inside the routine, after the label, because mappingBlock inserts the
// own-syntax groups unchanged.
TEST(MappingBlock, OneLabelWrapsTheGroupsInARoutine) {
  const PageMap map{{{8, 1}, 0x20}};
  EXPECT_EQ(mappingBlock({"Mapping"}, map), "       .section Mapping\n"
                                            "       .public Mapping\n"
                                            "Mapping\n"
                                            "       .extern  rom8b1map\n"
                                            "       movlw    0x20\n"
                                            "       movwf    rom8b1map\n"
                                            "       return\n"
                                            "\n");
}

// An empty page map still gives a complete routine that returns at once, so both labels stay
// defined for callers.
TEST(MappingBlock, TwoLabelsMarkTheSameRoutine) {
  EXPECT_EQ(mappingBlock({"Mapping1", "Mapping2"}, {}), "       .section Mapping\n"
                                                        "       .public Mapping1\n"
                                                        "       .public Mapping2\n"
                                                        "Mapping1\n"
                                                        "Mapping2\n"
                                                        "       return\n"
                                                        "\n");
}

TEST(MappingNames, FilesAndLabelsFollowTheBoardAndTheVariantsGiven) {
  // One row per combination of board and variants given; files and labels are listed in the same
  // variant order.
  struct Case {
    const translator::target::nut::ravivo::RavivoModule* board;
    std::size_t given;
    std::size_t k;
    std::vector<std::string> files;
    std::vector<std::string> labels;
  };
  // The last row is the doubled case: the board numbers its variants but only one was given, so
  // variant 1 also supplies the file and label of variant 2. With two given, each variant keeps to
  // its own number.
  const Case cases[] = {
      {&ravivo41(), 1, 1, {"mapping.asm"}, {"Mapping"}},
      {&ravivoD(), 2, 1, {"mapping1.asm"}, {"Mapping1"}},
      {&ravivoD(), 2, 2, {"mapping2.asm"}, {"Mapping2"}},
      {&ravivoD(), 1, 1, {"mapping1.asm", "mapping2.asm"}, {"Mapping1", "Mapping2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mappingFileNames(*c.board, c.given, c.k), c.files) << c.given << " " << c.k;
    EXPECT_EQ(mappingLabels(*c.board, c.given, c.k), c.labels) << c.given << " " << c.k;
  }
  // The single-name function formats just the number it is handed and does no doubling.
  EXPECT_EQ(mappingFileName(ravivo41(), 1), "mapping.asm");
  EXPECT_EQ(mappingFileName(ravivoD(), 2), "mapping2.asm");
}

} // namespace
} // namespace vornale::tools::loxwen
