#include "translator/compiler/cg/stack.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <string>

namespace vornale::translator::compiler::cg::stack_detail {

void twoDescriptions(StackIdent stack) {
  common::internalError("stack frames: two descriptions of " + common::show(stack));
}

void notHeldByOneStack(StackRegionIdent region, std::size_t stacks) {
  common::internalError("stackOf: region " + common::show(region) + " held by " +
                        std::to_string(stacks) + " stacks");
}

void stackMissing(StackIdent stack, StackRegionIdent region) {
  common::internalError("stackOf: stack " + common::show(stack) + " of region " +
                        common::show(region) + " is not in the frames");
}

} // namespace vornale::translator::compiler::cg::stack_detail
