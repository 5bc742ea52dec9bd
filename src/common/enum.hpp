#pragma once
// The enumeration kit: every closed enumeration of the toolchain specialises
// EnumInfo<T> with its type name and value names, and gets its ordinal,
// conversions, successor, predecessor, ranges and text form from here.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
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
template <typename T> struct EnumInfo;

template <typename T>
concept Enumeration = std::is_enum_v<T> && requires {
  { EnumInfo<T>::typeName } -> std::convertible_to<std::string_view>;
  EnumInfo<T>::names.size();
};

template <Enumeration T> constexpr std::int64_t enumCount() {
  return static_cast<std::int64_t>(EnumInfo<T>::names.size());
}

template <Enumeration T> constexpr std::int64_t ordinal(T v) {
  return static_cast<std::int64_t>(v);
}

template <Enumeration T> constexpr std::string_view enumName(T v) {
  return EnumInfo<T>::names[static_cast<std::size_t>(ordinal(v))];
}

template <Enumeration T> T toEnum(std::int64_t tag) {
  if (tag < 0 || tag >= enumCount<T>())
    throw ProgramError("toEnum{" + std::string(EnumInfo<T>::typeName) + "}: tag (" +
                       std::to_string(tag) + ") is outside of enumeration's range (0," +
                       std::to_string(enumCount<T>() - 1) + ")");
  return static_cast<T>(tag);
}

template <Enumeration T> T succ(T v) {
  if (ordinal(v) + 1 >= enumCount<T>())
    throw ProgramError("succ{" + std::string(EnumInfo<T>::typeName) +
                       "}: tried to take `succ' of last tag in enumeration");
  return static_cast<T>(ordinal(v) + 1);
}

template <Enumeration T> T pred(T v) {
  if (ordinal(v) == 0)
    throw ProgramError("pred{" + std::string(EnumInfo<T>::typeName) +
                       "}: tried to take `pred' of first tag in enumeration");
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

// [k, j ..]: up to the last value when j is not before k, otherwise down to
// the first. Equal k and j would repeat forever, which no caller wants.
template <Enumeration T> std::vector<T> enumFromThen(T k, T j) {
  const std::int64_t step = ordinal(j) - ordinal(k);
  if (step == 0)
    throw ProgramError("enumFromThen{" + std::string(EnumInfo<T>::typeName) +
                       "}: the step is zero");
  return enumStepping<T>(ordinal(k), step, step > 0 ? enumCount<T>() - 1 : 0);
}

// [k, j .. m]
template <Enumeration T> std::vector<T> enumFromThenTo(T k, T j, T m) {
  const std::int64_t step = ordinal(j) - ordinal(k);
  if (step == 0)
    throw ProgramError("enumFromThenTo{" + std::string(EnumInfo<T>::typeName) +
                       "}: the step is zero");
  return enumStepping<T>(ordinal(k), step, ordinal(m));
}

// Every value in declaration order.
template <Enumeration T> std::vector<T> allValues() { return enumFrom(firstValue<T>()); }

} // namespace vornale::common
