#pragma once
// The Nut instruction as the assembler and the RPN compiler build it: its
// operands and equates are expressions, its directives the assembler's.

#include "translator/assembler/directive.hpp"
#include "translator/expr/expr.hpp"
#include "translator/target/nut/instruction.hpp"

namespace vornale::translator::target::nut {

using AsmInstrNut = InstrNut<expr::Expr, expr::Expr, assembler::Directive>;

} // namespace vornale::translator::target::nut
