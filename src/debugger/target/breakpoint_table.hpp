#pragma once
// The breakpoint table of the rendezvous: the user breakpoints and the
// internal step, exit and semihosting breakpoints, keyed by identity. The
// edits never touch target memory; those that must reach the target raise
// `breakpointsUpdated`, and the target side turns the table into the map
// from code addresses to breakpoints that it installs.

#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// The identity given, as the value when it was in the table and as the
// error when it was not.
using BreakpointFound = std::expected<kernel::BPId, kernel::BPId>;

// Where a breakpoint at the code address takes effect, as the core's stops
// name their places: without a bank it takes the bank bankAt gives there
// (bank 1 on a page with banks, where it is planted), and bank 1 on a page
// without banks, the page's one bank, names none.
FullAddress breakpointPlace(FullAddress address, const BankAtAddress& bankAt);

// Inserts the breakpoint under its identity, replacing the record there;
// runs its own transaction and yields the source upgrade in force then.
SourceUpgrade insertBreakpoint(const Driver& driver, const kernel::Breakpoint& breakpoint);

// The same, yielding the table with the breakpoint in it too.
std::pair<SourceUpgrade, kernel::interaction::BreakpointTable>
insertBreakpointTable(const Driver& driver, const kernel::Breakpoint& breakpoint);

BreakpointFound removeBreakpoint(Transaction& tx, const Driver& driver, const kernel::BPId& id);

void removeBreakpoints(Transaction& tx, const Driver& driver);

// Replaces the identity's record by update(record), or deletes it when
// update gives nothing; the key stays the identity given.
BreakpointFound updateBreakpoint(
    Transaction& tx,
    const std::function<std::optional<kernel::Breakpoint>(const kernel::Breakpoint&)>& update,
    const Driver& driver, const kernel::BPId& id);

// Replaces every record by update(record), keys unchanged.
void updateBreakpoints(Transaction& tx,
                       const std::function<kernel::Breakpoint(const kernel::Breakpoint&)>& update,
                       const Driver& driver);

// Keeps the records that satisfy keep and yields the others, in identity
// order. Leaves `breakpointsUpdated` alone: the removed breakpoints stay on
// the target until its next installation.
std::vector<kernel::Breakpoint>
filterBreakpoints(Transaction& tx, const std::function<bool(const kernel::Breakpoint&)>& keep,
                  const Driver& driver);

// Runs its own transaction.
kernel::interaction::BreakpointTable getCurrentBreakpoints(const Driver& driver);

// Inserts an internal breakpoint under its identity without raising
// `breakpointsUpdated`: it reaches the target at the next installation.
void addSpecialBreakpoint(Transaction& tx, const Driver& driver,
                          const kernel::Breakpoint& breakpoint);

// Removes the step, exit and semihosting breakpoints, keeping the user's,
// without raising `breakpointsUpdated`.
void clearSpecialBreakpoints(Transaction& tx, const Driver& driver);

// Raises `breakpointsUpdated`.
void bpsUpdated(Transaction& tx, const Driver& driver);

// Raises `breakpointsUpdated` for a user's edit of the table, as the
// inserts, removals and updates above do. A stop whose record still waits
// for its displays took its commands from the table before the edit; when
// the edit is a client's line that the kernel took before that stop came
// (`StopActions::clientLineBeforeStop`), the record is told first
// (`tellHeldStop`), so that the client reads the stop before the edit's
// answer and a stop told after an edit's answer acts on the table as
// edited; its displays then come before any later line
// (`StopActions::displaysOfToldStop`). A script's call leaves the record waiting: the script
// learned of the stop when it came, and the client's displays still come before it.
void breakpointsEdited(Transaction& tx, const Driver& driver);

// The enabled breakpoints with an address, grouped by address (a breakpoint
// of several places at each of them), the highest identity first at each.
// Each address is its breakpointPlace; the table is not changed.
BreakpointLocations breakpointLocations(Transaction& tx, const Rendezvous& rendezvous,
                                        const BankAtAddress& bankAt);

// The entry of breakpointLocations at the place, alone; nothing when no
// enabled breakpoint takes effect there. At a cost that does not grow with
// the table: its enabled breakpoints are kept by address
// (`enabledBreakpointAddresses`) and taken afresh only once the table has
// changed.
std::optional<BreakpointLocations> breakpointLocationsAt(Transaction& tx, Rendezvous& rendezvous,
                                                         const FullAddress& place,
                                                         const BankAtAddress& bankAt);

// Whether an enabled breakpoint of the table takes effect at the place, as
// breakpointLocationsAt finds it.
bool breakpointTakesEffectAt(Transaction& tx, Rendezvous& rendezvous, const FullAddress& place,
                             const BankAtAddress& bankAt);

// One unit of ignore count spent by each breakpoint named that has some
// left, in the table as it is now (edits made meanwhile stay), at a cost
// that does not grow with the table: the records are changed where they lie
// (where no copy of the table shares them; else the way to each is made
// anew) and the kept addresses go on serving.
void spendIgnoreCounts(Transaction& tx, Rendezvous& rendezvous,
                       const std::set<kernel::BPId>& spent);

} // namespace vornale::debugger::target
