#include "object/expr/expr.hpp"

#include "common/exception.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::expr {

ExprError rangeError(std::string message) {
  return {ExprErrorKind::RangeError, std::move(message)};
}

ExprError exprError(std::string message) { return {ExprErrorKind::ExprError, std::move(message)}; }

void showsPrec(std::string& out, int, const ExprError& e) { out += e.message; }

const std::optional<common::SourcePos>& bottomLoc(const Expr& e) {
  if (const auto* b = e.get<Bottom>())
    return b->bottomLoc;
  common::internalError("bottomLoc of an expression that is not Bottom");
}

const ExprError& bottomText(const Expr& e) {
  if (const auto* b = e.get<Bottom>())
    return b->bottomText;
  common::internalError("bottomText of an expression that is not Bottom");
}

void outsideDomain(std::string_view operation, std::source_location where) {
  common::internalError(
      fmt::format("{}:{}: function {}", where.file_name(), where.line(), operation));
}

// Calls f on each direct sub-expression of the alternative, in field
// order; one list of the fields that hold sub-expressions serves reading
// and releasing.
struct ExprRelease {
  template <typename N, typename... Ts> static constexpr bool isOneOf = (std::is_same_v<N, Ts> || ...);

  template <typename N, typename F> static void forEachChild(N& n, F&& f) {
    using Alternative = std::remove_cvref_t<N>;
    if constexpr (std::is_same_v<Alternative, RangeCheck>) {
      f(n.checked);
    } else if constexpr (std::is_same_v<Alternative, Binary>) {
      f(n.left);
      f(n.right);
    } else if constexpr (std::is_same_v<Alternative, Select>) {
      f(n.index);
      for (auto& alternative : n.alternatives)
        f(alternative);
    } else if constexpr (std::is_same_v<Alternative, QMark>) {
      f(n.condition);
      f(n.thenBranch);
      f(n.elseBranch);
    } else if constexpr (isOneOf<Alternative, RelocationOperator, Unary, SectionOperator,
                                 RelocationXROM, ReduceExpr, Align>) {
      f(n.operand);
    }
  }

  template <typename F> static void forEachChildOf(const Expr& e, F&& f) {
    visitExpr<void>(e, [&](const auto& n) { forEachChild(n, f); });
  }

  template <typename T> static void deleteAs(detail::NodeHeader* node) {
    delete static_cast<detail::NodeOf<T>*>(node);
  }

  template <typename... Ts> static void deleteNode(detail::NodeHeader* node, detail::TypeList<Ts...>) {
    static constexpr void (*table[])(detail::NodeHeader*) = {&deleteAs<Ts>...};
    table[node->tag](node);
  }

  // Takes the node's children out of it, each with this owner's share: those
  // it was the last owner of go onto the pending list, the others are let go.
  static void takeChildren(detail::NodeHeader* node, std::vector<detail::NodeHeader*>& pending) {
    const auto take = [&](Expr& child) {
      detail::NodeHeader* below = std::exchange(child.node_, nullptr);
      if (below && below->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pending.push_back(below);
    };
    auto children = [&](auto& n) { forEachChild(n, take); };
    detail::visitNode<void>(*node, children, ExprAlternatives{});
  }
};

namespace {

// How deep the release of a tree goes by plain recursion, before the rest
// waits on an explicit stack: most trees are shallow, and releasing them so
// allocates nothing.
constexpr int maxRecursiveRelease = 64;
thread_local int releaseDepth = 0;

// The one node that every plain value answers for its node.
const detail::NodeHeader plainValueNode{detail::tagOf<Value>};

} // namespace

const detail::NodeHeader& Expr::node() const { return node_ ? *node_ : plainValueNode; }

void Expr::release() noexcept {
  detail::NodeHeader* node = std::exchange(node_, nullptr);
  if (node->owners.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (releaseDepth < maxRecursiveRelease) {
    ++releaseDepth;
    ExprRelease::deleteNode(node, ExprAlternatives{});
    --releaseDepth;
    return;
  }
  std::vector<detail::NodeHeader*> pending{node};
  while (!pending.empty()) {
    detail::NodeHeader* next = pending.back();
    pending.pop_back();
    ExprRelease::takeChildren(next, pending);
    // Nothing is left below the node, so it goes without a call per level.
    ExprRelease::deleteNode(next, ExprAlternatives{});
  }
}

std::vector<Expr> children(const Expr& e) {
  std::vector<Expr> out;
  ExprRelease::forEachChildOf(e, [&](const Expr& child) { out.push_back(child); });
  return out;
}

namespace {

bool freeOfRelocationOperators(const Expr& e) {
  // Most operands are a number or a name, which hold nothing to walk.
  if (e.is<Value>() || e.is<Identifier>())
    return true;
  std::vector<const Expr*> pending{&e};
  while (!pending.empty()) {
    const Expr* next = pending.back();
    pending.pop_back();
    if (next->is<RelocationOperator>())
      return false;
    ExprRelease::forEachChildOf(*next, [&](const Expr& child) { pending.push_back(&child); });
  }
  return true;
}

const Value* plainValue(const Expr& e) { return e.get<Value>(); }

} // namespace

bool wellFormedRelocation(const Expr& e) {
  if (const auto* relop = e.get<RelocationOperator>())
    return freeOfRelocationOperators(relop->operand);
  return freeOfRelocationOperators(e);
}

bool operator==(const Expr& a, const Expr& b) {
  const Value* x = plainValue(a);
  const Value* y = plainValue(b);
  if (x && y)
    return x->value == y->value;
  return common::show(a) == common::show(b);
}

bool atMost(const Expr& a, const Expr& b) {
  const Value* x = plainValue(a);
  const Value* y = plainValue(b);
  if (x && y)
    return x->value <= y->value;
  return !(common::show(a) > common::show(b));
}

std::weak_ordering compare(const Expr& a, const Expr& b) {
  if (a == b)
    return std::weak_ordering::equivalent;
  return atMost(a, b) ? std::weak_ordering::less : std::weak_ordering::greater;
}

bool lessThan(const Expr& a, const Expr& b) { return !(a == b) && atMost(a, b); }
bool greaterThan(const Expr& a, const Expr& b) { return !(a == b) && !atMost(a, b); }
bool atLeast(const Expr& a, const Expr& b) { return a == b || !atMost(a, b); }
const Expr& maxExpr(const Expr& a, const Expr& b) { return atMost(a, b) ? b : a; }
const Expr& minExpr(const Expr& a, const Expr& b) { return atMost(a, b) ? a : b; }

} // namespace vornale::translator::expr
