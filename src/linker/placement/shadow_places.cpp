/*
 * Works out where the rules would put a section and words the messages for shadow sections that
 * lie elsewhere or stand in the way. shadowedSectionNames tells which fragments are shadows;
 * runNamePlaces lays out a fixed-address run on paper, and rulesPlaceOf reads its result to find
 * the address for one section. The two message functions only format what they are given.
 */
#include "linker/placement/shadow_places.hpp"

#include "linker/core/placement_texts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <variant>

namespace vornale::translator::linker {

namespace {

void addShadowedNames(const Section& section, ShadowedNames& names) {
  for (const auto& [shadow, offset] : section.s_shadows) {
    // emplace keeps the first entry, so a fragment met again as a shadow of another section stays
    // with the first name.
    names.emplace(shadow.s_index, section.s_header.sh_name);
    // A shadow of a shadow is listed under the name of the shadow directly above it, not of the
    // outermost section.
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

NamePlaces runNamePlaces(const std::vector<Bytes>& names, const std::vector<SectionGroup>& run,
                         std::uint64_t start) {
  // The names in the order of their first occurrence, which orders the run.
  std::vector<Bytes> order;
  std::map<Bytes, std::size_t> position;
  for (const Bytes& name : names)
    if (position.emplace(name, order.size()).second)
      order.push_back(name);
  NamePlaces places;
  std::size_t next = 0;
  // Gives the address to every name up to index upTo that has none yet. With names a, b, c from
  // 0x100 and a run of a (0x10 words) and c, a gets 0x100, and b and c both get 0x110.
  const auto reach = [&](std::size_t upTo, std::uint64_t address) {
    for (; next < order.size() && next <= upTo; ++next)
      places.emplace(order[next], address);
  };
  std::uint64_t address = start;
  walkRunSpans<bool>(
      run, start, [](const SectionGroup&, std::uint64_t, std::uint64_t) { return std::nullopt; },
      [&](const SectionGroup& group, std::uint64_t end) {
        const auto found = position.find(sectionGroupName(group));
        // A group whose name is not listed fixes no place but still moves the address on.
        if (found != position.end())
          reach(found->second, address);
        address = end;
      });
  // Names after the last group reached take the final address; for an empty run that is the start
  // for all of them.
  reach(order.size(), address);
  return places;
}

std::optional<RulesPlace> rulesPlaceOf(const Section& section, const MemoryId& memory,
                                       const std::string& memoryName,
                                       const std::vector<SectionDesc>& entries,
                                       const EntryRunPlaces& runs) {
  const Bytes& name = section.s_header.sh_name;
  // Counts down so that the last matching entry wins; testing k before the decrement lets the loop
  // stop after index 0 without wrapping.
  for (std::size_t k = entries.size(); k-- > 0;) {
    const SectionDesc& entry = entries[k];
    if (!entry.range || !std::holds_alternative<StartVal>(*entry.range) ||
        std::ranges::find(entry.names, name) == entry.names.end())
      continue;
    std::uint64_t address = std::get<StartVal>(*entry.range).start;
    // Runs are keyed by entry index, so the entries must be in the order the runs were recorded
    // with. Without a run the entry's own start stands.
    if (const auto run = runs.find(k); run != runs.end())
      if (const auto place = run->second.find(name); place != run->second.end())
        address = place->second;
    // If the section cannot be aligned from here, the address stays unraised.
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

// The shadow must not be empty, as its last word is computed from its size less one: 4 words at
// 0x10 end at 0x13. runOverShadowMessage skips empty shadows before it calls this.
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
