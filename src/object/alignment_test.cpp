/*
 * Checks padding and rounding, the merging of several alignments into one, their ordering and
 * their text form. One table row feeds all three rounding functions, so their results are held
 * against each other. Alignment 0 and the largest 64-bit value recur as edge cases.
 */
#include "object/alignment.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator {
namespace {

using common::show;
using common::showPrec;

struct PadCase {
  std::uint64_t value;
  std::uint64_t align;
  std::uint64_t padding;
  std::uint64_t up;
  std::uint64_t down;
};

TEST(Alignment, PadsAsAModulus) {
  // Each row is value, alignment, padding, up, down: 10 aligned to 3 needs 2 to reach 12 and falls
  // back to 9, which masking low bits would get wrong. Alignment 0 leaves a value unchanged.
  const PadCase cases[] = {
      {10, 4, 2, 12, 8},
      {12, 4, 0, 12, 12},
      {10, 3, 2, 12, 9},
      {3, 8, 5, 8, 0},
      {0, 8, 0, 0, 0},
      {7, 0, 0, 7, 7},
      {7, 1, 0, 7, 7},
      {0, 0, 0, 0, 0},
      {std::numeric_limits<std::uint64_t>::max(), 1, 0, std::numeric_limits<std::uint64_t>::max(),
       std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " aligned to " << c.align);
    EXPECT_EQ(padding(c.value, Alignment{c.align}), c.padding);
    EXPECT_EQ(padUp(c.value, Alignment{c.align}), c.up);
    EXPECT_EQ(padDown(c.value, Alignment{c.align}), c.down);
  }
}

TEST(Alignment, CombinesByLeastCommonMultiple) {
  const auto combined = [](std::vector<std::uint64_t> as) {
    std::vector<Alignment> list;
    for (auto a : as)
      list.push_back(Alignment{a});
    return combinedAlignment(list).alignTo;
  };
  EXPECT_EQ(combined({}), 1u);
  EXPECT_EQ(combined({0}), 1u);
  EXPECT_EQ(combined({0, 3}), 3u);
  EXPECT_EQ(combined({2, 8, 4}), 8u);
  // Neither input divides the other, so taking the larger, 6, would fail here.
  EXPECT_EQ(combined({4, 6}), 12u);
  EXPECT_EQ(combined({1, 1}), 1u);
}

TEST(Alignment, OrdersUnsigned) {
  EXPECT_LT(Alignment{0}, noAlign);
  EXPECT_EQ(noAlign, Alignment{1});
  // Compared as signed, the largest value would be -1 and sort below 2.
  EXPECT_LT(Alignment{2}, Alignment{std::numeric_limits<std::uint64_t>::max()});
}

TEST(AlignmentTextForm, IsARecord) {
  EXPECT_EQ(show(Alignment{8}), "Alignment {alignTo = 8}");
  EXPECT_EQ(showPrec(11, Alignment{8}), "(Alignment {alignTo = 8})");
  EXPECT_EQ(show(std::vector<Alignment>{Alignment{1}, Alignment{2}}),
            "[Alignment {alignTo = 1},Alignment {alignTo = 2}]");
  EXPECT_EQ(show(std::vector<Alignment>{}), "[]");
  EXPECT_EQ(show(Alignment{std::numeric_limits<std::uint64_t>::max()}),
            "Alignment {alignTo = 18446744073709551615}");
}

} // namespace
} // namespace vornale::translator
