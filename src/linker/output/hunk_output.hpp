#pragma once
// The Amiga hunk file of a link: each memory that placement relocated for
// the hunk format becomes a code hunk (when one of its sections holds code)
// or a data hunk with its relocated contents and load-time relocations; a
// memory without such contents that holds a zero-initialised section becomes
// a bss hunk; any other memory is left out. The memories that hold the
// section of the program start symbol come first, so that the loader starts
// the program in the first hunk. Every hunk may be loaded into any kind of
// memory; blocks, sizes and relocation groups are the encoder's business.

#include "common/bytes.hpp"
#include "common/options/record.hpp"
#include "file/elf/data.hpp"
#include "file/hunk/write.hpp"
#include "linker/core/data.hpp"
#include "linker/description/section_entry_queries.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The link's symbols by name, as the hunk output reads them.
using HunkSymbolTable = std::map<Bytes, LinkSymbolTableEntry>;

// Code when a section holds code, else data.
file::hunk::HunkKind contentsHunkKind(const std::vector<Section>& sections);
// Whether a section is zero-initialised, which makes a bss hunk of a memory
// without relocated contents.
bool holdsBssSection(const std::vector<Section>& sections);
// The addresses from the memory's start to the end of the section that ends
// highest, cut to 32 bits; the sections must not be empty.
file::hunk::HunkByteCount bssHunkByteCount(const std::vector<Section>& sections,
                                           std::uint64_t start);
// The section of the symbol named `programStart`, when the table holds it as
// a symbol.
std::optional<file::elf::SectionIndexPlus> programStartSection(const std::string& programStart,
                                                               const HunkSymbolTable& symbols);
bool holdsSection(const std::vector<Section>& sections, const file::elf::SectionIndexPlus& index);

// The hunk of one memory, named after it, if it yields one.
template <typename Kind> std::optional<file::hunk::Hunk> memoryHunk(const Memory<Kind>& memory) {
  if (const auto entry = memory.m_relocOutput.find(OutputFormat::Hunk);
      entry != memory.m_relocOutput.end()) {
    file::hunk::Hunk hunk{contentsHunkKind(memory.m_sections),
                          file::hunk::MemoryAny{},
                          entry->second.relocContents,
                          {},
                          memoryName(memory)};
    for (const LoadReloc<Kind>& reloc : entry->second.loadTimeRelocs)
      hunk.hunkRelocs.push_back({reloc.loadRelocOffset, reloc.loadRelocIndex});
    return hunk;
  }
  if (!holdsBssSection(memory.m_sections))
    return std::nullopt;
  if (!memory.m_range)
    common::internalError("hunk output: memory '" + memoryName(memory) + "' has no address range");
  return file::hunk::Hunk{file::hunk::HunkKind::HunkBSS,
                          file::hunk::MemoryAny{},
                          bssHunkByteCount(memory.m_sections, memory.m_range->first),
                          {},
                          memoryName(memory)};
}

// The bytes of the hunk file of the memories, in the order the link holds
// them; the encoder's error texts when it cannot be encoded.
template <typename Core, typename Kind>
std::expected<Bytes, std::string> dumpHunkProgram(const common::options::Options<Core>& options,
                                                  const HunkSymbolTable& symbols,
                                                  const std::vector<Memory<Kind>>& memories) {
  const auto start = programStartSection(options._optProgramStart, symbols);
  const auto isStart = [&](const Memory<Kind>& memory) {
    return start && holdsSection(memory.m_sections, *start);
  };
  file::hunk::HunkInfo info;
  for (const bool startGroup : {true, false})
    for (const Memory<Kind>& memory : memories)
      if (isStart(memory) == startGroup)
        if (auto hunk = memoryHunk(memory))
          info.hunkInfoHunks.push_back(std::move(*hunk));
  return file::hunk::writeHunkFile(info);
}

} // namespace vornale::translator::linker
