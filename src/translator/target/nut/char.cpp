/*
 * Translates between calculator codes and Unicode by searching one small table in either
 * direction, and builds the name functions on that. Names are decoded from UTF-8, mapped one code
 * point at a time and encoded again, so a mapped character may change its length in bytes.
 */
#include "translator/target/nut/char.hpp"

#include "common/show.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "translator/target/nut/lcd.hpp"

#include <algorithm>

namespace vornale::translator::target::nut {

char32_t char41ToUnicode(char32_t code) {
  for (const auto& [calculator, unicode] : unicodeMapping)
    if (calculator == code)
      return unicode;
  return code;
}

// Not strictly an inverse: both Σ and ~ give 0x7E, as ~ is no character of the table and passes
// through.
char32_t unicodeToChar41(char32_t c) {
  for (const auto& [calculator, unicode] : unicodeMapping)
    if (unicode == c)
      return calculator;
  return c;
}

namespace {

std::string mapCharacters(std::string_view name, char32_t (*map)(char32_t)) {
  std::string out;
  for (const char32_t c : common::decodeUtf8(name))
    common::appendUtf8(out, map(c));
  return out;
}

} // namespace

std::string char41NameToUnicode(std::string_view name) {
  return mapCharacters(name, char41ToUnicode);
}

std::string unicodeNameToChar41(std::string_view name) {
  return mapCharacters(name, unicodeToChar41);
}

std::string quotedRpnName(std::string_view name) {
  std::string out = "\"";
  // Runs of other characters are escaped together, so that an escape
  // is never continued by the character after it.
  std::string run;
  for (const char32_t c : common::decodeUtf8(name)) {
    // A Σ already in the name is unchanged by the mapping, so it joins the run and is written as a
    // literal writes it; code 0x7E is written as a bare Σ.
    if (char41ToUnicode(c) == c) {
      common::appendUtf8(run, c);
      continue;
    }
    common::showStringLiteralBody(out, run);
    run.clear();
    common::appendUtf8(out, char41ToUnicode(c));
  }
  common::showStringLiteralBody(out, run);
  return out + "\"";
}

std::string shownRpnName(std::string_view name) {
  // An empty name passes this test and is shown as nothing, without quotes.
  if (std::ranges::all_of(common::decodeUtf8(name), common::isPrintable))
    return std::string(name);
  return quotedRpnName(name);
}

char32_t lcdToUnicode(std::int64_t code) { return char41ToUnicode(lcdToChar(code)); }

} // namespace vornale::translator::target::nut
