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

namespace vornale::translator::target::nut {

// A placed address as one number: the load-relocation index in bits 28 and
// up, the bank in bits 24 to 27, the offset below; an absent index or bank
// contributes nothing. An unplaced address is a program error.
std::uint64_t packAddress(const Address& address);

// The assembler configuration of a run; only the core and the byte order of
// the options matter.
assembler::AsConfig<Reg> configNut(const NutOptions& options);

} // namespace vornale::translator::target::nut
