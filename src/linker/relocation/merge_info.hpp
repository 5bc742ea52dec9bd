#pragma once
// Merging of the information sections of a link: every object brings its
// own DWARF sections and its own vendor configuration section, the linked
// executable carries one section of each such name. Sections of the same
// information name are joined into one (bytes concatenated, sizes added,
// relocations moved to the offsets their bytes now have); for the names
// whose sections other sections refer into, a fictive memory holds the
// pieces at their offsets inside the merged section, so that they have
// memory-relative locations like sections placed into real memories.
//
// Both operations are pure: they print nothing, touch no file and raise no
// error. Sizes are not checked against the bytes, nor relocation offsets
// against their sections.

#include "file/elf/names.hpp"
#include "linker/core/data.hpp"

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The names whose sections are merged.
inline const std::set<Bytes> infoSectionNames{
    Bytes(file::elf::debugInfoName),     Bytes(file::elf::debugAbbrevName),
    Bytes(file::elf::debugAddrName),     Bytes(file::elf::debugRngListsName),
    Bytes(file::elf::debugLocListsName), Bytes(file::elf::debugLineName),
    Bytes(file::elf::debugFrameName),    Bytes(file::elf::vendorConfigName)};

// The merged names that also get a fictive memory.
inline const std::set<Bytes> fictiveSectionNames{
    Bytes(file::elf::debugAbbrevName), Bytes(file::elf::debugAddrName),
    Bytes(file::elf::debugRngListsName), Bytes(file::elf::debugLocListsName),
    Bytes(file::elf::debugFrameName)};

// The memory name that addresses inside every fictive memory carry.
inline constexpr std::string_view fictiveMemoryName = "info-section-memory-container";

// The sections of one fictive name in taking order, each at its byte offset
// inside the merged section, and their total size in bytes.
struct FictiveMemory {
  std::vector<Section> fm_sections;
  std::uint64_t fm_size;
};

// The merged sections in ascending byte order of their names, then every
// other section unchanged in the reverse of its input order; and the
// fictive memories' contents in ascending order of their names. The
// sections are taken from the last to the first, so the merged section is a
// copy of the last section of its name (its index, location and s_size
// included) with the joined bytes and the total sh_size.
std::pair<std::vector<Section>, std::vector<FictiveMemory>>
mergeInfoSectionContents(const std::vector<Section>& sections);

// A memory that no description declares, holding the sections unchanged
// over the range (0, size - 1); the end wraps to 2^64 - 1 for size 0. Its
// key, placement key, address space, relocation index, placement groups,
// parent, visited groups, relocated output, vector-area and fixed-binding
// flags, scatter target and instance rule are left empty: no operation that
// needs them may be applied to a fictive memory, and its name is the
// prefix's memory name, not that of its key.
template <typename Kind>
Memory<Kind> makeFictiveMemory(std::uint64_t size, std::vector<Section> sections) {
  Memory<Kind> memory{};
  memory.m_prefix = AddressPrefix{std::nullopt, std::nullopt, std::string(fictiveMemoryName)};
  memory.m_range = AddressRange{0, size - 1};
  memory.m_originalRange = memory.m_range;
  memory.m_sections = std::move(sections);
  return memory;
}

// The merged info sections in output order, and the memories that the
// relocations of info sections may refer to besides the placed memories.
template <typename Kind> struct MergedInfoSections {
  std::vector<Section> sections;
  std::vector<Memory<Kind>> lookupMemories;
};

// The sections with the information sections merged, and one fictive
// memory for each fictive name that occurs, in ascending order of the name.
template <typename Kind>
MergedInfoSections<Kind> mergeInfoSections(const std::vector<Section>& sections) {
  auto [merged, fictive] = mergeInfoSectionContents(sections);
  std::vector<Memory<Kind>> memories;
  memories.reserve(fictive.size());
  for (FictiveMemory& entry : fictive)
    memories.push_back(makeFictiveMemory<Kind>(entry.fm_size, std::move(entry.fm_sections)));
  return MergedInfoSections<Kind>{std::move(merged), std::move(memories)};
}

} // namespace vornale::translator::linker
