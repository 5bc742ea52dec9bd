#include "debugger/target/nut/cpu.hpp"
#include "debugger/target/nut/cpu_control_flow.hpp"
#include "debugger/target/nut/cpu_hardware.hpp"
#include "debugger/target/nut/cpu_registers.hpp"

#include "common/exception.hpp"

#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;

namespace {

// The handlers of the instructions, one overload per instruction or family.
struct Execute {
  NutState& state;

  // The HP-IL instructions and the words that decode to no instruction have
  // no effect in the simulator.
  RunState operator()(const in::HPIL_C<std::uint16_t>&) const { return completeOrdinary(state); }
  RunState operator()(const in::C_HPIL<std::uint16_t>&) const { return completeOrdinary(state); }
  RunState operator()(const in::HPL_CH<std::uint16_t>&) const { return completeOrdinary(state); }
  RunState operator()(const in::CH_<std::uint16_t>&) const { return completeOrdinary(state); }
  RunState operator()(const in::WCMD&) const { return completeOrdinary(state); }
  RunState operator()(const in::INVALID&) const { return completeOrdinary(state); }

  template <RegisterInstruction Instr> RunState operator()(const Instr& instr) const {
    return executeRegister(instr, state);
  }
  template <ControlFlowInstruction Instr> RunState operator()(const Instr& instr) const {
    return executeControlFlow(instr, state);
  }
  // Pointers, status bits, flag lines, constants and the hardware.
  template <HardwareInstruction Instr> RunState operator()(const Instr& instr) const {
    return executeHardware(instr, state);
  }

  // The instruction that listings show in another form runs as itself.
  RunState operator()(const in::DisasmWrapper<std::uint16_t, Never, Never>& wrapper) const {
    return wrapper.instruction->visit(*this);
  }

  // Every instruction without a handler above. Of these the decoder never
  // yields the peripherals' own instructions (they only follow a peripheral
  // select) or the assembler's items as the item to execute.
  template <typename Alternative> RunState operator()(const Alternative&) const {
    common::internalError("singleStep: no effect is defined for the instruction " +
                          std::string(Alternative::name));
  }
};

// What a first word decides on its own: its shape and, for the one-word
// instructions and the power-off, the instruction. A word whose item needs
// the words after it holds INVALID of itself, which the step never runs.
struct FirstWord {
  decode_detail::Shape shape;
  DecodedInstr item;
};

// Every first word, decoded once with the decoder's own functions.
const std::vector<FirstWord> firstWords = [] {
  namespace d = decode_detail;
  std::vector<FirstWord> words;
  words.reserve(1024);
  for (std::uint16_t w = 0; w < 1024; ++w) {
    const d::Shape shape = d::shapeOf(w);
    switch (shape) {
    case d::Shape::OneWord: words.push_back({shape, d::single(w)}); break;
    case d::Shape::PowerOff: words.push_back({shape, d::powerOff()}); break;
    default: words.push_back({shape, d::invalid(w)}); break;
    }
  }
  return words;
}();

// The instruction at pc executed; the run state it leaves. The words after
// a peripheral select go to the peripheral, whatever they would decode to.
RunState step(NutState& state) {
  namespace d = decode_detail;
  const simulator::ROM& rom = state._mem;
  const auto fetch = [&rom](std::uint16_t address) -> std::uint16_t {
    return simulator::fetchHelper(simulator::romPage, rom, address);
  };
  const std::uint16_t word = fetch(state._pc);
  if (state._cpuMode == CpuMode::PeripheralWords) [[unlikely]]
    return executePeripheralWord(word, state);
  const auto w = static_cast<std::uint16_t>(word & 0x3FF);
  const FirstWord& first = firstWords[w];
  switch (first.shape) {
  case d::Shape::OneWord:
  case d::Shape::PowerOff: break;
  case d::Shape::LoadImmediate:
    return executeHardware(in::LDI<std::uint16_t>{fetch(addAddress(state._pc, 1))}, state);
  case d::Shape::LongTransfer:
    return d::withLongTransfer(w, fetch(addAddress(state._pc, 1)), [&state](const auto& transfer) {
      return executeControlFlow(transfer, state);
    });
  case d::Shape::PeripheralSelect: return executePeripheralSelect(state);
  }
  return first.item.visit(Execute{state});
}

} // namespace

StepResult executeInstruction(const DecodedInstr& instr, NutState& state) {
  const RunState runState = instr.visit(Execute{state});
  return {runState, stateLocation(state)};
}

FullAddress codeFullAddress(std::uint16_t address, const NutState& state) {
  std::optional<Bank> bank;
  if (const std::optional<std::int64_t> active = simulator::activeBank(state._mem, address))
    bank = Bank{*active};
  return FullAddress{Address{address}, MemoryKind::Code, bank};
}

Location stateLocation(const NutState& state) {
  return basicLocation(codeFullAddress(state._pc, state));
}

RunState completeWithCarry(NutState& state, bool carry) {
  ++state._pc;
  ++state._cycles;
  state._carry = carry;
  state._cpuMode = CpuMode::Safe;
  return RunStateKind::Running;
}

RunState completeOrdinary(NutState& state) { return completeWithCarry(state, false); }

RunState completeAt(NutState& state, std::uint16_t pc, std::uint64_t cycles, CpuMode mode) {
  state._pc = pc;
  state._cycles += cycles;
  state._carry = false;
  state._cpuMode = mode;
  return RunStateKind::Running;
}

StepResult singleStep(NutState& state) {
  const RunState runState = step(state);
  return {runState, stateLocation(state)};
}

StepResult multiStep(std::uint64_t count, NutState& state) {
  RunState runState = RunStateKind::Running;
  for (; count > 0 && runState == RunStateKind::Running; --count)
    runState = step(state);
  return {runState, stateLocation(state)};
}

} // namespace vornale::debugger::target::nut
