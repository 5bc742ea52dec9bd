#include "translator/expr/expr.hpp"

#include "common/exception.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace vornale::translator::expr {

ExprError rangeError(std::string message) {
  return {ExprErrorKind::RangeError, std::move(message)};
}

ExprError exprError(std::string message) { return {ExprErrorKind::ExprError, std::move(message)}; }

void showsPrec(std::string& out, int, const ExprError& e) { out += e.message; }

void showsPrec(std::string& out, int, const VarIdentSSA& v) {
  out += "varIdentSSA #";
  out += std::to_string(v.number);
}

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

namespace {

// Calls f on each direct sub-expression of the node, in field order; one
// list of the fields that hold sub-expressions serves reading and releasing.
template <typename N, typename... Ts> constexpr bool isOneOf = (std::is_same_v<N, Ts> || ...);

template <typename Node, typename F> void forEachChild(Node& node, F&& f) {
  std::visit(
      [&](auto& stored) {
        auto& n = detail::unboxed(stored);
        using N = std::remove_cvref_t<decltype(n)>;
        if constexpr (std::is_same_v<N, RangeCheck>) {
          f(n.checked);
        } else if constexpr (std::is_same_v<N, Binary>) {
          f(n.left);
          f(n.right);
        } else if constexpr (std::is_same_v<N, Select>) {
          f(n.index);
          for (auto& alternative : n.alternatives)
            f(alternative);
        } else if constexpr (std::is_same_v<N, QMark>) {
          f(n.condition);
          f(n.thenBranch);
          f(n.elseBranch);
        } else if constexpr (isOneOf<N, RelocationOperator, Unary, SectionOperator, RelocationXROM,
                                     ReduceExpr, Align>) {
          f(n.operand);
        }
      },
      node);
}

} // namespace

const std::shared_ptr<ExprNode>* detail::sharedValueNode(std::int64_t value) {
  constexpr std::int64_t sharedValues = 1024;
  // Built on first use; the table stays an owner of each node, so no
  // expression is ever the last owner of a shared node.
  static const std::array<std::shared_ptr<ExprNode>, sharedValues> nodes = [] {
    std::array<std::shared_ptr<ExprNode>, sharedValues> table;
    for (std::int64_t v = 0; v < sharedValues; ++v)
      table[static_cast<std::size_t>(v)] = std::make_shared<ExprNode>(Value{v});
    return table;
  }();
  if (value < 0 || value >= sharedValues)
    return nullptr;
  return &nodes[static_cast<std::size_t>(value)];
}

Expr& Expr::operator=(const Expr& other) {
  Expr copy(other);
  std::swap(node_, copy.node_);
  return *this;
}

Expr& Expr::operator=(Expr&& other) noexcept {
  Expr taken(std::move(other));
  std::swap(node_, taken.node_);
  return *this;
}

namespace {

// How deep the release of a tree goes by plain recursion, before the rest
// waits on an explicit stack: most trees are shallow, and releasing them so
// allocates nothing.
constexpr int maxRecursiveRelease = 64;
thread_local int releaseDepth = 0;

} // namespace

Expr::~Expr() {
  if (!node_ || node_.use_count() != 1)
    return;
  if (releaseDepth < maxRecursiveRelease) {
    ++releaseDepth;
    node_.reset();
    --releaseDepth;
    return;
  }
  std::vector<std::shared_ptr<ExprNode>> pending;
  pending.push_back(std::move(node_));
  while (!pending.empty()) {
    std::shared_ptr<ExprNode> node = std::move(pending.back());
    pending.pop_back();
    // Only the last owner may take the children out; the node then goes
    // with nothing left below it.
    if (node.use_count() == 1)
      forEachChild(*node, [&](Expr& child) {
        if (child.node_)
          pending.push_back(std::move(child.node_));
      });
  }
}

std::vector<Expr> children(const Expr& e) {
  std::vector<Expr> out;
  forEachChild(e.node(), [&](const Expr& child) { out.push_back(child); });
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
    forEachChild(next->node(), [&](const Expr& child) { pending.push_back(&child); });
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
