// The base-address symbols by name and the section sizes by name.

#include "linker/placement/placement_name_tables.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_name_tables_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using translator::BaseAddress;

// Value-initialised, so whatever the grouping does not read is zero or empty.
Section sized(const Bytes& name, std::uint64_t size) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_size = size;
  return s;
}

// `ElementsAre` matches the whole map in key order, so an additional entry fails the test as well
// as a missing one.
TEST(BaseAddressSymbolTable, HoldsTheTwoSymbolNamesOnly) {
  const auto& table = baseAddressSymbolTable();
  EXPECT_THAT(
      table,
      ElementsAre(Pair("_DirectPageStart", Pair(BaseAddress::DirectPageStart,
                                                baseAddressSymbol(BaseAddress::DirectPageStart))),
                  Pair("_NearBaseAddress", Pair(BaseAddress::NearBaseAddress,
                                                baseAddressSymbol(BaseAddress::NearBaseAddress)))));
  // Near misses: no underscore, a different case and a trailing space. Lookup must be exact.
  for (const std::string other : {"NearBaseAddress", "_nearBaseAddress", "_DirectPageStart "})
    EXPECT_FALSE(table.contains(other)) << other;
}

TEST(GroupByName, SizesPerNameInListOrder) {
  EXPECT_TRUE(groupByName({}).empty());
  // "B" comes before "a" because keys sort by character code, not alphabetically. The sizes of a
  // stay 1, 3 although b stands between them.
  EXPECT_THAT(groupByName({sized("a", 1), sized("b", 2), sized("a", 3), sized("B", 4)}),
              ElementsAre(Pair("B", ElementsAre(4u)), Pair("a", ElementsAre(1u, 3u)),
                          Pair("b", ElementsAre(2u))));
}

} // namespace
} // namespace placement_name_tables_test
} // namespace vornale::translator::linker
