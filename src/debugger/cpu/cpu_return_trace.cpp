#include "debugger/cpu/cpu_return_trace.hpp"

#include "debugger/cpu/cpu_hardware.hpp"
#include "debugger/cpu/cpu_registers.hpp"
#include "debugger/cpu/cpu_return_watch_detail.hpp"
#include "simulator/ram.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace vornale::debugger::target::nut {

namespace {

using return_watch_detail::DigitTag;
using return_watch_detail::everyDigit;
using return_watch_detail::ReturnTrace;
using return_watch_detail::tracedDataRegisters;
using RegisterTags = std::array<Word, 5>;
using enum Reg;

constexpr int tracedSignDigit = 13;
constexpr Word lowThreeDigits = 0xFFF;

bool tracedRegister(Reg r) { return static_cast<std::size_t>(r) < RegisterTags{}.size(); }

Word& tagsOf(RegisterTags& tags, Reg r) { return tags[static_cast<std::size_t>(r)]; }

// The trace to change, the state's own, and whether registers still hold
// tags once it changed.
template <typename Change> void changeTrace(NutState& state, Change change) {
  ReturnTrace& trace = state._returnWatch.own().trace;
  change(trace);
  trace.registersHold = return_watch_detail::registersCarryTags(trace);
}

// Puts the registers' tags in place where they changed.
void retag(NutState& state, const RegisterTags& tags) {
  if (tags != state._returnWatch->trace.registers)
    changeTrace(state, [&tags](ReturnTrace& trace) { trace.registers = tags; });
}

// Executes the instruction, its registers' tags changed as `retagging`
// works them out from the state before it.
template <typename Execute, typename Retagging>
RunState traced(NutState& state, Execute execute, Retagging retagging) {
  RegisterTags tags = state._returnWatch->trace.registers;
  retagging(tags);
  const RunState run = execute();
  retag(state, tags);
  return run;
}

// The digits of a field with no tag.
void clearTags(Word& tags, const FieldData& f) { tags = f.unmask(tags); }

// The tags of a sum or difference: the addresses either operand counts
// from, and the words read through them where both carry those.
Word arithmeticTags(Word left, Word right) {
  constexpr Word addresses = everyDigit(DigitTag::FromReturn) | everyDigit(DigitTag::FromEarlier);
  return ((left | right) & addresses) | (left & right & everyDigit(DigitTag::ReadThrough));
}

// The digits of C that a transfer with G or the status bits writes: the
// field, or for G with the pointer at 13 digits 13 and 0.
FieldData digitsFromEightBits(const NutState& state, Reg other, Field field) {
  if (other != Reg_G || fieldData(state, Field::Field_PT).fieldSpan().lo != tracedSignDigit)
    return fieldData(state, field);
  return FieldData{.maskValue = (Word{0xF} << (4 * tracedSignDigit)) | 0xF};
}

template <typename Arithmetic> RunState tracedArithmetic(const Arithmetic& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [&](RegisterTags& tags) {
        const FieldData f = fieldData(state, instr.field);
        Word& dest = tagsOf(tags, instr.dest);
        dest = f.unmask(dest) |
               f.mask(arithmeticTags(tagsOf(tags, instr.left), tagsOf(tags, instr.right)));
      });
}

template <typename Clearing> RunState tracedClear(const Clearing& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [&](RegisterTags& tags) { clearTags(tagsOf(tags, instr.r), fieldData(state, instr.field)); });
}

// The field's tags shifted by one digit as its digits are.
template <typename Shift, typename Move>
RunState tracedShift(const Shift& instr, NutState& state, Move move) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [&](RegisterTags& tags) {
        const FieldData f = fieldData(state, instr.field);
        Word& shifted = tagsOf(tags, instr.r);
        shifted = f.unmask(shifted) | f.mask(move(f.mask(shifted)));
      });
}

// The data register an access just reached, as the RAM's selection left
// it.
std::uint16_t reachedDataRegister(const NutState& state) { return state._ram.daddValue; }

// After a read of the bus: C holds the data register's tags (a device's
// words carry none).
RunState afterTracedRead(NutState& state, RunState run) {
  const std::uint16_t address = reachedDataRegister(state);
  const auto& held = state._returnWatch->trace.dataRegisters;
  const auto found = std::ranges::find(held, address, &std::pair<std::uint16_t, Word>::first);
  RegisterTags tags = state._returnWatch->trace.registers;
  tagsOf(tags, Reg_C) = found == held.end() ? 0 : found->second;
  retag(state, tags);
  return run;
}

// After a write to the bus: the data register holds C's tags, where there
// is one (a device keeps none).
RunState afterTracedWrite(NutState& state, RunState run) {
  const std::uint16_t address = reachedDataRegister(state);
  if (!simulator::ramAccess("writeRAM", address & 0xF, state._ram).cell)
    return run;
  const Word tags = state._returnWatch->trace.registers[static_cast<std::size_t>(Reg_C)];
  const auto& held = state._returnWatch->trace.dataRegisters;
  const auto found = std::ranges::find(held, address, &std::pair<std::uint16_t, Word>::first);
  if (found == held.end() ? tags == 0 : found->second == tags)
    return run;
  changeTrace(state, [&](ReturnTrace& trace) {
    auto& registers = trace.dataRegisters;
    std::erase_if(registers, [address](const auto& entry) { return entry.first == address; });
    if (tags == 0)
      return;
    if (registers.size() == tracedDataRegisters)
      registers.erase(registers.begin());
    registers.emplace_back(address, tags);
  });
  return run;
}

} // namespace

RunState executeTraced(const isa::ADD& instr, NutState& state) {
  return tracedArithmetic(instr, state);
}

RunState executeTraced(const isa::SUB& instr, NutState& state) {
  return tracedArithmetic(instr, state);
}

// The negation of an address is none.
RunState executeTraced(const isa::NEG& instr, NutState& state) { return tracedClear(instr, state); }

RunState executeTraced(const isa::COMPLEMENT& instr, NutState& state) {
  return tracedClear(instr, state);
}

RunState executeTraced(const isa::CLR& instr, NutState& state) { return tracedClear(instr, state); }

RunState executeTraced(const isa::LSR& instr, NutState& state) {
  return tracedShift(instr, state, [](Word tags) { return tags >> 4; });
}

RunState executeTraced(const isa::LSL& instr, NutState& state) {
  return tracedShift(instr, state, [](Word tags) { return tags << 4; });
}

RunState executeTraced(const isa::MOVE& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [&](RegisterTags& tags) {
        const Reg source = instr.first;
        const Reg target = instr.second;
        if (!tracedRegister(target) || instr.field == Field::Field_NIL)
          return;
        if (!tracedRegister(source)) {
          clearTags(tagsOf(tags, target), digitsFromEightBits(state, source, instr.field));
          return;
        }
        const FieldData f = fieldData(state, instr.field);
        Word& moved = tagsOf(tags, target);
        moved = f.unmask(moved) | f.mask(tagsOf(tags, source));
      });
}

RunState executeTraced(const isa::SWAP& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [&](RegisterTags& tags) {
        if (instr.field == Field::Field_NIL)
          return;
        const bool first = tracedRegister(instr.first);
        const bool second = tracedRegister(instr.second);
        if (first != second) {
          clearTags(tagsOf(tags, first ? instr.first : instr.second),
                    digitsFromEightBits(state, first ? instr.second : instr.first, instr.field));
          return;
        }
        if (!first)
          return;
        const FieldData f = fieldData(state, instr.field);
        Word& a = tagsOf(tags, instr.first);
        Word& b = tagsOf(tags, instr.second);
        const Word oldA = a;
        a = f.unmask(a) | f.mask(b);
        b = f.unmask(b) | f.mask(oldA);
      });
}

RunState executeTraced(const isa::CLRABC& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [](RegisterTags& tags) {
        for (const Reg r : {Reg_A, Reg_B, Reg_C})
          tagsOf(tags, r) = 0;
      });
}

RunState executeTraced(const isa::RCR<std::uint16_t>& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [&](RegisterTags& tags) {
        const unsigned n = instr.value % 14;
        Word& c = tagsOf(tags, Reg_C);
        c = simulator::mask56((c >> (4 * n)) | (c << (4 * (14 - n))));
      });
}

RunState executeTraced(const isa::AND& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [](RegisterTags& tags) { tagsOf(tags, Reg_C) |= tagsOf(tags, Reg_A); });
}

RunState executeTraced(const isa::OR& instr, NutState& state) {
  return traced(
      state, [&] { return executeRegister(instr, state); },
      [](RegisterTags& tags) { tagsOf(tags, Reg_C) |= tagsOf(tags, Reg_A); });
}

RunState executeTraced(const isa::LDI<std::uint16_t>& instr, NutState& state) {
  return traced(
      state, [&] { return executeHardware(instr, state); },
      [](RegisterTags& tags) { tagsOf(tags, Reg_C) &= ~lowThreeDigits; });
}

// The constant goes into the digit at the pointer, before the pointer
// moves.
RunState executeTraced(const isa::LC<std::uint16_t>& instr, NutState& state) {
  return traced(
      state, [&] { return executeHardware(instr, state); },
      [&](RegisterTags& tags) {
        clearTags(tagsOf(tags, Reg_C), fieldData(state, Field::Field_PT));
      });
}

RunState executeTraced(const isa::CKEY& instr, NutState& state) {
  return traced(
      state, [&] { return executeHardware(instr, state); },
      [&](RegisterTags& tags) {
        clearTags(tagsOf(tags, Reg_C), fieldData(state, Field::Field_KY));
      });
}

// The word read through an address whose three low digits all carry tags
// is one of the callers' words.
RunState executeTraced(const isa::CXISA& instr, NutState& state) {
  return traced(
      state, [&] { return executeHardware(instr, state); },
      [](RegisterTags& tags) {
        Word& c = tagsOf(tags, Reg_C);
        const Word address = (c >> 12) & lowThreeDigits;
        const bool theCallers =
            (address & 0xF) != 0 && (address & 0xF0) != 0 && (address & 0xF00) != 0;
        c = (c & ~lowThreeDigits) | (theCallers ? everyDigit(DigitTag::ReadThrough) & 0xFFF : 0);
      });
}

RunState executeTraced(const isa::READ<std::uint16_t>& instr, NutState& state) {
  return afterTracedRead(state, executeHardware(instr, state));
}

RunState executeTraced(const isa::READDATA& instr, NutState& state) {
  return afterTracedRead(state, executeHardware(instr, state));
}

RunState executeTraced(const isa::WRITE<std::uint16_t>& instr, NutState& state) {
  return afterTracedWrite(state, executeHardware(instr, state));
}

RunState executeTraced(const isa::WRITEDATA& instr, NutState& state) {
  return afterTracedWrite(state, executeHardware(instr, state));
}

AddressTrace addressTraceOfC(const NutState& state) {
  if (!state._returnWatch)
    return 0;
  return static_cast<AddressTrace>(
      (state._returnWatch->trace.registers[static_cast<std::size_t>(Reg_C)] >> 12) & 0xFFFF);
}

} // namespace vornale::debugger::target::nut
