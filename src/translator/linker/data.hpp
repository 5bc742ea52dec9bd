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
#include "file/elf/object_interim.hpp"
#include "translator/address.hpp"
#include "translator/alignment.hpp"
#include "translator/assembler/section.hpp"
#include "translator/checksum.hpp"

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
struct RangeVal {
  AddressRange bounds;
  bool operator==(const RangeVal&) const = default;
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

// A relocation of a section or a shadow entry, with its symbol's number in
// the object's symbol table.
using SectionRelocation = file::elf::Relocation<std::uint32_t>;

struct Section;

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
  LinkSectionHeader s_header;
  std::uint64_t s_size;
  file::elf::SectionIndexPlus s_index;
  std::uint64_t s_location;
  std::vector<SectionRelocation> s_relocation;
  // The object's string lookup by offset; the empty text for sections the
  // linker makes itself.
  std::function<Bytes(std::uint64_t)> s_strfun;
  std::string s_filepath;
  std::vector<SectionRelocation> s_shadows;
  std::vector<assembler::FragmentAttribute> s_attributes;
  std::map<OutputFormat, Bytes> s_relocOutput;
  std::optional<ScatterMemory> s_scatterMemory;
};

// Sections placed together, in placement order, under one placement key.
struct SectionGroup {
  std::vector<Section> sg_sections;
  PlacementKey sg_placementGroup;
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
  AddressRange m_range;
  AddressRange m_originalRange;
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

// The hooks by which a target steers binding and placement.
template <typename Kind> struct MetaRules {
  std::function<std::optional<TopLevel<Kind>>(const HookInput&)> getDefaultDescription;
  // The third argument is the description placement goes on with.
  std::function<TopLevel<Kind>(const HookInput&, const HookInput&, const TopLevel<Kind>&,
                               const HookInput&, const HookInput&, const HookInput&,
                               const HookInput&)>
      bindSectionsToMemories;
  std::function<std::map<Bytes, MemoryId>(const HookInput&, const HookInput&)>
      internalSectionBindTable;
  std::function<std::optional<PlacementKey>(const HookInput&)> initializerPlacementKey;
  // The fourth argument is what placement computed; the result replaces it.
  std::function<std::vector<Section>(const HookInput&, const HookInput&, const HookInput&,
                                     const std::vector<Section>&)>
      postBindInternalSection;
  // The qualifiers that a container without a qualifier accepts.
  std::set<Qualifier> unspecifiedMemoryAccepts;
  std::vector<Bytes> possibleBlockSections;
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
      .internalSectionBindTable = [](const HookInput&,
                                     const HookInput&) { return std::map<Bytes, MemoryId>{}; },
      .initializerPlacementKey = [](const HookInput&) { return std::optional<PlacementKey>{}; },
      .postBindInternalSection = [](const HookInput&, const HookInput&, const HookInput&,
                                    const std::vector<Section>& computed) { return computed; },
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
template <typename Kind> const AddressRange& memoryShowRange(const Memory<Kind>& memory) {
  return memory.m_placementParent ? memory.m_range : memory.m_originalRange;
}

bool emptyPlacement(const Placement& placement);

// --- Section groups -----------------------------------------------------------------

SectionGroup singletonSectionGroup(const Section& section, const PlacementKey& key);
const Section& firstSection(const SectionGroup& group);
const Bytes& sectionGroupName(const SectionGroup& group);
std::string sectionGroupNameString(const SectionGroup& group);
const std::vector<SectionRelocation>& sectionGroupShadows(const SectionGroup& group);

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

// The placement attributes that the object's vendor information gives the
// section of that index; malformed fragment entries are an error naming the
// object.
std::expected<std::vector<assembler::FragmentAttribute>, std::string>
fragmentAttributes(const file::elf::ELFObject& object, std::uint64_t index);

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

} // namespace vornale::translator::linker

template <> struct vornale::common::EnumInfo<vornale::translator::linker::AddressSpace> {
  static constexpr std::string_view typeName = "AddressSpace";
  static constexpr std::array<std::string_view, 4> names = {"Flash", "ROM", "RAM", "EEPROM"};
};
