/*
 * Holds the engine's steps that do not depend on the load-time relocation kind. The relocations of
 * one offset are split into a plan, the group's lead gives the pattern length, and the re-encoded
 * pattern must match that length before it replaces the old bytes. A pattern that does not fit
 * gets an error text instead.
 */
#include "linker/relocation/relocation_engine.hpp"

#include <fmt/format.h>

namespace vornale::translator::linker::relocation_engine_detail {

std::uint64_t patternSize(const PatternCoding& coding, RelID number,
                          const LoadRelocationDesc& kind) {
  return relocationFieldBytes(coding.opcodeByteSize, coding.addressRelID, number, kind.relSize);
}

std::string patternOutsideSectionError(const Section& section, std::uint64_t offset,
                                       std::uint64_t size) {
  return fmt::format("relocation of {} byte{} at byte offset {} reaches past the end of section "
                     "'{}' ({} bytes) in {}",
                     size, size == 1 ? "" : "s", offset, escapeObjectName(sectionName(section)),
                     section.s_header.sh_data.size(), escapeObjectName(section.s_filepath));
}

std::vector<std::int64_t> relocationNumbers(const std::vector<SectionRelocation>& relocations) {
  std::vector<std::int64_t> numbers;
  numbers.reserve(relocations.size());
  for (const SectionRelocation& relocation : relocations)
    numbers.push_back(ordinal(relocation.r_reloc_type));
  return numbers;
}

SitePlan planSite(const LinkRelocationTable& table, const std::vector<SectionRelocation>& run) {
  SitePlan plan;
  const LoadRelocationDesc* lead = nullptr;
  for (const SectionRelocation& relocation : run) {
    const auto kind = table.find(relocation.r_reloc_type);
    if (kind == table.end())
      plan.unknown.push_back(relocation);
    else if (!lead || kind->second.relSize == lead->relSize) {
      // The first known relocation fixes the field size. Relocations a, b, c, d of sizes 1, 2, 1,
      // 2 give the group c, a and the leftovers d, b, so d leads the next pass.
      lead = lead ? lead : &kind->second;
      // Inserting at the front keeps the lead last, where the caller takes it with back().
      plan.group.insert(plan.group.begin(), relocation);
    } else
      plan.leftovers.insert(plan.leftovers.begin(), relocation);
  }
  return plan;
}

Bytes encodedPattern(const PatternCoding& coding, const assembler::ExtraBits& extras, RelID number,
                     common::StorageSize size, std::int64_t value, std::size_t patternLength) {
  common::ByteBuilder pattern;
  coding.encodeUnit(pattern, extras, number, size, value);
  // The caller replaces the pattern in place, so another length would shift the bytes of all later
  // sites.
  if (pattern.size() != patternLength)
    common::internalError(std::string(relocationPatternSizeMismatchText));
  return pattern.bytes();
}

} // namespace vornale::translator::linker::relocation_engine_detail
