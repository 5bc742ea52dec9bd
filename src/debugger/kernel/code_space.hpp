#pragma once
// The processor's code space, as the target's address bits give it: a
// breakpoint at an address past it names no code word, and the address cut
// to the space would name another one, so it is refused at its creation
// and at its resolution after a load alike.

#include "common/address.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

// The last address of the code space; none when the target's address
// bits give no space narrower than 64 bits.
std::optional<std::uint64_t> lastCodeAddress(const DebuggerConfig& config);

// Why no breakpoint can be at the addresses: the first of them past the
// code space, with the space's range; none when all lie in it.
std::optional<std::string> codeSpaceRefusal(const DebuggerConfig& config,
                                            const std::vector<FullAddress>& addresses);

} // namespace vornale::debugger::kernel
