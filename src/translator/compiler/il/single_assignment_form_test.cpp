#include "translator/compiler/il/single_assignment_form.hpp"

#include "common/exception.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::single_assignment_form_test {
namespace {

using namespace statement_graph_test;
using type_test::intType;
using type_test::pointerTo;
using TestFunction = compiler::Function<Cfg, VariableTable, int, int, cg::test_targets::PairReg>;
using SSAT = Tree<AttrSSA>;
using NSSA = Node<Ctx, VarIdentSSA, SSAT>;
using CfgSSA = GenCFG<NSSA>;

VarIdent var(std::int64_t n) { return VarIdent{n}; }
VarIdentSSA ssa(std::int64_t n) { return VarIdentSSA{n}; }
const Ctx at{{"f.c", 3, 4}};

// Variables 1 to 5 are plain integer locals, 6 has a linker symbol.
VariableTable variables() {
  VariableTable table;
  for (std::int64_t n = 1; n <= 6; ++n) {
    std::optional<common::Symbol> symbol;
    if (n == 6)
      symbol = common::intern("g6");
    table.emplace(var(n), Variable{"v" + std::to_string(n),
                                   symbol,
                                   intType,
                                   Local{},
                                   false,
                                   {},
                                   common::Pos<>{"f.c", 1, 1}});
  }
  return table;
}

T ref(std::int64_t v) { return pattern::RefVar<Attr>(pointerTo(intType), noRefIdent, var(v), {}); }
T read(std::int64_t v) { return pattern::Deref<Attr>(intType, ref(v)); }
T constant(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Value{n}); }
T assign(std::int64_t v, T value) {
  return pattern::Store<Attr>(intType, ref(v), std::move(value));
}
T plus(T a, T b) { return pattern::Add<Attr>(intType, std::move(a), std::move(b)); }
Middle quit(T tree) { return QuitExpr<Ctx, T>{at, std::move(tree)}; }
Middle enter(std::vector<std::pair<std::int64_t, std::int64_t>> pairs) {
  std::vector<std::pair<VarIdent, VarIdent>> vars;
  for (const auto& [x, y] : pairs)
    vars.emplace_back(var(x), var(y));
  return Enter<Ctx, VarIdent>{at, std::move(vars)};
}
Middle ret(T tree) { return Return<Ctx, T>{at, std::move(tree)}; }

SSAT refSSA(std::int64_t i) {
  return pattern::RefVar<AttrSSA>(pointerTo(intType), noRefIdent, ssa(i), {});
}
SSAT readSSA(std::int64_t i) { return pattern::Deref<AttrSSA>(intType, refSSA(i)); }

TestFunction functionOf(Cfg cfg, std::vector<VarIdent> parameters) {
  TestFunction f{};
  f._funCFG = std::move(cfg);
  f._functionVariables = variables();
  f._funParamVars = std::move(parameters);
  return f;
}

auto convert(const TestFunction& f, std::vector<std::int64_t> supply, VarIdentSet exempt = {}) {
  const auto relations = analysis::allDominanceRelations(f._funCFG);
  return singleAssignmentForm(exempt, f, relations.frontier, relations.tree,
                              analysis::LiveInfo<VarIdent>{}, Supply(std::move(supply)));
}

TEST(SsaRenaming, AParameterGetsItsIncomingAndBodyIdentifiersFirst) {
  const auto f = functionOf(
      graphOf(
          1, {block(1, {enter({{1, 2}}), quit(assign(1, plus(read(1), constant(1)))), ret(read(1))},
                    exitNode())}),
      {var(1)});
  const auto result = convert(f, {10, 11, 12, 13});
  const auto& middles = result.graph.graph.at(L(1)).middles;
  ASSERT_EQ(middles.size(), 3U);
  const std::vector<std::pair<VarIdentSSA, VarIdentSSA>> pairs = {{ssa(10), ssa(11)}};
  EXPECT_EQ((std::get<Enter<Ctx, VarIdentSSA>>(middles[0]).pairs), pairs);
  const SSAT one = pattern::LoadConst<AttrSSA>(intType, expr::Value{1});
  const SSAT stored = pattern::Store<AttrSSA>(intType, refSSA(12),
                                              pattern::Add<AttrSSA>(intType, readSSA(11), one));
  EXPECT_EQ((std::get<QuitExpr<Ctx, SSAT>>(middles[1]).tree), stored);
  EXPECT_EQ((std::get<Return<Ctx, SSAT>>(middles[2]).tree), readSSA(12));
  const VarIdentSSAMap<std::pair<VarIdent, std::int64_t>> mapping = {
      {ssa(10), {var(1), 0}}, {ssa(11), {var(1), 1}}, {ssa(12), {var(1), 2}}};
  EXPECT_EQ(result.record.mappingSSA, mapping);
  EXPECT_EQ(result.record.parameterVariables, VarIdentSSASet{ssa(10)});
  EXPECT_TRUE(result.record.reverseMapping.empty());
  EXPECT_EQ(result.record.idSSAs.take("none").first, 13);
  EXPECT_TRUE(result.diagnostics.empty());
}

} // namespace
} // namespace vornale::translator::compiler::il::single_assignment_form_test
