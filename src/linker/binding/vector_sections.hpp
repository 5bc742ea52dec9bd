#pragma once
// Interrupt-vector sections and the section groups of the second placement
// stage. An object gives each vector entry a section of its own, named with
// the vector prefix and the vector's designation (an address written 0x...
// or a vector name); unless the memory description names it, the section
// is fixed at the vector's address in every memory that holds it. The
// option that discards generated vector sections drops them from the
// groups instead.

#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/description/placement_queries.hpp"
#include "translator/vector.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The target's address of a vector, when it knows the vector.
using VectorResolver = std::function<std::optional<std::uint64_t>(const Vector&)>;

// The memories of the second stage: the placement groups' memories, then
// the memories of the bound description.
template <typename Kind>
std::vector<Memory<Kind>> placementMemories(const std::vector<Memory<Kind>>& groupMemories,
                                            const std::vector<Memory<Kind>>& boundMemories) {
  std::vector<Memory<Kind>> memories = groupMemories;
  memories.insert(memories.end(), boundMemories.begin(), boundMemories.end());
  return memories;
}

// The names that the memories' own section entries list; names inside
// placement groups do not count.
template <typename Kind>
std::set<Bytes> declaredSectionNames(const std::vector<Memory<Kind>>& memories) {
  const std::vector<Bytes> names = entrySectionNames(memories);
  return {names.begin(), names.end()};
}

// A section named with the vector prefix that the description leaves to the
// linker.
bool isUndeclaredVectorSection(const Bytes& name, const std::set<Bytes>& declared);

// The vector that the bytes after the prefix of a vector section's name
// designate, read as UTF-8: 0x and hexadecimal digits (lower-case x only; no
// digits mean 0, digits beyond the sixteenth push the first ones out) are an
// address, 0x followed by anything else designates nothing, and every other
// text is a vector name.
std::optional<Vector> vectorOfDesignation(std::string_view bytes);

// "interrupt vector section 'N' ignored": the section has no designation or
// the target does not know its vector, so it gets no fixed address.
std::string ignoredVectorSectionWarning(const Bytes& name);

// The undeclared vector sections of the groups, in group and section order,
// with the addresses of their vectors; those that get no address are
// warned about instead.
std::pair<std::vector<std::pair<Bytes, std::uint64_t>>, PlacementState>
vectorSectionAddresses(const VectorResolver& resolveVector, const std::set<Bytes>& declared,
                       const std::vector<SectionGroup>& groups, PlacementState state);

// Each vector section becomes a section entry [name] starting at its
// address, put in front of the entries of every memory whose range holds
// the address; the first vector section's entry comes first. With
// `suppressVectorSections` the memories come back unchanged.
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, PlacementState>
vectorMemories(const VectorResolver& resolveVector, const std::set<Bytes>& declared,
               const std::vector<SectionGroup>& groups, std::vector<Memory<Kind>> memories,
               bool suppressVectorSections, PlacementState state) {
  if (suppressVectorSections)
    return {std::move(memories), std::move(state)};
  auto [vectors, next] = vectorSectionAddresses(resolveVector, declared, groups, std::move(state));
  for (Memory<Kind>& memory : memories) {
    if (!memory.m_range)
      continue;
    std::vector<SectionDesc> entries;
    for (const auto& [name, address] : vectors)
      if (inRange(address, *memory.m_range))
        entries.push_back(SectionDesc{{name}, Range{StartVal{address}}});
    entries.insert(entries.end(), memory.m_sectionNames.begin(), memory.m_sectionNames.end());
    memory.m_sectionNames = std::move(entries);
  }
  return {std::move(memories), std::move(next)};
}

// The groups without their undeclared vector sections; a group left empty
// is dropped, the others keep their placement group.
std::vector<SectionGroup> withoutUndeclaredVectorSections(const std::vector<SectionGroup>& groups,
                                                          const std::set<Bytes>& declared);

// The block section groups: the i-th block with the i-th index, as far as
// both lists go. makeBlockSection(index, name, size, alignment) gives the
// block's group or nothing; a block without a group still uses its index.
template <typename MakeBlockSection>
std::vector<SectionGroup> blockSectionGroups(const std::vector<Block>& blocks,
                                             const std::vector<file::elf::SectionIndex>& indexes,
                                             const MakeBlockSection& makeBlockSection) {
  std::vector<SectionGroup> groups;
  for (std::size_t i = 0; i < blocks.size() && i < indexes.size(); ++i)
    if (std::optional<SectionGroup> group =
            makeBlockSection(indexes[i], blocks[i].b_name, blocks[i].b_size, blocks[i].b_align))
      groups.push_back(std::move(*group));
  return groups;
}

// The groups that the second stage places: the second object pass's groups
// (without undeclared vector sections under `suppressVectorSections`), then
// the block section groups, which are never filtered.
std::vector<SectionGroup> placementSectionGroups(const std::vector<SectionGroup>& groups,
                                                 const std::set<Bytes>& declared,
                                                 bool suppressVectorSections,
                                                 const std::vector<SectionGroup>& blockGroups);

} // namespace vornale::translator::linker
