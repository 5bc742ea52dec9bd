#pragma once
// The calculator's memory kept from one debugger run to the next, the
// display snapshot taken when the processor goes to sleep, and plug-in
// modules attached to and detached from a running calculator with the RAM
// and the bus following every change of the module set.
//
// Like the other operations of the CPU state these change the state they
// are given in place, and leave it as it was when they fail.

#include "debugger/cpu/cpu.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/lcd.hpp"
#include "simulator/notification.hpp"
#include "simulator/rom.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::target::nut {

// The name an unreadable saved-state file is moved to, so that the next
// save cannot overwrite it.
inline constexpr std::string_view unreadableSuffix = ".unreadable";

// Writes the RAM registers (those the RAM holds for memory that is not
// attached now included, so that a session without a memory module keeps
// what the module's memory held), the attached modules (file and pages)
// and the high status byte to the saved-state file. A file that cannot be
// written gives "cannot save the state to FILE: REASON"; the state never
// changes.
std::expected<void, std::string> writeSavedState(const std::string& path, const NutState& state);

// `writeSavedState` for the saves nobody asked for (at power-off and at
// the end): a failure is reported on standard error and gives false. An
// empty path names no state file (a session that keeps none): nothing is
// written.
bool saveState(const std::string& path, const NutState& state);

// Why no state could be saved at `path`, in the text of a failed save, or
// nothing when it can: the file beside it that a save writes first is made
// and removed again, so that a missing or unwritable directory and a
// directory in the file's place are told before a session relies on the
// save. A device or a FIFO in its place ("not a regular file") is told too,
// before anything is made. The file itself is not touched.
std::optional<std::string> unwritableStateFile(const std::string& path);

// What a load does with a file that is no saved state: a session moves it
// aside, so that its next save keeps it; the start-up, which ends then,
// keeps it where it is.
enum class UnreadableStateFile : std::uint8_t { MoveAside, Keep };

// Restores the RAM registers and the high status byte saved at `path`
// (none and 0 when no file is there) and refreshes the hardware; the ROM
// and its modules, the processor registers and pc stay. The modules that
// the file lists are not attached: the modules of a run are those the
// debugger attaches. A file that is no saved state gives "FILE: cannot read
// saved state: REASON", leaves the state as it was and, unless it is to be
// kept, is moved aside to FILE + unreadableSuffix first.
std::expected<std::optional<simulator::Notification>, std::string>
loadState(const std::string& path, NutState& state,
          UnreadableStateFile unreadable = UnreadableStateFile::MoveAside);

// The display the calculator keeps over its sleep: unchanged while it is
// on, blank while it is off, and then (the calculator is off) the state is
// saved too. Returns the new display.
simulator::LCD grabAtSleepLCD(const std::string& path, NutState& state);

// Places the module onto free pages of the ROM and refreshes the hardware:
// the hardware notification and the attached module, or the ROM's message.
std::expected<std::pair<std::optional<simulator::Notification>, simulator::AttachedPlugin>,
              std::string>
insertModuleM(const file::nut::Plugin& module, NutState& state);

// Removes the module that occupies the page, all its pages with it, and
// refreshes the hardware (also when no module occupies the page).
std::optional<simulator::Notification> unloadModuleAdr(std::int64_t page, NutState& state);

// Removes the module through the first page it occupies, and a module
// without pages by its attached entry, then refreshes the hardware.
std::optional<simulator::Notification> unloadModuleM(const simulator::AttachedPlugin& module,
                                                     NutState& state);

} // namespace vornale::debugger::target::nut
