#pragma once
// The listing of the calculator's ROM: one line at an address in a display
// style (instructions, characters, constants, function address table
// entries, user-code program steps), and the default style of every
// address, read from the layout of the plug-in pages: their function
// address tables, the names of their machine-code functions and their
// user-code programs.

#include "common/address.hpp"
#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "object/nut/instruction.hpp"
#include "simulator/rom.hpp"
#include "translator/target/nut/operand_module.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {

using kernel::disassembler::DisassembleStyle;

// The text of a target address: the symbol when one starts exactly there,
// else the address's console text.
std::string addressText(const SymbolLookup& lookup, const FullAddress& address);

// The target of a relative jump from `line` with a 7-bit two's-complement
// displacement, in the line's memory kind and bank.
FullAddress jumpTarget(const FullAddress& line, std::uint64_t displacement);

// The code address that an absolute operand (a call, a jump or a constant
// address) of the instruction at `line` names: within the line's page in
// the line's bank, as the processor runs it; on another page in the bank
// that page has active (no bank on a page without banks).
FullAddress operandTarget(const simulator::ROM& rom, const FullAddress& line, std::uint16_t value);

// The address `next` after a step from `from`, named as its page names its
// words: on the same page as it is; on another page in its bank where that
// page holds it, else in bank 1 on a page with banks and in none on a page
// without.
FullAddress pageNamed(const simulator::ROM& rom, const FullAddress& from, FullAddress next);

// One listing line at `start` in the style, and where the next line
// starts (named as pageNamed names it), from the ROM of the state. Data2, Data3, Data4 and Data8
// fail with "disassembly style not supported by the Nut target: STYLE".
std::pair<FullAddress, std::vector<DisassemblyLine>>
disassembleRom(const translator::target::nut::OperandModule& mnemonics, const simulator::ROM& rom,
               const SymbolLookup& lookup, DisassembleStyle style, const FullAddress& start);

// disassembleRom on the core's state, held for the read and put back
// unchanged; the run's options choose the mnemonic set.
template <typename Options>
std::pair<FullAddress, std::vector<DisassemblyLine>>
disassembleNut(const Options& options, const Core& core, const SymbolLookup& lookup,
               DisassembleStyle style, const FullAddress& start) {
  return core.coreStateVar->with([&](const NutState& state) {
    return disassembleRom(translator::target::nut::getOperandModule(options), state._mem, lookup,
                          style, start);
  });
}

// The default styles of the pages, by (bank, page), then by address.
using StyleMap =
    std::map<std::pair<std::int64_t, std::uint16_t>, std::map<FullAddress, DisassembleStyle>>;

// The styles of every page the ROM holds.
StyleMap romStyleMap(const simulator::ROM& rom);

// The style of the address in the map (bank 1 for an address without a
// bank); DisassembleInstr where the map says nothing.
DisassembleStyle styleAt(const StyleMap& styles, const FullAddress& address);

// The style function of the ROM of the one core in the table, its pages
// taken while the core's state is held; each page's styles are worked out
// when the function is first asked for an address of it, as romStyleMap
// gives them. Any other number of cores is an internal error.
std::function<DisassembleStyle(const FullAddress&)> disassembleStyleNut(const Cores& cores);

} // namespace vornale::debugger::target::nut
