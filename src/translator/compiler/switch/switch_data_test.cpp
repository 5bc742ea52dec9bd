/*
 * Checks the switch record through its free functions: building it, reading its range and labels,
 * comparing, showing and mapping it. The tests start from an empty record with break label K and
 * add cases to it, often through a helper. The last test makes random additions and compares the
 * record with a plain list that works out the same answers in a slower way. Since the functions
 * return new records, some tests also look at the earlier record afterwards.
 */
#include "translator/compiler/switch/switch_data.hpp"

#include "common/show.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::switch_data_test {
namespace {

using Data = XSwitchData<Label>;
using type_test::expectInternalError;

const Label A{1};
const Label B{2};
const Label C{3};
const Label D{4};
// The usual break label. Its number lies outside the 0 to 5 drawn in the random test, so it cannot
// be mistaken for an added label there.
const Label K{9};

// Adds the cases in list order, so the last label given for a value wins. The record comes in by
// value and is moved through each step, which leaves a record the caller keeps as it was.
Data withCases(const std::vector<std::pair<std::int64_t, Label>>& cases, Data data) {
  for (const auto& [value, label] : cases)
    data = addCaseLabel(label, value, std::move(data));
  return data;
}

TEST(SwitchData, NewRecordHasNoRangeAndReachesOnlyItsBreakLabel) {
  const Data data = newSwitchData(K);
  EXPECT_EQ(switchRange(data), std::nullopt);
  EXPECT_EQ(switchLabels(data), std::vector<Label>{K});
  EXPECT_EQ(defaultLabel(data), K);
  EXPECT_FALSE(data._explicitDefaultLabel || data._tableLabel || data._valueType ||
               data._overrideLabelAdjust);
}

TEST(SwitchData, RangeAndLabelsFollowSignedCaseOrder) {
  struct Case {
    std::vector<std::pair<std::int64_t, Label>> cases;
    std::pair<std::int64_t, std::int64_t> range;
    std::vector<Label> labels;
  };
  const std::uint64_t allOnes = std::numeric_limits<std::uint64_t>::max();
  // In the first row the values -1, 5, 2 sort to -1, 2, 5, so the labels come out as K, A, C, B,
  // with the break label in the place of the default.
  const std::vector<Case> cases = {
      {{{-1, A}, {5, B}, {2, C}}, {-1, 5}, {K, A, C, B}},
      // A second label for a value replaces the first.
      {{{3, A}, {3, B}}, {3, 3}, {K, B}},
      // The largest unsigned pattern is -1, before 0.
      {{{0, A}, {static_cast<std::int64_t>(allOnes), B}}, {-1, 0}, {K, B, A}},
      // Shared labels and the break label as a case label stay repeated.
      {{{7, A}, {8, A}, {6, K}}, {6, 8}, {K, K, A, A}},
      {{{std::numeric_limits<std::int64_t>::max(), A},
        {std::numeric_limits<std::int64_t>::min(), B}},
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
       {K, B, A}},
  };
  for (const auto& c : cases) {
    const Data data = withCases(c.cases, newSwitchData(K));
    EXPECT_EQ(switchRange(data), c.range);
    EXPECT_EQ(switchLabels(data), c.labels);
  }
}

TEST(SwitchData, ReplacedCaseKeepsOneEntry) {
  const Data data = withCases({{3, A}, {3, B}}, newSwitchData(K));
  EXPECT_EQ(data._cases, (std::map<std::int64_t, Label>{{3, B}}));
  EXPECT_EQ(lookupCaseLabel(3, data), B);
}

TEST(SwitchData, ExplicitDefaultComesBeforeTheBreakLabel) {
  const Data plain = withCases({{1, A}}, newSwitchData(K));
  const Data withDefault = addDefaultLabel(D, plain);
  EXPECT_EQ(defaultLabel(plain), K);
  EXPECT_EQ(defaultLabel(withDefault), D);
  EXPECT_EQ(switchLabels(withDefault), (std::vector<Label>{D, A}));
  EXPECT_EQ(defaultLabel(addDefaultLabel(C, withDefault)), C);
  // The record added to is unchanged.
  EXPECT_EQ(plain._explicitDefaultLabel, std::nullopt);
}

TEST(SwitchData, LookingUpAValueWithoutCaseIsAnInternalError) {
  const Data data = withCases({{1, A}}, newSwitchData(K));
  expectInternalError([&] { lookupCaseLabel(2, data); },
                      "internal error: lookupCaseLabel: no case for value 2");
  expectInternalError([&] { lookupCaseLabel(-1, newSwitchData(K)); },
                      "internal error: lookupCaseLabel: no case for value -1");
}

TEST(SwitchData, EqualityComparesAllButTheLabelAdjustment) {
  const Data base = withCases({{1, A}}, newSwitchData(K));
  Data adjusted = base;
  // Only this record has an adjustment, so equality holds even when the other side has none.
  adjusted._overrideLabelAdjust = [](const expr::Expr& e) { return e; };
  EXPECT_EQ(base, adjusted);

  struct Case {
    const char* change;
    Data other;
  };
  Data table = base;
  table._tableLabel = C;
  Data valueType = base;
  valueType._valueType = type_test::intType;
  Data charType = base;
  charType._valueType = type_test::charType;
  // Each row differs from base in one field, so a field dropped from the comparison makes its row
  // fail.
  const std::vector<Case> cases = {
      {"explicit default", addDefaultLabel(D, base)},
      {"break label", withCases({{1, A}}, newSwitchData(D))},
      {"case label", addCaseLabel(B, 1, base)},
      {"case value", addCaseLabel(A, 2, base)},
      {"table label", table},
      {"value type", valueType},
  };
  for (const auto& c : cases)
    EXPECT_NE(base, c.other) << c.change;
  // Both have a value type, so this shows that the types themselves are compared and not just
  // their presence.
  EXPECT_NE(valueType, charType);
  Data sameType = base;
  sameType._valueType = type_test::intType;
  EXPECT_EQ(valueType, sameType);
}

TEST(SwitchData, ShowsAsItsConstructorNameAlone) {
  Data data = addDefaultLabel(D, withCases({{1, A}, {2, B}}, newSwitchData(K)));
  data._valueType = type_test::intType;
  data._tableLabel = C;
  EXPECT_EQ(common::show(data), "SwitchData");
  // At precedence 11 an applied constructor would usually get parentheses; a bare name needs none,
  // and the precedence is ignored.
  EXPECT_EQ(common::showPrec(11, data), "SwitchData");
  EXPECT_EQ(common::show(std::vector<Data>{data, newSwitchData(K)}), "[SwitchData,SwitchData]");
}

TEST(SwitchData, MappingLabelsKeepsValuesTypeAndAdjustment) {
  Data data = addDefaultLabel(D, withCases({{-4, A}, {6, B}}, newSwitchData(K)));
  data._tableLabel = C;
  data._valueType = type_test::intType;
  data._overrideLabelAdjust = [](const expr::Expr& e) { return e; };

  // The label type changes from Label to std::string here, and the added mark shows that the
  // function reached the default, the break label, the cases and the table label.
  const XSwitchData<std::string> named =
      mapLabels([](const Label& l) { return common::show(l) + "'"; }, data);
  EXPECT_EQ(named._explicitDefaultLabel, "L4'");
  EXPECT_EQ(named._breakLabel, "L9'");
  EXPECT_EQ(named._cases, (std::map<std::int64_t, std::string>{{-4, "L1'"}, {6, "L2'"}}));
  EXPECT_EQ(named._tableLabel, "L3'");
  EXPECT_EQ(named._valueType, data._valueType);
  EXPECT_TRUE(named._overrideLabelAdjust.has_value());

  // Absent labels stay absent.
  const XSwitchData<int> bare =
      mapLabels([](const Label& l) { return int(l.number); }, newSwitchData(K));
  EXPECT_EQ(bare._explicitDefaultLabel, std::nullopt);
  EXPECT_EQ(bare._tableLabel, std::nullopt);
  EXPECT_EQ(bare._breakLabel, 9);

  const Data same = replaceLabels(K, data);
  // One K for the default and one for each of the two cases; the case values stay, as the range
  // below shows.
  EXPECT_EQ(switchLabels(same), (std::vector<Label>{K, K, K}));
  EXPECT_EQ(same._tableLabel, K);
  EXPECT_EQ(switchRange(same), (std::pair<std::int64_t, std::int64_t>{-4, 6}));
}

// Random additions of cases and defaults against a plain list of what was
// added: the reachable labels, the range and every lookup follow from the
// list alone, and each earlier record stays as it was.
TEST(SwitchData, AgreesWithTheListOfAdditions) {
  // The fixed seed makes the engine give the same numbers in each run, so a failure can be
  // repeated.
  std::mt19937_64 random(287);
  // 0 sets the default, 1 adds a case with a value from the full range, and 2 to 9 add one from -6
  // to 6. With 13 small values and up to 24 steps, repeated values and so replaced labels are
  // common.
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::int64_t> smallValue(-6, 6);
  std::uniform_int_distribution<std::int64_t> anyValue(std::numeric_limits<std::int64_t>::min(),
                                                       std::numeric_limits<std::int64_t>::max());
  std::uniform_int_distribution<std::int64_t> labelNumber(0, 5);

  struct Model {
    std::vector<std::pair<std::int64_t, Label>> added;
    std::optional<Label> explicitDefault;
  };
  const auto expectedLabels = [](const Model& m) {
    std::vector<std::int64_t> values;
    for (const auto& [v, l] : m.added)
      if (std::find(values.begin(), values.end(), v) == values.end())
        values.push_back(v);
    std::sort(values.begin(), values.end());
    std::vector<Label> labels{m.explicitDefault.value_or(K)};
    for (const std::int64_t v : values) {
      // The placeholder -1 does not survive, since v was taken from the same list; the last
      // addition of v wins.
      Label last{-1};
      for (const auto& [w, l] : m.added)
        if (w == v)
          last = l;
      labels.push_back(last);
    }
    return labels;
  };
  const auto check = [&](const Model& m, const Data& data) {
    EXPECT_EQ(switchLabels(data), expectedLabels(m));
    // Without an addition there is no first value to start the search for the lowest and highest
    // from.
    if (m.added.empty()) {
      EXPECT_EQ(switchRange(data), std::nullopt);
      return;
    }
    std::int64_t low = m.added.front().first;
    std::int64_t high = low;
    for (const auto& [v, l] : m.added) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
    EXPECT_EQ(switchRange(data), (std::pair{low, high}));
    for (const auto& [v, l] : m.added) {
      Label last{-1};
      for (const auto& [w, k] : m.added)
        if (w == v)
          last = k;
      EXPECT_EQ(lookupCaseLabel(v, data), last);
    }
  };

  for (int run = 0; run < 200; ++run) {
    Model model;
    Data data = newSwitchData(K);
    std::vector<std::pair<Model, Data>> history;
    // Lengths run from 0 to 24, so the record with no additions is covered too.
    const int steps = run % 25;
    for (int step = 0; step < steps; ++step) {
      // Stored before the step changes either side, so model and record describe the same moment.
      history.emplace_back(model, data);
      const Label label{labelNumber(random)};
      const int k = kind(random);
      if (k == 0) {
        model.explicitDefault = label;
        data = addDefaultLabel(label, data);
      } else {
        const std::int64_t value = k == 1 ? anyValue(random) : smallValue(random);
        model.added.emplace_back(value, label);
        data = addCaseLabel(label, value, data);
      }
    }
    check(model, data);
    for (const auto& [oldModel, oldData] : history)
      check(oldModel, oldData);
    // One failing run is enough; later ones would only bury its messages.
    if (testing::Test::HasFailure())
      return;
  }
}

} // namespace
} // namespace vornale::translator::compiler::switch_data_test
