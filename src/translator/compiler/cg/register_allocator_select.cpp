#include "translator/compiler/cg/register_allocator_select.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/failure.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void releasedNodeMissing(std::int64_t identity) {
  common::internalError("select: released neighbour " + std::to_string(identity) +
                        " has no node (Just onode)");
}

void spillOrFillPositionMissing() {
  nonExhaustive(std::string(location) + ":(1243,42)-(1245,70)", "function f");
}

void outputInfoMissing() { failsAt("1249:48-102", "Just outputInfo"); }

void preResourcesUnknown(const IntSet& firstOutputs) {
  std::string text = "ra pre resources: ";
  common::showList(text, firstOutputs);
  common::internalError(std::move(text));
}

} // namespace ra_detail

std::vector<ReleasedRecord> releasedRecords(const IntMap<SpillConflicts>& records,
                                            std::int64_t identity, const IntSet& coalesced) {
  std::vector<ReleasedRecord> found;
  const auto add = [&](std::int64_t k) {
    if (const SpillConflicts* r = records.find(k))
      found.push_back(treeOnlyResources(*r));
  };
  add(identity);
  for (const std::int64_t k : coalesced)
    add(k);
  return found;
}

} // namespace vornale::translator::compiler::cg::ra
