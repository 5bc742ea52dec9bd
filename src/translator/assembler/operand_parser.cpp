/*
 * Turns one operand into text, a delimiter pair or a message, choosing by the kind of operand.
 * Plain text is read in unopView; unop copies what it finds, and joinedOperandText calls unop for
 * one operand after another. Failures travel back as messages in the result, not as exceptions.
 */
#include "translator/assembler/operand_parser.hpp"

#include "common/overloaded.hpp"
#include "object/symbol.hpp"

namespace vornale::translator::assembler {

OperandResult<std::string> unop(const Operand& operand) {
  const OperandResult<std::string_view> text = unopView(operand);
  if (!text)
    return std::unexpected(text.error());
  return std::string(*text);
}

// The view points into the operand's own text, so it must not be used after the operand is changed
// or destroyed.
OperandResult<std::string_view> unopView(const Operand& operand) {
  return std::visit(
      common::overloaded{
          [](const Op& op) -> OperandResult<std::string_view> { return op.text; },
          [](const StringOp&) -> OperandResult<std::string_view> {
            return unexpectedStringOperand;
          },
          [](const OpCombined&) -> OperandResult<std::string_view> {
            return unexpectedCombinedOperand;
          },
      },
      operand);
}

OperandResult<std::string> untext(const Operand& operand) {
  return std::visit(
      common::overloaded{
          [](const Op&) -> OperandResult<std::string> {
            return std::unexpected<std::string>("string operand expected here");
          },
          [](const StringOp& op) -> OperandResult<std::string> {
            // Checked before the escapes are evaluated, so that an empty string gets its own
            // message.
            if (op.text.empty())
              return std::unexpected<std::string>("expected non-empty string");
            return walkQuotes(false, U'"', op.text);
          },
          [](const OpCombined&) -> OperandResult<std::string> { return unexpectedCombinedOperand; },
      },
      operand);
}

// A string operand gets the "expecting" message even when its text matches. The name itself is not
// lower-cased, so "NC" can never match.
std::optional<std::string> explicitNameError(std::string_view expecting, const std::string& name,
                                             const Operand& operand) {
  if (std::holds_alternative<OpCombined>(operand))
    return unexpectedCombinedOperand.error();
  const auto* op = std::get_if<Op>(&operand);
  if (op && common::toLowerText(op->text) == name)
    return std::nullopt;
  return std::string(expecting) + name;
}

OperandResult<std::pair<std::string, std::string>> delim(std::string_view text) {
  // Counting decoded characters instead of bytes lets "«»" split into its two halves, although
  // each takes two bytes in UTF-8.
  const std::u32string chars = common::decodeUtf8(text);
  if (chars.size() != 2 && chars.size() != 4)
    return std::unexpected("expecting two or four delimiter characters: " + std::string(text));
  const std::size_t half = chars.size() / 2;
  return std::pair{common::encodeUtf8(std::u32string_view(chars).substr(0, half)),
                   common::encodeUtf8(std::u32string_view(chars).substr(half))};
}

OperandResult<std::pair<std::string, std::string>> opdelim(const Operand& operand) {
  return std::visit(
      common::overloaded{
          [](const OpCombined&) -> OperandResult<std::pair<std::string, std::string>> {
            return unexpectedCombinedOperand;
          },
          [](const auto& op) { return delim(op.text); },
      },
      operand);
}

// An empty list gives an empty text, not a failure.
OperandResult<std::string> joinedOperandText(const std::vector<Operand>& operands) {
  std::string joined;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    OperandResult<std::string> text = unop(operands[i]);
    if (!text)
      return text;
    if (i > 0)
      joined += ',';
    joined += *text;
  }
  return joined;
}

} // namespace vornale::translator::assembler
