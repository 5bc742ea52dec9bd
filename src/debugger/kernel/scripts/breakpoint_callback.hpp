#pragma once
// The callback that a Lua instance or a plug-in attaches to a breakpoint:
// at a hit it decides whether the breakpoint stops the program.

#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/location.hpp"

#include <functional>

namespace vornale::debugger::lua {

struct BreakpointCallBack {
  CallBackOwner owner;
  // Called with the core that stopped, the stop location, the hit
  // breakpoint's identity and the question whether a stop of the program
  // has been asked for since; true: the hit stops the program. What it
  // raises reaches the caller.
  std::function<bool(const target::Core&, const Location&, const kernel::BPId&,
                     const std::function<bool()>&)>
      shouldStop;
};

} // namespace vornale::debugger::lua
