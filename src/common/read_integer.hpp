#pragma once
// The integer syntax of the toolchain's read-back text forms (positions in
// list files, numbers in XML descriptions): optional white space, an
// optional "-" (white space may follow it), then decimal digits, or "0x" or
// "0X" and hexadecimal digits, or "0o" or "0O" and octal digits. No "+",
// fraction or exponent; a letter, digit, "_" or "'" right after the digits
// makes the token no number. The value must fit 64 bits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vornale::common {

bool isAsciiSpace(char c);

// The value of a hexadecimal digit (0-9, a-f, A-F); 99, past every base,
// for any other character.
int digitValue(char c);

// The number token at `at`, moving `at` past it; nothing when there is none.
std::optional<std::int64_t> readIntegerAt(std::string_view text, std::size_t& at);

// The whole text as one number, which may be enclosed in any number of
// parentheses (with white space inside them); nothing may follow the number
// or the last parenthesis, not even white space.
std::optional<std::int64_t> readInteger(std::string_view text);

} // namespace vornale::common
