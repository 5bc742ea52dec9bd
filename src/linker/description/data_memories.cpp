// The operations on memories of the description: their text forms, the split
// of section names into listed and unlisted ones, the placement groups
// derived from a memory's section kinds, and the placement-key map.

#include "linker/core/data.hpp"

#include "common/util.hpp"

#include <fmt/format.h>

namespace vornale::translator::linker {

namespace {

// "(lo,hi)", or "Nothing" for a memory the description gave no range.
void showRangeText(std::string& out, const std::optional<AddressRange>& range) {
  if (range)
    common::shows(out, 0, *range);
  else
    out += "Nothing";
}

// The sections a derived group draws from, in candidate order.
struct SectionClasses {
  // Sections that the startup predicate accepts, whatever their type; they later join the zeroed
  // ones in the -nobits group.
  std::vector<const Section*> copied;
  std::vector<const Section*> zeroed;
  std::vector<const Section*> initialised;
  std::vector<const Section*> code;
  std::vector<const Section*> readOnly;
};

bool readOnlyData(const LinkSectionHeader& header) {
  return file::elf::sectionType(header.sh_type, header.sh_flags) == SectionType::RODATA;
}

// Puts a section in the first class whose test holds, so no candidate lands in two classes, and
// drops one that passes no test. The result holds the caller's pointers, so the sections must
// outlive it.
SectionClasses
classifyCandidates(const std::function<bool(const LinkSectionHeader&)>& copiedAtStartup,
                   const std::vector<const Section*>& candidates) {
  SectionClasses classes;
  for (const Section* section : candidates) {
    const LinkSectionHeader& header = section->s_header;
    // Tested first, so that a section copied at startup which also counts as initialised data goes
    // to the -nobits group and not to -bits.
    if (copiedAtStartup(header))
      classes.copied.push_back(section);
    else if (bssSection(*section))
      classes.zeroed.push_back(section);
    else if (dataSection(*section))
      classes.initialised.push_back(section);
    else if (execSection(*section))
      classes.code.push_back(section);
    else if (readOnlyData(header))
      classes.readOnly.push_back(section);
  }
  return classes;
}

// Keeps a section unless it carries a qualifier of its own that differs from
// the memory's and that some memory declares.
std::vector<const Section*> withFittingQualifier(const std::vector<const Section*>& sections,
                                                 const SectionQualifiers& qualifiers,
                                                 const std::set<Qualifier>& declared,
                                                 const std::optional<Qualifier>& memoryQualifier) {
  std::vector<const Section*> kept;
  for (const Section* section : sections) {
    const auto own = qualifiers.find(section->s_index);
    // A Far memory drops a section marked Near only if some memory declares Near. A memory without
    // a qualifier differs from any qualifier a section has, so it drops a section marked Far once
    // Far is declared, but keeps one whose qualifier nobody declares.
    const bool foreign =
        own != qualifiers.end() && memoryQualifier != own->second && declared.contains(own->second);
    if (!foreign)
      kept.push_back(section);
  }
  return kept;
}

// Appends the suffix to the memory's name and keeps its instance, so "ram" instance 4 gives
// "ram-bits" instance 4. The group accepts the one kind and has a single description without a
// range, in which a name shared by several sections stands once, at its first position.
Placement derivedGroup(const MemoryId& memory, std::string_view suffix,
                       const std::optional<Qualifier>& qualifier, SectionType kind,
                       const std::vector<const Section*>& sections) {
  std::vector<Bytes> names;
  for (const Section* section : sections)
    if (std::ranges::find(names, section->s_header.sh_name) == names.end())
      names.push_back(section->s_header.sh_name);
  return Placement{MemoryId{memory.name + std::string{suffix}, memory.instance},
                   PlacementKey{qualifier, {kind}},
                   {SectionDesc{std::move(names), std::nullopt}}};
}

// `"ram"`, or `"ram" instance 2` for a copy made by placement.
std::string keyText(const MemoryId& key) {
  std::string text;
  common::showStringLiteral(text, key.name);
  if (key.instance)
    text += fmt::format(" instance {}", key.instance->unScatterIdentity);
  return text;
}

} // namespace

// --- Text forms -------------------------------------------------------------------------

void showsPrec(std::string& out, int, const PlacementKey& v) {
  // Written as a bare pair such as (Just Near,[TEXT]). The pair brings its own parentheses, so the
  // precedence is not needed.
  common::shows(out, 0, std::pair{v.qualifier, v.kinds});
}

void showsPrec(std::string& out, int prec, const Placement& v) {
  common::showConstructor(out, prec, "Placement", v.key, v.placementKey, v.sections);
}

// Ignores the precedence, so the text is never put in parentheses, even as an argument.
void showsPrec(std::string& out, int, const SectionGroup& v) {
  out += "section-group ";
  std::vector<std::string> sections;
  sections.reserve(v.sg_sections.size());
  for (const Section& section : v.sg_sections)
    sections.push_back(common::show(section));
  out += common::intercalateCommaAnd(sections);
  if (v.sg_placementGroup) {
    out += " placed: '";
    // The name goes out as it stands between the single quotes, without the escapes that the pair
    // form of a key applies.
    out += v.sg_placementGroup->key.name;
    out += "' key";
    common::shows(out, 0, v.sg_placementGroup->placementKey);
  }
}

// Writes no separator between descriptions or groups and nothing after the last one, so the next
// entry follows directly in the same string.
void showMemoryEntry(std::string& out, const MemoryId& key, const PlacementKey& placementKey,
                     const std::optional<AddressRange>& range,
                     const std::vector<SectionDesc>& sectionNames,
                     const std::vector<Placement>& placementGroups) {
  out += "Memory ";
  common::shows(out, 0, key);
  out += " key ";
  common::shows(out, 0, placementKey);
  out += " range ";
  showRangeText(out, range);
  out += " sections: ";
  for (const SectionDesc& desc : sectionNames)
    common::shows(out, 0, desc);
  for (const Placement& group : placementGroups)
    common::shows(out, 0, group);
}

// --- Section classification -----------------------------------------------------------

std::pair<std::vector<Bytes>, std::vector<Bytes>>
splitListedSections(const std::set<Bytes>& listed, const std::vector<Bytes>& names) {
  std::pair<std::vector<Bytes>, std::vector<Bytes>> split;
  // Both halves keep the input order and repeats: with "code" listed, the names x, code, code
  // split into (code, code) and (x).
  for (const Bytes& name : names)
    (listed.contains(name) ? split.first : split.second).push_back(name);
  return split;
}

// --- Placement-group attachment -----------------------------------------------------------

std::vector<Placement>
derivedPlacementGroups(const std::function<bool(const LinkSectionHeader&)>& copiedAtStartup,
                       const CandidateSections& candidates, const SectionQualifiers& qualifiers,
                       const std::set<Qualifier>& declared, const MemoryId& key,
                       const PlacementKey& placementKey) {
  const std::optional<Qualifier>& q = placementKey.qualifier;
  // Points into `candidates`, which stays unchanged during the call; the groups returned hold
  // copies of the names, not these pointers.
  std::vector<const Section*> taking;
  // A memory without a qualifier draws from every key. One with a qualifier needs an equal one, so
  // a Near memory passes over candidates that have none. The kinds in the candidate's key play no
  // part, and a section found under two keys is taken twice until derivedGroup merges the names.
  for (const auto& [candidateKey, sections] : candidates)
    if (!q || candidateKey.qualifier == q)
      for (const Section& section : sections)
        taking.push_back(&section);
  const SectionClasses classes = classifyCandidates(copiedAtStartup, taking);
  const auto fitting = [&](const std::vector<const Section*>& sections) {
    return withFittingQualifier(sections, qualifiers, declared, q);
  };
  const auto accepts = [&](SectionType kind) {
    return std::ranges::find(placementKey.kinds, kind) != placementKey.kinds.end();
  };

  // The groups come out in the fixed order -bits, -nobits, -text, -const, since the kinds of the
  // key are tested for membership and their order is not used.
  std::vector<Placement> groups;
  if (const auto initialised = fitting(classes.initialised);
      accepts(SectionType::DATA) && !initialised.empty())
    groups.push_back(derivedGroup(key, "-bits", q, SectionType::DATA, initialised));
  // Unlike the other kinds, BSS gives a group even when no section fits; its description then has
  // an empty list of names. Zeroed sections are named before those copied at startup.
  if (accepts(SectionType::BSS)) {
    std::vector<const Section*> nobits = fitting(classes.zeroed);
    const std::vector<const Section*> copied = fitting(classes.copied);
    nobits.insert(nobits.end(), copied.begin(), copied.end());
    groups.push_back(derivedGroup(key, "-nobits", q, SectionType::BSS, nobits));
  }
  if (const auto code = fitting(classes.code); accepts(SectionType::TEXT) && !code.empty())
    groups.push_back(derivedGroup(key, "-text", q, SectionType::TEXT, code));
  if (const auto readOnly = fitting(classes.readOnly);
      accepts(SectionType::RODATA) && !readOnly.empty())
    groups.push_back(derivedGroup(key, "-const", q, SectionType::RODATA, readOnly));
  return groups;
}

// --- Placement-key map ------------------------------------------------------------------

std::vector<std::string> duplicateKeyErrors(const std::vector<MemoryKeys>& memories) {
  std::vector<std::string> errors;
  // Holds the first entry found for a key. Since emplace leaves an existing entry alone, a third
  // duplicate is also reported against the first. The instance is part of the key, so "ram" and
  // "ram" instance 1 do not clash.
  std::map<MemoryId, MemoryRelocIndex> seen;
  for (const MemoryKeys& memory : memories) {
    if (const auto [earlier, fresh] = seen.emplace(memory.key, memory.relocIndex); !fresh)
      errors.push_back(fmt::format("duplicate memory {}: memory entries {} and {}",
                                   keyText(memory.key), earlier->second.unMemoryRelocIndex,
                                   memory.relocIndex.unMemoryRelocIndex));
    // Starts empty for each memory, so groups in different memories may share a key. Positions are
    // counted from 1 in the message.
    std::map<MemoryId, std::size_t> groups;
    for (std::size_t i = 0; i < memory.groups.size(); ++i)
      if (const auto [earlier, fresh] = groups.emplace(memory.groups[i], i + 1); !fresh)
        errors.push_back(fmt::format("duplicate placement group {} in memory {}: groups {} and {}",
                                     keyText(memory.groups[i]), keyText(memory.key),
                                     earlier->second, i + 1));
  }
  return errors;
}

// Enters the location under each pair of offered qualifier and kind. A key with a qualifier
// ignores `qualifiers`; one without is offered under all of them, and so nowhere if that set is
// empty. A key without kinds makes no slot.
void addSlotOffers(SlotMap& slots, const std::set<Qualifier>& qualifiers, const PlacementKey& key,
                   const MemoryLocation& location) {
  const std::set<Qualifier> offered =
      key.qualifier ? std::set<Qualifier>{*key.qualifier} : qualifiers;
  for (const Qualifier qualifier : offered)
    for (const SectionType kind : key.kinds) {
      std::vector<MemoryLocation>& places = slots[Slot{qualifier, kind}];
      // Inserting in front makes the latest offer the first in the slot. A kind listed twice in
      // the key enters the location twice.
      places.insert(places.begin(), location);
    }
}

// Drops a section if either its sectionName text or its header name has come up before; the first
// occurrence decides the position.
std::vector<Bytes> distinctSectionNames(const std::vector<Section>& sections) {
  std::set<std::string> texts;
  std::vector<Bytes> names;
  for (const Section& section : sections)
    if (texts.insert(sectionName(section)).second &&
        std::ranges::find(names, section.s_header.sh_name) == names.end())
      names.push_back(section.s_header.sh_name);
  return names;
}

// The names join the first description without a range, and those with a range stay untouched. If
// there is no such description, one is appended that holds the names as given, repeats included.
std::vector<SectionDesc> addSectionNames(const std::vector<SectionDesc>& entries,
                                         const std::vector<Bytes>& names) {
  std::vector<SectionDesc> updated = entries;
  const auto target =
      std::ranges::find_if(updated, [](const SectionDesc& desc) { return !desc.range; });
  if (target == updated.end()) {
    updated.push_back(SectionDesc{names, std::nullopt});
    return updated;
  }
  // Existing names keep their places and new ones follow: {x, held} joined with {x, y, held} gives
  // {x, held, y}.
  std::vector<Bytes> joined;
  // Both pointers must have the same type for the braced list to be deduced, hence as_const on the
  // names that are not const.
  for (const std::vector<Bytes>* part : {&std::as_const(target->names), &names})
    for (const Bytes& name : *part)
      if (std::ranges::find(joined, name) == joined.end())
        joined.push_back(name);
  target->names = std::move(joined);
  return updated;
}

} // namespace vornale::translator::linker
