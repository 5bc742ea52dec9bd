#pragma once
// The expression language as run control and the kernel's loading use it:
// the type checker, the evaluator and the text form of expressions over the
// Nut registers, gathered in the record that run control holds without
// including their code.

#include "debugger/target/expression_services.hpp"

namespace vornale::debugger::expression {

// Conditions and expressions are typed with `buildTree`, evaluated with the
// evaluator (registers numbered as the DWARF information numbers them, named
// as the debugger writes them) and shown with `showExpr`.
target::ExpressionServices nutExpressionServices();

} // namespace vornale::debugger::expression
