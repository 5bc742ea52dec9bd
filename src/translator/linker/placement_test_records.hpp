/*
 * Builds memories, sections and groups from a few arguments, leaving the other fields at their
 * defaults. The helpers nest: entry feeds memory and group, and section feeds groupOf, while key
 * turns a plain name into the memory key that memory and group share.
 */
#pragma once
// Small records for the placement tests: memories, placement groups, section
// entries and sections with only the fields a test sets.

#include "translator/linker/data.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker::testing {

struct NoReloc {};
using Mem = Memory<NoReloc>;

using file::elf::ELFSectionType;

// The second part of the key stays empty, so two memories of one name get equal keys.
inline MemoryId key(const std::string& name) { return MemoryId{name, std::nullopt}; }

inline SectionDesc entry(std::vector<Bytes> names, std::optional<Range> range = std::nullopt) {
  return SectionDesc{std::move(names), std::move(range)};
}

inline Placement group(const std::string& name, std::vector<SectionDesc> entries) {
  return Placement{key(name), {}, std::move(entries)};
}

inline Mem memory(const std::string& name, std::vector<SectionDesc> entries = {},
                  std::vector<Placement> groups = {}) {
  Mem m{};
  m.m_key = key(name);
  m.m_sectionNames = std::move(entries);
  m.m_placementGroups = std::move(groups);
  return m;
}

inline Section section(const Bytes& name, ELFSectionType type = ELFSectionType::SHT_PROGBITS,
                       std::uint64_t size = 0, const std::string& object = "main.o") {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_size = size;
  s.s_filepath = object;
  // Answers every number with an empty string, so code under test that calls it gets a result.
  s.s_strfun = [](std::uint64_t) { return Bytes{}; };
  return s;
}

inline SectionGroup groupOf(std::vector<Section> sections) {
  return SectionGroup{std::move(sections), std::nullopt};
}

} // namespace vornale::translator::linker::testing
