#pragma once
// The twenty-two machine-interface commands that the `db` library offers as
// functions, each with the Lua signatures it accepts and, per signature,
// the decoder that reads the call's arguments into the command to submit.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/lua/target_function.hpp"

#include <memory>
#include <vector>

namespace vornale::debugger::lua {

// In the order in which the `db` table gets them: "stepInstruction",
// "breakDelete", "breakInsert", "run", "evaluateExpression",
// "readMemoryUnits", "varCreate", "varDelete", "varSetFormat",
// "varShowFormat", "varInfoNumChildren", "varListChildren", "varInfoType",
// "varInfoExpression", "varInfoPathExpression", "varShowAttributes",
// "varEvaluateExpression", "varAssign", "varUpdate", "varSetFrozen",
// "varSetUpdateRange", "exit". The decoders that parse text use
// `registers`; the tables of the others are made once. The callback of
// breakInsert with a function reports the function's failures through the
// reporter that `logError` holds when it runs.
std::vector<AdaptedTargetFunction>
adaptedCommands(const kernel::interaction::TargetRegisters& registers,
                std::shared_ptr<SharedCell<kernel::interaction::LogError>> logError);

} // namespace vornale::debugger::lua
