#pragma once
// The debugger's reach into a core's memory: code and data words read and
// written, soft-breakpoint words planted in the ROM and put back, and a
// snapshot of which pages have banks. Each operation holds the core's state
// cell for its whole run and puts a state back before it returns, also
// when it fails, so that it sees one consistent state and never leaves the
// cell empty.

#include "common/address.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "simulator/rom.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {

// The most words one read may ask for: the whole 16-bit code space.
inline constexpr std::int64_t maxReadWords = 65536;

// The last address of the 16-bit code space.
inline constexpr std::uint64_t lastCodeAddress = 0xFFFF;

// Whether the address is a code address of the 16-bit code space.
bool inCodeSpace(const FullAddress& address);

// The refusal of an address that no memory holds, as GDB words it:
// "cannot access memory at address 0x5000".
std::string cannotAccessMemory(const FullAddress& address);

// `count` consecutive words from the address on: for code, ROM words of the
// address's bank on each page that holds that bank and, on the pages before
// and after, the words as those pages hold them; RAM registers for data. A
// count of 0 or less reads nothing; a count above maxReadWords is refused
// before the state is taken. A read that reaches an address past the code
// space or a data address that the RAM's layout does not hold reads nothing
// and names the first such address; one in a bank that none of its pages
// holds reads nothing and names its start.
std::expected<std::vector<UBaseVal>, std::string>
readMemoryNut(const Core& core, const FullAddress& address, std::int64_t count);

// Stores the values into consecutive data registers from the address on;
// refused, with nothing stored, when one of them is not in the RAM's
// layout. Code memory refuses every write, an empty one too; soft
// breakpoints have operations of their own.
std::expected<void, std::string> writeMemoryNut(const Core& core, const FullAddress& address,
                                                const std::vector<UBaseVal>& values);

// Stores the words into the ROM and yields the words they replaced (for
// the addresses that hold a ROM word), ready for resetBreakpointsNut.
AddressWords setBreakpointsNut(const Core& core, const AddressWords& requests);

// Stores each word back at its address.
void resetBreakpointsNut(const Core& core, const AddressWords& requests);

// Why the code address names a bank that its page does not hold, as the
// ROM stands now: "page 9 has banks 1 and 2", "page 0 has no banks" (bank
// 1 is a page's only bank when it has none). None for an address without
// a bank, one past the code space (refused as such) and a data address.
std::optional<std::string> romBankAbsence(const simulator::ROM& rom, const FullAddress& address);
// The same on the core's ROM.
std::optional<std::string> bankAbsenceNut(const Core& core, const FullAddress& address);

// Whether each page has banks, as the ROM stands now: the function answers
// bank 1 for an address on a page with banks, whatever bank is active or
// the address names, and no bank on a page without banks or past the last
// page. It holds no cell and does not see later changes of the ROM.
BankAtAddress defaultBankAtAddress(const Core& core);
// The same for a ROM that the caller holds, for one who holds the core's
// cell already.
BankAtAddress romBankAtAddress(const simulator::ROM& rom);

} // namespace vornale::debugger::target::nut
