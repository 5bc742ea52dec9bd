// The variable analysis of generated functions of 1,000 and 10,000 blocks:
// a chain of blocks, each defining one variable from the two defined
// before it, every third one branching back two blocks (a small loop) or
// on. The time per block should stay near constant as the function grows
// (at most twice as much at 10,000 blocks as at 1,000).

#include "translator/compiler/analysis/var_interference.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/type.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vornale::translator;
using namespace vornale::translator::compiler;
using il::VarIdentSSA;

// Fills the function parameter of il::TreeAttribute. No tree built below refers to a function, so
// the name is never set here.
struct FunctionDecl {
  std::string _funName;
  friend bool operator==(const FunctionDecl&, const FunctionDecl&) = default;
};
// A node whose context is left empty gets unknownLoc from the default member value, so no node of
// the chain carries a source position.
struct Ctx {
  vornale::common::Pos<> _sourceLoc = vornale::common::unknownLoc;
  friend bool operator==(const Ctx&, const Ctx&) = default;
};
using Attr = il::TreeAttribute<FunctionDecl, int, QualType, VarIdentSSA>;
using T = il::Tree<Attr>;
using N = il::Node<Ctx, VarIdentSSA, T>;
using Cfg = GenCFG<N>;
using SSAFunction = Function<Cfg, il::VariablesSSA, int, int, cg::test_targets::PairReg>;

const QualType intType = newQualType(
    {}, Signed{vornale::common::BitSize{32}, clang::IntegerKind::IntegerInt, std::nullopt});

// Yields the address of variable v, typed as a pointer to intType. Store takes this address as its
// target, while read() wraps it in a Deref to get the value.
T ref(std::int64_t v) {
  return il::pattern::RefVar<Attr>(newQualType({}, Pointer<NoAnnotation>{intType}), il::noRefIdent,
                                   VarIdentSSA{v}, {});
}
T read(std::int64_t v) { return il::pattern::Deref<Attr>(intType, ref(v)); }

// Block i is the only one to define variable i, and every path to it runs through blocks i - 1 and
// i - 2 first. The definitions therefore dominate their uses even with the back branches, and the
// function is in SSA form without any phi nodes.
SSAFunction chainOf(std::int64_t blocks) {
  SSAFunction f{};
  il::VariableTable plain;
  il::VarIdentSSAMap<il::VarIdent> versions;
  for (std::int64_t i = 1; i <= blocks; ++i) {
    plain.emplace(
        il::VarIdent{i},
        il::Variable{"v" + std::to_string(i), std::nullopt, intType, Local{}, false, {}, {}});
    // Each plain variable has exactly one SSA version, under the same number, because nothing is
    // assigned in two places.
    versions.emplace(VarIdentSSA{i}, il::VarIdent{i});
  }
  f._functionVariables = il::newVariablesSSA(plain, versions);
  f._funCFG = Cfg{Label{1}, Label{1}, {}, Label{1}, {}};
  for (std::int64_t i = 1; i <= blocks; ++i) {
    std::vector<il::MiddleNode<Ctx, VarIdentSSA, T>> middles;
    if (i == 1)
      middles.push_back(il::Enter<Ctx, VarIdentSSA>{{}, {}});
    // Blocks 1 and 2 lack two predecessors to add up, so they store the constants 1 and 2; block 3
    // is the first to add, reading variables 2 and 1.
    T value = i > 2 ? il::pattern::Add<Attr>(intType, read(i - 1), read(i - 2))
                    : il::pattern::LoadConst<Attr>(intType, expr::Value{i});
    middles.push_back(
        il::QuitExpr<Ctx, T>{{}, il::pattern::Store<Attr>(intType, ref(i), std::move(value))});
    il::LastNode<Ctx, T> last = il::Jump<Ctx>{{}, Label{i + 1}};
    // The last block must be tested before the multiple of three: a chain of 9 blocks would
    // otherwise end in a branch to block 10, which is not in the graph. Elsewhere block 6, for
    // example, goes back to 4 or on to 7, closing a loop over blocks 4 to 6.
    if (i == blocks) {
      middles.push_back(il::Return<Ctx, T>{{}, read(i)});
      last = il::Exit<Ctx>{{}};
    } else if (i % 3 == 0) {
      last = il::CondJump<Ctx, T>{{}, true, read(i), Label{i - 2}, Label{i + 1}};
    }
    f._funCFG.graph.emplace(
        Label{i}, Block<N>{il::Label<Ctx>{{}, Label{i}}, std::move(middles), std::move(last)});
  }
  return f;
}

void varAnalysisOfAChain(benchmark::State& state) {
  // Built once outside the loop, so that only the analysis is timed.
  const SSAFunction f = chainOf(state.range(0));
  for (auto _ : state) {
    auto info = analysis::varAnalysis({}, f);
    benchmark::DoNotOptimize(info);
  }
  // Counts blocks, so the reported rate is blocks per second. The bound of twice the time per
  // block means that the rate at 10,000 blocks should be at least half of that at 1,000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(varAnalysisOfAChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
