#pragma once
// The machine interface's form of the kernel's answers: each answer becomes
// one result record, or no line when it has no MI form. A wrapped
// notification becomes whatever line the notification has.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/target/description.hpp"

#include <optional>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// Pure: keeps nothing and may run on several threads at once. `registerText`
// names the registers in expressions (breakpoint conditions and locations,
// variable objects). An answer that breaks an invariant of the kernel (a
// mixed disassembly block, a variable object that is the root) is an
// internal error.
std::optional<MiOutput> responseMI(const ExpressionDisplayContext& registerText,
                                   const DebuggerConfig& config, const Response& response);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
