// The text of operands and alpha texts.

#include "common/overloaded.hpp"
#include "common/utf8.hpp"
#include "object/char_escape.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/rpn/instruction.hpp"

#include <algorithm>
#include <ranges>

namespace vornale::translator::target::nut::rpn {

namespace {

bool isPrintable(std::uint8_t code) { return code >= 0x20 && code <= 0x7A; }

// A code of the calculator's own characters (Σ, ≠, ├ ...), which the RPN
// source writes as those characters.
bool isCalculatorGlyph(std::uint8_t code) { return char41ToUnicode(code) != code; }

// A quotable byte as the quoted form writes it: a calculator glyph as its
// character (μ and ⊀ too, whose codes are also those of form feed and
// carriage return), the quote and the keys of ctrlMap (the backslash among
// them) as backslash escapes that the RPN source reader decodes, so that
// the text reads back as the same bytes.
void appendQuotedByte(std::string& out, std::uint8_t code) {
  if (isCalculatorGlyph(code)) {
    common::appendUtf8(out, char41ToUnicode(code));
    return;
  }
  if (code == '"') {
    out += "\\\"";
    return;
  }
  if (const auto escape = ctrlMap().find(code); escape != ctrlMap().end()) {
    out += '\\';
    out += static_cast<char>(escape->second);
    return;
  }
  out += static_cast<char>(code);
}

std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes)
    appendQuotedByte(out, static_cast<std::uint8_t>(c));
  out += '"';
  return out;
}

bool allQuotable(std::string_view bytes) {
  return std::ranges::none_of(bytes, [](char c) {
    const auto code = static_cast<std::uint8_t>(c);
    return nonAscii(code) && !isCalculatorGlyph(code);
  });
}

} // namespace

std::string byteList(const Bytes& text) {
  std::string out = "[";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(static_cast<std::uint8_t>(text[i]));
  }
  out += ']';
  return out;
}

const std::map<char32_t, char32_t>& ctrlMap() {
  static const std::map<char32_t, char32_t> map = [] {
    std::map<char32_t, char32_t> m{{U'\\', U'\\'}};
    for (const CtrlChar& c : ctrlCharList)
      m.emplace(static_cast<char32_t>(c.code), c.letter);
    return m;
  }();
  return map;
}

bool nonAscii(std::uint8_t code) { return !isPrintable(code) && !ctrlMap().contains(code); }

std::string operand(std::uint8_t n) {
  const auto named = std::ranges::find(registerOperands, static_cast<int>(n), &CodeName::code);
  if (named != registerOperands.end())
    return std::string(named->name);
  if (n < 10)
    return "0" + std::to_string(n);
  return std::to_string(n);
}

std::string alphaText(const Bytes& text) {
  if (!text.empty() && static_cast<std::uint8_t>(text.front()) == 0x7F) {
    const std::string_view rest = std::string_view(text).substr(1);
    return allQuotable(rest) ? ">" + quoted(rest) : byteList(text);
  }
  return labelText(text);
}

std::string labelText(const Bytes& name) {
  return allQuotable(name) ? quoted(name) : byteList(name);
}

void showsPrec(std::string& out, int, const RpnOperand& op) {
  std::visit(common::overloaded{
                 [&](const OpNumeric& o) { out += operand(o.value); },
                 [&](const OpAlpha& o) { out += labelText(o.text); },
                 [&](const OpIndirect& o) { out += "IND " + operand(o.value); },
                 [&](const OpNumericDisp& o) { out += operand(o.label); },
                 [&](const OpXROM& o) {
                   if (o.name)
                     out += o.name->first;
                   else
                     out += std::to_string(o.number.first) + "," + std::to_string(o.number.second);
                 },
                 [&](const OpXROMLocal& o) {
                   common::internalError("show RpnOperand: the local XROM function " + o.name +
                                         " has no operand text");
                 },
             },
             op.alternative());
}

} // namespace vornale::translator::target::nut::rpn
