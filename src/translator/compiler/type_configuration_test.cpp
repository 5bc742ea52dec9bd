/*
 * Checks the list of distinct integer widths against presets and made-up targets, including ones
 * whose widths fall with rising rank.
 */
#include "translator/compiler/type_configuration.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vornale::translator::compiler {
namespace {

std::vector<common::BitSize> bits(std::initializer_list<std::int64_t> widths) {
  std::vector<common::BitSize> sizes;
  for (const std::int64_t w : widths)
    sizes.push_back({w});
  return sizes;
}

// The floating widths are fixed, so the cases vary the integer ones alone.
TypeConfiguration integerWidths(std::int64_t c, std::int64_t s, std::int64_t i, std::int64_t l,
                                std::int64_t ll) {
  return {{c}, {s}, {i}, {l}, {ll}, {32}, {64}, {64}};
}

TEST(IntegerSizeSequence, KeepsTheFirstOfEachWidthInRankOrder) {
  // Both presets yield the same list from different repeats: int and long share 32 bits in one,
  // short and int share 16 in the other.
  const struct {
    TypeConfiguration configuration;
    std::vector<common::BitSize> sizes;
  } cases[] = {
      {defaultTypeConfiguration, bits({8, 16, 32, 64})},
      {typeConfig32, bits({8, 16, 32, 64})},
      {typeConfig16, bits({8, 16, 32, 64})},
      {integerWidths(8, 8, 8, 8, 8), bits({8})},
      {integerWidths(8, 32, 16, 16, 64), bits({8, 32, 16, 64})},
      {integerWidths(16, 16, 16, 32, 16), bits({16, 32})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(integerSizeSequence(c.configuration), c.sizes) << common::show(c.sizes);
}

TEST(IntegerSizeSequence, LeavesTheFloatingWidthsOut) {
  // 24, 48 and 80 match no integer width here, so a floating width that got in would lengthen the
  // result.
  const TypeConfiguration configuration{{8}, {16}, {16}, {32}, {32}, {24}, {48}, {80}};
  EXPECT_EQ(integerSizeSequence(configuration), bits({8, 16, 32}));
}

} // namespace
} // namespace vornale::translator::compiler
