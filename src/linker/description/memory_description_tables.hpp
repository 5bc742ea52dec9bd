#pragma once
// The memory description pictured as three plain tables: the memories with
// their section entries and placement groups, the named blocks with the
// sizes the link gives them, and the base addresses. The list file and the
// placement failure report show it when the description placement worked
// with differs from the one the rules file gave.
//
// Numbers go through the caller's printer; every column of numbers is as
// wide as the printer's text for 0.

#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "linker/core/data.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// What the memories table shows of one memory.
struct MemoryTableRow {
  std::string name;
  PlacementKey placementKey;
  std::optional<AddressRange> range;
  std::vector<SectionDesc> sectionNames;
  std::vector<Placement> placementGroups;
};

// The sizes the options give the blocks named "stack", "cstack", "sstack"
// and "heap".
struct BlockSizeOverrides {
  std::optional<std::uint64_t> stack;
  std::optional<std::uint64_t> cstack;
  std::optional<std::uint64_t> sstack;
  std::optional<std::uint64_t> heap;
};

// "DATA and BSS", "Near, DATA and BSS": the qualifier, then the kinds.
std::string placementKeyText(const PlacementKey& key);

// Each table ends with an empty line; an empty list gives no table at all.
common::pretty::Doc memoriesTable(const common::pretty::AddressPrinter& number,
                                  const std::vector<MemoryTableRow>& memories);
common::pretty::Doc blocksTable(const BlockSizeOverrides& overrides,
                                const common::pretty::AddressPrinter& number,
                                const std::vector<Block>& blocks);
common::pretty::Doc basesTable(const common::pretty::AddressPrinter& number,
                               const std::vector<BaseAddress>& bases);

template <typename Kind> MemoryTableRow memoryTableRow(const Memory<Kind>& memory) {
  return MemoryTableRow{memoryName(memory), memory.m_placementKey, memory.m_originalRange,
                        memory.m_sectionNames, memory.m_placementGroups};
}

// The three tables of the description, in that order.
template <typename Core, typename Kind>
common::pretty::Doc visualizeMemories(const common::options::Options<Core>& options,
                                      const common::pretty::AddressPrinter& number,
                                      const TopLevel<Kind>& description) {
  std::vector<MemoryTableRow> rows;
  rows.reserve(description.memories.size());
  for (const Memory<Kind>& memory : description.memories)
    rows.push_back(memoryTableRow(memory));
  const BlockSizeOverrides overrides{options._optStackSize, options._optCStackSize,
                                     options._optSStackSize, options._optHeapSize};
  return memoriesTable(number, rows) + blocksTable(overrides, number, description.blocks) +
         basesTable(number, description.bases);
}

} // namespace vornale::translator::linker
