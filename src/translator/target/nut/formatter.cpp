/*
 * Lays out a Nut line by giving the assembler's general operand formatter the width of the
 * mnemonic column.
 */
#include "translator/target/nut/formatter.hpp"

#include "translator/assembler/format.hpp"

namespace vornale::translator::target::nut {

std::string formatInstr(std::string_view mnemonic, const std::vector<std::string>& operands) {
  return assembler::formatOperandList(mnemonicWidth, mnemonic, operands);
}

} // namespace vornale::translator::target::nut
