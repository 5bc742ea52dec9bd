#pragma once
// The commands that put a program into the target: loading an executable
// with its debug information (or unloading it), and copying a raw image
// file into code memory from an address that an expression gives.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addLoadCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
