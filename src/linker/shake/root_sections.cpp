/*
 * Reads out of a single object what tree shaking needs to start from it. Two sources are combined:
 * the section headers, which say what exists and whether it needs initialising, and the vendor
 * entries, which carry root flags, required symbols and formatter use. Sections are identified by
 * object number plus section number, so results from several objects can share one set. The
 * functions keep no state; those that gather over many objects take the result so far and return
 * the extended one, and the caller passes it on from object to object.
 */
#include "linker/shake/root_sections.hpp"

#include "common/exception.hpp"
#include "linker/core/data.hpp"

#include <algorithm>

namespace vornale::translator::linker {

using file::dwarf::DW_Tag;
using file::elf::ELFObject;
using file::elf::ELFSectionType;
using file::elf::SectionIndexPlus;

namespace {

// The entries under the tag, each of the kind T (another kind is an
// internal error).
template <typename T> std::vector<const T*> entriesOfKind(const ELFObject& object, DW_Tag tag) {
  // The pointers lead into the object's own vendor information, so they are valid only while the
  // object lives and is not changed.
  std::vector<const T*> out;
  // Null means that the object has nothing under this tag. That is normal and gives an empty list,
  // so callers need no check of their own.
  const auto* entries = file::elf::vendorEntries(object.eo_vendorInfo, tag);
  if (entries == nullptr)
    return out;
  for (const auto& [id, entry] : *entries) {
    const T* of = std::get_if<T>(&entry);
    if (of == nullptr)
      common::internalError("an entry of another kind in the vendor information of " +
                            object.eo_filepath);
    out.push_back(of);
  }
  return out;
}

} // namespace

// The result points into the map, which must outlive it. The order is fixed by the loop below and
// not by section number; a type that the map lacks adds nothing.
std::vector<const ObjectSection*> progbitsAndNobitsSections(const file::elf::SectionsByType& map) {
  std::vector<const ObjectSection*> sections;
  for (const ELFSectionType type : {ELFSectionType::SHT_PROGBITS, ELFSectionType::SHT_NOBITS})
    if (const auto found = map.find(file::elf::elfSectionTypeCode(type)); found != map.end())
      for (const ObjectSection& section : found->second)
        sections.push_back(&section);
  return sections;
}

std::expected<std::vector<SectionEntry>, std::string> sectionEntries(bool zeroOnly,
                                                                     const ELFObject& object) {
  std::vector<SectionEntry> entries;
  for (const ObjectSection* section : progbitsAndNobitsSections(object.eo_shMap)) {
    // The first section that cannot be judged ends the whole call with its error; the entries
    // gathered so far are dropped.
    const auto needs = needsInitializationHeader(
        zeroOnly, static_cast<std::uint64_t>(section->first), section->second, object);
    if (!needs)
      return std::unexpected(needs.error());
    entries.push_back({SectionIndexPlus{object.eo_tuIndex,
                                        file::elf::SectionIndexNumber{
                                            static_cast<std::uint16_t>(section->first)}},
                       *needs});
  }
  return entries;
}

// A fragment without a flag equals neither value, so it is in neither the list for true nor the
// one for false. rootSections depends on these three states.
std::vector<SectionIndexPlus> fragmentsByRootFlag(const ELFObject& object, bool root) {
  std::vector<SectionIndexPlus> sections;
  for (const auto* fragment :
       entriesOfKind<file::dwarf::DIE_Fragment>(object, DW_Tag::DW_TAG_fragment))
    if (fragment->_fs_section && fragment->_fs_root == root)
      sections.push_back({object.eo_tuIndex, *fragment->_fs_section});
  return sections;
}

std::expected<std::vector<SectionEntry>, std::string> rootSections(bool noTreeShake, bool zeroOnly,
                                                                   const ELFObject& object) {
  auto entries = sectionEntries(zeroOnly, object);
  // One return serves two cases: an error is passed on, and an object that may not be pruned gives
  // back all its sections as roots.
  if (!entries || !file::elf::prunableObject(noTreeShake, object).prunable)
    return entries;
  const auto marked = fragmentsByRootFlag(object, true);
  const auto unmarked = fragmentsByRootFlag(object, false);
  // Compares keys only, as the fragment entries know nothing of the initialisation flag stored
  // beside them.
  const auto among = [](const auto& keys, const SectionEntry& e) {
    return std::ranges::find(keys, e.key) != keys.end();
  };
  // Take sections flagged root, unflagged and no root. Normal shaking keeps just the first;
  // without tree shaking the first two stay, since only an explicit "no root" removes a section. A
  // section that no fragment entry mentions is treated like the unflagged one. The order of the
  // entries is preserved.
  std::vector<SectionEntry> roots;
  std::ranges::copy_if(*entries, std::back_inserter(roots), [&](const SectionEntry& e) {
    return noTreeShake ? !among(unmarked, e) : among(marked, e);
  });
  return roots;
}

std::vector<common::Bytes> requiredSymbols(std::vector<common::Bytes> accumulated,
                                           const ELFObject& object) {
  std::vector<common::Bytes> names;
  for (const auto* requires_ :
       entriesOfKind<file::dwarf::DIE_Requires>(object, DW_Tag::DW_TAG_require_symbols))
    if (requires_->_rt_requires)
      names.insert(names.end(), requires_->_rt_requires->begin(), requires_->_rt_requires->end());
  // The earlier names go behind the new ones, so after objects A and then B the list holds B's
  // names before A's.
  names.insert(names.end(), std::make_move_iterator(accumulated.begin()),
               std::make_move_iterator(accumulated.end()));
  return names;
}

NameMap<std::vector<Formatter>> addFormatterUse(NameMap<std::vector<Formatter>> formatterUse,
                                                const ELFObject& object) {
  // Collected per object first, so that a name used in several entries gathers its formatters in
  // entry order before the merge appends them to what earlier objects contributed.
  NameMap<std::vector<Formatter>> used;
  for (const auto* entry :
       entriesOfKind<file::dwarf::DIE_FormattersUsed>(object, DW_Tag::DW_TAG_formatters_used))
    if (entry->_formattersUsed)
      for (const auto& [name, formatter] : *entry->_formattersUsed)
        used[name].push_back(formatter);
  return unionConcat(std::move(formatterUse), used);
}

file::elf::SectionIndex definitionSection(const common::Bytes& name, const ELFObject& object) {
  return lookUpName(object.eo_defs, name).st_shndx.sip_index;
}

std::expected<bool, std::string> needsDataInit(bool needed, bool zeroOnly, const FragmentSet& kept,
                                               const ELFObject& object) {
  // Once the need is established, later objects are not examined at all, so they cannot raise an
  // error here either.
  if (needed)
    return true;
  for (const ObjectSection* section : progbitsAndNobitsSections(object.eo_shMap)) {
    const SectionIndexPlus key{object.eo_tuIndex, file::elf::SectionIndexNumber{
                                                      static_cast<std::uint16_t>(section->first)}};
    // Sections that were not reached are skipped before the query: dropped data must not pull in
    // the initialisation code.
    if (!kept.contains(key))
      continue;
    const auto needs = needsInitializationHeader(
        zeroOnly, static_cast<std::uint64_t>(section->first), section->second, object);
    // Ends on an error as well as on a plain yes; only a no moves on to the next section.
    if (!needs || *needs)
      return needs;
  }
  return false;
}

} // namespace vornale::translator::linker
