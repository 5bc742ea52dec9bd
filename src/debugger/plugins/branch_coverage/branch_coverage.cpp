#include "debugger/plugins/branch_coverage/branch_coverage.hpp"

#include "debugger/kernel/state.hpp"
#include "debugger/plugins/branch_coverage/internal.hpp"

#include <string>

namespace vornale::debugger::plugin::branch_coverage {

// The Nut is the only target, so its register type reaches breakpoint
// creation through the configuration rather than as arguments.
lua::DormantPlugin branchCoveragePlugin() { return {std::string(myName), activatePlugin}; }

} // namespace vornale::debugger::plugin::branch_coverage
