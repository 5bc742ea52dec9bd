#pragma once
// The processor's code space, as the target's address bits give it, and
// the banks that its pages hold: a breakpoint at an address past the space,
// or in a bank that its page does not hold, names no code word (the address
// cut to the space, or taken in another bank, would name another one), so
// it is refused at its creation and at its resolution after a load alike.

#include "common/address.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"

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

// Why the address names no word of the core: the bank it names is not one
// that its page holds; none when it names none, or the target has no
// banks.
std::optional<std::string> bankAbsence(const target::Driver& driver, const target::Core& core,
                                       const FullAddress& address);

// Why no breakpoint can be at the addresses: the first of them whose bank
// its page does not hold, on the target's first core; none when there is
// no core.
std::optional<std::string> bankRefusal(const DebuggerConfig& config, const target::Driver& driver,
                                       const std::vector<FullAddress>& addresses);

} // namespace vornale::debugger::kernel
