#pragma once
// The Nut CPU as the run loop drives it: one slice of `sliceLength` steps on
// the state in place, and one single step from a state to the new state;
// each with the outcome. The calculator's sleep is its own state, however
// run control reached it: asleep with nothing to wake it, it executes
// nothing in either, and both yield Sleeping where it rests.

#include "debugger/target/slice_run.hpp"

namespace vornale::debugger::target::nut {

// Whether the calculator sleeps on: POWOFF put it to sleep, and neither a
// wake (a key's, the timer's, a new run's) nor a key waiting on the queue
// has woken it since.
bool sleepsOn(const CoreState& state);

// multiStep with the count of one slice.
StopPair sliceNut(CoreState& state);

// singleStep.
std::pair<CoreState, StopPair> stepNut(const CoreState& state);

} // namespace vornale::debugger::target::nut
