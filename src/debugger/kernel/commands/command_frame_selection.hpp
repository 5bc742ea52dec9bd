#pragma once
// The commands that move or select a thread's frame, or describe one:
// "up" and "down" move the selection by a count, "frame" selects by number
// or by the function a frame runs, and both describe the selected frame
// when given nothing to select. The selection lives in the thread's kept
// frames in the rendezvous, so later commands of the thread work on it.

#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/state.hpp"

namespace vornale::debugger::kernel {

// Answers the selected frame and its location as a move of 0 frames does
// ("up 0"), or why the thread has none.
void answerSelectedFrame(const CommandRun& run, KernelState& state);

void addFrameSelectionCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
