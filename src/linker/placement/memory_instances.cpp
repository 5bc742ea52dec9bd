#include "linker/placement/memory_instances.hpp"

#include "linker/description/placement_queries.hpp"

namespace vornale::translator::linker {

InstanceNumbers instanceNumbers(std::size_t memoryCount) {
  return InstanceNumbers{static_cast<std::int64_t>(memoryCount) + 1};
}

NameMinimumTable minimumSectionSizes(const std::vector<SectionGroup>& pending) {
  std::vector<std::pair<Bytes, std::uint64_t>> sizes;
  for (const SectionGroup& group : pending) {
    const auto own = sectionNameSizes(group, {});
    sizes.insert(sizes.end(), own.begin(), own.end());
  }
  return collectNameMinimums(NameMinimumTable{}, sizes);
}

bool listsFittingSection(const std::vector<SectionDesc>& entries,
                         const std::optional<AddressRange>& range,
                         const NameMinimumTable& minimumSizes) {
  if (!range)
    return false;
  // A range over every address holds 2^64 units, so it takes any section.
  const common::Integer capacity = rangeSize(*range);
  for (const SectionDesc& entry : entries)
    for (const Bytes& name : entry.names)
      if (const auto it = minimumSizes.find(name);
          it != minimumSizes.end() && common::Integer(it->second) <= capacity)
        return true;
  return false;
}

} // namespace vornale::translator::linker
