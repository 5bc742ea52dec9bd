#include "common/address.hpp"
#include "common/address_read.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger {
namespace {

using common::show;

constexpr std::uint64_t maxNumber = std::numeric_limits<std::uint64_t>::max();

FullAddress at(std::uint64_t n, MemoryKind kind, std::optional<std::int64_t> bank = std::nullopt) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{n}, kind, b};
}

TEST(AddressArithmetic, WrapsModulo2To64) {
  EXPECT_EQ(addAddress(Address{maxNumber}, 1), Address{0});
  EXPECT_EQ(subAddress(Address{0}, 1), Address{maxNumber});
  EXPECT_EQ(addAddress(Address{10}, -3), Address{7});
  EXPECT_EQ(subAddress(Address{1000}, std::int8_t{-100}), Address{1100});
  EXPECT_EQ(addAddress(Address{5}, common::Integer("-6")), Address{maxNumber});
  EXPECT_EQ(addAddress(Address{5}, common::Integer("18446744073709551617")), Address{6});
  EXPECT_EQ(subAddress(Address{5}, common::Integer(7)), Address{maxNumber - 1});
  EXPECT_EQ(Address{maxNumber} + Address{2}, Address{1});
  EXPECT_EQ(Address{1} - Address{2}, Address{maxNumber});
  EXPECT_EQ(Address{1ull << 63} * Address{2}, Address{0});
  EXPECT_EQ(-Address{1}, Address{maxNumber});
  EXPECT_EQ(signum(Address{0}), Address{0});
  EXPECT_EQ(signum(Address{maxNumber}), Address{1});
  EXPECT_EQ(abs(Address{maxNumber}), Address{maxNumber});
  EXPECT_EQ(Address::fromInteger(common::Integer(-1)), Address{maxNumber});
}

// The offset is negated in its own type, so an unsigned offset moves back
// by the complement of its range.
TEST(AddressArithmetic, SubtractionNegatesTheOffsetInItsOwnType) {
  EXPECT_EQ(subAddress(Address{1000}, std::uint32_t{1}), Address{1000 + 0xFFFF'FFFFull});
  EXPECT_EQ(subAddress(Address{1000}, std::int8_t{-128}), Address{1000 - 128});
  EXPECT_EQ(subAddress(Address{1000}, std::uint64_t{1}), Address{999});
}

TEST(AddressArithmetic, SuccessorAndPredecessorFailOnlyAtTheEnds) {
  EXPECT_EQ(succ(Address{maxNumber - 1}), Address{maxNumber});
  EXPECT_EQ(pred(Address{1}), Address{0});
  try {
    succ(Address{maxNumber});
    FAIL() << "no error";
  } catch (const common::MyException& e) {
    EXPECT_NE(std::string(e.what()).find("succ{Address}: tried to take `succ' of maxBound"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(pred(Address{0}), common::MyException);
}

TEST(MemoryAddress, FullAddressMovesItsNumberAndKeepsKindAndBank) {
  EXPECT_EQ(addAddress(at(maxNumber, MemoryKind::Data, 3), 1), at(0, MemoryKind::Data, 3));
  EXPECT_EQ(subAddress(at(0, MemoryKind::Data, 3), 1), at(maxNumber, MemoryKind::Data, 3));
  EXPECT_EQ(subAddress(at(0, MemoryKind::CpuInternal), std::int64_t{1}),
            at(maxNumber, MemoryKind::CpuInternal));
  EXPECT_EQ(addressBits<std::uint64_t>(at(42, MemoryKind::Code, 2)), 42u);
}

TEST(MemoryAddress, FixedWidthWordsWrapInTwosComplement) {
  EXPECT_EQ(addAddress(std::int16_t{32767}, 1), std::int16_t{-32768});
  EXPECT_EQ(addAddress(std::int32_t{2147483647}, 1), std::int32_t{-2147483647 - 1});
  EXPECT_EQ(subAddress(std::int16_t{-32768}, 1), std::int16_t{32767});
  EXPECT_EQ(addAddress(std::int16_t{0}, common::Integer(65537)), std::int16_t{1});
  EXPECT_EQ(addressBits<std::uint64_t>(std::int16_t{-1}), maxNumber);
  EXPECT_EQ(addressBits<std::int64_t>(std::int32_t{-5}), -5);
  EXPECT_EQ(addressBits<common::Integer>(Address{maxNumber}),
            common::Integer("18446744073709551615"));
  EXPECT_EQ(addressBits<std::int16_t>(Address{0xFFFF}), std::int16_t{-1});
}

TEST(FullAddressOrder, NumberThenMemoryKindThenBank) {
  // Each row is less than the next.
  const std::vector<FullAddress> ascending = {
      at(5, MemoryKind::Code),
      at(5, MemoryKind::Code, -1),
      at(5, MemoryKind::Code, 0),
      at(5, MemoryKind::Data),
      at(5, MemoryKind::CpuInternal),
      at(6, MemoryKind::Code),
      at(0x8000'0000'0000'0000, MemoryKind::Code),
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
  EXPECT_LT(at(5, MemoryKind::Data), at(6, MemoryKind::Code));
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

TEST(FullAddressPartialOrder, ComparesOnlyWithinOneMemoryKindAndBank) {
  struct Row {
    FullAddress a, b;
    std::partial_ordering expected;
  };
  const std::vector<Row> rows = {
      {at(5, MemoryKind::Code), at(5, MemoryKind::Data), std::partial_ordering::unordered},
      {at(5, MemoryKind::Code, 1), at(7, MemoryKind::Code, 1), std::partial_ordering::less},
      {at(5, MemoryKind::Code, 1), at(7, MemoryKind::Code, 2), std::partial_ordering::unordered},
      {at(5, MemoryKind::Code), at(5, MemoryKind::Code, 0), std::partial_ordering::unordered},
      {at(9, MemoryKind::Data), at(9, MemoryKind::Data), std::partial_ordering::equivalent},
      {at(maxNumber, MemoryKind::Data), at(1, MemoryKind::Data), std::partial_ordering::greater},
  };
  for (const Row& r : rows) {
    const std::string which = show(r.a) + " / " + show(r.b);
    const auto result = partialCompare(r.a, r.b);
    EXPECT_EQ(result, r.expected) << which;
    const bool unordered = r.expected == std::partial_ordering::unordered;
    EXPECT_EQ(comparable(r.a, r.b), !unordered) << which;
    EXPECT_EQ(incomparable(r.a, r.b), unordered) << which;
    EXPECT_EQ(atMost(r.a, r.b), std::is_lteq(r.expected)) << which;
    EXPECT_EQ(atLeast(r.a, r.b), std::is_gteq(r.expected)) << which;
    EXPECT_EQ(strictlyLess(r.a, r.b), std::is_lt(r.expected)) << which;
    EXPECT_EQ(strictlyGreater(r.a, r.b), std::is_gt(r.expected)) << which;
  }
  EXPECT_FALSE(atMost(at(5, MemoryKind::Code), at(5, MemoryKind::Data)));
  EXPECT_FALSE(atLeast(at(5, MemoryKind::Code), at(5, MemoryKind::Data)));
}

TEST(AddressInRange, BothEndsIncludedWithinTheStartsKindAndBank) {
  const FullAddressRange range{at(10, MemoryKind::Code), Address{20}};
  struct Row {
    FullAddress address;
    bool inside;
  };
  const std::vector<Row> rows = {
      {at(10, MemoryKind::Code), true},  {at(20, MemoryKind::Code), true},
      {at(9, MemoryKind::Code), false},  {at(21, MemoryKind::Code), false},
      {at(15, MemoryKind::Data), false}, {at(15, MemoryKind::Code, 0), false},
      {at(15, MemoryKind::Code), true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(addressInRange(range, r.address), r.inside) << show(r.address);

  const FullAddressRange backwards{at(10, MemoryKind::Code), Address{9}};
  for (std::uint64_t n : {0u, 9u, 10u, 11u})
    EXPECT_FALSE(addressInRange(backwards, at(n, MemoryKind::Code))) << n;
  const FullAddressRange single{at(10, MemoryKind::Data, 2), Address{10}};
  EXPECT_TRUE(addressInRange(single, at(10, MemoryKind::Data, 2)));
  EXPECT_FALSE(addressInRange(single, at(9, MemoryKind::Data, 2)));
  EXPECT_FALSE(addressInRange(single, at(11, MemoryKind::Data, 2)));
}

TEST(SafeCreateAddress, UsesTheCreatorsBuilderWhereItHasOne) {
  const AddressCreator none = [](MemoryKind) { return std::optional<AddressBuilder>(); };
  EXPECT_EQ(safeCreateAddress(none, MemoryKind::Data, Address{maxNumber}, Bank{-4}),
            at(maxNumber, MemoryKind::Data, -4));
  EXPECT_EQ(safeCreateAddress(none, MemoryKind::Code, Address{3}, std::nullopt),
            at(3, MemoryKind::Code));

  // A builder for code that masks the number to 16 bits and drops the bank.
  const AddressCreator codeOnly = [](MemoryKind kind) -> std::optional<AddressBuilder> {
    if (kind != MemoryKind::Code)
      return std::nullopt;
    return AddressBuilder([](Address n, std::optional<Bank>) {
      return FullAddress{Address{n._unAddress & 0xFFFF}, MemoryKind::Code, std::nullopt};
    });
  };
  EXPECT_EQ(safeCreateAddress(codeOnly, MemoryKind::Code, Address{0x12345}, Bank{1}),
            at(0x2345, MemoryKind::Code));
  EXPECT_EQ(safeCreateAddress(codeOnly, MemoryKind::Data, Address{0x12345}, Bank{1}),
            at(0x12345, MemoryKind::Data, 1));
}

TEST(AddressText, RecordFormsParenthesisedOnlyAsConstructorArguments) {
  EXPECT_EQ(show(at(5, MemoryKind::Code)),
            "FullAddress {_address = Address {_unAddress = 5}, _memory = code, _bank = Nothing}");
  EXPECT_EQ(show(at(maxNumber, MemoryKind::CpuInternal, -1)),
            "FullAddress {_address = Address {_unAddress = 18446744073709551615}, "
            "_memory = internal, _bank = Just (Bank {unBank = -1})}");
  EXPECT_EQ(show(Address{7}), "Address {_unAddress = 7}");
  EXPECT_EQ(common::showPrec(11, Address{7}), "(Address {_unAddress = 7})");
  EXPECT_EQ(common::showPrec(11, Bank{-3}), "(Bank {unBank = -3})");
  EXPECT_EQ(common::showPrec(11, at(1, MemoryKind::Data)),
            "(FullAddress {_address = Address {_unAddress = 1}, _memory = data, _bank = Nothing})");
  EXPECT_EQ(show(std::vector<Address>{Address{1}, Address{2}}),
            "[Address {_unAddress = 1},Address {_unAddress = 2}]");
}

TEST(MemoryKindText, DisplaysWordsAndParsesMemberNames) {
  EXPECT_EQ(show(MemoryKind::Code), "code");
  EXPECT_EQ(show(MemoryKind::Data), "data");
  EXPECT_EQ(common::showPrec(11, MemoryKind::CpuInternal), "internal");

  struct Row {
    std::string text;
    std::optional<MemoryKind> parsed;
  };
  const std::vector<Row> rows = {
      {"Code", MemoryKind::Code},
      {"Data", MemoryKind::Data},
      {"CpuInternal", MemoryKind::CpuInternal},
      {" ( Data ) ", MemoryKind::Data},
      {"((Code))", MemoryKind::Code},
      {"\tData\n", MemoryKind::Data},
      {"data", std::nullopt},
      {"code", std::nullopt},
      {"internal", std::nullopt},
      {"(Data", std::nullopt},
      {"Data)", std::nullopt},
      {"((Data)", std::nullopt},
      {"Data Code", std::nullopt},
      {"Datax", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(readMemoryKind(r.text), r.parsed) << '"' << r.text << '"';
}

TEST(RelocatableAddress, OrdersByFlagThenAddress) {
  using R = RelocatableAddress<Address>;
  EXPECT_LT((R{false, Address{9}}), (R{true, Address{1}}));
  EXPECT_LT((R{true, Address{1}}), (R{true, Address{2}}));
  EXPECT_NE((R{true, Address{1}}), (R{false, Address{1}}));
}

} // namespace
} // namespace vornale::debugger
