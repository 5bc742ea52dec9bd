#pragma once
// Equality of intermediate trees: the same shape, label and annotation at
// every node, and the same optional children, list lengths, assembly flag,
// operand texts and clobbers. Annotations compare with their own equality,
// so a floating constant that is NaN makes a tree unequal to itself.
// Trees have no order and no hash.

#include "translator/compiler/il/tree_node.hpp"

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

namespace tree_detail {

// Whether two nodes of one shape agree in everything but their label,
// annotation and children: the presence of the optional child, the list
// lengths and, for assembly, the flag, the operand texts and the clobbers.
template <typename S> bool sameNonTreeFields(const S& a, const S& b) {
  if constexpr (isShape<S, UnaryOpt>)
    return a.child.has_value() == b.child.has_value();
  else if constexpr (isShape<S, BinaryList>)
    return a.rest.size() == b.rest.size();
  else if constexpr (isShape<S, UnaryList>)
    return a.children.size() == b.children.size();
  else if constexpr (isShape<S, Assembly>) {
    const auto sameTexts = [](const auto& x, const auto& y) {
      if (x.size() != y.size())
        return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (std::get<0>(x[i]) != std::get<0>(y[i]) || std::get<1>(x[i]) != std::get<1>(y[i]))
          return false;
      return true;
    };
    return a.flag == b.flag && sameTexts(a.outputs, b.outputs) && sameTexts(a.inputs, b.inputs) &&
           a.clobbers == b.clobbers;
  } else
    return true;
}

} // namespace tree_detail

// Node by node from the root, from a list rather than by recursion, so that
// trees of any depth compare; the first difference ends the comparison.
template <typename A> bool operator==(const Tree<A>& a, const Tree<A>& b) {
  std::vector<std::pair<const Tree<A>*, const Tree<A>*>> pending{{&a, &b}};
  std::vector<const Tree<A>*> left;
  std::vector<const Tree<A>*> right;
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->node().index() != y->node().index())
      return false;
    const bool same = std::visit(
        [&](const auto& m) {
          using S = std::remove_cvref_t<decltype(m)>;
          const S& n = std::get<S>(y->node());
          if (m.label != n.label || !(m.attr == n.attr) || !tree_detail::sameNonTreeFields(m, n))
            return false;
          left.clear();
          right.clear();
          tree_detail::eachChildOf(m, [&](const Tree<A>& child) {
            left.push_back(&child);
            return true;
          });
          tree_detail::eachChildOf(n, [&](const Tree<A>& child) {
            right.push_back(&child);
            return true;
          });
          for (std::size_t i = left.size(); i-- > 0;)
            pending.emplace_back(left[i], right[i]);
          return true;
        },
        x->node());
    if (!same)
      return false;
  }
  return true;
}

} // namespace vornale::translator::compiler::il
