#pragma once
// The raw image of a memory: the bytes of its placed contents and nothing
// else, no header, address or padding. Also the check, shared with the
// Commodore program writer, that such a writer is handed exactly one memory.

#include "common/bytes.hpp"
#include "linker/core/data.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

// The single-memory writers are only ever given one memory by the output
// dispatch; any other count is an internal error naming `writer`.
void requireOneMemory(std::size_t count, std::string_view writer);

template <typename Kind> Bytes dumpRawProgram(const std::vector<Memory<Kind>>& memories) {
  requireOneMemory(memories.size(), "dumpRawProgram");
  return memories.front().m_contents;
}

} // namespace vornale::translator::linker
