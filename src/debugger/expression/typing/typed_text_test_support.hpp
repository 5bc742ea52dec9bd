#pragma once
// For the tests of the type checker over expression text: the simulator's
// target description, and text parsed and typed in a context.

#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <string_view>

namespace vornale::debugger::expression::test {

// The simulator's target description: a 32-bit int, the Nut registers.
const target::DebuggerConfig& nutTarget();

// The text as one expression, value-history references admitted.
ExpressionPtr<translator::target::nut::Reg> parsedText(std::string_view text);

// The text typed in the context on the simulator's target.
TreeResult typeText(const EvalContext<translator::target::nut::Reg>& context,
                    std::string_view text);

} // namespace vornale::debugger::expression::test
