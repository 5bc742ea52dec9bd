/*
 * Checks, with int as the target's resource type, how combinator resources are extracted, ordered
 * and printed. The values are built as variants, so comparison and printing go through the variant
 * before they reach an alternative's own operators or showsPrec.
 */
#include "translator/compiler/il/breakout_combinator/data.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il::breakout_combinator_test {
namespace {

using Res = CombinatorResource<int>;
using Kind = CombKind<int>;

const Res low = Order{CombinatorOrder::Low};
const Res high = Order{CombinatorOrder::High};

TEST(CombResource, GivesTheSetOfSpineAndSideAndNothingForNoCombinator) {
  EXPECT_EQ(combResource(Kind{NoCombinator{}}), std::nullopt);
  // An empty set still counts as a result: the optional is engaged, unlike the nullopt of
  // NoCombinator.
  EXPECT_EQ(combResource(Kind{Spine<int>{{}}}), std::set<Res>{});
  EXPECT_EQ(combResource(Kind{Side<int>{{low, Resource<int>{4}}}}),
            (std::set<Res>{low, Resource<int>{4}}));
}

TEST(CombinatorResourceOrder, OrdersComeFirstLowBeforeHighThenResources) {
  struct Case {
    Res lower;
    Res higher;
  };
  // The variant compares the alternative's index before its value, so even Resource -100 sorts
  // above High.
  const std::vector<Case> cases{{low, high},
                                {high, Resource<int>{-100}},
                                {low, Resource<int>{0}},
                                {Resource<int>{1}, Resource<int>{2}}};
  for (const auto& c : cases) {
    EXPECT_LT(c.lower, c.higher) << common::show(c.lower) << " < " << common::show(c.higher);
    EXPECT_NE(c.lower, c.higher);
  }
  EXPECT_EQ(Res{Resource<int>{3}}, Res{Resource<int>{3}});
  EXPECT_NE(Res{Resource<int>{3}}, Res{Resource<int>{4}});

  std::set<Res> inserted;
  // Inserted in descending order, so the ascending result must come from the set's comparison.
  for (const Res& r : {Res{Resource<int>{7}}, high, low})
    inserted.insert(r);
  EXPECT_EQ(std::vector<Res>(inserted.begin(), inserted.end()),
            (std::vector<Res>{low, high, Resource<int>{7}}));
}

TEST(CombinatorText, PrintsAtBothPrecedences) {
  struct Case {
    Kind kind;
    int prec;
    std::string text;
  };
  // At precedence 11, that of a constructor's argument, a constructor with an argument gains
  // parentheses; NoCombinator stays bare. List elements print without outer parentheses, but the
  // negative argument -2 keeps its own.
  const std::vector<Case> cases{
      {NoCombinator{}, 0, "NoCombinator"},
      {NoCombinator{}, 11, "NoCombinator"},
      {Side<int>{{}}, 0, "Side (fromList [])"},
      {Side<int>{{}}, 11, "(Side (fromList []))"},
      {Spine<int>{{low, Resource<int>{-2}}}, 0, "Spine (fromList [Order Low,Resource (-2)])"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::showPrec(c.prec, c.kind), c.text);
  EXPECT_EQ(common::showPrec(0, low), "Order Low");
  EXPECT_EQ(common::showPrec(11, low), "(Order Low)");
  EXPECT_EQ(common::showPrec(11, CombinatorOrder::High), "High");
}

} // namespace
} // namespace vornale::translator::compiler::il::breakout_combinator_test
