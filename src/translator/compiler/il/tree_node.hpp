#pragma once
// The nodes of the intermediate trees: eight shapes, each with an operator
// label and an annotation of the caller's type A, and the handle Tree<A> that
// shares an immutable node between the trees that hold it. A node's
// immediate children are visited, rebuilt or traversed with failure in one
// fixed order: the operands in order; for an operand list the first child,
// then the list; for inline assembly the outputs, then the inputs. The
// annotation is never handed to those operations, even where it holds a tree
// of its own.

#include "translator/compiler/il/node_label.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

template <typename A> class Tree;

template <typename A> struct Binary {
  NodeLabel label;
  A attr;
  Tree<A> left;
  Tree<A> right;
};

template <typename A> struct Unary {
  NodeLabel label;
  A attr;
  Tree<A> child;
};

template <typename A> struct Leaf {
  NodeLabel label;
  A attr;
};

template <typename A> struct Ternary {
  NodeLabel label;
  A attr;
  Tree<A> first;
  Tree<A> second;
  Tree<A> third;
};

template <typename A> struct UnaryOpt {
  NodeLabel label;
  A attr;
  std::optional<Tree<A>> child;
};

template <typename A> struct BinaryList {
  NodeLabel label;
  A attr;
  Tree<A> first;
  std::vector<Tree<A>> rest;
};

template <typename A> struct UnaryList {
  NodeLabel label;
  A attr;
  std::vector<Tree<A>> children;
};

// An operand of inline assembly: two texts, carried and never read here,
// and the operand's tree.
template <typename A> using AssemblyOperand = std::tuple<std::string, std::string, Tree<A>>;

// Inline assembly: the flag and the texts are carried and never read here.
template <typename A> struct Assembly {
  NodeLabel label;
  A attr;
  bool flag;
  std::vector<AssemblyOperand<A>> outputs;
  std::vector<AssemblyOperand<A>> inputs;
  std::vector<std::string> clobbers;
};

template <typename A>
using TreeNode = std::variant<Binary<A>, Unary<A>, Leaf<A>, Ternary<A>, UnaryOpt<A>, BinaryList<A>,
                              UnaryList<A>, Assembly<A>>;

// A tree: a handle to a shared, immutable node. Copies are cheap. The last
// owner of a tree releases it without recursion, so a tree of any depth
// can be dropped on an ordinary thread stack.
template <typename A> class Tree {
public:
  template <typename Shape>
  requires std::is_constructible_v<TreeNode<A>, Shape &&> Tree(Shape&& node)
      : node_(std::make_shared<TreeNode<A>>(std::forward<Shape>(node))) {}

  Tree(const Tree&) = default;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(const Tree&) = default;
  Tree& operator=(Tree&&) noexcept = default;
  // Only the last owner takes the node apart; a shared node just loses
  // one owner, without the release's work list.
  ~Tree() {
    if (node_ && node_.use_count() == 1)
      release(std::move(node_));
  }

  const TreeNode<A>& node() const { return *node_; }
  // Whether both handles share one node (not whether the trees are equal).
  bool sameNode(const Tree& other) const { return node_ == other.node_; }

private:
  static void release(std::shared_ptr<TreeNode<A>> node);

  std::shared_ptr<TreeNode<A>> node_;
};

namespace tree_detail {

template <typename T, template <typename> class Shape> inline constexpr bool isShape = false;
template <typename A, template <typename> class Shape>
inline constexpr bool isShape<Shape<A>, Shape> = true;

// f applied to each immediate child of the node alternative n, in child
// order; N may be const. f returns false to stop.
template <typename N, typename F> bool eachChildOf(N& n, F&& f) {
  using S = std::remove_const_t<N>;
  if constexpr (isShape<S, Binary>)
    return f(n.left) && f(n.right);
  else if constexpr (isShape<S, Unary>)
    return f(n.child);
  else if constexpr (isShape<S, Leaf>)
    return true;
  else if constexpr (isShape<S, Ternary>)
    return f(n.first) && f(n.second) && f(n.third);
  else if constexpr (isShape<S, UnaryOpt>)
    return !n.child || f(*n.child);
  else if constexpr (isShape<S, BinaryList> || isShape<S, UnaryList>) {
    if constexpr (isShape<S, BinaryList>)
      if (!f(n.first))
        return false;
    auto& list = [&]() -> auto& {
      if constexpr (isShape<S, BinaryList>)
        return n.rest;
      else
        return n.children;
    }
    ();
    for (auto& child : list)
      if (!f(child))
        return false;
    return true;
  } else {
    static_assert(isShape<S, Assembly>);
    for (auto& operand : n.outputs)
      if (!f(std::get<2>(operand)))
        return false;
    for (auto& operand : n.inputs)
      if (!f(std::get<2>(operand)))
        return false;
    return true;
  }
}

template <typename N> bool hasChildren(const N& n) {
  return !eachChildOf(n, [](const auto&) { return false; });
}

} // namespace tree_detail

// The last owner takes the children out of each node it frees and frees
// them in turn, so that freeing a node never descends into a child that
// still holds further nodes. A child without children of its own is freed
// at once; only the others wait in the list, so a node over leaves alone
// frees them without one.
template <typename A> void Tree<A>::release(std::shared_ptr<TreeNode<A>> node) {
  std::vector<std::shared_ptr<TreeNode<A>>> pending;
  std::shared_ptr<TreeNode<A>> current = std::move(node);
  while (current) {
    // A single owner has no other copy to race with: its children may go.
    if (current.use_count() == 1)
      std::visit(
          [&](auto& n) {
            tree_detail::eachChildOf(n, [&](Tree<A>& child) {
              if (child.node_ && child.node_.use_count() == 1 &&
                  std::visit([](const auto& c) { return tree_detail::hasChildren(c); },
                             *child.node_))
                pending.push_back(std::move(child.node_));
              return true;
            });
          },
          *current);
    current.reset();
    if (!pending.empty()) {
      current = std::move(pending.back());
      pending.pop_back();
    }
  }
}

// f called on each immediate child, in child order.
template <typename A, typename F> void forEachChild(const Tree<A>& tree, F&& f) {
  std::visit(
      [&](const auto& n) {
        tree_detail::eachChildOf(n, [&](const Tree<A>& child) {
          f(child);
          return true;
        });
      },
      tree.node());
}

// The node with each immediate child replaced by f of it, in child order;
// label, annotation and the other fields stay. A node without children
// comes back as itself.
template <typename A, typename F> Tree<A> mapChildren(const Tree<A>& tree, F&& f) {
  return std::visit(
      [&](const auto& n) -> Tree<A> {
        if (!tree_detail::hasChildren(n))
          return tree;
        auto rebuilt = n;
        tree_detail::eachChildOf(rebuilt, [&](Tree<A>& child) {
          child = f(std::as_const(child));
          return true;
        });
        return Tree<A>(std::move(rebuilt));
      },
      tree.node());
}

// As mapChildren with an f that may fail (it returns std::expected<Tree<A>,
// E>): the first failure in child order is the result, and f is not called
// on the children after it. While f gives each child back as it was, the
// node is not copied; when it gives every child back so, the result is the
// tree itself.
template <typename A, typename F>
auto traverseChildren(const Tree<A>& tree, F&& f)
    -> std::expected<Tree<A>, typename std::invoke_result_t<F&, const Tree<A>&>::error_type> {
  using Result =
      std::expected<Tree<A>, typename std::invoke_result_t<F&, const Tree<A>&>::error_type>;
  return std::visit(
      [&](const auto& n) -> Result {
        std::optional<Result> failure;
        // The first child that f changed, its position and what f made of it.
        std::size_t changedAt = 0;
        std::optional<Tree<A>> changed;
        tree_detail::eachChildOf(n, [&](const Tree<A>& child) {
          auto result = f(child);
          if (!result) {
            failure.emplace(std::unexpect, std::move(result).error());
            return false;
          }
          if (!result->sameNode(child)) {
            changed.emplace(*std::move(result));
            return false;
          }
          ++changedAt;
          return true;
        });
        if (failure)
          return *std::move(failure);
        if (!changed)
          return tree;
        auto rebuilt = n;
        std::size_t position = 0;
        tree_detail::eachChildOf(rebuilt, [&](Tree<A>& child) {
          const std::size_t at = position++;
          if (at < changedAt)
            return true;
          if (at == changedAt) {
            child = *std::move(changed);
            return true;
          }
          auto result = f(std::as_const(child));
          if (!result) {
            failure.emplace(std::unexpect, std::move(result).error());
            return false;
          }
          child = *std::move(result);
          return true;
        });
        if (failure)
          return *std::move(failure);
        return Tree<A>(std::move(rebuilt));
      },
      tree.node());
}

// The node's annotation, whatever its shape.
template <typename A> const A& attrOf(const Tree<A>& tree) {
  return std::visit([](const auto& n) -> const A& { return n.attr; }, tree.node());
}

// The node with the same shape, label, children and other fields and the
// given annotation.
template <typename A> Tree<A> setAttrOf(const Tree<A>& tree, A attr) {
  return std::visit(
      [&](const auto& n) {
        auto rebuilt = n;
        rebuilt.attr = std::move(attr);
        return Tree<A>(std::move(rebuilt));
      },
      tree.node());
}

} // namespace vornale::translator::compiler::il
