#pragma once
// The linker's vocabulary: memories of the memory description with their
// placement state, the section fragments taken into a link, the groups in
// which sections are placed, the keys that decide which memory takes which
// section, the target hooks, and the small pure operations on them (address
// ranges, section kinds, section groups, placement keys, memory locations)
// with their text forms and equalities.
//
// All records are immutable values: built whole, changed only by making a
// copy with some fields replaced.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"
#include "common/options/record.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "file/elf/data.hpp"
#include "file/elf/linking_read.hpp"
#include "object/address.hpp"
#include "object/alignment.hpp"
#include "object/assembler/section.hpp"
#include "object/checksum.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::linker {

using common::Bytes;
using common::SectionType;
using common::options::OutputFormat;
using common::options::Qualifier;
using common::options::Target;

// --- Keys ----------------------------------------------------------------------

// Tells apart memories of one name that placement makes; ordered as the
// number, signed.
struct ScatterIdentity {
  std::int64_t unScatterIdentity;
  auto operator<=>(const ScatterIdentity&) const = default;
};

// The key of a memory and of a placement group: ordered by name (character
// codes, a proper prefix first), then absent instance before any present one,
// then by instance.
struct MemoryId {
  std::string name;
  std::optional<ScatterIdentity> instance;
  auto operator<=>(const MemoryId&) const = default;
};

// Which qualified storage and which section kinds a memory, placement group
// or section group takes.
struct PlacementKey {
  std::optional<Qualifier> qualifier;
  std::vector<SectionType> kinds;
  auto operator<=>(const PlacementKey&) const = default;
};

inline const PlacementKey emptyPlacementKey{};

// An address range (start, end), the end included; empty when end = start - 1.
using AddressRange = std::pair<std::uint64_t, std::uint64_t>;

// --- The memory description -----------------------------------------------------

enum class AddressSpace : std::uint8_t { Flash, ROM, RAM, EEPROM };

// Where a section entry lies: from a start address (StartVal) or within a
// range (the alternative Range).
struct StartVal {
  std::uint64_t start;
  bool operator==(const StartVal&) const = default;
};
// Built only through `of`, which refuses a range whose end lies before its
// start, so every stored range holds at least one address.
class RangeVal {
public:
  static std::expected<RangeVal, std::string> of(std::uint64_t first, std::uint64_t last);
  const AddressRange& bounds() const { return bounds_; }
  bool operator==(const RangeVal&) const = default;

private:
  explicit RangeVal(AddressRange bounds) : bounds_(bounds) {}
  AddressRange bounds_;
};
using Range = std::variant<StartVal, RangeVal>;

// One section entry: the names it matches (compared byte for byte) and where
// the sections lie, if the entry says.
struct SectionDesc {
  std::vector<Bytes> names;
  std::optional<Range> range;
  bool operator==(const SectionDesc&) const = default;
};

// A placement group of a memory: its key (the group's name, absent
// instance), what it accepts, and its section entries.
struct Placement {
  MemoryId key;
  PlacementKey placementKey;
  std::vector<SectionDesc> sections;
  bool operator==(const Placement&) const = default;
};

// The section entries of a memory itself, or those of every placement group
// with the given key in a memory.
struct MemoryName {
  MemoryId memory;
};
struct PlacementInMemory {
  MemoryId memory;
  MemoryId group;
};
using MemoryLocation = std::variant<MemoryName, PlacementInMemory>;

struct Block {
  std::string b_name;
  std::uint64_t b_size;
  Alignment b_align;
  bool operator==(const Block&) const = default;
};

struct BaseAddress {
  std::string baseAddressName;
  std::string baseMemory;
  std::uint64_t baseOffset;
  bool operator==(const BaseAddress&) const = default;
};

// --- Relocated output -----------------------------------------------------------

// One relocation left for the loader; Kind is the relocation kind of the
// output format.
template <typename Kind> struct LoadReloc {
  std::uint64_t loadRelocOffset;
  std::string loadRelocIndex;
  Kind loadRelocType;
};

template <typename Kind> struct RelocOutput {
  Bytes relocContents;
  std::vector<LoadReloc<Kind>> loadTimeRelocs;
};

// --- Sections -------------------------------------------------------------------

// The header of a section as the linker keeps it: the name as bytes, the
// contents as the payload.
using LinkSectionHeader = file::elf::SectionHeader<Bytes, Bytes>;

// A relocation of a section or a shadow entry, with the symbol it refers
// to: an object's symbol as read, or a section operator for the sections
// the linker makes itself.
using SectionRelocation =
    file::elf::Relocation<file::elf::SymbolTableEntry<Bytes, file::elf::SectionIndexPlus>>;

struct Section;

// A section that shadows another, with its offset from the start of the
// shadowed section.
using SectionShadow = std::pair<Section, std::uint64_t>;

// What placement hands a scatter binding function besides the leading
// section; the placement engine decides what it holds.
using ScatterContext = std::any;

// Gives the address of a scattered section from the placed leading section of
// its group.
using ScatterBinding = std::function<std::uint64_t(const Section&, const ScatterContext&)>;

// The memory a section is scattered into (by name), with its binding.
using ScatterMemory = std::pair<std::string, ScatterBinding>;

// One section fragment taken into the link.
struct Section {
  LinkSectionHeader s_header{};
  std::uint64_t s_size = 0;
  file::elf::SectionIndexPlus s_index{};
  std::uint64_t s_location = 0;
  std::vector<SectionRelocation> s_relocation;
  // The object's string lookup by offset; the empty text for sections the
  // linker makes itself.
  std::function<Bytes(std::uint64_t)> s_strfun;
  std::string s_filepath;
  // Placement puts each new shadow in front.
  std::vector<SectionShadow> s_shadows;
  std::vector<assembler::FragmentAttribute> s_attributes;
  std::map<OutputFormat, Bytes> s_relocOutput;
  std::optional<ScatterMemory> s_scatterMemory;

  // Made, copied and destroyed in data.cpp, not in every source that uses
  // it; a section is built by setting the fields of a default-made one.
  Section() noexcept;
  Section(const Section& other);
  Section(Section&& other) noexcept;
  Section& operator=(const Section& other);
  Section& operator=(Section&& other) noexcept;
  ~Section();
};

// Sections placed together, in placement order, with the placement group
// they are bound to, when there is one.
struct SectionGroup {
  std::vector<Section> sg_sections;
  std::optional<Placement> sg_placementGroup;
};

// One memory of the description with its placement state.
template <typename Kind> struct Memory {
  MemoryId m_key;
  PlacementKey m_placementKey;
  std::optional<AddressSpace> m_addressSpace;
  MemoryRelocIndex m_relocIndex;
  std::optional<std::int64_t> m_filler;
  std::optional<ChecksumDef> m_checksum;
  AddressPrefix m_prefix;
  // Absent until the description gives the memory an address range; (0, 0)
  // is the one-word range at address 0.
  std::optional<AddressRange> m_range;
  std::optional<AddressRange> m_originalRange;
  std::vector<AddressRange> m_freeList;
  std::vector<SectionDesc> m_sectionNames;
  std::vector<Placement> m_placementGroups;
  std::optional<MemoryId> m_placementParent;
  std::set<MemoryId> m_placementGroupVisited;
  std::vector<Section> m_sections;
  Bytes m_contents;
  std::map<OutputFormat, RelocOutput<Kind>> m_relocOutput;
  bool m_vectorArea;
  bool m_hasFixedAddressBindings;
  std::optional<std::string> m_scatterTo;
  bool m_generateInstances;
};

template <typename Kind> struct TopLevel {
  std::string descfilename;
  std::vector<Memory<Kind>> memories;
  std::vector<Block> blocks;
  std::vector<BaseAddress> bases;
};

// Memories are equal when they describe the same memory: key, kind, declared
// range, placement keys, placement parent, placement groups and section
// entries. Placement state (working range, free list, placed sections,
// contents, relocated output) and the attributes that only the writers read
// are left out, so a memory equals itself before and after placement.
template <typename Kind> bool operator==(const Memory<Kind>& a, const Memory<Kind>& b) {
  return a.m_key == b.m_key && a.m_addressSpace == b.m_addressSpace &&
         a.m_originalRange == b.m_originalRange && a.m_placementKey == b.m_placementKey &&
         a.m_placementParent == b.m_placementParent && a.m_placementGroups == b.m_placementGroups &&
         a.m_sectionNames == b.m_sectionNames;
}

template <typename Kind> bool operator==(const TopLevel<Kind>& a, const TopLevel<Kind>& b) {
  return a.descfilename == b.descfilename && a.memories == b.memories && a.blocks == b.blocks &&
         a.bases == b.bases;
}

// --- Data initialisation, runtime attributes, boards ---------------------------

// An entry kind of the data-initialisation table: a section to clear, or a
// section to copy from another.
struct InitBSS {
  Bytes name;
};
struct InitData {
  Bytes source;
  Bytes target;
};
using Init = std::variant<InitBSS, InitData>;

// Why a runtime-attribute value was chosen.
struct RTfromCommandLine {
  bool operator==(const RTfromCommandLine&) const = default;
};
struct RTfromCommandLineLargeData {
  bool operator==(const RTfromCommandLineLargeData&) const = default;
};
struct RTformatInspection {
  bool operator==(const RTformatInspection&) const = default;
};
struct RTselectedTarget {
  Target target;
  bool operator==(const RTselectedTarget&) const = default;
};
struct RTbuiltInDefault {
  bool operator==(const RTbuiltInDefault&) const = default;
};
struct RTsemiHosted {
  bool operator==(const RTsemiHosted&) const = default;
};
struct RTboardSupport {
  std::string board;
  bool operator==(const RTboardSupport&) const = default;
};
using RTReason = std::variant<RTfromCommandLine, RTfromCommandLineLargeData, RTformatInspection,
                              RTselectedTarget, RTbuiltInDefault, RTsemiHosted, RTboardSupport>;

// A board package; no board support is built in.
struct BoardSupport {
  std::string boardSupportName;
  std::vector<std::string> libraries;
  std::vector<std::string> matchTargetLibraryOrSCM;
  std::optional<std::string> startup;
  std::optional<std::uint64_t> loadAddress;
};

// --- Target hooks ------------------------------------------------------------------

// What placement hands a hook besides the values the hooks are defined on;
// the placement engine decides what it holds.
using HookInput = std::any;

// The keys that the data initializer table and the initial-value sections
// are bound to, for the data model of the link.
using InitializerPlacementKey = std::function<std::optional<std::vector<PlacementKey>>(
    std::optional<common::options::DataModel>)>;

// The hooks by which a target steers binding and placement.
template <typename Kind> struct MetaRules {
  std::function<std::optional<TopLevel<Kind>>(const HookInput&)> getDefaultDescription;
  // The third argument is the description placement goes on with.
  std::function<TopLevel<Kind>(const HookInput&, const HookInput&, const TopLevel<Kind>&,
                               const HookInput&, const HookInput&, const HookInput&,
                               const HookInput&)>
      bindSectionsToMemories;
  // The placement keys of the linker's own sections, by name.
  std::function<std::map<Bytes, std::vector<PlacementKey>>(const HookInput&, const HookInput&)>
      internalSectionBindTable;
  InitializerPlacementKey initializerPlacementKey;
  // Called for a section that no memory names, with the two object settings;
  // the fourth argument is the description placement computed, the result
  // replaces it.
  std::function<TopLevel<Kind>(const Section&, const HookInput&, const HookInput&,
                               const TopLevel<Kind>&)>
      postBindInternalSection;
  // The qualifiers that a container without a qualifier accepts.
  std::set<Qualifier> unspecifiedMemoryAccepts;
  // The names of the block sections that objects may refer to without the
  // rules file describing them, each with its alignment.
  std::vector<std::pair<Bytes, std::uint64_t>> possibleBlockSections;
  std::set<Bytes> priorityPlaceSections;
  std::function<std::vector<SectionGroup>(std::vector<SectionGroup>)> orderSectionGroups;
  std::function<std::optional<Qualifier>(const Bytes&)> qualifierForSpecificSection;
};

template <typename T> T noReorderSectionGroups(T groups) { return groups; }

std::optional<Qualifier> noQualifierForSpecificSection(const Bytes& sectionName);

// Every hook at its neutral default: the pass-through hooks return what they
// are handed, the lookups find nothing, sets and lists are empty.
template <typename Kind> MetaRules<Kind> noMetaRules() {
  return MetaRules<Kind>{
      .getDefaultDescription = [](const HookInput&) { return std::optional<TopLevel<Kind>>{}; },
      .bindSectionsToMemories = [](const HookInput&, const HookInput&,
                                   const TopLevel<Kind>& description, const HookInput&,
                                   const HookInput&, const HookInput&,
                                   const HookInput&) { return description; },
      .internalSectionBindTable =
          [](const HookInput&, const HookInput&) {
            return std::map<Bytes, std::vector<PlacementKey>>{};
          },
      .initializerPlacementKey =
          [](std::optional<common::options::DataModel>) {
            return std::optional<std::vector<PlacementKey>>{};
          },
      .postBindInternalSection = [](const Section&, const HookInput&, const HookInput&,
                                    const TopLevel<Kind>& computed) { return computed; },
      .unspecifiedMemoryAccepts = {},
      .possibleBlockSections = {},
      .priorityPlaceSections = {},
      .orderSectionGroups = noReorderSectionGroups<std::vector<SectionGroup>>,
      .qualifierForSpecificSection = noQualifierForSpecificSection,
  };
}

// --- Address ranges and memory queries ----------------------------------------

// The ranges share an address; empty ranges share none.
bool overlappingRange(const AddressRange& a, const AddressRange& b);
bool inRange(std::uint64_t address, const AddressRange& range);
// The number of addresses: 0 for (a, a - 1), 2^64 for the full range.
common::Integer rangeSize(const AddressRange& range);
// (size, start) of the largest range, the last of equally large ones; the
// list must not be empty.
std::pair<common::Integer, std::uint64_t> largestRange(const std::vector<AddressRange>& ranges);

template <typename Kind> const std::string& memoryName(const Memory<Kind>& memory) {
  return memory.m_key.name;
}

// The declared range of a memory of the description, the working range of a
// memory made for a placement group.
template <typename Kind>
const std::optional<AddressRange>& memoryShowRange(const Memory<Kind>& memory) {
  return memory.m_placementParent ? memory.m_range : memory.m_originalRange;
}

bool emptyPlacement(const Placement& placement);

// --- Section groups -----------------------------------------------------------------

SectionGroup singletonSectionGroup(const Section& section, const std::optional<Placement>& group);
const Section& firstSection(const SectionGroup& group);
const Bytes& sectionGroupName(const SectionGroup& group);
std::string sectionGroupNameString(const SectionGroup& group);
const std::vector<SectionShadow>& sectionGroupShadows(const SectionGroup& group);

// The address aligned up to the least common multiple of the sections'
// alignments; an error when that passes the top of the address space.
std::expected<std::uint64_t, std::string> alignSectionGroup(const SectionGroup& group,
                                                            std::uint64_t address);

// The sections of the group placed from the start address (their locations
// set, their shadows emptied), and the address just after the group. An
// error when a section would lie beyond the top of the address space.
std::expected<std::pair<std::uint64_t, std::vector<Section>>, std::string>
sectionGroupBind(const ScatterContext& context, const SectionGroup& group, std::uint64_t start);

// --- Placement keys -----------------------------------------------------------------

// Whether the container key accepts the item key; `unqualifiedAccepts` are
// the qualifiers that a container without a qualifier accepts for an item of
// one kind.
bool placementKeyAccept(const std::set<Qualifier>& unqualifiedAccepts, const PlacementKey& item,
                        const PlacementKey& container);

// Some memory names the section in its own or a placement group's entries.
template <typename Memories>
bool hasSectionPlacementOf(const Bytes& sectionName, const Memories& memories) {
  const auto names = [&](const std::vector<SectionDesc>& descs) {
    return std::ranges::any_of(descs, [&](const SectionDesc& desc) {
      return std::ranges::find(desc.names, sectionName) != desc.names.end();
    });
  };
  return std::ranges::any_of(memories, [&](const auto& memory) {
    return names(memory.m_sectionNames) ||
           std::ranges::any_of(memory.m_placementGroups,
                               [&](const Placement& group) { return names(group.sections); });
  });
}

// Some memory or one of its placement groups has the qualifier in its key.
template <typename Memories> bool hasPlacementOf(Qualifier qualifier, const Memories& memories) {
  return std::ranges::any_of(memories, [&](const auto& memory) {
    return memory.m_placementKey.qualifier == qualifier ||
           std::ranges::any_of(memory.m_placementGroups, [&](const Placement& group) {
             return group.placementKey.qualifier == qualifier;
           });
  });
}

// Updates the first element that the earliest possible predicate holds for:
// update(x, element) gives the result and the new element.
template <typename X, typename E, typename Update, typename Predicate>
auto applyOnSuitableElement(Update update, const std::vector<Predicate>& predicates,
                            const std::pair<X, std::vector<E>>& input)
    -> std::optional<
        std::pair<decltype(update(input.first, input.second.front()).first), std::vector<E>>> {
  const auto& [x, elements] = input;
  for (const auto& predicate : predicates) {
    const auto it = std::ranges::find_if(elements, predicate);
    if (it == elements.end())
      continue;
    auto [result, replaced] = update(x, *it);
    std::vector<E> updated = elements;
    updated[static_cast<std::size_t>(it - elements.begin())] = std::move(replaced);
    return std::pair{std::move(result), std::move(updated)};
  }
  return std::nullopt;
}

// --- Section kinds and fragment attributes --------------------------------------

bool progbitsSection(const Section& section);
bool dataSection(const Section& section);
bool execSection(const Section& section);
bool bssSection(const Section& section);
bool noInitSection(const Section& section);

// With the flag, whether the section is zero-initialised; without it,
// whether it is initialised data or zero-initialised.
bool needsInitialization(bool zeroOnly, const Section& section);

// "PATH: malformed vendor information: section fragment entry at offset N
// PROBLEM", the path escaped as messages show object names.
std::string malformedFragment(const file::elf::ELFObject& object, std::int64_t offset,
                              std::string_view problem);

// The placement attributes that the object's vendor information gives the
// section of that index; malformed fragment entries are an error naming the
// object.
std::expected<std::vector<assembler::FragmentAttribute>, std::string>
fragmentAttributes(const file::elf::ELFObject& object, std::uint64_t index);

// The same for every section of the object at once, by section number, for
// callers that ask about each of its sections.
using FragmentAttributeTable = std::map<std::uint64_t, std::vector<assembler::FragmentAttribute>>;
std::expected<FragmentAttributeTable, std::string>
fragmentAttributeTable(const file::elf::ELFObject& object);
std::vector<assembler::FragmentAttribute> fragmentAttributesIn(const FragmentAttributeTable& table,
                                                               std::uint64_t index);

// needsInitialization for a section of an object before it is taken into
// the link, from its type, flags and index; the vendor information is read
// only for a writable SHT_NOBITS section.
std::expected<bool, std::string>
needsInitializationOf(bool zeroOnly, std::uint64_t index, file::elf::ELFSectionType type,
                      const std::vector<file::elf::SectionAttributeFlags>& flags,
                      const file::elf::ELFObject& object);

template <typename Name, typename Data>
std::expected<bool, std::string>
needsInitializationHeader(bool zeroOnly, std::uint64_t index,
                          const file::elf::SectionHeader<Name, Data>& header,
                          const file::elf::ELFObject& object) {
  return needsInitializationOf(zeroOnly, index, header.sh_type, header.sh_flags, object);
}

// The name of a section as text: bytes that are not UTF-8 read as U+FFFD.
std::string sectionNameText(std::string_view bytes);
std::string sectionName(const Section& section);

// Keeps the low `width` bits of a value.
template <std::integral T> std::function<T(T)> addressMaskFun(int width) {
  using U = std::make_unsigned_t<T>;
  const U mask = width <= 0                                 ? U{0}
                 : width >= static_cast<int>(sizeof(T) * 8) ? static_cast<U>(~U{0})
                                                            : static_cast<U>((U{1} << width) - 1);
  return [mask](T v) { return static_cast<T>(static_cast<U>(v) & mask); };
}

struct InitializeSections;

// Whether a writable data section is initialised by copying: the options'
// lists of names first, then the target's rules, then hosted or ROM code.
bool copyInitializeDecision(const std::vector<std::string>& copyNames,
                            const std::vector<std::string>& noCopyNames, std::optional<bool> hosted,
                            Target target, const InitializeSections& rules,
                            const LinkSectionHeader& header);

template <typename Core>
bool copyInitializeData(const common::options::Options<Core>& options,
                        const InitializeSections& rules, const LinkSectionHeader& header) {
  return copyInitializeDecision(options._optCopyInitialize, options._optNoCopyInitialize,
                                options._optHosted, options._optTarget, rules, header);
}

// --- Memory locations ----------------------------------------------------------------

// The map with the section entries at the location edited.
template <typename Kind, typename Edit>
std::map<MemoryId, Memory<Kind>> fmapMemoryLocation(Edit edit, const MemoryLocation& location,
                                                    std::map<MemoryId, Memory<Kind>> memories) {
  std::visit(common::overloaded{
                 [&](const MemoryName& at) {
                   if (const auto it = memories.find(at.memory); it != memories.end())
                     it->second.m_sectionNames = edit(it->second.m_sectionNames);
                 },
                 [&](const PlacementInMemory& at) {
                   if (const auto it = memories.find(at.memory); it != memories.end())
                     for (Placement& group : it->second.m_placementGroups)
                       if (group.key == at.group)
                         group.sections = edit(group.sections);
                 },
             },
             location);
  return memories;
}

// Every section entry of the placement groups, in order.
std::vector<SectionDesc> placementSectionDescs(const std::vector<Placement>& groups);

// --- Text forms -------------------------------------------------------------------------

void showsPrec(std::string& out, int prec, const ScatterIdentity& v);
void showsPrec(std::string& out, int prec, const MemoryId& v);
void showsPrec(std::string& out, int prec, const MemoryLocation& v);
void showsPrec(std::string& out, int prec, const Range& v);
void showsPrec(std::string& out, int prec, const SectionDesc& v);
void showsPrec(std::string& out, int prec, const Block& v);
void showsPrec(std::string& out, int prec, const BaseAddress& v);
void showsPrec(std::string& out, int prec, const Init& v);
void showsPrec(std::string& out, int prec, const RTReason& v);
// "section 'name' size s location l from \"path\"", never parenthesised.
void showsPrec(std::string& out, int prec, const Section& v);

// A byte string shown as a quoted literal, one character per byte.
struct BytesLiteral {
  std::string_view bytes;
};
void showsPrec(std::string& out, int prec, const BytesLiteral& v);

template <typename Kind> void showsPrec(std::string& out, int prec, const LoadReloc<Kind>& v) {
  common::showRecord(out, prec, "LoadReloc", common::field("loadRelocOffset", v.loadRelocOffset),
                     common::field("loadRelocIndex", v.loadRelocIndex),
                     common::field("loadRelocType", v.loadRelocType));
}

template <typename Kind> void showsPrec(std::string& out, int prec, const RelocOutput<Kind>& v) {
  const BytesLiteral contents{v.relocContents};
  common::showRecord(out, prec, "RelocOutput", common::field("relocContents", contents),
                     common::field("loadTimeRelocs", v.loadTimeRelocs));
}

void showsPrec(std::string& out, int prec, const PlacementKey& v);
// "Placement KEY PLACEMENT-KEY [SECTION-ENTRIES]".
void showsPrec(std::string& out, int prec, const Placement& v);
// "section-group S1, S2 and S3 placed: 'group' key(QUALIFIER,[KINDS])",
// never parenthesised.
void showsPrec(std::string& out, int prec, const SectionGroup& v);

// One memory inside the description form: key, placement key, range, its
// section entries and its placement groups.
void showMemoryEntry(std::string& out, const MemoryId& key, const PlacementKey& placementKey,
                     const std::optional<AddressRange>& range,
                     const std::vector<SectionDesc>& sectionNames,
                     const std::vector<Placement>& placementGroups);

// Every field of the memory, as a record.
template <typename Kind> void showsPrec(std::string& out, int prec, const Memory<Kind>& v) {
  const BytesLiteral contents{v.m_contents};
  common::showRecord(
      out, prec, "Memory", common::field("m_key", v.m_key),
      common::field("m_placementKey", v.m_placementKey),
      common::field("m_addressSpace", v.m_addressSpace),
      common::field("m_relocIndex", v.m_relocIndex), common::field("m_filler", v.m_filler),
      common::field("m_checksum", v.m_checksum), common::field("m_prefix", v.m_prefix),
      common::field("m_range", v.m_range), common::field("m_originalRange", v.m_originalRange),
      common::field("m_freeList", v.m_freeList), common::field("m_sectionNames", v.m_sectionNames),
      common::field("m_placementGroups", v.m_placementGroups),
      common::field("m_placementParent", v.m_placementParent),
      common::field("m_placementGroupVisited", v.m_placementGroupVisited),
      common::field("m_sections", v.m_sections), common::field("m_contents", contents),
      common::field("m_relocOutput", v.m_relocOutput),
      common::field("m_vectorArea", v.m_vectorArea),
      common::field("m_hasFixedAddressBindings", v.m_hasFixedAddressBindings),
      common::field("m_scatterTo", v.m_scatterTo),
      common::field("m_generateInstances", v.m_generateInstances));
}

// "Memory description " with the memories, a line feed, the blocks, a line
// feed and the base addresses; the file name is not shown. Never
// parenthesised.
template <typename Kind> void showsPrec(std::string& out, int, const TopLevel<Kind>& v) {
  out += "Memory description ";
  for (const Memory<Kind>& memory : v.memories)
    showMemoryEntry(out, memory.m_key, memory.m_placementKey, memory.m_range, memory.m_sectionNames,
                    memory.m_placementGroups);
  out += '\n';
  for (const Block& block : v.blocks)
    common::shows(out, 0, block);
  out += '\n';
  for (const BaseAddress& base : v.bases)
    common::shows(out, 0, base);
}

// --- Section classification -----------------------------------------------------------

// The names that some section entry lists, and the others; each list keeps
// the order of `names`, repetitions included.
std::pair<std::vector<Bytes>, std::vector<Bytes>>
splitListedSections(const std::set<Bytes>& listed, const std::vector<Bytes>& names);

// Splits section names into those that a section entry of some memory lists
// (the names compared byte for byte) and the others.
template <typename Kind>
std::pair<std::vector<Bytes>, std::vector<Bytes>>
classifySections(const TopLevel<Kind>& description, const std::vector<Bytes>& names) {
  std::set<Bytes> listed;
  for (const Memory<Kind>& memory : description.memories)
    for (const SectionDesc& desc : memory.m_sectionNames)
      listed.insert(desc.names.begin(), desc.names.end());
  return splitListedSections(listed, names);
}

// --- Placement-group attachment -----------------------------------------------------------

// Candidate sections under keys whose qualifier selects them; the key order
// is the order of the candidates.
using CandidateSections = std::map<PlacementKey, std::vector<Section>>;
// The qualifiers that sections carry of their own.
using SectionQualifiers = std::map<file::elf::SectionIndexPlus, Qualifier>;

// The groups NAME-bits, NAME-nobits, NAME-text and NAME-const that the
// memory's key and accepted kinds derive from the candidates; `declared`
// holds the qualifiers that some memory of the description has.
std::vector<Placement>
derivedPlacementGroups(const std::function<bool(const LinkSectionHeader&)>& copiedAtStartup,
                       const CandidateSections& candidates, const SectionQualifiers& qualifiers,
                       const std::set<Qualifier>& declared, const MemoryId& key,
                       const PlacementKey& placementKey);

// The memory with its accepted section kinds turned into placement groups,
// put in front of its own groups; its placement key keeps only the qualifier.
template <typename Core, typename Kind>
Memory<Kind>
addPlacementGroups(const common::options::Options<Core>& options, const InitializeSections& rules,
                   const CandidateSections& candidates, const SectionQualifiers& qualifiers,
                   const std::vector<Memory<Kind>>& memories, const Memory<Kind>& memory) {
  std::set<Qualifier> declared;
  for (const Memory<Kind>& m : memories)
    if (m.m_placementKey.qualifier)
      declared.insert(*m.m_placementKey.qualifier);
  std::vector<Placement> groups = derivedPlacementGroups(
      [&](const LinkSectionHeader& header) { return copyInitializeData(options, rules, header); },
      candidates, qualifiers, declared, memory.m_key, memory.m_placementKey);
  groups.insert(groups.end(), memory.m_placementGroups.begin(), memory.m_placementGroups.end());
  Memory<Kind> rewritten = memory;
  rewritten.m_placementKey = PlacementKey{memory.m_placementKey.qualifier, {}};
  rewritten.m_placementGroups = std::move(groups);
  return rewritten;
}

// --- Placement-key map ------------------------------------------------------------------

// A qualifier with one section kind: what a memory or placement group offers
// to take.
using Slot = std::pair<Qualifier, SectionType>;
// For each slot the places that take it, the last offered first.
using SlotMap = std::map<Slot, std::vector<MemoryLocation>>;
template <typename Kind> using MemoryMap = std::map<MemoryId, Memory<Kind>>;

// The keys a memory brings into the map: its own and its groups', with its
// entry number for messages.
struct MemoryKeys {
  MemoryId key;
  MemoryRelocIndex relocIndex;
  std::vector<MemoryId> groups;
};

// One message for every memory whose key an earlier memory has, and for
// every placement group whose key an earlier group of its memory has; each
// names both.
std::vector<std::string> duplicateKeyErrors(const std::vector<MemoryKeys>& memories);

// Enters the location under every slot of the placement key; a key without
// qualifier stands for each of `qualifiers`.
void addSlotOffers(SlotMap& slots, const std::set<Qualifier>& qualifiers, const PlacementKey& key,
                   const MemoryLocation& location);

// The memories by key, and the places that take each slot: every memory,
// then each of its placement groups. Memories of one key, or groups of one
// key in one memory, are an error instead.
template <typename Kind>
std::expected<std::pair<MemoryMap<Kind>, SlotMap>, std::vector<std::string>>
memoryPlacementMap(const std::set<Qualifier>& qualifiers,
                   const std::vector<Memory<Kind>>& memories) {
  std::vector<MemoryKeys> keys;
  keys.reserve(memories.size());
  for (const Memory<Kind>& memory : memories) {
    MemoryKeys& entry = keys.emplace_back(MemoryKeys{memory.m_key, memory.m_relocIndex, {}});
    for (const Placement& group : memory.m_placementGroups)
      entry.groups.push_back(group.key);
  }
  if (auto errors = duplicateKeyErrors(keys); !errors.empty())
    return std::unexpected(std::move(errors));
  MemoryMap<Kind> byKey;
  SlotMap slots;
  for (const Memory<Kind>& memory : memories) {
    byKey.emplace(memory.m_key, memory);
    addSlotOffers(slots, qualifiers, memory.m_placementKey, MemoryName{memory.m_key});
    for (const Placement& group : memory.m_placementGroups)
      addSlotOffers(slots, qualifiers, group.placementKey,
                    PlacementInMemory{memory.m_key, group.key});
  }
  return std::pair{std::move(byKey), std::move(slots)};
}

// The names of the sections, each once at its first place; sections whose
// names read alike as text count as one.
std::vector<Bytes> distinctSectionNames(const std::vector<Section>& sections);

// The names added to the first section entry without a location (names it
// holds already are not repeated), or a new last entry without location.
std::vector<SectionDesc> addSectionNames(const std::vector<SectionDesc>& entries,
                                         const std::vector<Bytes>& names);

// Writes the names of the sections filed under a qualifier and one kind into
// the section entries of every memory and group that takes that slot,
// greatest key first; the memories come back in key order.
template <typename Kind>
std::expected<std::vector<Memory<Kind>>, std::vector<std::string>>
simpleMemoryPlacement(const std::vector<Memory<Kind>>& memories,
                      const std::set<Qualifier>& qualifiers,
                      const std::map<PlacementKey, std::vector<Section>>& sections) {
  auto maps = memoryPlacementMap(qualifiers, memories);
  if (!maps)
    return std::unexpected(std::move(maps.error()));
  auto& [byKey, slots] = *maps;
  for (auto entry = sections.rbegin(); entry != sections.rend(); ++entry) {
    const PlacementKey& key = entry->first;
    if (!key.qualifier || key.kinds.size() != 1)
      continue;
    const auto slot = slots.find(Slot{*key.qualifier, key.kinds.front()});
    if (slot == slots.end())
      continue;
    const std::vector<Bytes> names = distinctSectionNames(entry->second);
    const auto add = [&](const std::vector<SectionDesc>& entries) {
      return addSectionNames(entries, names);
    };
    for (auto at = slot->second.rbegin(); at != slot->second.rend(); ++at)
      byKey = fmapMemoryLocation(add, *at, std::move(byKey));
  }
  std::vector<Memory<Kind>> placed;
  placed.reserve(byKey.size());
  for (auto& [key, memory] : byKey)
    placed.push_back(std::move(memory));
  return placed;
}

} // namespace vornale::translator::linker

template <> struct vornale::common::EnumInfo<vornale::translator::linker::AddressSpace> {
  static constexpr std::string_view typeName = "AddressSpace";
  static constexpr std::array<std::string_view, 4> names = {"Flash", "ROM", "RAM", "EEPROM"};
};
