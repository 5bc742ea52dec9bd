#pragma once
// The tree pattern of one bottom-up rewrite rule (MatchPattern): inner nodes
// carry node data and one or two sub-patterns, leaves carry node data and
// perhaps a constant class, operand leaves carry an operand. A pattern is
// generic in its constant-class type C, its node type N and its operand type
// O, in that order. It is a finite tree, not changed after it is built;
// equal sub-patterns may be shared.
//
// Besides the rule generator's four operations (child, children, nodeData,
// foldMatchPattern) it has equality and an order (by alternative in
// declaration order, then by fields left to right), a salted hash, a text
// form, folds and maps over its operands (the MatchOperand leaves, left to
// right) and a generic description of its alternatives. Patterns are small,
// so the operations recurse over the tree.

#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::burs {

template <typename C, typename N, typename O> struct Binary;
template <typename C, typename N, typename O> struct Nullary;
template <typename C, typename N, typename O> struct NullaryConstClass;
template <typename C, typename N, typename O> struct Unary;
template <typename C, typename N, typename O> struct MatchOperand;

template <typename C, typename N, typename O>
using MatchPattern = std::variant<Binary<C, N, O>, Nullary<C, N, O>, NullaryConstClass<C, N, O>,
                                  Unary<C, N, O>, MatchOperand<C, N, O>>;

// A sub-pattern, never null.
template <typename C, typename N, typename O>
using SubPattern = std::shared_ptr<const MatchPattern<C, N, O>>;

template <typename C, typename N, typename O> struct Binary {
  N node;
  SubPattern<C, N, O> left;
  SubPattern<C, N, O> right;
};

template <typename C, typename N, typename O> struct Nullary {
  N node;

  bool operator==(const Nullary&) const = default;
  auto operator<=>(const Nullary&) const = default;
};

// The one node whose node data is not its first field.
template <typename C, typename N, typename O> struct NullaryConstClass {
  C constClass;
  N node;

  bool operator==(const NullaryConstClass&) const = default;
  auto operator<=>(const NullaryConstClass&) const = default;
};

template <typename C, typename N, typename O> struct Unary {
  N node;
  SubPattern<C, N, O> sub;
};

template <typename C, typename N, typename O> struct MatchOperand {
  O operand;

  bool operator==(const MatchOperand&) const = default;
  auto operator<=>(const MatchOperand&) const = default;
};

// The order of patterns: one category for every alternative, so that the
// variant's order over them has one result type.
template <typename C, typename N, typename O>
using PatternOrdering = std::common_comparison_category_t<std::compare_three_way_result_t<C>,
                                                          std::compare_three_way_result_t<N>,
                                                          std::compare_three_way_result_t<O>>;

// Sub-patterns compare by value, not by pointer.
template <typename C, typename N, typename O>
bool operator==(const Binary<C, N, O>& a, const Binary<C, N, O>& b) {
  return a.node == b.node && *a.left == *b.left && *a.right == *b.right;
}

template <typename C, typename N, typename O>
PatternOrdering<C, N, O> operator<=>(const Binary<C, N, O>& a, const Binary<C, N, O>& b) {
  if (const auto order = a.node <=> b.node; order != 0)
    return order;
  if (const auto order = *a.left <=> *b.left; order != 0)
    return order;
  return *a.right <=> *b.right;
}

template <typename C, typename N, typename O>
bool operator==(const Unary<C, N, O>& a, const Unary<C, N, O>& b) {
  return a.node == b.node && *a.sub == *b.sub;
}

template <typename C, typename N, typename O>
PatternOrdering<C, N, O> operator<=>(const Unary<C, N, O>& a, const Unary<C, N, O>& b) {
  if (const auto order = a.node <=> b.node; order != 0)
    return order;
  return *a.sub <=> *b.sub;
}

// The generic description: the alternatives' names in declaration order,
// each in prefix form and without field names, indexed from 1.
inline constexpr std::array<std::string_view, 5> matchPatternConstructorNames = {
    "Binary", "Nullary", "NullaryConstClass", "Unary", "MatchOperand"};

template <typename C, typename N, typename O>
std::string_view dataTypeName(const MatchPattern<C, N, O>&) {
  return "MatchPattern";
}

template <typename C, typename N, typename O>
std::string_view constructorName(const MatchPattern<C, N, O>& pattern) {
  return matchPatternConstructorNames[pattern.index()];
}

template <typename C, typename N, typename O>
int constructorIndex(const MatchPattern<C, N, O>& pattern) {
  return static_cast<int>(pattern.index()) + 1;
}

template <typename C, typename N, typename O>
int constructorFieldCount(const MatchPattern<C, N, O>& pattern) {
  constexpr std::array<int, 5> counts = {3, 1, 2, 2, 1};
  return counts[pattern.index()];
}

// f on each field of the alternative in declaration order, a sub-pattern as
// the pattern it points to. A value is built from an alternative's index and
// its fields by the variant itself: MatchPattern(std::in_place_index<i - 1>,
// fields...).
template <typename C, typename N, typename O, typename F>
void forEachField(const MatchPattern<C, N, O>& pattern, F&& f) {
  std::visit(common::overloaded{
                 [&](const Binary<C, N, O>& p) {
                   f(p.node);
                   f(*p.left);
                   f(*p.right);
                 },
                 [&](const Nullary<C, N, O>& p) { f(p.node); },
                 [&](const NullaryConstClass<C, N, O>& p) {
                   f(p.constClass);
                   f(p.node);
                 },
                 [&](const Unary<C, N, O>& p) {
                   f(p.node);
                   f(*p.sub);
                 },
                 [&](const MatchOperand<C, N, O>& p) { f(p.operand); },
             },
             pattern);
}

// "Binary n (l) (r)": the alternative's name and each field at precedence
// 11, the whole in parentheses at precedence 11 and above.
template <typename C, typename N, typename O>
void showsPrec(std::string& out, int prec, const MatchPattern<C, N, O>& pattern) {
  const std::string_view name = constructorName(pattern);
  std::visit(
      common::overloaded{
          [&](const Binary<C, N, O>& p) {
            common::showConstructor(out, prec, name, p.node, *p.left, *p.right);
          },
          [&](const Nullary<C, N, O>& p) { common::showConstructor(out, prec, name, p.node); },
          [&](const NullaryConstClass<C, N, O>& p) {
            common::showConstructor(out, prec, name, p.constClass, p.node);
          },
          [&](const Unary<C, N, O>& p) {
            common::showConstructor(out, prec, name, p.node, *p.sub);
          },
          [&](const MatchOperand<C, N, O>& p) {
            common::showConstructor(out, prec, name, p.operand);
          },
      },
      pattern);
}

// Hashing: a fixed mixing step, and for a field value its standard hash
// mixed into the salt. A type may give its own salted hash as a
// hashWithSalt(salt, value) beside it.
inline constexpr std::size_t defaultSalt = 0;

constexpr std::size_t hashCombine(std::size_t salt, std::size_t value) {
  return salt ^ (value + 0x9e3779b97f4a7c15ULL + (salt << 6) + (salt >> 2));
}

template <typename T>
requires requires(const T& value) { std::hash<T>{}(value); }
std::size_t hashWithSalt(std::size_t salt, const T& value) {
  return hashCombine(salt, std::hash<T>{}(value));
}

// The salt mixed with the alternative's number (0 for Binary to 4 for
// MatchOperand), then with each field in declaration order, each step's
// result the next step's salt.
template <typename C, typename N, typename O>
std::size_t hashWithSalt(std::size_t salt, const MatchPattern<C, N, O>& pattern) {
  const std::size_t start = hashCombine(salt, pattern.index());
  return std::visit(
      common::overloaded{
          [&](const Binary<C, N, O>& p) {
            return hashWithSalt(hashWithSalt(hashWithSalt(start, p.node), *p.left), *p.right);
          },
          [&](const Nullary<C, N, O>& p) { return hashWithSalt(start, p.node); },
          [&](const NullaryConstClass<C, N, O>& p) {
            return hashWithSalt(hashWithSalt(start, p.constClass), p.node);
          },
          [&](const Unary<C, N, O>& p) {
            return hashWithSalt(hashWithSalt(start, p.node), *p.sub);
          },
          [&](const MatchOperand<C, N, O>& p) { return hashWithSalt(start, p.operand); },
      },
      pattern);
}

template <typename C, typename N, typename O>
std::size_t hashMatchPattern(const MatchPattern<C, N, O>& pattern) {
  return hashWithSalt(defaultSalt, pattern);
}

namespace pattern_detail {

// The operand of a pattern that is an operand leaf.
template <typename C, typename N, typename O>
std::optional<O> operandOf(const SubPattern<C, N, O>& pattern) {
  if (const auto* leaf = std::get_if<MatchOperand<C, N, O>>(pattern.get()))
    return leaf->operand;
  return std::nullopt;
}

// f on each operand, left to right.
template <typename C, typename N, typename O, typename F>
void forEachOperand(const MatchPattern<C, N, O>& pattern, F&& f) {
  std::visit(common::overloaded{
                 [&](const Binary<C, N, O>& p) {
                   forEachOperand(*p.left, f);
                   forEachOperand(*p.right, f);
                 },
                 [](const Nullary<C, N, O>&) {},
                 [](const NullaryConstClass<C, N, O>&) {},
                 [&](const Unary<C, N, O>& p) { forEachOperand(*p.sub, f); },
                 [&](const MatchOperand<C, N, O>& p) { f(p.operand); },
             },
             pattern);
}

[[noreturn]] void constantClassLeafInFold();
[[noreturn]] void emptyStructure(std::string_view reduction);

} // namespace pattern_detail

// The operand of the child at `index` (counted from 1) when that child is an
// operand leaf; nothing for any other index or child.
template <typename C, typename N, typename O>
std::optional<O> child(int index, const MatchPattern<C, N, O>& pattern) {
  if (const auto* p = std::get_if<Binary<C, N, O>>(&pattern)) {
    if (index == 1)
      return pattern_detail::operandOf(p->left);
    if (index == 2)
      return pattern_detail::operandOf(p->right);
  } else if (const auto* q = std::get_if<Unary<C, N, O>>(&pattern)) {
    if (index == 1)
      return pattern_detail::operandOf(q->sub);
  }
  return std::nullopt;
}

// The operands of a node whose children are all operand leaves: left then
// right for Binary, the one for Unary; otherwise none. Only the children are
// looked at, never deeper sub-patterns.
template <typename C, typename N, typename O>
std::vector<O> children(const MatchPattern<C, N, O>& pattern) {
  if (const auto* p = std::get_if<Binary<C, N, O>>(&pattern)) {
    auto left = pattern_detail::operandOf(p->left);
    auto right = pattern_detail::operandOf(p->right);
    if (left && right)
      return {*std::move(left), *std::move(right)};
  } else if (const auto* q = std::get_if<Unary<C, N, O>>(&pattern)) {
    if (auto sub = pattern_detail::operandOf(q->sub))
      return {*std::move(sub)};
  }
  return {};
}

// The node data (the second field of NullaryConstClass); nothing for an
// operand leaf.
template <typename C, typename N, typename O>
std::optional<N> nodeData(const MatchPattern<C, N, O>& pattern) {
  return std::visit(
      common::overloaded{
          [](const Binary<C, N, O>& p) -> std::optional<N> { return p.node; },
          [](const Nullary<C, N, O>& p) -> std::optional<N> { return p.node; },
          [](const NullaryConstClass<C, N, O>& p) -> std::optional<N> { return p.node; },
          [](const Unary<C, N, O>& p) -> std::optional<N> { return p.node; },
          [](const MatchOperand<C, N, O>&) -> std::optional<N> { return std::nullopt; },
      },
      pattern);
}

// The leaf results left to right, combined as the tree groups them: `leaf`
// of each whole Nullary leaf, `operand` of each operand; the node data of
// Binary and Unary plays no part. A NullaryConstClass leaf anywhere is an
// internal error.
template <typename C, typename N, typename O, typename Combine, typename Leaf, typename Operand>
std::invoke_result_t<Leaf&, const MatchPattern<C, N, O>&>
foldMatchPattern(Combine&& combine, Leaf&& leaf, Operand&& operand,
                 const MatchPattern<C, N, O>& pattern) {
  using Result = std::invoke_result_t<Leaf&, const MatchPattern<C, N, O>&>;
  return std::visit(
      common::overloaded{
          [&](const Binary<C, N, O>& p) -> Result {
            Result left = foldMatchPattern(combine, leaf, operand, *p.left);
            return combine(std::move(left), foldMatchPattern(combine, leaf, operand, *p.right));
          },
          [&](const Nullary<C, N, O>&) -> Result { return leaf(pattern); },
          [&](const NullaryConstClass<C, N, O>&) -> Result {
            pattern_detail::constantClassLeafInFold();
          },
          [&](const Unary<C, N, O>& p) -> Result {
            return foldMatchPattern(combine, leaf, operand, *p.sub);
          },
          [&](const MatchOperand<C, N, O>& p) -> Result { return operand(p.operand); },
      },
      pattern);
}

// The operands left to right.
template <typename C, typename N, typename O>
std::vector<O> operandList(const MatchPattern<C, N, O>& pattern) {
  std::vector<O> operands;
  pattern_detail::forEachOperand(pattern, [&](const O& o) { operands.push_back(o); });
  return operands;
}

template <typename C, typename N, typename O>
std::size_t operandCount(const MatchPattern<C, N, O>& pattern) {
  std::size_t count = 0;
  pattern_detail::forEachOperand(pattern, [&](const O&) { ++count; });
  return count;
}

template <typename C, typename N, typename O>
bool hasNoOperands(const MatchPattern<C, N, O>& pattern) {
  return operandCount(pattern) == 0;
}

template <typename C, typename N, typename O>
bool hasOperand(const MatchPattern<C, N, O>& pattern, const O& value) {
  bool found = false;
  pattern_detail::forEachOperand(pattern, [&](const O& o) { found = found || o == value; });
  return found;
}

// g(o1, g(o2, ... g(on, z))). Evaluation is eager, so the folds that force
// their accumulator at every step are these same folds.
template <typename C, typename N, typename O, typename G, typename Z>
Z foldOperandsRight(const MatchPattern<C, N, O>& pattern, G&& g, Z z) {
  const std::vector<O> operands = operandList(pattern);
  for (auto o = operands.rbegin(); o != operands.rend(); ++o)
    z = g(*o, std::move(z));
  return z;
}

// g(... g(g(z, o1), o2) ..., on).
template <typename C, typename N, typename O, typename G, typename Z>
Z foldOperandsLeft(const MatchPattern<C, N, O>& pattern, G&& g, Z z) {
  pattern_detail::forEachOperand(pattern, [&](const O& o) { z = g(std::move(z), o); });
  return z;
}

// foldOperandsRight over all operands but the last, the last as the start.
template <typename C, typename N, typename O, typename G>
O foldOperandsRight1(const MatchPattern<C, N, O>& pattern, G&& g) {
  std::vector<O> operands = operandList(pattern);
  if (operands.empty())
    pattern_detail::emptyStructure("foldr1");
  O z = std::move(operands.back());
  for (std::size_t i = operands.size() - 1; i-- > 0;)
    z = g(operands[i], std::move(z));
  return z;
}

// foldOperandsLeft over all operands but the first, the first as the start.
template <typename C, typename N, typename O, typename G>
O foldOperandsLeft1(const MatchPattern<C, N, O>& pattern, G&& g) {
  std::optional<O> z;
  pattern_detail::forEachOperand(pattern, [&](const O& o) { z = z ? g(*std::move(z), o) : o; });
  if (!z)
    pattern_detail::emptyStructure("foldl1");
  return *std::move(z);
}

// h of each operand, combined left to right; `identity` when there are none.
template <typename C, typename N, typename O, typename H, typename M, typename Combine>
M combineOperandImages(const MatchPattern<C, N, O>& pattern, H&& h, M identity, Combine&& combine) {
  pattern_detail::forEachOperand(
      pattern, [&](const O& o) { identity = combine(std::move(identity), h(o)); });
  return identity;
}

// The operands themselves, combined left to right.
template <typename C, typename N, typename O, typename Combine>
O combineOperands(const MatchPattern<C, N, O>& pattern, O identity, Combine&& combine) {
  return foldOperandsLeft(pattern, combine, std::move(identity));
}

// The greatest operand; the earliest of equal greatest ones.
template <typename C, typename N, typename O> O maxOperand(const MatchPattern<C, N, O>& pattern) {
  std::optional<O> best;
  pattern_detail::forEachOperand(pattern, [&](const O& o) {
    if (!best || *best < o)
      best = o;
  });
  if (!best)
    pattern_detail::emptyStructure("maximum");
  return *std::move(best);
}

// The least operand; the earliest of equal least ones.
template <typename C, typename N, typename O> O minOperand(const MatchPattern<C, N, O>& pattern) {
  std::optional<O> best;
  pattern_detail::forEachOperand(pattern, [&](const O& o) {
    if (!best || o < *best)
      best = o;
  });
  if (!best)
    pattern_detail::emptyStructure("minimum");
  return *std::move(best);
}

template <typename C, typename N, typename O> O sumOperands(const MatchPattern<C, N, O>& pattern) {
  return foldOperandsLeft(pattern, std::plus<>{}, O(0));
}

template <typename C, typename N, typename O>
O productOperands(const MatchPattern<C, N, O>& pattern) {
  return foldOperandsLeft(pattern, std::multiplies<>{}, O(1));
}

// The pattern of the same shape, node data and constant classes with f of
// each operand in its place.
template <typename C, typename N, typename O, typename F>
MatchPattern<C, N, std::invoke_result_t<F&, const O&>>
mapOperands(const MatchPattern<C, N, O>& pattern, F&& f) {
  using R = std::invoke_result_t<F&, const O&>;
  using Mapped = MatchPattern<C, N, R>;
  const auto mapSub = [&](const SubPattern<C, N, O>& sub) {
    return std::make_shared<const Mapped>(mapOperands(*sub, f));
  };
  return std::visit(
      common::overloaded{
          [&](const Binary<C, N, O>& p) -> Mapped {
            return Binary<C, N, R>{p.node, mapSub(p.left), mapSub(p.right)};
          },
          [](const Nullary<C, N, O>& p) -> Mapped { return Nullary<C, N, R>{p.node}; },
          [](const NullaryConstClass<C, N, O>& p) -> Mapped {
            return NullaryConstClass<C, N, R>{p.constClass, p.node};
          },
          [&](const Unary<C, N, O>& p) -> Mapped {
            return Unary<C, N, R>{p.node, mapSub(p.sub)};
          },
          [&](const MatchOperand<C, N, O>& p) -> Mapped {
            return MatchOperand<C, N, R>{f(p.operand)};
          },
      },
      pattern);
}

// The pattern of the same shape with `value` in place of every operand.
template <typename C, typename N, typename O, typename V>
MatchPattern<C, N, V> replaceOperands(const MatchPattern<C, N, O>& pattern, const V& value) {
  return mapOperands(pattern, [&](const O&) { return value; });
}

} // namespace vornale::translator::compiler::burs
