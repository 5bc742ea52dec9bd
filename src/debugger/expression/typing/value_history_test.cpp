#include "debugger/expression/typing/value_history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace vornale::debugger::expression::value_history_test {
namespace {

using Map = PersistentNumberMap<int>;

std::vector<std::pair<std::int64_t, int>> entriesOf(const std::map<std::int64_t, int>& model) {
  std::vector<std::pair<std::int64_t, int>> all(model.begin(), model.end());
  // The map gives its entries in the order of the numbers as unsigned.
  std::stable_partition(all.begin(), all.end(), [](const auto& entry) { return entry.first >= 0; });
  return all;
}

// Seeded random records, mostly the next number as `print` makes them, some
// anywhere (negative, huge, again): every copy taken on the way keeps what
// it held, and the last agrees with an ordinary map.
TEST(PersistentNumberMap, AgreesWithAMapAndLeavesItsCopiesAsTheyWere) {
  std::mt19937_64 random(368);
  for (int round = 0; round < 40; ++round) {
    Map map;
    std::map<std::int64_t, int> model;
    std::vector<std::pair<Map, std::map<std::int64_t, int>>> copies;
    std::int64_t next = 1;
    for (int step = 0; step < 400; ++step) {
      std::int64_t number = next++;
      switch (std::uniform_int_distribution<int>(0, 9)(random)) {
      case 0: number = static_cast<std::int64_t>(random()); break;
      case 1: number = std::uniform_int_distribution<std::int64_t>(-40, 40)(random); break;
      case 2: number = std::numeric_limits<std::int64_t>::max(); break;
      default: break;
      }
      const int value = static_cast<int>(random() % 1000);
      map.insert_or_assign(number, value);
      model.insert_or_assign(number, value);
      if (step % 37 == 0)
        copies.emplace_back(map, model);
    }
    ASSERT_EQ(map.size(), model.size());
    EXPECT_EQ(map.entries(), entriesOf(model));
    for (const auto& [number, value] : model) {
      const int* found = map.find(number);
      ASSERT_NE(found, nullptr) << number;
      EXPECT_EQ(*found, value) << number;
    }
    for (const std::int64_t absent : {std::int64_t{0}, next, std::int64_t{-1000}, next << 20})
      if (!model.contains(absent)) {
        EXPECT_EQ(map.find(absent), nullptr) << absent;
      }
    for (const auto& [copy, copied] : copies) {
      EXPECT_EQ(copy.size(), copied.size());
      EXPECT_EQ(copy.entries(), entriesOf(copied));
    }
  }
}

// Removals, also of numbers that are not there, agree with an ordinary
// map, the largest number included; a map emptied again is an empty map.
TEST(PersistentNumberMap, RemovalsAgreeWithAMapAndKeepTheLargestNumber) {
  std::mt19937_64 random(376);
  Map map;
  std::map<std::int64_t, int> model;
  for (int step = 0; step < 3000; ++step) {
    const std::int64_t number = std::uniform_int_distribution<std::int64_t>(0, 5000)(random);
    if (step % 3 == 0) {
      map.erase(number);
      model.erase(number);
    } else {
      map.insert_or_assign(number, step);
      model.insert_or_assign(number, step);
    }
    ASSERT_EQ(map.size(), model.size());
    ASSERT_EQ(map.largest(),
              model.empty() ? std::nullopt : std::optional<std::int64_t>(model.rbegin()->first));
  }
  EXPECT_EQ(map.entries(), entriesOf(model));
  for (const auto& [number, value] : model)
    map.erase(number);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.largest(), std::nullopt);
  EXPECT_EQ(map, Map{});
}

TEST(PersistentNumberMap, EqualMapsCompareEqualHoweverTheyWereBuilt) {
  const Map a{{1, 10}, {3, 30}};
  Map b;
  b.insert_or_assign(3, 30);
  b.insert_or_assign(1, 11);
  EXPECT_NE(a, b);
  b.insert_or_assign(1, 10);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(Map{}, Map{});
  EXPECT_TRUE(Map{}.empty());
  EXPECT_EQ(Map{}.find(0), nullptr);
}

} // namespace
} // namespace vornale::debugger::expression::value_history_test
