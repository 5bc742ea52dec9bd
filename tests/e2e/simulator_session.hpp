#pragma once
// The simulated HP-41 as the end-to-end tests drive it: the simulator
// driver over a fresh Nut core and a one-page program that gorvel
// assembles and morkin links.

#include "run_program.hpp"

#include "debugger/target/nut/simulator_test_support.hpp"

#include <string>

namespace vornale::e2e {

// The simulator set-up and a fresh core, shared with the debugger's unit
// tests.
using debugger::target::nut::testing::newNutCore;
using debugger::target::nut::testing::simulatorSetup;

enum class DebugInformation { Without, With };

// A program whose START (word 2 of the page) is followed by the semihosting
// symbol `_DebugBreak` and the exit symbol `_Stub_exit`, one word each.
extern const char* const specialSymbolsProgram;
// START and one more word, with neither special symbol.
extern const char* const plainProgram;

// Writes `source` as prog.s into the directory, assembles it and links it
// into prog.elf (both with debug information when asked), one
// position-independent page whose first two words are the header section
// HEADER1 and the rest the section Code1. Fails the test on a failed run.
void linkOnePageProgram(const ScratchDirectory& dir, const std::string& source,
                        DebugInformation debug = DebugInformation::Without);

} // namespace vornale::e2e
