/*
 * Helpers for dividing a memory between itself and its placement groups, by section kind and by
 * section name; both keep the input order.
 */
#include "linker/binding/placement_group_memories.hpp"

namespace vornale::translator::linker {

std::pair<std::vector<SectionType>, std::vector<SectionType>>
partitionBss(const std::vector<SectionType>& kinds) {
  std::pair<std::vector<SectionType>, std::vector<SectionType>> parts;
  // Duplicates are kept: BSS, DATA, BSS gives (BSS, BSS) and (DATA).
  for (const SectionType kind : kinds)
    (kind == SectionType::BSS ? parts.first : parts.second).push_back(kind);
  return parts;
}

std::vector<SectionDesc> entriesWithout(const std::vector<SectionDesc>& entries,
                                        const std::set<Bytes>& grouped) {
  std::vector<SectionDesc> kept;
  for (const SectionDesc& entry : entries) {
    SectionDesc remaining{{}, entry.range};
    for (const Bytes& name : entry.names)
      if (!grouped.contains(name))
        remaining.names.push_back(name);
    // An entry that had no names to begin with is dropped here too, along with its range.
    if (!remaining.names.empty())
      kept.push_back(std::move(remaining));
  }
  return kept;
}

} // namespace vornale::translator::linker
