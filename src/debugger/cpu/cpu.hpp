#pragma once
// The simulated Nut processor: its state (registers, pointers, modes, the
// return stack, the cycle counter and the calculator hardware it reaches),
// the processor's lifecycle (creation, start-up, reset), the word-select
// fields of its register instructions, and the instruction cycle that
// executes one instruction or a slice of them.
//
// A state is a value. The operations that advance it (a step, a slice, the
// start-up, a reset) change the state they are given in place, and write it
// only once every call that can fail has succeeded: a failing step leaves
// the state as it was. The RAM inside a state is shared storage: a copy of
// a state sees the RAM writes of the original.
//
// The assembler has a NutState of its own (translator::target::nut); the
// two are unrelated.

#include "common/enum.hpp"
#include "debugger/cpu/cpu_return_watch.hpp"
#include "debugger/cpu/decode.hpp"
#include "debugger/location.hpp"
#include "debugger/target/run_state.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "simulator/notification.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/ram.hpp"
#include "simulator/rom.hpp"
#include "simulator/util.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::target::nut {

using simulator::Word;

// What the last instruction left behind for the next one.
enum class CpuMode : std::uint8_t {
  Safe,     // the ordinary state
  LastCall, // the previous instruction was a taken GOSUB
  Off,      // the calculator is off or asleep
  BugPT,    // a pointer instruction left the active pointer at 13
  BugCY,    // an arithmetic instruction's field reached digit 13
  // A peripheral select came before: each word fetched goes to the selected
  // peripheral, up to and including the first one with bit 0 set.
  PeripheralWords,
};

} // namespace vornale::debugger::target::nut

template <> struct vornale::common::EnumInfo<vornale::debugger::target::nut::CpuMode> {
  static constexpr std::string_view typeName = "CpuMode";
  static constexpr std::array<std::string_view, 6> names = {"Safe",  "LastCall", "Off",
                                                            "BugPT", "BugCY",    "PeripheralWords"};
};

namespace vornale::debugger::target::nut {

// The return stack's depth: a push onto a full stack loses its oldest
// entry.
inline constexpr std::size_t returnStackDepth = 4;

// The 56-bit registers are held in 64-bit words whose bits 56 to 63 are
// zero, digit k in bits 4k to 4k+3.
struct NutState {
  std::uint16_t _pc = 0; // the next instruction word; changes wrap modulo 65536
  bool _carry = true;
  std::uint64_t _cycles = 0; // machine cycles executed so far
  CpuMode _cpuMode = CpuMode::Off;
  // Put to sleep by POWOFF: it executes nothing until a key, the timer or
  // a new run wakes it.
  bool _asleep = false;
  Word _a = 0;
  Word _b = 0;
  Word _c = 0;
  Word _m = 0;
  Word _n = 0;
  std::uint8_t _g = 0;
  std::uint8_t _t = 0;
  std::uint8_t _stl = 0; // status bits 0 to 7
  std::uint8_t _sth = 0; // status bits 8 to 13 in bits 0 to 5
  std::uint16_t _fi = 0; // flag-input lines, bit k = line k
  // The digit pointers. The instructions keep them between 0 and 13; the
  // debugger may store any 4-bit value.
  std::int64_t _p = 0;
  std::int64_t _q = 0;
  bool _p_active = true;
  bool _hexmode = true;
  // Most recent entry first, `returnStackDepth` entries deep.
  std::vector<std::uint16_t> _stack;
  simulator::ROM _mem;
  simulator::RAM _ram;
  simulator::Peripherals _pers;
  // The calls open beyond the entries the return stack holds: one more for
  // every push that lost the oldest entry, one less for every pop of an
  // empty stack (see openCalls).
  std::int64_t _callsBeyondStack = 0;
  // The debugger's watch on the return of a call (see watchCallReturn):
  // out of the state's line, so that the fields every instruction reads
  // keep their places and the state its size.
  return_watch_detail::WatchSlot _returnWatch;

  // Made, copied and destroyed in its .cpp, not in every source that uses it.
  NutState() noexcept;
  NutState(const NutState& other);
  NutState(NutState&& other) noexcept;
  NutState& operator=(const NutState& other);
  NutState& operator=(NutState&& other) noexcept;
  ~NutState();
};

// The calls open: the return stack's entries and the calls beyond them,
// one more for every address the stack takes (a call, a push) and one less
// for every one it gives (a return, a pop), also where its depth loses the
// oldest or an empty stack gives 0. Unbounded, it tells the activations of
// a recursive routine apart however deep the program goes, where the
// stack's entries alone cannot; only its changes mean anything (a register
// write of the stack counts as the entries it leaves), and no saved state
// keeps the calls beyond the stack.
inline std::int64_t openCalls(const NutState& state) {
  return static_cast<std::int64_t>(state._stack.size()) + state._callsBeyondStack;
}

// Whether the return watch is on: set, and not yet met.
inline bool watchingReturn(const NutState& state) { return static_cast<bool>(state._returnWatch); }

// ---------------------------------------------------------------------------
// Lifecycle

// The processor of a debugger run: off, at address 0, carry set, hexadecimal
// arithmetic, P active, an empty stack and ROM; the RAM layout that
// "extended-ram" selects; the given bus, refreshed for the (empty) ROM's
// plug-ins.
NutState newNutState(const translator::target::nut::NutOptions& options,
                     simulator::Peripherals peripherals);

// Brings the RAM layout and the bus up to the modules attached to the ROM
// (the extended memory and the timer chip they declare) and names the
// modules' hardware when there is any. Follows every change of the module
// set.
std::optional<simulator::Notification> refreshHardware(NutState& state);

// Prepares a state that is off or asleep for running again: brings the
// timer chip up to the cycle count and out of sleep, and on a fresh start
// at address 0 (mode Off, pc 0) sets the carry when the display is off and
// clears it when it is on. pc and the mode stay. Returns the location of
// pc. A failure of the timer chip's wake-up leaves the state unchanged.
Location cpuStartUp(NutState& state);

// Installs the action the timer chip runs when it wakes the calculator.
void setWake(std::function<void()> action, NutState& state);

// Whether the calculator is on: exactly while its display is on.
bool ison(const NutState& state);

// Switches the calculator off: pc 0, mode Off, display off; everything
// else stays. Returns the new display.
simulator::LCD resetCPU(NutState& state);

// "PC=0 CY=True CYCLES=0 C=... A=... B=... LCD=...": pc and the cycle
// count in decimal, C, A and B in 14 hexadecimal digits, and the display's
// text form. Never parenthesised.
void showsPrec(std::string& out, int prec, const NutState& state);

// ---------------------------------------------------------------------------
// Word-select fields

using translator::target::nut::Field;
using translator::target::nut::Reg;

// The digits lo to hi of a register that a field selects, as the constants
// that cut them out and put them back.
struct FieldData {
  // The bits of the selected digits, digits above 13 included.
  Word maskValue = 0;
  // 4 × lo, at most 64.
  std::uint8_t shift = 0;
  // The digit range; digits below 0 select nothing and digits above 16
  // hold nothing, so both ends are kept within 0 to 16 (hi < lo is empty).
  // Small, so that the record travels in two registers.
  std::int8_t lo = 0;
  std::int8_t hi = -1;

  // The word's field digits, in place.
  Word mask(Word w) const { return w & maskValue; }
  // The word with the field's digits and bits 56 to 63 cleared.
  Word unmask(Word w) const { return w & ~maskValue & 0x00FF'FFFF'FFFF'FFFF; }
  // Shifts by 4 × lo; a shift of 64 bits gives 0.
  Word offsetL(Word w) const { return shift >= 64 ? 0 : w << shift; }
  Word offsetR(Word w) const { return shift >= 64 ? 0 : w >> shift; }
  simulator::DigitRange fieldSpan() const { return {lo, hi}; }
};

namespace field_detail {

// The fields of the pointers the instructions leave, 0 to 13, and of every
// other 4-bit pointer value the debugger may store, worked out once.
inline constexpr std::size_t tabledPointers = 16;
inline constexpr std::size_t tabledFields = static_cast<std::size_t>(Field::Field_NIL);
struct FieldTable {
  // By field and active pointer; Field_PQ's entries are in `pq`.
  std::array<std::array<FieldData, tabledPointers>, tabledFields> byPointer;
  // Field_PQ by P and Q.
  std::array<std::array<FieldData, tabledPointers>, tabledPointers> pq;
};
extern const FieldTable fieldTable;

// The field worked out from the pointers, whatever their values.
FieldData computedFieldData(std::int64_t p, std::int64_t q, std::int64_t pt, Field field);

inline bool tabled(std::int64_t pointer) {
  return pointer >= 0 && pointer < static_cast<std::int64_t>(tabledPointers);
}

} // namespace field_detail

// The field's digits in the state (the pointer fields read P, Q and which
// is active). Field_NIL names no digits: an internal error.
[[gnu::always_inline]] inline FieldData fieldData(const NutState& state, Field field) {
  namespace d = field_detail;
  const std::int64_t pt = state._p_active ? state._p : state._q;
  if (field == Field::Field_PQ) {
    if (d::tabled(state._p) && d::tabled(state._q)) [[likely]]
      return d::fieldTable
          .pq[static_cast<std::size_t>(state._p)][static_cast<std::size_t>(state._q)];
  } else if (field != Field::Field_NIL && d::tabled(pt)) [[likely]] {
    return d::fieldTable.byPointer[static_cast<std::size_t>(field)][static_cast<std::size_t>(pt)];
  }
  return d::computedFieldData(state._p, state._q, pt, field);
}

// The 16-bit address in C's ADR field, digits 3 to 6.
std::uint16_t addressField(const NutState& state);

// The 56-bit register: A, B, C, M or N; any other is an internal error.
[[noreturn]] void notARegister(std::string_view selector, Reg r);
namespace register_detail {
// The 56-bit registers in the order of their selectors, Reg_A first.
inline constexpr std::array<Word NutState::*, 5> wordRegisters = {
    &NutState::_a, &NutState::_b, &NutState::_c, &NutState::_m, &NutState::_n};
} // namespace register_detail
[[gnu::always_inline]] inline Word& rl(Reg r, NutState& state) {
  const auto index = static_cast<std::size_t>(r);
  if (index >= register_detail::wordRegisters.size()) [[unlikely]]
    notARegister("rl", r);
  return state.*register_detail::wordRegisters[index];
}
[[gnu::always_inline]] inline Word rl(Reg r, const NutState& state) {
  return rl(r, const_cast<NutState&>(state));
}

// The 8-bit register: G, ST (the low status byte) or T; any other is an
// internal error.
std::uint8_t& rl8(Reg r, NutState& state);
std::uint8_t rl8(Reg r, const NutState& state);

// ---------------------------------------------------------------------------
// The instruction cycle

// How the target stands after a step, and the location of the new pc with
// the bank active there.
struct StepResult {
  RunState runState;
  Location location;
};

// Fetches, decodes and executes the instruction at pc. The step yields
// Running, HitBreakpoint (BREAK) or Sleeping (POWOFF with no key waiting).
// After a peripheral select each word up to the one that ends the sequence
// is a step of its own (mode PeripheralWords).
StepResult singleStep(NutState& state);

// Executes a decoded instruction as the step at pc, with singleStep's
// handlers; a peripheral select with its words is one step. An instruction without an effect of its
// own here is an internal error that leaves the state unchanged: among them the peripherals' own
// instructions and the assembler's items, which the decoder never yields
// as the item to execute.
StepResult executeInstruction(const DecodedInstr& instr, NutState& state);

// Runs up to `count` steps and stops after the first one that does not
// leave the target Running; the result of the last step run. A count of 0
// runs nothing and gives Running at the current location.
StepResult multiStep(std::uint64_t count, NutState& state);

// The debugger's address of a 16-bit code address: code memory, with the
// active bank of a banked page.
FullAddress codeFullAddress(std::uint16_t address, const NutState& state);

// The location of the state's pc, at its code address.
Location stateLocation(const NutState& state);

// The instruction handlers return the run state alone: the location is a
// function of the new state, worked out once a step or a slice ends, so a
// slice builds one location and not one per instruction.

// The completion of an instruction with the carry set to `carry`: pc and
// the cycle count advance by 1, the mode becomes Safe.
inline RunState completeWithCarry(NutState& state, bool carry) {
  ++state._pc;
  ++state._cycles;
  state._carry = carry;
  state._cpuMode = CpuMode::Safe;
  return RunStateKind::Running;
}

// The completion of an ordinary instruction on its new state: the same
// with the carry cleared.
inline RunState completeOrdinary(NutState& state) { return completeWithCarry(state, false); }

// The completion of an instruction that sets pc itself: pc becomes `pc`,
// the cycle count grows by `cycles`, the carry is cleared and the mode
// becomes `mode`.
inline RunState completeAt(NutState& state, std::uint16_t pc, std::uint64_t cycles,
                           CpuMode mode = CpuMode::Safe) {
  state._pc = pc;
  state._cycles += cycles;
  state._carry = false;
  state._cpuMode = mode;
  return RunStateKind::Running;
}

} // namespace vornale::debugger::target::nut
