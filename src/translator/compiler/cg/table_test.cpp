#include "translator/compiler/cg/table.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg {
namespace {

using NT = NonTerminal<std::int64_t, std::int64_t>;
using G = Goal<std::int64_t, std::int64_t>;
using RO = RegOperand<std::int64_t, std::int64_t>;
using OP = Operand<std::int64_t, std::int64_t>;
using SU = Subst<std::int64_t, std::int64_t>;
using CS = CombSubst<std::int64_t, std::int64_t>;
using CO = Combinator<std::int64_t, std::int64_t>;

std::string showNT(int prec, const NT& v) {
  std::string out;
  std::visit([&](const auto& alt) { showsPrec(out, prec, alt); }, v);
  return out;
}

TEST(NonTerminalOrder, OrdersByAlternativeThenField) {
  struct Case {
    NT lower;
    NT higher;
  };
  const std::vector<Case> cases{
      {G{}, RO{0}},   {G{}, OP{-5}},  {G{}, SU{-9}},    {G{}, CS{0}},     {G{}, CO{0}},
      {RO{9}, OP{0}}, {SU{3}, SU{5}}, {SU{99}, CS{-1}}, {CS{99}, CO{-1}}, {RO{1}, RO{2}},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.lower, c.higher) << showNT(0, c.lower) << " < " << showNT(0, c.higher);
    EXPECT_NE(c.lower, c.higher);
  }
  EXPECT_EQ(NT{SU{3}}, NT{SU{3}});
  EXPECT_EQ(NT{G{}}, NT{G{}});
}

TEST(NonTerminalText, PrintsNameAndFieldAtApplicationPrecedence) {
  struct Case {
    NT value;
    int prec;
    std::string text;
  };
  const std::vector<Case> cases{
      {SU{-1}, 0, "Subst (-1)"},
      {SU{-1}, 11, "(Subst (-1))"},
      {CS{2}, 11, "(CombSubst 2)"},
      {CS{2}, 10, "CombSubst 2"},
      {G{}, 0, "Goal"},
      {G{}, 11, "Goal"},
      {G{}, 12, "Goal"},
      {RO{4}, 0, "RegOperand 4"},
      {OP{7}, 11, "(Operand 7)"},
      {CO{-3}, 0, "Combinator (-3)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showNT(c.prec, c.value), c.text);
}

TEST(NonTerminalText, PrintsListsAtPrecedenceZero) {
  const std::vector<Subst<std::int64_t, std::int64_t>> list{SU{1}, SU{-2}};
  EXPECT_EQ(common::show(list), "[Subst 1,Subst (-2)]");
}

TEST(SpillFillLocationsText, PrintsFillFirstWithoutInnerParentheses) {
  const SpillFillLocations v{3, -4};
  EXPECT_EQ(common::showPrec(0, v), "SpillFillLocations {fillLocation = 3, spillLocation = -4}");
  EXPECT_EQ(common::showPrec(11, v), "(SpillFillLocations {fillLocation = 3, spillLocation = -4})");
  EXPECT_EQ(common::show(std::vector<SpillFillLocations>{{1, 2}, {0, 0}}),
            "[SpillFillLocations {fillLocation = 1, spillLocation = 2},"
            "SpillFillLocations {fillLocation = 0, spillLocation = 0}]");
}

TEST(CombEquality, ComparesAlternativeAndIndex) {
  struct Case {
    Comb a;
    Comb b;
    bool equal;
  };
  const std::vector<Case> cases{
      {CombInner{1}, CombInner{1}, true},  {CombInner{1}, CombEnd{1}, false},
      {CombInner{1}, CombInner{2}, false}, {CombStart{}, CombStart{}, true},
      {CombStart{}, CombInner{0}, false},  {CombStart{}, CombEnd{0}, false},
      {CombEnd{3}, CombEnd{3}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a == c.b, c.equal);
}

TEST(AllocResourceMap, KeepsShapeAndOrder) {
  const auto twice = [](std::int64_t x) { return std::to_string(2 * x); };
  const AllocResource<std::int64_t> none = AllocNone<std::int64_t>{};
  EXPECT_TRUE(std::holds_alternative<AllocNone<std::string>>(mapAllocResource(twice, none)));

  struct Case {
    AllocResources<std::int64_t> input;
    std::optional<std::string> left;
    std::vector<std::string> resources;
  };
  const std::vector<Case> cases{
      {{std::nullopt, {1, 2, 3}}, std::nullopt, {"2", "4", "6"}},
      {{5, {3, 1}}, "10", {"6", "2"}},
      {{std::nullopt, {}}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto mapped = std::get<AllocResources<std::string>>(
        mapAllocResource(twice, AllocResource<std::int64_t>{c.input}));
    EXPECT_EQ(mapped.left, c.left);
    EXPECT_EQ(mapped.resources, c.resources);
  }
}

TEST(AllocResourceMap, ReplacesEveryResourceByOneValue) {
  const auto replaced = std::get<AllocResources<char>>(replaceAllocResource(
      'x', AllocResource<std::int64_t>{AllocResources<std::int64_t>{7, {1, 2}}}));
  EXPECT_EQ(replaced.left, 'x');
  EXPECT_EQ(replaced.resources, (std::vector<char>{'x', 'x'}));
  EXPECT_TRUE(std::holds_alternative<AllocNone<char>>(
      replaceAllocResource('x', AllocResource<std::int64_t>{AllocNone<std::int64_t>{}})));
}

} // namespace
} // namespace vornale::translator::compiler::cg
