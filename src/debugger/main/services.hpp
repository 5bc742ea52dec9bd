#pragma once
// What the debugger's session takes from the subsystems above the kernel,
// gathered once for the program entry: the Lua notification deliverer, the
// expression language and the semihosting handler that loading a program
// uses, the stack unwinder and the semihosting state of a new session.

#include "debugger/kernel/kernel.hpp"

namespace vornale::debugger::main {

// Every field filled: the Lua deliverer, the Nut expression services, the
// built-in stop disassembly, the semihosting handler, the Nut stack
// unwinder and the semihosting state over the program's terminal.
kernel::KernelServices debuggerServices();

} // namespace vornale::debugger::main
