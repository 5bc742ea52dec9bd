/*
 * Checks and one conversion used by runPlacement: the three checks run before its first object
 * pass, and groupsWithInits feeds the data-initialisation table after each of the two passes.
 */
#include "linker/driver/placement_driver.hpp"

#include "common/enum.hpp"

namespace vornale::translator::linker {

file::elf::TUIndex linkerObjectNumber(const std::vector<file::elf::TUIndex>& freeNumbers) {
  if (freeNumbers.empty())
    common::internalError("runPlacement: no object number is left for the linker's own sections");
  return freeNumbers.front();
}

// Covers the primary format alone; runPlacement does not pass the extra output formats here.
void requireLoadTimeTable(const std::optional<OutputFormat>& outputFormat,
                          const std::map<OutputFormat, LinkRelocationTable>& tables) {
  if (loadTimeRelocatedFormat(outputFormat) && !tables.contains(*outputFormat))
    common::fatalError(std::nullopt, "output format " +
                                         std::string(common::enumName(*outputFormat)) +
                                         " is not available for this target: it has no "
                                         "load-time relocations for it");
}

void requireFillFits(const std::string& rulesFile, const std::string& memory, std::int64_t fill,
                     std::int64_t unitBits) {
  // A unit of 64 bits or more holds every std::int64_t, so no fill can be out of range.
  if (unitBits <= 0 || unitBits >= 64)
    return;
  // The range spans both the unsigned and the signed reading: 8 bits give -128 to 255, so 255 and
  // -1 both pass, while 256 and -129 stop the link.
  const std::int64_t highest = (std::int64_t{1} << unitBits) - 1;
  const std::int64_t lowest = -(std::int64_t{1} << (unitBits - 1));
  if (fill < lowest || fill > highest)
    common::fatalError(std::nullopt, rulesFile + ": the fill value " + std::to_string(fill) +
                                         " of memory '" + memory + "' does not fit a unit of " +
                                         std::to_string(unitBits) + " bits");
}

// Yields one entry per object in the order given, even for an object without groups or inits.
std::vector<GroupsWithInits> groupsWithInits(const std::vector<ObjectPlacement>& objects) {
  std::vector<GroupsWithInits> out;
  out.reserve(objects.size());
  for (const ObjectPlacement& object : objects)
    out.emplace_back(object.groups, object.inits);
  return out;
}

} // namespace vornale::translator::linker
