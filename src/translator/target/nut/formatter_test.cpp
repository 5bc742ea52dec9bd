/*
 * Pins the layout of formatInstr with a table of mnemonics, operands and exact lines, blanks
 * included.
 */
#include "translator/target/nut/formatter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::target::nut {
namespace {

TEST(FormatInstr, MnemonicColumnIsEightCharactersWithAtLeastOneBlank) {
  struct Case {
    std::string mnemonic;
    std::vector<std::string> operands;
    std::string line;
  };
  // "writedat" fills the column, so the one required blank moves its operand to the tenth place.
  // No operands and one empty operand both leave only padding behind the mnemonic.
  const Case cases[] = {
      {"pt=", {"5"}, "pt=     5"},
      {"gsbsam", {"x"}, "gsbsam  x"},
      {".fatrpn", {"x"}, ".fatrpn x"},
      {"writedat", {"x"}, "writedat x"},
      {"writedata", {"x"}, "writedata x"},
      {".con", {"1", "2", "3"}, ".con    1,2,3"},
      {".con", {}, ".con    "},
      {"a=0", {""}, "a=0     "},
      // The column counts characters, not bytes.
      {"\xc3\xa9t\xc3\xa9", {"1"}, "\xc3\xa9t\xc3\xa9     1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatInstr(c.mnemonic, c.operands), c.line) << c.mnemonic;
  EXPECT_EQ(mnemonicWidth, 8);
}

} // namespace
} // namespace vornale::translator::target::nut
