#include "translator/assembler/macro.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <algorithm>
#include <utility>

namespace vornale::translator::assembler {

using namespace vornale::common;

namespace {

struct Binding {
  std::string_view name;
  std::string text;
};

// Longest names first, names of equal length in parameter order, so that a
// reference takes the longest parameter name it starts with.
std::vector<Binding> bindingTable(const std::vector<std::string>& params,
                                  const std::vector<Operand>& arguments) {
  std::vector<Binding> table;
  table.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i)
    table.push_back({params[i], argumentText(arguments[i])});
  // A single parameter (as most macros have) is in order already.
  if (table.size() > 1)
    std::ranges::stable_sort(table, std::ranges::greater{},
                             [](const Binding& b) { return b.name.size(); });
  return table;
}

// One scan from the left; inserted arguments are not scanned again.
std::string substituteText(const std::vector<Binding>& table, std::string_view text) {
  std::string out;
  for (;;) {
    const std::size_t backslash = text.find('\\');
    if (backslash == text.npos) {
      out += text;
      return out;
    }
    out += text.substr(0, backslash);
    text.remove_prefix(backslash + 1);
    const auto binding =
        std::ranges::find_if(table, [&](const Binding& b) { return text.starts_with(b.name); });
    if (binding == table.end()) {
      out += '\\';
      continue;
    }
    out += binding->text;
    text.remove_prefix(binding->name.size());
  }
}

// The pieces between the commas that stand outside quoted literals. Empty
// pieces stay and nothing is trimmed; a quote that its text does not close
// is an ordinary character.
std::vector<std::string> splitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char b = text[i];
    if (b == '"' || b == '\'' || b == '`') {
      const auto literal = quotedLiteralLength(b, text.substr(i + 1));
      i += literal ? static_cast<std::size_t>(*literal) : 1;
      continue;
    }
    if (b == ',') {
      pieces.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// The pieces of a substituted text, each an operand. A text without a
// comma (most operands) is one piece as it is.
void appendPieces(std::string text, std::vector<Operand>& out) {
  if (text.find(',') == std::string::npos) {
    out.push_back(Op{std::move(text)});
    return;
  }
  for (std::string& piece : splitAtCommas(text))
    out.push_back(Op{std::move(piece)});
}

void substituteOperand(const std::vector<Binding>& table, const Operand& operand,
                       std::vector<Operand>& out) {
  std::visit(
      overloaded{
          [&](const Op& op) { appendPieces(substituteText(table, op.text), out); },
          [&](const StringOp& op) { out.push_back(StringOp{substituteText(table, op.text)}); },
          // The tokenizer never records one in a body; it is substituted
          // as the text it stands for.
          [&](const OpCombined& op) { appendPieces(substituteText(table, argumentText(op)), out); },
      },
      operand);
}

std::optional<std::string> substituteOptional(const std::vector<Binding>& table,
                                              const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  return substituteText(table, *text);
}

} // namespace

void showsPrec(std::string& out, int prec, const Macro& macro) {
  showRecord(out, prec, "Macro", field("macName", macro.macName), field("macPos", macro.macPos),
             field("macParams", macro.macParams), field("macBody", macro.macBody));
}

std::string argumentText(const Operand& argument) {
  return std::visit(overloaded{
                        [](const Op& op) { return op.text; },
                        [](const StringOp& op) { return op.text; },
                        [](const OpCombined& op) { return show(Operand{op}); },
                    },
                    argument);
}

std::expected<std::vector<TokenizedLine>, std::string>
substMacroBody(const PositionStack& positions, const Macro& macro,
               const std::vector<Operand>& arguments) {
  if (arguments.size() != macro.macParams.size())
    return std::unexpected(std::string("incorrect number of arguments to macro"));
  const std::vector<Binding> table = bindingTable(macro.macParams, arguments);
  std::vector<TokenizedLine> lines;
  lines.reserve(macro.macBody.size());
  for (const TokenizedLine& line : macro.macBody) {
    if (!line.lineResult) {
      lines.push_back(line);
      continue;
    }
    const LineTokens& tokens = *line.lineResult;
    std::vector<Operand> operands;
    operands.reserve(tokens.lineOperands.size());
    for (const Operand& operand : tokens.lineOperands)
      substituteOperand(table, operand, operands);
    // Built where it stays: a line made first would be moved in once more.
    lines.emplace_back(positions, LineTokens{substituteOptional(table, tokens.lineLabel),
                                             substituteOptional(table, tokens.lineMnemonic),
                                             std::move(operands)});
  }
  return lines;
}

} // namespace vornale::translator::assembler
