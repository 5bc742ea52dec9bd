/*
 * Instantiates the move constructor and the move assignment of AsmInstrNut, both noexcept.
 */
#include "translator/target/nut/asm_instruction.hpp"

namespace vornale::translator::target::nut {

template AsmInstrNut::InstrNut(AsmInstrNut&& other) noexcept;
template AsmInstrNut& AsmInstrNut::operator=(AsmInstrNut&& other) noexcept;

} // namespace vornale::translator::target::nut
