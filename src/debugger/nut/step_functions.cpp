#include "debugger/nut/step_functions.hpp"

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/executor.hpp"

#include <utility>

namespace vornale::debugger::target::nut {

StopPair sliceNut(CoreState& state) {
  StepResult result = multiStep(sliceLength, state);
  return {result.runState, std::move(result.location)};
}

std::pair<CoreState, StopPair> stepNut(const CoreState& state) {
  CoreState next = state;
  StepResult result = singleStep(next);
  return {std::move(next), {result.runState, std::move(result.location)}};
}

} // namespace vornale::debugger::target::nut
