// The one-line text form of expressions: operator trees in infix notation
// with only the parentheses that the precedences require, every other
// alternative in a fixed shape.

#include "translator/expr/expr.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <fmt/format.h>

#include <set>

namespace vornale::translator::expr {

namespace {

using common::expression::Assoc;
using Side = std::optional<Assoc>;

const Context topContext{0, Assoc::AssocLeft};

// Plain values above 256 that are still written in decimal: the round
// numbers a source is likely to hold.
bool inDecimalSet(std::int64_t n) {
  static const std::set<std::int64_t> decimalSet = [] {
    std::set<std::int64_t> s;
    for (std::int64_t k = 500; k <= 10000; k += 500)
      s.insert(k);
    return s;
  }();
  return decimalSet.contains(n);
}

// Negative numbers pass the first test, so they stay decimal and the hexadecimal branch sees only
// numbers above 256. 256 gives "256", 257 gives "0x101", 1500 gives "1500" and 1501 gives "0x5dd".
std::string numberText(std::int64_t n) {
  if (n <= 256 || inDecimalSet(n))
    return std::to_string(n);
  return fmt::format("0x{:x}", n);
}

std::string symbolText(const common::Symbol& s) { return showSymbol(s); }

// Restarts at the top context, for parts whose surroundings already delimit them, so an operator
// there needs no parentheses on account of the enclosing one.
std::string top(const Expr& e) { return showExpr(e, topContext, std::nullopt); }

std::string listText(const std::vector<Expr>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += ',';
    out += top(items[i]);
  }
  return out + "]";
}

// Relocation operators write a plain name after a blank and anything else in
// parentheses.
std::string relocationOperatorText(const RelocationOperator& n) {
  // A switch label counts as a name because its text is its symbol alone. With an operator named
  // op, a symbol written x gives "op x" and the value 5 gives "op (5)".
  if (n.operand.is<Identifier>() || n.operand.is<IdentifierSwitchLabel>())
    return n.name + " " + top(n.operand);
  return n.name + " (" + top(n.operand) + ")";
}

// Being noreturn lets a visitor end in this call; such visitors declare std::string as their
// result because the visit needs one result type from all of them.
[[noreturn]] void noTextForm(std::string_view alternative) {
  common::internalError(fmt::format("showExpr: {} has no text form", alternative));
}

} // namespace

// Expressions that are not both plain values are compared by this text in expr.cpp, so a change of
// wording here can change equality and order. Context and side go on unchanged through range
// checks and reductions, which leave the parentheses to the inner expression.
std::string showExpr(const Expr& e, const Context& context, Side side) {
  return std::visit(
      common::overloaded{
          [](const Value& n) { return numberText(n.value); },
          [](const Identifier& n) { return symbolText(n.name); },
          [](const IdentifierKey& n) { return symbolText(keySymbol(n.key)); },
          [](const VarIdentValue& n) { return common::show(n.variable); },
          [](const ConstSymbolValue& n) { return "constSymVal:" + symbolText(n.name); },
          [](const Reloc& n) {
            return fmt::format("(Reloc {} in section {})", n.offset, n.fragment.unFragmentID);
          },
          [](const Absloc& n) { return fmt::format("absolute@{}", n.address); },
          [](const AddressValue& n) -> std::string {
            const auto* placed = std::get_if<PlacedAddress>(&n.address);
            if (!placed)
              noTextForm("an unplaced AddressValue");
            return "Address (" + common::show(placed->prefix) + ":" +
                   std::to_string(placed->number) + ")";
          },
          [&](const RangeCheck& n) {
            // The mask, display and message are left out, so checks that differ only in these have
            // equal text. Bounds are always decimal: the value 65535 checked against 0 to 65535
            // reads "0xffff@range(0,65535)".
            return showExpr(n.checked, context, side) +
                   fmt::format("@range({},{})", n.info.range.first, n.info.range.second);
          },
          [](const RelocationOperator& n) { return relocationOperatorText(n); },
          [&](const Binary& n) {
            // showExpr is passed along to print the operands, while context and side say where
            // this operator itself stands.
            return common::expression::showBinary(showExpr, n.op.op, n.left, n.right, context,
                                                  side);
          },
          [&](const Unary& n) {
            const std::string_view text = common::expression::opText(n.op.op);
            return common::expression::showUnary(
                [text](const std::string& s) { return std::string(text) + s; }, showExpr, n.op.op,
                n.operand, context, side);
          },
          [](const SectionOperator& n) { return n.name + "(" + top(n.operand) + ")"; },
          [](const IdentifierSwitchLabel& n) { return symbolText(n.name); },
          [](const SpecialIdentifier& n) { return symbolText(n.special); },
          [](const Select& n) {
            return "select " + top(n.index) + " of " + listText(n.alternatives);
          },
          [](const Bottom&) { return std::string("_|_"); },
          [](const QMark& n) {
            // The parentheses are written whatever the context, so all three parts can start at
            // the top context.
            return "(" + top(n.condition) + " ? " + top(n.thenBranch) + " : " + top(n.elseBranch) +
                   ")";
          },
          [](const RelocationXROM& n) {
            // The xrom number is always decimal, while a value operand follows numberText: 300 and
            // 300 give "(RelocationXROM 300 0x12c)".
            return fmt::format("(RelocationXROM {} {})", n.xrom, top(n.operand));
          },
          [](const RelocationMarker&) -> std::string { noTextForm("RelocationMarker"); },
          [&](const ReduceExpr& n) { return showExpr(n.operand, context, side); },
          [](const Align& n) {
            return "Align(" + top(n.operand) + "," + common::show(n.alignment) + ")";
          },
          [](const ToBeExpression&) -> std::string { noTextForm("ToBeExpression"); },
      },
      e.node());
}

void showsPrec(std::string& out, int, const Expr& e) { out += top(e); }

} // namespace vornale::translator::expr
