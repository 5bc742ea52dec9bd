#pragma once
// Visits, maps, traversals and folds over the values a tree or an
// annotation holds. A tree's values are its annotations, one per node, in
// pre-order: a node's own annotation, then its children in child order. An
// annotation's values are its variables (those of AttrVar, AttrVLA and
// AttrVLAs, and those of every annotation of a tree it holds); functions,
// registers and types are never values. So the variables of a whole tree
// are reached by running the annotation operation for each annotation.

#include "common/enum.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/il/tree_node.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

namespace tree_detail {

// f on each value in order while it returns true; whether it got to the end.
// The tree is walked from a list, so that trees of any depth are visited.
template <typename A, typename F> bool visitValues(const Tree<A>& tree, F&& f) {
  std::vector<const Tree<A>*> pending{&tree};
  std::vector<const Tree<A>*> children;
  while (!pending.empty()) {
    const Tree<A>* current = pending.back();
    pending.pop_back();
    if (!f(attrOf(*current)))
      return false;
    children.clear();
    forEachChild(*current, [&](const Tree<A>& child) { children.push_back(&child); });
    for (std::size_t i = children.size(); i-- > 0;)
      pending.push_back(children[i]);
  }
  return true;
}

template <typename F, typename R, typename T, typename V, typename G>
bool visitValues(const TreeAttribute<F, R, T, V>& attribute, G&& f) {
  if (const auto* var = std::get_if<AttrVar<T, V>>(&attribute))
    return f(var->var);
  if (const auto* vla = std::get_if<AttrVLA<T, V>>(&attribute))
    return f(vla->var);
  if (const auto* vlas = std::get_if<AttrVLAs<T, V>>(&attribute)) {
    for (const V& var : vlas->vars)
      if (!f(var))
        return false;
    return true;
  }
  if (const auto* lazy = std::get_if<AttrLazyTree<F, R, T, V>>(&attribute))
    return visitValues(lazy->tree,
                       [&](const TreeAttribute<F, R, T, V>& held) { return visitValues(held, f); });
  return true;
}

// The value type of a structure: the annotation type of a tree, the
// variable type of an annotation.
template <typename S> struct ValueOf;
template <typename A> struct ValueOf<Tree<A>> { using type = A; };
template <typename F, typename R, typename T, typename V>
struct ValueOf<TreeAttribute<F, R, T, V>> {
  using type = V;
};

template <typename E> struct NeverFails {};

template <typename A, typename Fn>
using TraversedTree = Tree<typename std::invoke_result_t<Fn&, const A&>::value_type>;

template <typename A, typename Fn>
using TraversalError = typename std::invoke_result_t<Fn&, const A&>::error_type;

} // namespace tree_detail

template <typename S> using ValueOf = typename tree_detail::ValueOf<S>::type;

// f called on every value in order.
template <typename S, typename F> void forEachValue(const S& structure, F&& f) {
  tree_detail::visitValues(structure, [&](const ValueOf<S>& value) {
    f(value);
    return true;
  });
}

// --- Traversal with failure, and maps ------------------------------------------------

// The tree rebuilt with each annotation a replaced by the value of f(a),
// which returns std::expected<B, E>; the calls go in value order and the
// first failure is the result.
template <typename A, typename Fn>
auto traverseValues(const Tree<A>& tree, Fn&& f)
    -> std::expected<tree_detail::TraversedTree<A, Fn>, tree_detail::TraversalError<A, Fn>> {
  using B = typename std::invoke_result_t<Fn&, const A&>::value_type;
  using E = tree_detail::TraversalError<A, Fn>;
  using Result = std::expected<Tree<B>, E>;
  const auto list =
      [&](const std::vector<Tree<A>>& trees) -> std::expected<std::vector<Tree<B>>, E> {
    std::vector<Tree<B>> rebuilt;
    rebuilt.reserve(trees.size());
    for (const Tree<A>& t : trees) {
      auto r = traverseValues(t, f);
      if (!r)
        return std::unexpected(std::move(r).error());
      rebuilt.push_back(*std::move(r));
    }
    return rebuilt;
  };
  const auto operands = [&](const std::vector<AssemblyOperand<A>>& given)
      -> std::expected<std::vector<AssemblyOperand<B>>, E> {
    std::vector<AssemblyOperand<B>> rebuilt;
    rebuilt.reserve(given.size());
    for (const auto& [first, second, t] : given) {
      auto r = traverseValues(t, f);
      if (!r)
        return std::unexpected(std::move(r).error());
      rebuilt.emplace_back(first, second, *std::move(r));
    }
    return rebuilt;
  };
  return std::visit(
      [&](const auto& n) -> Result {
        using S = std::remove_cvref_t<decltype(n)>;
        auto attr = f(n.attr);
        if (!attr)
          return std::unexpected(std::move(attr).error());
        if constexpr (tree_detail::isShape<S, Leaf>)
          return Leaf<B>{n.label, *std::move(attr)};
        else if constexpr (tree_detail::isShape<S, Unary>) {
          auto child = traverseValues(n.child, f);
          if (!child)
            return std::unexpected(std::move(child).error());
          return Unary<B>{n.label, *std::move(attr), *std::move(child)};
        } else if constexpr (tree_detail::isShape<S, Binary>) {
          auto left = traverseValues(n.left, f);
          if (!left)
            return std::unexpected(std::move(left).error());
          auto right = traverseValues(n.right, f);
          if (!right)
            return std::unexpected(std::move(right).error());
          return Binary<B>{n.label, *std::move(attr), *std::move(left), *std::move(right)};
        } else if constexpr (tree_detail::isShape<S, Ternary>) {
          auto first = traverseValues(n.first, f);
          if (!first)
            return std::unexpected(std::move(first).error());
          auto second = traverseValues(n.second, f);
          if (!second)
            return std::unexpected(std::move(second).error());
          auto third = traverseValues(n.third, f);
          if (!third)
            return std::unexpected(std::move(third).error());
          return Ternary<B>{n.label, *std::move(attr), *std::move(first), *std::move(second),
                            *std::move(third)};
        } else if constexpr (tree_detail::isShape<S, UnaryOpt>) {
          if (!n.child)
            return UnaryOpt<B>{n.label, *std::move(attr), std::nullopt};
          auto child = traverseValues(*n.child, f);
          if (!child)
            return std::unexpected(std::move(child).error());
          return UnaryOpt<B>{n.label, *std::move(attr), *std::move(child)};
        } else if constexpr (tree_detail::isShape<S, BinaryList>) {
          auto first = traverseValues(n.first, f);
          if (!first)
            return std::unexpected(std::move(first).error());
          auto rest = list(n.rest);
          if (!rest)
            return std::unexpected(std::move(rest).error());
          return BinaryList<B>{n.label, *std::move(attr), *std::move(first), *std::move(rest)};
        } else if constexpr (tree_detail::isShape<S, UnaryList>) {
          auto children = list(n.children);
          if (!children)
            return std::unexpected(std::move(children).error());
          return UnaryList<B>{n.label, *std::move(attr), *std::move(children)};
        } else {
          auto outputs = operands(n.outputs);
          if (!outputs)
            return std::unexpected(std::move(outputs).error());
          auto inputs = operands(n.inputs);
          if (!inputs)
            return std::unexpected(std::move(inputs).error());
          return Assembly<B>{
              n.label,   *std::move(attr), n.flag, *std::move(outputs), *std::move(inputs),
              n.clobbers};
        }
      },
      tree.node());
}

// The annotation with each variable v replaced by the value of f(v), which
// returns std::expected<W, E>; the calls go in value order and the first
// failure is the result. Alternatives without variables come back as they
// are.
template <typename F, typename R, typename T, typename V, typename Fn>
auto traverseValues(const TreeAttribute<F, R, T, V>& attribute, Fn&& f) -> std::expected<
    TreeAttribute<F, R, T, typename std::invoke_result_t<Fn&, const V&>::value_type>,
    typename std::invoke_result_t<Fn&, const V&>::error_type> {
  using W = typename std::invoke_result_t<Fn&, const V&>::value_type;
  using E = typename std::invoke_result_t<Fn&, const V&>::error_type;
  using Result = std::expected<TreeAttribute<F, R, T, W>, E>;
  return std::visit(
      [&](const auto& a) -> Result {
        using Alternative = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<Alternative, AttrVar<T, V>>) {
          auto var = f(a.var);
          if (!var)
            return std::unexpected(std::move(var).error());
          return AttrVar<T, W>{a.type, a.ref, *std::move(var), a.attributes};
        } else if constexpr (std::is_same_v<Alternative, AttrVLA<T, V>>) {
          auto var = f(a.var);
          if (!var)
            return std::unexpected(std::move(var).error());
          return AttrVLA<T, W>{a.type, *std::move(var)};
        } else if constexpr (std::is_same_v<Alternative, AttrVLAs<T, V>>) {
          std::vector<W> vars;
          vars.reserve(a.vars.size());
          for (const V& v : a.vars) {
            auto var = f(v);
            if (!var)
              return std::unexpected(std::move(var).error());
            vars.push_back(*std::move(var));
          }
          return AttrVLAs<T, W>{a.type, std::move(vars)};
        } else if constexpr (std::is_same_v<Alternative, AttrLazyTree<F, R, T, V>>) {
          auto held = traverseValues(a.tree, [&](const TreeAttribute<F, R, T, V>& inner) {
            return traverseValues(inner, f);
          });
          if (!held)
            return std::unexpected(std::move(held).error());
          return AttrLazyTree<F, R, T, W>{*std::move(held)};
        } else
          return a;
      },
      attribute);
}

// The structure with every value replaced by f of it: a tree with new
// annotations, an annotation with new variables.
template <typename S, typename Fn> auto mapValues(const S& structure, Fn&& f) {
  using New = std::invoke_result_t<Fn&, const ValueOf<S>&>;
  using Never = tree_detail::NeverFails<New>;
  return *traverseValues(
      structure, [&](const ValueOf<S>& value) { return std::expected<New, Never>(f(value)); });
}

// The structure with every value replaced by b.
template <typename S, typename B> auto fillValues(const S& structure, const B& b) {
  return mapValues(structure, [&](const ValueOf<S>&) { return b; });
}

// --- Folds and queries -------------------------------------------------------------

template <typename S> std::vector<ValueOf<S>> valueList(const S& structure) {
  std::vector<ValueOf<S>> values;
  forEachValue(structure, [&](const ValueOf<S>& value) { values.push_back(value); });
  return values;
}

// A tree always has its root's annotation.
template <typename S> bool hasNoValues(const S& structure) {
  return tree_detail::visitValues(structure, [](const ValueOf<S>&) { return false; });
}

template <typename S> std::size_t valueCount(const S& structure) {
  std::size_t count = 0;
  forEachValue(structure, [&](const ValueOf<S>&) { ++count; });
  return count;
}

// Stops at the first equal value.
template <typename S> bool containsValue(const S& structure, const ValueOf<S>& x) {
  return !tree_detail::visitValues(structure,
                                   [&](const ValueOf<S>& value) { return !(value == x); });
}

// g(s1, g(s2, ... g(sn, z))).
template <typename S, typename G, typename Z> Z foldValuesRight(const S& structure, G&& g, Z z) {
  std::vector<const ValueOf<S>*> values;
  forEachValue(structure, [&](const ValueOf<S>& value) { values.push_back(&value); });
  for (std::size_t i = values.size(); i-- > 0;)
    z = g(*values[i], std::move(z));
  return z;
}

// g(... g(g(z, s1), s2) ..., sn).
template <typename S, typename G, typename Z> Z foldValuesLeft(const S& structure, G&& g, Z z) {
  forEachValue(structure, [&](const ValueOf<S>& value) { z = g(std::move(z), value); });
  return z;
}

namespace tree_detail {

[[noreturn]] inline void emptyStructure(const char* operation) {
  throw common::ProgramError(std::string(operation) + ": empty structure");
}

} // namespace tree_detail

// foldValuesRight over all values but the last, the last as the start.
template <typename S, typename G> ValueOf<S> foldValuesRight1(const S& structure, G&& g) {
  std::vector<const ValueOf<S>*> values;
  forEachValue(structure, [&](const ValueOf<S>& value) { values.push_back(&value); });
  if (values.empty())
    tree_detail::emptyStructure("foldr1");
  ValueOf<S> z = *values.back();
  for (std::size_t i = values.size() - 1; i-- > 0;)
    z = g(*values[i], std::move(z));
  return z;
}

// foldValuesLeft over all values but the first, the first as the start.
template <typename S, typename G> ValueOf<S> foldValuesLeft1(const S& structure, G&& g) {
  std::optional<ValueOf<S>> z;
  forEachValue(structure,
               [&](const ValueOf<S>& value) { z = z ? g(*std::move(z), value) : value; });
  if (!z)
    tree_detail::emptyStructure("foldl1");
  return *std::move(z);
}

// h of each value, combined from left to right with `combine`; `identity`
// when there are none.
template <typename S, typename H, typename M, typename C>
M combineValues(const S& structure, H&& h, M identity, C&& combine) {
  forEachValue(structure,
               [&](const ValueOf<S>& value) { identity = combine(std::move(identity), h(value)); });
  return identity;
}

// The greatest value; the earliest of equal greatest ones.
template <typename S> ValueOf<S> maxValue(const S& structure) {
  const ValueOf<S>* best = nullptr;
  forEachValue(structure, [&](const ValueOf<S>& value) {
    if (!best || *best < value)
      best = &value;
  });
  if (!best)
    tree_detail::emptyStructure("maximum");
  return *best;
}

// The least value; the earliest of equal least ones.
template <typename S> ValueOf<S> minValue(const S& structure) {
  const ValueOf<S>* best = nullptr;
  forEachValue(structure, [&](const ValueOf<S>& value) {
    if (!best || value < *best)
      best = &value;
  });
  if (!best)
    tree_detail::emptyStructure("minimum");
  return *best;
}

template <typename S> ValueOf<S> sumValues(const S& structure) {
  return foldValuesLeft(structure, std::plus<>{}, ValueOf<S>(0));
}

template <typename S> ValueOf<S> productValues(const S& structure) {
  return foldValuesLeft(structure, std::multiplies<>{}, ValueOf<S>(1));
}

} // namespace vornale::translator::compiler::il
