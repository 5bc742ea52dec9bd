#pragma once
// What the placement checks ask of sections and memories: the split of
// sections into those that carry bytes and those that do not, the text that
// describes a section's kind in their messages, and the memories and the
// sections of groups gathered by name.

#include "linker/core/data.hpp"

#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// False for SHF_ALLOC only: the flag every placed section has.
bool isNotAllocFlag(file::elf::SectionAttributeFlags flag);

// (the SHT_PROGBITS sections, the SHT_NOBITS sections), each in input order.
// A section of any other type is an error naming its object and section.
std::expected<std::pair<std::vector<Section>, std::vector<Section>>, std::string>
splitBitsNoBits(const std::vector<Section>& sections);

// "a.o (with (SHT_PROGBITS,[SHF_WRITE]))": the object, the section's type
// and its flags as stored, without SHF_ALLOC.
std::string describeSection(const Section& section);

// The memories under their names, each name's memories in list order.
template <typename Kind>
std::map<std::string, std::vector<Memory<Kind>>>
memoriesByName(const std::vector<Memory<Kind>>& memories) {
  std::map<std::string, std::vector<Memory<Kind>>> byName;
  for (const Memory<Kind>& memory : memories)
    byName[memoryName(memory)].push_back(memory);
  return byName;
}

// The group's name (that of its first section) and its sections.
std::pair<Bytes, std::vector<Section>> groupNameEntry(const SectionGroup& group);

} // namespace vornale::translator::linker
