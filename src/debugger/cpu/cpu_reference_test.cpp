// The processor against its reference: every first word, with the words it
// needs after it, run on random states through the step (the table of
// decoded first words, the word-parallel field arithmetic, the peripheral
// select as a mode) and through the reference (the decoder's item for the
// whole instruction, executed with the digit-serial field arithmetic of
// simulator::adder and simulator::subtractor). The states must agree
// afterwards in every part.

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/util.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using testing::newState;
using testing::withWords;

// ---------------------------------------------------------------------------
// The reference arithmetic: the field's digit pairs, highest first, through
// the digit-serial adder or subtractor.

using DigitOperation = simulator::DigitSerial (*)(Word, std::span<const simulator::DigitPair>,
                                                  bool);

RunState digitSerial(NutState& state, Reg result, const FieldData& f, Word x, Word y,
                     DigitOperation operation, bool carryIn) {
  Word& reg = rl(result, state);
  const auto [lo, hi] = f.fieldSpan();
  std::array<simulator::DigitPair, 17> pairs;
  std::size_t count = 0;
  for (int k = hi; k >= lo; --k)
    pairs[count++] = {simulator::nibble(x, k), simulator::nibble(y, k)};
  const simulator::DigitSerial out =
      operation(state._hexmode ? 16 : 10, std::span(pairs).first(count), carryIn);
  reg = f.unmask(reg) | f.mask(f.offsetL(out.value));
  RunState step = completeWithCarry(state, out.carry);
  if (hi == 13)
    state._cpuMode = CpuMode::BugCY;
  return step;
}

// The arithmetic instructions run with the reference arithmetic; false for
// any other item.
bool referenceArithmetic(const DecodedInstr& item, NutState& s) {
  const auto add = simulator::adder;
  const auto subtract = simulator::subtractor;
  if (const auto* i = item.get<in::ADD>())
    digitSerial(s, i->dest, fieldData(s, i->field), rl(i->left, s), rl(i->right, s), add, false);
  else if (const auto* i = item.get<in::SUB>())
    digitSerial(s, i->dest, fieldData(s, i->field), rl(i->left, s), rl(i->right, s), subtract,
                false);
  else if (const auto* i = item.get<in::INC>())
    digitSerial(s, i->r, fieldData(s, i->field), rl(i->r, s), fieldData(s, i->field).offsetL(1),
                add, false);
  else if (const auto* i = item.get<in::DEC>())
    digitSerial(s, i->r, fieldData(s, i->field), rl(i->r, s), fieldData(s, i->field).offsetL(1),
                subtract, false);
  else if (const auto* i = item.get<in::NEG>())
    digitSerial(s, i->r, fieldData(s, i->field), 0, rl(i->r, s), subtract, false);
  else if (const auto* i = item.get<in::COMPLEMENT>())
    digitSerial(s, i->r, fieldData(s, i->field), 0, rl(i->r, s), subtract, true);
  else
    return false;
  return true;
}

// The whole instruction at pc, decoded as the disassembly decodes it.
StepResult referenceStep(NutState& s) {
  const auto fetch = [&s](std::uint16_t address) {
    return simulator::fetchHelper(simulator::romPage, s._mem, address);
  };
  const DecodeResult decoded = decode(fetch, s._pc);
  if (referenceArithmetic(decoded.item, s))
    return {RunStateKind::Running, stateLocation(s)};
  return executeInstruction(decoded.item, s);
}

// The step, and the peripheral words after a select up to the ending one.
StepResult processorStep(NutState& s) {
  StepResult result = singleStep(s);
  for (int word = 0; word < 16 && s._cpuMode == CpuMode::PeripheralWords; ++word)
    result = singleStep(s);
  return result;
}

// ---------------------------------------------------------------------------
// Random states

// Each draw of a state from the same seed gives the same state in fresh
// storage: the RAM cells are shared between copies of a state.
class StateDraw {
public:
  explicit StateDraw(std::uint64_t seed) : random_(seed) {}

  NutState state(std::uint16_t firstWord) {
    NutState s = newState();
    if (below(3) == 0)
      s._pers = withTimerChip(std::move(s._pers));
    s._pc = static_cast<std::uint16_t>(random_());
    s._carry = below(2) == 0;
    s._cycles = random_() % 1'000'000;
    static constexpr CpuMode modes[] = {CpuMode::Safe, CpuMode::LastCall, CpuMode::BugPT,
                                        CpuMode::BugCY, CpuMode::Off};
    s._cpuMode = modes[below(std::size(modes))];
    for (Word* r : {&s._a, &s._b, &s._c, &s._m, &s._n})
      *r = registerValue();
    s._g = static_cast<std::uint8_t>(random_());
    s._t = static_cast<std::uint8_t>(random_());
    s._stl = static_cast<std::uint8_t>(random_());
    s._sth = static_cast<std::uint8_t>(random_() & 0x3F);
    s._fi = static_cast<std::uint16_t>(random_() & 0x3FFF);
    s._p = pointer();
    s._q = pointer();
    s._p_active = below(2) == 0;
    s._hexmode = below(2) == 0;
    s._stack.clear();
    for (std::uint64_t k = below(5); k > 0; --k)
      s._stack.push_back(static_cast<std::uint16_t>(random_()));
    s._ram.daddValue = static_cast<std::uint16_t>(below(0x200));
    for (int k = 0; k < 4; ++k)
      simulator::writeExplicit(
          s._ram, FullAddress{Address{0x0C0 + below(0x140)}, MemoryKind::Data, std::nullopt},
          registerValue());
    static constexpr std::int64_t devices[] = {0, simulator::lcdSelect, simulator::phineasSelect,
                                               0x20};
    s._pers._active = devices[below(std::size(devices))];
    s._pers._lcd._lcdOn = below(2) == 0;
    if (below(2) == 0)
      s._pers = simulator::appendKeyEvent(
          std::move(s._pers), {static_cast<std::int64_t>(below(0x100)),
                               simulator::KeyStatus::KeyPressed, s._cycles - below(10)});
    return withWords(std::move(s), wordsAt(s._pc, firstWord));
  }

private:
  std::uint64_t below(std::uint64_t n) { return random_() % n; }

  // 56-bit values of random digits, of decimal digits only, or near the
  // borders of the fields.
  Word registerValue() {
    switch (below(4)) {
    case 0: {
      Word decimal = 0;
      for (int k = 0; k < 14; ++k)
        decimal |= below(10) << (4 * k);
      return decimal;
    }
    case 1: return simulator::mask56(below(2) == 0 ? ~Word{0} : 0x0999'9999'9999'9999);
    default: return simulator::mask56(random_());
    }
  }

  // Mostly what the instructions leave; now and then what the debugger
  // may store.
  std::int64_t pointer() {
    static constexpr std::int64_t stored[] = {14, 15, 16, 17, 40, -1, -2, -7};
    return below(8) == 0 ? stored[below(std::size(stored))] : static_cast<std::int64_t>(below(14));
  }

  // The first word at pc, and the words after it: a peripheral sequence
  // ends within six words; after a load or a long transfer any word.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> wordsAt(std::uint16_t pc,
                                                               std::uint16_t firstWord) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> words{{pc, firstWord}};
    const std::uint64_t ending = 1 + below(6);
    for (std::uint16_t k = 1; k <= 6; ++k) {
      auto word = static_cast<std::uint16_t>(random_() & 0x3FF);
      word = k == ending ? word | 1 : k < ending ? word & 0x3FE : word;
      words.emplace_back(static_cast<std::uint16_t>(pc + k), word);
    }
    return words;
  }

  static simulator::Peripherals withTimerChip(simulator::Peripherals bus) {
    file::nut::ModFile file;
    file.hardware = simulator::Hardware::HW_TIMER;
    const std::vector<file::nut::Plugin> plugins{file::nut::PortModule{{}, file}};
    return simulator::peripheralUpdateHardware(std::move(bus), plugins).first;
  }

  std::mt19937_64 random_;
};

// Every part of a state that an instruction may change.
auto partsOf(const NutState& s) {
  const simulator::Phineas& chip = s._pers._phineas;
  return std::tuple{s._pc,
                    s._carry,
                    s._cycles,
                    s._cpuMode,
                    std::array{s._a, s._b, s._c, s._m, s._n},
                    std::array{s._g, s._t, s._stl, s._sth},
                    s._fi,
                    std::pair{s._p, s._q},
                    std::pair{s._p_active, s._hexmode},
                    s._stack,
                    s._mem,
                    simulator::ramContents(s._ram),
                    s._ram.daddValue,
                    simulator::keyQueue(s._pers),
                    s._pers._lcd,
                    s._pers._active,
                    std::tuple{chip._aSelect, chip._a, chip._b, chip._status, chip._enableInterval,
                               chip._intervalCount, chip._intervalBase, chip._af}};
}

TEST(ProcessorReference, EveryFirstWordAgreesWithTheDecodedItemAndDigitSerialArithmetic) {
  constexpr std::uint64_t statesPerWord = 100;
  for (std::uint16_t w = 0; w < 1024; ++w)
    for (std::uint64_t k = 0; k < statesPerWord; ++k) {
      const std::uint64_t seed = w * statesPerWord + k;
      NutState processor = StateDraw(seed).state(w);
      NutState reference = StateDraw(seed).state(w);
      const StepResult byProcessor = processorStep(processor);
      const StepResult byReference = referenceStep(reference);
      ASSERT_TRUE(byProcessor.runState == byReference.runState) << "word " << w << " seed " << seed;
      ASSERT_TRUE(byProcessor.location.locAdr == byReference.location.locAdr)
          << "word " << w << " seed " << seed;
      ASSERT_TRUE(partsOf(processor) == partsOf(reference)) << "word " << w << " seed " << seed;
    }
}

} // namespace
} // namespace vornale::debugger::target::nut
