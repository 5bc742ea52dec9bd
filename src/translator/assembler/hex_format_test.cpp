/*
 * Checks the hex formats on their own and then as configFor puts them into a configuration for the
 * list files. The direct tests cover masking, digit counts and scales; the configuration tests
 * show which declared width decides the digits and which the pieces per line.
 */
#include "translator/assembler/hex_format.hpp"

#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::translator::assembler {
namespace {

using namespace testing;
using target::nut::CPU;

// Runs the format's writer on a byte builder and returns what it wrote, so that the tests can
// compare text.
std::string digits(const HexFormat& format, std::uint64_t value) {
  return bytesOf([&](common::ByteBuilder& out) { format.hexDigits(out, value); });
}

struct DigitsCase {
  std::int64_t bits;
  std::uint64_t value;
  std::string text;
};

// Ten bits need three digits, and 0x400 shows as 000 because its one set bit lies just above the
// mask. At 65 bits a 17th digit appears, which is always 0, and widths of 0 and below write
// nothing.
TEST(HexFormats, WriteExactlyTheirWidthInLowercase) {
  const DigitsCase cases[] = {
      {8, 255, "ff"},
      {8, 256, "00"},
      {4, 0x1F, "f"},
      {16, 0xABCD, "abcd"},
      {10, 0x3FF, "3ff"},
      {10, 0x400, "000"},
      {64, UINT64_MAX, "ffffffffffffffff"},
      {65, UINT64_MAX, "0ffffffffffffffff"},
      {1, 3, "1"},
      {0, 0xFF, ""},
      {-3, 0xFF, ""},
  };
  for (const DigitsCase& c : cases) {
    const HexFormat format = makeHexFormat(c.bits);
    EXPECT_EQ(digits(format, c.value), c.text) << c.bits << " bits";
    // The declared width must equal the number of characters written, since column padding is
    // computed from it.
    EXPECT_EQ(format.hexWidth, static_cast<std::int64_t>(c.text.size())) << c.bits << " bits";
  }
}

TEST(HexFormats, CarryTheirScale) {
  EXPECT_EQ(makeHexFormat(8).subOpCodeScale(7), 7);
  EXPECT_EQ(makeHexFormat(8, [](std::int64_t n) { return 4 * n; }).subOpCodeScale(7), 28);
}

TEST(HexFormats, NutListingsShowFourDigitAddressesAndThreeDigitWords) {
  const AsConfig<Reg> nut = configFor(nutRecord(CPU::Nut));
  EXPECT_EQ(digits(nut.hexAddressFormat, 0), "0000");
  // Four digits keep the low 16 bits, so the leading 1 is dropped.
  EXPECT_EQ(digits(nut.hexAddressFormat, 0x12345), "2345");
  EXPECT_EQ(digits(nut.hexOpcodeFormat, 0x3FF), "3ff");
  EXPECT_EQ(digits(nut.hexOpcodeFormat, 0x400), "000");
  EXPECT_EQ(nut.hexOpcodeFormat.hexWidth, 3);
  // Three digits per word give 8 / 3, rounded down to 2.
  EXPECT_EQ(supported(nut.opcodesPerLine), 2);
  EXPECT_EQ(nut.listFileEndian, std::nullopt);
}

TEST(HexFormats, VuzeListingsShowFourDigitWordsTwoPerLine) {
  const AsConfig<Reg> vuze = configFor(nutRecord(CPU::VUZE));
  EXPECT_EQ(digits(vuze.hexOpcodeFormat, 0xFC55), "fc55");
  EXPECT_EQ(vuze.hexOpcodeFormat.hexWidth, 4);
  EXPECT_EQ(vuze.hexAddressFormat.hexWidth, 4);
  EXPECT_EQ(supported(vuze.opcodesPerLine), 2);
}

TEST(OpcodesPerLine, FollowsTheDigitsOfTheOpcodeWidth) {
  // The pairs sit on both sides of each step: 4 bits are one digit and give 8, 5 bits are two and
  // give 4. From 33 bits on there are nine digits or more, so the quotient is 0 without being an
  // error.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{1, 8},  {4, 8},  {5, 4},  {8, 4},
                                                         {9, 2},  {12, 2}, {13, 2}, {16, 2},
                                                         {17, 1}, {32, 1}, {33, 0}, {48, 0}};
  for (const auto& [bits, perLine] : cases)
    EXPECT_EQ(opcodesPerLineFor({bits}), perLine) << bits << " bits";
}

TEST(OpcodesPerLine, AnOpcodeWidthWithoutDigitsHasNone) {
  EXPECT_EQ(opcodesPerLineFor({0}), (Supported<std::int64_t>(std::unexpected("divide by zero"))));
  // The configuration itself can still be built; the failure shows up when the stored count is
  // asked for.
  const AsConfig<Reg> config = configFor({.opcode = 0, .data = 0});
  EXPECT_EQ(failureOf([&] { supported(config.opcodesPerLine); }), "internal error: divide by zero");
}

TEST(OpcodesPerLine, ComesFromTheOpcodeWidthAndTheFormatFromTheListWidth) {
  // The 16-bit list width gives four digits, while the 8-bit opcode has two and gives 8 / 2 = 4
  // per line. Taking the list width for both would give 2.
  const AsConfig<Reg> config = configFor({.opcode = 8, .data = 8, .list = 16});
  EXPECT_EQ(config.hexOpcodeFormat.hexWidth, 4);
  EXPECT_EQ(supported(config.opcodesPerLine), 4);
}

} // namespace
} // namespace vornale::translator::assembler
