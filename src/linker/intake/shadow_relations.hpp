#pragma once
// Shadow relations within one object: a shadow section stands for the bytes
// at its anchor symbol in another section of the object. The shadow travels
// with that section, in its `s_shadows` list with the anchor's value as its
// offset, and leaves the object's section list. Chains are attached from
// their far end; cycles and relations that name no section of the object
// stay unattached.

#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

struct ShadowRelation {
  // Its section is the shadowed one, its value the offset in it.
  file::elf::ObjectSymbol anchor;
  Section shadow;
};

// The sections of one object by `s_index`; of two with one index the later
// one wins.
using SectionTable = std::map<file::elf::SectionIndexPlus, Section>;
// Relations by the `s_index` of their shadow section.
using PendingShadows = std::map<file::elf::SectionIndexPlus, ShadowRelation>;

SectionTable sectionsByIndex(const std::vector<Section>& sections);
// The table's sections in ascending index order.
std::vector<Section> tableSections(const SectionTable& table);

// The key under which an object's shadow table lists the section: its
// number, or 0xFFF3 for an initializer image.
std::int64_t shadowTableKey(const Section& section);

// The section's relation, none when the shadow table lists no anchor for
// it, or an error naming object and section when it lists more than one.
std::expected<std::optional<ShadowRelation>, std::string>
shadowPartnerOf(const file::elf::ObjectRelocations& shadows, const Section& section);

struct ShadowResolution {
  // Every relation left unattached, in ascending index order of its shadow.
  std::vector<ShadowRelation> leftover;
  // Those of the leftover whose anchor lies in no section of the table.
  std::vector<ShadowRelation> anchorOutside;
  SectionTable table;
};

// Attaches, pass by pass, every relation whose shadow no pending relation
// shadows, until none is left or only cycles are.
ShadowResolution resolveShadows(SectionTable smap, PendingShadows pending);

// Attaches the relations in order: each shadow, as the table holds it now,
// goes in front of its shadowed section's `s_shadows` and leaves the table.
// Every anchor's section and every shadow must be in the table.
SectionTable attachShadows(SectionTable smap, const std::vector<ShadowRelation>& relations);

struct ObjectShadows {
  // The intake's list when no section asks to shadow; otherwise the sections
  // after attachment, in ascending index order.
  std::vector<Section> sections;
  // The sections whose relation could not be set up, in ascending index
  // order, as the intake made them; they stay in `sections` and are placed
  // on their own.
  std::vector<Section> unattached;
  // One error naming object and section per shadow with two or more
  // anchors or with an anchor outside the object's sections.
  std::vector<std::string> errors;
};

// Looks up every section's relation and attaches what can be attached.
ObjectShadows setUpShadowRelations(const file::elf::ObjectRelocations& shadows,
                                   const std::vector<Section>& sections);

} // namespace vornale::translator::linker
