/*
 * Checks reads, writes, breakpoint words and bank lookups on cores built from hand-made states.
 * Most tests build a state with chosen ROM words or banks, wrap it with `coreOf`, call an
 * operation and compare its result, or the state read back with `stateOf`, with exact values or
 * refusal texts. The last two tests run a shared table of operations to check how they treat the
 * state cell: they wait while another thread holds it, and a failure inside them leaves the state
 * in place.
 */
#include "debugger/nut/memory_access.hpp"

#include "common/show.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/nut/core_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::target::nut {
namespace {

using namespace testing;

// Only the upper limit is tested before a read, so -70000 is not refused as too large; the loops
// over the addresses simply never run. The comparison of the shown state covers the state being
// put back unchanged.
TEST(ReadMemoryNut, CountsOfZeroOrLessReadNothingAndLeaveTheState) {
  const Core core = coreOf(withWords(newState(), {{0x0000, 0x3E0}}));
  const std::string before = common::show(stateOf(core));
  for (const std::int64_t count : {0, -1, -70000}) {
    EXPECT_EQ(readMemoryNut(core, codeAt(0), count), std::vector<UBaseVal>{}) << count;
    EXPECT_EQ(readMemoryNut(core, dataAt(0), count), std::vector<UBaseVal>{}) << count;
  }
  EXPECT_EQ(common::show(stateOf(core)), before);
}

TEST(ReadMemoryNut, CodeReadAcrossAPageBoundaryKeepsTheBankNumber) {
  // Pages 8 and 9 both have banks 1 and 2, bank 1 active.
  NutState state =
      withTwoBanks(newState(), 8, {{{}, std::vector<simulator::RomWord>(4096, 0x208)}});
  // Each word carries its bank in the first digit and, on page 9, its page in the last, so a wrong
  // bank or page shows in the result.
  state = withTwoBanks(std::move(state), 9, {{{0x109}, {0x209}}});
  const Core core = coreOf(std::move(state));
  // The second address is 0x9000 and still names bank 2, giving 0x209. Bank 2 of page 8 is filled
  // with all 4096 words so that its last one, at 0x8FFF, is 0x208.
  EXPECT_EQ(readMemoryNut(core, codeAt(0x8FFF, 2), 2), (std::vector<UBaseVal>{0x208, 0x209}));
  // Without a bank the active bank 1 is read on both pages; it was given no words on page 8, which
  // leaves 0 at 0x8FFF.
  EXPECT_EQ(readMemoryNut(core, codeAt(0x8FFF), 2), (std::vector<UBaseVal>{0, 0x109}));
}

TEST(ReadMemoryNut, OtherBankIsReadWhileTheCpuExecutesTheActiveOne) {
  // Bank 1 starts with NOP, bank 2 with RTN.
  NutState state = withTwoBanks(newState(), 8, {{{0x000, 0x000}, {0x3E0, 0x3E0}}});
  state._pc = 0x8000;
  state._cpuMode = CpuMode::Safe;
  const Core core = coreOf(std::move(state));
  EXPECT_EQ(readMemoryNut(core, codeAt(0x8000, 2), 2), (std::vector<UBaseVal>{0x3E0, 0x3E0}));
  // `modify` hands over a const state, so the step runs on a copy that then replaces it.
  core.coreStateVar->modify([](const NutState& s) {
    NutState stepped = s;
    singleStep(stepped);
    return stepped;
  });
  // A NOP advances by one word, whereas RTN would have loaded a return address. The read of bank 2
  // therefore did not switch the bank that the CPU fetches from.
  EXPECT_EQ(stateOf(core)._pc, 0x8001); // the NOP ran, not the RTN
}

TEST(MemoryAccessNut, RefusesCpuInternalAddressesAndCodeWrites) {
  const Core core = coreOf(newState());
  const FullAddress internal{Address{0}, MemoryKind::CpuInternal, {}};
  const std::string notMemory = "address does not describe data or code memory";
  EXPECT_EQ(readMemoryNut(core, internal, 1).error(), notMemory);
  EXPECT_EQ(writeMemoryNut(core, internal, {1}).error(), notMemory);
  // The kind of memory is checked before the values are looked at, so even an empty write to code
  // is refused.
  for (const std::vector<UBaseVal>& values : {std::vector<UBaseVal>{}, std::vector<UBaseVal>{7}})
    EXPECT_EQ(writeMemoryNut(core, codeAt(0x10), values).error(),
              "writing to code memory not supported");
  // Page 0 has no ROM in this state, and such a page reads as 0 instead of being refused.
  EXPECT_EQ(readMemoryNut(core, codeAt(0x10), 1), std::vector<UBaseVal>{0});
}

TEST(MemoryAccessNut, DataWritesAndReadsRoundTrip) {
  const Core core = coreOf(newState());
  // Two of the values take 14 hex digits, so a register has to keep 56 bits, the topmost included.
  const std::vector<UBaseVal> values = {0x12'3456'789A'BCDE, 0, 0xFF'FFFF'FFFF'FFFF};
  ASSERT_TRUE(writeMemoryNut(core, dataAt(3), values));
  EXPECT_EQ(readMemoryNut(core, dataAt(3), 3), values);
  // An empty write has no address to check and nothing to store, so it succeeds.
  EXPECT_TRUE(writeMemoryNut(core, dataAt(3), {}));
  EXPECT_EQ(readMemoryNut(core, dataAt(3), 3), values);
}

// An address is taken whole: past the RAM's last register (0x1FF in the
// standard layout), at a register the calculator lacks (0x010 to 0x0BF in
// the standard layout without extended memory) and past the 16-bit code
// space nothing is read or written, a write that runs past the end or into
// a missing register stores none of its values, and
// register 0, which the low bits of 0x1000 and 0x5000 would name, keeps
// its value.
TEST(MemoryAccessNut, AddressesNoMemoryHoldsAreRefusedWithTheFirstOfThem) {
  const Core core = coreOf(newState());
  ASSERT_TRUE(writeMemoryNut(core, dataAt(0x000), {5}));
  ASSERT_TRUE(writeMemoryNut(core, dataAt(0x1FF), {6}));
  struct Row {
    FullAddress start;
    std::int64_t count;
    std::string refusal; // empty: read
  };
  // The address named is the first missing one, not always the start: two words from 0x1FF fail at
  // 0x200, and two from 0x00F at 0x010. Two from 0x0BF fail at the start although 0x0C0 exists.
  // The row with 0x1000000000000 shows that high bits are not dropped.
  const Row rows[] = {
      {dataAt(0x1FF), 1, ""},
      {dataAt(0x1FF), 2, "cannot access memory at address 0x0200"},
      {dataAt(0x200), 1, "cannot access memory at address 0x0200"},
      {dataAt(0x00F), 1, ""},
      {dataAt(0x00F), 2, "cannot access memory at address 0x0010"},
      {dataAt(0x03F), 1, "cannot access memory at address 0x003f"},
      {dataAt(0x0BF), 2, "cannot access memory at address 0x00bf"},
      {dataAt(0x0C0), 1, ""},
      {dataAt(0x1000), 1, "cannot access memory at address 0x1000"},
      {dataAt(0x5000), 1, "cannot access memory at address 0x5000"},
      {dataAt(0x1000000000000), 1, "cannot access memory at address 0x1000000000000"},
      {codeAt(0xFFFF), 1, ""},
      {codeAt(0xFFFF), 2, "cannot access memory at address 0x10000"},
      {codeAt(0x10009), 1, "cannot access memory at address 0x10009"},
  };
  for (const Row& row : rows) {
    const auto read = readMemoryNut(core, row.start, row.count);
    EXPECT_EQ(read ? "" : read.error(), row.refusal) << common::show(row.start);
    // Code rows are left out because a code write is refused with a different text, whatever its
    // address.
    if (row.start._memory == MemoryKind::Data && !row.refusal.empty()) {
      EXPECT_EQ(writeMemoryNut(core, row.start, std::vector<UBaseVal>(row.count, 7)).error(),
                row.refusal)
          << common::show(row.start);
    }
  }
  EXPECT_EQ(readMemoryNut(core, dataAt(0x000), 1), std::vector<UBaseVal>{5});
  // The row that starts at 0x00F with count 2 tried to write 7 here. All addresses are checked
  // before the first store, so the valid register must not have received it.
  EXPECT_NE(readMemoryNut(core, dataAt(0x00F), 1), std::vector<UBaseVal>{7});
  EXPECT_EQ(readMemoryNut(core, dataAt(0x1FF), 1), std::vector<UBaseVal>{6});
}

TEST(ReadMemoryNut, RefusesAnOversizedCount) {
  const Core core = coreOf(newState());
  EXPECT_EQ(readMemoryNut(core, codeAt(0), 65537).error(),
            "cannot read 65537 words, at most 65536");
  // The count is compared before any address is visited, so a huge one is refused at once instead
  // of being looped over.
  EXPECT_EQ(readMemoryNut(core, dataAt(0), 1'000'000'000'000).error(),
            "cannot read 1000000000000 words, at most 65536");
  // The largest count fits only from address 0, where the last word is at 0xFFFF; from any later
  // start it would run past the code space.
  EXPECT_EQ(readMemoryNut(core, codeAt(0), 65536)->size(), 65536u);
}

TEST(SoftBreakpointsNut, ResetWithTheReturnedPairsRestoresTheRom) {
  NutState state = withWords(newState(), {{0x4000, 0x3E0}, {0x4001, 0x130}, {0x0FFF, 0x2A}});
  state = withTwoBanks(std::move(state), 8, {{{0x108}, {0x208}}});
  const Core core = coreOf(std::move(state));
  const simulator::ROM before = stateOf(core)._mem;
  // Covers neighbouring words, the last word of page 0, a word in the inactive bank, and a bank 3
  // that page 4 does not hold.
  const AddressWords requests = {{codeAt(0x4000), 0x080},
                                 {codeAt(0x4001), 0x080},
                                 {codeAt(0x0FFF), 0x080},
                                 {codeAt(0x8000, 2), 0x080},
                                 {codeAt(0x4000, 3), 0x080}};
  const AddressWords previous = setBreakpointsNut(core, requests);
  // Five requests give four pairs: bank 3 of page 4 has no word to replace, so it is left out and
  // the reset never writes there.
  EXPECT_EQ(previous, (AddressWords{{codeAt(0x4000), 0x3E0},
                                    {codeAt(0x4001), 0x130},
                                    {codeAt(0x0FFF), 0x2A},
                                    {codeAt(0x8000, 2), 0x208}}));
  EXPECT_EQ(readMemoryNut(core, codeAt(0x4000), 2), (std::vector<UBaseVal>{0x080, 0x080}));
  EXPECT_EQ(readMemoryNut(core, codeAt(0x8000, 2), 1), std::vector<UBaseVal>{0x080});
  resetBreakpointsNut(core, previous);
  // Compares the whole ROM, so a word changed at an address outside the requests would show as
  // well.
  EXPECT_EQ(stateOf(core)._mem, before);
}

// A bank that the page does not hold names no word: bank 1 is the one bank
// of a page without banks; an address without a bank, one past the code
// space and a data address name none to refuse.
TEST(BankAbsenceNut, NamesTheBanksOfThePageThatLacksTheBank) {
  const Core core = coreOf(withTwoBanks(newState(), 8, {{{0x108}, {0x208}}}));
  const struct {
    FullAddress address;
    // The expected reason, or none when the address has no absent bank to report.
    std::optional<std::string> why;
  } rows[] = {
      {codeAt(0x8000, 1), std::nullopt},
      {codeAt(0x8fff, 2), std::nullopt},
      {codeAt(0x8000, 3), "page 8 has banks 1 and 2"},
      {codeAt(0x8abc, 4), "page 8 has banks 1 and 2"},
      {codeAt(0x8000), std::nullopt},
      {codeAt(0x4000, 1), std::nullopt},
      {codeAt(0x4000, 2), "page 4 has no banks"},
      {codeAt(0xf123, 5), "page 15 has no banks"},
      {codeAt(0x1'8000, 3), std::nullopt},
      {dataAt(0x0010), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(nutShowAddress(kernel::interaction::Interpreter::Console, row.address._address,
                                row.address._bank));
    EXPECT_EQ(bankAbsenceNut(core, row.address), row.why);
    if (row.why) {
      // With a count of 1 the read touches a single page, so a bank missing there is missing on
      // the whole way and the refusal names the start.
      EXPECT_EQ(readMemoryNut(core, row.address, 1),
                std::unexpected(cannotAccessMemory(row.address)));
    }
  }
  EXPECT_EQ(readMemoryNut(core, codeAt(0x8000, 2), 1), std::vector<UBaseVal>{0x208});
}

TEST(DefaultBankAtAddress, AnswersBankOneOnBankedPagesFromASnapshot) {
  const Core core = coreOf(withTwoBanks(newState(), 8, {{{}, {}}}));
  core.coreStateVar->modify([](const NutState& s) {
    NutState switched = s;
    // Makes bank 2 active, so that the answer of bank 1 below can't come from the active bank.
    switched._mem = simulator::enrom(2, s._mem, 0x8000);
    return switched;
  });
  // Has to be taken before the next change of the ROM, since the test checks that the function
  // keeps its earlier answers.
  const BankAtAddress bankAt = defaultBankAtAddress(core);
  // Page 8 loses its banks and page 9 gains them after the snapshot.
  core.coreStateVar->modify([](const NutState& s) {
    NutState changed = withTwoBanks(s, 9, {{{}, {}}});
    changed._mem._rompages[8] = std::make_shared<const simulator::RomPages>(simulator::emptyPage());
    return changed;
  });
  EXPECT_EQ(bankAt(codeAt(0x8000)), Bank{1});
  EXPECT_EQ(bankAt(codeAt(0x8FFF, 2)), Bank{1});
  // The lookup uses only the address shifted right by 12 bits, so a data address at 0x8123 counts
  // as page 8 too.
  EXPECT_EQ(bankAt(dataAt(0x8123)), Bank{1});
  EXPECT_EQ(bankAt(codeAt(0x9000)), std::nullopt);
  EXPECT_EQ(bankAt(codeAt(0x0000)), std::nullopt);
  // 0x18000 gives page 24, past the last one; it is not wrapped round to page 8.
  EXPECT_EQ(bankAt(codeAt(0x1'8000)), std::nullopt);
}

// Every operation on a core, with arguments that reach the ROM where the
// operation reads or writes it.
const std::vector<std::pair<std::string, std::function<void(const Core&)>>>& operations() {
  // Built once and returned by reference, so both tests below go through the same entries.
  static const std::vector<std::pair<std::string, std::function<void(const Core&)>>> all = {
      {"readMemoryNut", [](const Core& c) { (void)readMemoryNut(c, codeAt(0x10), 2); }},
      {"writeMemoryNut", [](const Core& c) { (void)writeMemoryNut(c, dataAt(1), {5}); }},
      {"setBreakpointsNut",
       [](const Core& c) {
         setBreakpointsNut(c, {{codeAt(0x10), 0x80}});
       }},
      {"resetBreakpointsNut",
       [](const Core& c) {
         resetBreakpointsNut(c, {{codeAt(0x10), 0}});
       }},
      {"defaultBankAtAddress", [](const Core& c) { (void)defaultBankAtAddress(c); }},
  };
  return all;
}

TEST(MemoryAccessNut, EachOperationWaitsWhileAnotherThreadHoldsTheCell) {
  for (const auto& [name, operation] : operations())
    EXPECT_TRUE(waitsWhileCellHeld(operation)) << name;
}

TEST(MemoryAccessNut, FailureInsideAnOperationPutsTheStateBack) {
  // The two names are matched as text against the table, so renaming an entry there has to be
  // followed here.
  for (const auto& [name, operation] : operations())
    if (name != "writeMemoryNut" && name != "defaultBankAtAddress") { // no ROM access
      EXPECT_TRUE(failureLeavesTheStateInItsCell(operation)) << name;
    }
}

} // namespace
} // namespace vornale::debugger::target::nut
