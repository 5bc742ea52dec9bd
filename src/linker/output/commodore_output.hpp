#pragma once
// The Commodore program file (PRG) of one memory: the 16-bit load address,
// low byte first, then the memory's placed contents. The load address is
// `--load-address`, else the board's load address, else the program's root
// address.

#include "common/bytes.hpp"
#include "common/options/record.hpp"
#include "linker/core/data.hpp"
#include "linker/output/raw_output.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The load address from the three sources in their order of precedence.
std::optional<std::uint64_t> commodoreLoadAddress(std::optional<std::uint64_t> option,
                                                  const std::optional<BoardSupport>& board,
                                                  std::optional<std::uint64_t> root);

// The file's bytes. No load address at all is the fatal error "Cannot write
// PRG output, no entry point"; one above 16 bits is the error text "load
// address 0x12345 does not fit prg output", since a cut address would load
// the program elsewhere.
std::expected<Bytes, std::string> commodoreProgram(std::optional<std::uint64_t> loadAddress,
                                                   const Bytes& contents);

template <typename Core, typename Kind>
std::expected<Bytes, std::string>
dumpCommodoreProgram(const common::options::Options<Core>& options,
                     const std::optional<BoardSupport>& board,
                     const std::vector<Memory<Kind>>& memories, std::optional<std::uint64_t> root) {
  requireOneMemory(memories.size(), "dumpCommodoreProgram");
  return commodoreProgram(commodoreLoadAddress(options._optLoadAddress, board, root),
                          memories.front().m_contents);
}

} // namespace vornale::translator::linker
