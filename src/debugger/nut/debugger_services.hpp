#pragma once
// What the debugger asks the CPU about code without running it: the
// instruction at an address, where to stop when stepping over a call, and
// whether a control-flow instruction will transfer control. Each operation
// holds the core's state cell while it reads and puts the same state back,
// also when it fails; none changes the state.

#include "common/address.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {

// The instruction at the address, decoded from the words of the address's
// own bank (whatever bank is active; memory other than code reads as 0),
// and the address after it: same memory kind and bank, the number moved on
// by the words decoded without wrapping at 65536. A code address past the
// 16-bit code space is refused; nothing else is.
std::expected<std::pair<FullAddress, std::optional<DecodedInstr>>, std::string>
fetchInstructionNut(const Core& core, const FullAddress& address);

// Where to stop when stepping over the instruction at the low 16 bits of
// the address, decoded from the active banks: after a GOSUB that the carry
// takes, or after a relative call sequence, or at the target of a relative
// jump sequence; passed through `adjust`. Nothing for any other
// instruction, an untaken GOSUB among them.
std::optional<FullAddress>
stepOverCallNut(const std::function<FullAddress(const FullAddress&)>& adjust, const Core& core,
                const FullAddress& address);

// The calls open on the core (`openCalls`) and whether its
// return watch is on.
OpenCalls openCallsNut(const Core& core);

// Sets the core's return watch on the call its next instruction makes
// (`watchCallReturn`), or, with none, takes it off.
void watchReturnNut(const Core& core, const std::optional<WatchedCall>& call);

// Whether the instruction transfers control in the core's state: the
// conditional transfers and returns when their condition matches the carry,
// GOTOC, GOTOKEY and RTN always, the relative sequences when the carry is
// clear, a wrapped sequence as its shown instruction; nothing else.
bool branchWillTakeNut(const Core& core, const DecodedInstr& instruction);

// The return addresses the core's return stack holds, the most recent
// first, each in the bank its page has active.
std::vector<FullAddress> returnAddressesNut(const Core& core);

// The call that returns to the return address: a GOSUB (taken on either
// carry, plain or as the long call of a relative sequence) whose two words
// end before it, which pushes that address, or a relative call sequence
// whose three words end before it, its routine returning after them. With
// `from`, the words of `from`'s bank are decoded forward from it, and the
// call is the item that ends before the return address or, for the long
// call of a relative sequence, holds it as its third word; without, the
// words of the return address's bank two and three words before it, the
// addresses wrapping at 65536 as the processor's do. None for any other
// item there, and for an address that is no code address of the 16-bit
// code space.
std::optional<FullAddress> callReturningToNut(const Core& core, const FullAddress& returnAddress,
                                              const std::optional<FullAddress>& from);

// The code address in each bank that its page holds, the address's own
// first; the address alone on a page without banks and past the code space.
std::vector<FullAddress> addressInEachBankNut(const Core& core, const FullAddress& address);

} // namespace vornale::debugger::target::nut
