/*
 * Checks the choice of a switch strategy with a small configuration defined here instead of a real
 * target. A fixture holds the configuration and writes down the calls for a size or a cost, so a
 * test can check what was chosen and also what was asked and in which order. Costs come from a
 * list that the test gives, and switches are built from case values alone, because the choice
 * reads no labels.
 */
#include "translator/compiler/switch/switch.hpp"

#include "common/base_types.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::switch_test {
namespace {

using common::BitSize;
using common::options::SwitchStrategy;
using enum SwitchStrategy;
using Asked = std::tuple<SwitchStrategy, std::int64_t, std::int64_t>;

// The two configuration fields that the choice reads: the sizes of types
// (the value's type sized 16 bits) and the cost function, which records
// what it is asked and answers from a table by strategy.
struct SwitchConfig {
  std::function<BitSize(std::string_view, const QualType&)> typeSize;
  std::pair<std::function<std::int64_t(SwitchStrategy, BitSize, std::int64_t)>,
            std::function<expr::Expr(const expr::Expr&)>>
      switchStrategyCost;
};
// The template reads the option by this exact name, so the spelling has to stay in step with it.
struct SwitchOptions {
  std::optional<SwitchStrategy> _optForceSwitchStraregty;
};

// Both functions capture this, so a fixture has to stay where it was built; those of a copy would
// still record into the first one.
struct Fixture {
  std::vector<Asked> asked;
  std::vector<std::string> sized;
  SwitchConfig config;

  explicit Fixture(std::vector<std::int64_t> costs = {1, 1, 1}) {
    config.typeSize = [this](std::string_view context, const QualType&) {
      sized.emplace_back(context);
      return BitSize{16};
    };
    config.switchStrategyCost.first = [this, costs](SwitchStrategy s, BitSize size,
                                                    std::int64_t count) {
      asked.emplace_back(s, size.unBitSize, count);
      // Indexed by the enumerator, so a list reads compare chain, jump table, value table.
      return costs[static_cast<std::size_t>(s)];
    };
  }
};

// Repeated values collapse in the record, so the case count is that of the distinct values.
XSwitchData<int> switchOf(const std::vector<std::int64_t>& values) {
  XSwitchData<int> data = newSwitchData(0);
  for (std::int64_t v : values)
    data = addCaseLabel(1, v, data);
  return data;
}

SwitchStrategy select(Fixture& f, const XSwitchData<int>& data,
                      std::optional<SwitchStrategy> forced = std::nullopt) {
  return selectSwitchTable(f.config, SwitchOptions{forced}, type_test::intType, data);
}

TEST(SelectSwitchTable, AForcedStrategyDecidesWithoutCosts) {
  for (SwitchStrategy s : {IfElseSwitch, JumpTableSwitch, ValueTableSwitch}) {
    Fixture f;
    EXPECT_EQ(select(f, switchOf({1, 2, 3, 4, 5}), s), s) << common::show(s);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_TRUE(f.sized.empty());
  }
}

// A jump table of no entries, or of more than the table builder allows,
// cannot be built: the value table stands in.
TEST(SelectSwitchTable, AJumpTableThatCannotBeBuiltBecomesAValueTable) {
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::vector<std::int64_t> values;
    std::optional<SwitchStrategy> forced;
    SwitchStrategy expected;
  };
  // From 0 to 65535 there are 65536 entries, which the default bound still takes; one more is
  // refused. The range -32768 to 32767 is just as wide, so the width counts and not the values
  // themselves.
  const std::vector<Case> cases = {
      {{}, JumpTableSwitch, ValueTableSwitch},
      {{0, std::int64_t{1} << 62}, JumpTableSwitch, ValueTableSwitch},
      {{min, max}, JumpTableSwitch, ValueTableSwitch},
      {{0, 65535}, JumpTableSwitch, JumpTableSwitch},
      {{0, 65536}, JumpTableSwitch, ValueTableSwitch},
      {{-32768, 32767}, JumpTableSwitch, JumpTableSwitch},
      {{}, IfElseSwitch, IfElseSwitch},
      {{}, ValueTableSwitch, ValueTableSwitch},
      {{0, std::int64_t{1} << 62}, IfElseSwitch, IfElseSwitch},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(select(f, switchOf(c.values), c.forced), c.expected)
        << common::show(c.values) << " forced " << common::show(*c.forced);
  }
}

TEST(SelectSwitchTable, FewerThanFourCasesMakeACompareChain) {
  for (const auto& values : {std::vector<std::int64_t>{}, {1}, {1, 2, 3}}) {
    // By cost the compare chain would lose, 13.5 against 0, so it can come only from the number of
    // cases.
    Fixture f({9, 0, 0});
    EXPECT_EQ(select(f, switchOf(values)), IfElseSwitch);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_TRUE(f.sized.empty());
  }
  Fixture f({9, 0, 0});
  EXPECT_EQ(select(f, switchOf({1, 2, 3, 4})), JumpTableSwitch);
  EXPECT_EQ(f.asked.size(), 3U);
  EXPECT_EQ(f.sized, std::vector<std::string>{"selsw"});
}

// The row of largest costs would overflow if weighted in 64 bits; in 128 bits the weight of 1
// wins.
TEST(SelectSwitchTable, TheLowestWeightedCostWinsTiesInOrder) {
  struct Case {
    std::vector<std::int64_t> costs;
    SwitchStrategy expected;
  };
  // Weighted 3/2, 1 and 6/5.
  const std::vector<Case> cases = {
      {{4, 6, 10}, IfElseSwitch},     // 6, 6, 12
      {{10, 9, 7}, ValueTableSwitch}, // 15, 9, 8.4
      {{10, 15, 13}, IfElseSwitch},   // 15, 15, 15.6
      {{5, 8, 6}, ValueTableSwitch},  // 7.5, 8, 7.2
      {{4, 7, 5}, IfElseSwitch},      // 6, 7, 6: a tie of the ends
      {{2, 3, 5}, IfElseSwitch},      // 3, 3, 6
      {{3, 4, 4}, JumpTableSwitch},   // 4.5, 4, 4.8
      {{-4, -5, -5}, IfElseSwitch},   // -6, -5, -6
      {{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::max()},
       JumpTableSwitch},
  };
  // The four cases span four values, so a jump table that wins can also be built and the costs
  // alone settle the result.
  for (const Case& c : cases) {
    Fixture f(c.costs);
    EXPECT_EQ(select(f, switchOf({1, 2, 3, 4})), c.expected) << common::show(c.costs);
  }
}

TEST(SelectSwitchTable, AsksTheCostsOfTheValueSizeCountAndSpan) {
  Fixture f;
  // Four cases lie between 1 and 100: the other two strategies are asked for 4, the jump table for
  // the span of 100.
  select(f, switchOf({1, 2, 3, 100}));
  EXPECT_EQ(f.asked,
            (std::vector<Asked>{
                {IfElseSwitch, 16, 4}, {JumpTableSwitch, 16, 100}, {ValueTableSwitch, 16, 4}}));
}

// A span of 2^64 values has no 64-bit count: the jump table is left out
// and the cost function is never asked for it.
TEST(SelectSwitchTable, ASpanBeyondSixtyFourBitsLeavesTheJumpTableOut) {
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  Fixture f({9, 0, 8});
  // Cost 0 would make the jump table win if it were a candidate; without it the value table's 9.6
  // beats the compare chain's 13.5.
  EXPECT_EQ(select(f, switchOf({min, 0, 1, max})), ValueTableSwitch);
  EXPECT_EQ(f.asked, (std::vector<Asked>{{IfElseSwitch, 16, 4}, {ValueTableSwitch, 16, 4}}));

  // The widest span that fits is asked for, and the cheap jump table that
  // cannot be built becomes the value table.
  Fixture g({9, 0, 8});
  EXPECT_EQ(select(g, switchOf({1, 2, 3, max})), ValueTableSwitch);
  EXPECT_EQ(g.asked.size(), 3U);
  // The span from 1 to the largest value equals that value, the last one that the check in
  // cheapest lets through.
  EXPECT_EQ(std::get<2>(g.asked[1]), max);
}

TEST(SelectSwitchTable, AValueTypeWithoutSizeFailsOnlyWhenCostsAreCompared) {
  Fixture f;
  f.config.typeSize = [](std::string_view context, const QualType&) -> BitSize {
    common::internalError("typeSize not supported for: struct s called from " +
                          std::string(context));
  };
  // Three cases, and below them a forced strategy, return before the size is needed, so the
  // failing function is not called.
  EXPECT_EQ(select(f, switchOf({1, 2, 3})), IfElseSwitch);
  EXPECT_EQ(select(f, switchOf({1, 2, 3, 4}), ValueTableSwitch), ValueTableSwitch);
  type_test::expectInternalError(
      [&] {
        select(f, switchOf({1, 2, 3, 4}));
      },
      "internal error: typeSize not supported for: struct s called from selsw");
}

} // namespace
} // namespace vornale::translator::compiler::switch_test
