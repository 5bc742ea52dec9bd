#pragma once
// Makes a map of breakpoint locations effective in one core's memory as
// soft-breakpoint words, keeps the words they replaced for restoring, and
// names the breakpoints whose address could not be written.

#include "debugger/kernel/interaction/token.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

namespace vornale::debugger::target {

// Writes the config's soft-breakpoint opcode at the locations' addresses
// through the driver, in ascending address order, and records the map as
// installed and the replaced words for restoring. A local target is
// expected to be cleared beforehand and gets every address; a remote one
// (`remoteTarget`) has the addresses that left the map reset and only those
// that entered it written. Addresses the driver did not write are told on
// the token as one log line naming their breakpoints, never as an answer
// (the run that installs them has its own); they count as installed all
// the same.
//
// Runs outside any transaction and opens its own. The caller holds the
// rendezvous' installation mutex.
void installBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core,
                        const kernel::interaction::TokenPlus& token,
                        const BreakpointLocations& locations);

// Brings the breakpoints written in the core to the map without lifting
// the others: on a local target the words of the addresses that left the
// map are lifted (the program's own words written back), those of the
// addresses that entered it written, and the restore list keeps one entry
// for each address written; a remote target is brought up to date as
// installBreakpoints does. Only the addresses that changed are written, so
// that an edit of the table during a run costs the words it changes.
// Addresses the driver did not write are told as installBreakpoints tells
// them and count as installed. The caller holds the installation mutex.
void installBreakpointChanges(const DebuggerConfig& config, const Driver& driver, const Core& core,
                              const kernel::interaction::TokenPlus& token,
                              const BreakpointLocations& locations);

} // namespace vornale::debugger::target
