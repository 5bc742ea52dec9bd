#pragma once
// Taking the span of a placed section group out of a memory: the span is cut
// out of the one free range that holds it whole, and the group's sections are
// recorded in the memory's section list, which stays in ascending order of
// address.

#include "linker/core/data.hpp"

#include <cstdint>
#include <optional>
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

// The addresses of the memory's checksum area, first and last; none for a
// memory without a checksum or an area that runs past the address space.
template <typename Kind> std::optional<AddressRange> checksumArea(const Memory<Kind>& memory) {
  if (!memory.m_checksum || memory.m_checksum->chk_size == 0)
    return std::nullopt;
  const std::uint64_t first = memory.m_checksum->chk_adr;
  const std::uint64_t last = first + (memory.m_checksum->chk_size - 1);
  if (last < first)
    return std::nullopt;
  return AddressRange{first, last};
}

// Every memory with its checksum area taken out of its free list before any
// section is placed, as a section at a fixed address would be: no section
// is laid over the words the checksum is written to, and no report lists
// them as free. An area that no free range holds whole is left to the image
// builder, which reports an area outside the image.
template <typename Kind> MemoryMap<Kind> claimChecksumAreas(MemoryMap<Kind> memories) {
  for (auto& [key, memory] : memories)
    if (const auto area = checksumArea(memory))
      claimSpan(memory.m_freeList, area->first, area->second);
  return memories;
}

} // namespace vornale::translator::linker
