#pragma once
// The variants of the formatted input and output library that a program may
// need; the debug information records them by their declaration position.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator {

enum class Formatter : std::uint8_t {
  PrintReduced,
  PrintMedium,
  PrintNoFloat,
  PrintFloat,
  ReadMedium,
  ReadNoFloat,
  ReadFloat,
};

// The runtime-attribute value ("printf" or "scanf") that selects the
// library variant of a class.
constexpr std::string_view formatterRT(Formatter f) {
  switch (f) {
  case Formatter::PrintReduced: return "reduced";
  case Formatter::PrintMedium:
  case Formatter::ReadMedium: return "medium";
  case Formatter::PrintNoFloat:
  case Formatter::ReadNoFloat: return "nofloat";
  case Formatter::PrintFloat:
  case Formatter::ReadFloat: return "float";
  }
  return "float";
}

// printf classes come before the scanf classes.
constexpr bool printFormatter(Formatter f) { return f <= Formatter::PrintFloat; }

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::Formatter> {
  static constexpr std::string_view typeName = "Formatter";
  static constexpr std::array<std::string_view, 7> names = {
      "PrintReduced", "PrintMedium", "PrintNoFloat", "PrintFloat",
      "ReadMedium",   "ReadNoFloat", "ReadFloat"};
};
