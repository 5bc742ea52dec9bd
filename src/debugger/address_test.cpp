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

TEST(AddressInRange, HoldsBothEndsInTheStartsMemoryAndBankOnly) {
  const FullAddressRange range{at(10, MemoryKind::Code), Address{20}};
  const struct {
    FullAddress address;
    bool inside;
  } cases[] = {
      {at(10, MemoryKind::Code), true},  {at(20, MemoryKind::Code), true},
      {at(9, MemoryKind::Code), false},  {at(21, MemoryKind::Code), false},
      {at(15, MemoryKind::Data), false}, {at(15, MemoryKind::Code, 0), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(addressInRange(range, c.address), c.inside) << c.address._address._unAddress;
  EXPECT_FALSE(addressInRange({at(10, MemoryKind::Code), Address{9}}, at(10, MemoryKind::Code)));
  EXPECT_TRUE(addressInRange({at(10, MemoryKind::Code), Address{10}}, at(10, MemoryKind::Code)));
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

TEST(FullAddressText, ShowsEachFieldWithTheMemoryKindsWord) {
  EXPECT_EQ(common::show(at(5, MemoryKind::Data)),
            "FullAddress {_address = Address {_unAddress = 5}, _memory = data, _bank = Nothing}");
  EXPECT_EQ(common::showPrec(common::appPrec, at(7, MemoryKind::CpuInternal, -2)),
            "(FullAddress {_address = Address {_unAddress = 7}, _memory = internal, "
            "_bank = Just (Bank {unBank = -2})})");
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

TEST(MemoryAddressOfAddress, WrapsModulo2To64) {
  using Ops = MemoryAddress<Address>;
  EXPECT_EQ(Ops::addAddress(Address{~std::uint64_t{0}}, 1), Address{0});
  EXPECT_EQ(Ops::subAddress(Address{0}, 1), Address{~std::uint64_t{0}});
  EXPECT_EQ(Ops::addAddress(Address{10}, -3), Address{7});
  EXPECT_EQ(Ops::subAddress(Address{1000}, std::int8_t{-128}), Address{1128});
  EXPECT_EQ(Ops::subAddress(Address{1000}, std::uint32_t{1}), Address{999});
  EXPECT_EQ(Ops::addressBits<std::uint64_t>(Address{~std::uint64_t{0}}), ~std::uint64_t{0});
  EXPECT_EQ(Ops::addressBits<std::int16_t>(Address{0xFFFF}), std::int16_t{-1});
}

TEST(MemoryAddressOfFullAddress, MovesTheNumberAndKeepsKindAndBank) {
  using Ops = MemoryAddress<FullAddress>;
  EXPECT_EQ(Ops::addAddress(at(~std::uint64_t{0}, MemoryKind::Data, 3), 1),
            at(0, MemoryKind::Data, 3));
  EXPECT_EQ(Ops::subAddress(at(0, MemoryKind::CpuInternal), 1u),
            at(~std::uint64_t{0}, MemoryKind::CpuInternal));
  EXPECT_EQ(Ops::addressBits<std::uint64_t>(at(42, MemoryKind::Code, 2)), 42u);
}

} // namespace
} // namespace vornale::debugger
