/*
 * Reports the broken invariants that the register choice templates run into, as internal errors,
 * and supplies small helpers over spill-conflict records and identity pairs.
 */
#include "translator/compiler/cg/register_allocator_choice.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

// Raised only once a candidate is tested against the neighbour; when no candidates remain, later
// neighbours are not looked up.
void choiceNeighborMissing(std::int64_t identity) {
  common::internalError("register choice: neighbour " + std::to_string(identity) +
                        " has no node (Just nnode)");
}

void absorbingNodeMissing(std::int64_t sibling) {
  common::internalError("register choice: sibling " + std::to_string(sibling) +
                        " is neither placed nor on the stack (function f)");
}

// Raised at the second match, so candidate order never silently decides between two.
void ambiguousSiblingMatch(std::int64_t sibling) {
  common::internalError("register choice: several candidates have the register of sibling " +
                        std::to_string(sibling) + " as their half (case)");
}

// Without this stop, majorityRegister would read the front of an empty list.
void noMajorityCandidate() {
  common::internalError("register choice: no candidate to take the most frequent of");
}

} // namespace ra_detail

// An empty `rest` leaves the answer to `first` alone.
bool allSpillConflictParams(const SpillConflicts& first, const std::vector<SpillConflicts>& rest) {
  if (!first.spillConflictParam.boolSpillParam)
    return false;
  for (const SpillConflicts& r : rest)
    if (!r.spillConflictParam.boolSpillParam)
      return false;
  return true;
}

// Tree {1, 2, 3} with tips {2} gives {1, 3}.
std::pair<IntSet, SpillConflicts> treeOnlyResources(const SpillConflicts& record) {
  return {difference(record.otherResourceTree, record.otherTipResources), record};
}

// Order counts: (1, 2) and (2, 1) differ.
bool sameIdentityPair(const std::pair<std::int64_t, std::int64_t>& a,
                      const std::pair<std::int64_t, std::int64_t>& b) {
  return a.first == b.first && a.second == b.second;
}

} // namespace vornale::translator::compiler::cg::ra
