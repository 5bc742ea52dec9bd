#pragma once
// New instances of the memories marked to generate them: during the first
// placement run the engine calls the generator with the sections still
// waiting, and every marked memory that lists one of them that fits gets a
// fresh, empty copy with an instance number of its own.

#include "common/integer.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_tables.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The ascending numbers still free for instances: `next` and every number
// after it.
struct InstanceNumbers {
  std::int64_t next;
  bool operator==(const InstanceNumbers&) const = default;
};

// The numbers of a first run over `memoryCount` memories: from one past the
// count upwards.
InstanceNumbers instanceNumbers(std::size_t memoryCount);

// The smallest size of the pending sections of each name.
NameMinimumTable minimumSectionSizes(const std::vector<SectionGroup>& pending);

// Whether some name of the memory's own section entries has a pending
// section small enough for the memory's range (an equal size fits).
bool listsFittingSection(const std::vector<SectionDesc>& entries,
                         const std::optional<AddressRange>& range,
                         const NameMinimumTable& minimumSizes);

// The memory as an instance of its own: the new number, the whole range
// free, no sections placed and no placement group visited yet.
template <typename Kind>
Memory<Kind> memoryInstance(const Memory<Kind>& memory, std::int64_t number) {
  Memory<Kind> instance = memory;
  instance.m_key = MemoryId{memory.m_key.name, ScatterIdentity{number}};
  instance.m_freeList.clear();
  if (memory.m_range)
    instance.m_freeList.push_back(*memory.m_range);
  instance.m_placementGroupVisited.clear();
  instance.m_sections.clear();
  instance.m_generateInstances = true;
  return instance;
}

template <typename Kind>
using GeneratedInstances = std::optional<std::pair<InstanceNumbers, MemoryMap<Kind>>>;

// The engine's hook: given the free numbers, the memory table and the
// pending groups, nothing when no memory gets an instance, else the numbers
// left and the table with the new instances. Memories are visited from the
// largest key down, one instance each at most, so larger keys take smaller
// numbers. A new instance never replaces a memory already in the table.
template <typename Kind>
GeneratedInstances<Kind> generateMemoryInstances(InstanceNumbers numbers, MemoryMap<Kind> table,
                                                 const std::vector<SectionGroup>& pending) {
  const NameMinimumTable minimumSizes = minimumSectionSizes(pending);
  std::vector<Memory<Kind>> instances;
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    const Memory<Kind>& memory = it->second;
    if (memory.m_generateInstances &&
        listsFittingSection(memory.m_sectionNames, memory.m_range, minimumSizes))
      instances.push_back(memoryInstance(memory, numbers.next++));
  }
  if (instances.empty())
    return std::nullopt;
  for (Memory<Kind>& instance : instances)
    table.emplace(instance.m_key, std::move(instance));
  return std::pair{numbers, std::move(table)};
}

template <typename Kind>
using MemoryInstanceGenerator = std::function<GeneratedInstances<Kind>(
    InstanceNumbers, MemoryMap<Kind>, const std::vector<SectionGroup>&)>;

// The generator of the second run, which makes no instance.
template <typename Kind>
GeneratedInstances<Kind> noMemoryInstances(InstanceNumbers, MemoryMap<Kind>,
                                           const std::vector<SectionGroup>&) {
  return std::nullopt;
}

} // namespace vornale::translator::linker
