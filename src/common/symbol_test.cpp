#include "common/symbol.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace vornale::common {
namespace {

TEST(Symbol, NumbersFollowFirstInterning) {
  const Symbol late("symbol-test-zeta");
  const Symbol early("symbol-test-alpha");
  EXPECT_LT(late, early);
  EXPECT_EQ(Symbol("symbol-test-zeta"), late);
  EXPECT_EQ(late.text(), "symbol-test-zeta");
  std::map<Symbol, int> byName{{early, 1}, {late, 2}};
  EXPECT_EQ(byName.begin()->first, late);
  EXPECT_EQ(show(late), "\"symbol-test-zeta\"");
}

TEST(Symbol, ConcurrentInterningAgrees) {
  std::vector<std::uint32_t> seen(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&seen, i] { seen[i] = Symbol("symbol-test-shared").number(); });
  }
  for (auto n : seen)
    EXPECT_EQ(n, seen.front());
}

} // namespace
} // namespace vornale::common
