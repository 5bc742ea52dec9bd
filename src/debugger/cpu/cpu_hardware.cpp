#include "debugger/cpu/cpu_hardware.hpp"

#include "simulator/lcd.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/ram.hpp"
#include "simulator/rom.hpp"

#include <optional>
#include <utility>

namespace vornale::debugger::target::nut {

namespace {

using translator::target::nut::Field;

// The device side of the data transfers: the register numbers that the
// whole-register transfers hand the selected device.
constexpr std::uint16_t readDataRegister = 0;
constexpr std::uint16_t writeDataRegister = 16;

// A read from the bus: the RAM value ORed with the selected device's. The
// RAM access is worked out first, so that a failing read (a register above
// 15, a device's own failure) leaves the state as it was.
void readBus(NutState& state, std::uint16_t ramRegister, std::uint16_t deviceRegister) {
  const simulator::RamAccess access = simulator::ramAccess("readRAM", ramRegister, state._ram);
  const Word value =
      simulator::readSelectedDevice(state._pers, state._cycles, deviceRegister) | access.value;
  state._c = value;
  state._ram.daddValue = access.selected;
}

// A write to the bus: the selected device takes it before the RAM (whose
// cells are shared storage) is written, and both once the RAM access is
// known to work.
void writeBus(NutState& state, std::uint16_t ramRegister, std::uint16_t deviceRegister) {
  const simulator::RamAccess access = simulator::ramAccess("writeRAM", ramRegister, state._ram);
  simulator::writeSelectedDevice(state._pers, state._cycles, deviceRegister, state._c);
  if (access.cell)
    *access.cell = state._c;
  state._ram.daddValue = access.selected;
}

// A bank switch concerns the pages alone: the ROM's attached-module list
// stays where it is instead of being copied with the ROM.
template <typename Switch> void switchBanks(NutState& state, const Switch& switchPages) {
  simulator::ROM switched = switchPages(simulator::ROM{state._mem._rompages, {}});
  state._mem._rompages = std::move(switched._rompages);
}

} // namespace

// The words handed to the selected peripheral are skipped.
RunState executeHardware(const isa::SELP<Operand, Never, Never>& instr, NutState& state) {
  if (!instr.attached)
    return completeOrdinary(state);
  const auto skipped = static_cast<std::uint16_t>(instr.attached->size() + 1);
  return completeAt(state, static_cast<std::uint16_t>(state._pc + skipped), skipped);
}

RunState executePeripheralSelect(NutState& state) {
  const RunState step = completeOrdinary(state);
  state._cpuMode = CpuMode::PeripheralWords;
  return step;
}

RunState executePeripheralWord(std::uint16_t word, NutState& state) {
  const RunState step = completeOrdinary(state);
  if (!decode_detail::endsPeripheralSequence(word))
    state._cpuMode = CpuMode::PeripheralWords;
  return step;
}

RunState executeHardware(const isa::RAMSLCT&, NutState& state) {
  simulator::selectRamAddress(static_cast<std::uint16_t>(state._c & 0xFFF), state._ram);
  simulator::deselectTimerChip(state._pers);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::PRPHSLCT&, NutState& state) {
  simulator::selectDevice(state._c, state._pers);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::READ<Operand>& instr, NutState& state) {
  readBus(state, instr.value, instr.value);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::READDATA&, NutState& state) {
  readBus(state, simulator::selectedOffset(state._ram), readDataRegister);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::WRITE<Operand>& instr, NutState& state) {
  writeBus(state, instr.value, instr.value);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::WRITEDATA&, NutState& state) {
  writeBus(state, simulator::selectedOffset(state._ram), writeDataRegister);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::CHKKB&, NutState& state) {
  return completeWithCarry(state, simulator::testKeyboard(state._cycles, state._pers));
}

RunState executeHardware(const isa::CKEY&, NutState& state) {
  const FieldData field = fieldData(state, Field::Field_KY);
  const auto code = static_cast<Word>(simulator::readKeyboard(state._cycles, state._pers));
  state._c = field.unmask(state._c) | field.mask(field.offsetL(code));
  return completeOrdinary(state);
}

RunState executeHardware(const isa::RSTKB&, NutState& state) {
  simulator::resetKeyboard(state._cycles, state._pers);
  return completeOrdinary(state);
}

RunState executeHardware(const isa::DISOFF&, NutState& state) {
  state._pers._lcd._lcdOn = false;
  return completeOrdinary(state);
}

RunState executeHardware(const isa::DISTOG&, NutState& state) {
  state._pers._lcd._lcdOn = !state._pers._lcd._lcdOn;
  return completeOrdinary(state);
}

// Reads the ROM word at the address in C's ADR field, from the active bank
// of its page, into C's X field: the program's own word, also where a
// breakpoint is planted.
RunState executeHardware(const isa::CXISA&, NutState& state) {
  const Word word = simulator::fetchProgram(state._mem, addressField(state));
  const FieldData x = fieldData(state, Field::Field_X);
  state._c = x.unmask(state._c) | x.mask(word);
  return completeAt(state, static_cast<std::uint16_t>(state._pc + 1), 2);
}

// The pages switched are those that the address of the ENROM word itself
// names.
RunState executeHardware(const isa::ENROM& instr, NutState& state) {
  const std::uint16_t at = state._pc;
  switchBanks(state,
              [&](const simulator::ROM& rom) { return simulator::enrom(instr.bank, rom, at); });
  return completeOrdinary(state);
}

// The battery is never low.
RunState executeHardware(const isa::LLD&, NutState& state) {
  return completeWithCarry(state, false);
}

// The timer chip and the keyboard go to sleep with the processor and every
// banked page returns to bank 1. With a key already waiting the processor
// does not sleep but runs on from address 0; otherwise it sleeps until
// woken.
RunState executeHardware(const isa::POWOFF&, NutState& state) {
  const std::uint64_t cycles = state._cycles + 2;
  simulator::Peripherals bus =
      simulator::sleepKeyboard(cycles, simulator::sleepNow(state._pers, cycles));
  switchBanks(state, [](const simulator::ROM& rom) { return simulator::enromAll(1, rom); });
  state._pers = std::move(bus);
  state._pc = 0;
  state._cycles = cycles;
  if (simulator::keyQueue(state._pers).empty()) {
    state._cpuMode = CpuMode::Off;
    state._asleep = true;
    return RunStateKind::Sleeping;
  }
  state._cpuMode = CpuMode::Safe;
  state._carry = !state._pers._lcd._lcdOn;
  return RunStateKind::Running;
}

// The soft-breakpoint opcode takes no time and changes nothing.
RunState executeHardware(const isa::BREAK&, NutState&) { return RunStateKind::HitBreakpoint; }

} // namespace vornale::debugger::target::nut
