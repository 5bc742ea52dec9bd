#pragma once
// The commands that show values without running the program: the register
// listing of the selected frame's core, printing with the value history,
// output and script evaluation without it, echoing a text and the silent
// acknowledgement of a stop.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addPrintCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
