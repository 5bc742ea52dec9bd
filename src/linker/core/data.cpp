/*
 * Places groups of sections at 64-bit addresses, classifies sections by ELF type, flags and vendor
 * attributes, matches placement keys and prints the linker's records as text. Placement goes
 * through sectionGroupBind, which picks sequential or scattered placing; both paths align the
 * start, build located copies with placedAt and check them with endOf, leaving the input group
 * unchanged. Failures that come from addresses or object contents return as std::expected errors,
 * while broken preconditions between linker parts go to common::internalError. No function here
 * keeps changing state between calls.
 */
#include "linker/core/data.hpp"

#include "common/utf8.hpp"
#include "linker/core/initialize_sections.hpp"
#include "linker/core/placement_texts.hpp"

#include <fmt/format.h>

#include <limits>

namespace vornale::translator::linker {

// A Section owns its shadows, which are Sections themselves, so a copy is deep and costs as much
// as the whole tree of shadows.
Section::Section() noexcept = default;
Section::Section(const Section& other) = default;
// Being noexcept lets std::vector<Section> move its elements when it grows instead of copying them
// with their contents and shadows.
Section::Section(Section&& other) noexcept = default;
Section& Section::operator=(const Section& other) = default;
Section& Section::operator=(Section&& other) noexcept = default;
Section::~Section() = default;

namespace {

using assembler::FragmentAttribute;
using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;

constexpr std::uint64_t topAddress = std::numeric_limits<std::uint64_t>::max();

// Only the form (start, start - 1) counts as empty, for example (0x100, 0xFF). An end further
// below the start is not recognised.
bool isEmpty(const AddressRange& r) {
  // (0, 2^64 - 1) is the full range, not the empty range before 0.
  return r.first != 0 && r.second == r.first - 1;
}

// x aligned up, or nothing when that passes the top of the address space.
std::optional<std::uint64_t> alignUp(std::uint64_t x, Alignment alignment) {
  const std::uint64_t pad = padding(x, alignment);
  // The padding is compared with the room left above x, because x + pad could wrap to a low
  // address and look valid. With x = 2^64 - 4 the room is 3, so a padding of 4 yields nothing.
  if (pad > topAddress - x)
    return std::nullopt;
  return x + pad;
}

std::string groupDescription(const Section& section) {
  return "section '" + sectionName(section) + "'";
}

std::string alignmentOverflow(const Section& section, std::uint64_t address) {
  // The address reported is the one before alignment, since the aligned one does not fit in 64
  // bits.
  return fmt::format("aligning {} at address 0x{:X} passes the top of the address space",
                     groupDescription(section), address);
}

std::string endOverflow(const Section& section, std::uint64_t location) {
  return fmt::format("{} of size {} at address 0x{:X} ends beyond the top of the address space",
                     groupDescription(section), section.s_size, location);
}

// The alignment that suits the whole group, taken from its members' sh_addralign values: members
// aligned to 4 and 16 make the group start at a multiple of 16.
Alignment groupAlignment(const SectionGroup& group) {
  std::vector<Alignment> alignments;
  alignments.reserve(group.sg_sections.size());
  for (const Section& section : group.sg_sections)
    alignments.push_back(section.s_header.sh_addralign);
  return combinedAlignment(alignments);
}

// Works on a copy, so the caller's group keeps its old locations and its shadows.
Section placedAt(const Section& section, std::uint64_t location) {
  Section placed = section;
  placed.s_location = location;
  // The placed copy carries no shadows; a caller that still needs them has to take them from the
  // unplaced group, as sectionGroupShadows does.
  placed.s_shadows.clear();
  return placed;
}

// The address just after a placed section.
std::expected<std::uint64_t, std::string> endOf(const Section& placed) {
  // Subtracting first avoids the wrap that s_location + s_size could cause. The end is exclusive
  // and must itself fit in 64 bits: size 1 at 2^64 - 2 gives the highest possible end, 2^64 - 1.
  if (placed.s_size > topAddress - placed.s_location)
    return std::unexpected(endOverflow(placed, placed.s_location));
  return placed.s_location + placed.s_size;
}

// Each section at the next address aligned to its own alignment.
std::expected<std::pair<std::uint64_t, std::vector<Section>>, std::string>
placeSequentially(const std::vector<Section>& sections, std::uint64_t x) {
  std::vector<Section> placed;
  placed.reserve(sections.size());
  // Example from x = 0x100: a section of size 5 aligned to 4 lands at 0x100 and ends at 0x105; the
  // next, of size 8 aligned to 8, lands at 0x108, and the returned address is 0x110.
  for (const Section& section : sections) {
    const auto location = alignUp(x, section.s_header.sh_addralign);
    if (!location)
      return std::unexpected(alignmentOverflow(section, x));
    placed.push_back(placedAt(section, *location));
    const auto end = endOf(placed.back());
    if (!end)
      return std::unexpected(end.error());
    // The next section starts from this end, so gaps arise only from alignment padding. A section
    // of size 0 leaves x at its own aligned location.
    x = *end;
  }
  return std::pair{x, std::move(placed)};
}

// The leading section follows the group alignment, every later one its own
// binding; the group ends after the member that ends highest.
std::expected<std::pair<std::uint64_t, std::vector<Section>>, std::string>
placeScattered(const ScatterContext& context, const SectionGroup& group, std::uint64_t start) {
  // Needs a non-empty group; sectionGroupBind calls this only with two or more sections.
  const Section& leading = group.sg_sections.front();
  const auto base = alignSectionGroup(group, start);
  if (!base)
    return std::unexpected(base.error());
  const auto location = alignUp(*base, leading.s_header.sh_addralign);
  if (!location)
    return std::unexpected(alignmentOverflow(leading, *base));
  // The leading section has to be placed first, because the bindings of the other members compute
  // their addresses from its final location.
  std::vector<Section> placed{placedAt(leading, *location)};
  auto end = endOf(placed.front());
  if (!end)
    return std::unexpected(end.error());
  std::uint64_t highest = *end;
  for (auto it = group.sg_sections.begin() + 1; it != group.sg_sections.end(); ++it) {
    // sectionGroupBind looked only at the first section's scatter memory, so each later member is
    // checked here before its binding is used.
    if (!it->s_scatterMemory)
      common::internalError("sectionGroupBind: scattered group member " + sectionName(*it) +
                            " has no scatter memory");
    // The address is used as the binding returns it, without rounding to the member's alignment.
    // The reference to placed.front() is used up before push_back runs; one kept across the call
    // could dangle when the vector grows.
    placed.push_back(placedAt(*it, it->s_scatterMemory->second(placed.front(), context)));
    end = endOf(placed.back());
    if (!end)
      return std::unexpected(end.error());
    // Bindings may put a later member below an earlier one, so the last end is not enough: with
    // ends 0x200 and then 0x180 the group still ends at 0x200.
    highest = std::max(highest, *end);
  }
  return std::pair{highest, std::move(placed)};
}

// The flags are held as a list of enum values, not as a bit mask, hence the search.
bool hasFlag(const LinkSectionHeader& header, SectionAttributeFlags flag) {
  return std::ranges::find(header.sh_flags, flag) != header.sh_flags.end();
}

bool writable(const LinkSectionHeader& header) {
  return std::ranges::find(header.sh_flags, SectionAttributeFlags::SHF_WRITE) !=
         header.sh_flags.end();
}

bool hasNoInit(const std::vector<FragmentAttribute>& attributes) {
  return std::ranges::find(attributes, FragmentAttribute::NoInit) != attributes.end();
}

// The common ground of bssSection and noInitSection, which then split on the NoInit attribute.
bool writableNobits(const LinkSectionHeader& header) {
  return header.sh_type == ELFSectionType::SHT_NOBITS && writable(header);
}

// Root and reorder have three states: absent adds nothing, true and false add opposite attributes.
// With root true, reorder absent and noinit false the result is just Root.
std::vector<FragmentAttribute> attributesOf(const file::dwarf::DIE_Fragment& fragment) {
  std::vector<FragmentAttribute> attributes;
  if (fragment._fs_root)
    attributes.push_back(*fragment._fs_root ? FragmentAttribute::Root : FragmentAttribute::NoRoot);
  if (fragment._fs_reorder)
    attributes.push_back(*fragment._fs_reorder ? FragmentAttribute::Reorder
                                               : FragmentAttribute::NoReorder);
  // Unlike the two above, false means the same as absent here, as there is no opposite attribute
  // to record.
  if (fragment._fs_noinit.value_or(false))
    attributes.push_back(FragmentAttribute::NoInit);
  return attributes;
}

// Writes the names as quoted literals separated by a comma without a space; an empty list gives
// [].
void showBytesList(std::string& out, const std::vector<Bytes>& names) {
  out += '[';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      out += ',';
    common::showBytesLiteral(out, names[i]);
  }
  out += ']';
}

} // namespace

std::string malformedFragment(const file::elf::ELFObject& object, std::int64_t offset,
                              std::string_view problem) {
  return fmt::format("{}: malformed vendor information: section fragment entry at offset {} {}",
                     escapeObjectName(object.eo_filepath), offset, problem);
}

// --- Target hooks ---------------------------------------------------------------------

std::optional<Qualifier> noQualifierForSpecificSection(const Bytes&) { return std::nullopt; }

// --- Address ranges and memory queries ----------------------------------------

bool overlappingRange(const AddressRange& a, const AddressRange& b) {
  // Both ends are included, so (0, 9) and (9, 20) overlap at 9 while (0, 9) and (10, 20) do not.
  if (a.second < b.first || b.second < a.first)
    return false;
  // An empty range can pass the comparison above: (5, 4) against (0, 10) is neither wholly below
  // nor wholly above, yet it holds no address.
  return !isEmpty(a) && !isEmpty(b);
}

// Both ends belong to the range; for an empty one such as (5, 4) no address meets both conditions.
bool inRange(std::uint64_t address, const AddressRange& range) {
  return address >= range.first && address <= range.second;
}

common::Integer rangeSize(const AddressRange& range) {
  // Calculated in Integer because the full range has 2^64 addresses, which a 64-bit count would
  // wrap to 0. Adding 1 before subtracting keeps the steps from going below zero for an empty
  // range: (5, 4) gives 4 + 1 - 5 = 0.
  return common::integerFromUint64(range.second) + 1 - common::integerFromUint64(range.first);
}

std::pair<common::Integer, std::uint64_t> largestRange(const std::vector<AddressRange>& ranges) {
  if (ranges.empty())
    common::internalError("largestRange: empty list of ranges");
  std::pair<common::Integer, std::uint64_t> largest{rangeSize(ranges.front()),
                                                    ranges.front().first};
  for (auto it = ranges.begin() + 1; it != ranges.end(); ++it) {
    common::Integer size = rangeSize(*it);
    // Replacing on equality makes the last of equal ranges win: (0, 9) and (20, 29) both have size
    // 10, and the result is (10, 20).
    if (!(largest.first > size))
      largest = {std::move(size), it->first};
  }
  return largest;
}

// Looks at the section entries alone; a placement without entries counts as empty even if its
// placement key accepts kinds.
bool emptyPlacement(const Placement& placement) { return placement.sections.empty(); }

std::expected<RangeVal, std::string> RangeVal::of(std::uint64_t first, std::uint64_t last) {
  // Equal addresses pass and make a range of one address. The message gives both addresses in
  // decimal.
  if (last < first)
    return std::unexpected(
        fmt::format("end address {} before start address {} in a section range", last, first));
  return RangeVal{{first, last}};
}

// --- Section groups -----------------------------------------------------------------

SectionGroup singletonSectionGroup(const Section& section, const std::optional<Placement>& group) {
  return SectionGroup{{section}, group};
}

// The result refers into the group, so it must not outlive it. The name functions below rely on
// this check for empty groups.
const Section& firstSection(const SectionGroup& group) {
  if (group.sg_sections.empty())
    common::internalError("firstSection: empty section group");
  return group.sg_sections.front();
}

const Bytes& sectionGroupName(const SectionGroup& group) {
  return firstSection(group).s_header.sh_name;
}

std::string sectionGroupNameString(const SectionGroup& group) {
  return sectionName(firstSection(group));
}

const std::vector<SectionShadow>& sectionGroupShadows(const SectionGroup& group) {
  // The function returns a reference, so the empty result needs an object that outlives the call.
  static const std::vector<SectionShadow> none;
  if (group.sg_sections.empty())
    return none;
  if (group.sg_sections.size() == 1)
    return group.sg_sections.front().s_shadows;
  // Shadows are supported only for a group of one section; finding them in a larger group is an
  // internal error rather than a silent loss.
  for (const Section& section : group.sg_sections)
    if (!section.s_shadows.empty())
      common::internalError("sectionGroupShadows: shadow entries in a group of several sections");
  return none;
}

std::expected<std::uint64_t, std::string> alignSectionGroup(const SectionGroup& group,
                                                            std::uint64_t address) {
  if (const auto aligned = alignUp(address, groupAlignment(group)))
    return *aligned;
  // The message names the first section, standing for the whole group.
  return std::unexpected(alignmentOverflow(firstSection(group), address));
}

std::expected<std::pair<std::uint64_t, std::vector<Section>>, std::string>
sectionGroupBind(const ScatterContext& context, const SectionGroup& group, std::uint64_t start) {
  const std::vector<Section>& sections = group.sg_sections;
  // An empty group takes no space and returns the start as it came, without alignment.
  if (sections.empty())
    return std::pair{start, std::vector<Section>{}};
  // Scattering needs a leading section and at least one that follows it. A lone section is placed
  // sequentially even if it has a scatter memory, and its binding is not called.
  if (sections.size() >= 2 && sections.front().s_scatterMemory)
    return placeScattered(context, group, start);
  const auto base = alignSectionGroup(group, start);
  if (!base)
    return std::unexpected(base.error());
  // The base suits the whole group; each section is then aligned again from where the one before
  // it ended.
  return placeSequentially(sections, *base);
}

// --- Placement keys -----------------------------------------------------------------

bool placementKeyAccept(const std::set<Qualifier>& unqualifiedAccepts, const PlacementKey& item,
                        const PlacementKey& container) {
  // An item without a qualifier needs a container without one and an identical list of kinds,
  // order included; unqualifiedAccepts plays no part.
  if (!item.qualifier)
    return !container.qualifier && item.kinds == container.kinds;
  const Qualifier d = *item.qualifier;
  // A qualifier without kinds matches only a container with that same qualifier and no kinds
  // either.
  if (item.kinds.empty())
    return container.qualifier == d && container.kinds.empty();
  if (item.kinds.size() == 1) {
    // Only an item of one kind may fall back to an unqualified container. Item (d, [K]) fits
    // container (none, [K, L]) when unqualifiedAccepts holds d, and fits (d, [K, L]) regardless of
    // that set.
    const bool qualifierFits =
        container.qualifier == d || (!container.qualifier && unqualifiedAccepts.contains(d));
    return qualifierFits &&
           std::ranges::find(container.kinds, item.kinds.front()) != container.kinds.end();
  }
  // Several kinds must match as a whole list: [K, L] is refused by a container with [L, K] or with
  // a longer list.
  return container.qualifier == d && item.kinds == container.kinds;
}

// --- Section kinds and fragment attributes --------------------------------------

bool progbitsSection(const Section& section) {
  return section.s_header.sh_type == ELFSectionType::SHT_PROGBITS;
}

// Read-only SHT_PROGBITS sections are not data in this sense, because nothing has to set them up
// in writable memory.
bool dataSection(const Section& section) {
  return progbitsSection(section) && writable(section.s_header);
}

bool execSection(const Section& section) {
  return hasFlag(section.s_header, SectionAttributeFlags::SHF_EXECINSTR);
}

bool bssSection(const Section& section) {
  return writableNobits(section.s_header) && !hasNoInit(section.s_attributes);
}

// Such a section is neither data nor bss, so needsInitialization answers false for it with either
// flag.
bool noInitSection(const Section& section) {
  return writableNobits(section.s_header) && hasNoInit(section.s_attributes);
}

bool needsInitialization(bool zeroOnly, const Section& section) {
  // The conditional binds more loosely than ||, so the whole "data or bss" test belongs to the
  // false branch.
  return zeroOnly ? bssSection(section) : dataSection(section) || bssSection(section);
}

std::expected<FragmentAttributeTable, std::string>
fragmentAttributeTable(const file::elf::ELFObject& object) {
  FragmentAttributeTable byIndex;
  // An object without vendor information, or without fragment entries in it, gives an empty table
  // and no error.
  if (!object.eo_vendorInfo)
    return byIndex;
  const auto group = object.eo_vendorInfo->find(file::dwarf::DW_Tag::DW_TAG_fragment);
  if (group == object.eo_vendorInfo->end())
    return byIndex;
  // The first malformed entry ends the reading and the partly filled table is dropped, so callers
  // get either a complete table or an error.
  for (const auto& [offset, entry] : group->second) {
    const auto* fragment = std::get_if<file::dwarf::DIE_Fragment>(&entry);
    if (!fragment)
      return std::unexpected(malformedFragment(object, offset, "is of another kind"));
    if (!fragment->_fs_section)
      return std::unexpected(malformedFragment(object, offset, "names no section"));
    // Entries are keyed by section index; if two name the same section, the one visited later
    // replaces the earlier attributes and they are not merged.
    byIndex[file::elf::unSectionIndex(*fragment->_fs_section)] = attributesOf(*fragment);
  }
  return byIndex;
}

std::vector<FragmentAttribute> fragmentAttributesIn(const FragmentAttributeTable& table,
                                                    std::uint64_t index) {
  const auto found = table.find(index);
  // A section missing from the table reads the same as one whose entry lists no attributes.
  return found == table.end() ? std::vector<FragmentAttribute>{} : found->second;
}

std::expected<std::vector<FragmentAttribute>, std::string>
fragmentAttributes(const file::elf::ELFObject& object, std::uint64_t index) {
  // Builds the table for the whole object on each call, so a malformed entry for another section
  // fails this query too. Use fragmentAttributeTable once when asking about many sections.
  const auto table = fragmentAttributeTable(object);
  if (!table)
    return std::unexpected(table.error());
  return fragmentAttributesIn(*table, index);
}

std::expected<bool, std::string>
needsInitializationOf(bool zeroOnly, std::uint64_t index, ELFSectionType type,
                      const std::vector<SectionAttributeFlags>& flags,
                      const file::elf::ELFObject& object) {
  // The answers must stay in step with needsInitialization, which decides the same for a Section
  // already in the link. This local hides the helper function of the same name.
  const bool writable = std::ranges::find(flags, SectionAttributeFlags::SHF_WRITE) != flags.end();
  if (type == ELFSectionType::SHT_PROGBITS)
    return !zeroOnly && writable;
  // Leaving here before the vendor information is read keeps its errors away from sections whose
  // answer does not depend on it.
  if (type != ELFSectionType::SHT_NOBITS || !writable)
    return false;
  const auto attributes = fragmentAttributes(object, index);
  if (!attributes)
    return std::unexpected(attributes.error());
  // zeroOnly no longer matters: a writable SHT_NOBITS section without NoInit is zero-initialised,
  // which counts under either setting.
  return !hasNoInit(*attributes);
}

// The round trip can make different names equal, since invalid bytes such as FF and FE both become
// U+FFFD. Compare sh_name where byte identity matters.
std::string sectionNameText(std::string_view bytes) {
  return common::encodeUtf8(common::decodeUtf8(bytes));
}

std::string sectionName(const Section& section) {
  return sectionNameText(section.s_header.sh_name);
}

bool copyInitializeDecision(const std::vector<std::string>& copyNames,
                            const std::vector<std::string>& noCopyNames, std::optional<bool> hosted,
                            Target target, const InitializeSections& rules,
                            const LinkSectionHeader& header) {
  // Read-only sections and those without file contents are refused first, so not even a name in
  // copyNames can select them.
  if (header.sh_type != ELFSectionType::SHT_PROGBITS || !writable(header))
    return false;
  // The option lists and the rules are matched against this decoded text, not against the raw
  // bytes.
  const std::string name = sectionNameText(header.sh_name);
  // Checked before noCopyNames, so a name in both lists is copied.
  if (std::ranges::find(copyNames, name) != copyNames.end())
    return true;
  if (std::ranges::find(noCopyNames, name) != noCopyNames.end())
    return false;
  if (rules.alwaysCopyInitializeSection(name))
    return true;
  // An explicit setting overrides the target: hosted means no copying, not hosted means copying.
  // Only when it is absent does the target below decide.
  if (hosted)
    return !*hosted;
  return target == Target::TargetEmbedded || target == Target::TargetSNES;
}

// --- Memory locations ----------------------------------------------------------------

std::vector<SectionDesc> placementSectionDescs(const std::vector<Placement>& groups) {
  std::vector<SectionDesc> descs;
  // Entries are joined in group order and repeated ones are kept; which group an entry came from
  // is lost.
  for (const Placement& group : groups)
    descs.insert(descs.end(), group.sections.begin(), group.sections.end());
  return descs;
}

// --- Text forms -------------------------------------------------------------------------

void showsPrec(std::string& out, int, const BytesLiteral& v) {
  common::showBytesLiteral(out, v.bytes);
}

void showsPrec(std::string& out, int prec, const ScatterIdentity& v) {
  common::showConstructor(out, prec, "ScatterIdentity", v.unScatterIdentity);
}

// Shown as a pair of name and instance, so the precedence is not needed.
void showsPrec(std::string& out, int, const MemoryId& v) {
  common::shows(out, 0, std::pair{v.name, v.instance});
}

// The common:: helpers get prec passed on, so a location nested in another value can be
// parenthesised there.
void showsPrec(std::string& out, int prec, const MemoryLocation& v) {
  std::visit(common::overloaded{
                 [&](const MemoryName& at) {
                   common::showConstructor(out, prec, "MemoryName", at.memory);
                 },
                 [&](const PlacementInMemory& at) {
                   common::showConstructor(out, prec, "PlacementInMemory", at.memory, at.group);
                 },
             },
             v);
}

void showsPrec(std::string& out, int prec, const Range& v) {
  std::visit(
      common::overloaded{
          [&](const StartVal& r) { common::showConstructor(out, prec, "StartVal", r.start); },
          [&](const RangeVal& r) { common::showConstructor(out, prec, "Range", r.bounds()); },
      },
      v);
}

void showsPrec(std::string& out, int prec, const SectionDesc& v) {
  // Follows the usual rule for constructors by hand, because the names go through showBytesList:
  // parentheses appear only when the entry is itself an argument. The range is shown at appPrec
  // since it is an argument here.
  const bool parens = prec >= common::appPrec;
  if (parens)
    out += '(';
  out += "SectionDesc ";
  showBytesList(out, v.names);
  out += ' ';
  common::shows(out, common::appPrec, v.range);
  if (parens)
    out += ')';
}

void showsPrec(std::string& out, int prec, const Block& v) {
  common::showRecord(out, prec, "Block", common::field("b_name", v.b_name),
                     common::field("b_size", v.b_size), common::field("b_align", v.b_align));
}

void showsPrec(std::string& out, int prec, const BaseAddress& v) {
  common::showRecord(out, prec, "BaseAddress", common::field("baseAddressName", v.baseAddressName),
                     common::field("baseMemory", v.baseMemory),
                     common::field("baseOffset", v.baseOffset));
}

// The names are wrapped in BytesLiteral so that they print as quoted literals, one character per
// byte.
void showsPrec(std::string& out, int prec, const Init& v) {
  std::visit(common::overloaded{
                 [&](const InitBSS& i) {
                   common::showConstructor(out, prec, "InitBSS", BytesLiteral{i.name});
                 },
                 [&](const InitData& i) {
                   common::showConstructor(out, prec, "InitData", BytesLiteral{i.source},
                                           BytesLiteral{i.target});
                 },
             },
             v);
}

// Reasons without a value print as their bare name at any precedence; those with a target or board
// go through showConstructor and respect prec.
void showsPrec(std::string& out, int prec, const RTReason& v) {
  std::visit(common::overloaded{
                 [&](const RTfromCommandLine&) { out += "RTfromCommandLine"; },
                 [&](const RTfromCommandLineLargeData&) { out += "RTfromCommandLineLargeData"; },
                 [&](const RTformatInspection&) { out += "RTformatInspection"; },
                 [&](const RTselectedTarget& r) {
                   common::showConstructor(out, prec, "RTselectedTarget", r.target);
                 },
                 [&](const RTbuiltInDefault&) { out += "RTbuiltInDefault"; },
                 [&](const RTsemiHosted&) { out += "RTsemiHosted"; },
                 [&](const RTboardSupport& r) {
                   common::showConstructor(out, prec, "RTboardSupport", r.board);
                 },
             },
             v);
}

// A form for messages: the name is decoded text, size and location are decimal (the overflow
// messages use hexadecimal addresses), and only the path is written as a string literal.
void showsPrec(std::string& out, int, const Section& v) {
  out += "section '";
  out += sectionName(v);
  out += "' size ";
  out += std::to_string(v.s_size);
  out += " location ";
  out += std::to_string(v.s_location);
  out += " from ";
  common::showStringLiteral(out, v.s_filepath);
}

} // namespace vornale::translator::linker
