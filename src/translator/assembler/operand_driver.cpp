#include "translator/assembler/operand_driver.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "object/symbol.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vornale::translator::assembler {

OperandResult<PartialSplit> splitOperandsForPartialCustomParse(const std::vector<Operand>& operands,
                                                               std::int64_t leading,
                                                               std::int64_t trailing) {
  if (leading > 0 && operands.empty())
    return missingOperand;
  const auto lead = static_cast<std::size_t>(
      std::clamp<std::int64_t>(leading, 0, static_cast<std::int64_t>(operands.size())));
  const std::vector<Operand> rest(operands.begin() + static_cast<std::ptrdiff_t>(lead),
                                  operands.end());
  if (rest.empty())
    return missingOperand;
  PartialSplit split{
      std::vector<Operand>(operands.begin(), operands.begin() + static_cast<std::ptrdiff_t>(lead)),
      {},
      {}};
  if (trailing <= 0) {
    split.middle = rest;
  } else if (rest.size() > static_cast<std::size_t>(trailing)) {
    const auto cut = rest.end() - static_cast<std::ptrdiff_t>(trailing);
    split.middle.assign(rest.begin(), cut);
    split.trailing.assign(cut, rest.end());
  }
  if (split.middle.empty())
    return missingOperand;
  return split;
}

namespace {

// The index just after the character constant that opens at `at` (a quote),
// or `at` + 1 when no constant closes there: the quote is then taken as it
// is. An escape keeps its escaped character, a quote included, inside the
// constant.
std::size_t skipCharConstant(std::string_view text, std::size_t at) {
  std::size_t from = at + 1;
  if (from < text.size() && text[from] == '\\')
    from += 2;
  else
    ++from;
  if (from > text.size())
    return at + 1;
  const std::size_t close = text.find('\'', from);
  return close == std::string_view::npos ? at + 1 : close + 1;
}

// A character as it stands between the quotes of a character constant:
// itself when printable, otherwise (and for the quote and the backslash) a
// hexadecimal escape.
std::string charConstantText(char32_t c) {
  if (c != U'\'' && c != U'\\' && common::isPrintable(c))
    return common::encodeUtf8({&c, 1});
  return fmt::format("\\x{:x}", static_cast<std::uint32_t>(c));
}

} // namespace

bool fullyParenthesised(const Operand& operand) {
  const auto* op = std::get_if<Op>(&operand);
  if (!op || op->text.empty() || op->text.front() != '(')
    return false;
  const std::string_view text = op->text;
  int depth = 1;
  for (std::size_t i = 1; i < text.size();) {
    switch (text[i]) {
    case '\'': i = skipCharConstant(text, i); continue;
    case '(': ++depth; break;
    case ')':
      if (depth == 1)
        return i + 1 == text.size();
      --depth;
      break;
    default: break;
    }
    ++i;
  }
  return false;
}

std::vector<Operand> expandStringOperand(const Operand& operand, std::vector<Operand> rest) {
  const auto* string = std::get_if<StringOp>(&operand);
  if (!string) {
    rest.insert(rest.begin(), operand);
    return rest;
  }
  // The characters the string stands for, each written again as a character
  // constant, so that an escape in the string stays one character. A string
  // whose escapes do not read is split as written, and the operand parser
  // reports the parts.
  const auto evaluated = walkQuotes(false, U'"', string->text);
  const std::u32string chars = common::decodeUtf8(evaluated ? *evaluated : string->text);
  std::vector<Operand> out;
  out.reserve(chars.size() + rest.size());
  for (const char32_t c : chars)
    out.push_back(Op{"'" + (evaluated ? charConstantText(c) : common::encodeUtf8({&c, 1})) + "'"});
  out.insert(out.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return out;
}

} // namespace vornale::translator::assembler
