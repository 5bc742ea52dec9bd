#pragma once
// Program nodes: one source item with its source context. The assembler's
// nodes carry Nut instruction items, the RPN compiler's carry program steps.

#include "translator/assembler/context.hpp"
#include "translator/i_attr.hpp"

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vornale::translator::assembler {

template <typename I, typename C = Context> class Node;

// An instruction or directive line.
template <typename I, typename C> struct INode {
  I instruction;
  C context;

  friend bool operator==(const INode&, const INode&) = default;
};

// An instruction node with an instruction attribute; the inner node is an
// INode.
template <typename I, typename C> struct ANode {
  IAttr attribute;
  std::shared_ptr<const Node<I, C>> inner;

  friend bool operator==(const ANode& a, const ANode& b) {
    return a.attribute == b.attribute && *a.inner == *b.inner;
  }
};

// A label definition.
template <typename C> struct LNode {
  std::string label;
  C context;

  friend bool operator==(const LNode&, const LNode&) = default;
};

// A line of text in the place of an instruction.
template <typename C> struct CNode {
  std::string text;
  C context;

  friend bool operator==(const CNode&, const CNode&) = default;
};

// An item that the tool inserts without a source line of its own.
template <typename C> struct ImplicitNode {
  C context;

  friend bool operator==(const ImplicitNode&, const ImplicitNode&) = default;
};

template <typename I, typename C> class Node {
public:
  using Alternatives = std::variant<INode<I, C>, ANode<I, C>, LNode<C>, CNode<C>, ImplicitNode<C>>;

  template <typename T>
  requires(!std::same_as<std::remove_cvref_t<T>, Node> &&
           std::is_constructible_v<Alternatives, std::in_place_type_t<std::remove_cvref_t<T>>, T>)
      Node(T&& alternative)
      : alternative_(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(alternative)) {}

  const Alternatives& alternative() const { return alternative_; }
  template <typename T> const T* get() const { return std::get_if<T>(&alternative_); }

  friend bool operator==(const Node&, const Node&) = default;

private:
  Alternatives alternative_;
};

} // namespace vornale::translator::assembler
