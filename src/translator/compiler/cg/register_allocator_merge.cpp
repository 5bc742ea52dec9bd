/*
 * Holds the parts of merging that need no template parameters: the failures, which never return to
 * the templates that call them, and the filter that removes cancelled class changes.
 */
#include "translator/compiler/cg/register_allocator_merge.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void countNotAStep() {
  nonExhaustive(std::string(location) + ":(732,55)-(733,119)", "function go");
}

void coalescedWithMissing() { failsAt("953:39-68", "Just x"); }

void otherNodeMissing() { failsAt("649:23-66", "Just otherNode"); }

void renamedNodeMissing(std::int64_t identity) {
  common::internalError("renameInSets: the graph has no node " + std::to_string(identity));
}

} // namespace ra_detail

ClassChanges withoutZeroCounts(const ClassChanges& pending) {
  return pending.foldDescending(
      ClassChanges(),
      [](std::int64_t identity, const IntMap<std::int64_t>& counts, ClassChanges kept) {
        // A node with {5: 0} is left out whole, while {5: -1, 6: 0} is kept as {5: -1}.
        std::optional<IntMap<std::int64_t>> nonZero = dropZeroCounts(identity, counts);
        return nonZero ? kept.insert(identity, std::move(*nonZero)) : kept;
      });
}

} // namespace vornale::translator::compiler::cg::ra
