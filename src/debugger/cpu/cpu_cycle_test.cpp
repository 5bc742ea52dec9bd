/*
 * Runs the stepping functions from the outside and compares the run state, the location and the
 * processor fields they leave. singleStep and multiStep fetch their words from memory at _pc, so
 * their tests plant the words first; executeInstruction is handed a decoded item and needs none. A
 * new state stands at address 0 with 0 cycles, the carry set and the mode Off, and the expected
 * values count from there.
 */
#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using testing::newState;
using testing::withWords;

// Words that decode to instructions without effect in the simulator.
constexpr std::uint16_t invalidWord = 0x0C0;
constexpr std::uint16_t hpilWord = 0x200;

// codeFullAddress adds a bank wherever activeBank finds one, so an address in a banked page equals
// this one only if the test passes the bank.
FullAddress code(std::uint64_t n, std::optional<std::int64_t> bank = std::nullopt) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{n}, MemoryKind::Code, b};
}

// Everything a step may change besides RAM and the bus.
void expectSameProcessor(const NutState& a, const NutState& b) {
  EXPECT_EQ(common::show(a), common::show(b));
  // These fields are compared one by one besides the shown text, so a difference in them fails
  // whatever show prints.
  EXPECT_EQ(a._cpuMode, b._cpuMode);
  EXPECT_EQ(a._m, b._m);
  EXPECT_EQ(a._n, b._n);
  EXPECT_EQ(a._stack, b._stack);
  EXPECT_EQ(a._mem, b._mem);
}

TEST(SingleStep, NoEffectWordsAdvancePcAndCyclesClearCarryAndSetSafe) {
  for (std::uint16_t word : {invalidWord, std::uint16_t{0x018}, hpilWord, std::uint16_t{0x3C0}}) {
    NutState s = withWords(newState(), {{0x0100, word}});
    s._pc = 0x0100;
    s._cycles = 41;
    // A value unlike the start state's, so that a step that touched C would show.
    s._c = 0x77;
    const StepResult r = singleStep(s);
    SCOPED_TRACE(word);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
    EXPECT_EQ(r.location.locAdr, code(0x0101));
    EXPECT_EQ(s._pc, 0x0101);
    EXPECT_EQ(s._cycles, 42u);
    // The carry was set and the mode Off before the step, so these two expectations see changes
    // that the step made.
    EXPECT_FALSE(s._carry);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
    EXPECT_EQ(s._c, 0x77u);
  }
}

TEST(ExecuteInstruction, EveryNoEffectInstructionTakesTheOrdinaryCompletion) {
  const std::vector<DecodedInstr> items = {in::HPIL_C<std::uint16_t>{3},
                                           in::C_HPIL<std::uint16_t>{1},
                                           in::HPL_CH<std::uint16_t>{2},
                                           in::CH_<std::uint16_t>{4},
                                           in::WCMD{},
                                           in::INVALID{0x0C0}};
  // No word is planted for these items: pc goes from 0 to 1 by the completion alone.
  for (const DecodedInstr& item : items) {
    NutState s = newState();
    const StepResult r = executeInstruction(item, s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Running}) << common::show(item);
    EXPECT_EQ(s._pc, 1);
    EXPECT_EQ(s._cycles, 1u);
    EXPECT_FALSE(s._carry);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
  }
}

// These items reach the catch-all handler of Execute, which throws before any completion, so pc
// and cycles keep their 0.
TEST(ExecuteInstruction, PeripheralAndAssemblerItemsHaveNoEffectDefined) {
  const std::vector<DecodedInstr> items = {in::PFSET<std::uint16_t>{1}, in::WPTOG{},
                                           in::CON<std::uint16_t>{{1}}};
  for (const DecodedInstr& item : items) {
    NutState s = newState();
    EXPECT_THROW(executeInstruction(item, s), common::MyException) << common::show(item);
    EXPECT_EQ(s._pc, 0);
    EXPECT_EQ(s._cycles, 0u);
  }
}

TEST(ExecuteInstruction, DisasmWrapperRunsTheWrappedInstructionNotTheShownOne) {
  // The first item is the one to run, the second the one shown. WPTOG would throw, so a normal
  // completion proves that INVALID ran.
  NutState s = newState();
  const StepResult r = executeInstruction(
      in::DisasmWrapper<std::uint16_t, Never, Never>{DecodedInstr{in::INVALID{0x0C0}},
                                                     DecodedInstr{in::WPTOG{}}, 1},
      s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
  EXPECT_EQ(s._pc, 1);

  // With the roles swapped the item to run is the one that throws, though the shown WCMD would
  // complete.
  NutState t = newState();
  EXPECT_THROW(executeInstruction(
                   in::DisasmWrapper<std::uint16_t, Never, Never>{DecodedInstr{in::WPTOG{}},
                                                                  DecodedInstr{in::WCMD{}}, 1},
                   t),
               common::MyException);
}

// The next address is kept in 16 bits, so 0xFFFF + 1 is 0, and the location, read after the step,
// follows it.
TEST(SingleStep, PcWrapsFromFFFFToZero) {
  NutState s = withWords(newState(), {{0xFFFF, invalidWord}});
  s._pc = 0xFFFF;
  const StepResult r = singleStep(s);
  EXPECT_EQ(s._pc, 0);
  EXPECT_EQ(r.location.locAdr, code(0));
}

// The location is worked out from pc after the step, so its bank belongs to the page stepped into:
// 0x4FFF leads to 0x5000 in bank 2, while 0x5FFF leads to 0x6000 with no bank.
TEST(SingleStep, LocationCarriesTheActiveBankOfABankedPage) {
  NutState s = newState();
  simulator::RomPages banked;
  for (std::int64_t bank : {1, 2}) {
    std::vector<simulator::RomWord> words(4096, invalidWord);
    banked.bankedPages.emplace(
        bank, std::make_shared<const simulator::RomImage>(simulator::createPage(words)));
  }
  // The page in use and the active bank's number are set separately and must agree; here both name
  // bank 2.
  banked.romPage = *banked.bankedPages.at(2);
  banked.activePage = 2;
  s._mem._rompages[5] = std::make_shared<const simulator::RomPages>(banked);
  s._mem = withWords(s, {{0x4FFF, invalidWord}})._mem;

  s._pc = 0x5000;
  EXPECT_EQ(singleStep(s).location.locAdr, code(0x5001, 2));
  s._pc = 0x4FFF;
  EXPECT_EQ(singleStep(s).location.locAdr, code(0x5000, 2));
  s._pc = 0x5FFF;
  EXPECT_EQ(singleStep(s).location.locAdr, code(0x6000));
  EXPECT_EQ(stateLocation(s).locAdr, code(0x6000));
}

TEST(MultiStep, OneStepIsASingleStep) {
  NutState one = withWords(newState(), {{0, invalidWord}, {1, hpilWord}});
  // Copied before either runs, so that both start from the same words and registers.
  NutState single = one;
  const StepResult a = multiStep(1, one);
  const StepResult b = singleStep(single);
  EXPECT_EQ(a.runState, b.runState);
  EXPECT_EQ(a.location.locAdr, b.location.locAdr);
  expectSameProcessor(one, single);
}

TEST(MultiStep, ASliceOf33NoEffectWordsRuns33Steps) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
  // Seven more words than the slice runs, so that the count ends it and a step too many would meet
  // another no-effect word and show in pc and cycles.
  for (std::uint16_t a = 0; a < 40; ++a)
    words.emplace_back(a, a % 2 == 0 ? invalidWord : hpilWord);
  NutState s = withWords(newState(), words);
  const StepResult r = multiStep(33, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
  EXPECT_EQ(r.location.locAdr, code(33));
  EXPECT_EQ(s._pc, 33);
  EXPECT_EQ(s._cycles, 33u);
}

// A slice ends right after the return that meets the return watch, at
// the place it returned to, without the words that follow.
TEST(MultiStep, ASliceEndsAtTheReturnThatMeetsTheWatch) {
  constexpr std::uint16_t rtnWord = 0x3E0;
  NutState s = withWords(newState(), {{0x0300, rtnWord}, {0x1234, invalidWord}});
  s._pc = 0x0300;
  s._cpuMode = CpuMode::Safe;
  s._callsBeyondStack = 4;
  // The watch set on a call with four calls open, whose own entry is then
  // the one on top.
  watchCallReturn(s, 0x1234);
  s._stack = {0x1234};
  const StepResult r = multiStep(33, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::HitStepPoint});
  EXPECT_EQ(r.location.locAdr, code(0x1234));
  // One cycle out of 33 allowed steps: the loop stops as soon as the run state is no longer
  // Running, so the word at 0x1234 has not run.
  EXPECT_EQ(s._cycles, 1u);
  // The return that meets the watch also ends it, which sends the next multiStep through the loop
  // without the watch.
  EXPECT_FALSE(watchingReturn(s));
  // With the watch off the next slice runs on.
  EXPECT_EQ(multiStep(33, s).runState, RunState{RunStateKind::Running});
}

// With a count of 0 the loop body is never entered: the run state keeps its initial Running and
// the location is that of the unmoved pc. Carry and mode keep their start values, which a single
// no-effect step would have changed.
TEST(MultiStep, ZeroStepsRunNothing) {
  NutState s = withWords(newState(), {{0, invalidWord}});
  s._pc = 0;
  const StepResult r = multiStep(0, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
  EXPECT_EQ(r.location.locAdr, code(0));
  EXPECT_EQ(s._cycles, 0u);
  EXPECT_TRUE(s._carry);
  EXPECT_EQ(s._cpuMode, CpuMode::Off);
}

} // namespace
} // namespace vornale::debugger::target::nut
