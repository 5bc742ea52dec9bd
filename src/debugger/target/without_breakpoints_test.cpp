/*
 * Checks what an action sees in memory while breakpoint words are lifted, and what the memory, the
 * restore list and the installed map hold afterwards. The tests set a breakpoint table, mostly
 * plant it as a run would, pass an action to one of the three wrappers and then compare the words
 * and the recorded driver calls. Local and remote targets are covered, as are failing actions, a
 * bank mapping changed by the action, and lifting limited to a range of addresses.
 */
#include "debugger/target/without_breakpoints.hpp"

#include "debugger/location_desc.hpp"
#include "debugger/target/slice_run_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

using nut::testing::codeAt;
using test_support::NutTarget;
using test_support::softBreakpoint;
using test_support::userBreakpoint;

// A few words at the start of page 4.
const std::vector<std::pair<std::uint16_t, std::uint16_t>> program = {
    {0x4000, 0x3E0}, {0x4001, 0x130}, {0x4002, 0x2A0}, {0x4003, 0x1B0}};

nut::NutState programState() { return nut::testing::withWords(nut::testing::newState(), program); }

// Both targets start from the same program words and differ only in the remote flag. The framework
// builds a new fixture for each test, so planted words and call records do not carry over.
class WithoutBreakpoints : public testing::Test {
protected:
  // The words at the two breakpoint addresses, as the action sees them.
  std::pair<UBaseVal, UBaseVal> readBoth() const {
    return {target.romWord(0x4000), target.romWord(0x4002)};
  }

  NutTarget target{programState()};
  NutTarget remote{programState(), true};
};

TEST_F(WithoutBreakpoints, LocalTargetLiftsTheWordsForTheActionAndWritesThemAgain) {
  target.setTable({userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4002)});
  target.plant();
  const AddressWords own = {{codeAt(0x4000), 0x3E0}, {codeAt(0x4002), 0x2A0}};
  // Planting has moved the program's words into the restore list; without this the checks below
  // could pass with nothing lifted.
  ASSERT_EQ(target.restoreList(), own);

  const auto seen =
      withoutBreakpoints(target.config, target.driver, target.core, [&] { return readBoth(); });

  EXPECT_EQ(seen, (std::pair<UBaseVal, UBaseVal>{0x3E0, 0x2A0}));
  // One reset carrying both words shows that they were lifted together, in a single driver call.
  EXPECT_EQ(target.calls->resets, std::vector<AddressWords>{own});
  EXPECT_EQ(readBoth(), (std::pair<UBaseVal, UBaseVal>{softBreakpoint, softBreakpoint}));
  EXPECT_EQ(target.restoreList(), own);
  EXPECT_EQ(target.installed(), target.locations());
}

// A stopped local target holds no breakpoint word: an access then writes
// none, so that the next run records the program's own words.
TEST_F(WithoutBreakpoints, LocalTargetWithNothingWrittenWritesNothingAfterwards) {
  // The table has a breakpoint but plant is not called, so the restore list is empty,
  // liftBreakpoints answers false and the reinstallation is skipped.
  target.setTable({userBreakpoint(1, 0x4000)});
  const UBaseVal seen = withoutBreakpoints(target.config, target.driver, target.core,
                                           [&] { return target.romWord(0x4000); });
  EXPECT_EQ(seen, 0x3E0U);
  EXPECT_EQ(target.calls->breakpointOperations(), 0);
  EXPECT_EQ(target.romWord(0x4000), 0x3E0U);
  EXPECT_TRUE(target.restoreList().empty());
  EXPECT_TRUE(target.installed().empty());
}

TEST_F(WithoutBreakpoints, SafeAccessWithNothingWrittenRunsTheActionAlone) {
  // The check for written words comes before any difference between local and remote, so both
  // targets must behave alike here.
  for (NutTarget* t : {&target, &remote}) {
    t->setTable({userBreakpoint(1, 0x4000)});
    int runs = 0;
    const UBaseVal seen = safeWithoutBreakpoints(t->config, t->driver, t->core, [&] {
      ++runs;
      return t->romWord(0x4000);
    });
    EXPECT_EQ(seen, 0x3E0U);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(t->calls->breakpointOperations(), 0);
    // The bank lookup is needed only to compute locations for a reinstallation, which must not
    // happen here.
    EXPECT_EQ(t->calls->bankSnapshots, 0);
  }
}

TEST_F(WithoutBreakpoints, SafeAccessWithWordsWrittenLiftsThem) {
  target.setTable({userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4002)});
  target.plant();
  EXPECT_EQ(
      safeWithoutBreakpoints(target.config, target.driver, target.core, [&] { return readBoth(); }),
      (std::pair<UBaseVal, UBaseVal>{0x3E0, 0x2A0}));
  EXPECT_EQ(readBoth(), (std::pair<UBaseVal, UBaseVal>{softBreakpoint, softBreakpoint}));
}

TEST_F(WithoutBreakpoints, RemoteTargetKeepsItsWordsAndGetsTheDifferenceAfterwards) {
  remote.setTable({userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4001)});
  remote.plant();
  // Planting counts as a set too, so the counter is cleared to leave only what the wrapper causes.
  remote.calls->sets = 0;
  // Against the planted words this table drops 0x4000, keeps 0x4001 and adds 0x4002, so the update
  // needs one reset and one set and leaves 0x4001 alone.
  remote.setTable({userBreakpoint(2, 0x4001), userBreakpoint(3, 0x4002)});

  const std::pair<UBaseVal, UBaseVal> seen =
      withoutBreakpoints(remote.config, remote.driver, remote.core, [&] {
        return std::pair{remote.romWord(0x4000), remote.romWord(0x4001)};
      });

  // The action still reads breakpoint words, even at 0x4000, which the table no longer names: the
  // update comes only after the action.
  EXPECT_EQ(seen, (std::pair<UBaseVal, UBaseVal>{softBreakpoint, softBreakpoint}));
  EXPECT_EQ(remote.calls->resets, (std::vector<AddressWords>{{{codeAt(0x4000), softBreakpoint}}}));
  EXPECT_EQ(remote.calls->sets, 1);
  EXPECT_EQ(remote.romWord(0x4001), softBreakpoint);
  EXPECT_EQ(remote.romWord(0x4002), softBreakpoint);
  EXPECT_EQ(remote.installed(), remote.locations());
}

TEST_F(WithoutBreakpoints, BreakpointsGoWhereTheBankMappingAfterTheActionPutsThem) {
  // Given by an address without a bank: it takes the bank of its page.
  kernel::Breakpoint byAddress = userBreakpoint(1, 0x4000);
  byAddress.bpOriginalLocation = std::make_shared<const LocationDesc>(AddressLocation{});
  target.setTable({byAddress});
  target.plant();
  ASSERT_EQ(target.installed().begin()->first, codeAt(0x4000));

  // The action replaces the mapping of page 4, so the location computed before it no longer holds.
  // Writing the word back at the old address would miss the bank now selected.
  withoutBreakpoints(target.config, target.driver, target.core, [&] {
    target.core.coreStateVar->modify([](const nut::NutState& state) {
      return nut::testing::withTwoBanks(state, 4, {{{0x111}, {0x222}}});
    });
  });

  const BreakpointLocations expected = {{codeAt(0x4000, 1), {kernel::BPNo{1}}}};
  EXPECT_EQ(target.installed(), expected);
  EXPECT_EQ(target.romWord(0x4000), softBreakpoint);
  // The word recorded is 0x111, found in the new bank, and not the 0x3E0 that lay under the
  // breakpoint before the action.
  EXPECT_EQ(target.restoreList(), (AddressWords{{codeAt(0x4000, 1), 0x111}}));
}

TEST_F(WithoutBreakpoints, FailingActionLeavesTheWordsLiftedAndTheBookkeepingEmpty) {
  target.setTable({userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4002)});
  target.plant();
  // The exception leaves runLifted before the reinstallation. The records were emptied when the
  // words were lifted, so they agree with a memory that holds only the program's words.
  EXPECT_THROW(withoutBreakpoints(target.config, target.driver, target.core,
                                  [] { throw std::runtime_error("memory access failed"); }),
               std::runtime_error);
  EXPECT_TRUE(target.restoreList().empty());
  EXPECT_TRUE(target.installed().empty());
  EXPECT_EQ(readBoth(), (std::pair<UBaseVal, UBaseVal>{0x3E0, 0x2A0}));
}

// One instruction's words: only those at its address (in every bank) are
// lifted and written again, the others stay written throughout; a word
// found under a breakpoint afterwards is the program's own from then on.
TEST_F(WithoutBreakpoints, AWordLiftedAtItsAddressAloneIsWrittenAgain) {
  target.setTable({userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4002)});
  target.plant();
  const std::pair<UBaseVal, UBaseVal> seen =
      withoutBreakpointsIn(target.config, target.driver, target.core, codeAt(0x4002), 1, [&] {
        // The words are read before the action writes: 0x4000 still shows its breakpoint, while
        // 0x4002 shows the program's 0x2A0.
        const std::pair<UBaseVal, UBaseVal> words = readBoth();
        // This writes to the core directly and not through the target's driver, so the recorded
        // resets below hold only the lift. Writing the breakpoint again then finds 0x2A1 instead
        // of the lifted 0x2A0, which makes plantLiftedBreakpoints replace that entry.
        nut::resetBreakpointsNut(target.core, {{codeAt(0x4002), 0x2A1}});
        return words;
      });
  EXPECT_EQ(seen, (std::pair<UBaseVal, UBaseVal>{softBreakpoint, 0x2A0}));
  EXPECT_EQ(target.calls->resets, (std::vector<AddressWords>{{{codeAt(0x4002), 0x2A0}}}));
  EXPECT_EQ(readBoth(), (std::pair<UBaseVal, UBaseVal>{softBreakpoint, softBreakpoint}));
  EXPECT_EQ(target.restoreList(), (AddressWords{{codeAt(0x4000), 0x3E0}, {codeAt(0x4002), 0x2A1}}));
  EXPECT_EQ(target.installed(), target.locations());
}

// A read of four words lifts the two written among them, in code memory
// only: the same numbers in data memory lift nothing, and the word beyond
// the four stays written.
TEST_F(WithoutBreakpoints, AReadLiftsTheWordsWithinItsWordsAlone) {
  target.setTable(
      {userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4002), userBreakpoint(3, 0x4004)});
  target.plant();
  const AddressWords written = target.restoreList();
  // Five words are read although only four are named to the wrapper, so the last one shows that
  // the breakpoint at 0x4004 stayed in place.
  const auto read = [&] { return nut::readMemoryNut(target.core, codeAt(0x4000), 5); };
  const auto seen =
      withoutBreakpointsIn(target.config, target.driver, target.core, codeAt(0x4000), 4, read);
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ(*seen, (std::vector<UBaseVal>{0x3E0, 0x130, 0x2A0, 0x1B0, softBreakpoint}));
  EXPECT_EQ(target.calls->resets,
            (std::vector<AddressWords>{{{codeAt(0x4000), 0x3E0}, {codeAt(0x4002), 0x2A0}}}));
  FullAddress data = codeAt(0x4000);
  data._memory = MemoryKind::Data;
  // The lift and the planting above have already been counted, so the check compares with the
  // count so far and not with zero.
  const int before = target.calls->breakpointOperations();
  withoutBreakpointsIn(target.config, target.driver, target.core, data, 4, [] {});
  EXPECT_EQ(target.calls->breakpointOperations(), before);
  EXPECT_EQ(target.restoreList(), written);
  EXPECT_EQ(readBoth(), (std::pair<UBaseVal, UBaseVal>{softBreakpoint, softBreakpoint}));
}

TEST_F(WithoutBreakpoints, AnAddressWithoutAWordRunsTheActionAlone) {
  target.setTable({userBreakpoint(1, 0x4000)});
  target.plant();
  const int before = target.calls->breakpointOperations();
  // The range covers 0x4001 alone, so the breakpoint just below it at 0x4000 is not lifted and the
  // action reads it as written.
  EXPECT_EQ(withoutBreakpointsIn(target.config, target.driver, target.core, codeAt(0x4001), 1,
                                 [&] { return target.romWord(0x4000); }),
            softBreakpoint);
  EXPECT_EQ(target.calls->breakpointOperations(), before);
}

TEST_F(WithoutBreakpoints, AFailingActionAtAnAddressLeavesItsWordWritten) {
  target.setTable({userBreakpoint(1, 0x4000), userBreakpoint(2, 0x4002)});
  target.plant();
  const AddressWords written = target.restoreList();
  // Unlike withoutBreakpoints, this wrapper catches the failure, writes the lifted word again and
  // rethrows. The records were never emptied, so a word left lifted would contradict them.
  EXPECT_THROW(withoutBreakpointsIn(target.config, target.driver, target.core, codeAt(0x4000), 1,
                                    [] { throw std::runtime_error("step failed"); }),
               std::runtime_error);
  EXPECT_EQ(readBoth(), (std::pair<UBaseVal, UBaseVal>{softBreakpoint, softBreakpoint}));
  // The action changed nothing, so the word found equals the one lifted and the restore list stays
  // as it was.
  EXPECT_EQ(target.restoreList(), written);
}

} // namespace
} // namespace vornale::debugger::target
