#include "common/read_integer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vornale::common {
namespace {

TEST(ReadIntegerTest, ReadsTheIntegerSyntax) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"0", 0},
      {"42", 42},
      {"007", 7},
      {"-3", -3},
      {"- 3", -3},
      {" \t3", 3},
      {"0x1f", 31},
      {"0X1F", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"(3)", 3},
      {"( (-3) )", -3},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"3 ", std::nullopt},
      {"(3) ", std::nullopt},
      {"+3", std::nullopt},
      {"-(3)", std::nullopt},
      {"(3", std::nullopt},
      {"3)", std::nullopt},
      {"3a", std::nullopt},
      {"3.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x", std::nullopt},
      {"0b101", std::nullopt},
      {"0o8", std::nullopt},
      {"--3", std::nullopt},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(readInteger(text), value) << '"' << text << '"';
}

TEST(ReadIntegerTest, ReadsATokenInsideLongerText) {
  std::size_t at = 1;
  EXPECT_EQ(readIntegerAt("= -12, x", at), -12);
  EXPECT_EQ(at, 5u);
  at = 0;
  EXPECT_FALSE(readIntegerAt("x1", at));
  EXPECT_EQ(at, 0u);
}

} // namespace
} // namespace vornale::common
