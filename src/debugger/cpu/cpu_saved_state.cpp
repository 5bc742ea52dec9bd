#include "debugger/cpu/cpu_saved_state.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "file/nut/nut_exception.hpp"
#include "simulator/ram.hpp"
#include "simulator/storage.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target::nut {

namespace {

bool isCannotReadSavedState(const file::nut::NutException& e) {
  return std::holds_alternative<file::nut::CannotReadSavedState>(e.alternative());
}

// The refusal of an unreadable file, which is moved aside first when asked.
std::string refuseUnreadable(const std::string& path, const std::string& reason,
                             UnreadableStateFile unreadable) {
  std::string message = path + ": cannot read saved state: " + reason;
  if (unreadable == UnreadableStateFile::Keep)
    return message;
  const std::string aside = path + std::string(unreadableSuffix);
  std::error_code error;
  std::filesystem::rename(path, aside, error);
  if (error)
    message += "; cannot rename it to " + aside + ": " + error.message();
  return message;
}

// The state with the ROM replaced and the hardware refreshed for its
// modules; a failing refresh puts the old ROM back.
std::optional<simulator::Notification> replaceRom(NutState& state, simulator::ROM rom) {
  simulator::ROM before = std::exchange(state._mem, std::move(rom));
  try {
    return refreshHardware(state);
  } catch (...) {
    state._mem = std::move(before);
    throw;
  }
}

// The text of a save that failed with the errno value.
std::string cannotSaveText(const std::string& path, int error) {
  return "cannot save the state to " + path + ": " + std::strerror(error);
}

} // namespace

std::expected<void, std::string> writeSavedState(const std::string& path, const NutState& state) {
  std::vector<simulator::RegValue> registers;
  for (const auto& [address, value] : simulator::savedRamContents(state._ram))
    registers.push_back({address, value});
  std::vector<simulator::PluginValue> plugins;
  for (const simulator::AttachedPlugin& attached : state._mem._attachedPlugins)
    plugins.push_back(
        {file::nut::modfile(attached._attachedPlugin).modfilepath, attached._attachedPages});
  try {
    simulator::writeState(path, registers, plugins, state._sth);
    return {};
  } catch (const common::IOFailure& e) {
    return std::unexpected(cannotSaveText(path, e.error()));
  }
}

bool saveState(const std::string& path, const NutState& state) {
  if (path.empty())
    return true;
  const auto saved = writeSavedState(path, state);
  // Standard output carries the machine interface's records.
  if (!saved)
    common::reportDiagnostic(saved.error());
  return saved.has_value();
}

std::optional<std::string> unwritableStateFile(const std::string& path) {
  try {
    // Staged and never committed: the temporary file goes with the set.
    common::StagedFiles probe;
    probe.stage(path, std::string_view{});
  } catch (const common::IOFailure& e) {
    return cannotSaveText(path, e.error());
  }
  // A device or a FIFO takes a write, but keeps no state to read back.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return "cannot save the state to " + path + ": not a regular file";
  return std::nullopt;
}

std::expected<std::optional<simulator::Notification>, std::string>
loadState(const std::string& path, NutState& state, UnreadableStateFile unreadable) {
  simulator::SavedState saved;
  try {
    saved = simulator::readState(path);
  } catch (const file::nut::NutException& e) {
    if (!isCannotReadSavedState(e))
      throw;
    return std::unexpected(refuseUnreadable(path, e.what(), unreadable));
  }
  // The registers go into the cells the RAM shares with every copy of it.
  state._ram = simulator::putRamContents(state._ram, saved.registers);
  const std::uint8_t statusBefore = std::exchange(state._sth, saved.status);
  try {
    return refreshHardware(state);
  } catch (...) {
    state._sth = statusBefore;
    throw;
  }
}

simulator::LCD grabAtSleepLCD(const std::string& path, NutState& state) {
  state._pers._lcd = simulator::sleepLCD(state._pers._lcd);
  if (!state._pers._lcd._lcdOn)
    saveState(path, state);
  return state._pers._lcd;
}

std::expected<std::pair<std::optional<simulator::Notification>, simulator::AttachedPlugin>,
              std::string>
insertModuleM(const file::nut::Plugin& module, NutState& state) {
  auto inserted =
      simulator::insertModule(file::nut::insertPlugin, module, {}, {}, std::nullopt, state._mem);
  if (!inserted)
    return std::unexpected(std::move(inserted.error()));
  std::optional<simulator::Notification> note = replaceRom(state, std::move(inserted->second));
  return std::pair{std::move(note), std::move(inserted->first)};
}

std::optional<simulator::Notification> unloadModuleAdr(std::int64_t page, NutState& state) {
  return replaceRom(state, simulator::unloadModule(page, state._mem));
}

std::optional<simulator::Notification> unloadModuleM(const simulator::AttachedPlugin& module,
                                                     NutState& state) {
  if (!module._attachedPages.empty())
    return unloadModuleAdr(module._attachedPages.front(), state);
  // A module without pages (an X-memory module) has no page to remove it
  // by: it goes by identity.
  simulator::ROM rom = state._mem;
  if (const auto found = std::ranges::find(rom._attachedPlugins, module);
      found != rom._attachedPlugins.end())
    rom._attachedPlugins.erase(found);
  return replaceRom(state, std::move(rom));
}

} // namespace vornale::debugger::target::nut
