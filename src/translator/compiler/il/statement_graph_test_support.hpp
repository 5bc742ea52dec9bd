#pragma once
// Control-flow graphs of statements for the tests of the analyses over
// them: a debug context of the plainest kind, trees over qualified types
// whose variables are plain identities, and builders of blocks and graphs.

#include "common/loc.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::statement_graph_test {

struct Function {
  std::string _funName;
  friend bool operator==(const Function&, const Function&) = default;
};
struct Ctx {
  common::Pos<> _sourceLoc = common::unknownLoc;
  friend bool operator==(const Ctx&, const Ctx&) = default;
};

// Registers are numbers; variables are plain identities before the
// conversion to single assignment and versions after it.
using Attr = TreeAttribute<Function, int, QualType, VarIdent>;
using AttrSSA = TreeAttribute<Function, int, QualType, VarIdentSSA>;
using T = Tree<Attr>;
using N = Node<Ctx, VarIdent, T>;
using Middle = MiddleNode<Ctx, VarIdent, T>;
using Last = LastNode<Ctx, T>;
using Cfg = GenCFG<N>;
using StatementBlock = compiler::Block<N>;

inline compiler::Label L(std::int64_t n) { return compiler::Label{n}; }

inline Last jump(std::int64_t target) { return Jump<Ctx>{{}, L(target)}; }
inline Last branch(std::int64_t target, std::int64_t fallThrough) {
  return CondJump<Ctx, T>{{},
                          true,
                          pattern::LoadConst<Attr>(type_test::intType, expr::Value{1}),
                          L(target),
                          L(fallThrough)};
}
inline Last exitNode() { return Exit<Ctx>{{}}; }
// A switch with the default (when given), the break label and the cases
// value to target.
inline Last switchNode(std::optional<std::int64_t> defaultLabel, std::int64_t breakLabel,
                       const std::map<std::int64_t, std::int64_t>& cases) {
  auto data = newSwitchData(L(breakLabel));
  if (defaultLabel)
    data = addDefaultLabel(L(*defaultLabel), data);
  for (const auto& [value, label] : cases)
    data = addCaseLabel(L(label), value, data);
  return Switch<Ctx, T>{{}, pattern::LoadConst<Attr>(type_test::intType, expr::Value{0}), data};
}

inline StatementBlock block(std::int64_t label, std::vector<Middle> middles, Last last) {
  return {il::Label<Ctx>{{}, L(label)}, std::move(middles), std::move(last)};
}

inline Cfg graphOf(std::int64_t entry, std::vector<StatementBlock> blocks) {
  Cfg cfg{L(entry), L(entry), {}, L(entry), {}};
  for (auto& b : blocks)
    cfg.graph.emplace(std::get<il::Label<Ctx>>(b.first).label, std::move(b));
  return cfg;
}

} // namespace vornale::translator::compiler::il::statement_graph_test
