#include "debugger/nut/debugger_services.hpp"

#include "common/show.hpp"
#include "debugger/cpu/decode.hpp"
#include "debugger/nut/core_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using namespace testing;
namespace tn = translator::target::nut;
using O = std::uint16_t;
using Wrapper = tn::DisasmWrapper<O, Never, Never>;

// The two words of a long jump (GOLONG) or call (GOSUB) to the target,
// acting when the carry equals `onCarry`.
std::vector<simulator::RomWord> longTransfer(bool call, bool onCarry, std::uint16_t target) {
  return {
      static_cast<simulator::RomWord>(((target & 0xFF) << 2) | 1),
      static_cast<simulator::RomWord>(((target >> 8) << 2) | (call ? 0 : 2) | (onCarry ? 1 : 0))};
}

const std::function<FullAddress(const FullAddress&)> unchanged = [](const FullAddress& a) {
  return a;
};

std::string shown(const std::optional<DecodedInstr>& instr) {
  return instr ? common::show(*instr) : "none";
}

// A call at 65535 whose second word lies at 0, on page 0 with banks 1 and 2
// and bank 2 active.
NutState callAtTheTop(bool onCarry) {
  const auto words = longTransfer(true, onCarry, 0x1234);
  NutState state = withWords(newState(), {{0xFFFF, words[0]}});
  state = withTwoBanks(std::move(state), 0, {{{words[1]}, {words[1]}}});
  state._mem = *simulator::setBank(state._mem, 0, 2);
  return state;
}

TEST(FetchInstructionNut, NextAddressOfATwoWordItemAtTheTopDoesNotWrap) {
  const Core core = coreOf(callAtTheTop(true));
  const auto fetched = fetchInstructionNut(core, codeAt(0xFFFF));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->first, codeAt(65537));
  EXPECT_EQ(shown(fetched->second), common::show(DecodedInstr{tn::GOSUB<O>{true, 0x1234}}));
}

TEST(StepOverCallNut, TakenCallAtTheTopStopsAtAddressOneWithItsActiveBank) {
  const Core core = coreOf(callAtTheTop(true));
  EXPECT_EQ(stepOverCallNut(unchanged, core, codeAt(0xFFFF)), codeAt(1, 2));
  // The caller's adjustment applies to the stop address; the address's own
  // bank and memory kind are not used.
  const auto moved = [](const FullAddress& a) { return codeAt(a._address._unAddress + 0x100); };
  EXPECT_EQ(stepOverCallNut(moved, core, FullAddress{Address{0x1'FFFF}, MemoryKind::Data, Bank{3}}),
            codeAt(0x101));
}

TEST(DebuggerServicesNut, FetchReadsTheAddressedBankAndStepOverTheActiveOne) {
  // Page 8: bank 1 (active) starts with NOP, bank 2 with a taken call.
  const Core core =
      coreOf(withTwoBanks(newState(), 8, {{{0x000}, longTransfer(true, true, 0x4000)}}));
  const auto fetched = fetchInstructionNut(core, codeAt(0x8000, 2));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->first, codeAt(0x8002, 2));
  EXPECT_EQ(shown(fetched->second), common::show(DecodedInstr{tn::GOSUB<O>{true, 0x4000}}));
  EXPECT_EQ(stepOverCallNut(unchanged, core, codeAt(0x8000, 2)), std::nullopt);
}

TEST(FetchInstructionNut, MemoryOtherThanCodeDecodesWordZero) {
  const Core core = coreOf(withWords(newState(), {{0x0010, 0x3E0}}));
  for (const MemoryKind kind : {MemoryKind::Data, MemoryKind::CpuInternal}) {
    const FullAddress address{Address{0x10}, kind, {}};
    const auto fetched = fetchInstructionNut(core, address);
    ASSERT_TRUE(fetched);
    FullAddress next = address;
    next._address._unAddress = 0x11;
    EXPECT_EQ(fetched->first, next);
    EXPECT_EQ(shown(fetched->second), common::show(decode_detail::single(0)));
  }
}

TEST(StepOverCallNut, StopsOnlyAfterCallsThatAreTakenOrWrapped) {
  struct Row {
    std::string what;
    std::vector<simulator::RomWord> words;
    bool carry;
    std::optional<FullAddress> expected;
  };
  const auto relative = [](bool call, bool onCarry, std::uint16_t target,
                           simulator::RomWord third) {
    auto words = longTransfer(call, onCarry, target);
    words.push_back(third);
    return words;
  };
  const std::vector<Row> rows = {
      {"taken GOSUB on carry", longTransfer(true, true, 0x4000), true, codeAt(0x8002)},
      {"taken GOSUB on no carry", longTransfer(true, false, 0x4000), false, codeAt(0x8002)},
      {"untaken GOSUB", longTransfer(true, true, 0x4000), false, std::nullopt},
      {"GOLONG", longTransfer(false, true, 0x4000), true, std::nullopt},
      {"GO", {0x00B}, true, std::nullopt},
      {"RTN", {0x3E0}, true, std::nullopt},
      {"NOP", {0x000}, true, std::nullopt},
      // A long jump to 0x23D0 with a third word is a relative jump into the
      // third word's page.
      {"RGO, carry set", relative(false, false, 0x23D0, 0x123), true, codeAt(0x8123)},
      {"RGO, carry clear", relative(true, true, 0x23D0, 0x123), false, codeAt(0x8123)},
      {"RGOQ", relative(false, true, 0x0FD9, 0x045), true, codeAt(0x8045)},
      {"RXQ", relative(true, true, 0x23D2, 0x123), false, codeAt(0x8003)},
      {"RXQ, carry set", relative(true, false, 0x23D2, 0x123), true, codeAt(0x8003)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> placed;
    for (std::size_t i = 0; i < row.words.size(); ++i)
      placed.emplace_back(static_cast<std::uint16_t>(0x8000 + i), row.words[i]);
    NutState state = withWords(newState(), placed);
    state._carry = row.carry;
    EXPECT_EQ(stepOverCallNut(unchanged, coreOf(std::move(state)), codeAt(0x8000)), row.expected);
  }
}

// A return address follows a call where the words before it decode as
// one that returns there: a GOSUB of either carry, plain or as the long
// call of a relative sequence, two words before it, or a relative call
// sequence three before it. The words stand from 0x8000 on; each row asks
// at 0x8000 plus `after`, decoding back from there and forward from 0x8000
// and from `from`, where it is given.
TEST(CallReturningToNut, AReturnAddressFollowsTheCallsThatReturnThere) {
  struct Row {
    std::string what;
    std::vector<simulator::RomWord> words;
    std::uint16_t after;
    std::optional<FullAddress> expected;
  };
  const auto relative = [](bool call, std::uint16_t target) {
    auto words = longTransfer(call, false, target);
    words.push_back(0x123);
    return words;
  };
  const auto afterNop = [](std::vector<simulator::RomWord> words) {
    words.insert(words.begin(), 0x000);
    return words;
  };
  const std::vector<Row> rows = {
      {"GOSUB on carry", longTransfer(true, true, 0x4000), 2, codeAt(0x8000)},
      {"GOSUB on no carry", longTransfer(true, false, 0x4000), 2, codeAt(0x8000)},
      {"GOSUB after a NOP", afterNop(longTransfer(true, false, 0x4000)), 3, codeAt(0x8001)},
      {"after the first word of a GOSUB", longTransfer(true, true, 0x4000), 1, std::nullopt},
      {"a word after a GOSUB", longTransfer(true, false, 0x4000), 3, std::nullopt},
      {"GOLONG", longTransfer(false, true, 0x4000), 2, std::nullopt},
      {"one-word instructions", {0x000, 0x3E0}, 2, std::nullopt},
      {"RXQ, in its routine", relative(true, 0x23D2), 2, codeAt(0x8000)},
      {"RXQ, after its third word", relative(true, 0x23D2), 3, codeAt(0x8000)},
      {"RXQQ, after its third word", relative(true, 0x0FDE), 3, codeAt(0x8000)},
      {"RGO, after its third word", relative(false, 0x23D0), 3, std::nullopt},
      {"RGO, in its routine", relative(false, 0x23D0), 2, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> placed;
    for (std::size_t i = 0; i < row.words.size(); ++i)
      placed.emplace_back(static_cast<std::uint16_t>(0x8000 + i), row.words[i]);
    const Core core = coreOf(withWords(newState(), placed));
    const FullAddress returnAddress = codeAt(0x8000 + row.after);
    EXPECT_EQ(callReturningToNut(core, returnAddress, std::nullopt), row.expected) << "back";
    EXPECT_EQ(callReturningToNut(core, returnAddress, codeAt(0x8000)), row.expected) << "forward";
  }
}

// Decoded forward from the start of the instruction, a word after a GOSUB
// on carry is no return address, though the GOSUB's second word and the
// word after it read as one when decoded back from there; forward from a
// start at or past the return address nothing is a call.
TEST(CallReturningToNut, DecodedForwardOnlyTheInstructionsFromTheStartCount) {
  const Core core = coreOf(withWords(newState(), {{0x8000, 0x001}, {0x8001, 0x101}}));
  EXPECT_EQ(callReturningToNut(core, codeAt(0x8003), std::nullopt), codeAt(0x8001));
  EXPECT_EQ(callReturningToNut(core, codeAt(0x8003), codeAt(0x8000)), std::nullopt);
  EXPECT_EQ(callReturningToNut(core, codeAt(0x8002), codeAt(0x8000)), codeAt(0x8000));
  EXPECT_EQ(callReturningToNut(core, codeAt(0x8002), codeAt(0x8002)), std::nullopt);
}

// A breakpoint planted over a call's first word, as while the program
// runs, still leaves the call that the program holds there.
TEST(CallReturningToNut, ReadsTheProgramsWordsUnderPlantedBreakpoints) {
  NutState state = withWords(newState(), {{0x8000, 0x001}, {0x8001, 0x100}});
  state._mem = simulator::setBreakpoints(state._mem, {{codeAt(0x8000), 0x3FF}}).first;
  const Core core = coreOf(std::move(state));
  EXPECT_EQ(callReturningToNut(core, codeAt(0x8002), std::nullopt), codeAt(0x8000));
  EXPECT_EQ(callReturningToNut(core, codeAt(0x8002), codeAt(0x8000)), codeAt(0x8000));
}

// The words are read in the return address's bank; a call at 0xFFFF
// returns to 1, across the top of the code space; no address past it and
// no data address follows a call.
TEST(CallReturningToNut, ReadsTheReturnAddresssBankAndWrapsAtTheTop) {
  const Core banked =
      coreOf(withTwoBanks(newState(), 8, {{{0x000, 0x000}, longTransfer(true, true, 0x4000)}}));
  EXPECT_EQ(callReturningToNut(banked, codeAt(0x8002, 2), std::nullopt), codeAt(0x8000, 2));
  EXPECT_EQ(callReturningToNut(banked, codeAt(0x8002, 2), codeAt(0x8000, 2)), codeAt(0x8000, 2));
  EXPECT_EQ(callReturningToNut(banked, codeAt(0x8002, 1), std::nullopt), std::nullopt);
  const Core top = coreOf(callAtTheTop(true));
  EXPECT_EQ(callReturningToNut(top, codeAt(1, 2), std::nullopt), codeAt(0xFFFF));
  EXPECT_EQ(callReturningToNut(top, codeAt(0x10001), std::nullopt), std::nullopt);
  EXPECT_EQ(callReturningToNut(top, FullAddress{Address{1}, MemoryKind::Data, {}}, std::nullopt),
            std::nullopt);
}

TEST(StepOverCallNut, RowWordsOfGoAndRtnDecodeAsNamed) {
  const NutState state = withWords(newState(), {{0x8000, 0x00B}, {0x8001, 0x3E0}});
  const auto fetch = [&](std::uint16_t at) { return simulator::fetchActive(state._mem, at); };
  EXPECT_TRUE(decode(fetch, std::uint16_t{0x8000}).item.get<tn::GO<O>>());
  EXPECT_TRUE(decode(fetch, std::uint16_t{0x8001}).item.get<tn::RTN>());
}

TEST(BranchWillTakeNut, AnswersByInstructionAndCarry) {
  struct Row {
    DecodedInstr instruction;
    bool withCarry;
    bool withoutCarry;
  };
  const auto wrapped = [](DecodedInstr shownAs) {
    return DecodedInstr{Wrapper{DecodedInstr{tn::GOLONG<O>{true, 0x23D0}}, std::move(shownAs), 3}};
  };
  const std::vector<Row> rows = {
      {tn::NOP{}, false, false},
      {decode_detail::single(0x00E), false, false}, // a register instruction
      {tn::RTN{}, true, true},
      {tn::GOTOC{}, true, true},
      {tn::GOTOKEY{}, true, true},
      {tn::GO<O>{true, 3}, true, false},
      {tn::GOLONG<O>{false, 0x100}, false, true},
      {tn::GOSUB<O>{true, 0x100}, true, false},
      {tn::RTNC{false}, false, true},
      {tn::RXQ<O>{0x100}, false, true},
      {tn::RGO<O>{0x100}, false, true},
      {tn::RGOQ<O>{0x100}, false, true},
      {tn::RXQQ<O>{0x100}, false, true},
      {wrapped(tn::RGO<O>{0x100}), false, true},
      {wrapped(tn::NOP{}), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(common::show(row.instruction));
    for (const bool carry : {true, false}) {
      NutState state = newState();
      state._carry = carry;
      EXPECT_EQ(branchWillTakeNut(coreOf(std::move(state)), row.instruction),
                carry ? row.withCarry : row.withoutCarry)
          << "carry " << carry;
    }
  }
}

// The operations, with arguments that decode a taken call.
const std::vector<std::pair<std::string, std::function<void(const Core&)>>>& operations() {
  static const std::vector<std::pair<std::string, std::function<void(const Core&)>>> all = {
      {"fetchInstructionNut", [](const Core& c) { (void)fetchInstructionNut(c, codeAt(0xFFFF)); }},
      {"stepOverCallNut",
       [](const Core& c) { (void)stepOverCallNut(unchanged, c, codeAt(0xFFFF)); }},
      {"branchWillTakeNut",
       [](const Core& c) { (void)branchWillTakeNut(c, DecodedInstr{tn::RTNC{true}}); }},
      {"callReturningToNut",
       [](const Core& c) { (void)callReturningToNut(c, codeAt(1), std::nullopt); }},
  };
  return all;
}

TEST(DebuggerServicesNut, NoOperationChangesTheState) {
  NutState state = callAtTheTop(true);
  state._pc = 0x1234;
  state._cycles = 99;
  state._stack = {1, 2, 3, 4};
  const Core core = coreOf(state);
  for (const auto& [name, operation] : operations()) {
    SCOPED_TRACE(name);
    operation(core);
    const NutState after = stateOf(core);
    EXPECT_EQ(common::show(after), common::show(state));
    EXPECT_EQ(after._mem, state._mem);
    EXPECT_EQ(after._stack, state._stack);
    EXPECT_EQ(after._cpuMode, state._cpuMode);
  }
}

TEST(DebuggerServicesNut, EachOperationWaitsWhileAnotherThreadHoldsTheCell) {
  for (const auto& [name, operation] : operations())
    EXPECT_TRUE(waitsWhileCellHeld(operation)) << name;
}

TEST(DebuggerServicesNut, FailureInsideAnOperationPutsTheStateBack) {
  for (const auto& [name, operation] : operations())
    if (name != "branchWillTakeNut") { // reads no memory
      EXPECT_TRUE(failureLeavesTheStateInItsCell(operation)) << name;
    }
}

} // namespace
} // namespace vornale::debugger::target::nut
