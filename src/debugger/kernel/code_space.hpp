#pragma once
// The processor's code space, as the target's address bits give it: a
// breakpoint at an address past it names no code word, and the address cut
// to the space would name another one, so it is refused at its creation
// and at its resolution after a load alike.

#include "common/address.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

// Why no breakpoint can be at the addresses: the first of them past the
// code space, with the space's range; none when all lie in it.
std::optional<std::string> codeSpaceRefusal(const DebuggerConfig& config,
                                            const std::vector<FullAddress>& addresses);

} // namespace vornale::debugger::kernel
