#include "debugger/expression/data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vornale::debugger::expression {
namespace {

// Values annotated with a type name, read from registers named by number.
using V = Value<int, std::string>;

FullAddress dataAt(std::uint64_t n, std::optional<std::int64_t> bank) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{n}, MemoryKind::Data, b};
}

TEST(AddToValue, IntegerWrapsAroundKeepingTypeAndRegister) {
  const V v = IntegralValue<int, std::string>{7, "long", std::numeric_limits<std::int64_t>::max()};
  const auto moved = addToValue(v, 1);
  ASSERT_TRUE(moved);
  const auto& i = std::get<IntegralValue<int, std::string>>(*moved);
  EXPECT_EQ(i.fromRegister, 7);
  EXPECT_EQ(i.type, "long");
  EXPECT_EQ(i.integer, std::numeric_limits<std::int64_t>::min());
}

TEST(AddToValue, AddressWrapsAroundInItsMemoryAndBank) {
  for (const auto bank : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{3}}) {
    const V v = AddressValue<std::string>{"char *", dataAt(0, bank)};
    const auto moved = addToValue(v, -1);
    ASSERT_TRUE(moved);
    const auto& a = std::get<AddressValue<std::string>>(*moved);
    EXPECT_EQ(a.type, "char *");
    EXPECT_EQ(a.address, dataAt(std::numeric_limits<std::uint64_t>::max(), bank));
  }
}

TEST(AddToValue, FloatingNumbersMoveInTheirOwnPrecision) {
  const auto f = addToValue(V{FloatValue<std::string>{"float", 0.5F}}, 2);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::get<FloatValue<std::string>>(*f).number, 2.5F);
  EXPECT_EQ(std::get<FloatValue<std::string>>(*f).type, "float");
  const auto d = addToValue(V{DoubleValue<std::string>{"double", 0.5}}, -2);
  ASSERT_TRUE(d);
  EXPECT_EQ(std::get<DoubleValue<std::string>>(*d).number, -1.5);
}

TEST(AddToValue, RecordHasNoResult) {
  EXPECT_FALSE(addToValue(V{RecordValue<std::string>{"struct s", {1, 2}}}, 1));
}

TEST(RawValueBits, GivesEachKindsBitPattern) {
  const struct {
    V value;
    std::optional<std::uint64_t> bits;
  } cases[] = {
      {IntegralValue<int, std::string>{std::nullopt, "int", -1}, 0xFFFF'FFFF'FFFF'FFFF},
      {FloatValue<std::string>{"float", 1.0F}, 0x3F80'0000},
      {FloatValue<std::string>{"float", -1.0F}, 0xBF80'0000},
      {DoubleValue<std::string>{"double", -0.0}, 0x8000'0000'0000'0000},
      {AddressValue<std::string>{"void *", dataAt(0x1234, 2)}, 0x1234},
      {RecordValue<std::string>{"struct s", {5}}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rawValueBits(c.value), c.bits) << c.value.index();
}

} // namespace
} // namespace vornale::debugger::expression
