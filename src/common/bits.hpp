#pragma once
// Fixed-width shifts and divisions with the results the toolchain defines
// where C++ leaves them undefined: shifts by 64 or more positions, negative
// shift counts, and division rounded towards minus infinity.

#include <cstdint>

namespace vornale::common {

// Shifts by 64 or more give 0; a negative count shifts the other way (so
// a count of -64 or less gives 0 too).
constexpr std::uint64_t shiftLeft(std::uint64_t v, std::int64_t n) {
  if (n >= 64 || n <= -64)
    return 0;
  return n < 0 ? v >> -n : v << n;
}
constexpr std::uint64_t shiftRightLogical(std::uint64_t v, std::int64_t n) {
  if (n >= 64 || n <= -64)
    return 0;
  return n < 0 ? v << -n : v >> n;
}

// Signed shifts: left as on the two's-complement bits; the right shift is
// arithmetic, and by 64 or more gives 0 or, for a negative value, -1. A
// negative count shifts the other way.
constexpr std::int64_t shiftRightArithmetic(std::int64_t v, std::int64_t n) {
  if (n >= 64)
    return v < 0 ? -1 : 0;
  if (n < 0)
    return n <= -64 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << -n);
  return v >> n;
}
constexpr std::int64_t shiftLeftSigned(std::int64_t v, std::int64_t n) {
  if (n < 0)
    return n <= -64 ? (v < 0 ? -1 : 0) : v >> -n;
  return static_cast<std::int64_t>(shiftLeft(static_cast<std::uint64_t>(v), n));
}

// Rotations within 64 bits; the count is taken modulo 64.
constexpr std::uint64_t rotateLeft(std::uint64_t v, std::int64_t n) {
  const unsigned k = static_cast<unsigned>(((n % 64) + 64) % 64);
  return k == 0 ? v : (v << k) | (v >> (64 - k));
}
constexpr std::uint64_t rotateRight(std::uint64_t v, std::int64_t n) {
  return rotateLeft(v, -(n % 64));
}

// Division rounded towards minus infinity and the matching remainder, whose
// sign follows the divisor. The divisor must not be zero, and the most
// negative value divided by -1 wraps to itself (remainder 0).
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  if (b == -1)
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  if (b == -1)
    return 0;
  const std::int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

} // namespace vornale::common
