/*
 * Supplies the address arithmetic that the placement search applies to each free range. A least
 * span first rules out ranges that are too small, then a candidate start and limit are chosen, and
 * the end of the laid-out group is checked against that limit. Once a group is placed, its
 * shadows' offsets are rebased to the group start and turned into wanted addresses. Range bounds
 * are inclusive while a group's end is one past its last address.
 */
#include "linker/placement/placement_search.hpp"

#include <algorithm>
#include <limits>

namespace vornale::translator::linker {

namespace {

constexpr std::uint64_t topOfAddressSpace = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  // Compares with the room left below the top, because a + b would already have wrapped.
  return b > topOfAddressSpace - a ? topOfAddressSpace : a + b;
}

} // namespace

bool entryNamesGroup(const Bytes& groupName, const SectionDesc& entry) {
  return std::ranges::find(entry.names, groupName) != entry.names.end();
}

std::uint64_t bindStartAddress(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

std::uint64_t shadowWantedAddress(std::uint64_t base, std::uint64_t offset) {
  // For example, 0x7ffffff0 plus 0x10 gives 0x80000000, which sign-extends to 0xffffffff80000000.
  const auto sum = static_cast<std::uint32_t>(static_cast<std::uint32_t>(base) +
                                              static_cast<std::uint32_t>(offset));
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(sum)));
}

std::vector<SectionShadow> boundGroupShadows(const SectionGroup& group,
                                             const std::vector<Section>& bound,
                                             std::uint64_t start) {
  std::vector<SectionShadow> shadows;
  for (std::size_t i = 0; i < group.sg_sections.size() && i < bound.size(); ++i) {
    // A section at 0x108 in a group from 0x100 turns a shadow offset of 4 into 0xc, so one base
    // serves all shadows of the group.
    const std::uint64_t distance = bound[i].s_location - start;
    for (const auto& [shadow, offset] : group.sg_sections[i].s_shadows)
      shadows.emplace_back(shadow, offset + distance);
  }
  return shadows;
}

std::uint64_t leastGroupSpan(const SectionGroup& group) {
  const auto& sections = group.sg_sections;
  // This is the condition bindContext uses to recognise a scattered group.
  if (sections.size() >= 2 && sections.front().s_scatterMemory)
    return sections.front().s_size;
  std::uint64_t span = 0;
  // Alignment gaps are left out, so the sum is a lower bound: it can rule a range out but does not
  // prove a fit.
  for (const Section& section : sections)
    span = saturatingAdd(span, section.s_size);
  return span;
}

bool groupHasShadows(const SectionGroup& group) {
  return std::ranges::any_of(group.sg_sections,
                             [](const Section& section) { return !section.s_shadows.empty(); });
}

std::optional<RangeCandidate> rangeCandidate(std::uint64_t position, std::uint64_t limit,
                                             std::optional<std::uint64_t> minimumAddress,
                                             const std::optional<Range>& window) {
  // The window is not consulted here. With position 0x100, limit 0x1ff and minimum 0x180 the
  // candidate is 0x180 to 0x1ff; once a retry has passed the minimum, the window applies.
  if (minimumAddress && position < *minimumAddress && *minimumAddress <= limit)
    return RangeCandidate{*minimumAddress, limit};
  if (minimumAddress && *minimumAddress > limit)
    return std::nullopt;
  if (!window)
    return RangeCandidate{position, limit};
  const AddressRange bounds = std::visit(common::overloaded{
                                             [](const RangeVal& range) { return range.bounds(); },
                                             [](const StartVal& from) {
                                               return AddressRange{from.start, topOfAddressSpace};
                                             },
                                         },
                                         *window);
  if (bounds.second < position || limit < bounds.first)
    return std::nullopt;
  return RangeCandidate{bindStartAddress(position, bounds.first), std::min(limit, bounds.second)};
}

bool endsWithin(std::uint64_t end, std::uint64_t limit) {
  // The top is tested first because limit + 1 would wrap to 0 there. A limit of 0x1ff accepts an
  // end of 0x200.
  return limit == topOfAddressSpace || end <= limit + 1;
}

bool rangeCanHold(std::uint64_t span, const AddressRange& range) {
  // Both ends count, so the full address space holds one address more than
  // 64 bits can count; a range that large holds any group.
  if (range.first == 0 && range.second == topOfAddressSpace)
    return true;
  // An empty range such as 0x100 to 0xff comes out as 0 and holds only a span of 0.
  return span <= range.second - range.first + 1;
}

} // namespace vornale::translator::linker
