#pragma once
// The Nut processor's jumps, calls, returns and return-stack instructions.
// Each works on the state in place and ends with the carry cleared and the
// mode Safe, except a taken GOSUB, which leaves LastCall for the next
// instruction. GOLONG and GOSUB take two machine cycles, taken or not; the
// others one.
//
// The return stack is the state's list, most recent entry first. A push
// onto exactly four entries drops the oldest; a push onto a longer list
// (only a register write can make one) keeps every entry. A pop of an
// empty stack yields 0. Every push and every pop counts in the state's
// open calls, whatever the stack keeps.

#include "debugger/cpu/cpu.hpp"

namespace vornale::debugger::target::nut {

// Taken when the carry equals the instruction's condition. GO's target is
// the signed displacement from the GO word itself; GOLONG and GOSUB jump to
// an absolute address, and a taken GOSUB first pushes the address after
// its two words.
RunState executeControlFlow(const translator::target::nut::GO<std::uint16_t>& instr,
                            NutState& state);
RunState executeControlFlow(const translator::target::nut::GOLONG<std::uint16_t>& instr,
                            NutState& state);
RunState executeControlFlow(const translator::target::nut::GOSUB<std::uint16_t>& instr,
                            NutState& state);

// Returns to the address popped from the stack: always (RTN), when the
// carry equals the condition (RTNC), or when the previous instruction was a
// taken GOSUB (NOP and WMLDL, which otherwise do nothing).
RunState executeControlFlow(const translator::target::nut::RTN& instr, NutState& state);
RunState executeControlFlow(const translator::target::nut::RTNC& instr, NutState& state);
RunState executeControlFlow(const translator::target::nut::NOP& instr, NutState& state);
RunState executeControlFlow(const translator::target::nut::WMLDL& instr, NutState& state);

// Jumps to the address field of C (GOTOC), or to the first key held down:
// its code in the low 8 bits of the GOTOKEY word's own address, 0 with no
// key down (GOTOKEY).
RunState executeControlFlow(const translator::target::nut::GOTOC& instr, NutState& state);
RunState executeControlFlow(const translator::target::nut::GOTOKEY& instr, NutState& state);

// Pushes the address field of C (PUSH), pops into it (POP), or drops the
// most recent entry (SPOPND).
RunState executeControlFlow(const translator::target::nut::PUSH& instr, NutState& state);
RunState executeControlFlow(const translator::target::nut::POP& instr, NutState& state);
RunState executeControlFlow(const translator::target::nut::SPOPND& instr, NutState& state);

// The same calls, returns, computed jumps and stack instructions in a
// state under the return watch (see cpu_return_watch.hpp): a call and the
// stack's instructions tell the watch what the stack holds, and a return
// or computed jump with which the call's activation comes back yields
// HitStepPoint where it landed, and takes the watch off.
RunState executeWatchedControlFlow(const translator::target::nut::GOSUB<std::uint16_t>& instr,
                                   NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::RTN& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::RTNC& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::NOP& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::WMLDL& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::GOTOC& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::GOTOKEY& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::PUSH& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::POP& instr, NutState& state);
RunState executeWatchedControlFlow(const translator::target::nut::SPOPND& instr, NutState& state);

// The instructions that executeControlFlow executes, and those of them
// that the watch sees.
template <typename Instr>
concept ControlFlowInstruction = requires(const Instr& instr, NutState& state) {
  executeControlFlow(instr, state);
};
template <typename Instr>
concept WatchedInstruction = requires(const Instr& instr, NutState& state) {
  executeWatchedControlFlow(instr, state);
};

} // namespace vornale::debugger::target::nut
