/*
 * Builds the texts of placement errors for contradictory memory descriptions and holds the two
 * checks that need no template. The text functions only return strings. A check that reports takes
 * the PlacementState by value and passes it through addPlacementError once per finding, so the
 * caller must go on with the returned state.
 */
#include "linker/description/description_errors.hpp"

#include "linker/description/section_entry_queries.hpp"

#include <algorithm>

namespace vornale::translator::linker {

namespace {

std::string inQuotes(const std::string& name) { return "'" + name + "'"; }

} // namespace

std::string duplicateMemoryNameError(const std::string& name) {
  return "duplicate memory name: " + inQuotes(name);
}

std::string restrictedGroupMemberError(const Bytes& sectionName) {
  // The name is escaped before it is quoted, so a section "a\n" reads 'a\x0a' and the message
  // stays on one line.
  return "section " + inQuotes(escapeObjectName(sectionNameText(sectionName))) +
         std::string(restrictedGroupMemberText);
}

std::string checksumWithoutFillError(const std::string& memoryName) {
  return "you must specify a 'fill' in order to 'checksum' memory: " + inQuotes(memoryName);
}

std::string scatterToOwnSectionError(const std::string& memoryName) {
  return "scatter-to cannot be made to section in the same memory: " + inQuotes(memoryName);
}

PlacementState restrictedGroupMemberErrors(const std::set<Bytes>& sections, PlacementState state) {
  // The set hands out its names in byte order, which fixes the order of the errors: B comes before
  // b.
  for (const Bytes& section : sections)
    state = addPlacementError(std::move(state), restrictedGroupMemberError(section));
  return state;
}

bool scattersToOwnSection(const std::optional<std::string>& scatterTo,
                          const std::vector<SectionDesc>& entries) {
  if (!scatterTo)
    return false;
  // Flattened, so a match in any entry counts: with the entries {.own1} and {.own2, .own3} the
  // target .own2 is found.
  const std::vector<Bytes> names = sectionEntryNames(entries);
  return std::find(names.begin(), names.end(), *scatterTo) != names.end();
}

} // namespace vornale::translator::linker
