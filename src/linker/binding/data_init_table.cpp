/*
 * Files the section groups of a link by the initialisation entry that names them and, when there
 * is something to initialise, appends a group holding the table for start-up code. Control starts
 * in buildDataInitTable, which pools the inputs, sets aside groups that occupy no memory and
 * classifies the rest as plain, copied or cleared. The two maps of filed groups are used twice:
 * whole for the output groups, then filtered for the table's entries. Relocations and bytes are
 * gathered side by side, so entry order and offsets must agree between them. Nothing is kept
 * between calls.
 */
#include "linker/binding/data_init_table.hpp"

#include "common/exception.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/intake/section_groups.hpp"

#include <algorithm>
#include <variant>

namespace vornale::translator::linker {

namespace {

using file::elf::SectionAttributeFlags;

// The target is given as a section name and not as a symbol, so the address is filled in once that
// section's start is known. The addend is zero because entries point at the very start.
SectionRelocation sectionStartRelocation(const InitEntryBuilder& builder, std::uint64_t offset,
                                         const Bytes& section) {
  return SectionRelocation{
      .r_offset = offset,
      .r_symtab_index =
          file::elf::SectionOperatorEntry<Bytes>{{SectionOperatorKind::SectionStart, section}},
      .r_reloc_type = builder.relocationType,
      .r_addend = 0,
  };
}

// Each name with the entry that names it last: a copy entry under the
// section's name and under its image's name.
std::map<Bytes, Init> initByName(const std::vector<Init>& inits) {
  // insert_or_assign makes a later entry replace an earlier one of the same name, even one of the
  // other kind; emplace would keep the first instead.
  std::map<Bytes, Init> byName;
  for (const Init& init : inits)
    std::visit(common::overloaded{
                   [&](const InitBSS& bss) { byName.insert_or_assign(bss.name, init); },
                   [&](const InitData& data) {
                     byName.insert_or_assign(data.source, init);
                     byName.insert_or_assign(data.target, init);
                   },
               },
               init);
  return byName;
}

// A group filed under a name already present goes after the one filed
// first.
void fileGroup(InitGroups& groups, const Bytes& name, const Init& init, const SectionGroup& group) {
  // try_emplace leaves a present element untouched, so the merge still sees the earlier pair and
  // takes it as its first argument, which puts the earlier sections in front. Groups merged here
  // share one entry, since the name lookup does not change during a classification.
  const auto [at, inserted] = groups.try_emplace(name, init, group);
  if (!inserted)
    at->second = mergeSectionGroups(at->second, std::pair{init, group});
}

// Each allocated group lands in exactly one of the three containers: plain keeps input order,
// while the two maps are sorted by name and so lose it.
struct Classified {
  std::vector<SectionGroup> plain;
  InitGroups copyInitGroups;
  InitGroups zeroInitGroups;
  std::vector<std::string> messages;
};

std::optional<std::string> shadowedSectionsMessage(const SectionGroup& group) {
  const auto shadowed = [](const Section& s) { return !s.s_shadows.empty(); };
  // Below two there is nothing to report. Past this check a match is certain, which the
  // dereference of find_if below relies on.
  if (std::ranges::count_if(group.sg_sections, shadowed) < 2)
    return std::nullopt;
  return "multiple shadowed sections with no-reorder not allowed " +
         escapeObjectName(sectionName(*std::ranges::find_if(group.sg_sections, shadowed)));
}

// The groups are taken in input order (object by object, each object's in
// its source order): groups of no entry keep that order, a merged group
// holds the earlier group's sections first, and the messages follow it.
Classified classifyInitGroups(const std::map<Bytes, Init>& byName,
                              const std::vector<SectionGroup>& allocated) {
  Classified out;
  for (const SectionGroup& group : allocated) {
    const Bytes& name = sectionGroupName(group);
    const auto init = byName.find(name);
    if (init == byName.end()) {
      out.plain.push_back(group);
      // Checked only for groups without an entry; a group filed for copying or clearing yields no
      // message, however many shadowed sections it has.
      if (auto message = shadowedSectionsMessage(group))
        out.messages.push_back(std::move(*message));
    } else if (std::holds_alternative<InitData>(init->second)) {
      fileGroup(out.copyInitGroups, name, init->second, group);
    } else {
      fileGroup(out.zeroInitGroups, name, init->second, group);
    }
  }
  return out;
}

// Copies the kept pairs into a new map and leaves the given one as it is. The result is again in
// name order, which later fixes the order of the table's entries.
template <typename Keep> InitGroups keptEntries(const InitGroups& groups, Keep keep) {
  InitGroups kept;
  for (const auto& [name, entry] : groups)
    if (keep(name, entry))
      kept.emplace(name, entry);
  return kept;
}

void appendGroups(std::vector<SectionGroup>& groups, const InitGroups& filed) {
  for (const auto& [name, entry] : filed)
    groups.push_back(entry.second);
}

} // namespace

// --- Entries -----------------------------------------------------------------------------

InitEntryBuilder initEntryBuilder(const InitializeSections& rules,
                                  const InitializeSectionsContext& context) {
  // Checked before any target rule runs, because each rule below takes the data model as its
  // argument.
  if (!context.ctxDataModel)
    noCompilerConfigError();
  const DataModel model = *context.ctxDataModel;
  const RelocationDesc relocation = rules.initializerRelocation(model);
  // The closure holds its own copies of the entry rule and the model, so the builder does not
  // depend on the lifetime of the rules or context passed in.
  return InitEntryBuilder{
      .entryBytes = [entry = rules.initializerEntry,
                     model](std::uint64_t size) { return entry(model, size); },
      .entrySize = rules.initializerEntrySize(model),
      .relocationType = relocation.relID,
      .secondAddressOffset = relocation.relSize.unStorageSize,
  };
}

std::vector<SectionRelocation> initEntryRelocations(const InitEntryBuilder& builder,
                                                    const Init& init, std::uint64_t offset) {
  return std::visit(
      common::overloaded{
          [&](const InitBSS& bss) {
            return std::vector{sectionStartRelocation(builder, offset, bss.name)};
          },
          [&](const InitData& data) {
            // With offset 12 and a second address offset of 2, the relocations land at 12 and 14.
            // The distance comes from the relocation's storage size, not from the entry size.
            return std::vector{
                sectionStartRelocation(builder, offset, data.source),
                sectionStartRelocation(builder, offset + builder.secondAddressOffset, data.target)};
          },
      },
      init);
}

Bytes initEntryBytes(const InitEntryBuilder& builder, const SectionGroup& group) {
  // Binding from address 0 makes the end address equal to the group's extent, including any gaps
  // that alignment puts between its sections. A group that cannot be laid out ends the link with a
  // fatal error.
  const auto laidOut = sectionGroupBind(ScatterContext{}, group, 0);
  if (!laidOut)
    common::fatalError(std::nullopt, laidOut.error());
  return builder.entryBytes(laidOut->first);
}

InitTableEntry initTableEntry(const InitEntryBuilder& builder, const Init& init,
                              const SectionGroup& group, std::uint64_t offset) {
  return InitTableEntry{initEntryRelocations(builder, init, offset),
                        initEntryBytes(builder, group)};
}

InitTableEntry initTableEntries(const InitEntryBuilder& builder,
                                const std::vector<const InitGroups*>& maps) {
  InitTableEntry table;
  std::uint64_t offset = 0;
  for (const InitGroups* groups : maps)
    for (const auto& [name, entry] : *groups) {
      // The offset matters to the relocations alone; the bytes depend on the group's size.
      InitTableEntry next = initTableEntry(builder, entry.first, entry.second, offset);
      table.relocations.insert(table.relocations.end(), next.relocations.begin(),
                               next.relocations.end());
      table.bytes += next.bytes;
      // Steps by the declared entry size, not by the bytes just appended. The target's entry rule
      // must therefore produce exactly entrySize bytes, or later relocations would miss their
      // entries.
      offset += builder.entrySize;
    }
  return table;
}

// --- The table ---------------------------------------------------------------------------

Section dataInitTableSection(const DataInitTableSettings& settings,
                             const InitTableEntry& contents) {
  const std::uint64_t length = contents.bytes.size();
  // The zero test comes first so that the modulo never divides by zero. A length of 0 passes,
  // which allows a table without entries.
  if (settings.unitBytes == 0 || length % settings.unitBytes != 0)
    common::internalError("the target's initializer entries make a data initializer table of " +
                          std::to_string(length) + " bytes, not a whole number of " +
                          std::to_string(settings.unitBytes) + "-byte address units");
  Section table;
  table.s_header = LinkSectionHeader{
      .sh_name = dataInitTableName,
      .sh_type = file::elf::ELFSectionType::SHT_PROGBITS,
      .sh_flags = {SectionAttributeFlags::SHF_ALLOC},
      .sh_addr = 0,
      .sh_offset = 0,
      .sh_size = length,
      .sh_link = 0,
      .sh_info = 0,
      .sh_addralign = Alignment{settings.rules.tableAlignment},
      .sh_entsize = 0,
      .sh_data = contents.bytes,
  };
  // The header's sh_size counts bytes while s_size counts address units: 12 bytes at 2 bytes per
  // unit give a size of 6.
  table.s_size = length / settings.unitBytes;
  table.s_index = file::elf::SectionIndexPlus{settings.unit, initTableSectionIndex};
  table.s_relocation = contents.relocations;
  table.s_strfun = emptyText;
  table.s_filepath = settings.filepath;
  table.s_attributes = {assembler::FragmentAttribute::NoInit};
  return table;
}

DataInitTable buildDataInitTable(const DataInitTableSettings& settings,
                                 const SectionGroupMaker& makeTableGroup,
                                 const std::vector<GroupsWithInits>& input) {
  DataInitTable table;
  std::vector<std::vector<SectionGroup>> groupLists;
  // Entries of all inputs are pooled before any group is looked up, so an entry from one input
  // also applies to groups of another, and the last input wins for a repeated name.
  for (const auto& [groups, inits] : input) {
    groupLists.push_back(groups);
    table.inits.insert(table.inits.end(), inits.begin(), inits.end());
  }
  const auto [allocated, unallocated] = splitByAllocation(groupLists);
  for (const SectionGroup& group : unallocated)
    table.unallocated.insert(table.unallocated.end(), group.sg_sections.begin(),
                             group.sg_sections.end());

  Classified filed = classifyInitGroups(initByName(table.inits), allocated);
  // Only the plain groups and, below, the messages are moved out. The maps are copied from,
  // because they are read again for the table's entries.
  table.groups = std::move(filed.plain);
  appendGroups(table.groups, filed.copyInitGroups);
  appendGroups(table.groups, filed.zeroInitGroups);
  table.messages = std::move(filed.messages);

  // Judged on the maps before filtering, so a link whose filed groups are all filtered out still
  // gets a table, an empty one. Returning here also keeps the target's rules from being evaluated,
  // so such a run needs no data model.
  const bool nothingToInitialize = filed.copyInitGroups.empty() && filed.zeroInitGroups.empty();
  if (nothingToInitialize || settings.suppress)
    return table;
  // Of each copied pair only the RAM section gets an entry (its image is
  // filed under its own name); of the cleared sections those set up at
  // start-up.
  const InitGroups copied = keptEntries(filed.copyInitGroups, firstSectionIsBss<Bytes, Init>);
  const InitGroups cleared =
      keptEntries(filed.zeroInitGroups, firstSectionIsInitialized<Bytes, Init>);
  // Copied sections come before cleared ones, and offsets run on across both maps. With 6-byte
  // entries, one copied and one cleared section give entries at 0 and 6.
  const InitTableEntry contents =
      initTableEntries(initEntryBuilder(settings.rules, settings.context), {&copied, &cleared});
  table.groups.push_back(makeTableGroup({dataInitTableSection(settings, contents)}));
  return table;
}

} // namespace vornale::translator::linker
