/*
 * Turns a parse error into the text a user reads. Each item is first rendered on its own, then the
 * texts of a set are sorted, stripped of repeats and joined into one phrase, and the phrases and
 * messages become lines under an optional position line. The functions share no mutable state, and
 * the only order that matters is that rendering comes before sorting.
 */
#include "common/parse/error.hpp"

#include "common/overloaded.hpp"
#include "common/utf8.hpp"

#include <array>
#include <string_view>

namespace vornale::common::parse {

// The header declares these two instantiations extern, so other sources rely on the definitions
// emitted here; without them their calls to the out-of-class members would not link.
template class FlatSet<ErrorItem>;
template class FlatSet<std::string>;

namespace {

// Indexed directly by character code, so the order of entries must stay as it is: entry 9 is "tab"
// and entry 32 is "space".
constexpr std::array<std::string_view, 33> controlNames = {
    "null (control character)",
    "start of heading (control character)",
    "start of text (control character)",
    "end of text (control character)",
    "end of transmission (control character)",
    "enquiry (control character)",
    "acknowledge (control character)",
    "bell (control character)",
    "backspace",
    "tab",
    "newline",
    "vertical tab",
    "form feed (control character)",
    "carriage return",
    "shift out (control character)",
    "shift in (control character)",
    "data link escape (control character)",
    "device control one (control character)",
    "device control two (control character)",
    "device control three (control character)",
    "device control four (control character)",
    "negative acknowledge (control character)",
    "synchronous idle (control character)",
    "end of transmission block (control character)",
    "cancel (control character)",
    "end of medium (control character)",
    "substitute (control character)",
    "escape (control character)",
    "file separator (control character)",
    "group separator (control character)",
    "record separator (control character)",
    "unit separator (control character)",
    "space",
};

std::string charText(char32_t c) {
  if (c < controlNames.size())
    return std::string(controlNames[c]);
  if (c == 127)
    return "delete (control character)";
  if (c == 160)
    return "non-breaking space";
  std::string out = "'";
  appendUtf8(out, c);
  out += '\'';
  return out;
}

std::string tokensText(const std::u32string& chars) {
  if (chars.size() == 1)
    return charText(chars[0]);
  // Only the exact pair gets this name; a lone carriage return or line feed has already gone
  // through charText.
  if (chars == U"\r\n")
    return "crlf newline";
  return '"' + encodeUtf8(chars) + '"';
}

} // namespace

std::string errorItemText(const ErrorItem& item) {
  // std::visit needs one return type from all the lambdas, hence the explicit std::string for the
  // end of input.
  return std::visit(overloaded{[](const Tokens& t) { return tokensText(t.chars); },
                               [](const Label& l) { return l.text; },
                               [](const EndOfInput&) { return std::string("end of input"); }},
                    item);
}

std::vector<std::string> errorItemTexts(const ItemSet& items, ItemRendering render) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const ErrorItem& item : items)
    texts.push_back(render(item));
  // The set is ordered by item, not by text, and distinct items can render alike, such as a tab
  // character and a label "tab"; unique drops only neighbours, so the sort must come first.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

std::string orList(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // With three texts, index 1 gets ", " and index 2 gets ", or "; with two, index 1 is already
    // the last and gets " or ".
    if (i > 0 && i + 1 < texts.size())
      out += ", ";
    else if (i > 0)
      out += texts.size() > 2 ? ", or " : " or ";
    out += texts[i];
  }
  return out;
}

std::string sourcePosText(const SourcePos& pos) {
  std::string out;
  if (!pos.sourceName.empty())
    out = pos.sourceName + ':';
  out += std::to_string(pos.line) + ':' + std::to_string(pos.column);
  return out;
}

std::string errorTextMultiLine(const ParseError& error) {
  if (error.unexpected.empty() && error.expected.empty() && error.custom.empty())
    return "unknown parse error\n";
  std::string out;
  if (!error.unexpected.empty())
    out += "unexpected " + orList(errorItemTexts(error.unexpected)) + '\n';
  if (!error.expected.empty())
    out += "expecting " + orList(errorItemTexts(error.expected)) + '\n';
  // Messages come out in the set's sorted order, not the order they were raised.
  for (const std::string& message : error.custom)
    out += message + '\n';
  return out;
}

std::string errorTextMultiLinePos(const ParseError& error) {
  return sourcePosText(error.pos) + ":\n" + errorTextMultiLine(error);
}

} // namespace vornale::common::parse
