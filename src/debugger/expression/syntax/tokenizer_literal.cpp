// The literal scanner of the expression tokenizer: integers in four radixes
// with their C suffixes, and decimal floating literals. It never fails: a
// character that cannot continue a literal ends it and stays in the rest.
// Every digit class is ASCII, so the scanner works on the bytes of the UTF-8
// text directly.

#include "common/coercion.hpp"
#include "common/unicode.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace vornale::debugger::expression {

namespace {

char32_t byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

bool digitAt(std::string_view text, std::size_t i) {
  return i < text.size() && common::isAsciiDigit(byteAt(text, i));
}

// The end of the run of decimal digits from `i`.
std::size_t decimalRunEnd(std::string_view text, std::size_t i) {
  while (digitAt(text, i))
    ++i;
  return i;
}

// Nothing once the value passes the largest 64-bit unsigned number.
template <typename DigitOf>
std::optional<std::int64_t> radixValue(std::uint64_t radix, std::string_view digits,
                                       DigitOf digitOf) {
  constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t accumulated = 0;
  for (const char c : digits) {
    const std::uint64_t digit = digitOf(c);
    if (accumulated > (largest - digit) / radix)
      return std::nullopt;
    accumulated = accumulated * radix + digit;
  }
  return common::toSigned(accumulated);
}

std::uint64_t fromZero(char c) { return static_cast<std::uint64_t>(c - '0'); }

// Whether a value outside the range of doubles is too large rather than too
// small: the decimal exponent of its first non-zero digit is positive. Long
// exponents saturate, since only the sign of the sum matters.
bool beyondLargest(std::string_view mantissa, std::string_view exponent) {
  constexpr std::int64_t saturation = std::int64_t{1} << 60;
  std::int64_t exponentValue = 0;
  bool negative = false;
  for (const char c : exponent) {
    if (c == '-')
      negative = true;
    else if (c != '+' && exponentValue < saturation)
      exponentValue = exponentValue * 10 + static_cast<std::int64_t>(fromZero(c));
  }
  if (negative)
    exponentValue = -exponentValue;
  const auto point = mantissa.find('.');
  const auto integerDigits = static_cast<std::int64_t>(std::min(point, mantissa.size()));
  std::int64_t place = integerDigits;
  for (const char c : mantissa) {
    if (c == '.')
      continue;
    --place;
    if (c != '0')
      return exponentValue + place > 0;
  }
  return false;
}

// The double nearest to the decimal text, ties to even; +inf beyond the
// largest double, +0 below the smallest subnormal.
double decimalToDouble(std::string_view mantissa, std::string_view exponent) {
  const std::string_view reading(mantissa.data(), mantissa.size() + exponent.size());
  double value = 0;
  const auto error = std::from_chars(reading.data(), reading.data() + reading.size(), value,
                                     std::chars_format::general)
                         .ec;
  if (error == std::errc::result_out_of_range)
    return beyondLargest(mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  return value;
}

// Digits, an optional "." with digits, an optional exponent letter with an
// optional sign and digits; a "." or an exponent letter without its digits
// stays in the rest. Then "f" makes a float, "l" a long double.
std::pair<LiteralTerm, std::string_view> scanFloating(std::string_view text) {
  std::size_t end = decimalRunEnd(text, 0);
  if (end < text.size() && text[end] == '.' && digitAt(text, end + 1))
    end = decimalRunEnd(text, end + 1);
  const std::size_t mantissaEnd = end;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t digits = end + 1;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
      ++digits;
    if (digitAt(text, digits))
      end = decimalRunEnd(text, digits);
  }
  const double value =
      decimalToDouble(text.substr(0, mantissaEnd), text.substr(mantissaEnd, end - mantissaEnd));
  const std::string_view rest = text.substr(end);
  if (rest.starts_with('f') || rest.starts_with('F'))
    return {TermLitFloat{static_cast<float>(value)}, rest.substr(1)};
  if (rest.starts_with('l') || rest.starts_with('L'))
    return {TermLitDouble{true, value}, rest.substr(1)};
  return {TermLitDouble{false, value}, rest};
}

bool isUnsignedLetter(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == 'u' || text[i] == 'U');
}

bool isLengthLetter(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == 'l' || text[i] == 'L');
}

} // namespace

std::optional<std::int64_t> binaryValue(std::string_view digits) {
  return radixValue(2, digits, fromZero);
}

std::optional<std::int64_t> octalValue(std::string_view digits) {
  return radixValue(8, digits, fromZero);
}

std::optional<std::int64_t> decimalValue(std::string_view digits) {
  return radixValue(10, digits, fromZero);
}

std::optional<std::int64_t> hexValue(std::string_view digits) {
  return radixValue(16, digits, [](char c) -> std::uint64_t {
    if (c >= '0' && c <= '9')
      return fromZero(c);
    if (c >= 'A' && c <= 'F')
      return static_cast<std::uint64_t>(c - 'A' + 10);
    return static_cast<std::uint64_t>(c - 'a' + 10);
  });
}

std::optional<std::pair<LiteralTerm, std::string_view>> scanNumber(bool fractionAllowed,
                                                                   DigitClass digitClass,
                                                                   DigitValue digitValue,
                                                                   std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && digitClass(byteAt(text, end)))
    ++end;
  if (end == 0)
    return std::nullopt;
  const std::string_view rest = text.substr(end);
  if (fractionAllowed && (rest.starts_with('.') || rest.starts_with('e') || rest.starts_with('E')))
    return scanFloating(text);
  const std::optional<std::int64_t> value = digitValue(text.substr(0, end));
  TermLitInt literal{std::nullopt, value.value_or(0)};
  literal.tooLarge = !value;
  return std::pair{LiteralTerm{literal}, rest};
}

std::pair<IntegerSuffix, std::string_view> scanIntegerSuffix(std::string_view text) {
  IntegerSuffix suffix;
  std::size_t end = 0;
  if (isUnsignedLetter(text, 0)) {
    suffix._unsigned = true;
    end = 1;
    if (isLengthLetter(text, 1) && isLengthLetter(text, 2)) {
      suffix._size = 64;
      end = 3;
    } else if (isLengthLetter(text, 1)) {
      suffix._size = 32;
      end = 2;
    }
  } else if (isLengthLetter(text, 0)) {
    const bool longLong = isLengthLetter(text, 1);
    suffix._size = longLong ? 64 : 32;
    end = longLong ? 2 : 1;
    if (isUnsignedLetter(text, end)) {
      suffix._unsigned = true;
      ++end;
    }
  }
  return {suffix, text.substr(end)};
}

} // namespace vornale::debugger::expression
