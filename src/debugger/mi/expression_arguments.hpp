#pragma once
// The argument readers of the MI commands that carry expressions:
// var-create, var-assign, data-evaluate-expression, data-disassemble and
// the register and memory reads. An expression or address that begins with
// a double quote is read from the contents of that C string, as MI clients
// write them. The readers use the target's registers, which must outlive
// them.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// `reader` at the text here, or over the contents of a C string written
// here (then the white space after the string is skipped).
ArgParser<LanguageExpression> quotedOrPlain(ArgParser<LanguageExpression> reader);

// A data-address expression, read with `change` to the usual settings,
// that ends before "--": a context option may follow it on the line (so the
// decrement operator cannot be written there).
ArgParser<LanguageExpression> dataExpressionBeforeOptions(const TargetRegisters& registers,
                                                          ExpressionConfigChange change);

// NAME (or "-" for none) labelled "name of variable", the frame ("* ", "@ ",
// "- " or a frame address) labelled "frame address", the expression.
ArgParser<Command> varCreateArguments(const TargetRegisters& registers);

// NAME and the expression to assign.
ArgParser<Command> varAssignArguments(const TargetRegisters& registers);

// One data-address expression, without value history: `Print`.
ArgParser<Command> dataEvaluateExpressionArguments(const TargetRegisters& registers);

// "-s" START "-e" END "--" and one mode digit 0-5, nothing skipped after it.
ArgParser<Command> dataDisassembleArguments(const TargetRegisters& registers);

// A format letter and register numbers.
const ArgParser<Command>& registerValuesArguments();

// ["-o" OFFSET] ADDRESS FORMAT WORD-SIZE ROWS COLUMNS [CHARACTER].
ArgParser<Command> dataReadMemoryArguments(const TargetRegisters& registers);

// ["-o" OFFSET] ADDRESS COUNT.
ArgParser<Command> dataReadMemoryBytesArguments(const TargetRegisters& registers);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
