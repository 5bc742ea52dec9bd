#pragma once
// The relocation pass over memories: every placed section relocated by the
// section relocation engine, memory after memory and section after section,
// with one placement state threaded through all of them; a second relocated
// copy of each section for an output format that relocates at load time;
// scatter copies relocated at their place with the memory that holds them;
// and the final memory list that the writers receive, with neighbouring
// memories folded for raw and prg images and every memory's image built.

#include "common/exception.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/relocation/adjacent_memories.hpp"
#include "linker/relocation/relocation_engine.hpp"
#include "linker/relocation/scatter_sources.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The group relocation for one section of a memory with one relocation
// table (the link's, or an output format's load-time table). The pass uses
// the relocator only while it relocates that section, so it may refer to
// the memory and the section it was made for.
template <typename Kind>
using SectionGroupRelocator = std::function<GroupRelocator<Kind>(
    const LinkRelocationTable& table, const Memory<Kind>& memory, const Section& section)>;

// What every pass relocates with.
template <typename Kind> struct RelocationPassInputs {
  const LinkRelocationTable& relocationTable;
  // The tables with which the formats that relocate at load time relocate.
  const std::map<OutputFormat, LinkRelocationTable>& loadTimeRelocationTables;
  std::optional<OutputFormat> outputFormat;
  PatternCoding coding;
  // Binds the group relocation to the look-up memories of a pass: their
  // section table is built here, once per pass, and the relocator it gives
  // is closed over it and over the link's symbols, base addresses, request
  // builder and image builder.
  std::function<SectionGroupRelocator<Kind>(const std::vector<Memory<Kind>>& lookupMemories)>
      bindLookups;
};

// The output formats a link writes, and whether raw memories stay apart.
struct RequestedOutputs {
  std::optional<OutputFormat> outputFormat;
  std::vector<OutputFormat> extraOutputFormats;
  bool noMergeRawMemories;
};

// Whether the format relocates images when they are loaded (Hunk, TOS).
bool loadTimeRelocatedFormat(const std::optional<OutputFormat>& format);

// Whether the primary format relocates at load time and has a table for it:
// then the format and its table.
std::optional<std::pair<OutputFormat, const LinkRelocationTable*>>
loadTimeTable(const std::optional<OutputFormat>& outputFormat,
              const std::map<OutputFormat, LinkRelocationTable>& tables);

// Neighbouring memories are folded when raw or prg images are requested,
// merging is not switched off, and no module file is requested: a module
// file names every page, and a folded page would lose its name.
bool mergesRawMemories(const RequestedOutputs& outputs);

namespace relocation_pass_detail {

// One pass: the look-up memories with their group relocation, the load-time
// format, and what the relocations made so far.
template <typename Kind> struct Pass {
  const RelocationPassInputs<Kind>& inputs;
  const std::vector<Memory<Kind>>& lookupMemories;
  SectionGroupRelocator<Kind> groupRelocator;
  std::optional<std::pair<OutputFormat, const LinkRelocationTable*>> loadTime;
  PlacementState state;
  // The relocated sections of every scatter memory, by name, as their copy
  // relocated them.
  std::map<std::string, std::vector<Section>> scatterCopies;
  ScatterExpansion expanding;
};

template <typename Kind>
RelocatedBytes<Kind> relocateBytes(Pass<Kind>& pass, const LinkRelocationTable& table,
                                   const Memory<Kind>& memory, const Section& section) {
  auto [relocated, state] = relocateSectionBytes<Kind>(table, pass.inputs.coding,
                                                       pass.groupRelocator(table, memory, section),
                                                       section, std::move(pass.state));
  pass.state = std::move(state);
  return std::move(relocated);
}

// The section relocated for `memory`; load-time relocations of it go to
// `loadTimeRelocs`.
template <typename Kind>
Section relocateSection(Pass<Kind>& pass, const Memory<Kind>& memory, const Section& section,
                        std::vector<LoadReloc<Kind>>& loadTimeRelocs) {
  if (section.s_scatterMemory) {
    const std::string& name = section.s_scatterMemory->first;
    const Memory<Kind>& copied = scatterSource(pass.lookupMemories, name, section);
    pass.expanding.enter(name);
    std::vector<Section> sections;
    sections.reserve(copied.m_sections.size());
    for (const Section& inner : copied.m_sections)
      sections.push_back(relocateSection(pass, memory, inner, loadTimeRelocs));
    pass.expanding.leave();
    pass.scatterCopies[name] = std::move(sections);
    return section;
  }
  Section relocated = section;
  relocated.s_header.sh_data =
      relocateBytes(pass, pass.inputs.relocationTable, memory, section).bytes;
  if (pass.loadTime) {
    const auto& [format, table] = *pass.loadTime;
    RelocatedBytes<Kind> copy = relocateBytes(pass, *table, memory, section);
    relocated.s_relocOutput = {{format, std::move(copy.bytes)}};
    loadTimeRelocs.insert(loadTimeRelocs.end(), copy.loadTimeRelocs.begin(),
                          copy.loadTimeRelocs.end());
  }
  return relocated;
}

template <typename Kind> Memory<Kind> relocateMemory(Pass<Kind>& pass, const Memory<Kind>& memory) {
  Memory<Kind> relocated = memory;
  std::vector<LoadReloc<Kind>> loadTimeRelocs;
  for (Section& section : relocated.m_sections)
    section = relocateSection(pass, memory, section, loadTimeRelocs);
  if (pass.loadTime && !memory.m_sections.empty())
    relocated.m_relocOutput[pass.loadTime->first].loadTimeRelocs = std::move(loadTimeRelocs);
  return relocated;
}

} // namespace relocation_pass_detail

// The memories with their sections relocated, in order, and the state after
// the last of them. `lookupMemories` are the memories whose sections the
// relocations may refer to, scatter memories among them. A section that
// scatters another memory keeps its own bytes; the scatter memory's sections
// are relocated in its place, with the memory that holds the copy, and the
// scatter memory in the result carries those sections.
//
// For a primary format that relocates at load time (with a table for it),
// each section also gets its bytes relocated with that table, from its
// unrelocated bytes and after the normal relocation, in `s_relocOutput`; the
// load-time relocations of a memory's sections, in section order, go to the
// `loadTimeRelocs` of the memory's `m_relocOutput` entry for the format,
// whose contents the image builder fills in.
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, PlacementState>
relocateMemories(const RelocationPassInputs<Kind>& inputs,
                 const std::vector<Memory<Kind>>& memories,
                 const std::vector<Memory<Kind>>& lookupMemories, PlacementState state) {
  relocation_pass_detail::Pass<Kind> pass{
      inputs,
      lookupMemories,
      inputs.bindLookups(lookupMemories),
      loadTimeTable(inputs.outputFormat, inputs.loadTimeRelocationTables),
      std::move(state),
      {},
      {}};
  std::vector<Memory<Kind>> relocated;
  relocated.reserve(memories.size());
  for (const Memory<Kind>& memory : memories)
    relocated.push_back(relocation_pass_detail::relocateMemory(pass, memory));
  for (auto& [name, sections] : pass.scatterCopies) {
    const auto copied = std::ranges::find_if(
        relocated, [&](const Memory<Kind>& m) { return memoryName(m) == name; });
    if (copied != relocated.end())
      copied->m_sections = std::move(sections);
  }
  return {std::move(relocated), std::move(pass.state)};
}

// The memory pass: the placed memories relocated with themselves as look-up
// memories, from the state the info pass left.
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, PlacementState>
relocatePlacedMemories(const RelocationPassInputs<Kind>& inputs,
                       const std::vector<Memory<Kind>>& placedMemories, PlacementState state) {
  return relocateMemories(inputs, placedMemories, placedMemories, std::move(state));
}

// Builds the image of a memory; what goes wrong (a checksum outside the
// image) goes to the state.
template <typename Kind>
using MemoryContentsBuilder = std::function<std::pair<Memory<Kind>, PlacementState>(
    const Memory<Kind>& memory, PlacementState state)>;

// The memories the writers receive: the relocated memories, sorted by start
// address and folded when raw memories are merged, each with its image, and
// the state after the last image.
template <typename Kind>
std::pair<std::vector<Memory<Kind>>, PlacementState>
finalMemories(const RequestedOutputs& outputs, const MemoryContentsBuilder<Kind>& buildContents,
              std::vector<Memory<Kind>> relocated, PlacementState state) {
  if (mergesRawMemories(outputs))
    relocated = mergeAdjacentMemories(sortByRangeStart(std::move(relocated)));
  for (Memory<Kind>& memory : relocated) {
    auto [built, next] = buildContents(memory, std::move(state));
    memory = std::move(built);
    state = std::move(next);
  }
  return {std::move(relocated), std::move(state)};
}

} // namespace vornale::translator::linker
