#pragma once
// How the contents of one address are decoded and shown by the disassembler,
// and the style that a line table's instruction attribute gives.

#include "common/enum.hpp"
#include "object/i_attr.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vornale::debugger::kernel::disassembler {

enum class DisassembleStyle : std::uint8_t {
  DisassembleInstr, // instructions
  DisassembleChar,  // characters
  DisassembleData1, // data items one addressable unit wide
  DisassembleData2,
  DisassembleData3,
  DisassembleData4,
  DisassembleData8,
  DisassembleFAT, // entries of a function address table
  DisassembleRPN, // steps of an RPN program
};

// Code of either branch kind is shown as instructions, data and characters
// in their own style; nothing for IA_Empty, where the target's own style
// decides. The FAT and RPN styles never come from a line table.
std::optional<DisassembleStyle> styleOfIAttr(translator::IAttr attr);

} // namespace vornale::debugger::kernel::disassembler

// Each style's text is its name, never parenthesised.
template <>
struct vornale::common::EnumInfo<vornale::debugger::kernel::disassembler::DisassembleStyle> {
  static constexpr std::string_view typeName = "DisassembleStyle";
  static constexpr std::array<std::string_view, 9> names = {
      "DisassembleInstr", "DisassembleChar",  "DisassembleData1",
      "DisassembleData2", "DisassembleData3", "DisassembleData4",
      "DisassembleData8", "DisassembleFAT",   "DisassembleRPN"};
};
