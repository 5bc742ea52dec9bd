#pragma once
// What the two text image writers (Intel HEX and S-records) share: the runs
// of bytes they write for the program memories, the check that every byte of
// them has an address the file can hold, and upper-case hexadecimal digits.
//
// A memory with a fill value is one run: its whole image from the first
// address of its range. Any other memory is a run per section, the section's
// own bytes at its address, in section order; a scatter placeholder stands for
// the sections of the memory it copies, each at the address of its copy (the
// placeholder's address plus the section's offset in the copied memory), so
// that the text file holds the bytes where the memory's image holds them.
// Runs are never sorted, merged or filled, and empty ones are left out.

#include "common/bytes.hpp"
#include "linker/core/data.hpp"
#include "linker/image/memory_image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

struct ImageRun {
  std::uint64_t address;
  std::string_view bytes;
  bool operator==(const ImageRun&) const = default;
};

// The runs of one memory, in the order they are written.
using MemoryRuns = std::vector<ImageRun>;

// The runs of the sections, with scatter placeholders expanded through
// `scatter`. A placeholder whose memory is missing there, or that leads
// back to a memory being expanded, is an internal error ("scatter reference
// cycle through memory 'M'").
MemoryRuns sectionRuns(const std::vector<Section>& sections, const ScatterMemories& scatter);

// The runs of each memory, in the order given; they view the bytes of the
// memories and of `scatter`, which must outlive them.
template <typename Kind>
std::vector<MemoryRuns> imageRuns(const std::vector<Memory<Kind>>& memories,
                                  const ScatterMemories& scatter) {
  std::vector<MemoryRuns> runs;
  runs.reserve(memories.size());
  for (const Memory<Kind>& memory : memories) {
    if (!memory.m_filler)
      runs.push_back(sectionRuns(memory.m_sections, scatter));
    else if (memory.m_contents.empty())
      runs.emplace_back();
    else
      runs.push_back({ImageRun{imageRange(memory).first, memory.m_contents}});
  }
  return runs;
}

// The first address, in writing order, of a byte of the runs that lies
// above `lastAddress`; nothing when every byte lies at or below it.
std::optional<std::uint64_t> firstAddressAbove(const std::vector<MemoryRuns>& runs,
                                               std::uint64_t lastAddress);

// "address 0x<hex> does not fit <format> output", and the same with "entry
// address": why a text image file cannot be written.
std::string addressDoesNotFit(std::string_view what, std::uint64_t address,
                              common::options::OutputFormat format);

// Appends the low `bytes` bytes of `value`, most significant first, each as
// two upper-case hexadecimal digits.
void appendHex(common::Bytes& out, std::uint64_t value, int bytes);

} // namespace vornale::translator::linker
