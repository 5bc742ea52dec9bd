#pragma once
// The five values every output writer of a link receives: the
// architecture, the run's termination functions, the cross reference, the
// board support that tree shaking chose and the link result. The driver
// derives two of them itself, each at most once and only when a writer
// first asks: the link result, whose memory list begins with the memories
// at the program entry point when the output is an Amiga hunk file (a hunk
// program starts in its first hunk), and the cross reference over that
// memory list.
//
// The link result is placement's record; what is read here of it: its
// placed memories `finalMemories` and its final symbol table
// `outputSymbols`.

#include "common/clang/arch.hpp"
#include "common/lazy.hpp"
#include "common/options/record.hpp"
#include "common/top_level.hpp"
#include "file/elf/execution_write.hpp"
#include "linker/core/data.hpp"
#include "linker/output/cross_reference.hpp"
#include "linker/shake/reachability_walk.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

template <typename Kind, typename Result> struct WriterInputs {
  translator::clang::Arch architecture;
  const common::TerminationSupport& termination;
  common::Lazy<XRef<Kind>> crossReference;
  // The third component of tree shaking.
  const std::optional<BoardSupport>& boardSupport;
  common::Lazy<Result> linkResult;
};

// The fatal error "program entry point needs to be at the first address in
// its memory 'NAME'".
[[noreturn]] void entryPointError(const std::string& memoryName);

// The memories that begin at the entry address, then the others, each part
// in the given order; without an entry address the list is unchanged. An
// entry address past the first address of a memory's range and not past its
// last is the entry point error for that memory.
template <typename Kind>
std::vector<Memory<Kind>> entryMemoriesFirst(std::optional<std::uint64_t> entry,
                                             const std::vector<Memory<Kind>>& memories) {
  std::vector<Memory<Kind>> front;
  std::vector<Memory<Kind>> rest;
  for (const Memory<Kind>& memory : memories) {
    if (entry && memory.m_range) {
      const auto [first, last] = *memory.m_range;
      if (*entry == first) {
        front.push_back(memory);
        continue;
      }
      if (*entry > first && *entry <= last)
        entryPointError(memoryName(memory));
    }
    rest.push_back(memory);
  }
  front.insert(front.end(), rest.begin(), rest.end());
  return front;
}

// The link result as the writers receive it: for hunk output its memories
// reordered by the address of the program start symbol, otherwise as it is.
template <typename Core, typename Result>
Result entryMemoryFirst(const common::options::Options<Core>& options, Result result) {
  if (options._optOutputFormat != common::options::OutputFormat::Hunk)
    return result;
  result.finalMemories = entryMemoriesFirst(
      file::elf::programStartAddress(options._optProgramStart, result.outputSymbols),
      result.finalMemories);
  return result;
}

// The writer inputs of a link, the derived ones not yet computed.
template <typename Kind, typename Core, typename Result>
WriterInputs<Kind, Result> writerInputs(const common::options::Options<Core>& options,
                                        translator::clang::Arch architecture,
                                        const common::TerminationSupport& termination,
                                        const TreeShakeSelection& shaken, Result result) {
  common::Lazy<Result> linkResult(
      [options, result = std::move(result)] { return entryMemoryFirst(options, result); });
  common::Lazy<XRef<Kind>> xref([&shaken, linkResult] {
    return crossReference<Kind>(shaken.objects, shaken.attributeChoices,
                                linkResult.get().finalMemories);
  });
  return {architecture, termination, std::move(xref), shaken.boardSupport, std::move(linkResult)};
}

} // namespace vornale::translator::linker
