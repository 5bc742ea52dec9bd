#include "linker/placement/placement_check_operations.hpp"

#include "common/show.hpp"
#include "linker/core/placement_texts.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::translator::linker {

bool isNotAllocFlag(file::elf::SectionAttributeFlags flag) {
  return flag != file::elf::SectionAttributeFlags::SHF_ALLOC;
}

std::expected<std::pair<std::vector<Section>, std::vector<Section>>, std::string>
splitBitsNoBits(const std::vector<Section>& sections) {
  std::pair<std::vector<Section>, std::vector<Section>> split;
  for (const Section& section : sections) {
    const file::elf::ELFSectionType type = section.s_header.sh_type;
    if (type == file::elf::ELFSectionType::SHT_PROGBITS)
      split.first.push_back(section);
    else if (type == file::elf::ELFSectionType::SHT_NOBITS)
      split.second.push_back(section);
    else
      return std::unexpected(escapeObjectName(section.s_filepath) + ": section '" +
                             escapeObjectName(sectionName(section)) + "' of type " +
                             common::show(type) + ": " + std::string(unexpectedBitsTypeText));
  }
  return split;
}

std::string describeSection(const Section& section) {
  std::vector<file::elf::SectionAttributeFlags> flags;
  std::ranges::copy_if(section.s_header.sh_flags, std::back_inserter(flags), isNotAllocFlag);
  return escapeObjectName(section.s_filepath) + " (with (" +
         common::show(section.s_header.sh_type) + "," + common::show(flags) + "))";
}

std::pair<Bytes, std::vector<Section>> groupNameEntry(const SectionGroup& group) {
  return {sectionGroupName(group), group.sg_sections};
}

} // namespace vornale::translator::linker
