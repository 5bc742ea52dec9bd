/*
 * Checks the text of a page image in both syntaxes, from small hand-computed inputs up to a full
 * page of 4096 words. The tests go through the local helper source, which takes the block
 * addresses from a board, except where the address functions are left empty on purpose. Comparing
 * whole strings fixes the order of the blocks, the line breaks and the blank line after each block
 * as well as the byte values.
 */
#include "tools/loxwen/page_image.hpp"

#include "tools/loxwen/board_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vornale::tools::loxwen {
namespace {

using namespace test_support;

// Two full groups of four. The second packs to 0x01 + 0x00 + 0x20 + 0xC0 = 0xe1, and words such as
// 0x0FF and 0x200 have bits in one half only, so a mix-up of the halves would show.
const std::vector<std::uint16_t> example{0x3FF, 0x000, 0x100, 0x2AB, 0x155, 0x0FF, 0x200, 0x301};

std::string source(bool mpasm, const translator::target::nut::ravivo::RavivoModule& board,
                   std::uint16_t p, const std::vector<std::uint16_t>& words) {
  return pageImageSource(mpasm, board.upperBitsAddress, board.lowerBitsAddress, p, words);
}

TEST(PageImageSource, WorkedExampleInPicSyntax) {
  EXPECT_EQ(source(true, ravivo41(), 0, example),
            "       org 0x0800\n"
            "       db 0x93, 0xe1\n"
            "\n"
            "       org 0x2000\n"
            "       db 0xff, 0x00, 0x00, 0xab, 0x55, 0xff, 0x00, 0x01\n"
            "\n");
}

TEST(PageImageSource, WorkedExampleInOwnSyntax) {
  EXPECT_EQ(source(false, ravivo41(), 0, example),
            "       .section Upper0, rodata\n"
            "       .byte    0x93, 0xe1\n"
            "\n"
            "       .section Lower0, rodata\n"
            "       .byte    0xff, 0x00, 0x00, 0xab, 0x55, 0xff, 0x00, 0x01\n"
            "\n");
}

TEST(PageImageSource, HeadersOfRavivoDPageElevenInBothSyntaxes) {
  // A single word fills just the lowest two bits of its Upper byte, giving 0x03.
  EXPECT_EQ(source(true, ravivoD(), 11, {0x3FF}), "       org 0x3c00\n"
                                                  "       db 0x03\n"
                                                  "\n"
                                                  "       org 0xf000\n"
                                                  "       db 0xff\n"
                                                  "\n");
  // The own syntax names the page in decimal and needs no addresses.
  EXPECT_EQ(pageImageSource(false, {}, {}, 11, std::vector<std::uint16_t>{0x3FF}),
            "       .section Upper11, rodata\n"
            "       .byte    0x03\n"
            "\n"
            "       .section Lower11, rodata\n"
            "       .byte    0xff\n"
            "\n");
}

TEST(PageImageSource, ShortLastGroupPacksOnlyItsWords) {
  // 0x100>>8 + 0x200>>6 + 0x300>>4 + 0x100>>2 = 0x01 + 0x08 + 0x30 + 0x40.
  EXPECT_EQ(source(true, ravivo41(), 1, {0x100, 0x200, 0x300, 0x100, 0x3C0}),
            "       org 0x0c00\n"
            "       db 0x79, 0x03\n"
            "\n"
            "       org 0x3000\n"
            "       db 0x00, 0x00, 0x00, 0x00, 0xc0\n"
            "\n");
}

TEST(PageImageSource, BitsAboveNineAreIgnored) {
  std::vector<std::uint16_t> high = example;
  // Sets bits 10 to 15 of each word, which neither half may pick up.
  for (std::uint16_t& word : high)
    word |= 0xFC00;
  EXPECT_EQ(source(true, ravivo41(), 0, high), source(true, ravivo41(), 0, example));
}

TEST(PageImageSource, FullPageHasEightValuesPerLineAndAnEmptyLineAfterEachBlock) {
  // With 0x2AA each high pair is binary 10, so a packed byte is 0xaa, the same as the low byte.
  // That lets one expected line serve for both blocks.
  const std::vector<std::uint16_t> words(4096, 0x2AA);
  const std::string text = source(true, ravivo41(), 5, words);
  // The 4096 words make 1024 Upper bytes, or 128 lines, and 4096 Lower bytes, or 512 lines; the
  // four ones are the two org lines and the two blank lines.
  EXPECT_EQ(std::ranges::count(text, '\n'), 1 + 128 + 1 + 1 + 512 + 1);
  const std::string upperLine = "       db 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa\n";
  std::string expectedStart = "       org 0x1c00\n";
  for (int i = 0; i < 128; ++i)
    expectedStart += upperLine;
  expectedStart += "\n       org 0x7000\n";
  EXPECT_TRUE(text.starts_with(expectedStart));
  EXPECT_TRUE(text.ends_with(upperLine + "\n"));
}

TEST(DataLines, EightValuesToALineThenAnEmptyLine) {
  EXPECT_EQ(dataLines(true, {}), "\n");
  EXPECT_EQ(dataLines(false, {"0x01"}), "       .byte    0x01\n\n");
  // Nine is the smallest count that forces a second line, and neither line may end in a comma.
  const std::vector<std::string> nine(9, "0x00");
  EXPECT_EQ(dataLines(true, nine), "       db 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00\n"
                                   "       db 0x00\n"
                                   "\n");
}

TEST(RomimgFileName, OneHexDigitInTheChosenCase) {
  struct Case {
    bool lowercase;
    std::uint16_t page;
    const char* name;
  };
  // Page 5 gives the same name in either case, since the flag affects letters only; 0x1F shows
  // that higher bits are dropped.
  for (const Case& c :
       {Case{false, 0, "romimg0.asm"}, Case{false, 5, "romimg5.asm"}, Case{true, 5, "romimg5.asm"},
        Case{false, 10, "romimgA.asm"}, Case{false, 11, "romimgB.asm"},
        Case{true, 11, "romimgb.asm"}, Case{false, 0x1F, "romimgF.asm"}})
    EXPECT_EQ(romimgFileName(c.lowercase, c.page), c.name) << c.page;
}

} // namespace
} // namespace vornale::tools::loxwen
