#pragma once
// An inferior: one debugged program instance, with the thread group and the
// process that run it and the executable loaded for it.

#include "debugger/target/types.hpp"
#include "debugger/types.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vornale::debugger::kernel {

struct Inferior {
  InferiorId inferiorId;
  std::optional<ThreadGroupId> inferiorThreadGroup;
  std::optional<ProcessId> inferiorProcess;
  // The loaded executable; null when there is none.
  std::shared_ptr<const target::ExecutableHandle> inferiorExecutable;
};

// "process 7" by the process, else "thread group 3" by the thread group,
// else "<null>".
std::string inferiorName(const Inferior& inferior);

} // namespace vornale::debugger::kernel
