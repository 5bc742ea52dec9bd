#pragma once
// The simulated calculator has exactly one core; console commands and Lua
// functions reach its CPU state through the driver.

#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"

#include <memory>
#include <string_view>

namespace vornale::debugger::target::nut {

// The only core of the map; any other number of cores is an internal error
// named after `user`.
const Core& onlyCore(const Cores& cores, std::string_view user);

// The CPU state cell of the driver's only core, read in one transaction.
std::shared_ptr<LockedCell<CoreState>> getNutCPU(const Driver& driver);

} // namespace vornale::debugger::target::nut
