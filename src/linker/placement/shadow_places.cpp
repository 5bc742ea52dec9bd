#include "linker/placement/shadow_places.hpp"

#include "linker/core/placement_texts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace vornale::translator::linker {

namespace {

void addShadowedNames(const Section& section, ShadowedNames& names) {
  for (const auto& [shadow, offset] : section.s_shadows) {
    names.emplace(shadow.s_index, section.s_header.sh_name);
    addShadowedNames(shadow, names);
  }
}

std::string quotedName(const Bytes& name) {
  return "'" + escapeObjectName(sectionNameText(name)) + "'";
}

} // namespace

ShadowedNames shadowedSectionNames(const std::vector<SectionGroup>& groups) {
  ShadowedNames names;
  for (const SectionGroup& group : groups)
    for (const Section& section : group.sg_sections)
      addShadowedNames(section, names);
  return names;
}

std::optional<RulesPlace> rulesPlaceOf(const Section& section, const MemoryId& memory,
                                       const std::string& memoryName,
                                       const std::vector<SectionDesc>& entries,
                                       const std::vector<Section>& placed) {
  const Bytes& name = section.s_header.sh_name;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (!entry->range || !std::holds_alternative<StartVal>(*entry->range))
      continue;
    const auto named = std::ranges::find(entry->names, name);
    if (named == entry->names.end())
      continue;
    const std::uint64_t start = std::get<StartVal>(*entry->range).start;
    std::uint64_t address = start;
    for (auto before = entry->names.begin(); before != named; ++before)
      for (const Section& other : placed)
        if (other.s_header.sh_name == *before && other.s_location >= start)
          address = std::max(address, other.s_location + other.s_size);
    if (const auto aligned = alignSectionGroup(SectionGroup{{section}, std::nullopt}, address))
      address = *aligned;
    return RulesPlace{memory, memoryName, address};
  }
  return std::nullopt;
}

std::string movedShadowWarning(const Section& shadow, const std::string& memoryName,
                               const Bytes& shadowedName, const RulesPlace& rules) {
  return fmt::format("{}: section {} is placed at {:x} of memory '{}' to shadow section {}, not "
                     "at {:x} of memory '{}' where the rules place it",
                     escapeObjectName(shadow.s_filepath), quotedSectionName(shadow),
                     shadow.s_location, escapeObjectName(memoryName), quotedName(shadowedName),
                     rules.address, escapeObjectName(rules.memoryName));
}

std::string shadowOverlapMessage(const Section& section, std::uint64_t first, std::uint64_t last,
                                 const Section& shadow, const std::string& memoryName,
                                 const Bytes& shadowedName) {
  return fmt::format(
      "section {} at {:x}-{:x} would overlap section {} at {:x}-{:x} of memory '{}', the shadow "
      "of section {}",
      quotedSectionName(section), first, last, quotedSectionName(shadow), shadow.s_location,
      shadow.s_location + (shadow.s_size - 1), escapeObjectName(memoryName),
      quotedName(shadowedName));
}

} // namespace vornale::translator::linker
