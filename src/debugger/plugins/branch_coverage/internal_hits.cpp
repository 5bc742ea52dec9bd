#include "debugger/plugins/branch_coverage/internal.hpp"

#include "debugger/target/breakpoint_table.hpp"
#include "debugger/transaction.hpp"

#include <utility>

namespace vornale::debugger::plugin::branch_coverage {

// The state is changed in place, and only after everything that can fail
// (the driver's answer, the breakpoint's removal) has succeeded: a failure
// leaves it as it was, without a copy of the maps at every hit.
bool recordBranchHit(CoverageCell& cell, const target::Driver& driver,
                     const BranchWillTake& branchWillTake, const target::Core& core,
                     const Location& location, const kernel::BPId& hit) {
  cell.update([&](std::optional<BranchCoverage>& coverage) {
    if (!coverage)
      return;
    const auto branch = coverage->_bcInstrumented.find(location.locAdr);
    if (branch == coverage->_bcInstrumented.end())
      return;
    BranchLocation& record = branch->second;
    const Style outcome = branchWillTake(core, record._blInstr) ? Style::Taken : Style::NotTaken;
    if (record._blOccured.contains(outcome))
      return;
    Styles occurred = record._blOccured;
    occurred.insert(outcome);
    if (occurred.size() == 2) {
      atomically([&](Transaction& tx) { target::removeBreakpoint(tx, driver, hit); });
      coverage->_bcBreakpoints.erase(hit);
      if (record._blStyle.size() == 2) {
        coverage->_bcInstrumented.erase(branch);
        return;
      }
    }
    record._blOccured = std::move(occurred);
  });
  return false;
}

} // namespace vornale::debugger::plugin::branch_coverage
