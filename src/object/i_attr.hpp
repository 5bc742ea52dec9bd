#pragma once
// Instruction attributes: what the bytes of an address range hold. The
// assembler marks its output with them, the line tables carry the code (the
// ordinal, one byte) as the operand of the vendor operation SetIAttr, and the
// debugger reads it back to present each range.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator {

enum class IAttr : std::uint8_t {
  IA_Empty,  // nothing is stated
  IA_Uncond, // transfers control unconditionally
  IA_Cond,   // transfers control conditionally
  IA_Data1,  // data in 8-bit items
  IA_Data2,  // data in 16-bit items
  IA_Data3,  // data in 24-bit items
  IA_Data4,  // data in 32-bit items
  IA_Data8,  // data in 64-bit items
  IA_Char,   // characters
};

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::IAttr> {
  static constexpr std::string_view typeName = "IAttr";
  static constexpr std::array<std::string_view, 9> names = {"IA_Empty", "IA_Uncond", "IA_Cond",
                                                            "IA_Data1", "IA_Data2",  "IA_Data3",
                                                            "IA_Data4", "IA_Data8",  "IA_Char"};
};
