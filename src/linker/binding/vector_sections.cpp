/*
 * Recognises interrupt vector sections by name, turns the rest of the name into a vector and asks
 * the resolver for its address. vectorMemories uses the resulting pairs to pin sections, whereas
 * placementSectionGroups can leave those sections out instead. Both paths share
 * isUndeclaredVectorSection, so they agree on which sections are meant.
 */
#include "linker/binding/vector_sections.hpp"

#include "linker/core/placement_texts.hpp"
#include "object/section_operator.hpp"

#include <algorithm>
#include <string_view>

namespace vornale::translator::linker {

namespace {

// Range checks also work for a char with a negative value, such as a byte of a multi-byte UTF-8
// character, which std::isxdigit must not be given.
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

// The bare prefix counts as well; its designation is then the empty text.
bool isUndeclaredVectorSection(const Bytes& name, const std::set<Bytes>& declared) {
  return name.starts_with(vectorSectionPrefix) && !declared.contains(name);
}

std::optional<Vector> vectorOfDesignation(std::string_view bytes) {
  const std::string designation = sectionNameText(bytes);
  if (!designation.starts_with("0x"))
    return VectorName{designation};
  const std::string_view digits = std::string_view(designation).substr(2);
  // all_of holds for an empty range, so "0x" alone passes and yields address 0, while "0x1g" fails
  // at the g and designates nothing.
  if (!std::ranges::all_of(digits, isHexDigit))
    return std::nullopt;
  return VectorAddress{hexDigitsValue(digits, 0)};
}

std::string ignoredVectorSectionWarning(const Bytes& name) {
  return "interrupt vector section '" + escapeObjectName(sectionNameText(name)) + "' ignored";
}

std::pair<std::vector<std::pair<Bytes, std::uint64_t>>, PlacementState>
vectorSectionAddresses(const VectorResolver& resolveVector, const std::set<Bytes>& declared,
                       const std::vector<SectionGroup>& groups, PlacementState state) {
  // Equal names in different groups are kept as separate pairs.
  std::vector<std::pair<Bytes, std::uint64_t>> vectors;
  for (const SectionGroup& group : groups)
    for (const Section& section : group.sg_sections) {
      const Bytes& name = section.s_header.sh_name;
      if (!isUndeclaredVectorSection(name, declared))
        continue;
      // The check above guarantees that the name begins with the prefix, so substr starts within
      // the name or at its end.
      const std::optional<Vector> vector =
          vectorOfDesignation(std::string_view(name).substr(vectorSectionPrefix.size()));
      // A text that designates nothing skips the resolver and ends in the same warning as a vector
      // without an address.
      const std::optional<std::uint64_t> address = vector ? resolveVector(*vector) : std::nullopt;
      if (address)
        vectors.emplace_back(name, *address);
      else
        state = addPlacementWarning(std::move(state), ignoredVectorSectionWarning(name));
    }
  return {std::move(vectors), std::move(state)};
}

std::vector<SectionGroup> withoutUndeclaredVectorSections(const std::vector<SectionGroup>& groups,
                                                          const std::set<Bytes>& declared) {
  std::vector<SectionGroup> kept;
  for (const SectionGroup& group : groups) {
    SectionGroup filtered{{}, group.sg_placementGroup};
    std::ranges::copy_if(group.sg_sections, std::back_inserter(filtered.sg_sections),
                         [&](const Section& section) {
                           return !isUndeclaredVectorSection(section.s_header.sh_name, declared);
                         });
    // This also drops a group that had no sections to begin with.
    if (!filtered.sg_sections.empty())
      kept.push_back(std::move(filtered));
  }
  return kept;
}

std::vector<SectionGroup> placementSectionGroups(const std::vector<SectionGroup>& groups,
                                                 const std::set<Bytes>& declared,
                                                 bool suppressVectorSections,
                                                 const std::vector<SectionGroup>& blockGroups) {
  std::vector<SectionGroup> placed =
      suppressVectorSections ? withoutUndeclaredVectorSections(groups, declared) : groups;
  // Appending after the filter keeps a block's group even if its name carries the vector prefix.
  placed.insert(placed.end(), blockGroups.begin(), blockGroups.end());
  return placed;
}

} // namespace vornale::translator::linker
