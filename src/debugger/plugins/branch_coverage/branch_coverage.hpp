#pragma once
// The built-in plug-in "branch-coverage", dormant until the user activates
// it: then every conditional branch of the loaded program carries a
// breakpoint that records whether the branch was taken or fell through, and
// "plug-in branch-coverage show-result" lists the branches that have not
// shown both outcomes. The debugger offers it from start-up, in the kernel's
// list of dormant plug-ins.

#include "debugger/kernel/scripts/plugin.hpp"

namespace vornale::debugger::plugin::branch_coverage {

lua::DormantPlugin branchCoveragePlugin();

} // namespace vornale::debugger::plugin::branch_coverage
