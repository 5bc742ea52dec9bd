#include "common/shared_variant.hpp"

#include "common/overloaded.hpp"
#include "common/shared_variant_printing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::common {

VORNALE_SHARED_VARIANT(, SharedVariant<int, std::string>);
VORNALE_SHARED_VARIANT_EQUALITY(, SharedVariant<int, std::string>);

namespace {

using Value = SharedVariant<int, std::string>;

static_assert(std::variant_size_v<Value> == 2);
static_assert(std::is_same_v<std::variant_alternative_t<1, Value>, std::string>);

TEST(SharedVariant, IsTakenAsTheVariantItDerivesFrom) {
  const Value text = std::string("text");
  EXPECT_EQ(text.index(), 1U);
  EXPECT_TRUE(std::holds_alternative<std::string>(text));
  ASSERT_NE(std::get_if<std::string>(&text), nullptr);
  EXPECT_EQ(std::get<std::string>(text), "text");
  const auto shown = overloaded{[](int) { return std::string("a number"); },
                                [](const std::string& s) { return s; }};
  EXPECT_EQ(std::visit(shown, text), "text");
  EXPECT_EQ(std::visit(shown, Value(3)), "a number");
  EXPECT_EQ(Value().index(), 0U);
}

TEST(SharedVariant, CopiesMovesAndComparesByAlternativeThenValue) {
  Value value = std::string("text");
  const Value copy = value;
  EXPECT_EQ(copy, value);
  Value moved = std::move(value);
  EXPECT_EQ(moved, copy);
  moved = 7;
  EXPECT_EQ(moved.index(), 0U);
  EXPECT_NE(moved, copy);
  EXPECT_NE(moved, Value(8));
  EXPECT_EQ(moved, Value(7));
  moved = copy;
  EXPECT_EQ(std::get<std::string>(moved), "text");
}

TEST(SharedVariant, FailuresPrintItAsTheVariantItDerivesFrom) {
  for (const Value& value : {Value(7), Value(std::string("text"))}) {
    const std::variant<int, std::string>& variant = value;
    EXPECT_EQ(::testing::PrintToString(value), ::testing::PrintToString(variant));
  }
  EXPECT_NE(::testing::PrintToString(Value(std::string("text"))).find("\"text\""),
            std::string::npos);
  EXPECT_NE(::testing::PrintToString(std::vector<Value>{Value(7)}).find("with value 7"),
            std::string::npos);
}

} // namespace
} // namespace vornale::common
