#include "debugger/target/breakpoint_installation.hpp"

#include "common/show.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

using kernel::BPId;
using kernel::interaction::TokenPlus;

namespace {

// One (address, opcode) pair per address of the map, ascending.
AddressWords softBreakpointWrites(const DebuggerConfig& config,
                                  const BreakpointLocations& locations) {
  AddressWords writes;
  writes.reserve(locations.size());
  for (const auto& [address, ids] : locations)
    writes.emplace_back(address, config.softBreakpointOpcode);
  return writes;
}

// The entries of `from` whose address `in` lacks.
BreakpointLocations missingFrom(const BreakpointLocations& from, const BreakpointLocations& in) {
  BreakpointLocations missing;
  for (const auto& entry : from)
    if (!in.contains(entry.first))
      missing.insert(entry);
  return missing;
}

// The entries of the map whose address the driver left out of its answer.
BreakpointLocations notWritten(const BreakpointLocations& requested, const AddressWords& replaced) {
  BreakpointLocations written;
  for (const auto& [address, word] : replaced)
    written.emplace(address, std::vector<BPId>{});
  return missingFrom(requested, written);
}

// Writes the soft-breakpoint word at every address of the map and yields
// the replaced words and the entries the driver did not write; an empty map
// calls no driver operation.
std::pair<AddressWords, BreakpointLocations>
writeSoftBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core,
                     const BreakpointLocations& locations) {
  if (locations.empty())
    return {};
  AddressWords replaced = driver.setBreakpoints(core, softBreakpointWrites(config, locations));
  BreakpointLocations failed = notWritten(locations, replaced);
  return {std::move(replaced), std::move(failed)};
}

// The words by ascending address, as the restore list keeps them: the
// lifts of the words at one address look them up there.
AddressWords inAddressOrder(AddressWords words) {
  const auto address = [](const auto& entry) { return entry.first; };
  if (!std::ranges::is_sorted(words, {}, address))
    std::ranges::stable_sort(words, {}, address);
  return words;
}

void recordInstallation(const Driver& driver, const TokenPlus& token,
                        const BreakpointLocations& locations, AddressWords replaced,
                        const BreakpointLocations& failed) {
  std::vector<std::string> names;
  for (const auto& [address, ids] : failed)
    for (const BPId& id : ids)
      names.push_back(common::show(id));
  Rendezvous& rendezvous = *driver.rendezvous;
  atomically([&](Transaction& tx) {
    rendezvous.restoreOpcodesList.write(tx, replaced);
    rendezvous.installedBreakpoints.write(tx, locations);
    // Told as a log line: installation happens as a run starts, whose
    // command has its answer already, and no other record may answer it.
    if (!names.empty())
      notify(tx, driver, token,
             kernel::interaction::StreamOutput{kernel::interaction::Stream::LogStream,
                                               "breakpoints not written to target: " +
                                                   common::intercalateCommaAnd(names) + "\n"});
  });
}

} // namespace

void installBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core,
                        const TokenPlus& token, const BreakpointLocations& locations) {
  if (!driver.remoteTarget) {
    if (locations.empty())
      return;
    auto [replaced, failed] = writeSoftBreakpoints(config, driver, core, locations);
    recordInstallation(driver, token, locations, inAddressOrder(std::move(replaced)), failed);
    return;
  }
  const BreakpointLocations installed =
      atomically([&](Transaction& tx) { return driver.rendezvous->installedBreakpoints.read(tx); });
  if (const BreakpointLocations stale = missingFrom(installed, locations); !stale.empty())
    driver.resetBreakpoints(core, softBreakpointWrites(config, stale));
  auto [replaced, failed] =
      writeSoftBreakpoints(config, driver, core, missingFrom(locations, installed));
  recordInstallation(driver, token, locations, std::move(replaced), failed);
}

void installBreakpointChanges(const DebuggerConfig& config, const Driver& driver, const Core& core,
                              const TokenPlus& token, const BreakpointLocations& locations) {
  if (driver.remoteTarget) {
    installBreakpoints(config, driver, core, token, locations);
    return;
  }
  Rendezvous& rendezvous = *driver.rendezvous;
  // Judged on the records where they lie: an unchanged map copies nothing.
  struct Changes {
    BreakpointLocations fresh;
    AddressWords kept;
    AddressWords lifted;
  };
  std::optional<Changes> changes = atomically([&](Transaction& tx) -> std::optional<Changes> {
    const BreakpointLocations& installed = rendezvous.installedBreakpoints.look(tx);
    const BreakpointLocations stale = missingFrom(installed, locations);
    Changes found{missingFrom(locations, installed), {}, {}};
    if (stale.empty() && found.fresh.empty()) {
      // The same addresses: only the breakpoints named at them may differ.
      if (installed != locations)
        rendezvous.installedBreakpoints.write(tx, locations);
      return std::nullopt;
    }
    for (const auto& entry : rendezvous.restoreOpcodesList.look(tx))
      (stale.contains(entry.first) ? found.lifted : found.kept).push_back(entry);
    return found;
  });
  if (!changes)
    return;
  auto& [fresh, kept, lifted] = *changes;
  if (!lifted.empty())
    driver.resetBreakpoints(core, lifted);
  auto [replaced, failed] = writeSoftBreakpoints(config, driver, core, fresh);
  kept.insert(kept.end(), std::make_move_iterator(replaced.begin()),
              std::make_move_iterator(replaced.end()));
  recordInstallation(driver, token, locations, inAddressOrder(std::move(kept)), failed);
}

} // namespace vornale::debugger::target
