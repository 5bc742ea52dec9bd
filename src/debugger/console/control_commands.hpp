#pragma once
// The console's commands that manage the debugger itself: its version and
// platform, quitting, other interpreters, scripts, completion, Lua
// instances, plug-ins and the python print-stack setting.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/pending_types.hpp"

namespace vornale::debugger::kernel::interaction::interpreter::console {

// The tree with the debugger-control commands inserted; the four plug-in
// commands only with `pluginSupport`. The descriptors keep `config`, which
// must outlive them.
ConsoleCommandTree insertControlCommands(const DebuggerConfig& config, bool pluginSupport,
                                         ConsoleCommandTree tree);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
