#pragma once
// The simulated HP-41 as the end-to-end tests drive it: the simulator
// driver over a fresh Nut core and a one-page program that gorvel
// assembles and morkin links.

#include "run_program.hpp"

#include "debugger/target/core.hpp"
#include "debugger/target/nut/simulator.hpp"

#include <string>

namespace vornale::e2e {

// The simulator set-up over the one core of `cores` with the default Nut
// options, the state file `storageFile`, and no front end, executor
// command or notification reader behind it.
debugger::target::nut::SimulatorSetup simulatorSetup(const debugger::target::Cores& cores,
                                                     const std::string& storageFile);

// A fresh Nut core in its power-on state.
debugger::target::Core newNutCore();

enum class DebugInformation { Without, With };

// Writes `source` as prog.s into the directory, assembles it and links it
// into prog.elf (both with debug information when asked), one
// position-independent page whose first two words are the header section
// HEADER1 and the rest the section Code1. Fails the test on a failed run.
void linkOnePageProgram(const ScratchDirectory& dir, const std::string& source,
                        DebugInformation debug = DebugInformation::Without);

} // namespace vornale::e2e
