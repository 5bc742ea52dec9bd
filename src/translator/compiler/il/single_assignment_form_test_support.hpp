#pragma once
// Statements, functions and graph texts that the tests of the conversion to
// single-assignment form share.

#include "translator/compiler/il/single_assignment_form.hpp"

#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/structured_function_test_support.hpp"
#include "translator/compiler/supply.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::single_assignment_form_test {

using namespace statement_graph_test;
using type_test::intType;
using type_test::pointerTo;
using TestFunction = compiler::Function<Cfg, VariableTable, int, int, cg::test_targets::PairReg>;
using SSAT = Tree<AttrSSA>;
using NSSA = Node<Ctx, VarIdentSSA, SSAT>;
using CfgSSA = GenCFG<NSSA>;

inline VarIdent var(std::int64_t n) { return VarIdent{n}; }
inline VarIdentSSA ssa(std::int64_t n) { return VarIdentSSA{n}; }
inline const Ctx at{{"f.c", 3, 4}};

// Variables 1 to 5 are plain integer locals, 6 has a linker symbol.
inline VariableTable variables() { return structured_function_test::integerVariables(6, 6); }

inline T ref(std::int64_t v) {
  return pattern::RefVar<Attr>(pointerTo(intType), noRefIdent, var(v), {});
}
inline T read(std::int64_t v) { return pattern::Deref<Attr>(intType, ref(v)); }
inline T constant(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Value{n}); }
inline T assign(std::int64_t v, T value) {
  return pattern::Store<Attr>(intType, ref(v), std::move(value));
}
inline T plus(T a, T b) { return pattern::Add<Attr>(intType, std::move(a), std::move(b)); }
inline Middle quit(T tree) { return QuitExpr<Ctx, T>{at, std::move(tree)}; }
inline Middle enter(std::vector<std::pair<std::int64_t, std::int64_t>> pairs) {
  std::vector<std::pair<VarIdent, VarIdent>> vars;
  for (const auto& [x, y] : pairs)
    vars.emplace_back(var(x), var(y));
  return Enter<Ctx, VarIdent>{at, std::move(vars)};
}
inline Middle ret(T tree) { return Return<Ctx, T>{at, std::move(tree)}; }

inline SSAT refSSA(std::int64_t i) {
  return pattern::RefVar<AttrSSA>(pointerTo(intType), noRefIdent, ssa(i), {});
}
inline SSAT readSSA(std::int64_t i) { return pattern::Deref<AttrSSA>(intType, refSSA(i)); }

inline TestFunction functionOf(Cfg cfg, std::vector<VarIdent> parameters) {
  TestFunction f{};
  f._funCFG = std::move(cfg);
  f._functionVariables = variables();
  f._funParamVars = std::move(parameters);
  return f;
}

using SSAResult = SingleAssignmentResult<Ctx, Function, int, QualType>;

// `f` in single-assignment form over the dominance relations of its graph.
SSAResult convertWith(const TestFunction& f, const VarIdentSet& exempt,
                      const analysis::LiveInfo<VarIdent>& liveness, Supply supply);

inline SSAResult convert(const TestFunction& f, std::vector<std::int64_t> supply,
                         VarIdentSet exempt = {}) {
  return convertWith(f, exempt, analysis::LiveInfo<VarIdent>{}, Supply(std::move(supply), 1000));
}

// The texts of graphs before and after the conversion: plain variables as
// "v" and their number, identifiers as "i" and theirs.
std::string text(const Cfg& cfg);
std::string text(const CfgSSA& cfg);

// The converted graph's text, with the text of the graph it came from for
// a failure to show.
template <typename R>
inline void expectShown(const TestFunction& before, const R& result, const std::string& expected) {
  EXPECT_EQ(text(result.graph), expected) << "before:\n" << text(before._funCFG);
}

} // namespace vornale::translator::compiler::il::single_assignment_form_test

// The conversion of the test functions and the dominance relations of their
// graphs, which the tests of the conversion and of the analyses over its
// output run: instantiated once, in single_assignment_form_test_support.cpp,
// instead of again in each of those tests (EXTERN is `extern` for the
// declaration, empty for the instantiation).
#define VORNALE_SINGLE_ASSIGNMENT_FORM_TEST_INSTANCE(EXTERN)                                       \
  EXTERN template ::vornale::translator::compiler::il::single_assignment_form_test::SSAResult      \
  vornale::translator::compiler::il::singleAssignmentForm(                                         \
      const ::vornale::translator::compiler::il::VarIdentSet&,                                     \
      const ::vornale::translator::compiler::il::single_assignment_form_test::TestFunction&,       \
      const std::map<::vornale::translator::compiler::Label,                                       \
                     std::set<::vornale::translator::compiler::Label>>&,                           \
      const ::vornale::translator::compiler::analysis::DomTree&,                                   \
      const ::vornale::translator::compiler::analysis::LiveInfo<                                   \
          ::vornale::translator::compiler::il::VarIdent>&,                                         \
      ::vornale::translator::compiler::Supply);                                                    \
  EXTERN template ::vornale::translator::compiler::analysis::AllDominanceRelations                 \
  vornale::translator::compiler::analysis::allDominanceRelations(                                  \
      const ::vornale::translator::compiler::il::statement_graph_test::Cfg&)

VORNALE_SINGLE_ASSIGNMENT_FORM_TEST_INSTANCE(extern);
