#include "debugger/nut/step_functions.hpp"

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/executor.hpp"
#include "simulator/peripherals.hpp"

#include <utility>

namespace vornale::debugger::target::nut {

namespace {

StopPair stillAsleep(const CoreState& state) {
  return {RunStateKind::Sleeping, stateLocation(state)};
}

// A key that reached the queue of the sleeping calculator while no wake
// was sent for it (as a resume was on its way) wakes it now, as a key
// waiting at POWOFF keeps it from sleeping.
void wakeForWaitingKey(CoreState& state) {
  if (!state._asleep)
    return;
  state._asleep = false;
  (void)cpuStartUp(state);
}

} // namespace

bool sleepsOn(const CoreState& state) {
  return state._asleep && simulator::keyQueue(state._pers).empty();
}

StopPair sliceNut(CoreState& state) {
  if (sleepsOn(state))
    return stillAsleep(state);
  wakeForWaitingKey(state);
  StepResult result = multiStep(sliceLength, state);
  return {result.runState, std::move(result.location)};
}

std::pair<CoreState, StopPair> stepNut(const CoreState& state) {
  if (sleepsOn(state))
    return {state, stillAsleep(state)};
  CoreState next = state;
  wakeForWaitingKey(next);
  StepResult result = singleStep(next);
  return {std::move(next), {result.runState, std::move(result.location)}};
}

} // namespace vornale::debugger::target::nut
