#pragma once
// Small records for the placement tests: sections, memories, section
// entries, placement groups and descriptions with only the fields a test
// sets.

#include "linker/core/data.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker::testing {

struct NoReloc {};
using Mem = Memory<NoReloc>;
using Desc = TopLevel<NoReloc>;

using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;

inline const PlacementKey nearData{Qualifier::Near, {SectionType::DATA}};
inline const PlacementKey farData{Qualifier::Far, {SectionType::DATA}};

inline MemoryId key(const std::string& name) { return MemoryId{name, std::nullopt}; }

inline file::elf::SectionIndexPlus fragmentKey(std::int64_t object, std::uint16_t index) {
  return file::elf::SectionIndexPlus{{object}, file::elf::SectionIndexNumber{index}};
}

// A code section of object `object` unless type and flags say otherwise.
inline Section fragment(const Bytes& name, std::int64_t object, std::uint16_t index,
                        ELFSectionType type = ELFSectionType::SHT_PROGBITS,
                        std::vector<SectionAttributeFlags> flags = {
                            SectionAttributeFlags::SHF_ALLOC,
                            SectionAttributeFlags::SHF_EXECINSTR}) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_header.sh_flags = std::move(flags);
  s.s_index = fragmentKey(object, index);
  s.s_filepath = "o" + std::to_string(object) + ".o";
  s.s_strfun = [](std::uint64_t) { return Bytes{}; };
  return s;
}

inline Section bssFragment(const Bytes& name, std::int64_t object, std::uint16_t index) {
  return fragment(name, object, index, ELFSectionType::SHT_NOBITS,
                  {SectionAttributeFlags::SHF_WRITE, SectionAttributeFlags::SHF_ALLOC});
}

inline Section dataFragment(const Bytes& name, std::int64_t object, std::uint16_t index) {
  return fragment(name, object, index, ELFSectionType::SHT_PROGBITS,
                  {SectionAttributeFlags::SHF_WRITE, SectionAttributeFlags::SHF_ALLOC});
}

inline SectionDesc entry(std::vector<Bytes> names, std::optional<Range> range = std::nullopt) {
  return SectionDesc{std::move(names), std::move(range)};
}

inline Placement group(const std::string& name, PlacementKey placementKey,
                       std::vector<SectionDesc> entries = {}) {
  return Placement{key(name), std::move(placementKey), std::move(entries)};
}

inline Mem memory(const std::string& name, PlacementKey placementKey,
                  std::vector<SectionDesc> entries = {}, std::vector<Placement> groups = {}) {
  Mem m{};
  m.m_key = key(name);
  m.m_placementKey = std::move(placementKey);
  m.m_prefix = AddressPrefix{std::nullopt, std::nullopt, name};
  m.m_range = AddressRange{0, 0xFFF};
  m.m_originalRange = m.m_range;
  m.m_freeList = {{0, 0xFFF}};
  m.m_sectionNames = std::move(entries);
  m.m_placementGroups = std::move(groups);
  return m;
}

// A memory that accepts nothing of its own, with the default range.
inline Mem memoryOf(const std::string& name, std::vector<SectionDesc> entries = {},
                    std::vector<Placement> groups = {}) {
  return memory(name, emptyPlacementKey, std::move(entries), std::move(groups));
}

inline Placement placementOf(const std::string& name, std::vector<SectionDesc> entries) {
  return Placement{key(name), {}, std::move(entries)};
}

// A section of the type with the size, from the object.
inline Section section(const Bytes& name, ELFSectionType type = ELFSectionType::SHT_PROGBITS,
                       std::uint64_t size = 0, const std::string& object = "main.o") {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_size = size;
  s.s_filepath = object;
  s.s_strfun = [](std::uint64_t) { return Bytes{}; };
  return s;
}

inline SectionGroup groupOf(std::vector<Section> sections) {
  return SectionGroup{std::move(sections), std::nullopt};
}

inline Desc description(std::vector<Mem> memories, std::vector<Block> blocks = {}) {
  return Desc{"rules.scm", std::move(memories), std::move(blocks), {}};
}

// The names and fragment keys of the sections, in order.
inline std::vector<std::pair<Bytes, file::elf::SectionIndexPlus>>
namesAndKeys(const std::vector<Section>& sections) {
  std::vector<std::pair<Bytes, file::elf::SectionIndexPlus>> out;
  for (const Section& s : sections)
    out.emplace_back(s.s_header.sh_name, s.s_index);
  return out;
}

// The section with its alignment set.
inline Section alignedTo(Section s, std::uint64_t alignment) {
  s.s_header.sh_addralign = Alignment{alignment};
  return s;
}

// The section shadowed by the sections, each at offset 0.
inline Section shadowedBy(Section s, const std::vector<Section>& shadows) {
  for (const Section& shadow : shadows)
    s.s_shadows.emplace_back(shadow, 0);
  return s;
}

// A group of one section of the size, alignment 1, bound to the placement
// group when one is given.
inline SectionGroup sized(const Bytes& name, std::uint64_t size,
                          std::optional<Placement> placementGroup = std::nullopt,
                          ELFSectionType type = ELFSectionType::SHT_PROGBITS) {
  return SectionGroup{{alignedTo(section(name, type, size), 1)}, std::move(placementGroup)};
}

// The names of the groups' first sections, in order.
inline std::vector<Bytes> groupNames(const std::vector<SectionGroup>& groups) {
  std::vector<Bytes> names;
  for (const SectionGroup& g : groups)
    names.push_back(g.sg_sections.empty() ? Bytes{} : g.sg_sections.front().s_header.sh_name);
  return names;
}

// Options for the tests, with no target core of their own.
struct PlacementTestCore {};
using PlacementTestOptions = common::options::Options<PlacementTestCore>;

inline MemoryMap<NoReloc> testMemoryMap(const std::vector<Mem>& memories) {
  MemoryMap<NoReloc> map;
  for (const Mem& m : memories)
    map.insert_or_assign(m.m_key, m);
  return map;
}

// The section placed at the location with the size in address units.
inline Section placedAt(Section s, std::uint64_t location, std::uint64_t size = 0) {
  s.s_location = location;
  s.s_size = size;
  return s;
}

// A scatter section at the location that copies the named memory; its
// binding is never asked in these tests.
inline Section scatterCopyOf(const std::string& memoryName, std::int64_t object,
                             std::uint16_t index, std::uint64_t location) {
  Section s = fragment(memoryName, object, index);
  s.s_location = location;
  s.s_scatterMemory = ScatterMemory{
      memoryName, [location](const Section&, const ScatterContext&) { return location; }};
  return s;
}

// A memory over the range holding the placed sections.
inline Mem placedMemory(const std::string& name, AddressRange range,
                        std::vector<Section> sections) {
  Mem m = memoryOf(name);
  m.m_range = range;
  m.m_originalRange = range;
  m.m_freeList = {};
  m.m_sections = std::move(sections);
  return m;
}

using LinkSymbol = file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>;

// A symbol of a.o with the value in the section.
inline LinkSymbol symbolIn(const Bytes& name, file::elf::SectionIndexPlus section,
                           std::uint64_t value = 0, SymbolBinding bind = Public{}) {
  return LinkSymbol{name, value, 0, bind, std::nullopt, section, "a.o"};
}

} // namespace vornale::translator::linker::testing
