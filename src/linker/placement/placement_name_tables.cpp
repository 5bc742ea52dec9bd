/*
 * Builds a fixed lookup table from the base-address kinds and, on request, a map of section sizes
 * keyed by name.
 */
#include "linker/placement/placement_name_tables.hpp"

#include "common/enum.hpp"
#include "linker/core/symbol_names.hpp"

namespace vornale::translator::linker {

const std::map<std::string, std::pair<translator::BaseAddress, common::Symbol>>&
baseAddressSymbolTable() {
  // Filled on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const auto table = [] {
    std::map<std::string, std::pair<translator::BaseAddress, common::Symbol>> entries;
    for (const translator::BaseAddress kind : common::allValues<translator::BaseAddress>())
      entries.insert(baseAddressEntry(kind));
    return entries;
  }();
  return table;
}

std::map<std::string, std::vector<std::uint64_t>>
groupByName(const std::vector<Section>& sections) {
  std::map<std::string, std::vector<std::uint64_t>> sizes;
  // Repeated names append: a of 1, b of 2, a of 3 give a: 1, 3 and b: 2.
  for (const Section& section : sections)
    sizes[sectionName(section)].push_back(section.s_size);
  return sizes;
}

} // namespace vornale::translator::linker
