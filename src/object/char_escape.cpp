#include "object/char_escape.hpp"

namespace vornale::translator {

const std::map<char32_t, char32_t>& escapeMap() {
  static const std::map<char32_t, char32_t> map = [] {
    std::map<char32_t, char32_t> m;
    for (const auto& [code, letter] : ctrlCharList)
      m.emplace(letter, static_cast<char32_t>(code));
    return m;
  }();
  return map;
}

std::string expandControlSequence(std::string_view text) {
  // Escape letters and their characters are ASCII, so the text can be
  // scanned byte by byte whatever UTF-8 it holds.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == ' ') {
      out += ' ';
      ++i;
    } else if (const auto it = escapeMap().find(static_cast<unsigned char>(next));
               it != escapeMap().end()) {
      out += static_cast<char>(it->second);
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace vornale::translator
