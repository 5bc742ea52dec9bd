#pragma once
// Disassembly of an address range through the target driver: each step's
// address, the symbol that starts there and the items the driver decodes in
// the style that the line table (or else the target) gives the address; and
// the text of one decoded instruction.

#include "debugger/address.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::disassembler {

// The symbol reference the driver names operand addresses with: the nearest
// symbol at or below the address when it is close enough (under 256 units in
// code, under 16 elsewhere); failing any, for an unbanked address whose
// signed value lies outside -16..16, the absolute symbol of that value.
// Nothing without debug information (null).
std::optional<std::pair<common::Symbol, std::uint64_t>>
symbolForAddress(const ProgramDebugInfo* debugInfo, const FullAddress& address);

// The style the driver decodes the address in: the line table's where it has
// an entry with an attribute, the target's otherwise.
DisassembleStyle styleForAddress(const std::function<DisassembleStyle(const FullAddress&)>& target,
                                 const ProgramDebugInfo* debugInfo, const FullAddress& address);

// The lines from start through end, one per driver step: a step that starts
// at or before the end is decoded whole. The target's style function is
// obtained once, also for an empty range (end below start). The walk stops
// when a step does not move past the address it was given.
std::vector<DisassemblerEntry> disassembleRange(const target::DebuggerConfig& config,
                                                const target::Driver& driver,
                                                const target::Core& core,
                                                const ProgramDebugInfo* debugInfo,
                                                const FullAddress& start, const FullAddress& end);

// One decoded instruction as text: the mnemonic alone without operands,
// otherwise in the Nut's instruction layout (which pads an empty list too).
std::string formatInstr(std::string_view mnemonic,
                        const std::optional<std::vector<std::string>>& operands);

} // namespace vornale::debugger::kernel::disassembler
