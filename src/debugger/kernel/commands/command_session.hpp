#pragma once
// The commands that concern the debugging session rather than the program
// under test: the tool's version, the command that does nothing, ending
// the debugger, interrupting the program or the running Lua scripts,
// whether commands are accepted, a new address conversion, showing one
// setting and recording a remote target's address.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addSessionCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
