#pragma once
// Arbitrary-precision integers: the values of integer literals before a
// caller narrows them, and everything else that must not overflow.

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::common {

using Integer = mpz_class;

Integer integerFromInt64(std::int64_t v);
Integer integerFromUint64(std::uint64_t v);

// The low 64 bits in two's complement, whatever the size of the value.
std::uint64_t lowUint64(const Integer& v);
inline std::int64_t lowInt64(const Integer& v) { return static_cast<std::int64_t>(lowUint64(v)); }

// The value when it fits the type, nothing otherwise.
std::optional<std::int64_t> toInt64(const Integer& v);
std::optional<std::uint64_t> toUint64(const Integer& v);

std::string integerText(const Integer& v, int base = 10);

// The value of a text of digits of the base (2 to 16; letters in either
// case), which holds nothing else; the empty text is 0. Converted as a whole,
// in time close to linear in the length, not digit by digit.
Integer integerFromDigits(std::string_view digits, int base);

// Floor division and its remainder (the sign of the remainder follows the
// divisor); the divisor must not be zero.
Integer floorDiv(const Integer& a, const Integer& b);
Integer floorMod(const Integer& a, const Integer& b);

} // namespace vornale::common
