#pragma once
// Taking the span of a placed section group out of a memory: the span is cut
// out of the one free range that holds it whole, and the group's sections are
// recorded in the memory's section list, which stays in ascending order of
// address.

#include "linker/core/data.hpp"

#include <cstdint>
#include <vector>

namespace vornale::translator::linker {

// Removes the addresses first..last (both included) from the first range of
// the free list that holds all of them: that range is replaced, where it
// stands, by what is left of it below and above the span. False, with the
// list unchanged, when no single range holds the whole span.
bool claimSpan(std::vector<AddressRange>& freeList, std::uint64_t first, std::uint64_t last);

// Inserts the placed sections, the last first, each before the first section
// at an address not lower than its own: the list stays ascending, placed
// sections go before sections already at their address and keep their own
// order among equal addresses. `sections` must be in ascending address order.
void mergePlacedSections(std::vector<Section>& sections, std::vector<Section> placed);

} // namespace vornale::translator::linker
