#pragma once
// The simulated HP-41 as the end-to-end tests drive it: the simulator
// driver over a fresh Nut core and a one-page program that gorvel
// assembles and morkin links.

#include "run_program.hpp"

#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/nut/simulator_test_support.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <memory>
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

// START, then LOOP at word 3 of the page, which adds one to A and jumps
// back to itself for as long as no carry comes, then DONE. Started, the
// calculator runs from address 0 through the empty ROM up to the program's
// page and stays in LOOP.
extern const char* const loopProgram;

// Loads the directory's prog.elf through the driver, with the directory as
// the debugger's working directory: the loaded program, or the loader's
// text.
std::expected<debugger::target::LoadedExecutable, std::string>
loadLinkedProgram(const debugger::target::Driver& driver, const ScratchDirectory& dir);

// Four instructions on lines 6 to 9, at offsets 2 to 5 of their page; the
// rest of the page is filled with words that no source line covers.
extern const char* const fourLineProgram;

// The simulator driver over a fresh core with the four-line program loaded,
// for the tests that work on the program's addresses and lines.
class LoadedProgram : public ::testing::Test {
protected:
  explicit LoadedProgram(const std::string& directoryPrefix) : dir_(directoryPrefix) {}
  void SetUp() override;

  // The code address at the offset from the page start.
  debugger::FullAddress code(std::uint64_t offset) const;
  // The location at the offset as a stop shows it: its source position
  // with `before` lines above and `after` - 1 below, and `lines`
  // disassembled lines.
  debugger::Location stopLocation(std::int64_t before, std::int64_t after, std::int64_t lines,
                                  std::uint64_t offset) const;

  ScratchDirectory dir_;
  debugger::target::Core core_ = newNutCore();
  debugger::target::nut::Simulator simulator_ = debugger::target::nut::newSimulator(
      simulatorSetup(debugger::target::makeCores({core_}), (dir_ / "state.json").string()));
  const debugger::target::Driver& driver_ = simulator_.driver;
  std::uint64_t page_ = 0;
  std::shared_ptr<const debugger::kernel::ProgramDebugInfo> debugInfo_;
};

} // namespace vornale::e2e
