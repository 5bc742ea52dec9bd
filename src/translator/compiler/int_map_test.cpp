#include "translator/compiler/int_map.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::int_map_test {
namespace {

using Model = std::map<std::int64_t, std::int64_t>;
using SetModel = std::set<std::int64_t>;

constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

// The map holds exactly the model's entries: in ascending order, each found
// by its key, and no key between them.
testing::AssertionResult holds(const IntMap<std::int64_t>& map, const Model& model) {
  if (map.size() != model.size() || map.empty() != model.empty())
    return testing::AssertionFailure() << "size " << map.size() << ", expected " << model.size();
  if (!std::equal(map.begin(), map.end(), model.begin(), model.end()))
    return testing::AssertionFailure() << common::show(map) << ", expected " << common::show(model);
  for (const auto& [key, value] : model) {
    const auto* found = map.find(key);
    if (!found || *found != value)
      return testing::AssertionFailure() << "no " << key << " in " << common::show(map);
    if (key != highest && !model.contains(key + 1) && map.contains(key + 1))
      return testing::AssertionFailure() << "a stray " << key + 1 << " in " << common::show(map);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult holds(const IntSet& set, const SetModel& model) {
  if (set.size() != model.size())
    return testing::AssertionFailure() << "size " << set.size() << ", expected " << model.size();
  if (!std::equal(set.begin(), set.end(), model.begin(), model.end()))
    return testing::AssertionFailure() << common::show(set) << ", expected " << common::show(model);
  for (const std::int64_t key : model)
    if (!set.contains(key) || (key != lowest && !model.contains(key - 1) && set.contains(key - 1)))
      return testing::AssertionFailure()
             << "membership near " << key << " in " << common::show(set);
  return testing::AssertionSuccess();
}

// Keys that meet at every bit: a small range around zero (negative keys
// and their neighbours), the ends of the range, and keys drawn from all 64
// bits.
std::int64_t randomKey(std::mt19937_64& random) {
  static const std::array<std::int64_t, 7> ends = {lowest, lowest + 1,  -1,     0,
                                                   1,      highest - 1, highest};
  switch (random() % 4) {
  case 0: return ends[random() % ends.size()];
  case 1: return static_cast<std::int64_t>(random());
  default: return static_cast<std::int64_t>(random() % 41) - 20;
  }
}

// Random updates and combinations of a few map versions, each checked
// against std::map; after every update the versions it was made from still
// hold what they held.
TEST(IntMap, BehavesLikeStdMapAndKeepsOldVersions) {
  std::mt19937_64 random(271);
  constexpr std::size_t slots = 6;
  std::vector<IntMap<std::int64_t>> maps(slots);
  std::vector<Model> models(slots);
  for (int step = 0; step < 10000; ++step) {
    const std::size_t from = random() % slots, other = random() % slots, to = random() % slots;
    const auto& a = maps[from];
    const auto& b = maps[other];
    const Model& ma = models[from];
    const Model& mb = models[other];
    const std::int64_t key = random() % 3 == 0 && !ma.empty()
                                 ? std::next(ma.begin(), random() % ma.size())->first
                                 : randomKey(random);
    const auto value = static_cast<std::int64_t>(random() % 1000) - 500;
    IntMap<std::int64_t> result;
    Model expected;
    switch (random() % 10) {
    case 0:
    case 1:
      result = a.insert(key, value);
      expected = ma;
      expected[key] = value;
      break;
    case 2:
      result = a.insertWith([](std::int64_t n, std::int64_t old) { return n - old; }, key, value);
      expected = ma;
      expected[key] = ma.contains(key) ? value - ma.at(key) : value;
      break;
    case 3:
      result = a.erase(key);
      expected = ma;
      expected.erase(key);
      break;
    case 4:
      result = unite(a, b);
      expected = ma;
      expected.insert(mb.begin(), mb.end());
      break;
    case 5:
      result = uniteWith([](std::int64_t x, std::int64_t y) { return 2 * x - y; }, a, b);
      expected = mb;
      for (const auto& [k, v] : ma)
        expected[k] = mb.contains(k) ? 2 * v - mb.at(k) : v;
      break;
    case 6:
      result = intersection(a, b);
      for (const auto& [k, v] : ma)
        if (mb.contains(k))
          expected[k] = v;
      break;
    case 7:
      result = difference(a, b);
      for (const auto& [k, v] : ma)
        if (!mb.contains(k))
          expected[k] = v;
      break;
    case 8: {
      const auto keys = keysSet(b).insert(key);
      result = restrictKeys(a, keys);
      for (const auto& [k, v] : ma)
        if (k == key || mb.contains(k))
          expected[k] = v;
      break;
    }
    default: {
      const auto byParity = [&](std::int64_t k, std::int64_t v) { return (k ^ v ^ key) % 2 == 0; };
      auto [in, out] = partition(a, byParity);
      Model expectedOut;
      for (const auto& [k, v] : ma)
        (byParity(k, v) ? expected : expectedOut)[k] = v;
      ASSERT_TRUE(holds(out, expectedOut)) << "step " << step;
      result = std::move(in);
      break;
    }
    }
    ASSERT_TRUE(holds(result, expected)) << "step " << step;
    ASSERT_TRUE(holds(a, ma)) << "step " << step;
    ASSERT_TRUE(holds(b, mb)) << "step " << step;
    ASSERT_EQ(result == a, expected == ma) << "step " << step;
    // Keep the versions small enough that every operation meets both
    // empty and full maps.
    if (expected.size() > 300) {
      result = IntMap<std::int64_t>();
      expected.clear();
    }
    maps[to] = std::move(result);
    models[to] = std::move(expected);
  }
}

TEST(IntSet, BehavesLikeStdSetAndKeepsOldVersions) {
  std::mt19937_64 random(7);
  constexpr std::size_t slots = 6;
  std::vector<IntSet> sets(slots);
  std::vector<SetModel> models(slots);
  for (int step = 0; step < 10000; ++step) {
    const std::size_t from = random() % slots, other = random() % slots, to = random() % slots;
    const auto& a = sets[from];
    const auto& b = sets[other];
    const SetModel& ma = models[from];
    const SetModel& mb = models[other];
    const std::int64_t key = randomKey(random);
    IntSet result;
    SetModel expected;
    switch (random() % 7) {
    case 0:
    case 1:
      result = a.insert(key);
      expected = ma;
      expected.insert(key);
      break;
    case 2:
      result = a.erase(key);
      expected = ma;
      expected.erase(key);
      break;
    case 3:
      result = unite(a, b);
      std::set_union(ma.begin(), ma.end(), mb.begin(), mb.end(),
                     std::inserter(expected, expected.end()));
      break;
    case 4:
      result = intersection(a, b);
      std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(),
                            std::inserter(expected, expected.end()));
      break;
    case 5:
      result = difference(a, b);
      std::set_difference(ma.begin(), ma.end(), mb.begin(), mb.end(),
                          std::inserter(expected, expected.end()));
      break;
    default: {
      const auto small = [&](std::int64_t k) { return k < key; };
      auto [in, out] = partition(a, small);
      SetModel expectedOut;
      for (const std::int64_t k : ma)
        (small(k) ? expected : expectedOut).insert(k);
      ASSERT_TRUE(holds(out, expectedOut)) << "step " << step;
      result = std::move(in);
      break;
    }
    }
    ASSERT_TRUE(holds(result, expected)) << "step " << step;
    ASSERT_TRUE(holds(a, ma)) << "step " << step;
    ASSERT_TRUE(holds(b, mb)) << "step " << step;
    ASSERT_EQ(isSubsetOf(a, b), std::includes(mb.begin(), mb.end(), ma.begin(), ma.end()))
        << "step " << step;
    ASSERT_EQ(a == b, ma == mb) << "step " << step;
    if (expected.size() > 300) {
      result = IntSet();
      expected.clear();
    }
    sets[to] = std::move(result);
    models[to] = std::move(expected);
  }
}

TEST(IntMap, TextFormsListTheEntriesInAscendingSignedOrder) {
  struct Case {
    std::string shown, expected;
  };
  const Case cases[] = {
      {common::show(IntMap<std::int64_t>{{5, 7}, {-1, -5}}), "fromList [(-1,-5),(5,7)]"},
      {common::show(IntSet{7, -2, 0}), "fromList [-2,0,7]"},
      {common::show(IntSet{}), "fromList []"},
      {common::show(IntMap<IntSet>{{1, IntSet{3, 2}}, {0, IntSet{}}}),
       "fromList [(0,fromList []),(1,fromList [2,3])]"},
      {common::showPrec(common::appPrec, IntSet{1}), "(fromList [1])"},
      {common::showPrec(common::appPrec, IntMap<std::int64_t>{}), "(fromList [])"},
      {common::show(IntSet{highest, lowest, 0}),
       "fromList [-9223372036854775808,0,9223372036854775807]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.shown, c.expected);
}

TEST(IntMap, FoldsFromTheLargestKeyDown) {
  const IntMap<std::string> map{{3, "c"}, {-4, "a"}, {0, "b"}};
  const auto visited = map.foldDescending(
      std::string(), [](std::int64_t, const std::string& v, std::string acc) { return acc + v; });
  EXPECT_EQ(visited, "cba");
  // f(k1, v1, f(k2, v2, f(k3, v3, init))): a fold that puts each key in
  // front rebuilds the ascending list.
  const auto keys = map.foldDescending(std::vector<std::int64_t>{},
                                       [](std::int64_t k, const std::string&, auto acc) {
                                         acc.insert(acc.begin(), k);
                                         return acc;
                                       });
  EXPECT_EQ(keys, (std::vector<std::int64_t>{-4, 0, 3}));
  const auto setKeys =
      IntSet{5, -5}.foldDescending(std::vector<std::int64_t>{}, [](auto k, auto acc) {
        acc.push_back(k);
        return acc;
      });
  EXPECT_EQ(setKeys, (std::vector<std::int64_t>{5, -5}));
}

TEST(IntMap, AnUpdateSharesTheEntriesItDoesNotTouch) {
  IntMap<std::string> map;
  for (std::int64_t k = -50; k < 50; ++k)
    map = map.insert(k, std::to_string(k));
  const auto updated = map.insert(7, "seven").erase(-3);
  EXPECT_EQ(*map.find(7), "7");
  EXPECT_EQ(*updated.find(7), "seven");
  EXPECT_TRUE(map.contains(-3));
  EXPECT_FALSE(updated.contains(-3));
  // The same entry objects, not copies.
  EXPECT_EQ(map.find(40), updated.find(40));
  EXPECT_EQ(map.find(-40), updated.find(-40));
  const auto left = intersection(map, IntMap<std::string>{{10, "x"}});
  EXPECT_EQ(left.find(10), map.find(10));
}

// Versions of a map made from one another by random updates: the keys they
// do not share are exactly those inserted or erased since, whatever the
// order of the two; a map built apart shares no key, even with the same
// entries.
TEST(IntMap, UnsharedKeysAreThoseUpdatedBetweenTwoVersions) {
  std::mt19937_64 random(284);
  for (int round = 0; round < 200; ++round) {
    IntMap<std::int64_t> base;
    const std::size_t size = random() % 60;
    for (std::size_t i = 0; i < size; ++i)
      base = base.insert(randomKey(random), static_cast<std::int64_t>(i));
    IntMap<std::int64_t> version = base;
    SetModel touched;
    const std::size_t updates = random() % 8;
    for (std::size_t i = 0; i < updates; ++i) {
      const std::int64_t key = randomKey(random);
      if (random() % 3 == 0) {
        if (version.contains(key) || base.contains(key))
          touched.insert(key);
        version = version.erase(key);
      } else {
        touched.insert(key);
        version = version.insert(key, -1);
      }
    }
    // A key updated and then erased again is in neither or in one version.
    std::erase_if(touched,
                  [&](std::int64_t k) { return !version.contains(k) && !base.contains(k); });
    EXPECT_TRUE(holds(unsharedKeys(base, version), touched)) << "round " << round;
    EXPECT_TRUE(holds(unsharedKeys(version, base), touched)) << "round " << round;
    EXPECT_TRUE(unsharedKeys(version, version).empty());
    IntMap<std::int64_t> apart;
    SetModel all;
    for (const auto& [key, value] : version) {
      apart = apart.insert(key, value);
      all.insert(key);
    }
    EXPECT_TRUE(holds(unsharedKeys(version, apart), all)) << "round " << round;
    EXPECT_TRUE(holds(unsharedKeys(IntMap<std::int64_t>(), apart), all)) << "round " << round;
  }
}

TEST(IntMap, KeySetsAndRestriction) {
  const IntMap<std::int64_t> map{{-7, 1}, {2, 2}, {9, 3}};
  EXPECT_EQ(keysSet(map), (IntSet{9, -7, 2}));
  EXPECT_EQ(restrictKeys(map, IntSet{2, 9, 100}), (IntMap<std::int64_t>{{2, 2}, {9, 3}}));
  EXPECT_TRUE(restrictKeys(map, IntSet{}).empty());
  EXPECT_TRUE(isSubsetOf(IntSet{}, IntSet{}));
  EXPECT_FALSE(isSubsetOf(IntSet{1}, IntSet{}));
}

// The keys of a set that a map has, against a filter of the set by the
// map's look-ups: fixed shapes (empty sides, one side within the other,
// disjoint halves, the ends of the range) and random pairs that overlap in
// part.
TEST(IntSet, KeysPresentInAMapAreThoseItFinds) {
  struct Case {
    SetModel keys;
    Model map;
  };
  std::vector<Case> cases = {
      {{}, {}},
      {{1, 2, 3}, {}},
      {{}, {{1, 1}}},
      {{-3, -1, 0, 4}, {{-3, 0}, {-1, 0}, {0, 0}, {4, 0}, {9, 0}}},
      {{-3, -1, 0, 4, 9}, {{-1, 0}, {4, 0}}},
      {{-8, -7, -6}, {{6, 0}, {7, 0}, {8, 0}}},
      {{lowest, -1, 0, highest}, {{lowest, 0}, {highest, 0}, {5, 0}}},
  };
  std::mt19937_64 random(315);
  for (int n = 0; n < 40; ++n) {
    Case c;
    const std::size_t size = random() % 60;
    for (std::size_t i = 0; i < size; ++i) {
      c.keys.insert(randomKey(random));
      c.map[randomKey(random)] = 0;
    }
    cases.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const IntSet keys(cases[i].keys.begin(), cases[i].keys.end());
    IntMap<std::int64_t> map;
    for (const auto& [k, v] : cases[i].map)
      map = map.insert(k, v);
    SetModel expected;
    for (const std::int64_t k : cases[i].keys)
      if (map.contains(k))
        expected.insert(k);
    EXPECT_TRUE(holds(keysPresentIn(keys, map), expected)) << "case " << i;
    EXPECT_TRUE(holds(keys, cases[i].keys)) << "case " << i;
  }
}

} // namespace
} // namespace vornale::translator::compiler::int_map_test
