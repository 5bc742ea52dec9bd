#pragma once
// The one target the debugger is built for: the types that the driver, the
// core handles and the kernel's records are written over, fixed to the Nut
// simulator. The kernel only passes the core state on; it never reads it.

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/decode.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "object/nut/instruction.hpp"

#include <memory>
#include <thread>

namespace vornale::debugger::target {

// The complete state of one core.
using CoreState = nut::NutState;

// One decoded instruction.
using Instruction = nut::DecodedInstr;

// The names of the target's registers.
using TargetRegister = translator::target::nut::Reg;

// The handle of a loaded executable: the simulator's loaded module.
using ExecutableHandle = simulator::AttachedPlugin;

// The handle of a running execution: the simulator's executor thread.
using ExecutionHandle = std::shared_ptr<std::jthread>;

} // namespace vornale::debugger::target
