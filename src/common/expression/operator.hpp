#pragma once
// The C-style operators shared by the expression language and the debugger:
// their text forms, their binary and unary precedences and associativities,
// and the printers that lay out one operator application with only the
// parentheses that precedence and associativity require.
//
// Precedences run from 1 (comma, loosest) to 15 (postfix, member access and
// subscript, tightest); a context may carry any precedence, 0 at the top of
// an expression. The tables and printers are generic over the integer type
// the caller counts precedences in.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::common::expression {

enum class Op : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  LeftShift,
  RightShift,
  LT,
  GT,
  GE,
  LE,
  EQ,
  NE,
  And,
  Or,
  Xor,
  Bang,
  BitNot,
  SizeOf,
  Inc,
  Dec,
  PreInc,
  PreDec,
  PostInc,
  PostDec,
  LogAnd,
  LogOr,
  AddrOf,
  Star,
  Comma,
  CastOp,
  Store,
  AddAsg,
  AndAsg,
  DivAsg,
  MulAsg,
  OrAsg,
  ModAsg,
  ShlAsg,
  ShrAsg,
  SubAsg,
  XorAsg,
  Dot,
  Arrow,
  CondMark,
  Subscript,
};

enum class Assoc : std::uint8_t { AssocLeft, AssocRight };

// The text form of an operator ("+", "<<=", "sizeof", ...). Subscript has
// none: asking for it is an internal error.
std::string_view opText(Op op);

// An operator shows as its text form, without parentheses at any precedence.
void showsPrec(std::string& out, int prec, Op op);

// The table entries at int precedence; nothing where the table has no entry.
std::optional<std::pair<int, Assoc>> binaryPrecedenceEntry(Op op);
std::optional<std::pair<int, Assoc>> unaryPrecedenceEntry(Op op);

// The parenthesising rule of all three printers: an application of
// precedence p inside a context of precedence q keeps its parentheses off
// when it binds tighter, or binds as tight and stands on the side its own
// associativity groups to.
template <typename Int>
bool needsParentheses(const Int& p, Assoc a, const Int& q, std::optional<Assoc> side) {
  return !(p > q || (p == q && side == a));
}

namespace operator_detail {
[[noreturn]] void noPrecedence(std::string_view table, Op op);

template <typename Int>
std::string parenthesise(std::string body, const Int& p, Assoc a, const Int& q,
                         std::optional<Assoc> side) {
  if (!needsParentheses(p, a, q, side))
    return body;
  return "(" + body + ")";
}
} // namespace operator_detail

// An operator's binary (or unary) precedence and associativity. Operators
// without an entry in that table are an internal error.
template <typename Int = int> std::pair<Int, Assoc> binaryPrecedence(Op op) {
  const auto entry = binaryPrecedenceEntry(op);
  if (!entry)
    operator_detail::noPrecedence("binaryPrecedence", op);
  return {Int(entry->first), entry->second};
}

template <typename Int = int> std::pair<Int, Assoc> unaryPrecedence(Op op) {
  const auto entry = unaryPrecedenceEntry(op);
  if (!entry)
    operator_detail::noPrecedence("unaryPrecedence", op);
  return {Int(entry->first), entry->second};
}

// The printers. `context` is the (precedence, associativity) of the
// enclosing application and `side` where the operand stands in it (nothing
// for the whole expression). `printOperand(operand, context, side)` gives
// the text of an operand; for an operand that is itself an application it
// calls a printer again with the context and side it was given.
template <typename Print, typename Operand, typename Int>
std::string showBinary(Print&& printOperand, Op op, const Operand& left, const Operand& right,
                       const std::pair<Int, Assoc>& context, std::optional<Assoc> side) {
  const auto inner = binaryPrecedence<Int>(op);
  std::string body = printOperand(left, inner, std::optional(Assoc::AssocLeft));
  body += opText(op);
  body += printOperand(right, inner, std::optional(Assoc::AssocRight));
  return operator_detail::parenthesise(std::move(body), inner.first, inner.second, context.first,
                                       side);
}

// first op second ":" third; every operand stands on the right, the first
// one included, so a conditional as first operand needs no parentheses.
template <typename Print, typename Operand, typename Int>
std::string showTernary(Print&& printOperand, Op op, const Operand& first, const Operand& second,
                        const Operand& third, const std::pair<Int, Assoc>& context,
                        std::optional<Assoc> side) {
  const auto inner = binaryPrecedence<Int>(op);
  const std::optional right(Assoc::AssocRight);
  std::string body = printOperand(first, inner, right);
  body += opText(op);
  body += printOperand(second, inner, right);
  body += ':';
  body += printOperand(third, inner, right);
  return operator_detail::parenthesise(std::move(body), inner.first, inner.second, context.first,
                                       side);
}

// `decorate` places the operator around the printed operand (in front for
// a prefix operator, behind for a postfix one); showUnary does not write
// the operator itself.
template <typename Decorate, typename Print, typename Operand, typename Int>
std::string showUnary(Decorate&& decorate, Print&& printOperand, Op op, const Operand& operand,
                      const std::pair<Int, Assoc>& context, std::optional<Assoc> side) {
  const auto inner = unaryPrecedence<Int>(op);
  std::string body = decorate(printOperand(operand, inner, std::optional(inner.second)));
  return operator_detail::parenthesise(std::move(body), inner.first, inner.second, context.first,
                                       side);
}

} // namespace vornale::common::expression

template <> struct vornale::common::EnumInfo<vornale::common::expression::Op> {
  static constexpr std::string_view typeName = "Op";
  static constexpr std::array<std::string_view, 46> names = {
      "Add",     "Sub",    "Mul",    "Div",    "Mod",      "LeftShift", "RightShift", "LT",
      "GT",      "GE",     "LE",     "EQ",     "NE",       "And",       "Or",         "Xor",
      "Bang",    "BitNot", "SizeOf", "Inc",    "Dec",      "PreInc",    "PreDec",     "PostInc",
      "PostDec", "LogAnd", "LogOr",  "AddrOf", "Star",     "Comma",     "CastOp",     "Store",
      "AddAsg",  "AndAsg", "DivAsg", "MulAsg", "OrAsg",    "ModAsg",    "ShlAsg",     "ShrAsg",
      "SubAsg",  "XorAsg", "Dot",    "Arrow",  "CondMark", "Subscript"};
};
