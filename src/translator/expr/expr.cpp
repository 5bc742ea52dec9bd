#include "translator/expr/expr.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <fmt/format.h>

#include <algorithm>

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

std::vector<Expr> children(const Expr& e) {
  return std::visit(common::overloaded{
                        [](const RangeCheck& n) { return std::vector<Expr>{n.checked}; },
                        [](const RelocationOperator& n) { return std::vector<Expr>{n.operand}; },
                        [](const Binary& n) {
                          return std::vector<Expr>{n.left, n.right};
                        },
                        [](const Unary& n) { return std::vector<Expr>{n.operand}; },
                        [](const SectionOperator& n) { return std::vector<Expr>{n.operand}; },
                        [](const RelocationXROM& n) { return std::vector<Expr>{n.operand}; },
                        [](const ReduceExpr& n) { return std::vector<Expr>{n.operand}; },
                        [](const Align& n) { return std::vector<Expr>{n.operand}; },
                        [](const Select& n) {
                          std::vector<Expr> out{n.index};
                          out.insert(out.end(), n.alternatives.begin(), n.alternatives.end());
                          return out;
                        },
                        [](const QMark& n) {
                          return std::vector<Expr>{n.condition, n.thenBranch, n.elseBranch};
                        },
                        [](const auto&) { return std::vector<Expr>{}; },
                    },
                    e.node());
}

namespace {

bool freeOfRelocationOperators(const Expr& e) {
  if (e.is<RelocationOperator>())
    return false;
  const std::vector<Expr> subs = children(e);
  return std::ranges::all_of(subs, freeOfRelocationOperators);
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
