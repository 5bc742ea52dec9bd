#pragma once
// The auto-display commands: storing an expression and showing it at once,
// showing the active entries or the entries a command carries (the stop
// announcement queues those), listing the table, and deleting, enabling and
// disabling entries by number. The table lives in the rendezvous, which the
// target side reads after each stop; every change to it is one transaction.

#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/target/driver.hpp"

#include <cstdint>
#include <vector>

namespace vornale::debugger::kernel {

// Sets the active flag of every entry whose number is listed (of every
// entry when none is), in one transaction; returns the listed numbers that
// name no entry, in the order given, each once.
std::vector<std::int64_t> setDisplayExpressionsActive(const target::Driver& driver, bool active,
                                                      const std::vector<std::int64_t>& numbers);

void addDisplayCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
