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

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::Formatter> {
  static constexpr std::string_view typeName = "Formatter";
  static constexpr std::array<std::string_view, 7> names = {
      "PrintReduced", "PrintMedium", "PrintNoFloat", "PrintFloat",
      "ReadMedium",   "ReadNoFloat", "ReadFloat"};
};
