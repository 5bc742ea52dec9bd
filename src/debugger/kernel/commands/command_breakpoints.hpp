#pragma once
// The breakpoint commands: break, clear, delete, enable and disable, ignore
// counts, conditions, command lists (per breakpoint and after each step)
// and the listing. Each is a thin step over the kernel's breakpoint
// operations; every change to the rendezvous's breakpoint map raises
// `breakpointsUpdated` in the transaction that makes it, so that a running
// program sees the map and the flag change together.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addBreakpointCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
