/*
 * Implements the non-template helpers of section placement: ordering and summing sections and free
 * ranges, looking up ELF type codes, dropping flags, and producing the names and indexes of
 * linker-made sections. They share no state, and the type codes are cached on first use.
 * blockIndexes reports an excessive count through std::expected rather than by throwing.
 */
#include "linker/core/placement_utilities.hpp"

#include "common/show.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace vornale::translator::linker {

using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;

std::strong_ordering compareLocation(const Section& a, const Section& b) {
  return a.s_location <=> b.s_location;
}

bool hasSize(const Section& section) { return section.s_size != 0; }

std::uint64_t freeRangesSize(const std::vector<AddressRange>& ranges, std::uint64_t start) {
  // The + 1 counts the last unit itself: 0x100 to 0x1FF adds 256, and a range of one address adds
  // 1.
  for (const auto& [first, last] : ranges)
    start += last - first + 1;
  return start;
}

std::uint64_t sumSizes(const std::vector<std::uint64_t>& sizes, std::uint64_t start) {
  for (const std::uint64_t size : sizes)
    start += size;
  return start;
}

std::uint64_t totalSectionSize(const std::vector<Section>& sections, std::uint64_t start) {
  for (const Section& section : sections)
    start += section.s_size;
  return start;
}

std::string showSections(const std::vector<Section>& sections) {
  std::string out = "[";
  for (const Section& section : sections) {
    // Before the first section the text is just "[", so a length above 1 means a comma is due.
    if (out.size() > 1)
      out += ',';
    common::shows(out, 0, section);
  }
  out += ']';
  return out;
}

std::uint32_t progbitsTypeCode() {
  static const std::uint32_t code = file::elf::elfSectionTypeCode(ELFSectionType::SHT_PROGBITS);
  return code;
}

std::uint32_t nobitsTypeCode() {
  static const std::uint32_t code = file::elf::elfSectionTypeCode(ELFSectionType::SHT_NOBITS);
  return code;
}

std::uint32_t vendorConfigInfoTypeCode() {
  static const std::uint32_t code =
      file::elf::elfSectionTypeCode(ELFSectionType::SHT_VENDOR_CONFIG_INFO);
  return code;
}

std::vector<SectionAttributeFlags> withoutFlags(std::vector<SectionAttributeFlags> flags,
                                                SectionAttributeFlags first,
                                                const std::vector<SectionAttributeFlags>& further) {
  // Edits the by-value parameter, so the caller's list is untouched. Each call erases one
  // occurrence: a flag given both as `first` and in `further` can lose two.
  const auto removeFirst = [&](SectionAttributeFlags flag) {
    if (const auto it = std::ranges::find(flags, flag); it != flags.end())
      flags.erase(it);
  };
  removeFirst(first);
  std::ranges::for_each(further, removeFirst);
  return flags;
}

bool isNoReorderFragment(const Section& section) {
  return std::ranges::find(section.s_attributes, assembler::FragmentAttribute::NoReorder) !=
         section.s_attributes.end();
}

bool isReorderableFragment(const Section& section) { return !isNoReorderFragment(section); }

std::expected<std::vector<file::elf::SectionIndex>, std::string> blockIndexes(std::size_t count) {
  // Checking first keeps the 16-bit cast below lossless; 65536 would turn into 0, the index of the
  // initializer table.
  if (count > maxBlockIndexes)
    return std::unexpected(fmt::format("too many memory blocks: {}, at most {} can be placed",
                                       count, maxBlockIndexes));
  std::vector<file::elf::SectionIndex> indexes;
  indexes.reserve(count);
  // The counter is wider than 16 bits, so at a count of 65535 it can still pass the limit and end
  // the loop.
  for (std::size_t n = 1; n <= count; ++n)
    indexes.push_back(file::elf::SectionIndexNumber{static_cast<std::uint16_t>(n)});
  return indexes;
}

std::pair<Bytes, std::vector<Section>> dataInitTableEntry(const Section& table) {
  return {dataInitTableName, {table}};
}

Bytes emptyText(std::uint64_t) { return {}; }

} // namespace vornale::translator::linker
