#pragma once
// The argument readers of the MI commands that name a variable object: the
// name (bare or quoted, then its white space), the options and values
// around it, and the commands they build. Readers that take the options
// record use only its print-values choice.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/mi/context_options.hpp"

#include <functional>
#include <string>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// `make` of the variable-object name read with its white space.
ArgParser<Command> nameOnlyArguments(std::function<Command(std::string)> make);

// ["-c"] NAME: `VarDelete`, true when "-c" stands first (matched as a prefix,
// so a bare name that begins with "-c" must be quoted).
const ArgParser<Command>& varDeleteArguments();

// ["-f" FORMAT] NAME: `VarEvalExpression`.
const ArgParser<Command>& varEvaluateExpressionArguments();

// NAME and an on/off value: `VarSetFrozen`.
const ArgParser<Command>& varSetFrozenArguments();

// NAME FROM TO: `VarSetUpdateRange`.
const ArgParser<Command>& varSetUpdateRangeArguments();

// NAME FORMAT: `VarSetFormat`.
const ArgParser<Command>& varSetFormatArguments();

// NAME [FROM TO] with the options' print values: `VarListChildren`.
ArgParser<Command> varListChildrenArguments(const MIOptions& options);

// "*" (one character, nothing skipped after it) for every variable object,
// or a NAME, labelled "variable", with the options' print values:
// `VarUpdate`.
ArgParser<Command> varUpdateArguments(const MIOptions& options);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
