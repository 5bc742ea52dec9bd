#pragma once
// The disassemble command: an address range of the target's memory
// disassembled on the core of the command's thread, its bounds evaluated in
// the frame the command works in as `print` evaluates them, or on the
// lowest-numbered core when the thread does not resolve to one.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addDisassemblyCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
