#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_control_flow.hpp"
#include "debugger/cpu/cpu_hardware.hpp"
#include "debugger/cpu/cpu_registers.hpp"
#include "debugger/cpu/cpu_return_trace.hpp"
#include "debugger/cpu/cpu_return_watch_detail.hpp"

#include "common/exception.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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

// Under the return watch: the instructions that the watch sees with the
// watch's handlers, every other as Execute runs it.
struct ExecuteWatched {
  NutState& state;

  template <typename Instr> RunState operator()(const Instr& instr) const {
    if constexpr (WatchedInstruction<Instr>)
      return executeWatchedControlFlow(instr, state);
    else
      return Execute{state}(instr);
  }
  RunState operator()(const in::DisasmWrapper<std::uint16_t, Never, Never>& wrapper) const {
    return wrapper.instruction->visit(*this);
  }
};

// Under the return watch while registers hold the return address's
// digits: the register instructions move their tags as well.
struct ExecuteTraced {
  NutState& state;

  template <typename Instr> RunState operator()(const Instr& instr) const {
    if constexpr (TracedInstruction<Instr>)
      return executeTraced(instr, state);
    else
      return ExecuteWatched{state}(instr);
  }
  RunState operator()(const in::DisasmWrapper<std::uint16_t, Never, Never>& wrapper) const {
    return wrapper.instruction->visit(*this);
  }
};

// A state under the watch whose registers hold tags.
bool tracing(const NutState& state) {
  return return_watch_detail::tracingRegisters(state._returnWatch);
}

// The instruction fetch: the word at the address as it stands, a planted
// breakpoint's word included, so that the breakpoint stops the processor.
std::uint16_t fetch(const NutState& state, std::uint16_t address) {
  return simulator::fetchHelper(simulator::romPage, state._mem, address);
}

// Every other read of a code word (an operand, a word handed to a
// peripheral) reads the program's own word: a breakpoint changes nothing
// that the program reads.
std::uint16_t fetchOperand(const NutState& state, std::uint16_t address) {
  return simulator::fetchProgram(state._mem, address);
}

struct FirstWord;
// How the step runs a first word: its item, or the words after it first.
using FirstWordRun = RunState (*)(const FirstWord& first, NutState& state);

// A first word as the decoder's shape of it decides: the item of a
// one-word instruction (the power-off included, whose second word is never
// fetched), with the handler of its alternative; a word whose item needs
// the words after it holds INVALID of itself, which its handler never
// runs.
struct FirstWord {
  std::uint16_t word;
  FirstWordRun run;
  DecodedInstr item;
};

template <typename Alternative> RunState runItem(const FirstWord& first, NutState& state) {
  return Execute{state}(*first.item.get<Alternative>());
}

template <typename Alternative> RunState runWatchedItem(const FirstWord& first, NutState& state) {
  return ExecuteWatched{state}(*first.item.get<Alternative>());
}

template <typename Alternative> RunState runTracedItem(const FirstWord& first, NutState& state) {
  return ExecuteTraced{state}(*first.item.get<Alternative>());
}

in::LDI<std::uint16_t> loadImmediate(const NutState& state) {
  return in::LDI<std::uint16_t>{fetchOperand(state, addAddress(state._pc, 1))};
}

RunState runLoadImmediate(const FirstWord&, NutState& state) {
  return executeHardware(loadImmediate(state), state);
}

RunState runTracedLoadImmediate(const FirstWord&, NutState& state) {
  return executeTraced(loadImmediate(state), state);
}

// The third word of a relative jump or call only changes how listings show
// it: the step runs the plain long transfer.
template <typename Handlers> RunState runLongTransfer(const FirstWord& first, NutState& state) {
  return decode_detail::withLongTransfer(
      first.word, fetchOperand(state, addAddress(state._pc, 1)),
      [&state](const auto& transfer) { return Handlers{state}(transfer); });
}

RunState runPeripheralSelect(const FirstWord&, NutState& state) {
  return executePeripheralSelect(state);
}

FirstWord firstWord(std::uint16_t w) {
  namespace d = decode_detail;
  switch (d::shapeOf(w)) {
  case d::Shape::OneWord:
  case d::Shape::PowerOff: {
    DecodedInstr item = d::shapeOf(w) == d::Shape::PowerOff ? d::powerOff() : d::single(w);
    const FirstWordRun run = item.visit([](const auto& alternative) -> FirstWordRun {
      return &runItem<std::remove_cvref_t<decltype(alternative)>>;
    });
    return {w, run, std::move(item)};
  }
  case d::Shape::LoadImmediate: return {w, &runLoadImmediate, d::invalid(w)};
  case d::Shape::LongTransfer: return {w, &runLongTransfer<Execute>, d::invalid(w)};
  case d::Shape::PeripheralSelect: break;
  }
  return {w, &runPeripheralSelect, d::invalid(w)};
}

// Every first word, decoded once with the decoder's own functions.
const std::array<FirstWord, 1024> firstWords = []<std::size_t... W>(std::index_sequence<W...>) {
  return std::array<FirstWord, 1024>{firstWord(static_cast<std::uint16_t>(W))...};
}
(std::make_index_sequence<1024>{});

// The same words with the handlers of a state under the return watch for
// the instructions the watch sees: a slice or a step picks its table once,
// so that the watch costs the others nothing.
const std::array<FirstWord, 1024> watchedFirstWords = [] {
  std::array<FirstWord, 1024> words = firstWords;
  for (FirstWord& first : words) {
    if (first.run == &runLongTransfer<Execute>) {
      first.run = &runLongTransfer<ExecuteWatched>;
      continue;
    }
    first.item.visit([&first](const auto& alternative) {
      using Alternative = std::remove_cvref_t<decltype(alternative)>;
      if constexpr (WatchedInstruction<Alternative> ||
                    std::same_as<Alternative, in::DisasmWrapper<std::uint16_t, Never, Never>>)
        if (first.run == &runItem<Alternative>)
          first.run = &runWatchedItem<Alternative>;
    });
  }
  return words;
}();

// The same with the handlers that move the tags of a state whose registers
// hold them.
const std::array<FirstWord, 1024> tracedFirstWords = [] {
  std::array<FirstWord, 1024> words = watchedFirstWords;
  for (FirstWord& first : words) {
    if (first.run == &runLoadImmediate) {
      first.run = &runTracedLoadImmediate;
      continue;
    }
    first.item.visit([&first](const auto& alternative) {
      using Alternative = std::remove_cvref_t<decltype(alternative)>;
      if constexpr (TracedInstruction<Alternative> ||
                    std::same_as<Alternative, in::DisasmWrapper<std::uint16_t, Never, Never>>)
        if (first.run == &runItem<Alternative> || first.run == &runWatchedItem<Alternative>)
          first.run = &runTracedItem<Alternative>;
    });
  }
  return words;
}();

// The instruction at pc executed with the table's handlers; the run state
// it leaves. The words after a peripheral select go to the peripheral,
// whatever they would decode to.
[[gnu::always_inline]] inline RunState stepWith(const std::array<FirstWord, 1024>& words,
                                                NutState& state) {
  if (state._cpuMode == CpuMode::PeripheralWords) [[unlikely]]
    return executePeripheralWord(fetchOperand(state, state._pc), state);
  const std::uint16_t word = fetch(state, state._pc);
  const FirstWord& first = words[word & 0x3FF];
  return first.run(first, state);
}

RunState step(NutState& state) { return stepWith(firstWords, state); }

// The handlers of a state under the return watch: those that move the
// tags only while its registers hold them.
const std::array<FirstWord, 1024>& watchedWords(const NutState& state) {
  return tracing(state) ? tracedFirstWords : watchedFirstWords;
}

// A step of a state under the return watch, out of the way of the others.
[[gnu::noinline]] RunState watchedStep(NutState& state) {
  return stepWith(watchedWords(state), state);
}

// Up to `count` steps of a state under the return watch, while the target
// runs: the watch goes off only with the step that meets it, which ends
// them.
[[gnu::noinline]] RunState watchedSteps(std::uint64_t count, NutState& state) {
  RunState runState = RunStateKind::Running;
  for (; count > 0 && runState == RunStateKind::Running; --count)
    runState = stepWith(watchedWords(state), state);
  return runState;
}

} // namespace

StepResult executeInstruction(const DecodedInstr& instr, NutState& state) {
  const RunState runState = !watchingReturn(state) ? instr.visit(Execute{state})
                            : tracing(state)       ? instr.visit(ExecuteTraced{state})
                                                   : instr.visit(ExecuteWatched{state});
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

StepResult singleStep(NutState& state) {
  if (watchingReturn(state)) [[unlikely]]
    return {watchedStep(state), stateLocation(state)};
  const RunState runState = step(state);
  return {runState, stateLocation(state)};
}

StepResult multiStep(std::uint64_t count, NutState& state) {
  if (watchingReturn(state)) [[unlikely]]
    return {watchedSteps(count, state), stateLocation(state)};
  RunState runState = RunStateKind::Running;
  for (; count > 0 && runState == RunStateKind::Running; --count)
    runState = step(state);
  return {runState, stateLocation(state)};
}

} // namespace vornale::debugger::target::nut
