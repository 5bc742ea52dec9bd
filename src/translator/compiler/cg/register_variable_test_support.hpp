#pragma once
// Functions in single assignment form and a stand-in compiler
// configuration for the tests of register-variable selection and back-off:
// one entry block that opens with Enter, variables made by kind, and the
// configuration hooks that the selection reads, recording their calls; and
// scenes for the back-off: allocator nodes over hand-made classes, register
// variables, an excluded set, parameter partners and use counts.

#include "common/lazy.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/register_variable_backoff_measures.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/supply.hpp"
#include "translator/compiler/type_show.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test {

using test_targets::PairClass;
using test_targets::PairReg;
using SSAT = il::Tree<il::statement_graph_test::AttrSSA>;
using NSSA = il::Node<il::statement_graph_test::Ctx, il::VarIdentSSA, SSAT>;
using CfgSSA = GenCFG<NSSA>;
using Fn = Function<CfgSSA, il::VariablesSSA, int, PairReg, PairReg>;
using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

inline QualType functionPointer(std::optional<std::int64_t> variadic = std::nullopt) {
  return type_test::pointerTo(type_test::plain(
      FunType<NoAnnotation>{type_test::intType, {}, {}, IsVariadic{variadic}, {}}));
}

inline il::Variable automatic(QualType type, std::string name = "v") {
  return {std::move(name), std::nullopt, std::move(type), Local{}, false, {}, {"f.c", 1, 1}};
}
inline il::Variable withSymbol(QualType type) {
  il::Variable v = automatic(std::move(type), "s");
  v.varSymbol = common::intern("s");
  return v;
}

// The entry block: Enter with `pairs` (or an Exit-only block when absent),
// then Exit.
inline CfgSSA entryGraph(std::optional<Pairs> pairs) {
  using namespace il::statement_graph_test;
  std::vector<il::MiddleNode<Ctx, il::VarIdentSSA, SSAT>> middles;
  if (pairs) {
    std::vector<std::pair<il::VarIdentSSA, il::VarIdentSSA>> vars;
    for (const auto& [x, y] : *pairs)
      vars.emplace_back(il::VarIdentSSA{x}, il::VarIdentSSA{y});
    middles.emplace_back(il::Enter<Ctx, il::VarIdentSSA>{{}, std::move(vars)});
  } else {
    middles.emplace_back(
        il::QuitExpr<Ctx, SSAT>{{},
                                il::pattern::LoadConst<il::statement_graph_test::AttrSSA>(
                                    type_test::intType, expr::Value{0})});
  }
  CfgSSA cfg{L(1), L(1), {}, L(1), {}};
  cfg.graph.emplace(
      L(1), compiler::Block<NSSA>{il::Label<Ctx>{{}, L(1)}, std::move(middles), il::Exit<Ctx>{{}}});
  return cfg;
}

// A function whose version k has plain variable k, with the given records;
// `parameters` are the plain parameter variables, `entry` the SSA
// identifiers of the parameters' values on entry.
inline Fn functionOf(std::optional<Pairs> pairs,
                     const std::vector<std::pair<std::int64_t, il::Variable>>& versions,
                     std::vector<std::int64_t> parameters = {},
                     std::vector<std::int64_t> entry = {}, QualType funType = functionPointer()) {
  Fn f{{"f", std::move(funType), {}, true, false, true, false, false, false, {}, {"f.c", 1, 1}},
       entryGraph(std::move(pairs)),
       {},
       il::SSAIdRecord{Supply::from(1000), {}, {}, {}},
       {},
       {},
       {"f.c", 1, 1},
       std::nullopt,
       {},
       false,
       {},
       {},
       {},
       {},
       {},
       std::nullopt,
       false};
  for (const auto& [k, variable] : versions) {
    f._functionVariables.plainVariables.emplace(il::VarIdent{k}, variable);
    f._functionVariables.ssaVariables.emplace(il::VarIdentSSA{k},
                                              il::VariableEntry{il::VarIdent{k}, variable});
  }
  for (const std::int64_t p : parameters)
    f._funParamVars.push_back(il::VarIdent{p});
  for (const std::int64_t e : entry)
    f._funSSAIdRecord->parameterVariables.insert(il::VarIdentSSA{e});
  return f;
}

using Hint = std::optional<std::pair<PairReg, std::int64_t>>;

// What the hooks were asked, in order.
struct HookLog {
  std::vector<std::pair<Hint, std::string>> classesAsked;
  std::vector<std::string> sizesAsked;
  std::vector<std::string> byReferenceAsked;
};

// The hooks of the compiler configuration that selection and
// classification read.
struct SelectConfig {
  std::function<common::BitSize(std::string_view, const QualType&)> typeSizeGrammar;
  std::function<std::vector<PairClass>(const Hint&, common::BitSize, const Type&)>
      registerVariableClasses;
  common::Lazy<std::shared_ptr<const RegInfo<PairClass, PairReg>>> regInfo;
  std::function<PassStyle(const QualType&, const std::optional<int>&)> byReference;
};

// Sizes are 16 bits; `classes` answers the class hook; `byRef` passes the
// types it accepts by reference.
inline std::shared_ptr<const SelectConfig> selectConfig(
    std::shared_ptr<HookLog> log, std::function<std::vector<PairClass>(Hint, const Type&)> classes,
    std::function<bool(const QualType&)> byRef = [](const QualType&) { return false; }) {
  return std::make_shared<const SelectConfig>(SelectConfig{
      [log](std::string_view label, const QualType& type) {
        log->sizesAsked.push_back(std::string(label) + " " + common::show(type));
        return common::BitSize{16};
      },
      [log, classes](const Hint& hint, common::BitSize, const Type& type) {
        log->classesAsked.emplace_back(hint, common::show(type));
        return classes(hint, type);
      },
      common::Lazy<std::shared_ptr<const RegInfo<PairClass, PairReg>>>([] {
        return newRegisterInfo<PairClass, PairReg>(test_targets::PairTarget::registers(),
                                                   test_targets::PairTarget::classDefs());
      }),
      [log, byRef](const QualType& type, const std::optional<int>&) {
        log->byReferenceAsked.push_back(common::show(type));
        return byRef(type) ? PassStyle::ByReference : PassStyle::ByValue;
      }});
}

// --- Back-off scenes -------------------------------------------------------------

using Class = RegClass<PairClass, PairReg>;
using BNode = ra::Node<PairClass, PairReg>;
using BGraph = ra::Graph<PairClass, PairReg>;

// A class of `length` registers whose registers occupy `parts`.
inline Class handClass(PairClass key, IntSet parts, std::int64_t length) {
  return {key,
          common::Lazy<IntSet>([parts] { return parts; }),
          common::Lazy<IntSet>([parts] { return parts; }),
          common::Lazy<IntSet>([parts] { return parts; }),
          std::vector<PairReg>(static_cast<std::size_t>(length), PairReg::r0),
          length,
          8};
}

inline BNode node(std::int64_t identity, PairClass regClass, IntSet neighbors,
                  IntSet coalesced = {}) {
  return {identity,         regClass, std::move(neighbors), 0, {}, {}, std::move(coalesced),
          ra::NotColored{}, {}};
}

// By default S has parts {0,1} and 2 registers, P parts {1,2} and 1
// register, R0 parts {2,3}, R1 none; a test replaces what it needs.
struct Scene {
  std::map<PairClass, Class> classes{{PairClass::S, handClass(PairClass::S, {0, 1}, 2)},
                                     {PairClass::P, handClass(PairClass::P, {1, 2}, 1)},
                                     {PairClass::R0, handClass(PairClass::R0, {2, 3}, 1)},
                                     {PairClass::R1, handClass(PairClass::R1, {}, 1)}};
  BGraph nodes;
  RegisterVariables<std::string> registerVariables;
  IntSet excluded;
  IntMap<std::int64_t> parameters;
  std::map<il::VarIdentSSA, std::int64_t> weights;

  void add(BNode n) { nodes = nodes.insert(n.nIdentity, std::move(n)); }
  // Register variables, printed as "r" and their identity.
  void regVars(const std::vector<std::int64_t>& keys) {
    for (const std::int64_t k : keys)
      registerVariables = registerVariables.insert(k, "r" + std::to_string(k));
  }
  void uses(std::int64_t k, std::int64_t n) { weights[il::VarIdentSSA{k}] = n; }

  // Reads the scene: it must stay as it is while the context is used.
  BackOffContext<PairClass, PairReg, std::string> context() const {
    return {nodes,
            [this](const PairClass& k) -> const Class& { return classes.at(k); },
            registerVariables,
            [](const std::string& r) { return r; },
            excluded,
            common::Lazy<IntMap<std::int64_t>>([p = parameters] { return p; }),
            weights};
  }
};

} // namespace vornale::translator::compiler::cg::register_variable_test
