#pragma once
// The simulator's own commands: plug-in modules inserted into and removed
// from the ROM, the CPU reset, and the calculator state saved to and
// restored from a file. They run on the caller's thread against the core's
// CPU state cell, beside the executor, so a command may change the
// calculator between two slices of a running program.

#include "debugger/cpu/cpu.hpp"
#include "debugger/locked_cell.hpp"
#include "simulator/notification.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace vornale::debugger::target::nut {

// Insert the module file at this path into the ROM.
struct ModuleAttach {
  std::string path;
};
// Remove the plug-in module that occupies this ROM page.
struct ModuleDetach {
  std::int64_t page = 0;
};

// The refusal of a page number that the ROM does not have, the number as
// written: "page 16 is not a page (0 to 15)".
std::string notAPage(std::string_view page);
// The power-off reset of the CPU.
struct ResetCPU {};
// Write the calculator state to this file.
struct SaveState {
  std::string path;
};
// Replace the calculator state by the one stored in this file.
struct LoadState {
  std::string path;
};

using Command = std::variant<ModuleAttach, ModuleDetach, ResetCPU, SaveState, LoadState>;

// Receives the hardware the plugged-in modules declare after a change of
// the module set or a loaded state.
using HardwareReport = std::function<void(const simulator::Notification&)>;

// Runs the command: success, or the text of a simulator exception or of an
// input/output failure (a missing or unreadable file) or a decoder's or the
// ROM's message; a detach refuses a page the ROM does not have (`notAPage`)
// and one that holds no module ("no module in page 5"); a save whose file
// cannot be written gives "cannot save the state to FILE: REASON". Every
// change is one read-modify-write of the cell, so a failing command leaves
// the state as it was. A module file is read and decoded before the cell is taken (a slow
// or blocking file never holds up the simulation), and only a regular file
// is read. The report runs after the cell is put back, so it may take the
// cell itself. Other exceptions propagate.
std::expected<void, std::string> doCommand(const HardwareReport& report, LockedCell<NutState>& cell,
                                           const Command& command);

} // namespace vornale::debugger::target::nut
