/*
 * Turns failures of section placement into text and either returns it, adds it to a PlacementState
 * or raises it as an internal error. Section names go through escapeObjectName on their way into
 * the two returned messages. The relocation reporters take the state by value and hand it back, so
 * a caller must carry on with the returned one.
 */
#include "linker/core/placement_texts.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/util.hpp"

#include <fmt/format.h>

namespace vornale::translator::linker {

std::string escapeObjectName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    // Where char is signed, 0xC3 would be negative, count as below 0x20 and be escaped; the cast
    // keeps UTF-8 names readable.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      out += fmt::format("\\x{:02x}", byte);
    else
      out += c;
  }
  return out;
}

std::string misalignedPlacementError(const SectionGroup& group, std::uint64_t address) {
  return "section " + escapeObjectName(sectionName(firstSection(group))) + " to be placed at " +
         std::to_string(address) + ", cannot be placed there due to its alignment";
}

std::string unsatisfiableShadowsError(const std::vector<SectionGroup>& groups,
                                      std::uint64_t address) {
  std::vector<std::string> names;
  names.reserve(groups.size());
  for (const SectionGroup& group : groups)
    names.push_back(escapeObjectName(sectionGroupNameString(group)));
  return "unable to place sections (" + common::intercalateCommaAnd(names) + ") at " +
         fmt::format("{:x}", address) + " due to that shadowing sections cannot be satisfied";
}

void shadowPlacedTooLow() { common::internalError("placeShadow with too low actual placement"); }

void freeListUpdatedTwice(std::string_view memoryName, const std::vector<Section>& sections) {
  std::string message = "update free list already done for '" + std::string(memoryName) + "'";
  if (sections.empty())
    message += " (parent memory)";
  else
    message += " (placement child) holds: " + common::show(sections);
  common::internalError(std::move(message));
}

PlacementState reportUnknownRelocations(const std::vector<std::int64_t>& relocations,
                                        PlacementState state) {
  // The state is moved out and reassigned on each pass, so an empty list returns it unchanged.
  for (const std::int64_t relocation : relocations)
    state =
        addPlacementError(std::move(state), "unknown relocation: " + std::to_string(relocation));
  return state;
}

PlacementState reportUnknownRelocations(std::int64_t first, const std::vector<std::int64_t>& rest,
                                        PlacementState state) {
  // Braces make a vector holding the one value `first`; parentheses would ask for that many zeros.
  std::vector<std::int64_t> all{first};
  all.insert(all.end(), rest.begin(), rest.end());
  return reportUnknownRelocations(all, std::move(state));
}

} // namespace vornale::translator::linker
