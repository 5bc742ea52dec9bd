/*
 * Nests shadow sections inside the sections they shadow. setUpShadowRelations finds the anchors
 * through shadowPartnerOf, puts the sections in a table and hands both to resolveShadows, which
 * attaches them in rounds from the innermost shadow outwards. An attached section leaves the table
 * and lives on in its anchor's shadow list. Sections with several anchors, an anchor outside the
 * table or a cyclic relation stay in the table and are also listed as unattached; the first two
 * kinds add an error.
 */
#include "linker/intake/shadow_relations.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "linker/core/placement_texts.hpp"

#include <iterator>
#include <set>
#include <utility>

namespace vornale::translator::linker {

namespace {

using file::elf::SectionIndexPlus;

std::string sectionInObject(const Section& section) {
  return escapeObjectName(section.s_filepath) + ": section '" +
         escapeObjectName(sectionName(section)) + "'";
}

std::string multipleAnchorsError(const Section& section) {
  return sectionInObject(section) + ": shadowing multiple sections is not allowed";
}

std::string anchorOutsideError(const ShadowRelation& relation) {
  return sectionInObject(relation.shadow) + " shadows '" +
         escapeObjectName(common::wellFormedUtf8(relation.anchor.st_name)) +
         "', which lies in no section of the object taken into the link";
}

std::vector<ShadowRelation> relationsOf(PendingShadows relations) {
  std::vector<ShadowRelation> list;
  list.reserve(relations.size());
  for (auto& [index, relation] : relations)
    list.push_back(std::move(relation));
  return list;
}

} // namespace

SectionTable sectionsByIndex(const std::vector<Section>& sections) {
  SectionTable table;
  // If an index occurs twice, the later section replaces the earlier.
  for (const Section& section : sections)
    table.insert_or_assign(section.s_index, section);
  return table;
}

std::vector<Section> tableSections(const SectionTable& table) {
  std::vector<Section> sections;
  sections.reserve(table.size());
  for (const auto& [index, section] : table)
    sections.push_back(section);
  return sections;
}

std::int64_t shadowTableKey(const Section& section) {
  return file::elf::unSectionIndex(section.s_index.sip_index);
}

std::expected<std::optional<ShadowRelation>, std::string>
shadowPartnerOf(const file::elf::ObjectRelocations& shadows, const Section& section) {
  const auto entry = shadows.find(shadowTableKey(section));
  if (entry == shadows.end() || entry->second.empty())
    return std::nullopt;
  if (entry->second.size() > 1)
    return std::unexpected(multipleAnchorsError(section));
  return ShadowRelation{entry->second.front().r_symtab_index, section};
}

SectionTable attachShadows(SectionTable smap, const std::vector<ShadowRelation>& relations) {
  for (const ShadowRelation& relation : relations) {
    // The section is taken from the table, not from the relation's copy, because the table's one
    // carries the shadows attached to it in earlier rounds. Extracting before the anchor lookup
    // also makes a section that shadows itself end in the internal error below.
    auto shadow = smap.extract(relation.shadow.s_index);
    if (shadow.empty())
      common::internalError("realShadow missing from smap: " + common::show(relation.shadow));
    const auto shadowed = smap.find(relation.anchor.st_shndx);
    if (shadowed == smap.end())
      common::internalError("shadow already gone from smap");
    std::vector<SectionShadow>& list = shadowed->second.s_shadows;
    // Inserting at the front reverses the order: relations s1, s2 with one anchor give the list
    // s2, s1.
    list.insert(list.begin(), SectionShadow{std::move(shadow.mapped()), relation.anchor.st_value});
  }
  return smap;
}

ShadowResolution resolveShadows(SectionTable smap, PendingShadows pending) {
  // An anchor outside the table can never be attached; taking it out first
  // lets the shadows of its own shadow section attach.
  PendingShadows outside;
  for (auto it = pending.begin(); it != pending.end();) {
    // Extracting invalidates the iterator to that element, so its successor is taken first.
    const auto next = std::next(it);
    if (!smap.contains(it->second.anchor.st_shndx))
      outside.insert(pending.extract(it));
    it = next;
  }
  // Example: 3 shadows 2 and 2 shadows 1. Round one finds 2 and 1 shadowed, so 3 is attached to 2;
  // round two attaches 2, with 3 inside it, to 1.
  while (!pending.empty()) {
    std::set<SectionIndexPlus> shadowed;
    for (const auto& [index, relation] : pending)
      shadowed.insert(relation.anchor.st_shndx);
    PendingShadows ready;
    for (auto it = pending.begin(); it != pending.end();) {
      const auto next = std::next(it);
      // A ready section is the anchor of no pending one, so removing it from the table takes no
      // anchor away from this round or a later one.
      if (!shadowed.contains(it->first))
        ready.insert(pending.extract(it));
      it = next;
    }
    // What remains holds a cycle, as when 1 and 2 shadow each other; without the break the loop
    // would never end.
    if (ready.empty())
      break;
    smap = attachShadows(std::move(smap), relationsOf(std::move(ready)));
  }
  ShadowResolution resolution;
  // A copy is passed, since the same relations are merged back below and count as leftovers too.
  resolution.anchorOutside = relationsOf(outside);
  pending.merge(outside);
  resolution.leftover = relationsOf(std::move(pending));
  resolution.table = std::move(smap);
  return resolution;
}

ObjectShadows setUpShadowRelations(const file::elf::ObjectRelocations& shadows,
                                   const std::vector<Section>& sections) {
  ObjectShadows result;
  PendingShadows pending;
  std::map<SectionIndexPlus, Section> unattached;
  bool requested = false;
  for (const Section& section : sections) {
    auto relation = shadowPartnerOf(shadows, section);
    if (!relation) {
      result.errors.push_back(std::move(relation.error()));
      unattached.insert_or_assign(section.s_index, section);
      requested = true;
    } else if (*relation) {
      pending.insert_or_assign(section.s_index, std::move(**relation));
      requested = true;
    }
  }
  // With no relation and no error the input order is kept; past this point the sections come out
  // in index order.
  if (!requested) {
    result.sections = sections;
    return result;
  }
  ShadowResolution resolution = resolveShadows(sectionsByIndex(sections), std::move(pending));
  for (const ShadowRelation& relation : resolution.anchorOutside)
    result.errors.push_back(anchorOutsideError(relation));
  for (ShadowRelation& relation : resolution.leftover)
    unattached.insert_or_assign(relation.shadow.s_index, std::move(relation.shadow));
  result.sections = tableSections(resolution.table);
  result.unattached = tableSections(unattached);
  return result;
}

} // namespace vornale::translator::linker
