#pragma once
// XROM export descriptions: what a module exports to the programs that call
// its functions by XROM number.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::target::nut::rpn {

// The implementation language of an XROM function: a keystroke program or
// Nut machine code. Ordered as declared.
enum class Language : std::uint8_t { RPN, MCODE };

} // namespace vornale::translator::target::nut::rpn

template <> struct vornale::common::EnumInfo<vornale::translator::target::nut::rpn::Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<std::string_view, 2> names = {"RPN", "MCODE"};
};
