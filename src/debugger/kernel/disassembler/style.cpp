/*
 * Turns a line table's instruction attribute into a decoding style with one switch; an empty
 * result leaves the choice to the caller.
 */
#include "debugger/kernel/disassembler/style.hpp"

namespace vornale::debugger::kernel::disassembler {

std::optional<DisassembleStyle> styleOfIAttr(translator::IAttr attr) {
  using translator::IAttr;
  switch (attr) {
  case IAttr::IA_Empty: return std::nullopt;
  case IAttr::IA_Uncond:
  case IAttr::IA_Cond: return DisassembleStyle::DisassembleInstr;
  case IAttr::IA_Data1: return DisassembleStyle::DisassembleData1;
  case IAttr::IA_Data2: return DisassembleStyle::DisassembleData2;
  case IAttr::IA_Data3: return DisassembleStyle::DisassembleData3;
  case IAttr::IA_Data4: return DisassembleStyle::DisassembleData4;
  case IAttr::IA_Data8: return DisassembleStyle::DisassembleData8;
  case IAttr::IA_Char: return DisassembleStyle::DisassembleChar;
  }
  // Reached only when attr matches no case above, which then counts as having no style, just like
  // IA_Empty.
  return std::nullopt;
}

} // namespace vornale::debugger::kernel::disassembler
