#pragma once
// What tree shaking starts from in one object: the sections that are roots
// by themselves, the symbols the object requires without a relocation that
// names them, the printf and scanf classes its functions use, the section
// of a definition and whether the object needs the data initialisation.

#include "common/bytes.hpp"
#include "file/dwarf/die.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/shake/tree_shake_tables.hpp"
#include "object/formatter.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

using ObjectSection = std::pair<std::int64_t, file::elf::NamedSectionHeader>;

// The SHT_PROGBITS sections followed by the SHT_NOBITS ones.
std::vector<const ObjectSection*> progbitsAndNobitsSections(const file::elf::SectionsByType& map);

// One section of an object with whether it needs the data-initialisation
// header.
struct SectionEntry {
  file::elf::SectionIndexPlus key;
  bool needsInitialization;
  bool operator==(const SectionEntry&) const = default;
};

// The entries of the object's program and zero-initialised sections; an
// error names the object when its fragment entries cannot be read.
// `zeroOnly` asks only for zero-initialised sections.
std::expected<std::vector<SectionEntry>, std::string>
sectionEntries(bool zeroOnly, const file::elf::ELFObject& object);

// The sections of the fragments whose root flag is present and equal to
// `root`, in entry order. An entry of another kind under the fragment tag
// is an internal error.
std::vector<file::elf::SectionIndexPlus> fragmentsByRootFlag(const file::elf::ELFObject& object,
                                                             bool root);

// The object's root sections: every section of an object that may not be
// pruned; of one that may, the root fragments, or under no-tree-shaking
// every section not marked as no root. An archive member that the link
// takes has the same roots as an object named on the command line: its
// function address table entries and fixed sections are roots although
// nothing refers to them.
std::expected<std::vector<SectionEntry>, std::string>
rootSections(bool noTreeShake, bool zeroOnly, const file::elf::ELFObject& object);

// The names the object's requirement entries list, entry after entry,
// followed by `accumulated`.
std::vector<common::Bytes> requiredSymbols(std::vector<common::Bytes> accumulated,
                                           const file::elf::ELFObject& object);

// The object's formatter use merged into the map (lists concatenated, the
// map's first).
NameMap<std::vector<Formatter>> addFormatterUse(NameMap<std::vector<Formatter>> formatterUse,
                                                const file::elf::ELFObject& object);

// The section of the object's definition of the name, which the object must
// hold.
file::elf::SectionIndex definitionSection(const common::Bytes& name,
                                          const file::elf::ELFObject& object);

// Whether the data initialisation is needed: already, or because one of the
// object's sections in `kept` needs the header.
std::expected<bool, std::string> needsDataInit(bool needed, bool zeroOnly, const FragmentSet& kept,
                                               const file::elf::ELFObject& object);

} // namespace vornale::translator::linker
