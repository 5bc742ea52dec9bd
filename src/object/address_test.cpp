/*
 * Pins down the comparison order, the conversion from signed values and the exact text forms of
 * addresses. The order comes from the defaulted comparisons, so rearranging the fields of a prefix
 * or the alternatives of the variant would break these tests.
 */
#include "object/address.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vornale::translator {
namespace {

using common::show;
using common::showPrec;

constexpr std::uint64_t maxAddress = std::numeric_limits<std::uint64_t>::max();

AddressPrefix memory(std::string name) { return AddressPrefix{std::nullopt, std::nullopt, name}; }

Address placed(AddressPrefix prefix, std::uint64_t number) {
  return PlacedAddress{std::move(prefix), number};
}

TEST(AddressOrder, UnplacedOrdersAfterEveryPlacedAddress) {
  EXPECT_EQ(Address{Unplaced{}}, Address{Unplaced{}});
  // Large values in every field do not help: the alternatives of a variant compare by position
  // first.
  EXPECT_LT(placed(AddressPrefix{MemoryRelocIndex{9}, 9, "zzz"}, maxAddress), Address{Unplaced{}});
}

TEST(AddressOrder, NumbersCompareUnsigned) {
  // The right number is 2 to the power 63, which would be negative if compared as signed.
  EXPECT_LT(placed(memory("rom"), 1), placed(memory("rom"), 9223372036854775808u));
}

TEST(AddressOrder, PrefixesCompareFieldByFieldBeforeTheNumber) {
  const AddressPrefix noReloc = memory("z");
  const AddressPrefix reloc0{MemoryRelocIndex{0}, std::nullopt, "a"};
  // An empty optional orders before any value, so the memory names "z" and "a" are not reached.
  EXPECT_LT(noReloc, reloc0);
  // Even relocation -5 orders after none, whatever the banks 100 and -9 say.
  EXPECT_LT((AddressPrefix{std::nullopt, 100, "z"}), (AddressPrefix{MemoryRelocIndex{-5}, -9, ""}));

  const AddressPrefix noBank{MemoryRelocIndex{1}, std::nullopt, "x"};
  const AddressPrefix bankMinus1{MemoryRelocIndex{1}, -1, "x"};
  const AddressPrefix bank0{MemoryRelocIndex{1}, 0, "x"};
  // Banks are signed: none comes first, then -1, then 0.
  EXPECT_LT(noBank, bankMinus1);
  EXPECT_LT(bankMinus1, bank0);

  EXPECT_LT(memory("ram"), memory("rom"));
  EXPECT_LT(memory("rom"), memory("rom2"));
  // The memory name decides before the numbers 100 and 0 are compared.
  EXPECT_LT(placed(memory("ram"), 100), placed(memory("rom"), 0));
}

TEST(AddressOrder, EqualityIsStructural) {
  EXPECT_EQ(placed(memory("rom"), 5), placed(memory("rom"), 5));
  EXPECT_NE(placed(memory("rom"), 5), placed(memory("rom"), 6));
  // Bank 0 is a bank and differs from having none.
  EXPECT_NE(memory(""), (AddressPrefix{std::nullopt, 0, ""}));
  EXPECT_NE(memory(""), (AddressPrefix{MemoryRelocIndex{0}, std::nullopt, ""}));
}

TEST(ValToAddr, KeepsTheBitPattern) {
  EXPECT_EQ(valToAddr(-1), maxAddress);
  EXPECT_EQ(valToAddr(5), 5u);
}

TEST(AddressTextForm, PlacedAddressShowsItsPrefixInParentheses) {
  const Address a = placed(memory(""), 0);
  const std::string text =
      R"(Address (AddressPrefix {adrLoadReloc = Nothing, adrBank = Nothing, adrMemory = ""}) 0)";
  EXPECT_EQ(show(a), text);
  // At precedence 11, that of a constructor's argument, the whole form is parenthesized; as a list
  // element, below, it is not.
  EXPECT_EQ(showPrec(11, a), "(" + text + ")");
  EXPECT_EQ(show(std::vector<Address>{Unplaced{}, a}), "[Unplaced," + text + "]");
  EXPECT_EQ(show(std::vector<Address>{}), "[]");
  EXPECT_EQ(showPrec(11, Address{Unplaced{}}), "Unplaced");
}

TEST(AddressTextForm, PresentFieldsAreJustValues) {
  // The bank -1 is an argument of Just and gets parentheses; a negative number standing directly
  // as a record field, as -4 below, does not.
  EXPECT_EQ(show(AddressPrefix{MemoryRelocIndex{2}, -1, "rom"}),
            R"(AddressPrefix {adrLoadReloc = Just (MemoryRelocIndex {unMemoryRelocIndex = 2}), )"
            R"(adrBank = Just (-1), adrMemory = "rom"})");
  EXPECT_EQ(show(AddressPrefix{std::nullopt, 3, ""}),
            R"(AddressPrefix {adrLoadReloc = Nothing, adrBank = Just 3, adrMemory = ""})");
  EXPECT_EQ(show(MemoryRelocIndex{-4}), "MemoryRelocIndex {unMemoryRelocIndex = -4}");
  EXPECT_EQ(showPrec(11, MemoryRelocIndex{1}), "(MemoryRelocIndex {unMemoryRelocIndex = 1})");
}

TEST(AddressTextForm, NumberIsUnsignedWithAllDigits) {
  EXPECT_EQ(show(placed(memory("rom"), maxAddress)),
            R"(Address (AddressPrefix {adrLoadReloc = Nothing, adrBank = Nothing, )"
            R"(adrMemory = "rom"}) 18446744073709551615)");
}

TEST(AddressTextForm, MemoryNameIsAnEscapedLiteral) {
  // The name holds the UTF-8 bytes of character 233, shown as one decimal escape. In the expected
  // text \& separates an escape from what follows: without it \SO and H would read as \SOH, and
  // \233 and 1 as \2331.
  EXPECT_EQ(show(memory("a\"b\\c\n\x0e"
                        "H\xc3\xa9"
                        "1\x7f")),
            R"(AddressPrefix {adrLoadReloc = Nothing, adrBank = Nothing, )"
            R"(adrMemory = "a\"b\\c\n\SO\&H\233\&1\DEL"})");
}

} // namespace
} // namespace vornale::translator
