/*
 * Keeps the parts of coalescing that depend on no register class: the failures its templates raise
 * when the graph lacks a node, and the two trace texts. Four of the failures carry a position and
 * a pattern, and the other two name the missing identity.
 */
#include "translator/compiler/cg/register_allocator_coalesce.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"

#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void clashNodeMissing() { failsAt("853:39-75", "Just node"); }

void firstOfPairMissing() { failsAt("902:27-61", "Just node1"); }

void secondOfPairMissing() { failsAt("903:27-61", "Just node2"); }

void pivotNeighborMissing() { failsAt("914:41-73", "Just node"); }

void keptNodeMissing(std::int64_t identity) {
  common::internalError("coalescePartner: the graph has no node " + std::to_string(identity) +
                        " to keep");
}

void coalescedNodeMissing(std::int64_t identity) {
  common::internalError("coalesceStep: the graph has no node " + std::to_string(identity) +
                        " after its turn");
}

} // namespace ra_detail

std::string partCoalesceMessage(RegPart p, std::int64_t x, std::int64_t y) {
  return "regPart " + common::show(p) + " coalesce " + std::to_string(x) + " and " +
         std::to_string(y);
}

// The set becomes a vector so that it shows as a list: 5 with {8, 30} gives "Coalesce 5 with
// [8,30]", an empty set gives [].
std::string coalesceTurnText(std::int64_t x, const IntSet& added) {
  return "Coalesce " + std::to_string(x) + " with " +
         common::show(std::vector<std::int64_t>(added.begin(), added.end()));
}

} // namespace vornale::translator::compiler::cg::ra
