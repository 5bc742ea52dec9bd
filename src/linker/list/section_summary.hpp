#pragma once
// The section summary of the list file: one row for each run of placed
// fragments of one section in one memory, with the section's name, the
// address range the run covers, the bytes it holds, the memory it lies in
// and the number of its fragments. The fragments come memory by memory in
// memory-summary order (`placedPairs` of `summaryMemories`).
//
// The table holds only hard line breaks, so that a row wider than the page
// stays one line.

#include "common/pretty.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/list/list_file_data.hpp"
#include "linker/list/list_file_phrases.hpp"
#include "linker/list/summary_order.hpp"
#include "linker/output/cross_reference.hpp"
#include "linker/placement/placement_report_entries.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// Used when there are no rows.
inline constexpr int emptySectionNameColumnWidth = 11;

// 1 + the larger of "Name" and the widest section name of the groups'
// first fragments.
template <typename Kind> int sectionNameColumnWidth(const std::vector<SummaryGroup<Kind>>& groups) {
  if (groups.empty())
    return emptySectionNameColumnWidth;
  std::vector<int> widths;
  widths.reserve(groups.size());
  for (const SummaryGroup<Kind>& group : groups)
    widths.push_back(firstMemberNameWidth(group));
  return maxWidthPlusOne(static_cast<int>(nameHead.size()), widths);
}

// 1 + the larger of "Memory" and the widest memory name of the groups.
template <typename Kind> int memoryColumnWidth(const std::vector<SummaryGroup<Kind>>& groups) {
  return memoryNameWidth(groups, static_cast<int>(memoryHead.size()));
}

struct SectionSummaryWidths {
  int name;
  int range;
  int size;
  int memory;
};

// From the lowest fragment start to the highest fragment end of the group,
// as unsigned numbers; an empty fragment ends one below its start.
template <typename Kind> AddressRange groupExtent(const SummaryGroup<Kind>& group) {
  AddressRange extent{fragmentStart(group.front()), fragmentEnd(group.front())};
  for (const PlacedPair<Kind>& pair : group) {
    extent.first = std::min(extent.first, fragmentStart(pair));
    extent.second = std::max(extent.second, fragmentEnd(pair));
  }
  return extent;
}

// One group's row, ending with a line break. The size is the sum of the
// fragments' sizes, which is smaller than the range when there are gaps.
template <typename Kind>
common::pretty::Doc sectionSummaryRow(const SectionSummaryWidths& widths,
                                      const common::pretty::PContext& context,
                                      const SummaryGroup<Kind>& group) {
  namespace pretty = common::pretty;
  const Section& first = group.front().second;
  const std::uint64_t size = fragmentsSize(group, 0);
  return pretty::fill(widths.name, pretty::text(escapeObjectName(sectionName(first)))) +
         pretty::fill(widths.range, pprange(context.ppadr, groupExtent(group))) +
         pretty::fill(widths.size, pretty::text(context.ppadr(size))) +
         pretty::fill(widths.memory, pretty::text(memoryName(group.front().first.get()))) +
         pretty::text(std::to_string(group.size())) + pretty::hardline();
}

// The head line, a line break, the rule and a line break.
common::pretty::Doc sectionSummaryHead(const SectionSummaryWidths& widths);

// The head, one row per group in group order and two line breaks.
template <typename Kind>
common::pretty::Doc sectionSummary(const common::pretty::PContext& context, int numberColumnWidth,
                                   const std::vector<PlacedPair<Kind>>& placedFragments) {
  const std::vector<SummaryGroup<Kind>> groups = summaryGroups(placedFragments);
  const SectionSummaryWidths widths{sectionNameColumnWidth(groups), context.ppAddressRangeWidth + 2,
                                    numberColumnWidth, memoryColumnWidth(groups)};
  common::pretty::Doc table = sectionSummaryHead(widths);
  for (const SummaryGroup<Kind>& group : groups)
    table = table + sectionSummaryRow(widths, context, group);
  return table + common::pretty::hardline() + common::pretty::hardline();
}

} // namespace vornale::translator::linker
