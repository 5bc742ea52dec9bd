#pragma once
// The Nut processor's register instructions: the field arithmetic and the
// tests that set the carry (cpu_registers.cpp), the copies and exchanges
// between registers (cpu_registers_transfer.cpp), and the clears, the
// arithmetic base, the rotation and the logic of C and A
// (cpu_registers_utility.cpp). Each works on the state in place and ends
// with its completion; each takes one machine cycle.
//
// A register operand outside those an instruction works on, or Field_NIL
// where digits are needed, is an internal error raised before the state
// changes.

#include "debugger/cpu/cpu.hpp"

namespace vornale::debugger::target::nut {

// Over the field, in decimal or (in hexadecimal mode) hexadecimal digits,
// with the carry (borrow) out of the field's highest digit; the mode
// becomes BugCY when the field reaches digit 13, Safe otherwise.
RunState executeRegister(const translator::target::nut::ADD& instr, NutState& state);
RunState executeRegister(const translator::target::nut::SUB& instr, NutState& state);
RunState executeRegister(const translator::target::nut::INC& instr, NutState& state);
RunState executeRegister(const translator::target::nut::DEC& instr, NutState& state);
// 0 - r: the ten's (sixteen's) complement.
RunState executeRegister(const translator::target::nut::NEG& instr, NutState& state);
// 0 - r - 1: the nine's (fifteen's) complement; the carry is always set.
RunState executeRegister(const translator::target::nut::COMPLEMENT& instr, NutState& state);

// The tests compare the field's digits as plain unsigned numbers, in either
// base, and leave the result in the carry.
RunState executeRegister(const translator::target::nut::IFLT& instr, NutState& state);
RunState executeRegister(const translator::target::nut::IFNE& instr, NutState& state);
RunState executeRegister(const translator::target::nut::IFNE0& instr, NutState& state);

// Clears the field; shifts it one digit towards its low (LSR) or high (LSL)
// end, a zero coming in.
RunState executeRegister(const translator::target::nut::CLR& instr, NutState& state);
RunState executeRegister(const translator::target::nut::LSR& instr, NutState& state);
RunState executeRegister(const translator::target::nut::LSL& instr, NutState& state);

// Copies (source first) and exchanges between the 56-bit registers over a
// field, between C and G at the pointer, between C and the low status byte,
// and between the 8-bit registers. With the pointer at 13 the transfers
// between C and G use C's digits 13 and 0, or after a pointer instruction
// that left BugPT only digit 13.
RunState executeRegister(const translator::target::nut::MOVE& instr, NutState& state);
RunState executeRegister(const translator::target::nut::SWAP& instr, NutState& state);

// Clears the low status byte (CLRST), or A, B and C (CLRABC); selects the
// arithmetic base.
RunState executeRegister(const translator::target::nut::CLRST& instr, NutState& state);
RunState executeRegister(const translator::target::nut::CLRABC& instr, NutState& state);
RunState executeRegister(const translator::target::nut::SETHEX& instr, NutState& state);
// Rotates C right by n mod 14 digits, so that 14 leaves it and 15 acts as 1.
RunState executeRegister(const translator::target::nut::RCR<std::uint16_t>& instr, NutState& state);
// C := C AND (OR) A. After an instruction that left BugCY the result's
// digit 0 also replaces digit 13 of both C and A.
RunState executeRegister(const translator::target::nut::AND& instr, NutState& state);
RunState executeRegister(const translator::target::nut::OR& instr, NutState& state);

// The instructions that executeRegister executes.
template <typename Instr>
concept RegisterInstruction = requires(const Instr& instr, NutState& state) {
  executeRegister(instr, state);
};

} // namespace vornale::debugger::target::nut
