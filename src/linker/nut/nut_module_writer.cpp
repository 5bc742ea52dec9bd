/*
 * Holds the non-template helpers of the Nut writers: a guard against board support and the builder
 * of the ELF segment that carries the module.
 */
#include "linker/nut/nut_module_writer.hpp"

#include "common/exception.hpp"

namespace vornale::translator::linker {

void requireNoBoardSupport(const std::optional<BoardSupport>& boardSupport,
                           std::string_view writer) {
  if (boardSupport)
    common::internalError(std::string(writer) + ": a Nut link has no board support");
}

file::elf::Segment moduleImageSegment(const common::Bytes& moduleBytes, std::size_t memoryCount) {
  constexpr std::uint32_t firstProcessorSegment = 0x70000000;
  constexpr std::uint32_t readExecute = 5;
  constexpr std::uint32_t bytesPerMemory = 8192;
  // File size and memory size are independent: the first is the encoded length, the second counts
  // memories, so 3 bytes for 2 memories give 3 and 2 * 8192 = 16384.
  return file::elf::Segment{firstProcessorSegment,
                            0,
                            0,
                            0,
                            static_cast<std::uint32_t>(moduleBytes.size()),
                            static_cast<std::uint32_t>(bytesPerMemory * memoryCount),
                            readExecute,
                            0,
                            moduleBytes};
}

} // namespace vornale::translator::linker
