/*
 * Checks that the mnemonic column is padded by decoded characters with at least one blank, and
 * that operands are joined by bare commas.
 */
#include "translator/assembler/format.hpp"

#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vornale::translator::assembler {
namespace {

TEST(FormatAssembler, PadsTheMnemonicToTheWidthWithAtLeastOneSpace) {
  EXPECT_EQ(formatAssembler(8, "LDI", "12"), "LDI     12");
  // The eight characters of GOLONGNC already fill the width, so the one blank here comes from the
  // minimum, not from the padding.
  EXPECT_EQ(formatAssembler(8, "GOLONGNC", "x"), "GOLONGNC x");
  EXPECT_EQ(formatAssembler(8, "ABCDEFGHI", "x"), "ABCDEFGHI x");
  EXPECT_EQ(formatAssembler(8, "RTN", ""), "RTN     ");
}

TEST(FormatAssembler, CountsCharactersNotBytes) {
  // Two bytes make one character here, so three blanks follow; counting bytes would leave two.
  EXPECT_EQ(formatAssembler(4, "\xC3\xA9", "a"), "\xC3\xA9   a");
}

// The width counts what decoding the mnemonic gives: each ill-formed piece
// as the replacement characters it decodes to.
TEST(FormatAssembler, CountsTheCharactersThatDecodingGives) {
  // The last literal is split because an unbroken \xFF would take the B as a further hex digit.
  for (const std::string_view mnemonic :
       {"", "A", "\xC3\xA9X", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82", "\x80\x80",
        "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "A\xFF" "B"}) {
    const auto characters = static_cast<std::int64_t>(common::decodeUtf8(mnemonic).size());
    // The one character of "\xE2\x82\xAC" leaves 6 - 1 = 5 blanks.
    const std::string expected =
        std::string(mnemonic) +
        std::string(static_cast<std::size_t>(std::max<std::int64_t>(1, 6 - characters)), ' ') +
        "op";
    EXPECT_EQ(formatAssembler(6, mnemonic, "op"), expected) << mnemonic;
  }
}

TEST(FormatOperandList, JoinsTheOperandsWithCommas) {
  EXPECT_EQ(formatOperandList(4, "LD", {}), "LD  ");
  EXPECT_EQ(formatOperandList(4, "LD", {"A"}), "LD  A");
  // An empty operand keeps its place between two commas.
  EXPECT_EQ(formatOperandList(4, "LD", {"A", "", "3"}), "LD  A,,3");
}

} // namespace
} // namespace vornale::translator::assembler
