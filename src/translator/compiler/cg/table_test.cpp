#include "translator/compiler/cg/table.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg_state_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

std::string showNT(int prec, const NT& v) { return common::showPrec(prec, v); }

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
  const std::vector<NT> mixed{G{}, CO{-1}, RO{3}};
  EXPECT_EQ(common::show(mixed), "[Goal,Combinator (-1),RegOperand 3]");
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

// A toy target's rule tables: register-variable leaves (leaf key 0) are in
// state 1, an Add of two state-1 nodes in state 2; state 2 derives Goal by
// one rule step that needs a register of class S and emits "add" into the
// open block; state 1 derives RegOperand S with no step.
namespace toy {

using cg_state_test::Compilation;
using cg_state_test::Instr;
using cg_state_test::State;
using cg_state_test::Target;
using test_targets::PairClass;
using Tables = BursTables<Target>;
using TNT = Tables::NT;

constexpr std::int64_t leafState = 1;
constexpr std::int64_t addState = 2;

Tables::CodePattern operand(std::string o) {
  return burs::MatchOperand<std::monostate, NodeLabel, std::string>{std::move(o)};
}

Tables tables() {
  Tables t;
  t.leaves = {{{NodeLabel::RefRegVar, 0}, leafState}};
  t.labeler = [](const Tables::OperatorKey& key, std::int64_t left, std::int64_t right) {
    return key.first == NodeLabel::Add && !key.second && left == leafState && right == leafState
               ? addState
               : 0;
  };
  RegAllocTuple<PairClass, Tables::RegisterSets> needs{
      {PairClass::S},
      std::nullopt,
      std::nullopt,
      {},
      {},
      {},
      MoveComb<Tables::RegisterSets>{NotMove<Tables::RegisterSets>{}}};
  // The register set a step touches: the sets at its operands, joined.
  needs.allocPattern = [](const AllocResource<IntSet>&, const Tables::SetPattern& p) {
    IntSet all;
    for (const auto& [first, second] : burs::operandList(p))
      all = unite(unite(all, first), second);
    return all;
  };
  const Tables::CodeAction emitAdd = [](State& f, Compilation& c,
                                        const AllocResource<std::string>& r,
                                        const Tables::CodePattern& p) {
    const std::string result = std::get<AllocResources<std::string>>(r).resources.at(0);
    std::vector<std::string> operands{result};
    for (const auto& o : burs::operandList(p))
      operands.push_back(o);
    f._block->middles.push_back(lowil::Ins<LowNodeTypes<Target>>{
        f._debugContext, Instr<std::string>{"add", std::move(operands)}});
    f._referencedLabels.insert(Label{freshUnique(f, c)});
    return result;
  };
  t.reducer = [needs, emitAdd](std::int64_t state,
                               const TNT& goal) -> std::optional<Tables::Reduction> {
    if (state == addState && goal == TNT{Goal<std::int64_t, PairClass>{}})
      return Tables::Reduction{{RegOperand<std::int64_t, PairClass>{PairClass::S},
                                RegOperand<std::int64_t, PairClass>{PairClass::S}},
                               {{needs, emitAdd}}};
    if (state == leafState && goal == TNT{RegOperand<std::int64_t, PairClass>{PairClass::S}})
      return Tables::Reduction{{}, {}};
    return std::nullopt;
  };
  t.attrTerminals = {{NodeLabel::Add, std::nullopt}};
  t.initialConstClassState = [](common::BitSize, std::uint64_t) {
    return std::optional<std::int64_t>{};
  };
  t.hasAsgForm = [](NodeLabel l) { return l == NodeLabel::Add; };
  t.hasOptionalTerminal = [](NodeLabel) { return false; };
  return t;
}

} // namespace toy

TEST(BursTables, AToyTargetReducesAnAddToGoalIntoTheOpenBlock) {
  using namespace toy;
  const Tables t = tables();
  const std::int64_t leaf = t.leaves.at({NodeLabel::RefRegVar, 0});
  const std::int64_t state = t.labeler({NodeLabel::Add, std::nullopt}, leaf, leaf);
  EXPECT_EQ(state, addState);
  EXPECT_EQ(t.labeler({NodeLabel::Sub, std::nullopt}, leaf, leaf), 0);

  const auto reduction = t.reducer(state, Goal<std::int64_t, PairClass>{});
  ASSERT_TRUE(reduction);
  EXPECT_EQ(common::show(reduction->first), "[RegOperand S,RegOperand S]");
  ASSERT_EQ(reduction->second.size(), 1u);
  for (const TNT& sub : reduction->first)
    EXPECT_TRUE(t.reducer(leaf, sub)) << common::show(sub);
  EXPECT_FALSE(t.reducer(state, Subst<std::int64_t, PairClass>{0}));

  const auto& [needs, action] = reduction->second.front();
  ASSERT_TRUE(needs);
  EXPECT_EQ(needs->allocations, std::vector<PairClass>{PairClass::S});
  const Tables::SetPattern setPattern =
      burs::Binary<std::monostate, NodeLabel, std::pair<IntSet, IntSet>>{
          NodeLabel::Add,
          std::make_shared<const Tables::SetPattern>(
              burs::MatchOperand<std::monostate, NodeLabel, std::pair<IntSet, IntSet>>{
                  {IntSet{0}, IntSet{}}}),
          std::make_shared<const Tables::SetPattern>(
              burs::MatchOperand<std::monostate, NodeLabel, std::pair<IntSet, IntSet>>{
                  {IntSet{1}, IntSet{2}}})};
  EXPECT_EQ(common::show((*needs->allocPattern)(AllocNone<IntSet>{}, setPattern)),
            "fromList [0,1,2]");

  State function = cg_state_test::functionState().block(
      OpenBlock<State::Node>{lowil::Label<LowNodeTypes<Target>>{{}, Label{1}}, {}});
  Compilation compilation = cg_state_test::compilationState({40});
  const Tables::CodePattern pattern = burs::Binary<std::monostate, NodeLabel, std::string>{
      NodeLabel::Add, std::make_shared<const Tables::CodePattern>(operand("r1")),
      std::make_shared<const Tables::CodePattern>(operand("r2"))};
  const std::string result =
      action(function, compilation, AllocResources<std::string>{std::nullopt, {"r0"}}, pattern);

  EXPECT_EQ(result, "r0");
  ASSERT_TRUE(function._block);
  ASSERT_EQ(function._block->middles.size(), 1u);
  EXPECT_EQ(lowil::unIns<LowNodeTypes<Target>>(function._block->middles.front()),
            (Instr<std::string>{"add", {"r0", "r1", "r2"}}));
  EXPECT_EQ(function._referencedLabels, std::set<Label>{Label{40}});
}

} // namespace
} // namespace vornale::translator::compiler::cg
