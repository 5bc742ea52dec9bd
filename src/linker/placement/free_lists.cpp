/*
 * Computes the range that relatives inherit and the address span that placed fragments cover.
 */
#include "linker/placement/free_lists.hpp"

#include <algorithm>

namespace vornale::translator::linker {

std::vector<AddressRange> inheritedFreeList(const std::vector<AddressRange>& freeList) {
  if (freeList.empty())
    return {};
  return {freeList.back()};
}

std::optional<AddressRange> fragmentSpan(const std::vector<Section>& sections) {
  // Without empty sections the inclusive end below cannot fall before its own start.
  std::vector<const Section*> sized;
  for (const Section& section : sections)
    if (section.s_size != 0)
      sized.push_back(&section);
  if (sized.empty())
    return std::nullopt;
  std::ranges::stable_sort(sized, {}, [](const Section* s) { return s->s_location; });
  // Size 0x20 at 0x200 ends at 0x21F; the section starting last supplies the end.
  return AddressRange{sized.front()->s_location,
                      sized.back()->s_location + sized.back()->s_size - 1};
}

} // namespace vornale::translator::linker
