#pragma once
// The enumeration kit: every closed enumeration of the toolchain specialises
// EnumInfo<T> with its type name and value names, and gets its ordinal,
// conversions, successor, predecessor, ranges and text form from here.
//
// Two kinds: a position-coded enumeration's integer code is the value's
// declaration position; an explicitly coded one (EnumInfo<T>::codes) gives
// each value a code of its own, rising with the declaration order, and fails
// with messages of another wording ("T.toEnum: Cannot match k").

#include "common/integer_steps.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vornale::common {

// A broken assumption in the program itself (such as converting an
// out-of-range ordinal to an enumeration). It is not a tool exception: the
// start-up does not report it as one.
class ProgramError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// Specialise with:
//   static constexpr std::string_view typeName = "SectionType";
//   static constexpr std::array<std::string_view, N> names = {"TEXT", ...};
// and optionally
//   static constexpr std::array<std::int64_t, N> codes = {1, 2, 4, ...};
//   static constexpr bool textForm = false;   // the type has no `show`
template <typename T> struct EnumInfo;

template <typename T>
concept Enumeration = std::is_enum_v<T> && requires {
  { EnumInfo<T>::typeName } -> std::convertible_to<std::string_view>;
  EnumInfo<T>::names.size();
};

template <typename T>
concept CodedEnumeration = Enumeration<T> && requires {
  EnumInfo<T>::codes.size();
};

template <Enumeration T> constexpr bool hasTextForm() {
  if constexpr (requires { EnumInfo<T>::textForm; })
    return EnumInfo<T>::textForm;
  else
    return true;
}

template <Enumeration T> constexpr std::int64_t enumCount() {
  return static_cast<std::int64_t>(EnumInfo<T>::names.size());
}

template <Enumeration T> constexpr std::int64_t ordinal(T v) {
  return static_cast<std::int64_t>(v);
}

template <Enumeration T> constexpr std::string_view enumName(T v) {
  return EnumInfo<T>::names[static_cast<std::size_t>(ordinal(v))];
}

namespace enum_detail {

template <CodedEnumeration T> constexpr bool codesRise() {
  const auto& codes = EnumInfo<T>::codes;
  if (codes.size() != EnumInfo<T>::names.size())
    return false;
  for (std::size_t i = 1; i < codes.size(); ++i)
    if (codes[i] <= codes[i - 1])
      return false;
  return true;
}

template <Enumeration T> std::string typeName() { return std::string(EnumInfo<T>::typeName); }

} // namespace enum_detail

// The value's integer code: its code of the table, or its position.
template <Enumeration T> constexpr std::int64_t fromEnum(T v) {
  if constexpr (CodedEnumeration<T>) {
    static_assert(enum_detail::codesRise<T>(), "one code per value, rising with the order");
    return EnumInfo<T>::codes[static_cast<std::size_t>(ordinal(v))];
  } else {
    return ordinal(v);
  }
}

template <Enumeration T> T toEnum(std::int64_t tag) {
  if constexpr (CodedEnumeration<T>) {
    static_assert(enum_detail::codesRise<T>(), "one code per value, rising with the order");
    const auto& codes = EnumInfo<T>::codes;
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == tag)
        return static_cast<T>(i);
    throw ProgramError(enum_detail::typeName<T>() + ".toEnum: Cannot match " + std::to_string(tag));
  } else {
    if (tag < 0 || tag >= enumCount<T>())
      throw ProgramError("toEnum{" + enum_detail::typeName<T>() + "}: tag (" + std::to_string(tag) +
                         ") is outside of enumeration's range (0," +
                         std::to_string(enumCount<T>() - 1) + ")");
    return static_cast<T>(tag);
  }
}

template <Enumeration T> T succ(T v) {
  if (ordinal(v) + 1 >= enumCount<T>()) {
    if constexpr (CodedEnumeration<T>)
      throw ProgramError(enum_detail::typeName<T>() + ".succ: " + std::string(enumName(v)) +
                         " has no successor");
    else
      throw ProgramError("succ{" + enum_detail::typeName<T>() +
                         "}: tried to take `succ' of last tag in enumeration");
  }
  return static_cast<T>(ordinal(v) + 1);
}

template <Enumeration T> T pred(T v) {
  if (ordinal(v) == 0) {
    if constexpr (CodedEnumeration<T>)
      throw ProgramError(enum_detail::typeName<T>() + ".pred: " + std::string(enumName(v)) +
                         " has no predecessor");
    else
      throw ProgramError("pred{" + enum_detail::typeName<T>() +
                         "}: tried to take `pred' of first tag in enumeration");
  }
  return static_cast<T>(ordinal(v) - 1);
}

template <Enumeration T> constexpr T firstValue() { return static_cast<T>(0); }
template <Enumeration T> constexpr T lastValue() { return static_cast<T>(enumCount<T>() - 1); }

// The values from `from` to `to` stepping by `step` (which is not zero),
// both ends included when reached.
template <Enumeration T>
std::vector<T> enumStepping(std::int64_t from, std::int64_t step, std::int64_t to) {
  std::vector<T> out;
  for (std::int64_t i = from; step > 0 ? i <= to : i >= to; i += step)
    out.push_back(static_cast<T>(i));
  return out;
}

// [k ..]
template <Enumeration T> std::vector<T> enumFrom(T k) {
  return enumStepping<T>(ordinal(k), 1, enumCount<T>() - 1);
}

// [k .. m]
template <Enumeration T> std::vector<T> enumFromTo(T k, T m) {
  return enumStepping<T>(ordinal(k), 1, ordinal(m));
}

namespace enum_detail {

[[noreturn]] inline void zeroStep(std::string_view operation, std::string_view typeName) {
  throw ProgramError(std::string(operation) + "{" + std::string(typeName) + "}: the step is zero");
}

// The codes from, from + step, ... not beyond `to` (step not zero), each
// turned into a value by toEnum when its element is read: a code that names
// no value fails there, after the elements before it.
template <CodedEnumeration T>
auto codeSteps(std::int64_t from, std::int64_t step, std::int64_t to) {
  return integerSteps(from, step, to) | std::views::transform(toEnum<T>);
}

} // namespace enum_detail

// [k, j ..]: up to the last value when j is not before k, otherwise down to
// the first. Equal k and j would repeat forever, which no caller wants.
// An explicitly coded enumeration steps over the codes, up to the largest or
// down to the smallest machine integer, converting each code when its
// element is read (a lazy view).
template <Enumeration T> auto enumFromThen(T k, T j) {
  const std::int64_t step = fromEnum(j) - fromEnum(k);
  if (step == 0)
    enum_detail::zeroStep("enumFromThen", EnumInfo<T>::typeName);
  if constexpr (CodedEnumeration<T>)
    return enum_detail::codeSteps<T>(fromEnum(k), step,
                                     step > 0 ? std::numeric_limits<std::int64_t>::max()
                                              : std::numeric_limits<std::int64_t>::min());
  else
    return enumStepping<T>(ordinal(k), step, step > 0 ? enumCount<T>() - 1 : 0);
}

// [k, j .. m]; for an explicitly coded enumeration over the codes, bounded
// by m's code, as a lazy view.
template <Enumeration T> auto enumFromThenTo(T k, T j, T m) {
  const std::int64_t step = fromEnum(j) - fromEnum(k);
  if (step == 0)
    enum_detail::zeroStep("enumFromThenTo", EnumInfo<T>::typeName);
  if constexpr (CodedEnumeration<T>)
    return enum_detail::codeSteps<T>(fromEnum(k), step, fromEnum(m));
  else
    return enumStepping<T>(ordinal(k), step, ordinal(m));
}

// Every value in declaration order.
template <Enumeration T> std::vector<T> allValues() { return enumFrom(firstValue<T>()); }

} // namespace vornale::common
