/*
 * Instantiates the copying, moving, destruction, text form and equality of AsmInstrNut, answering
 * the extern template declarations of the header. The signatures repeat those declarations, so a
 * change to one of them has to be made in both places.
 */
#include "translator/target/nut/asm_instruction.hpp"

namespace vornale::translator::target::nut {

template AsmInstrNut::InstrNut(const AsmInstrNut& other);
template AsmInstrNut::InstrNut(AsmInstrNut&& other) noexcept;
template AsmInstrNut& AsmInstrNut::operator=(const AsmInstrNut& other);
template AsmInstrNut& AsmInstrNut::operator=(AsmInstrNut&& other) noexcept;
template AsmInstrNut::~InstrNut();
template void showsPrec<expr::Expr, expr::Expr, assembler::Directive>(std::string& out, int prec,
                                                                      const AsmInstrNut& instr);
template bool equalInstr<expr::Expr, expr::Expr, assembler::Directive, std::equal_to<expr::Expr>>(
    const AsmInstrNut& a, const AsmInstrNut& b, const std::equal_to<expr::Expr>& operandEqual);

} // namespace vornale::translator::target::nut
