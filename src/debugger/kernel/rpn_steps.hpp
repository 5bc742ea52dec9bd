#pragma once
// Where a breakpoint would never be reached: the steps of an RPN program are
// bytes that the calculator's operating system reads and carries out, and
// the processor never executes them. Both the creation of a breakpoint and
// its resolution after a load refuse such an address with the same reason.

#include "common/address.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/driver.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

// Why a breakpoint at the addresses would never be reached, naming the
// first of them that holds an RPN program's steps; none when none does.
// The program's line table says so where it covers an address (a line of
// an RPN source); elsewhere the ROM's function tables do (the steps of a
// user-code entry). `debugInfo` is null without a loaded program.
std::optional<std::string> rpnStepsRefusal(const DebuggerConfig& config,
                                           const target::Driver& driver,
                                           const ProgramDebugInfo* debugInfo,
                                           const std::vector<FullAddress>& addresses);

} // namespace vornale::debugger::kernel
