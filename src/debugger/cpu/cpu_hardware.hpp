#pragma once
// The Nut instructions that work on the digit pointers, the status bits,
// the flag lines and the small constants, and those that reach the
// hardware around the processor: RAM and peripheral selection and
// transfers, the keyboard, the display, ROM reads and bank switches, the
// power-off and the breakpoint opcode.
//
// Each handler executes its instruction as the step at pc, in place, and
// writes the state only once every call that can fail has succeeded. The
// step's dispatch reaches them through `executeHardware`.

#include "debugger/cpu/cpu.hpp"

#include <concepts>
#include <cstdint>

namespace vornale::debugger::target::nut {

// The instruction vocabulary, with the decoder's 16-bit operands.
namespace isa = translator::target::nut;
using Operand = std::uint16_t;

// ---------------------------------------------------------------------------
// Pointers, status bits, flag lines and constants

RunState executeHardware(const isa::PT<Operand>& instr, NutState& state);
RunState executeHardware(const isa::PTEQ<Operand>& instr, NutState& state);
RunState executeHardware(const isa::LC<Operand>& instr, NutState& state);
RunState executeHardware(const isa::FI<Operand>& instr, NutState& state);
RunState executeHardware(const isa::SLCTP& instr, NutState& state);
RunState executeHardware(const isa::SLCTQ& instr, NutState& state);
RunState executeHardware(const isa::LDI<Operand>& instr, NutState& state);
RunState executeHardware(const isa::DECPT& instr, NutState& state);
RunState executeHardware(const isa::INCPT& instr, NutState& state);
RunState executeHardware(const isa::PQEQ& instr, NutState& state);
RunState executeHardware(const isa::CLRF<Operand>& instr, NutState& state);
RunState executeHardware(const isa::SETF<Operand>& instr, NutState& state);
RunState executeHardware(const isa::FSET<Operand>& instr, NutState& state);

// ---------------------------------------------------------------------------
// RAM, peripherals, keyboard, display, ROM, power and the breakpoint

RunState executeHardware(const isa::SELP<Operand, Never, Never>& instr, NutState& state);
// The peripheral select as the processor fetches it, one word at a time:
// the select leaves the mode PeripheralWords, and each word fetched in it
// goes to the peripheral (the simulated ones take no such words) and takes
// a cycle; the first with bit 0 set ends the mode. A select with no ending
// word so runs through the words after it one by one, at the cost of any
// instruction.
RunState executePeripheralSelect(NutState& state);
RunState executePeripheralWord(std::uint16_t word, NutState& state);
RunState executeHardware(const isa::RAMSLCT& instr, NutState& state);
RunState executeHardware(const isa::PRPHSLCT& instr, NutState& state);
RunState executeHardware(const isa::READ<Operand>& instr, NutState& state);
RunState executeHardware(const isa::READDATA& instr, NutState& state);
RunState executeHardware(const isa::WRITE<Operand>& instr, NutState& state);
RunState executeHardware(const isa::WRITEDATA& instr, NutState& state);
RunState executeHardware(const isa::CHKKB& instr, NutState& state);
RunState executeHardware(const isa::CKEY& instr, NutState& state);
RunState executeHardware(const isa::RSTKB& instr, NutState& state);
RunState executeHardware(const isa::DISOFF& instr, NutState& state);
RunState executeHardware(const isa::DISTOG& instr, NutState& state);
RunState executeHardware(const isa::CXISA& instr, NutState& state);
RunState executeHardware(const isa::ENROM& instr, NutState& state);
RunState executeHardware(const isa::LLD& instr, NutState& state);
RunState executeHardware(const isa::POWOFF& instr, NutState& state);
RunState executeHardware(const isa::BREAK& instr, NutState& state);

// The instructions above: the dispatch hands them to executeHardware.
template <typename I>
concept HardwareInstruction = requires(const I& instr, NutState& state) {
  { executeHardware(instr, state) } -> std::same_as<RunState>;
};

} // namespace vornale::debugger::target::nut
