#include "translator/compiler/keyed_access.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace {

using Map = IntMap<std::string>;

std::map<std::int64_t, std::string> entries(const Map& m) {
  std::map<std::int64_t, std::string> out;
  for (const auto& [k, v] : m)
    out.emplace(k, v);
  return out;
}

const Map sample{{-3, "a"}, {0, "b"}, {7, "c"}};

TEST(ElementAccess, UpdatesOnlyAPresentKey) {
  struct Case {
    std::int64_t key;
    std::map<std::int64_t, std::string> expected;
    int applied;
  };
  const std::vector<Case> cases{
      {0, {{-3, "a"}, {0, "b!"}, {7, "c"}}, 1},
      {-3, {{-3, "a!"}, {0, "b"}, {7, "c"}}, 1},
      {5, {{-3, "a"}, {0, "b"}, {7, "c"}}, 0},
      {-1, {{-3, "a"}, {0, "b"}, {7, "c"}}, 0},
  };
  for (const auto& c : cases) {
    int applied = 0;
    const Map updated = at(sample, c.key).over([&](const std::string& v) {
      ++applied;
      return v + "!";
    });
    EXPECT_EQ(entries(updated), c.expected) << c.key;
    EXPECT_EQ(applied, c.applied) << c.key;
    EXPECT_EQ(entries(sample),
              (std::map<std::int64_t, std::string>{{-3, "a"}, {0, "b"}, {7, "c"}}));
  }
  EXPECT_EQ(at(sample, 7).get(), "c");
  EXPECT_EQ(at(sample, 8).get(), std::nullopt);
}

TEST(ElementAccess, LeavesTheMapWithoutTheKeyUnchangedUnderAnyUpdate) {
  const std::vector<std::function<std::string(const std::string&)>> updates{
      [](const std::string& v) { return v; },
      [](const std::string&) { return std::string(); },
      [](const std::string& v) { return v + v; },
      [](const std::string&) -> std::string { throw std::logic_error("applied"); },
  };
  for (std::size_t i = 0; i < updates.size(); ++i)
    for (const std::int64_t absent : {-4, 1, 8, 1000})
      EXPECT_EQ(entries(at(sample, absent).over(updates[i])), entries(sample))
          << "update " << i << ", key " << absent;
}

TEST(OptionalElementAccess, WritesAddReplaceOrRemove) {
  struct Case {
    std::int64_t key;
    std::optional<std::string> written;
    std::map<std::int64_t, std::string> expected;
  };
  const std::vector<Case> cases{
      {0, std::nullopt, {{-3, "a"}, {7, "c"}}},
      {4, std::nullopt, {{-3, "a"}, {0, "b"}, {7, "c"}}},
      {4, "d", {{-3, "a"}, {0, "b"}, {4, "d"}, {7, "c"}}},
      {7, "e", {{-3, "a"}, {0, "b"}, {7, "e"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entries(atOptional(sample, c.key).set(c.written)), c.expected) << c.key;
  EXPECT_EQ(atOptional(sample, -3).get(), "a");
  EXPECT_EQ(atOptional(sample, 1).get(), std::nullopt);
}

} // namespace
} // namespace vornale::translator::compiler
