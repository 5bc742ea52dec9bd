#pragma once
// The DWARF code enumerations (tags, attributes, forms, languages, unit and
// content types, and the small attribute-value enumerations): one constant
// code table per enumeration, and the conversions between values and codes
// built from it.
//
// An enumeration is described by an info struct:
//   enum Name : std::uint8_t { ...every value in declaration order... };
//   static constexpr std::string_view typeName;
//   static constexpr Name unknown;       // the value for every code without a name
//   static constexpr std::array<std::string_view, N> names;  // by declaration
//   static constexpr std::array<std::int64_t, N> codes;      // by declaration
// and is used as DwarfEnum<Info>, whose values are written Info::Name
// constants (DW_AT::DW_AT_name).
//
// The unknown value keeps the code it was read from, so that a reader that
// passes an entry on writes the code back unchanged: writing 0 instead would
// make an attribute look like the terminator of its abbreviation. The plain
// unknown constant has the code 0.

#include "common/enum.hpp"
#include "common/show.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

template <typename Info> class DwarfEnum : public Info {
public:
  using Name = typename Info::Name;

  // A named value with its table code; the unknown value with code 0.
  constexpr DwarfEnum(Name name)
      : name_(name), code_(name == Info::unknown ? 0 : Info::codes[name]) {}

  // The value whose row holds the code; the unknown value, keeping the code,
  // for a code without a row.
  static DwarfEnum fromCode(std::int64_t code) {
    const auto& rows = byCode();
    const auto it = std::lower_bound(rows.begin(), rows.end(), code,
                                     [](const auto& row, std::int64_t c) { return row.first < c; });
    if (it != rows.end() && it->first == code)
      return DwarfEnum(it->second);
    return DwarfEnum(Info::unknown, code);
  }

  constexpr Name name() const { return name_; }
  // The code to write: the row's code, or the code an unknown value was read from.
  constexpr std::int64_t code() const { return code_; }
  constexpr bool isUnknown() const { return name_ == Info::unknown; }

  // Values compare by their place in the declaration; unknown values read from
  // different codes are different values and order by their codes.
  friend constexpr bool operator==(const DwarfEnum& a, const DwarfEnum& b) {
    return a.name_ == b.name_ && a.code_ == b.code_;
  }
  friend constexpr std::strong_ordering operator<=>(const DwarfEnum& a, const DwarfEnum& b) {
    if (const auto c = a.name_ <=> b.name_; c != 0)
      return c;
    return a.code_ <=> b.code_;
  }
  // Against a name alone: every unknown value equals the unknown name, whatever
  // its code, so `v == DW_AT::Unknown_DW_AT` tests for an unknown code.
  friend constexpr bool operator==(const DwarfEnum& a, Name n) { return a.name_ == n; }

  // The value's name, never its code.
  friend void showsPrec(std::string& out, int, const DwarfEnum& v) {
    out += Info::names[static_cast<std::size_t>(v.name_)];
  }

private:
  constexpr DwarfEnum(Name name, std::int64_t code) : name_(name), code_(code) {}

  // The rows ordered by code, built once on first use.
  static const std::vector<std::pair<std::int64_t, Name>>& byCode() {
    static const auto rows = [] {
      std::vector<std::pair<std::int64_t, Name>> out;
      for (std::size_t i = 0; i < Info::names.size(); ++i)
        if (static_cast<Name>(i) != Info::unknown)
          out.emplace_back(Info::codes[i], static_cast<Name>(i));
      std::sort(out.begin(), out.end());
      return out;
    }();
    return rows;
  }

  Name name_;
  std::int64_t code_;
};

template <typename T>
concept DwarfEnumeration = requires(const T& v, std::int64_t c) {
  typename T::Name;
  { v.code() } -> std::same_as<std::int64_t>;
  { T::fromCode(c) } -> std::same_as<T>;
};

// Value to code: 0 for the plain unknown value. Never fails.
template <DwarfEnumeration T> constexpr std::int64_t fromEnum(const T& v) { return v.code(); }
// Code to value: the unknown value for a code without a row. Never fails.
template <DwarfEnumeration T> T toEnum(std::int64_t code) { return T::fromCode(code); }

// The same two conversions under the names the entry codecs use.
template <DwarfEnumeration T> constexpr std::int64_t toCode(const T& v) { return v.code(); }
template <DwarfEnumeration T> T fromCode(std::int64_t code) { return T::fromCode(code); }

// Every named value, in declaration order (the unknown value left out).
template <DwarfEnumeration T> std::vector<T> namedValues() {
  std::vector<T> out;
  for (std::size_t i = 0; i < T::names.size(); ++i)
    if (static_cast<typename T::Name>(i) != T::unknown)
      out.emplace_back(static_cast<typename T::Name>(i));
  return out;
}

// Successor, predecessor and ranges step through codes, not through the
// declaration: each code on the way converts with fromCode, so a code without
// a name gives the unknown value.
template <DwarfEnumeration T> T succ(const T& v) { return T::fromCode(v.code() + 1); }
template <DwarfEnumeration T> T pred(const T& v) { return T::fromCode(v.code() - 1); }

// fromCode of the codes from a's to b's, both included; empty when a's code is
// greater.
template <DwarfEnumeration T> std::vector<T> enumFromTo(const T& a, const T& b) {
  std::vector<T> out;
  for (std::int64_t c = a.code(); c <= b.code(); ++c) {
    out.push_back(T::fromCode(c));
    if (c == b.code())
      break;
  }
  return out;
}

// fromCode of the progression from a's code in steps of (n's code - a's code)
// up to the last term that does not pass b's code.
template <DwarfEnumeration T> std::vector<T> enumFromThenTo(const T& a, const T& n, const T& b) {
  const std::int64_t step = n.code() - a.code();
  if (step == 0)
    throw common::ProgramError(std::string("enumFromThenTo{") + std::string(T::typeName) +
                               "}: the step is zero");
  std::vector<T> out;
  for (std::int64_t c = a.code(); step > 0 ? c <= b.code() : c >= b.code();) {
    out.push_back(T::fromCode(c));
    if (__builtin_add_overflow(c, step, &c))
      break;
  }
  return out;
}

} // namespace vornale::file::dwarf
