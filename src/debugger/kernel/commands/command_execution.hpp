#pragma once
// The commands that start, step, continue and stop the program under test
// and set its argument list. Run control answers the stepping commands,
// `Continue` and `Run` itself, through the command's token, and reports
// their stops later; the executor adds no answer of its own to them.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addExecutionCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
