#pragma once
// The Nut CPU as the run loop drives it: one slice of `sliceLength` steps
// and one single step, each from a state to the new state and the outcome.

#include "debugger/target/slice_run.hpp"

namespace vornale::debugger::target::nut {

// multiStep with the count of one slice.
std::pair<CoreState, StopPair> sliceNut(const CoreState& state);

// singleStep.
std::pair<CoreState, StopPair> stepNut(const CoreState& state);

} // namespace vornale::debugger::target::nut
