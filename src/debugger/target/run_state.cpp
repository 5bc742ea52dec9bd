/*
 * Decides from a run state whether the debugger may act on the thread, and renders the state as
 * text; both weigh the wrapper count as well as the base.
 */
#include "debugger/target/run_state.hpp"

#include "common/show.hpp"

namespace vornale::debugger::target {

bool debuggerInControl(const RunState& state) {
  // Tested before the base: Starting Stopped has base Stopped, for which the switch would answer
  // true.
  if (isStarting(state))
    return false;
  switch (state.base) {
  case RunStateKind::Running:
  case RunStateKind::Sleeping: return false;
  case RunStateKind::Stopped:
  case RunStateKind::HitBreakpoint:
  case RunStateKind::HitFalseBreakpoint:
  case RunStateKind::HitStepPoint:
  case RunStateKind::HitExitPoint:
  case RunStateKind::IllegalInstr:
  case RunStateKind::StopInstr:
  case RunStateKind::BusError:
  case RunStateKind::SegmentationFault: return true;
  }
  return true;
}

void showsPrec(std::string& out, int prec, const RunState& state) {
  // Each wrapper opens a parenthesis when it stands at precedence 11 or
  // above; every wrapper inside the first stands at 11.
  for (std::uint32_t k = 0; k < state.starting; ++k) {
    if (k > 0 || prec >= common::appPrec)
      out += '(';
    out += "Starting ";
  }
  out += common::enumName(state.base);
  // Matches the parentheses opened above: two wrappers give 1 at precedence 0 and 2 at 11. The
  // zero case keeps the unsigned subtraction from wrapping around.
  const std::uint32_t opened = state.starting == 0       ? 0
                               : prec >= common::appPrec ? state.starting
                                                         : state.starting - 1;
  out.append(opened, ')');
}

} // namespace vornale::debugger::target
