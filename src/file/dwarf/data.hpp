#pragma once
// The small DWARF vocabularies: the values of DW_AT_encoding,
// DW_AT_accessibility, DW_AT_address_class, DW_AT_ordering and
// DW_AT_calling_convention with their codes; the integers that carry a DWARF
// meaning (entry references, target addresses, range- and location-list
// indexes); and the diagnostic of the DWARF readers.

#include "file/dwarf/code_table.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::file::dwarf {

// The base-type encodings of DWARF 5 up to DW_ATE_signed_fixed; the later
// ones (0x0e to 0x12) have no value of their own. Accessibility and
// CallingConvention each declare two neighbours in the opposite order of their
// codes; AddressClass numbers its classes 1 to 6 (DW_ADDR_none is 1).
struct TypeEncodingInfo {
  enum Name : std::uint8_t {
    Unknown_DW_TypeEncoding,
    DW_ATE_address,
    DW_ATE_boolean,
    DW_ATE_complex_float,
    DW_ATE_float,
    DW_ATE_signed,
    DW_ATE_signed_char,
    DW_ATE_unsigned,
    DW_ATE_unsigned_char,
    DW_ATE_imaginary_float,
    DW_ATE_packed_decimal,
    DW_ATE_numeric_string,
    DW_ATE_edited,
    DW_ATE_signed_fixed,
  };
  static constexpr std::string_view typeName = "TypeEncoding";
  static constexpr Name unknown = Unknown_DW_TypeEncoding;
  static constexpr std::array<std::string_view, 14> names = {
      "Unknown_DW_TypeEncoding", "DW_ATE_address",        "DW_ATE_boolean",
      "DW_ATE_complex_float",    "DW_ATE_float",          "DW_ATE_signed",
      "DW_ATE_signed_char",      "DW_ATE_unsigned",       "DW_ATE_unsigned_char",
      "DW_ATE_imaginary_float",  "DW_ATE_packed_decimal", "DW_ATE_numeric_string",
      "DW_ATE_edited",           "DW_ATE_signed_fixed"};
  // Code of each value in declaration order; the unknown value has none.
  static constexpr std::array<std::int64_t, 14> codes = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6,
                                                         0x7, 0x8, 0x9, 0xa, 0xb, 0xc, 0xd};
};
using TypeEncoding = DwarfEnum<TypeEncodingInfo>;

struct AccessibilityInfo {
  enum Name : std::uint8_t {
    UnknownAccessibility,
    DW_ACCESS_public,
    DW_ACCESS_private,
    DW_ACCESS_protected,
  };
  static constexpr std::string_view typeName = "Accessibility";
  static constexpr Name unknown = UnknownAccessibility;
  static constexpr std::array<std::string_view, 4> names = {
      "UnknownAccessibility", "DW_ACCESS_public", "DW_ACCESS_private", "DW_ACCESS_protected"};
  // Code of each value in declaration order; the unknown value has none.
  static constexpr std::array<std::int64_t, 4> codes = {0x0, 0x1, 0x3, 0x2};
};
using Accessibility = DwarfEnum<AccessibilityInfo>;

struct AddressClassInfo {
  enum Name : std::uint8_t {
    DW_ADDR_none,
    DW_ADDR_near16,
    DW_ADDR_far16,
    DW_ADDR_huge16,
    DW_ADDR_near32,
    DW_ADDR_far32,
    UnknownAddressClass,
  };
  static constexpr std::string_view typeName = "AddressClass";
  static constexpr Name unknown = UnknownAddressClass;
  static constexpr std::array<std::string_view, 7> names = {
      "DW_ADDR_none",   "DW_ADDR_near16", "DW_ADDR_far16",      "DW_ADDR_huge16",
      "DW_ADDR_near32", "DW_ADDR_far32",  "UnknownAddressClass"};
  // Code of each value in declaration order; the unknown value has none.
  static constexpr std::array<std::int64_t, 7> codes = {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x0};
};
using AddressClass = DwarfEnum<AddressClassInfo>;

struct ArrayOrderingInfo {
  enum Name : std::uint8_t {
    DW_ORD_row_major,
    DW_ORD_col_major,
    UnknownArrayOrdering,
  };
  static constexpr std::string_view typeName = "ArrayOrdering";
  static constexpr Name unknown = UnknownArrayOrdering;
  static constexpr std::array<std::string_view, 3> names = {"DW_ORD_row_major", "DW_ORD_col_major",
                                                            "UnknownArrayOrdering"};
  // Code of each value in declaration order; the unknown value has none.
  static constexpr std::array<std::int64_t, 3> codes = {0x0, 0x1, 0x0};
};
using ArrayOrdering = DwarfEnum<ArrayOrderingInfo>;

struct CallingConventionInfo {
  enum Name : std::uint8_t {
    UnknownCallingConvention,
    DW_CC_normal,
    DW_CC_program,
    DW_CC_nocall,
    DW_CC_pass_by_value,
    DW_CC_pass_by_reference,
  };
  static constexpr std::string_view typeName = "CallingConvention";
  static constexpr Name unknown = UnknownCallingConvention;
  static constexpr std::array<std::string_view, 6> names = {
      "UnknownCallingConvention", "DW_CC_normal",           "DW_CC_program", "DW_CC_nocall",
      "DW_CC_pass_by_value",      "DW_CC_pass_by_reference"};
  // Code of each value in declaration order; the unknown value has none.
  static constexpr std::array<std::int64_t, 6> codes = {0x0, 0x1, 0x2, 0x3, 0x5, 0x4};
};
using CallingConvention = DwarfEnum<CallingConventionInfo>;

// A reference to a debugging-information entry: its node number in the graph
// of entries. Compares for equality only.
struct RefDIE {
  std::int64_t refNode = 0;
  friend constexpr bool operator==(const RefDIE&, const RefDIE&) = default;
};

// An address in the target's memory as DWARF holds it.
struct MachineAddress {
  std::int64_t unMachineAddress = 0;
  friend constexpr auto operator<=>(const MachineAddress&, const MachineAddress&) = default;
};

// The index of a range list of the unit.
struct RangeListIndex {
  std::int64_t unRangeListIndex = 0;
  friend constexpr auto operator<=>(const RangeListIndex&, const RangeListIndex&) = default;
};

// The index of a location list of the unit.
struct LocationListIndex {
  std::int64_t unLocationListIndex = 0;
  friend constexpr auto operator<=>(const LocationListIndex&, const LocationListIndex&) = default;
};

// "RefDIE {refNode = 12}" and the like, parenthesised at precedence 11 and above.
void showsPrec(std::string& out, int prec, const RefDIE& v);
void showsPrec(std::string& out, int prec, const MachineAddress& v);
void showsPrec(std::string& out, int prec, const RangeListIndex& v);
void showsPrec(std::string& out, int prec, const LocationListIndex& v);

// The values from `from` to `to` as integer ranges run: empty when `from` is
// greater.
template <typename T>
requires std::same_as<T, MachineAddress> || std::same_as<T, RangeListIndex> ||
    std::same_as<T, LocationListIndex>
        std::vector<T> valueRange(T from, T to) {
  const auto [first] = from;
  const auto [last] = to;
  std::vector<T> out;
  for (std::int64_t i = first; i <= last; ++i) {
    out.push_back(T{i});
    if (i == last)
      break;
  }
  return out;
}

// The line "bad DWARF: " and the message, to the diagnostic sink.
void reportBadDWARF(std::string_view message);

// Reports malformed debugging information that the reader steps over, and
// yields the value the reader goes on with.
template <typename T> T badDWARF(std::string_view message, T fallback) {
  reportBadDWARF(message);
  return fallback;
}

} // namespace vornale::file::dwarf
