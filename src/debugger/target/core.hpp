#pragma once
// The kernel's handle of one processor core of the target: its state behind
// a lock, the command channel of the thread that executes it, and the
// debugger thread bound to it; and the commands that travel on the channel.
// Copies of a core share all three.

#include "debugger/locked_cell.hpp"
#include "debugger/target/execution_strategy.hpp"
#include "debugger/target/types.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vornale::debugger::target {

// Make the core proceed as the token says.
struct ExecuteCommand {
  ExecutionToken executionToken;
};

// What a core's executor is asked to do. Execution requests are the only
// commands anyone sends.
using CoreCommand = std::variant<ExecuteCommand>;

struct Core {
  CoreId coreId;
  // Whoever reads or changes the core state takes it and puts it back.
  std::shared_ptr<LockedCell<CoreState>> coreStateVar;
  // Written by any thread; the core's executor is its only reader.
  std::shared_ptr<TChan<CoreCommand>> coreExecutorChan;
  // Empty until a debugger thread is bound to the core.
  std::shared_ptr<TVar<std::optional<ThreadId>>> coreThread;
};

using Cores = std::map<CoreId, Core>;

// Each core under its own number; of cores sharing a number the later one is
// kept.
Cores makeCores(const std::vector<Core>& cores);

} // namespace vornale::debugger::target
