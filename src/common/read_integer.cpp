/*
 * Reads integers through a position that moves only when a read succeeds. readInteger peels off
 * parentheses by recursion, leaves the number itself to readIntegerAt, and then requires that the
 * position has reached the end of the text.
 */
#include "common/read_integer.hpp"

#include "common/integer.hpp"

#include <string>

namespace vornale::common {

namespace {

bool isDigitByte(char c) { return c >= '0' && c <= '9'; }

bool isTokenChar(char c) {
  return isDigitByte(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '\'';
}

void skipSpace(std::string_view text, std::size_t& at) {
  while (at < text.size() && isAsciiSpace(text[at]))
    ++at;
}

// A number, or "(" number ")" nested to any depth.
std::optional<std::int64_t> parenthesised(std::string_view text, std::size_t& at) {
  // A copy, so that a missing ")" leaves `at` where it was.
  std::size_t i = at;
  skipSpace(text, i);
  if (i >= text.size() || text[i] != '(')
    return readIntegerAt(text, at);
  ++i;
  // One call per "(", each taking its own ")" afterwards. In "( 5 )" the inner call stops behind
  // the 5, and `at` ends at 5, the length of the text.
  const auto value = parenthesised(text, i);
  if (!value)
    return std::nullopt;
  skipSpace(text, i);
  if (i >= text.size() || text[i] != ')')
    return std::nullopt;
  at = i + 1;
  return value;
}

} // namespace

int digitValue(char c) {
  if (isDigitByte(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return 99;
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::optional<std::int64_t> readIntegerAt(std::string_view text, std::size_t& at) {
  std::size_t i = at;
  skipSpace(text, i);
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) {
    ++i;
    skipSpace(text, i);
  }
  int base = 10;
  // skipSpace never passes the end, so `i` is at most the size and substr cannot throw.
  const std::string_view prefix = text.substr(i, 2);
  if (prefix == "0x" || prefix == "0X")
    base = 16;
  else if (prefix == "0o" || prefix == "0O")
    base = 8;
  const std::size_t start = base == 10 ? i : i + 2;
  std::size_t end = start;
  while (end < text.size() && digitValue(text[end]) < base)
    ++end;
  // "0x" alone has no digits; "0o18" stops at the 8, a token character, and is refused rather than
  // read as 1.
  if (end == start || (end < text.size() && isTokenChar(text[end])))
    return std::nullopt;
  // The sign is applied before narrowing: the magnitude of the least 64-bit value,
  // 9223372036854775808, is one more than the greatest.
  const Integer magnitude(std::string(text.substr(start, end - start)), base);
  const auto value = toInt64(negative ? Integer(-magnitude) : magnitude);
  if (value)
    at = end;
  return value;
}

std::optional<std::int64_t> readInteger(std::string_view text) {
  std::size_t at = 0;
  const auto value = parenthesised(text, at);
  if (!value || at != text.size())
    return std::nullopt;
  return value;
}

} // namespace vornale::common
