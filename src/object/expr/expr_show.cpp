// The one-line text form of expressions: operator trees in infix notation
// with only the parentheses that the precedences require, every other
// alternative in a fixed shape.

#include "object/expr/expr.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <set>
#include <vector>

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

std::string numberText(std::int64_t n) {
  if (n <= 256 || inDecimalSet(n))
    return std::to_string(n);
  return fmt::format("0x{:x}", n);
}

std::string symbolText(const common::Symbol& s) { return showSymbol(s); }

// One step of writing a text: a fixed text, then, when there is one, the
// text of an operand in its context and on its side.
struct Piece {
  std::string text;
  const Expr* operand = nullptr;
  Context context = topContext;
  Side side = std::nullopt;
};

// What a node writes: a text of its own, or pieces with its operands in
// them. The writer takes the pieces in order, so that a deep tree is written
// with a list of pending pieces instead of a call per level.
struct Layout {
  std::vector<Piece> pieces;

  Layout(std::string text) : pieces{Piece{std::move(text)}} {}
  Layout(std::initializer_list<Piece> list) : pieces(list) {}
};

Piece top(std::string before, const Expr& e) { return Piece{std::move(before), &e}; }

// The text of the alternatives: "[", each at the top, separated by
// commas, "]".
Layout listLayout(std::string before, const std::vector<Expr>& items) {
  Layout out{Piece{std::move(before) + "["}};
  for (std::size_t i = 0; i < items.size(); ++i)
    out.pieces.push_back(top(i > 0 ? "," : "", items[i]));
  out.pieces.push_back(Piece{"]"});
  return out;
}

// Relocation operators write a plain name after a blank and anything else in
// parentheses.
Layout relocationOperatorLayout(const RelocationOperator& n) {
  if (n.operand.is<Identifier>() || n.operand.is<IdentifierSwitchLabel>())
    return {top(n.name + " ", n.operand)};
  return {top(n.name + " (", n.operand), Piece{")"}};
}

// An operator application, with parentheses where its precedence and side
// ask for them in the context.
Layout applicationLayout(const std::pair<int, Assoc>& inner, const Context& context, Side side,
                         Piece first, Piece second) {
  const bool wrapped =
      common::expression::needsParentheses(inner.first, inner.second, context.first, side);
  if (wrapped)
    first.text = "(" + first.text;
  if (second.operand)
    return {std::move(first), std::move(second), Piece{wrapped ? ")" : ""}};
  second.text += wrapped ? ")" : "";
  return {std::move(first), std::move(second)};
}

[[noreturn]] void noTextForm(std::string_view alternative) {
  common::internalError(fmt::format("showExpr: {} has no text form", alternative));
}

Layout layout(const Expr& e, const Context& context, Side side) {
  return visitExpr<Layout>(
      e,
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
          [&](const RangeCheck& n) -> Layout {
            return {Piece{"", &n.checked, context, side},
                    Piece{fmt::format("@range({},{})", n.info.range.first, n.info.range.second)}};
          },
          [](const RelocationOperator& n) { return relocationOperatorLayout(n); },
          [&](const Binary& n) {
            const auto inner = common::expression::binaryPrecedence(n.op.op);
            return applicationLayout(inner, context, side,
                                     Piece{"", &n.left, inner, Assoc::AssocLeft},
                                     Piece{std::string(common::expression::opText(n.op.op)),
                                           &n.right, inner, Assoc::AssocRight});
          },
          [&](const Unary& n) {
            const auto inner = common::expression::unaryPrecedence(n.op.op);
            return applicationLayout(inner, context, side,
                                     Piece{std::string(common::expression::opText(n.op.op)),
                                           &n.operand, inner, inner.second},
                                     Piece{});
          },
          [](const SectionOperator& n) -> Layout {
            return {top(n.name + "(", n.operand), Piece{")"}};
          },
          [](const IdentifierSwitchLabel& n) { return symbolText(n.name); },
          [](const SpecialIdentifier& n) { return symbolText(n.special); },
          [](const Select& n) -> Layout {
            Layout out = listLayout(" of ", n.alternatives);
            out.pieces.insert(out.pieces.begin(), top("select ", n.index));
            return out;
          },
          [](const Bottom&) { return std::string("_|_"); },
          [](const QMark& n) -> Layout {
            return {top("(", n.condition), top(" ? ", n.thenBranch), top(" : ", n.elseBranch),
                    Piece{")"}};
          },
          [](const RelocationXROM& n) -> Layout {
            return {top(fmt::format("(RelocationXROM {} ", n.xrom), n.operand), Piece{")"}};
          },
          [](const RelocationMarker&) -> std::string { noTextForm("RelocationMarker"); },
          [&](const ReduceExpr& n) -> Layout {
            return {Piece{"", &n.operand, context, side}};
          },
          [](const Align& n) -> Layout {
            return {top("Align(", n.operand), Piece{"," + common::show(n.alignment) + ")"}};
          },
          [](const ToBeExpression&) -> std::string { noTextForm("ToBeExpression"); },
      });
}

// Writes the pieces depth first from a list of pending ones; a piece whose
// operand is written next is not kept pending.
void writeExpr(std::string& out, const Expr& e, const Context& context, Side side) {
  std::vector<Piece> pending{Piece{"", &e, context, side}};
  while (!pending.empty()) {
    Piece piece = std::move(pending.back());
    pending.pop_back();
    out += piece.text;
    if (!piece.operand)
      continue;
    Layout next = layout(*piece.operand, piece.context, piece.side);
    for (auto it = next.pieces.rbegin(); it != next.pieces.rend(); ++it)
      if (it->operand || !it->text.empty())
        pending.push_back(std::move(*it));
  }
}

} // namespace

std::string showExpr(const Expr& e, const Context& context, Side side) {
  std::string out;
  writeExpr(out, e, context, side);
  return out;
}

void showsPrec(std::string& out, int, const Expr& e) {
  writeExpr(out, e, topContext, std::nullopt);
}

} // namespace vornale::translator::expr
