#pragma once
// The commands that list the program's threads and thread groups and make
// a thread current. Each listing reads the current thread, the threads and
// the groups in one transaction, so that it is one consistent snapshot.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

void addThreadCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
