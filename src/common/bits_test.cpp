#include "common/bits.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::common {
namespace {

constexpr std::int64_t minCount = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();

// Evaluated at compile time as well, where undefined behaviour (a shift by
// 64, the negation of the most negative count) does not compile.
static_assert(shiftLeft(1, minCount) == 0);
static_assert(shiftRightLogical(1, minCount) == 0);
static_assert(shiftRightArithmetic(-1, minCount) == 0);
static_assert(shiftLeftSigned(-1, minCount) == -1);

TEST(Bits, UnsignedShiftsAreTotal) {
  struct Case {
    std::uint64_t value;
    std::int64_t count;
    std::uint64_t left, right;
  };
  const Case cases[] = {
      {0x10, 4, 0x100, 0x1},
      {0x10, -4, 0x1, 0x100},
      {1, 63, std::uint64_t{1} << 63, 0},
      {1, 64, 0, 0},
      {~std::uint64_t{0}, -64, 0, 0},
      {~std::uint64_t{0}, maxCount, 0, 0},
      {~std::uint64_t{0}, minCount, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shiftLeft(c.value, c.count), c.left) << c.value << " << " << c.count;
    EXPECT_EQ(shiftRightLogical(c.value, c.count), c.right) << c.value << " >> " << c.count;
  }
}

TEST(Bits, SignedShiftsAreTotal) {
  struct Case {
    std::int64_t value;
    std::int64_t count;
    std::int64_t left, right;
  };
  const Case cases[] = {
      {-8, 1, -16, -4}, {-8, -1, -4, -16},     {-8, 64, 0, -1},     {8, 64, 0, 0},
      {-8, -64, -1, 0}, {-8, minCount, -1, 0}, {8, minCount, 0, 0}, {-8, maxCount, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shiftLeftSigned(c.value, c.count), c.left) << c.value << " << " << c.count;
    EXPECT_EQ(shiftRightArithmetic(c.value, c.count), c.right) << c.value << " >> " << c.count;
  }
}

TEST(Bits, RotationsAndFloorDivision) {
  EXPECT_EQ(rotateLeft(0x8000000000000001, 1), 3u);
  EXPECT_EQ(rotateRight(3, 1), 0x8000000000000001);
  EXPECT_EQ(rotateLeft(5, minCount), 5u);
  EXPECT_EQ(floorDiv(-7, 2), -4);
  EXPECT_EQ(floorMod(-7, 2), 1);
  EXPECT_EQ(floorMod(7, -2), -1);
  EXPECT_EQ(floorDiv(minCount, -1), minCount);
  EXPECT_EQ(floorMod(minCount, -1), 0);
}

} // namespace
} // namespace vornale::common
