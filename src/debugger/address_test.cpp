#include "debugger/address.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vornale::debugger {
namespace {

FullAddress at(std::uint64_t n, MemoryKind kind, std::optional<std::int64_t> bank = std::nullopt) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{n}, kind, b};
}

TEST(FullAddressOrder, NumberDecidesBeforeMemoryKind) {
  EXPECT_LT(at(5, MemoryKind::Data), at(6, MemoryKind::Code));
}

TEST(FullAddressOrder, MemoryKindBreaksTiesInDeclarationOrder) {
  EXPECT_LT(at(5, MemoryKind::Code), at(5, MemoryKind::CpuInternal));
  EXPECT_LT(at(5, MemoryKind::Code), at(5, MemoryKind::Data));
}

TEST(FullAddressOrder, AbsentBankComesFirstThenBanksBySignedNumber) {
  EXPECT_LT(at(5, MemoryKind::Code), at(5, MemoryKind::Code, -1));
  EXPECT_LT(at(5, MemoryKind::Code, -1), at(5, MemoryKind::Code, 0));
}

TEST(FullAddressOrder, NumbersCompareUnsigned) {
  EXPECT_LT(at(1, MemoryKind::Code), at(0x8000'0000'0000'0000, MemoryKind::Code));
}

TEST(FullAddressEquality, AbsentBankDiffersFromBankZero) {
  EXPECT_NE(at(5, MemoryKind::Code), at(5, MemoryKind::Code, 0));
  EXPECT_EQ(at(5, MemoryKind::Code, 0), at(5, MemoryKind::Code, 0));
}

TEST(FullAddressOrder, OrderedMapInterleavesMemoryKindsByNumber) {
  const std::map<FullAddress, int> m = {
      {at(6, MemoryKind::Code), 3}, {at(5, MemoryKind::Data), 2}, {at(5, MemoryKind::Code), 1}};
  std::vector<int> order;
  for (const auto& [address, v] : m)
    order.push_back(v);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace vornale::debugger
