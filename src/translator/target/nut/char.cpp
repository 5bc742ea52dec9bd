#include "translator/target/nut/char.hpp"

#include "translator/target/nut/lcd.hpp"

namespace vornale::translator::target::nut {

char32_t char41ToUnicode(char32_t code) {
  for (const auto& [calculator, unicode] : unicodeMapping)
    if (calculator == code)
      return unicode;
  return code;
}

char32_t unicodeToChar41(char32_t c) {
  for (const auto& [calculator, unicode] : unicodeMapping)
    if (unicode == c)
      return calculator;
  return c;
}

char32_t lcdToUnicode(std::int64_t code) { return char41ToUnicode(lcdToChar(code)); }

} // namespace vornale::translator::target::nut
