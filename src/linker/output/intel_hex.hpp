#pragma once
// The Intel HEX writer: the program memories as an Intel HEX file with 32-bit
// linear addressing. Each run of bytes (see text_image.hpp) is cut into data
// records of at most 32 bytes that begin at the run's own address and end at
// every 64 KiB boundary; an Extended Linear Address record announces the
// upper 16 bits before the first record of each memory and whenever they
// change. A Start Linear Address record carries the entry address, and the
// end-of-file record closes the file. Records are upper-case hexadecimal,
// each ended by a line feed.

#include "common/bytes.hpp"
#include "linker/core/data.hpp"
#include "linker/image/memory_image.hpp"
#include "linker/output/text_image.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The text of the file; or, before any of it is made, the error that a byte
// or the entry lies at 2^32 or above, which the format cannot express
// ("address 0x100000000 does not fit intel-hex output", "entry address ...").
std::expected<common::Bytes, std::string>
dumpIntelHexProgram(const std::vector<MemoryRuns>& memories, std::optional<std::uint64_t> entry);

// The runs and the entry with their addresses in bytes: a target whose
// address unit is `unitBytes` bytes wide puts the unit at address a at byte
// address a x unitBytes (as for the 14-bit PICs), so that adjacent memories
// stay apart in the file. An address whose byte address passes 2^64 becomes
// the greatest one, which no file can hold.
std::vector<MemoryRuns> byteAddressed(std::vector<MemoryRuns> memories, std::uint64_t unitBytes);
std::optional<std::uint64_t> byteAddress(std::optional<std::uint64_t> address,
                                         std::uint64_t unitBytes);

// The memories in the order given, with scatter placeholders expanded
// through `scatter`, their addresses in bytes.
template <typename Kind>
std::expected<common::Bytes, std::string>
dumpIntelHexProgram(const std::vector<Memory<Kind>>& memories, const ScatterMemories& scatter,
                    std::optional<std::uint64_t> entry, std::uint64_t unitBytes) {
  return dumpIntelHexProgram(byteAddressed(imageRuns(memories, scatter), unitBytes),
                             byteAddress(entry, unitBytes));
}

} // namespace vornale::translator::linker
