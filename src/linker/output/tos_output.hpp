#pragma once
// The Atari TOS program file (the GEMDOS executable format) of a link: a
// 28-byte big-endian header, the text part, the data part and, when the
// program needs relocation at load time, the GEMDOS relocation table. The
// image is the text memories' relocated contents followed by the data
// memories', each group in address order; a position is a byte offset into
// it, and every relocated field is a 32-bit big-endian longword to which the
// loader adds the program's load address. Placement has left each memory's
// contents and load-time relocations for this format under `TOS`.

#include "common/bytes.hpp"
#include "linker/core/data.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// What the writer reads of a memory.
struct TOSMemory {
  std::string name;
  std::vector<SectionType> kinds;
  AddressRange range;
  struct Output {
    Bytes contents;
    // (offset in the contents, name of the memory whose start is added).
    std::vector<std::pair<std::uint64_t, std::string>> relocations;
  };
  // The memory's entry under `TOS`, if placement made one.
  std::optional<Output> output;
};

// The file for the memories in the order the link holds them. A relocated
// field that does not lie wholly inside the image is an error text, found
// before any byte is produced. Relocation positions that do not rise
// ("GEMDOS bad relocation order: [16,16]"), a text or data memory without
// relocated contents and a relocation into no memory of the link are
// internal errors.
std::expected<Bytes, std::string> dumpTOSMemories(std::vector<TOSMemory> memories);

template <typename Kind>
std::expected<Bytes, std::string> dumpTOSProgram(const std::vector<Memory<Kind>>& memories) {
  std::vector<TOSMemory> views;
  views.reserve(memories.size());
  for (const Memory<Kind>& memory : memories) {
    if (!memory.m_range)
      common::internalError("TOS output: memory '" + memoryName(memory) + "' has no address range");
    TOSMemory view{memoryName(memory), memory.m_placementKey.kinds, *memory.m_range, std::nullopt};
    if (const auto entry = memory.m_relocOutput.find(OutputFormat::TOS);
        entry != memory.m_relocOutput.end()) {
      view.output.emplace().contents = entry->second.relocContents;
      for (const LoadReloc<Kind>& reloc : entry->second.loadTimeRelocs)
        view.output->relocations.emplace_back(reloc.loadRelocOffset, reloc.loadRelocIndex);
    }
    views.push_back(std::move(view));
  }
  return dumpTOSMemories(std::move(views));
}

// The GEMDOS relocation table of rising positions: the first position as a
// longword, then each distance from the one before (a byte below 256, else
// the byte 1 for an advance of 254 and the rest), then the byte 0.
Bytes gemdosRelocationTable(const std::vector<std::uint64_t>& positions);

} // namespace vornale::translator::linker
