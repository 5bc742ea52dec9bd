/*
 * Pins the texts that base-address kinds produce: their symbols, their shown names and the full
 * messages of enumeration steps that fail. The expected strings are spelled out, so renaming or
 * reordering a kind shows up here. The last test covers the table from kind to value, which starts
 * empty and iterates in enumerator order.
 */
#include "object/base_address.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(BaseAddress, SymbolIsTheNameBehindAnUnderscore) {
  EXPECT_EQ(baseAddressSymbol(BaseAddress::NearBaseAddress).text(), "_NearBaseAddress");
  EXPECT_EQ(baseAddressSymbol(BaseAddress::DirectPageStart).text(), "_DirectPageStart");
  EXPECT_EQ(baseAddressSymbol(BaseAddress::DirectPageStart),
            baseAddressSymbol(BaseAddress::DirectPageStart));
  // Interning the same text directly gives an equal symbol, so the spelling alone identifies it.
  EXPECT_EQ(baseAddressSymbol(BaseAddress::DirectPageStart), common::intern("_DirectPageStart"));
}

TEST(BaseAddress, EnumeratesTwoKindsWithFixedFailures) {
  EXPECT_EQ(common::show(std::vector{BaseAddress::NearBaseAddress, BaseAddress::DirectPageStart}),
            "[NearBaseAddress,DirectPageStart]");
  EXPECT_LT(BaseAddress::NearBaseAddress, BaseAddress::DirectPageStart);
  // Tags count from 0, so 1 is the last kind and 2 the first value refused.
  EXPECT_EQ(common::toEnum<BaseAddress>(1), BaseAddress::DirectPageStart);
  EXPECT_THAT([] { common::toEnum<BaseAddress>(2); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("toEnum{BaseAddress}: tag (2) is outside of enumeration's range (0,1)")));
  EXPECT_THAT([] { common::succ(BaseAddress::DirectPageStart); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("succ{BaseAddress}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { common::pred(BaseAddress::NearBaseAddress); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("pred{BaseAddress}: tried to take `pred' of first tag in enumeration")));
}

TEST(BaseAddress, EmptyTableHasNoEntries) {
  EXPECT_TRUE(emptyBaseAddresses<int>.empty());
  // The shared empty table is const, so entries go into a copy of it.
  BaseAddresses<int> table = emptyBaseAddresses<int>;
  table[BaseAddress::DirectPageStart] = 2;
  table[BaseAddress::NearBaseAddress] = 1;
  // DirectPageStart went in first, but std::map orders by key, so the smaller enumerator leads.
  EXPECT_EQ(table.begin()->first, BaseAddress::NearBaseAddress);
}

} // namespace
} // namespace vornale::translator
