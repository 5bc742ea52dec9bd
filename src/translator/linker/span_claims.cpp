/*
 * Cuts a claimed span out of a free list and merges newly placed sections into a list kept in
 * address order.
 */
#include "translator/linker/span_claims.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::translator::linker {

// One range must hold the span whole. Claiming 0x10 to 0x1f from {0, 0xff} leaves {0, 0xf} and
// {0x20, 0xff}.
std::optional<std::vector<AddressRange>> claimSpan(const std::vector<AddressRange>& freeList,
                                                   std::uint64_t first, std::uint64_t last) {
  for (auto it = freeList.begin(); it != freeList.end(); ++it) {
    const auto [lo, hi] = *it;
    if (lo > first || hi < last)
      continue;
    std::vector<AddressRange> claimed(freeList.begin(), it);
    claimed.reserve(freeList.size() + 1);
    if (lo < first)
      claimed.emplace_back(lo, first - 1);
    if (hi > last)
      claimed.emplace_back(last + 1, hi);
    claimed.insert(claimed.end(), std::next(it), freeList.end());
    return claimed;
  }
  return std::nullopt;
}

// The sections must already be sorted by location. Inserting from the back puts placed sections
// ahead of existing ones at the same address, in their given order.
void mergePlacedSections(std::vector<Section>& sections, std::vector<Section> placed) {
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const auto at = std::ranges::partition_point(
        sections, [&](const Section& s) { return s.s_location < it->s_location; });
    sections.insert(at, std::move(*it));
  }
}

} // namespace vornale::translator::linker
