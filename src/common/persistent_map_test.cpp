#include "common/persistent_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common {
namespace {

using Map = PersistentMap<std::string, int>;

// Seeded random insertions, replacements and removals: every copy taken on
// the way keeps what it held, and the last agrees with an ordinary map in
// its entries, their order and every lookup.
TEST(PersistentMap, AgreesWithAMapAndLeavesItsCopiesAsTheyWere) {
  std::mt19937 random(376);
  for (int round = 0; round < 40; ++round) {
    Map map;
    std::map<std::string, int> model;
    std::vector<std::pair<Map, std::map<std::string, int>>> copies;
    for (int step = 0; step < 500; ++step) {
      const std::string key = "v" + std::to_string(random() % 200);
      switch (random() % 4) {
      case 0: EXPECT_EQ(map.erase(key), model.erase(key)) << key; break;
      case 1:
        map[key] = step;
        model[key] = step;
        break;
      case 2: EXPECT_EQ(map.emplace(key, step), model.emplace(key, step).second) << key; break;
      default: map.insert_or_assign(key, step); model.insert_or_assign(key, step);
      }
      ASSERT_EQ(map.size(), model.size());
      if (step % 41 == 0)
        copies.emplace_back(map, model);
    }
    using Entries = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Entries(map.begin(), map.end()), Entries(model.begin(), model.end()));
    for (const auto& [key, value] : model) {
      ASSERT_TRUE(map.contains(key)) << key;
      EXPECT_EQ(map.at(key), value) << key;
      EXPECT_EQ(map.find(key)->second, value) << key;
    }
    EXPECT_EQ(map.find("w"), map.end());
    EXPECT_FALSE(map.contains("w"));
    for (const auto& [copy, copied] : copies)
      EXPECT_EQ(copy, copied);
  }
}

TEST(PersistentMap, EqualMapsCompareEqualHoweverTheyWereBuilt) {
  const Map a{{"x", 1}, {"y", 2}};
  Map b;
  b.insert_or_assign("y", 2);
  b.insert_or_assign("z", 3);
  EXPECT_NE(a, b);
  b.insert_or_assign("x", 1);
  b.erase("z");
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, (std::map<std::string, int>{{"x", 1}, {"y", 2}}));
  EXPECT_TRUE(Map{}.empty());
  EXPECT_EQ(Map{}.begin(), Map{}.end());
  EXPECT_THROW((void)a.at("w"), std::out_of_range);
}

} // namespace
} // namespace vornale::common
