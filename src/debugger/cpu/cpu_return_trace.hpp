#pragma once
// The return address followed as data while a call is watched (see
// cpu_return_watch.hpp): the register instructions of a state whose
// registers carry tags, each executed as the step at pc and its tags moved
// as its data moves. A copy, an exchange, a rotation or a shift moves the
// tags with the digits; arithmetic keeps the tags of the addresses it
// counts from in the field, and the tags of words read through them where
// both operands carry them (a word read after the call and added to an
// address of the callee's own is the callee's); a negation, a clear, a
// constant (LDI, LC), the keyboard, the status bits and G put digits of no
// tag in place; a CXISA through an address whose three low digits carry
// tags reads a word of the callers' (ReadThrough); the data registers
// keep the tags of what is written to them, the peripherals none.

#include "debugger/cpu/cpu.hpp"

#include <cstdint>

namespace vornale::debugger::target::nut {

namespace isa = translator::target::nut;

RunState executeTraced(const isa::ADD& instr, NutState& state);
RunState executeTraced(const isa::SUB& instr, NutState& state);
RunState executeTraced(const isa::NEG& instr, NutState& state);
RunState executeTraced(const isa::COMPLEMENT& instr, NutState& state);
RunState executeTraced(const isa::CLR& instr, NutState& state);
RunState executeTraced(const isa::LSR& instr, NutState& state);
RunState executeTraced(const isa::LSL& instr, NutState& state);
RunState executeTraced(const isa::MOVE& instr, NutState& state);
RunState executeTraced(const isa::SWAP& instr, NutState& state);
RunState executeTraced(const isa::CLRABC& instr, NutState& state);
RunState executeTraced(const isa::RCR<std::uint16_t>& instr, NutState& state);
RunState executeTraced(const isa::AND& instr, NutState& state);
RunState executeTraced(const isa::OR& instr, NutState& state);
RunState executeTraced(const isa::LDI<std::uint16_t>& instr, NutState& state);
RunState executeTraced(const isa::LC<std::uint16_t>& instr, NutState& state);
RunState executeTraced(const isa::CKEY& instr, NutState& state);
RunState executeTraced(const isa::CXISA& instr, NutState& state);
RunState executeTraced(const isa::READ<std::uint16_t>& instr, NutState& state);
RunState executeTraced(const isa::READDATA& instr, NutState& state);
RunState executeTraced(const isa::WRITE<std::uint16_t>& instr, NutState& state);
RunState executeTraced(const isa::WRITEDATA& instr, NutState& state);

// The instructions that move tags.
template <typename Instr>
concept TracedInstruction = requires(const Instr& instr, NutState& state) {
  executeTraced(instr, state);
};

// Where C's address field came from.
AddressTrace addressTraceOfC(const NutState& state);

} // namespace vornale::debugger::target::nut
