#include "debugger/target/without_breakpoints.hpp"

#include "debugger/target/breakpoint_table.hpp"

namespace vornale::debugger::target {

bool liftBreakpoints(const Driver& driver, const Core& core) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const AddressWords lifted = atomically([&](Transaction& tx) {
    AddressWords words = rendezvous.restoreOpcodesList.read(tx);
    rendezvous.restoreOpcodesList.write(tx, {});
    rendezvous.installedBreakpoints.write(tx, {});
    return words;
  });
  if (lifted.empty())
    return false;
  driver.resetBreakpoints(core, lifted);
  return true;
}

void reinstallBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core) {
  const BankAtAddress bankAt = driver.defaultBankAtAddress(core);
  const BreakpointLocations locations = atomically(
      [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
  installBreakpoints(config, driver, core, kernel::interaction::noTokenPlus, locations);
}

} // namespace vornale::debugger::target
