#pragma once
// What the tests of the variable analysis and of what is built on it
// share: builders of bodies over single-assignment versions, a loop whose
// interference edge a visit-order-dependent rule would lose, and an
// independent liveness computation over functions in single assignment
// form without phis whose trees are those of the structured test
// functions: stores and moves into variables, into elements of arrays and
// fields of structs, and of whole arrays through their decay, and reads.

#include "translator/compiler/analysis/var_interference.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::analysis::var_analysis_test {

using S = il::VarIdentSSA;
using TS = il::Tree<il::statement_graph_test::AttrSSA>;
using NS = il::Node<il::statement_graph_test::Ctx, S, TS>;
using MiddleS = il::MiddleNode<il::statement_graph_test::Ctx, S, TS>;
using LastS = il::LastNode<il::statement_graph_test::Ctx, TS>;
using CfgS = GenCFG<NS>;
using Keys = std::set<S>;
using Pairs = std::set<std::pair<S, S>>;
// Functions before the conversion to single assignment and after it (with
// its phis eliminated).
using PlainFunction =
    Function<il::statement_graph_test::Cfg, il::VariableTable, int, int, cg::test_targets::PairReg>;
using SSAFunction = Function<CfgS, il::VariablesSSA, int, int, cg::test_targets::PairReg>;

// Integer trees and statements over the versions, all at one position.
inline const il::statement_graph_test::Ctx at{{"f.c", 3, 4}};
inline S v(std::int64_t n) { return S{n}; }
TS ref(std::int64_t n);
TS read(std::int64_t n);
TS constant(std::int64_t n);
TS plus(TS a, TS b);
TS store(TS target, TS value);
MiddleS quit(TS tree);
MiddleS assign(std::int64_t n, TS value);
MiddleS ret(TS tree);
// The parameter copies (source, target).
MiddleS enter(std::vector<std::pair<std::int64_t, std::int64_t>> pairs);
LastS jump(std::int64_t to);
LastS branch(TS condition, std::int64_t to, std::int64_t otherwise);
LastS exitNode();
Block<NS> block(std::int64_t label, std::vector<MiddleS> middles, LastS last);
CfgS graphOf(std::int64_t entry, std::vector<Block<NS>> blocks);

// A loop whose body reads u (2), then defines d (3), while u, defined
// before the loop, is read after it. The body's live set at its start
// holds u from its first visit, so the visit that first sees u live at its
// end brings no change of live sets: the edge (d, u) must come all the
// same. `swapped` turns the loop's branch round, which changes the order
// of the visits. Versions 2 to 5 are read and written; none is a
// parameter.
CfgS lostEdgeLoop(bool swapped);

struct BruteForce {
  LiveSets<S> liveEntry;
  // Every variable live just after a definition with the defined one; the
  // incoming parameter values and every value live where the function
  // starts count as defined together there.
  Pairs edges;
  // The variables live together before or after some statement.
  Pairs together;
};

// Liveness statement by statement to a fixpoint over the automatic
// variables; `addressTaken` are live at every exit. Pairs hold the smaller
// key first.
BruteForce bruteForce(const CfgS& cfg, const il::VariablesSSA& vars, const Keys& addressTaken);

} // namespace vornale::translator::compiler::analysis::var_analysis_test

// The analyses of the test functions, which the tests of the analyses and
// of the layouts built on them run: instantiated once, in
// var_interference_test_support.cpp, instead of again in each of those
// tests (EXTERN is `extern` for the declaration, empty for the
// instantiation).
#define VORNALE_VAR_ANALYSIS_TEST_INSTANCE(EXTERN)                                                 \
  EXTERN template ::vornale::translator::compiler::analysis::LiveInfo<                             \
      ::vornale::translator::compiler::il::VarIdent>                                               \
  vornale::translator::compiler::analysis::varLive(                                                \
      const ::vornale::translator::compiler::il::VarIdentSet&,                                     \
      const ::vornale::translator::compiler::analysis::var_analysis_test::PlainFunction&);         \
  EXTERN template ::vornale::translator::compiler::analysis::VariablesInfo<                        \
      ::vornale::translator::compiler::il::VarIdentSSA>                                            \
  vornale::translator::compiler::analysis::varAnalysis(                                            \
      const ::vornale::translator::compiler::il::VarIdentSet&,                                     \
      const ::vornale::translator::compiler::analysis::var_analysis_test::SSAFunction&)

VORNALE_VAR_ANALYSIS_TEST_INSTANCE(extern);
