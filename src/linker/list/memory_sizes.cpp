/*
 * Compares section classes and builds the size map in one pass, with insert_or_assign because
 * insert would keep a repeated class's first size.
 */
#include "linker/list/memory_sizes.hpp"

namespace vornale::translator::linker {

std::strong_ordering compareSectionClass(const SectionClass& a, const SectionClass& b) {
  return a <=> b;
}

SectionSizeMap sectionSizeMap(const std::vector<std::pair<SectionClass, std::uint64_t>>& pairs) {
  SectionSizeMap map;
  for (const auto& [sectionClass, size] : pairs)
    map.insert_or_assign(sectionClass, size);
  return map;
}

} // namespace vornale::translator::linker
