#pragma once
// The data initialisation table that start-up code works through: one entry
// per section copied from its initializer image into RAM and one per section
// cleared, each made by the target's rules from the section's size, with
// relocations that fill in the sections' start addresses. Building the table
// also files the section groups of a link by their initialisation entries,
// merging the groups of one name, and sets aside the groups that occupy no
// memory.

#include "linker/core/data.hpp"
#include "linker/core/initialize_sections.hpp"
#include "linker/intake/section_groups.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// --- Entries ---------------------------------------------------------------------------

// The target's entry rules for the data model of the link.
struct InitEntryBuilder {
  std::function<Bytes(std::uint64_t)> entryBytes;
  // Bytes from one entry to the next.
  std::uint64_t entrySize;
  RelID relocationType;
  // Bytes from the first address of a copy entry to its second.
  std::uint64_t secondAddressOffset;
};

// The rules evaluated for the context's data model; a context without one
// raises noCompilerConfigError.
InitEntryBuilder initEntryBuilder(const InitializeSections& rules,
                                  const InitializeSectionsContext& context);

// One relocation for a section to clear at the offset; two for a section to
// copy, its own start at the offset and its image's start the second
// address further on.
std::vector<SectionRelocation> initEntryRelocations(const InitEntryBuilder& builder,
                                                    const Init& init, std::uint64_t offset);

// The entry for the group's size: the address at which the group ends when
// laid out from address 0.
Bytes initEntryBytes(const InitEntryBuilder& builder, const SectionGroup& group);

struct InitTableEntry {
  std::vector<SectionRelocation> relocations;
  Bytes bytes;
};

InitTableEntry initTableEntry(const InitEntryBuilder& builder, const Init& init,
                              const SectionGroup& group, std::uint64_t offset);

// Groups filed under the name of their first section, with the entry that
// names it.
using InitGroups = std::map<Bytes, std::pair<Init, SectionGroup>>;

// The entries of the maps in turn, each map in name order, at offsets 0, s,
// 2s, ..: the table data and all relocations, in entry order.
InitTableEntry initTableEntries(const InitEntryBuilder& builder,
                                const std::vector<const InitGroups*>& maps);

// --- The table --------------------------------------------------------------------------

// What a placement run fixes for every table it builds.
struct DataInitTableSettings {
  // The option "no-data-init-table-section".
  bool suppress;
  InitializeSections rules;
  InitializeSectionsContext context;
  std::string filepath;
  file::elf::TUIndex unit;
  // The target's bytes per address unit; the table's size is counted in
  // units, its data must fill whole units.
  std::uint64_t unitBytes;
};

// The groups of one input with the initialisation entries of their
// sections.
using GroupsWithInits = std::pair<std::vector<SectionGroup>, std::vector<Init>>;

struct DataInitTable {
  // The groups that occupy no memory set aside; the others without an entry
  // in input order, then those filed for copying and for clearing (each by
  // name), then the table's group when a table is built.
  std::vector<SectionGroup> groups;
  std::vector<Init> inits;
  // The sections of the groups that occupy no memory, in input order.
  std::vector<Section> unallocated;
  // "multiple shadowed sections with no-reorder not allowed " and the name
  // of the first shadowed section, for each group of no entry that has two
  // or more, in input order.
  std::vector<std::string> messages;
};

DataInitTable buildDataInitTable(const DataInitTableSettings& settings,
                                 const SectionGroupMaker& makeTableGroup,
                                 const std::vector<GroupsWithInits>& input);

// The table section for the data and relocations of its entries.
Section dataInitTableSection(const DataInitTableSettings& settings, const InitTableEntry& contents);

} // namespace vornale::translator::linker
