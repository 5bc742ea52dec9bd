/*
 * Holds the parts of the spill step that do not depend on the target's types.
 */
#include "translator/compiler/cg/register_allocator_spill_step.hpp"

#include "common/exception.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void spillNeighborMissing(std::string_view function, std::int64_t identity) {
  // The view is copied into a string because `+` needs a string operand here.
  common::internalError(std::string(function) + ": the graph has no neighbour node " +
                        std::to_string(identity));
}

} // namespace ra_detail

std::vector<std::int64_t> memberIdentities(std::int64_t identity, const IntSet& coalesced) {
  // The front need not be the smallest: identity 7 with {2, 9} gives 7, 2, 9.
  std::vector<std::int64_t> members{identity};
  members.insert(members.end(), coalesced.begin(), coalesced.end());
  return members;
}

std::string markSpilledText(std::int64_t identity) {
  return "Mark spilled: " + std::to_string(identity);
}

} // namespace vornale::translator::compiler::cg::ra
