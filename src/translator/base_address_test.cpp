/*
 * Pins the names, order and failure texts of the two base addresses, and the behaviour of a table
 * keyed by them. Failures are compared by their full message, which failureOf takes from the
 * exception.
 */
#include "translator/base_address.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator {
namespace {

// Only ProgramError is turned into text; another exception leaves the function and fails the test.
// A call that returns gives "no failure", which no expected message equals.
std::string failureOf(auto&& f) {
  try {
    f();
  } catch (const common::ProgramError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(BaseAddress, SymbolIsTheNameBehindAnUnderscore) {
  EXPECT_EQ(baseAddressSymbol(BaseAddress::NearBaseAddress).text(), "_NearBaseAddress");
  EXPECT_EQ(baseAddressSymbol(BaseAddress::DirectPageStart).text(), "_DirectPageStart");
  EXPECT_EQ(baseAddressSymbol(BaseAddress::DirectPageStart),
            baseAddressSymbol(BaseAddress::DirectPageStart));
  EXPECT_EQ(baseAddressSymbol(BaseAddress::DirectPageStart), common::intern("_DirectPageStart"));
}

TEST(BaseAddress, EnumeratesTwoKindsWithFixedFailures) {
  EXPECT_EQ(common::show(std::vector{BaseAddress::NearBaseAddress, BaseAddress::DirectPageStart}),
            "[NearBaseAddress,DirectPageStart]");
  EXPECT_LT(BaseAddress::NearBaseAddress, BaseAddress::DirectPageStart);
  EXPECT_EQ(common::toEnum<BaseAddress>(1), BaseAddress::DirectPageStart);
  // The tags are 0 and 1, so 2 is the first value out of range.
  EXPECT_EQ(failureOf([] { common::toEnum<BaseAddress>(2); }),
            "toEnum{BaseAddress}: tag (2) is outside of enumeration's range (0,1)");
  EXPECT_EQ(failureOf([] { common::succ(BaseAddress::DirectPageStart); }),
            "succ{BaseAddress}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(failureOf([] { common::pred(BaseAddress::NearBaseAddress); }),
            "pred{BaseAddress}: tried to take `pred' of first tag in enumeration");
}

TEST(BaseAddress, EmptyTableHasNoEntries) {
  EXPECT_TRUE(emptyBaseAddresses<int>.empty());
  BaseAddresses<int> table = emptyBaseAddresses<int>;
  // Inserted in reverse on purpose: the first entry must follow the order of the keys, not that of
  // insertion.
  table[BaseAddress::DirectPageStart] = 2;
  table[BaseAddress::NearBaseAddress] = 1;
  EXPECT_EQ(table.begin()->first, BaseAddress::NearBaseAddress);
}

} // namespace
} // namespace vornale::translator
