#pragma once
// Conversion between a signed integer type and the unsigned type of the
// same width: the same bits read in two's complement.

#include <concepts>
#include <type_traits>

namespace vornale::common {

template <std::signed_integral S> constexpr std::make_unsigned_t<S> toUnsigned(S value) {
  return static_cast<std::make_unsigned_t<S>>(value);
}

template <std::unsigned_integral U> constexpr std::make_signed_t<U> toSigned(U value) {
  return static_cast<std::make_signed_t<U>>(value);
}

} // namespace vornale::common
