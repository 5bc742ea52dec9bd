/*
 * Edits the caller's free list and section list in place, with one search for the position and
 * then a change there.
 */
#include "linker/placement/span_claims.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::translator::linker {

bool claimSpan(std::vector<AddressRange>& freeList, std::uint64_t first, std::uint64_t last) {
  const auto holder = std::ranges::find_if(freeList, [&](const AddressRange& range) {
    return range.first <= first && range.second >= last;
  });
  if (holder == freeList.end())
    return false;
  // Copied, because the assignments below overwrite the range. Each branch steps past an end only
  // where addresses remain beyond it, so neither first - 1 nor last + 1 can wrap.
  const auto [lo, hi] = *holder;
  if (lo < first && hi > last) {
    *holder = {lo, first - 1};
    freeList.insert(std::next(holder), {last + 1, hi});
  } else if (lo < first) {
    *holder = {lo, first - 1};
  } else if (hi > last) {
    *holder = {last + 1, hi};
  } else {
    freeList.erase(holder);
  }
  return true;
}

void mergePlacedSections(std::vector<Section>& sections, std::vector<Section> placed) {
  // Going backwards keeps equal addresses in order: q goes in first, then p before it.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const auto at = std::ranges::partition_point(
        sections, [&](const Section& s) { return s.s_location < it->s_location; });
    sections.insert(at, std::move(*it));
  }
}

} // namespace vornale::translator::linker
