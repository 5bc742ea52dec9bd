/*
 * Reads the core map in a transaction and picks its single entry.
 */
#include "debugger/nut/core.hpp"

#include "common/exception.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <string>

namespace vornale::debugger::target::nut {

// The reference points into `cores` and lasts no longer than that map; getNutCPU therefore returns
// a shared pointer, which outlives its local copy.
const Core& onlyCore(const Cores& cores, std::string_view user) {
  if (cores.size() != 1)
    common::internalError(std::string(user) + ": expected exactly one core, found " +
                          std::to_string(cores.size()));
  return cores.begin()->second;
}

std::shared_ptr<LockedCell<CoreState>> getNutCPU(const Driver& driver) {
  const Cores cores = atomically([&](Transaction& tx) { return getCores(tx, driver); });
  return onlyCore(cores, "getNutCPU").coreStateVar;
}

} // namespace vornale::debugger::target::nut
