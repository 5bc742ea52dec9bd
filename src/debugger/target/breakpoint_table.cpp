/*
 * Keeps the table of breakpoints in the driver's rendezvous and answers which enabled breakpoints
 * lie at a place. Edits read the table, change their copy and write it back in one transaction;
 * the user's edits then go through breakpointsEdited, while the functions for special breakpoints,
 * filterBreakpoints and spendIgnoreCounts do not. Lookups at one place use a map of the enabled
 * breakpoints that is stamped with the table's change count and rebuilt when the stamp no longer
 * fits. Whatever writes the table without going through that count would leave the map out of
 * date.
 */
#include "debugger/target/breakpoint_table.hpp"

#include "debugger/target/stop_notification.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>

namespace vornale::debugger::target {

using kernel::BPId;
using kernel::Breakpoint;
using kernel::interaction::BreakpointTable;

namespace {

Rendezvous& rendezvousOf(const Driver& driver) { return *driver.rendezvous; }

// The identity comes back either way: as the value when the breakpoint was there, as the error
// when it was not.
BreakpointFound found(bool present, const BPId& id) {
  if (present)
    return id;
  return std::unexpected(id);
}

// Puts the breakpoint under its identity, replacing the record there: the
// table is persistent, so that the edit makes a new path to the record
// alone and the transaction keeps the table before it to take it back.
void putBreakpoint(Transaction& tx, Rendezvous& rendezvous, const Breakpoint& breakpoint) {
  BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
  table.insert_or_assign(breakpoint.bpId, breakpoint);
  rendezvous.currentBreakpoints.write(tx, std::move(table));
}

} // namespace

// Brings an address to the one form used for comparing. Without a bank it takes the bank of its
// page: 0x4321 becomes 0x4321 in bank 2 if bankAt says 2. Bank 1 is dropped where the page has no
// bank. Any other address stays, so bank 2 on a page without banks remains bank 2.
FullAddress breakpointPlace(FullAddress address, const BankAtAddress& bankAt) {
  const std::optional<Bank> pageBank = bankAt(address);
  if (!address._bank)
    address._bank = pageBank;
  else if (!pageBank && address._bank == Bank{1})
    address._bank = std::nullopt;
  return address;
}

SourceUpgrade insertBreakpoint(const Driver& driver, const Breakpoint& breakpoint) {
  return insertBreakpointTable(driver, breakpoint).first;
}

// Both results are read in the transaction that makes the edit, so the table returned holds this
// breakpoint and no later edit. A breakpoint with the same identity is replaced.
std::pair<SourceUpgrade, BreakpointTable> insertBreakpointTable(const Driver& driver,
                                                                const Breakpoint& breakpoint) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  return atomically([&](Transaction& tx) {
    putBreakpoint(tx, rendezvous, breakpoint);
    breakpointsEdited(tx, driver);
    return std::pair{rendezvous.upgradeLocationSource.read(tx),
                     rendezvous.currentBreakpoints.read(tx)};
  });
}

BreakpointFound removeBreakpoint(Transaction& tx, const Driver& driver, const BPId& id) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
  // When the identity is absent, the table is not written, but breakpointsEdited still runs and
  // the caller gets the identity as an error.
  const bool present = table.erase(id) > 0;
  if (present)
    rendezvous.currentBreakpoints.write(tx, std::move(table));
  breakpointsEdited(tx, driver);
  return found(present, id);
}

// Empties the table completely, special breakpoints included.
void removeBreakpoints(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  rendezvous.currentBreakpoints.write(tx, {});
  breakpointsEdited(tx, driver);
}

// The update may return nothing, which deletes the breakpoint; the result still reports it as
// found, since it was there. For an absent identity the update is not called.
BreakpointFound
updateBreakpoint(Transaction& tx,
                 const std::function<std::optional<Breakpoint>(const Breakpoint&)>& update,
                 const Driver& driver, const BPId& id) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
  const auto entry = table.find(id);
  const bool present = entry != table.end();
  if (present) {
    // The new record is complete before the table changes, because the update reads the old record
    // through the iterator. It is stored under the identity asked for.
    if (std::optional<Breakpoint> updated = update(entry->second))
      table.insert_or_assign(id, std::move(*updated));
    else
      table.erase(id);
    rendezvous.currentBreakpoints.write(tx, std::move(table));
  }
  breakpointsEdited(tx, driver);
  return found(present, id);
}

// Builds a new table under the old identities, so an update cannot move a breakpoint to another
// key.
void updateBreakpoints(Transaction& tx, const std::function<Breakpoint(const Breakpoint&)>& update,
                       const Driver& driver) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  rendezvous.currentBreakpoints.modify(tx, [&](const BreakpointTable& table) {
    BreakpointTable updated;
    for (const auto& [id, breakpoint] : table)
      updated.insert_or_assign(id, update(breakpoint));
    return updated;
  });
  breakpointsEdited(tx, driver);
}

// Returns the breakpoints taken out, not those kept. It does not call breakpointsEdited, so a
// caller that needs this edit announced has to do it.
std::vector<Breakpoint> filterBreakpoints(Transaction& tx,
                                          const std::function<bool(const Breakpoint&)>& keep,
                                          const Driver& driver) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
  std::vector<Breakpoint> removed;
  for (const auto& [id, breakpoint] : table)
    if (!keep(breakpoint))
      removed.push_back(breakpoint);
  // With nothing to remove, the table is left unwritten.
  if (removed.empty())
    return removed;
  // The removals wait until the walk is over, so that the table is not changed while it is
  // iterated.
  for (const Breakpoint& breakpoint : removed)
    table.erase(breakpoint.bpId);
  rendezvous.currentBreakpoints.write(tx, std::move(table));
  return removed;
}

// Unlike insertBreakpoint, this neither raises breakpointsUpdated nor tells a held stop again.
void addSpecialBreakpoint(Transaction& tx, const Driver& driver, const Breakpoint& breakpoint) {
  putBreakpoint(tx, rendezvousOf(driver), breakpoint);
}

void clearSpecialBreakpoints(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  BreakpointTable table = rendezvous.currentBreakpoints.read(tx);
  // Erasing an identity that is not in the table does nothing, so any subset of the three may be
  // present.
  for (const BPId& id :
       {BPId{kernel::BPStep{}}, BPId{kernel::BPExit{}}, BPId{kernel::BPSemiHosting{}}})
    table.erase(id);
  rendezvous.currentBreakpoints.write(tx, std::move(table));
}

BreakpointTable getCurrentBreakpoints(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return rendezvousOf(driver).currentBreakpoints.read(tx); });
}

// Only raises the flag; several edits in one transaction leave it just as one does.
void bpsUpdated(Transaction& tx, const Driver& driver) {
  rendezvousOf(driver).breakpointsUpdated.write(tx, true);
}

// Runs after an edit, in the same transaction. The flag is raised in every case, but the held stop
// is told again only if there is a record of it and the stop actions report the client's line
// before the stop.
void breakpointsEdited(Transaction& tx, const Driver& driver) {
  Rendezvous& rendezvous = rendezvousOf(driver);
  if (rendezvous.stopActions.read(tx).clientLineBeforeStop() &&
      rendezvous.heldStopRecord.read(tx)) {
    // Has to precede tellHeldStop, which thereby runs with the number of displays posted so far
    // already noted.
    rendezvous.stopActions.modify(tx, [](StopActions actions) {
      actions.displaysOfToldStop = actions.displaysPosted;
      return actions;
    });
    tellHeldStop(tx, driver);
  }
  bpsUpdated(tx, driver);
}

BreakpointLocations breakpointLocations(Transaction& tx, const Rendezvous& rendezvous,
                                        const BankAtAddress& bankAt) {
  BreakpointLocations locations;
  // The table is walked in ascending identity order, so putting each one in
  // front lists the highest identity first at every address.
  for (const auto& [id, breakpoint] : rendezvous.currentBreakpoints.look(tx)) {
    if (!breakpoint.bpActive)
      continue;
    // A pending breakpoint has no addresses and adds nothing. Several addresses may fold to one
    // place through breakpointPlace, so the place and not the raw address is the key.
    for (const FullAddress& address : kernel::breakpointAddresses(breakpoint)) {
      std::vector<BPId>& ids = locations[breakpointPlace(address, bankAt)];
      // With breakpoints 1 and 3 at one place, 1 is put in first and 3 then goes before it, giving
      // 3, 1.
      ids.insert(ids.begin(), id);
    }
  }
  return locations;
}

namespace {

// The kept map of the enabled breakpoints, taken afresh from the table when
// the table has changed since it was taken.
const EnabledBreakpointAddresses& keptBreakpoints(Transaction& tx, Rendezvous& rendezvous) {
  // Read in the same transaction as the table below, so the stamp belongs to exactly the contents
  // that are copied.
  const std::uint64_t tableChanges = rendezvous.currentBreakpoints.changes(tx);
  const std::shared_ptr<const EnabledBreakpointAddresses>& kept =
      rendezvous.enabledBreakpointAddresses.look(tx);
  if (kept && kept->tableChanges == tableChanges)
    return *kept;
  auto taken = std::make_shared<
      std::unordered_map<std::uint64_t, std::vector<std::pair<FullAddress, BPId>>>>();
  // Grouped by the bare address number, so addresses that differ in memory kind or bank share an
  // entry. Telling them apart is left to the lookup, which has the bankAt needed for it.
  for (const auto& [id, breakpoint] : rendezvous.currentBreakpoints.look(tx))
    if (breakpoint.bpActive)
      for (const FullAddress& address : kernel::breakpointAddresses(breakpoint))
        (*taken)[address._address._unAddress].emplace_back(address, id);
  rendezvous.enabledBreakpointAddresses.write(
      tx, std::make_shared<const EnabledBreakpointAddresses>(
              EnabledBreakpointAddresses{tableChanges, std::move(taken)}));
  // Looked up again because the reference taken above was to the value before the write.
  return *rendezvous.enabledBreakpointAddresses.look(tx);
}

} // namespace

// Expects a place as breakpointPlace gives it. An address without a bank on a page in bank 2 finds
// nothing, since no breakpoint folds to that form.
std::optional<BreakpointLocations> breakpointLocationsAt(Transaction& tx, Rendezvous& rendezvous,
                                                         const FullAddress& place,
                                                         const BankAtAddress& bankAt) {
  const auto& kept = *keptBreakpoints(tx, rendezvous).breakpoints;
  const auto atNumber = kept.find(place._address._unAddress);
  if (atNumber == kept.end())
    return std::nullopt;
  // breakpointPlace changes no more than the bank: the addresses of the
  // place's number that it takes to the place are the place itself and the
  // place's address without a bank and in bank 1.
  std::vector<BPId> ids;
  // The cheap comparisons come first, so bankAt is asked only about addresses that could match.
  // For a place in bank 2, a breakpoint in bank 3 is dropped at once, while one without a bank is
  // folded and then compared.
  for (const auto& [address, id] : atNumber->second)
    if (address._memory == place._memory &&
        (!address._bank || address._bank == place._bank || address._bank == Bank{1}) &&
        breakpointPlace(address, bankAt) == place)
      ids.push_back(id);
  if (ids.empty())
    return std::nullopt;
  // As breakpointLocations lists them: the highest identity first.
  std::ranges::sort(ids, std::greater{});
  return BreakpointLocations{{place, std::move(ids)}};
}

// Considers enabled breakpoints alone; their conditions and ignore counts are not looked at.
bool breakpointTakesEffectAt(Transaction& tx, Rendezvous& rendezvous, const FullAddress& place,
                             const BankAtAddress& bankAt) {
  return breakpointLocationsAt(tx, rendezvous, place, bankAt).has_value();
}

void spendIgnoreCounts(Transaction& tx, Rendezvous& rendezvous, const std::set<BPId>& spent) {
  if (spent.empty())
    return;
  // Read before the counts change, to tell afterwards whether the kept map was current up to this
  // edit.
  const std::uint64_t before = rendezvous.currentBreakpoints.changes(tx);
  // Each count by one where the table holds it; the transaction taken back
  // gives it back there.
  const auto addToCount = [](BreakpointTable& table, const BPId& id, std::int64_t n) {
    // Tries to change the record in place first. If that is refused because the record is shared,
    // a changed copy replaces it, so other holders of the table do not see the new count.
    if (!table.changeWhereUnshared(id, [n](Breakpoint& b) { b.bpIgnoreCount += n; })) {
      Breakpoint counted = table.at(id);
      counted.bpIgnoreCount += n;
      table.insert_or_assign(id, std::move(counted));
    }
  };
  // Hands back the function that undoes the edit. It raises only the counts that were lowered:
  // with counts 3 and 0 for breakpoints 1 and 2, the edit gives 2 and 0, and undoing it gives 3
  // and 0, not 3 and 1.
  rendezvous.currentBreakpoints.amend(tx, [&](BreakpointTable& table) {
    std::vector<BPId> counted;
    for (const BPId& id : spent)
      if (const auto entry = table.find(id);
          entry != table.end() && entry->second.bpIgnoreCount > 0) {
        addToCount(table, id, -1);
        counted.push_back(id);
      }
    return [counted = std::move(counted), addToCount](BreakpointTable& back) {
      for (const BPId& id : counted)
        addToCount(back, id, 1);
    };
  });
  // An ignore count moves no breakpoint: the kept map holds for the table
  // as it is now.
  const std::shared_ptr<const EnabledBreakpointAddresses> kept =
      rendezvous.enabledBreakpointAddresses.read(tx);
  // Only a map that was current gets the new stamp, sharing its contents without a copy. One that
  // was already out of date keeps its old stamp, so that keptBreakpoints still rebuilds it.
  if (kept && kept->tableChanges == before)
    rendezvous.enabledBreakpointAddresses.write(
        tx, std::make_shared<const EnabledBreakpointAddresses>(EnabledBreakpointAddresses{
                rendezvous.currentBreakpoints.changes(tx), kept->breakpoints}));
}

} // namespace vornale::debugger::target
