#pragma once
// The Nut instruction as the assembler and the RPN compiler build it: its
// operands and equates are expressions, its directives the assembler's.

#include "object/expr/expr.hpp"
#include "object/nut/instruction.hpp"
#include "translator/assembler/directive.hpp"

#include <functional>
#include <string>

namespace vornale::translator::target::nut {

using AsmInstrNut = InstrNut<expr::Expr, expr::Expr, assembler::Directive>;

// Its special members, its text form and its equality visit every
// alternative: they are compiled once, in asm_instruction.cpp.
extern template AsmInstrNut::InstrNut(const AsmInstrNut& other);
extern template AsmInstrNut::InstrNut(AsmInstrNut&& other) noexcept;
extern template AsmInstrNut& AsmInstrNut::operator=(const AsmInstrNut& other);
extern template AsmInstrNut& AsmInstrNut::operator=(AsmInstrNut&& other) noexcept;
extern template AsmInstrNut::~InstrNut();
extern template void
showsPrec<expr::Expr, expr::Expr, assembler::Directive>(std::string& out, int prec,
                                                        const AsmInstrNut& instr);
extern template bool
equalInstr<expr::Expr, expr::Expr, assembler::Directive, std::equal_to<expr::Expr>>(
    const AsmInstrNut& a, const AsmInstrNut& b, const std::equal_to<expr::Expr>& operandEqual);

} // namespace vornale::translator::target::nut
