/*
 * Cuts out of objects what a link does not need, in two independent passes. pruneELFObject works
 * on one object and a keep set: it first lets lineProgramPruning work out the changed .debug_line
 * sections, then filters a copy's sections, relocations and definitions. For each such section one
 * FragmentTable drives the marking, the shifting of relocations and the cutting of bytes, so that
 * all three agree. pruneSharedWeaks compares all objects of the link and edits them in place.
 * Corrupt line information ends in a fatal error, not in a returned one.
 */
#include "common/exception.hpp"
#include "file/dwarf/line_number_prune.hpp"
#include "file/elf/linking_read.hpp"
#include "file/elf/names.hpp"

namespace vornale::file::elf {

namespace {

using Reloc = ReadRelocation<SectionIndexPlus>;

// ELF's numeric section types, which are the keys of SectionsByType.
constexpr std::int64_t progbits = 1;
constexpr std::int64_t nobits = 8;
constexpr std::string_view debugPrefix = ".debug";

// Callers rely on this not returning: they go on to use the pointer or iterator they have just
// checked. The text passed in ends with ": ", as the path follows directly.
[[noreturn]] void corrupt(const std::string& what, const std::string& path) {
  common::fatalError(std::nullopt, what + path);
}

// The fragment that holds the offset: the one with the greatest start not
// above it.
FragmentTable::const_iterator fragmentOf(const FragmentTable& table, std::uint64_t offset,
                                         const std::string& path) {
  // With starts 0, 40 and 90, offset 40 finds 90 and steps back to 40; offset 100 finds the end
  // and steps back to 90. A result of begin() means that no start is low enough, or that the table
  // is empty, and there is nothing to step back to.
  auto it = table.upper_bound(offset);
  if (it == table.begin())
    corrupt("corrupt line program, bad offsets: ", path);
  return std::prev(it);
}

// The section a list index names.
SectionIndex sectionAt(std::int64_t i) {
  // Keeps the low 16 bits, the width of a SectionIndexNumber.
  return SectionIndexNumber{static_cast<std::uint16_t>(i & 0xFFFF)};
}

std::int64_t indexNumber(const SectionIndex& i) { return unSectionIndex(i); }

bool isDebugSection(const NamedSectionHeader& h) { return h.sh_name.starts_with(debugPrefix); }

} // namespace

FragmentTable lineFragmentTable(const std::string& path, const dwarf::VendorInfo& entries) {
  const auto group = entries.find(dwarf::DW_Tag::DW_TAG_fragment_line_program);
  // Stays null when the tag is absent, has several entries or holds another kind of DIE, so one
  // test below covers every case.
  const dwarf::DIE_FragmentLineProgram* program = nullptr;
  if (group != entries.end() && group->second.size() == 1)
    program = std::get_if<dwarf::DIE_FragmentLineProgram>(&group->second.begin()->second);
  if (program == nullptr || !program->_flp_offsets || program->_flp_offsets->empty())
    corrupt("no line program fragments, corrupt object file: ", path);
  FragmentTable table;
  // The map sorts the starts and merges repeated ones; the functions below depend on that
  // ascending order.
  for (const std::uint64_t start : *program->_flp_offsets)
    table.emplace(start, true);
  return table;
}

FragmentTable markDroppedFragments(const KeepSet& kept, const std::string& path,
                                   const dwarf::VendorInfo& entries,
                                   const std::vector<Reloc>& relocations) {
  for (const Reloc& r : relocations) {
    const auto* plain = std::get_if<SectionIndexNumber>(&r.r_symtab_index.st_shndx.sip_index);
    // Index 0 is ELF's undefined section, and the range above 0xFFF0 holds the absolute (0xFFF1)
    // and common (0xFFF2) indices. An initializer index fails too, through the null pointer.
    if (plain == nullptr || plain->number == 0 || plain->number > 0xFFF0)
      corrupt("corrupt line program, not section relocation: ", path);
  }
  FragmentTable table = lineFragmentTable(path, entries);
  for (auto r = relocations.rbegin(); r != relocations.rend(); ++r)
    if (!kept.contains(r->r_symtab_index.st_shndx))
      table[fragmentOf(table, r->r_offset, path)->first] = false;
  return table;
}

NamedSectionHeader pruneLineSection(translator::clang::Endian endian, const std::string& path,
                                    const FragmentTable& table, const NamedSectionHeader& header) {
  const std::vector<std::pair<std::uint64_t, bool>> fragments(table.begin(), table.end());
  auto contents = dwarf::pruneLineProgram(endian, fragments, header.sh_data);
  if (!contents)
    corrupt(contents.error() == dwarf::LinePruneFault::SeveralUnits
                ? "corrupt line program, not a single unit: "
                : "corrupt line program, bad offsets: ",
            path);
  NamedSectionHeader out = header;
  // Must be computed before the contents are moved out in the next step. With 500 bytes cut to
  // 420, an sh_size of 500 becomes 420.
  out.sh_size = header.sh_size - header.sh_data.size() + contents->size();
  out.sh_data = std::move(*contents);
  return out;
}

std::vector<Reloc> shiftLineRelocations(const std::string& path, const FragmentTable& table,
                                        const std::vector<Reloc>& relocations) {
  // The bytes dropped before each fragment.
  std::map<std::uint64_t, std::uint64_t> droppedBefore;
  // Take starts 0, 40 and 90 with only 40 dropped: the map becomes 0:0, 40:0, 90:50, and a
  // relocation at 100 moves to 50.
  std::uint64_t dropped = 0;
  for (auto it = table.begin(); it != table.end(); ++it) {
    droppedBefore[it->first] = dropped;
    const auto next = std::next(it);
    // The last fragment has no next start to give its length, and none is needed, as no fragment
    // follows it.
    if (!it->second && next != table.end())
      dropped += next->first - it->first;
  }
  std::vector<Reloc> out;
  for (const Reloc& r : relocations) {
    const auto fragment = fragmentOf(table, r.r_offset, path);
    if (!fragment->second)
      continue;
    Reloc moved = r;
    moved.r_offset -= droppedBefore.at(fragment->first);
    out.push_back(std::move(moved));
  }
  return out;
}

std::map<std::int64_t, LineSectionChange>
lineProgramPruning(translator::clang::Endian endian, const KeepSet& kept, const std::string& path,
                   const dwarf::VendorInfo& entries, const SectionsByType& sections,
                   const ObjectRelocations& relocations) {
  std::map<std::int64_t, LineSectionChange> out;
  for (const auto& [type, list] : sections)
    for (const auto& [index, header] : list) {
      if (header.sh_name != debugLineName)
        continue;
      // Without relocations nothing links a fragment to a dropped section, so the section stays as
      // it is.
      const auto relocs = relocations.find(index);
      if (relocs == relocations.end())
        continue;
      const FragmentTable table = markDroppedFragments(kept, path, entries, relocs->second);
      // A section left out of the result means "unchanged" to pruneELFObject.
      if (std::all_of(table.begin(), table.end(), [](const auto& f) { return f.second; }))
        continue;
      out.insert_or_assign(index,
                           LineSectionChange{shiftLineRelocations(path, table, relocs->second),
                                             pruneLineSection(endian, path, table, header)});
    }
  return out;
}

ELFObject pruneELFObject(bool noTreeShake, translator::clang::Endian endian, const KeepSet& kept,
                         const ELFObject& o) {
  // Past this point eo_vendorInfo is known to be set; it is dereferenced below.
  if (!o.eo_vendorInfo || !prunableObject(noTreeShake, o).prunable)
    return o;
  const TUIndex t = o.eo_tuIndex;

  // The keep set orders its entries by object first: this object's are one
  // range, found in logarithmic time, so that pruning every object of a link
  // stays linear in the size of the set.
  KeepSet extended;
  // undefSI has to order before the object's other indices, or the range would miss some. Entries
  // arrive in ascending order, so the end() hint makes each insertion cheap.
  for (auto it = kept.lower_bound(SectionIndexPlus{t, undefSI});
       it != kept.end() && it->sip_tuIndex == t; ++it)
    extended.insert(extended.end(), *it);
  // With no kept section the set stays empty, and the debug sections are dropped along with the
  // rest.
  if (!extended.empty())
    for (const auto& [type, list] : o.eo_shMap)
      for (const auto& [i, h] : list)
        if (isDebugSection(h))
          extended.insert({t, sectionAt(i)});
  std::set<std::int64_t> keptIndices;
  for (const auto& s : extended)
    keptIndices.insert(indexNumber(s.sip_index));

  // Takes the caller's keep set, not the extended one: debug sections added above do not count as
  // kept targets of a line-program relocation.
  const auto lines =
      lineProgramPruning(endian, kept, o.eo_filepath, *o.eo_vendorInfo, o.eo_shMap, o.eo_relas);

  ELFObject out = o;
  for (auto& [type, list] : out.eo_shMap) {
    // Sections of other types stay whether or not they are in the keep set.
    if (type != progbits && type != nobits)
      continue;
    std::vector<std::pair<std::int64_t, NamedSectionHeader>> keptSections;
    for (auto& [i, h] : list)
      if (extended.contains({t, sectionAt(i)})) {
        const auto line = lines.find(i);
        // h belongs to the copy, so moving from it leaves the input object intact.
        keptSections.emplace_back(i, line == lines.end() ? std::move(h) : line->second.header);
      }
    // A type that loses all its sections keeps its key, with an empty list.
    list = std::move(keptSections);
  }

  std::erase_if(out.eo_relas, [&](const auto& e) { return !keptIndices.contains(e.first); });
  // Runs after the filter and can put back the entry of a dropped line section. When the object
  // keeps nothing, all its fragments with relocations are dropped, so that list is empty and the
  // next step removes it.
  for (const auto& [i, change] : lines)
    out.eo_relas.insert_or_assign(i, change.relocations);
  std::erase_if(out.eo_relas, [](const auto& e) { return e.second.empty(); });
  std::erase_if(out.eo_shadows, [&](const auto& e) { return !keptIndices.contains(e.first); });

  out.eo_defs.clear();
  out.eo_defs_pruned.clear();
  // Absolute symbols belong to no section and so stay defined whatever is dropped.
  for (const auto& [name, s] : o.eo_defs)
    (extended.contains(s.st_shndx) || s.st_shndx.sip_index == absoluteSI ? out.eo_defs
                                                                         : out.eo_defs_pruned)
        .emplace(name, s);
  return out;
}

std::optional<std::pair<SectionIndexPlus, std::string>>
sharedWeakDataSection(const ELFObject& o, const std::pair<std::int64_t, NamedSectionHeader>& s) {
  const auto& [i, h] = s;
  const SectionIndexPlus here{o.eo_tuIndex, sectionAt(i)};
  if (hasFlag(h.sh_flags, SectionAttributeFlags::SHF_EXECINSTR))
    return std::nullopt;
  // A relocation in either table that points back into its own section rules the section out.
  for (const auto* table : {&o.eo_relas, &o.eo_shadows})
    if (const auto list = table->find(i); list != table->end())
      for (const auto& r : list->second)
        if (r.r_symtab_index.st_shndx == here)
          return std::nullopt;
  std::vector<std::string> names;
  for (const auto& [name, d] : o.eo_defs) {
    if (d.st_shndx != here)
      continue;
    if (!std::holds_alternative<translator::Weak>(d.st_bind))
      return std::nullopt;
    names.push_back(d.st_name);
  }
  // Rejects a section with no definition as well as one with several weak names.
  if (names.size() != 1)
    return std::nullopt;
  return std::pair{here, names.front()};
}

std::vector<ELFObject> pruneSharedWeaks(std::vector<ELFObject> objects) {
  std::map<std::string, std::vector<SectionIndexPlus>> groups;
  for (const auto& o : objects)
    if (const auto list = o.eo_shMap.find(progbits); list != o.eo_shMap.end())
      for (const auto& s : list->second)
        if (const auto copy = sharedWeakDataSection(o, s))
          groups[copy->second].push_back(copy->first);
  std::map<TUIndex, std::set<std::int64_t>> removed;
  for (const auto& [name, copies] : groups)
    for (std::size_t k = 1; k < copies.size(); ++k)
      removed[copies[k].sip_tuIndex].insert(indexNumber(copies[k].sip_index));

  // Only the objects that lose a copy change; the others stay where they are.
  for (ELFObject& pruned : objects) {
    const auto gone = removed.find(pruned.eo_tuIndex);
    if (gone == removed.end() || !pruned.eo_shMap.contains(progbits))
      continue;
    const auto& d = gone->second;
    std::erase_if(pruned.eo_shMap.at(progbits), [&](const auto& s) { return d.contains(s.first); });
    // The number alone is enough here, since d holds only sections of this object. Unlike in
    // pruneELFObject, the definitions are not moved to eo_defs_pruned.
    std::erase_if(pruned.eo_defs, [&](const auto& e) {
      return d.contains(indexNumber(e.second.st_shndx.sip_index));
    });
    // The relocations of a removed copy go with it.
    std::erase_if(pruned.eo_relas, [&](const auto& e) { return d.contains(e.first); });
    std::erase_if(pruned.eo_shadows, [&](const auto& e) { return d.contains(e.first); });
  }
  return objects;
}

} // namespace vornale::file::elf
