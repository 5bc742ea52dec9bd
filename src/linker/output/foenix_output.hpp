#pragma once
// The Foenix PGZ program file of a link: a signature byte, then one segment
// per memory (load address, length, bytes), then, when the program has an
// entry address, a start segment (the entry address and a length of 0).
// Every field is little-endian and 3 bytes wide ("Z") or 4 bytes wide ("z"),
// by the target's architecture, address size and system.

#include "common/bytes.hpp"
#include "common/clang/arch.hpp"
#include "common/options/record.hpp"
#include "linker/core/data.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// One segment: the memory's load address and its placed contents.
struct PGZSegment {
  std::uint64_t address;
  const Bytes* contents;
};

// The file of the segments in the order given. A target with no PGZ form is
// an internal error. A load address, length or entry address too wide for the
// fields is an error text ("address 0x1000010 does not fit pgz output"),
// found before any byte is produced.
std::expected<Bytes, std::string> dumpFoenixSegments(Target target, clang::Arch arch,
                                                     int addressSize,
                                                     const std::vector<PGZSegment>& segments,
                                                     std::optional<std::uint64_t> entry);

template <typename Core, typename Kind>
std::expected<Bytes, std::string>
dumpFoenixProgram(const common::options::Options<Core>& options, clang::Arch arch, int addressSize,
                  const std::vector<Memory<Kind>>& memories, std::optional<std::uint64_t> entry) {
  std::vector<PGZSegment> segments;
  segments.reserve(memories.size());
  for (const Memory<Kind>& memory : memories) {
    if (!memory.m_range)
      common::internalError("PGZ output: memory '" + memoryName(memory) + "' has no address range");
    segments.push_back({memory.m_range->first, &memory.m_contents});
  }
  return dumpFoenixSegments(options._optTarget, arch, addressSize, segments, entry);
}

} // namespace vornale::translator::linker
