/*
 * Checks the order in which a supply gives its numbers, where it ends, and that taking from it
 * does not change it. A helper takes several numbers in a row by going on with the rest after each
 * one; the tests for the end compare the text of the internal error.
 */
#include "translator/compiler/supply.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vornale::translator::compiler::supply_test {
namespace {

// The first `n` numbers that `supply` gives.
std::vector<std::int64_t> firstNumbers(Supply supply, int n) {
  std::vector<std::int64_t> numbers;
  for (int i = 0; i < n; ++i) {
    auto [number, rest] = supply.take("exhausted");
    numbers.push_back(number);
    // Without this step the loop would get the same number each time, since take does not change
    // the supply it is called on.
    supply = rest;
  }
  return numbers;
}

TEST(Supply, GivesTheListedNumbersThenEveryNumberFromTheStart) {
  struct Case {
    std::vector<std::int64_t> listed;
    std::optional<std::int64_t> start;
    int taken;
    std::vector<std::int64_t> numbers;
  };
  // For {1} with start 5 and three taken, the list gives 1 and the start gives 5 and 6; a list
  // with repeats, {7, 3, 7}, keeps them.
  const Case cases[] = {
      {{10, 11}, std::nullopt, 2, {10, 11}},
      {{1}, 5, 3, {1, 5, 6}},
      {{}, -2, 4, {-2, -1, 0, 1}},
      {{7, 3, 7}, 0, 4, {7, 3, 7, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstNumbers(Supply(c.listed, c.start), c.taken), c.numbers);
  EXPECT_EQ(firstNumbers(Supply::from(5), 2), (std::vector<std::int64_t>{5, 6}));
}

TEST(Supply, AnExhaustedSupplyRaisesTheCallersText) {
  // Two takes use up the list, and with no start the third has nothing to give.
  const auto rest = Supply({10, 11}).take("x").second.take("x").second;
  type_test::expectInternalError([&] { rest.take("SSA identifier supply exhausted"); },
                                 "internal error: SSA identifier supply exhausted");
  type_test::expectInternalError([] { Supply({}).take("fresh label supply exhausted"); },
                                 "internal error: fresh label supply exhausted");
}

TEST(Supply, EndsAfterTheLargestNumber) {
  const auto max = std::numeric_limits<std::int64_t>::max();
  const auto [last, rest] = Supply::from(max).take("x");
  EXPECT_EQ(last, max);
  type_test::expectInternalError([&] { rest.take("identity supply exhausted"); },
                                 "internal error: identity supply exhausted");
}

TEST(Supply, TakingLeavesTheSupplyAsItWas) {
  const Supply supply({4}, 9);
  const auto [first, rest] = supply.take("x");
  EXPECT_EQ(first, 4);
  EXPECT_EQ(supply.take("x").first, 4);
  EXPECT_EQ(firstNumbers(rest, 2), (std::vector<std::int64_t>{9, 10}));
  EXPECT_EQ(firstNumbers(rest, 2), (std::vector<std::int64_t>{9, 10}));
}

} // namespace
} // namespace vornale::translator::compiler::supply_test
