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
// its entries, their order and every lookup; also where the iterators'
// ways to their entries run deeper than they hold in place.
template <typename Map> class PersistentMapAgreement : public ::testing::Test {};
using Maps = ::testing::Types<PersistentMap<std::string, int>, PersistentMap<std::string, int, 3>>;
TYPED_TEST_SUITE(PersistentMapAgreement, Maps);

TYPED_TEST(PersistentMapAgreement, AgreesWithAMapAndLeavesItsCopiesAsTheyWere) {
  using Map = TypeParam;
  std::mt19937 random(376);
  for (int round = 0; round < 40; ++round) {
    Map map;
    std::map<std::string, int> model;
    std::vector<std::pair<Map, std::map<std::string, int>>> copies;
    for (int step = 0; step < 500; ++step) {
      const std::string key = "v" + std::to_string(random() % 200);
      switch (random() % 5) {
      case 0: EXPECT_EQ(map.erase(key), model.erase(key)) << key; break;
      case 4:
        // In place where no copy shares the way, else as an insert.
        if (!map.changeWhereUnshared(key, [&](int& value) { value = step; }) && map.contains(key))
          map.insert_or_assign(key, step);
        if (model.contains(key))
          model[key] = step;
        break;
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

// A change in place is made only where no copy shares the way to the
// entry: the copy keeps its value, and once it is gone the map is changed
// in place again, where it lies.
TEST(PersistentMap, ChangesInPlaceOnlyWhatNoCopyShares) {
  Map map;
  for (int n = 0; n < 100; ++n)
    map.insert_or_assign("k" + std::to_string(n), n);
  const int* where = &map.at("k50");
  const auto plusOne = [](int& value) { ++value; };
  EXPECT_TRUE(map.changeWhereUnshared("k50", plusOne));
  EXPECT_EQ(map.at("k50"), 51);
  EXPECT_EQ(&map.at("k50"), where);
  EXPECT_FALSE(map.changeWhereUnshared("none", plusOne));
  EXPECT_EQ(map.size(), 100U);
  {
    const Map copy = map;
    EXPECT_FALSE(map.changeWhereUnshared("k50", plusOne));
    // The way to a new entry is this map's own; the copy shares the rest.
    map.insert_or_assign("new", 0);
    EXPECT_TRUE(map.changeWhereUnshared("new", plusOne));
    EXPECT_EQ(map.at("new"), 1);
    int changed = 0;
    for (int n = 0; n < 100; ++n)
      changed +=
          map.changeWhereUnshared("k" + std::to_string(n), [](int& value) { value += 1000; });
    EXPECT_LT(changed, 16);
    for (int n = 0; n < 100; ++n)
      EXPECT_EQ(copy.at("k" + std::to_string(n)), n == 50 ? 51 : n) << n;
    EXPECT_FALSE(copy.contains("new"));
  }
  // The copy gone, every entry is this map's alone.
  for (int n = 0; n < 100; ++n)
    EXPECT_TRUE(
        map.changeWhereUnshared("k" + std::to_string(n), [](int& value) { value %= 1000; }));
  EXPECT_TRUE(map.changeWhereUnshared("k50", plusOne));
  EXPECT_EQ(map.at("k50"), 52);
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
