#pragma once
// The variable-object commands of the machine interface and of the Lua
// scripts: creation, deletion, update, assignment, the type and children
// queries, the format, frozen and update-range settings, re-evaluation, the
// expression and attribute queries and the listing of children. Every one
// runs on the table of its sender: `_variables` for the console and the
// machine interface, a Lua instance's own entry of `_luaVariables` for a
// script, so that no sender sees another's objects.

#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/variables/variable.hpp"

#include <functional>
#include <memory>

namespace vornale::debugger::kernel {

// Reads and replaces the table of one sender within a kernel state. The
// focus on a Lua instance's entry raises an internal error when the state
// has no such entry.
struct VarTableFocus {
  std::function<const Variables&(const KernelState&)> read;
  std::function<void(KernelState&, Variables)> replace;
};

// The focus of the sender: `_variables` for a null instance.
VarTableFocus varTableFocus(const std::shared_ptr<const lua::KeptLuaState>& sender);

// The state with an entry for the sender: the one it has, else the empty
// table. The state as it is for a null instance.
KernelState withSenderTable(KernelState state,
                            const std::shared_ptr<const lua::KeptLuaState>& sender);

// What the evaluating commands evaluate with: the command's thread and
// core, the view of the registers as they stand, and the value history,
// debug information and scope at the thread's location (the global scope
// without either).
VarEvalContext varEvalContext(const DebuggerConfig& config, const KernelState& state,
                              const Thread& thread, const target::Core& core,
                              frame::ViewFunction liveView);

void addVariableObjectCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
