#include "translator/assembler/format.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

TEST(FormatAssembler, PadsTheMnemonicToTheWidthWithAtLeastOneSpace) {
  EXPECT_EQ(formatAssembler(8, "LDI", "12"), "LDI     12");
  EXPECT_EQ(formatAssembler(8, "GOLONGNC", "x"), "GOLONGNC x");
  EXPECT_EQ(formatAssembler(8, "ABCDEFGHI", "x"), "ABCDEFGHI x");
  EXPECT_EQ(formatAssembler(8, "RTN", ""), "RTN     ");
}

TEST(FormatAssembler, CountsCharactersNotBytes) {
  EXPECT_EQ(formatAssembler(4, "\xC3\xA9", "a"), "\xC3\xA9   a");
}

} // namespace
} // namespace vornale::translator::assembler
