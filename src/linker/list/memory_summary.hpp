#pragma once
// The memory summary of the list file: one row per memory of the link with
// its name, address range, size, the share of it that placed fragments use,
// its checksum and its largest unallocated range, and under a memory that
// is copied elsewhere a line that says where the copy lies. The rows come in
// summary order, a memory placed out of another right under it.
//
// The table holds only hard line breaks, so that a row wider than the page
// stays one line.

#include "common/integer.hpp"
#include "common/pretty.hpp"
#include "linker/core/data.hpp"
#include "linker/list/list_file_phrases.hpp"
#include "linker/list/summary_order.hpp"
#include "linker/output/cross_reference.hpp"
#include "linker/placement/placement_report_entries.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The width of the size and used columns of both summaries: 8, or one more
// than an address when that is wider.
int numberColumnWidth(const common::pretty::PContext& context);

// The used share of a range, in tenths of a percent rounded half up after
// the hundredths are cut off ("33.3%"); above 100 for an overfull range,
// "0.0%" for a range of size 0.
std::string usedPercentText(std::uint64_t used, std::uint64_t size);

// The widths of the memory summary's columns.
struct MemorySummaryWidths {
  int name;
  int range;
  int number;
};

// The bytes placed in the memory and in the memories its placement groups
// name; a group whose memory the map lacks adds nothing.
template <typename Kind>
std::uint64_t memoryUsedSize(const Memory<Kind>& memory, const MemoryLookup<Kind>& memories) {
  std::uint64_t used = 0;
  for (const Section& section : memory.m_sections)
    used += section.s_size;
  for (const Placement& group : memory.m_placementGroups) {
    const auto found = memories.find(group.key);
    if (found == memories.end())
      continue;
    for (const Section& section : found->second->m_sections)
      used += section.s_size;
  }
  return used;
}

// "none" without a computed checksum, else the checksum's 64 bits in the
// list file's hexadecimal form.
common::pretty::Doc checksumText(const std::optional<ChecksumDef>& checksum,
                                 const common::pretty::AddressPrinter& listHex);

// "none" without free ranges, else the size of the largest one.
common::pretty::Doc largestFreeText(const common::pretty::AddressPrinter& ppadr,
                                    const std::vector<AddressRange>& freeList);

// The range cell of a shown range and its size; a memory without a range
// shows "none" and size 0.
common::pretty::Doc shownRangeText(const common::pretty::AddressPrinter& ppadr,
                                   const std::optional<AddressRange>& range);
std::uint64_t shownRangeSize(const std::optional<AddressRange>& range);

// A line break and "  (scatter to ADDRESS in MEMORY)". Reading the copy of
// a memory that has no single scatter section raises its internal error.
template <typename Kind>
common::pretty::Doc scatterLine(const common::pretty::AddressPrinter& ppadr,
                                const ScatterEntry<Kind>& entry) {
  using common::pretty::text;
  return common::pretty::hardline() + text(scatterLineOpening) +
         text(ppadr(entry.se_address.value())) + text(inText) +
         text(memoryName(*entry.se_scatterMemory.value())) + text(closingText);
}

// One memory's row, ending with a line break.
template <typename Kind>
common::pretty::Doc
memorySummaryRow(const MemorySummaryWidths& widths, const MemoryLookup<Kind>& memories,
                 const common::pretty::PContext& context,
                 const std::map<MemoryId, ScatterEntry<Kind>>& scatterStarts,
                 const common::pretty::AddressPrinter& listHex, const Memory<Kind>& memory) {
  namespace pretty = common::pretty;
  const std::string name = memory.m_placementParent
                               ? std::string(childMemoryPrefix) + memoryName(memory)
                               : memoryName(memory);
  const std::optional<AddressRange>& range = memoryShowRange(memory);
  const std::uint64_t size = shownRangeSize(range);
  pretty::Doc row =
      pretty::fill(widths.name, pretty::text(name)) +
      pretty::fill(widths.range, shownRangeText(context.ppadr, range)) +
      pretty::fill(widths.number, pretty::text(context.ppadr(size))) +
      pretty::fill(widths.number,
                   rightJustify6(usedPercentText(memoryUsedSize(memory, memories), size))) +
      pretty::fill(checksumColumnWidth, checksumText(memory.m_checksum, listHex)) +
      largestFreeText(context.ppadr, memory.m_freeList);
  const auto scatter = scatterStarts.find(memory.m_key);
  if (scatter != scatterStarts.end())
    row = row + scatterLine(context.ppadr, scatter->second);
  return row + pretty::hardline();
}

// The head line, a line break, the rule and a line break.
common::pretty::Doc memorySummaryHead(const MemorySummaryWidths& widths);

// The head, the rows of the memories in summary order and two line breaks.
template <typename Kind>
common::pretty::Doc memorySummary(const common::pretty::PContext& context,
                                  const std::vector<Memory<Kind>>& memories,
                                  const std::map<MemoryId, ScatterEntry<Kind>>& scatterStarts,
                                  const common::pretty::AddressPrinter& listHex) {
  const std::vector<Memory<Kind>> sorted = summaryMemories(memories);
  const MemoryLookup<Kind> lookup = memoryLookup(sorted);
  const MemorySummaryWidths widths{memoryNameColumnWidth(sorted, static_cast<int>(nameHead.size())),
                                   context.ppAddressRangeWidth + 1, numberColumnWidth(context)};
  common::pretty::Doc table = memorySummaryHead(widths);
  for (const Memory<Kind>& memory : sorted)
    table = table + memorySummaryRow(widths, lookup, context, scatterStarts, listHex, memory);
  return table + common::pretty::hardline() + common::pretty::hardline();
}

} // namespace vornale::translator::linker
