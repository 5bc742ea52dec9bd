#pragma once
// Types that wrap one signed 64-bit integer and enumerate as it does: the
// successor and predecessor step by one, the ranges step like integer ranges
// up or down to their bound. A type takes part by specialising
// SteppedInteger<T> with its type name and its integer field.
//
// The successor of the largest and the predecessor of the smallest value are
// internal errors instead of an overflow.

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/integer_steps.hpp"

#include <cstdint>
#include <limits>
#include <ranges>
#include <string>
#include <string_view>

namespace vornale::common {

// Specialise with:
//   static constexpr std::string_view typeName = "VarIdent";
//   static constexpr auto number = &VarIdent::varKey;
template <typename T> struct SteppedInteger;

template <typename T>
concept Stepped = requires {
  SteppedInteger<T>::number;
};

namespace stepped_detail {

// The internal error of a step beyond the 64-bit range.
[[noreturn]] inline void outOfRange(std::string_view operation, std::string_view typeName,
                                    std::string_view what) {
  internalError(std::string(operation) + "{" + std::string(typeName) + "}: " + std::string(what));
}

inline constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

template <Stepped T> constexpr std::int64_t numberOf(const T& v) {
  return v.*SteppedInteger<T>::number;
}

template <Stepped T> T ofNumber(std::int64_t n) {
  T v{};
  v.*SteppedInteger<T>::number = n;
  return v;
}

// The step from a to a2; zero and a step beyond the 64-bit range fail.
template <Stepped T> std::int64_t stepBetween(const T& a, const T& a2, std::string_view operation) {
  std::int64_t step = 0;
  if (__builtin_sub_overflow(numberOf(a2), numberOf(a), &step))
    outOfRange(operation, SteppedInteger<T>::typeName, "the step does not fit in 64 bits");
  if (step == 0)
    enum_detail::zeroStep(operation, SteppedInteger<T>::typeName);
  return step;
}

template <Stepped T> auto steps(std::int64_t from, std::int64_t step, std::int64_t to) {
  return integerSteps(from, step, to) | std::views::transform(ofNumber<T>);
}

} // namespace stepped_detail

template <Stepped T> constexpr std::int64_t fromEnum(const T& v) {
  return stepped_detail::numberOf(v);
}
template <Stepped T> T toStepped(std::int64_t n) { return stepped_detail::ofNumber<T>(n); }

template <Stepped T> T succ(const T& v) {
  if (stepped_detail::numberOf(v) == stepped_detail::largest)
    stepped_detail::outOfRange("succ", SteppedInteger<T>::typeName,
                               "the largest value has no successor");
  return stepped_detail::ofNumber<T>(stepped_detail::numberOf(v) + 1);
}
template <Stepped T> T pred(const T& v) {
  if (stepped_detail::numberOf(v) == stepped_detail::smallest)
    stepped_detail::outOfRange("pred", SteppedInteger<T>::typeName,
                               "the smallest value has no predecessor");
  return stepped_detail::ofNumber<T>(stepped_detail::numberOf(v) - 1);
}

// [a ..], [a .. b], [a, a2 ..] and [a, a2 .. b] as lazy views; the open
// ranges end at the largest or, stepping down, the smallest value.
template <Stepped T> auto enumFrom(const T& a) {
  return stepped_detail::steps<T>(stepped_detail::numberOf(a), 1, stepped_detail::largest);
}
template <Stepped T> auto enumFromTo(const T& a, const T& b) {
  return stepped_detail::steps<T>(stepped_detail::numberOf(a), 1, stepped_detail::numberOf(b));
}
template <Stepped T> auto enumFromThen(const T& a, const T& a2) {
  const std::int64_t step = stepped_detail::stepBetween(a, a2, "enumFromThen");
  return stepped_detail::steps<T>(stepped_detail::numberOf(a), step,
                                  step > 0 ? stepped_detail::largest : stepped_detail::smallest);
}
template <Stepped T> auto enumFromThenTo(const T& a, const T& a2, const T& b) {
  return stepped_detail::steps<T>(stepped_detail::numberOf(a),
                                  stepped_detail::stepBetween(a, a2, "enumFromThenTo"),
                                  stepped_detail::numberOf(b));
}

} // namespace vornale::common
