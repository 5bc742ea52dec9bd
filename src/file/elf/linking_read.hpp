#pragma once
// The linker's record of one relocatable object: read from a file or an
// archive member, its symbols qualified by the object's unit, its vendor
// information decoded. Also whether an object may lose unused fragments,
// and the pruning that removes them (with their definitions, relocations
// and line-program fragments), and the removal of duplicate copies of
// shared weak data.

#include "common/clang/arch.hpp"
#include "common/clang/endian.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/tag.hpp"
#include "file/elf/data.hpp"
#include "file/elf/read.hpp"
#include "object/assembler/as_config.hpp"
#include "object/rel_id.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::elf {

using ObjectSymbol = ReadSymbol<SectionIndexPlus>;
using ObjectRelocations = RelocationTable<SectionIndexPlus>;
using ObjectSymbolMap = SymbolsByName<SectionIndexPlus>;

struct ELFObject {
  TUIndex eo_tuIndex;
  // The archive's file name, without directories, for an archive member.
  std::optional<std::string> eo_archive;
  std::string eo_filepath;
  Header eo_header;
  SectionNameTable eo_strfun;
  SectionsByType eo_shMap;
  ObjectRelocations eo_shadows;
  ObjectRelocations eo_relas;
  ObjectSymbolMap eo_defs;
  // The definitions that pruning removed; empty in an object as read.
  ObjectSymbolMap eo_defs_pruned;
  ObjectSymbolMap eo_refs;
  // The entries of `.vornale_info` and `.vornale_config_info` by tag.
  std::optional<dwarf::VendorInfo> eo_vendorInfo;
  std::optional<dwarf::VendorInfo> eo_vendorConfigInfo;
  bool operator==(const ELFObject&) const = default;
};

// What reading an object and checking what it holds need of the target
// configuration.
struct ObjectTarget {
  translator::clang::Arch theArch;
  std::optional<translator::RelID> shadowRelID;
  translator::clang::Endian endian;
  // The bytes that a relocation of each kind of the target rewrites.
  std::map<translator::RelID, std::uint64_t> relocationFieldBytes;
};

template <typename Config> ObjectTarget objectTarget(const Config& config) {
  const auto unitBytes =
      static_cast<std::uint64_t>(translator::assembler::supported(config.opcodeByteSize));
  return {config.theArch, config.shadowRelID, config.endian,
          translator::relocationFieldSizes(unitBytes, config.addressRelID, config.relocations)};
}

// The object at the path; a file that cannot be read is the platform's
// input/output failure. An error text starts with "PATH: "; a vendor
// section that cannot be decoded is "PATH: failed to parse vendor info: "
// and the decoder's message.
std::expected<ELFObject, std::string> readObjectCode(const ObjectTarget& target, TUIndex index,
                                                     const std::string& path);

// The object in the bytes of the file at the path, for a caller that has
// read the file already.
std::expected<ELFObject, std::string> decodeObjectCode(const ObjectTarget& target, TUIndex index,
                                                       const std::string& path,
                                                       std::string_view bytes);

// The archive member with the name and contents, from the archive at the
// path; errors start with the member's name.
std::expected<ELFObject, std::string> extractObjectCode(const ObjectTarget& target, TUIndex index,
                                                        const std::string& archivePath,
                                                        const std::string& path,
                                                        std::string_view bytes);

// Whether the linker may drop the object's unused fragments, and the
// language its vendor information records (present exactly when it may).
struct Prunability {
  bool prunable;
  std::optional<dwarf::DW_LANG> language;
  bool operator==(const Prunability&) const = default;
};

// Under no-tree-shaking only assembler objects are pruned, and an RPN
// object never is. Missing or malformed root information makes an object
// not prunable.
Prunability prunableObject(bool noTreeShake, const ELFObject& object);

// The vendor-information entries under the tag, keyed by offset; none when
// there is no vendor information or no entry of that tag.
const dwarf::VendorEntries* vendorEntries(const std::optional<dwarf::VendorInfo>& info,
                                          dwarf::DW_Tag tag);

// The source language of the one root entry of the vendor information;
// none when that entry is missing, repeated, of another kind or holds none.
std::optional<dwarf::DW_LANG> recordedLanguage(const std::optional<dwarf::VendorInfo>& info);

// --- Line-program fragments ---------------------------------------------

// Fragment start offset in .debug_line to whether the fragment stays.
using FragmentTable = std::map<std::uint64_t, bool>;

using KeepSet = std::set<SectionIndexPlus>;

// The fragment starts that the single fragment line-program entry lists,
// every fragment kept; a fatal error "no line program fragments, corrupt
// object file: PATH" without exactly one such entry with offsets.
FragmentTable lineFragmentTable(const std::string& path, const dwarf::VendorInfo& entries);

// The table with each fragment dropped that holds a relocation against a
// section outside the keep set. Every relocation must name a symbol of an
// ordinary section ("corrupt line program, not section relocation: PATH");
// the table is built only after that check; a relocation below the first
// fragment is "corrupt line program, bad offsets: PATH".
FragmentTable
markDroppedFragments(const KeepSet& kept, const std::string& path, const dwarf::VendorInfo& entries,
                     const std::vector<ReadRelocation<SectionIndexPlus>>& relocations);

// The header with the dropped fragments cut out of its contents and its
// size reduced by the bytes removed.
NamedSectionHeader pruneLineSection(translator::clang::Endian endian, const std::string& path,
                                    const FragmentTable& table, const NamedSectionHeader& header);

// The relocations of kept fragments, moved down by the dropped fragments
// before theirs.
std::vector<ReadRelocation<SectionIndexPlus>>
shiftLineRelocations(const std::string& path, const FragmentTable& table,
                     const std::vector<ReadRelocation<SectionIndexPlus>>& relocations);

struct LineSectionChange {
  std::vector<ReadRelocation<SectionIndexPlus>> relocations;
  NamedSectionHeader header;
};

// The change of every .debug_line section with relocations that loses a
// fragment, by section index.
std::map<std::int64_t, LineSectionChange>
lineProgramPruning(translator::clang::Endian endian, const KeepSet& kept, const std::string& path,
                   const dwarf::VendorInfo& entries, const SectionsByType& sections,
                   const ObjectRelocations& relocations);

// --- Pruning ---------------------------------------------------------------

// The object without its program sections outside the keep set, their
// relocations and definitions (moved to eo_defs_pruned) and the
// line-program fragments that describe them. An object with a kept section
// keeps all its debug sections. An object that is not prunable comes back
// as it is.
ELFObject pruneELFObject(bool noTreeShake, translator::clang::Endian endian, const KeepSet& kept,
                         const ELFObject& object);

// The section and weak symbol name of a data section that exists only to
// hold one weak definition: not executable, one weak definition and no
// other, and no relocation of its own against itself.
std::optional<std::pair<SectionIndexPlus, std::string>>
sharedWeakDataSection(const ELFObject& object,
                      const std::pair<std::int64_t, NamedSectionHeader>& section);

// The objects with every copy of a shared weak data section but the first
// removed, together with its definitions and relocations.
std::vector<ELFObject> pruneSharedWeaks(std::vector<ELFObject> objects);

} // namespace vornale::file::elf
