/*
 * Writes a float or double as text in two steps: one template extracts the shortest digits and a
 * decimal exponent, the other settles NaN, sign, infinity and zero first and then places the
 * point.
 */
#include "common/floating_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>

namespace vornale::common {

namespace {

// The shortest digits d1...dk and the exponent e of a positive finite value
// 0.d1...dk * 10^e, taken at the value's own precision.
template <typename F> std::pair<std::string, int> shortestDigits(F magnitude) {
  // The longest scientific text of a double ("d.dddddddddddddddde-308")
  // takes 24 characters.
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  // "d.ddde+XX" or "de-XX"
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const auto e = text.find('e');
  std::string digits(1, text[0]);
  if (e > 1)
    digits += text.substr(2, e - 2);
  std::string_view exponentText = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus, so the plus has to go first.
  if (exponentText.front() == '+')
    exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // The scientific text has one digit before its point, the result has none: 1.23e-02 gives the
  // digits 123 and the exponent -1.
  return {digits, exponent + 1};
}

template <typename F> std::string floatingTextOf(F value) {
  if (std::isnan(value))
    return "NaN";
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss.
  std::string out = std::signbit(value) ? "-" : "";
  if (std::isinf(value))
    return out + "Infinity";
  if (value == 0)
    return out + "0.0";
  const auto [digits, e] = shortestDigits(std::fabs(value));
  if (e >= 0 && e <= 7) {
    const auto whole = std::min(digits.size(), static_cast<std::size_t>(e));
    std::string before = digits.substr(0, whole);
    // Pads when the digits end before the point: 100.0 has the digit 1 and e = 3, so two zeros
    // follow. For 0.5, e is 0 and `before` stays empty.
    before.append(static_cast<std::size_t>(e) - whole, '0');
    const std::string after = digits.substr(whole);
    out += before.empty() ? "0" : before;
    out += '.';
    out += after.empty() ? "0" : after;
    return out;
  }
  out += digits[0];
  out += '.';
  out += digits.size() > 1 ? digits.substr(1) : "0";
  out += 'e';
  out += std::to_string(e - 1);
  return out;
}

} // namespace

std::string floatingText(float value) { return floatingTextOf(value); }
std::string floatingText(double value) { return floatingTextOf(value); }

} // namespace vornale::common
