/*
 * Indexes a list of cores by `coreId`, a later duplicate overwriting the earlier.
 */
#include "debugger/target/core.hpp"

namespace vornale::debugger::target {

Cores makeCores(const std::vector<Core>& cores) {
  Cores map;
  for (const Core& core : cores)
    map.insert_or_assign(core.coreId, core);
  return map;
}

} // namespace vornale::debugger::target
