#pragma once
// The statements, blocks and graphs that the control-flow tests build, and a
// control-flow graph of statements as a Graphviz graph, for inspection: one
// vertex per block, named by its label and labelled with the texts of its
// statements, and one edge per successor that has a block, in the order the
// block's last statement lists them.

#include "common/show.hpp"
#include "translator/compiler/graphviz_test_support.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::control_flow_test {

using type_test::intType;

// The printer shows a function by the name its declaration holds first.
struct Function {
  std::string _funName;
  friend bool operator==(const Function&, const Function&) = default;
};
// Registers are numbers.
using Attr = TreeAttribute<Function, int, QualType, VarIdent>;
using T = Tree<Attr>;
using BlockLabel = compiler::Label;

// A debug context of the plainest kind: its position and a mark that tells
// statements apart. Value-initialised, it has the unknown position.
struct Ctx {
  common::Pos<> _sourceLoc = common::unknownLoc;
  int mark = 0;
  friend bool operator==(const Ctx&, const Ctx&) = default;
};

using N = Node<Ctx, VarIdent, T>;
using First = FirstNode<Ctx>;
using Middle = MiddleNode<Ctx, VarIdent, T>;
using Last = LastNode<Ctx, T>;
using Cfg = GenCFG<N>;
using StatementBlock = compiler::Block<N>;

inline const Ctx at{{"f", 1, 2}, 0};
inline Ctx marked(int mark) { return {{"f", 1, 2}, mark}; }

inline BlockLabel L(std::int64_t n) { return BlockLabel{n}; }

inline T add(T a, T b) { return pattern::Add<Attr>(intType, std::move(a), std::move(b)); }
inline T leaf(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Value{n}); }

// The printing parameters: registers are numbers, variables show as "v"
// and their number.
inline std::int64_t position(int r) { return r; }
inline std::string registerText(int r) { return "r" + std::to_string(r); }
inline std::string displayText(const std::string& name) { return name; }
inline std::string nameOf(const VarIdent& v) { return "v" + std::to_string(v.varKey); }

template <typename Statement> std::string text(const Statement& node) {
  return showTree(position, registerText, displayText, nameOf, node);
}

inline XSwitchData<BlockLabel> switchData(std::optional<std::int64_t> defaultLabel,
                                          std::int64_t breakLabel,
                                          std::map<std::int64_t, std::int64_t> cases) {
  auto data = newSwitchData(L(breakLabel));
  if (defaultLabel)
    data = addDefaultLabel(L(*defaultLabel), data);
  for (const auto& [value, label] : cases)
    data = addCaseLabel(L(label), value, data);
  return data;
}

inline StatementBlock block(std::int64_t label, std::vector<Middle> middles, Last last) {
  return {Label<Ctx>{at, L(label)}, std::move(middles), std::move(last)};
}

inline Cfg graphOf(std::int64_t entry, std::vector<StatementBlock> blocks) {
  Cfg cfg{L(entry), L(entry), {}, L(entry), {}};
  for (auto& b : blocks)
    cfg.graph.emplace(std::get<Label<Ctx>>(b.first).label, std::move(b));
  return cfg;
}

// A phi over the blocks L1 and L2.
inline const Phi phi{VarIdentSSA{3}, {{L(1), VarIdentSSA{4}}, {L(2), VarIdentSSA{5}}}};

// Entry 1 goes to 2 on a condition, else to 3; both go to 4, which joins
// the two values with a Phi and exits. Block 9 is unreachable.
inline Cfg diamond() {
  return graphOf(1,
                 {block(1, {Enter<Ctx, VarIdent>{at, {}}, QuitExpr<Ctx, T>{at, leaf(1)}},
                        CondJump<Ctx, T>{at, true, leaf(2), L(2), L(3)}),
                  block(2, {}, Jump<Ctx>{at, L(4)}), block(3, {}, Jump<Ctx>{at, L(4)}),
                  block(4, {Phi{VarIdentSSA{1}, {{L(2), VarIdentSSA{2}}, {L(3), VarIdentSSA{3}}}}},
                        Exit<Ctx>{at}),
                  block(9, {Return<Ctx, T>{at, leaf(9)}}, Exit<Ctx>{at})});
}

template <typename P1, typename P2, typename P3, typename P4, typename D, typename V, typename T>
graphviz_test::Graph cfgToDot(const P1& p1, const P2& p2, const P3& p3, const P4& p4,
                              const GenCFG<Node<D, V, T>>& cfg) {
  graphviz_test::Graph g;
  const auto text = [&](const auto& node) { return showTree(p1, p2, p3, p4, node) + "\n"; };
  for (const auto& [label, block] : cfg.graph) {
    std::string statements = text(block.first);
    for (const auto& m : block.middles)
      statements += text(m);
    statements += text(block.last);
    g.vertices.push_back({common::show(label), std::move(statements), "black"});
    for (const compiler::Label successor : NodeTraits<Node<D, V, T>>::successors(block.last))
      if (cfg.graph.contains(successor))
        g.edges.push_back({common::show(label), common::show(successor)});
  }
  return g;
}

} // namespace vornale::translator::compiler::il::control_flow_test
