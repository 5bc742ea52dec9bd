#include "debugger/nut/command.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/overloaded.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "file/nut/mod_file.hpp"
#include "file/nut/nut_exception.hpp"
#include "simulator/rom.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace vornale::debugger::target::nut {
namespace {

using Change = std::expected<std::optional<simulator::Notification>, std::string>;

// The largest file the module format allows: the header and every page in
// the larger MOD2 packing.
constexpr std::size_t maxModuleFileSize =
    file::nut::headerSize + file::nut::maxPages * file::nut::mod2RecordSize;

// The bytes of the module file. Only a regular file is read: a FIFO would
// block until a writer comes, a device might never end.
std::expected<common::Bytes, std::string> readModuleFile(const std::string& path) {
  common::Bytes bytes;
  try {
    bytes = common::readRegularFileBytes(path, maxModuleFileSize + 1);
  } catch (const common::MyException& refusal) {
    if (!std::holds_alternative<common::FatalError>(refusal.alternative()))
      throw;
    return std::unexpected(path + ": openFile: not a regular file");
  }
  if (bytes.size() > maxModuleFileSize)
    return std::unexpected(path + ": larger than any module file");
  return bytes;
}

// The module of the file, to be attached. The calculator's ROM words are
// 10 bits: a MOD2 module with a wider word would run with it cut, and is
// refused.
std::expected<file::nut::Plugin, std::string> attachableModule(const std::string& path) {
  const auto bytes = readModuleFile(path);
  if (!bytes)
    return std::unexpected(bytes.error());
  auto module = file::nut::decodeModuleFile(path, *bytes);
  if (!module)
    return module;
  if (const auto wide = file::nut::widerWordPage(file::nut::modfile(*module)))
    return std::unexpected(path + ": " + *wide);
  return module;
}

// Why a module cannot be removed by that page, if it cannot.
std::optional<std::string> detachRefusal(std::int64_t page, const simulator::ROM& rom) {
  if (page < 0 || static_cast<std::uint64_t>(page) >= rom._rompages.size())
    return notAPage(std::to_string(page));
  const bool held = std::ranges::any_of(rom._attachedPlugins, [page](const auto& attached) {
    return std::ranges::find(attached._attachedPages, page) != attached._attachedPages.end();
  });
  if (!held)
    return "no module in page " + std::to_string(page);
  return std::nullopt;
}

// One read-modify-write: `change` works on a copy of the state, which goes
// into the cell when it succeeds; on an error text or an exception the old
// state goes back. A hardware report is passed on once the cell is free.
template <typename F>
std::expected<void, std::string> changeState(const HardwareReport& report,
                                             LockedCell<NutState>& cell, F&& change) {
  std::optional<simulator::Notification> hardware;
  std::optional<std::string> error;
  cell.modify([&](const NutState& before) {
    NutState state = before;
    Change changed = change(state);
    if (!changed) {
      error = std::move(changed.error());
      return before;
    }
    hardware = std::move(*changed);
    return state;
  });
  if (error)
    return std::unexpected(std::move(*error));
  if (hardware)
    report(*hardware);
  return {};
}

std::expected<void, std::string> run(const HardwareReport& report, LockedCell<NutState>& cell,
                                     const Command& command) {
  return std::visit(common::overloaded{
                        [&](const ModuleAttach& attach) -> std::expected<void, std::string> {
                          const auto module = attachableModule(attach.path);
                          if (!module)
                            return std::unexpected(module.error());
                          return changeState(report, cell, [&](NutState& state) -> Change {
                            auto inserted = insertModuleM(*module, state);
                            if (!inserted)
                              return std::unexpected(std::move(inserted.error()));
                            return std::move(inserted->first);
                          });
                        },
                        [&](const ModuleDetach& detach) {
                          return changeState(report, cell, [&](NutState& state) -> Change {
                            if (const auto refused = detachRefusal(detach.page, state._mem))
                              return std::unexpected(*refused);
                            return unloadModuleAdr(detach.page, state);
                          });
                        },
                        [&](const ResetCPU&) {
                          return changeState(report, cell, [](NutState& state) -> Change {
                            resetCPU(state);
                            return std::nullopt;
                          });
                        },
                        [&](const SaveState& save) {
                          return cell.with([&](const NutState& state) {
                            return writeSavedState(save.path, state);
                          });
                        },
                        [&](const LoadState& load) {
                          return changeState(report, cell, [&](NutState& state) {
                            return loadState(load.path, state);
                          });
                        },
                    },
                    command);
}

} // namespace

std::string notAPage(std::string_view page) {
  return "page " + std::string(page) + " is not a page (0 to " +
         std::to_string(simulator::romPageCount - 1) + ")";
}

std::expected<void, std::string> doCommand(const HardwareReport& report, LockedCell<NutState>& cell,
                                           const Command& command) {
  try {
    return run(report, cell, command);
  } catch (const file::nut::NutException& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const common::IOFailure& e) {
    return std::unexpected(std::string(e.what()));
  }
}

} // namespace vornale::debugger::target::nut
