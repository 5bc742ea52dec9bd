#pragma once
// The Nut target as the generic assembler sees it: 10-bit code words and
// data units kept in 16-bit units, big-endian unless the options say
// otherwise, 16-bit addresses of one word each, the Nut relocation kinds,
// and the Nut's packing of placed addresses.

#include "object/address.hpp"
#include "object/assembler/as_config.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace vornale::translator::target::nut {

// A placed address as the executable's 32-bit number (packLinkAddress of
// its load-relocation index, bank and offset; an absent index or bank is
// 0), or, naming the memory, which field the number cannot hold. An
// unplaced address is a program error.
std::expected<std::uint64_t, std::string> packAddress(const Address& address);

// The assembler configuration of a run; only the core and the byte order of
// the options matter.
assembler::AsConfig<Reg> configNut(const NutOptions& options);

} // namespace vornale::translator::target::nut
