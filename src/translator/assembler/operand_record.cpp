/*
 * Turns one operand into an expression or a symbol name. The expression conversions take the
 * operand's plain text through unopView and hand it to the bound parser; the symbol conversion
 * parses too, then accepts only a bare name. Failures come back as the error string of the result.
 */
#include "translator/assembler/operand_record.hpp"

namespace vornale::translator::assembler {

OperandResult<expr::Expr> OperandParser::opexpr(const Operand& operand) const {
  const OperandResult<std::string_view> text = unopView(operand);
  if (!text)
    return std::unexpected(text.error());
  return parser_.parseExpr(*text);
}

OperandResult<expr::Expr> OperandParser::opexprExt(const std::vector<expr::PrefixEntry>& extensions,
                                                   const Operand& operand) const {
  const OperandResult<std::string_view> text = unopView(operand);
  if (!text)
    return std::unexpected(text.error());
  OperandResult<expr::Expr> e = parser_.parseExprExt(extensions, *text);
  // A parse error skips this check and is returned unchanged.
  if (e && !expr::wellFormedRelocation(*e))
    return std::unexpected<std::string>(
        "relocation operator only permitted at top level of an expression");
  return e;
}

OperandResult<common::Symbol> OperandParser::opsymbol(const Operand& operand) const {
  const std::unexpected<std::string> notASymbol{
      "expecting a symbol (separate multiple symbols by commas)"};
  // Tested first so that a combined operand gets its own message.
  if (std::holds_alternative<OpCombined>(operand))
    return unexpectedCombinedOperand;
  const auto* op = std::get_if<Op>(&operand);
  if (!op)
    return notASymbol;
  // The parser's message is dropped: text that does not parse is answered like a number.
  const OperandResult<expr::Expr> e = parser_.parseExpr(op->text);
  if (!e)
    return notASymbol;
  if (const auto* identifier = e->get<expr::Identifier>())
    return identifier->name;
  if (const auto* label = e->get<expr::IdentifierSwitchLabel>())
    return label->name;
  return notASymbol;
}

} // namespace vornale::translator::assembler
