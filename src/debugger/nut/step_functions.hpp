#pragma once
// The Nut CPU as the run loop drives it: one slice of `sliceLength` steps on
// the state in place, and one single step from a state to the new state;
// each with the outcome.

#include "debugger/target/slice_run.hpp"

namespace vornale::debugger::target::nut {

// multiStep with the count of one slice.
StopPair sliceNut(CoreState& state);

// singleStep.
std::pair<CoreState, StopPair> stepNut(const CoreState& state);

} // namespace vornale::debugger::target::nut
