#include "common/floating_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vornale::common {
namespace {

// The commonest values are checked where the tree printer and the debugger
// write them.
TEST(FloatingText, WritesDoublesPositionalOrWithExponent) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {0.1, "0.1"},
      {0.0123, "1.23e-2"},
      {9999999.5, "9999999.5"},
      {-2.5e-5, "-2.5e-5"},
      {1.0e300, "1.0e300"},
      {std::numeric_limits<double>::denorm_min(), "5.0e-324"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(floatingText(c.value), c.text) << c.text;
}

TEST(FloatingText, WritesSinglesWithTheShortestSingleDigits) {
  const struct {
    float value;
    std::string text;
  } cases[] = {
      {0.1F, "0.1"},
      {1.0F / 3.0F, "0.33333334"},
      {-1.0e7F, "-1.0e7"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(floatingText(c.value), c.text) << c.text;
  // The same single value taken at double precision needs more digits.
  EXPECT_EQ(floatingText(static_cast<double>(0.1F)), "0.10000000149011612");
}

} // namespace
} // namespace vornale::common
