#include "object/rel_id.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"

namespace vornale::translator {

void showsPrec(std::string& out, int prec, const RelID& r) {
  common::showRecord(out, prec, "RelID", common::field("unRelID", r.unRelID));
}

std::vector<RelID> enumFromTo(RelID r, RelID s) {
  std::vector<RelID> out;
  for (std::int64_t i = ordinal(r); i <= ordinal(s); ++i)
    out.push_back(toRelID(i));
  return out;
}

std::vector<RelID> enumFromThenTo(RelID r, RelID q, RelID s) {
  const std::int64_t step = ordinal(q) - ordinal(r);
  // A zero step stands still: with the end behind the start the range is
  // empty, otherwise it would repeat r forever, which no finite list holds.
  if (step == 0 && ordinal(s) < ordinal(r))
    return {};
  if (step == 0)
    throw common::ProgramError("enumFromThenTo{RelID}: the step is zero");
  std::vector<RelID> out;
  for (std::int64_t i = ordinal(r); step > 0 ? i <= ordinal(s) : i >= ordinal(s); i += step)
    out.push_back(toRelID(i));
  return out;
}

} // namespace vornale::translator
