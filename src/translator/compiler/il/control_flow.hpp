#pragma once
// The statements of a function body's control-flow graph (graph.hpp), and
// what is done with them one by one and over a whole graph: their debug
// contexts, the maps and folds over the expression trees they hold, and
// their printing.
//
// A statement is generic over its debug context D (the compiler's is
// DebugContext, debug_context.hpp), the variable type V of Enter's pairs
// and the expression tree type T. A block opens with a Label, holds Enter,
// QuitExpr, Return and Phi in the middle and closes with Exit, Jump,
// CondJump or Switch; the three shapes are three variant types, so that a
// block cannot hold a statement out of place. Node is the choice of all
// nine and names the family to the graph.
//
// The Label statement hides the block label's type in this namespace: the
// label type is written compiler::Label here.

#include "common/loc.hpp"
#include "common/show.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/tree/pattern_print.hpp"
#include "translator/compiler/il/tree_node.hpp"
#include "translator/compiler/il/tree_values.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/switch/switch_data.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

// The entry block's first middle statement: pairs (x, y) of the function's
// parameters, y defined on entry from the value of x.
template <typename D, typename V> struct Enter {
  D dctx;
  std::vector<std::pair<V, V>> pairs;
  friend bool operator==(const Enter&, const Enter&) = default;
};

template <typename D> struct Exit {
  D dctx;
  friend bool operator==(const Exit&, const Exit&) = default;
};

// An expression evaluated for its effect.
template <typename D, typename T> struct QuitExpr {
  D dctx;
  T tree;
  friend bool operator==(const QuitExpr&, const QuitExpr&) = default;
};

// Opens the block `label`.
template <typename D> struct Label {
  D dctx;
  compiler::Label label;
  friend bool operator==(const Label&, const Label&) = default;
};

template <typename D> struct Jump {
  D dctx;
  compiler::Label target;
  friend bool operator==(const Jump&, const Jump&) = default;
};

// Goes to `target` when the condition's outcome is `sense`, else to
// `fallThrough`.
template <typename D, typename T> struct CondJump {
  D dctx;
  bool sense;
  T condition;
  compiler::Label target;
  compiler::Label fallThrough;
  friend bool operator==(const CondJump&, const CondJump&) = default;
};

// The returned expression; a middle statement, so its block still closes
// with a last one.
template <typename D, typename T> struct Return {
  D dctx;
  T tree;
  friend bool operator==(const Return&, const Return&) = default;
};

template <typename D, typename T> struct Switch {
  D dctx;
  T scrutinee;
  XSwitchData<compiler::Label> switchData;
  friend bool operator==(const Switch&, const Switch&) = default;
};

// The version `defined` of a variable, from the version that flows in from
// each predecessor block. It has no debug context.
struct Phi {
  VarIdentSSA defined;
  std::map<compiler::Label, VarIdentSSA> incoming;
  friend bool operator==(const Phi&, const Phi&) = default;
};

template <typename D, typename V, typename T>
using Node = std::variant<Enter<D, V>, Exit<D>, QuitExpr<D, T>, Label<D>, Jump<D>, CondJump<D, T>,
                          Return<D, T>, Switch<D, T>, Phi>;
template <typename D> using FirstNode = std::variant<Label<D>>;
template <typename D, typename V, typename T>
using MiddleNode = std::variant<Enter<D, V>, QuitExpr<D, T>, Return<D, T>, Phi>;
template <typename D, typename T>
using LastNode = std::variant<Exit<D>, Jump<D>, CondJump<D, T>, Switch<D, T>>;

} // namespace vornale::translator::compiler::il

namespace vornale::translator::compiler {

// The nodes that the graph makes carry the value-initialised context D{},
// which for DebugContext is unknownDebugContext.
template <typename D, typename V, typename T> struct NodeTraits<il::Node<D, V, T>> {
  using First = il::FirstNode<D>;
  using Middle = il::MiddleNode<D, V, T>;
  using Last = il::LastNode<D, T>;

  static Label entryLabel(const First& node) { return std::get<il::Label<D>>(node).label; }

  // A jump's target; a conditional jump's target, then its fall-through
  // (twice the same label when they agree); a switch's switchLabels; none
  // after Exit.
  static std::vector<Label> successors(const Last& node) {
    return std::visit(
        [](const auto& s) -> std::vector<Label> {
          using S = std::remove_cvref_t<decltype(s)>;
          if constexpr (std::is_same_v<S, il::Jump<D>>)
            return {s.target};
          else if constexpr (std::is_same_v<S, il::CondJump<D, T>>)
            return {s.target, s.fallThrough};
          else if constexpr (std::is_same_v<S, il::Switch<D, T>>)
            return switchLabels(s.switchData);
          else
            return {};
        },
        node);
  }

  static First labelNode(Label label) { return il::Label<D>{D{}, label}; }
  static Last branchNode(Label label) { return il::Jump<D>{D{}, label}; }
};

} // namespace vornale::translator::compiler

namespace vornale::translator::compiler::il {

namespace control_flow_detail {

[[noreturn]] void phiHasNoContext();

template <typename S> inline constexpr bool isPhi = std::is_same_v<std::remove_cvref_t<S>, Phi>;

// The member that holds a statement's tree, for the four that hold one.
template <typename S> inline constexpr std::nullptr_t treeMember = nullptr;
template <typename D, typename T>
inline constexpr auto treeMember<QuitExpr<D, T>> = &QuitExpr<D, T>::tree;
template <typename D, typename T>
inline constexpr auto treeMember<Return<D, T>> = &Return<D, T>::tree;
template <typename D, typename T>
inline constexpr auto treeMember<CondJump<D, T>> = &CondJump<D, T>::condition;
template <typename D, typename T>
inline constexpr auto treeMember<Switch<D, T>> = &Switch<D, T>::scrutinee;

template <typename S>
inline constexpr bool holdsTree =
    !std::is_null_pointer_v<std::remove_cv_t<decltype(treeMember<std::remove_cvref_t<S>>)>>;

// g on the tree of the statement, when it holds one.
template <typename... Ss, typename G> void forTreeOf(const std::variant<Ss...>& node, G&& g) {
  std::visit(
      [&](const auto& s) {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (holdsTree<S>)
          g(s.*treeMember<S>);
      },
      node);
}

// The statement with its tree, when it holds one, replaced by f of it.
template <typename F, typename... Ss>
std::variant<Ss...> mapTreeOf(F& f, const std::variant<Ss...>& node) {
  return std::visit(
      [&](const auto& s) -> std::variant<Ss...> {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (holdsTree<S>) {
          S mapped = s;
          mapped.*treeMember<S> = f(s.*treeMember<S>);
          return mapped;
        } else {
          return s;
        }
      },
      node);
}

// Each statement with its variables of Enter's pairs through f and its tree
// through mapTree, into the statement of the new types.
template <typename V2, typename T2, typename F, typename MapTree> struct Retyped {
  F& f;
  MapTree& mapTree;

  template <typename D, typename V> Enter<D, V2> operator()(const Enter<D, V>& s) const {
    std::vector<std::pair<V2, V2>> pairs;
    pairs.reserve(s.pairs.size());
    for (const auto& [x, y] : s.pairs)
      pairs.emplace_back(f(x), f(y));
    return {s.dctx, std::move(pairs)};
  }
  template <typename D, typename T> QuitExpr<D, T2> operator()(const QuitExpr<D, T>& s) const {
    return {s.dctx, mapTree(s.tree)};
  }
  template <typename D, typename T> Return<D, T2> operator()(const Return<D, T>& s) const {
    return {s.dctx, mapTree(s.tree)};
  }
  template <typename D, typename T> CondJump<D, T2> operator()(const CondJump<D, T>& s) const {
    return {s.dctx, s.sense, mapTree(s.condition), s.target, s.fallThrough};
  }
  template <typename D, typename T> Switch<D, T2> operator()(const Switch<D, T>& s) const {
    return {s.dctx, mapTree(s.scrutinee), s.switchData};
  }
  // Exit, Label, Jump and Phi hold neither.
  template <typename S> S operator()(const S& s) const { return s; }
};

template <typename Lines> std::string joinedLines(const Lines& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      out += '\n';
    out += lines[i];
  }
  return out;
}

} // namespace control_flow_detail

// The debug context of the statement, its first field. A Phi has none: an
// internal error.
template <typename... Ss> const auto& dctxNode(const std::variant<Ss...>& node) {
  using D = decltype(std::get<0>(node).dctx);
  return std::visit(
      [](const auto& s) -> const D& {
        if constexpr (control_flow_detail::isPhi<decltype(s)>)
          control_flow_detail::phiHasNoContext();
        else
          return s.dctx;
      },
      node);
}

template <typename... Ss> bool phiNode(const std::variant<Ss...>& node) {
  return std::visit([](const auto& s) { return control_flow_detail::isPhi<decltype(s)>; }, node);
}

// The block with the tree of every QuitExpr and Return, the condition of
// every CondJump and the scrutinee of every Switch replaced by f of it;
// everything else, labels included, as it was.
template <typename D, typename V, typename T, typename F>
Block<Node<D, V, T>> mapBlockNodeTree(F&& f, const Block<Node<D, V, T>>& block) {
  std::vector<MiddleNode<D, V, T>> middles;
  middles.reserve(block.middles.size());
  for (const auto& m : block.middles)
    middles.push_back(control_flow_detail::mapTreeOf(f, m));
  return {block.first, std::move(middles), control_flow_detail::mapTreeOf(f, block.last)};
}

namespace control_flow_detail {

// The texts of the statements, from the text of a statement's tree and that
// of a variable of Enter's pairs.
template <typename TreeText, typename VariableText> struct StatementText {
  const TreeText& treeText;
  const VariableText& variableText;

  template <typename D, typename V> std::string operator()(const Enter<D, V>& s) const {
    std::string pairs = "[";
    for (std::size_t i = 0; i < s.pairs.size(); ++i) {
      if (i > 0)
        pairs += ',';
      pairs += "(" + variableText(s.pairs[i].first) + "," + variableText(s.pairs[i].second) + ")";
    }
    return "enter " + position(s.dctx) + " " + pairs + "]\n";
  }
  template <typename D> std::string operator()(const Exit<D>& s) const {
    return "exit " + position(s.dctx) + "\n";
  }
  // The keyword's blank and the item separator make two blanks.
  template <typename D, typename T> std::string operator()(const QuitExpr<D, T>& s) const {
    return withTree("quitExpr  " + position(s.dctx), s.tree);
  }
  template <typename D> std::string operator()(const Label<D>& s) const {
    return "label " + common::show(s.label) + " " + position(s.dctx) + "\n";
  }
  template <typename D> std::string operator()(const Jump<D>& s) const {
    return "jump " + common::show(s.target) + " " + position(s.dctx) + "\n";
  }
  template <typename D, typename T> std::string operator()(const CondJump<D, T>& s) const {
    return withTree(std::string(s.sense ? "jumpTrue " : "jumpFalse ") + position(s.dctx) + " " +
                        common::show(s.target) + " (fall-through: " + common::show(s.fallThrough) +
                        ")",
                    s.condition);
  }
  template <typename D, typename T> std::string operator()(const Return<D, T>& s) const {
    return withTree("return  " + position(s.dctx), s.tree);
  }
  // The switch data is not shown.
  template <typename D, typename T> std::string operator()(const Switch<D, T>& s) const {
    return withTree("switch  " + position(s.dctx), s.scrutinee);
  }
  std::string operator()(const Phi& s) const {
    return "phi " + common::show(s.defined) + " <- " + common::show(s.incoming);
  }

private:
  template <typename D> static std::string position(const D& dctx) {
    return "(" + common::showPosition(dctx._sourceLoc) + ")";
  }
  // The heading line and the lines of the tree below it.
  template <typename T> std::string withTree(const std::string& heading, const T& tree) const {
    return heading + "\n" + treeText(tree) + "\n";
  }
};

} // namespace control_flow_detail

// The text of one statement. p1 to p4 are the parameters of showILTree (a
// register's position, a register's text, a display value's text, a
// variable's display value); p3 and p4 also print Enter's pairs. `select`
// gives the tree to print from the statement's tree, or nothing for
// "<<empty tree>>". Every text but a Phi's ends in a line break.
template <typename P1, typename P2, typename P3, typename P4, typename Select, typename... Ss>
std::string xshowTree(const P1& p1, const P2& p2, const P3& p3, const P4& p4, Select&& select,
                      const std::variant<Ss...>& node) {
  const auto treeText = [&](const auto& tree) -> std::string {
    const auto selected = select(tree);
    if (!selected)
      return "<<empty tree>>";
    return control_flow_detail::joinedLines(showILTree(p1, p2, p3, p4, *selected));
  };
  const auto variableText = [&](const auto& v) { return std::string(p3(p4(v))); };
  return std::visit(
      control_flow_detail::StatementText<decltype(treeText), decltype(variableText)>{treeText,
                                                                                     variableText},
      node);
}

// xshowTree printing every statement's own tree.
template <typename P1, typename P2, typename P3, typename P4, typename... Ss>
std::string showTree(const P1& p1, const P2& p2, const P3& p3, const P4& p4,
                     const std::variant<Ss...>& node) {
  return xshowTree(
      p1, p2, p3, p4, [](const auto& tree) { return std::optional(tree); }, node);
}

// f(t, acc) over the trees of the middle and last statements: block by
// block from the highest label down, in a block the middle statements in
// order, then the last. Subtrees are not visited.
template <typename D, typename V, typename T, typename F, typename Z>
Z foldTrees(F&& f, Z z, const GenCFG<Node<D, V, T>>& cfg) {
  return foldGraphBlocks(
      [&](const Block<Node<D, V, T>>& block, Z acc) {
        const auto step = [&](const T& tree) { acc = f(tree, std::move(acc)); };
        for (const auto& m : block.middles)
          control_flow_detail::forTreeOf(m, step);
        control_flow_detail::forTreeOf(block.last, step);
        return acc;
      },
      std::move(z), cfg);
}

// Every tree of every statement, each followed by its subtrees in
// pre-order: block by block in ascending label order, in a block the last
// statement's tree first, then the middle statements' in order. Unreachable
// blocks are included.
template <typename D, typename V, typename T>
std::vector<T> allTreesInCFG(const GenCFG<Node<D, V, T>>& cfg) {
  std::vector<T> out;
  // A pre-order walk from a stack of its own, for trees of any depth.
  const auto withSubtrees = [&](const T& root) {
    std::vector<T> pending{root};
    while (!pending.empty()) {
      T tree = std::move(pending.back());
      pending.pop_back();
      std::vector<T> children;
      forEachChild(tree, [&](const T& child) { children.push_back(child); });
      out.push_back(std::move(tree));
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  };
  for (const auto& [label, block] : cfg.graph) {
    control_flow_detail::forTreeOf(block.last, withSubtrees);
    for (const auto& m : block.middles)
      control_flow_detail::forTreeOf(m, withSubtrees);
  }
  return out;
}

// The graph with every variable of Enter's pairs replaced by f of it and
// every annotation of every tree by g of it; labels, switch data, Phi's
// identifiers and the other fields of the graph stay.
template <typename D, typename V, typename A, typename F, typename G>
auto mapTreeVars(F&& f, G&& g, const GenCFG<Node<D, V, Tree<A>>>& cfg) {
  using V2 = std::remove_cvref_t<std::invoke_result_t<F&, const V&>>;
  using T2 = Tree<std::remove_cvref_t<std::invoke_result_t<G&, const A&>>>;
  using From = Node<D, V, Tree<A>>;
  using To = Node<D, V2, T2>;
  auto mapTree = [&](const Tree<A>& tree) { return mapValues(tree, g); };
  const control_flow_detail::Retyped<V2, T2, F, decltype(mapTree)> retyped{f, mapTree};
  return mapNodesTo<To>(
      [&]<typename Shape>(const Shape& node) {
        using Out = std::conditional_t<
            std::is_same_v<Shape, FirstOf<From>>, FirstOf<To>,
            std::conditional_t<std::is_same_v<Shape, MiddleOf<From>>, MiddleOf<To>, LastOf<To>>>;
        return std::visit([&](const auto& s) -> Out { return retyped(s); }, node);
      },
      cfg);
}

// The texts of the statements of the blocks reachable from the entry, in
// depth-first order, each followed by a line break.
template <typename P1, typename P2, typename P3, typename P4, typename D, typename V, typename T>
std::string showTrees(const P1& p1, const P2& p2, const P3& p3, const P4& p4,
                      const GenCFG<Node<D, V, T>>& cfg) {
  const auto text = [&](const auto& node) { return showTree(p1, p2, p3, p4, node) + "\n"; };
  std::string out;
  for (const std::string& s : cfgNodeList(text, text, text, cfg))
    out += s;
  return out;
}

} // namespace vornale::translator::compiler::il
