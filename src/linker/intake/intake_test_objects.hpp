#pragma once
// Decoded objects for the tests of the section intake, the shadow relations
// and the object groups: section headers of a given kind and size, fragment
// attributes in the vendor information, relocations and shadow anchors.

#include "file/dwarf/die.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/intake/object_section_intake.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker::testing {

using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using Flags = std::vector<SectionAttributeFlags>;

inline constexpr file::elf::TUIndex intakeUnit{3};

inline LinkSectionHeader sectionHeader(const Bytes& name, ELFSectionType type, Flags flags = {},
                                       std::uint64_t size = 4) {
  const Bytes data = type == ELFSectionType::SHT_NOBITS ? Bytes{} : Bytes(size, '\x5a');
  return {name, type, std::move(flags), 0, 0, size, 0, 0, Alignment{1}, 0, data};
}

inline file::elf::SectionIndexPlus numbered(std::uint16_t index) {
  return {intakeUnit, file::elf::SectionIndexNumber{index}};
}

inline file::elf::ObjectSymbol symbolAt(const std::string& name, std::uint16_t section,
                                        std::uint64_t value = 0) {
  return {name, value, 0, translator::Local{}, std::nullopt, numbered(section), "obj/a.o"};
}

inline ReadSectionRelocation relocationTo(const std::string& symbol, std::uint64_t offset) {
  return {offset, symbolAt(symbol, 1), RelID{1}, 0};
}

// An object at obj/a.o of unit 3 without sections.
inline file::elf::ELFObject emptyObject() {
  file::elf::ELFObject object{};
  object.eo_tuIndex = intakeUnit;
  object.eo_filepath = "obj/a.o";
  object.eo_strfun = file::elf::SectionNameTable{std::string("\0.text\0", 7)};
  return object;
}

inline void addSection(file::elf::ELFObject& object, std::int64_t index,
                       const LinkSectionHeader& header) {
  object.eo_shMap[file::elf::elfSectionTypeCode(header.sh_type)].emplace_back(index, header);
}

// Marks the section of that index as no-reorder or no-init in the object's
// fragment entries.
inline void addFragment(file::elf::ELFObject& object, std::uint16_t index, bool noReorder,
                        bool noInit = false) {
  if (!object.eo_vendorInfo)
    object.eo_vendorInfo = file::dwarf::VendorInfo{};
  file::dwarf::DIE_Fragment fragment{};
  fragment._fs_section = file::elf::SectionIndexNumber{index};
  if (noReorder)
    fragment._fs_reorder = false;
  fragment._fs_noinit = noInit;
  auto& entries = (*object.eo_vendorInfo)[file::dwarf::DW_Tag::DW_TAG_fragment];
  entries[static_cast<std::int64_t>(entries.size())] = fragment;
}

// The shadow section of that index shadows the location `offset` of the
// section `shadowed`.
inline void addShadow(file::elf::ELFObject& object, std::int64_t shadow, std::uint16_t shadowed,
                      std::uint64_t offset) {
  object.eo_shadows[shadow].push_back(
      {0, symbolAt("anchor" + std::to_string(shadow), shadowed, offset), RelID{1}, 0});
}

inline std::vector<std::string> namesOf(const std::vector<Section>& sections) {
  std::vector<std::string> names;
  for (const Section& section : sections)
    names.push_back(section.s_header.sh_name);
  return names;
}

} // namespace vornale::translator::linker::testing
