/*
 * Drives recordBranchHit against a real breakpoint rendezvous and a Nut core, then compares the
 * coverage state in the cell, the breakpoints installed in the driver and the breakpointsUpdated
 * flag. The fixture leaves its cell empty, so a test must fill it, mostly through watch, before a
 * hit can finish: a hit on an empty cell waits. Outcomes are chosen through the carry bit, on
 * which the shared test instruction depends. The last two tests make hits from other threads and
 * rely on the cell to put them in sequence.
 */
#include "debugger/plugins/branch_coverage/internal.hpp"

#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_services.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vornale::debugger::plugin::branch_coverage {
namespace hits_test {
namespace {

namespace tn = translator::target::nut;
using kernel::BPId;
using kernel::BPNo;
using target::nut::testing::codeAt;
using target::nut::testing::coreOf;
using namespace std::chrono_literals;

const Styles both{Style::Taken, Style::NotTaken};

// A branch taken with carry set ("goc").
const target::Instruction takenOnCarry{tn::GO<std::uint16_t>{true, 3}};

// The breakpoint and the branch record share one address and one number, so that the two maps
// built from them agree. Nothing has occurred yet. A test passes {Taken} alone for a branch that
// is meant to be unconditional.
InstrumentedBranch branchAt(std::uint64_t address, std::int64_t number, Styles expected = both) {
  kernel::Breakpoint breakpoint;
  breakpoint.bpId = BPNo{number};
  breakpoint.bpAddress = codeAt(address);
  breakpoint.bpActive = true;
  return {{BPNo{number}, breakpoint},
          {codeAt(address),
           BranchLocation{codeAt(address), takenOnCarry, std::move(expected), BPNo{number}, {}}}};
}

// A coverage state built from the branches, their breakpoints in a real
// rendezvous, and a real Nut core whose carry the test sets.
class BranchHits : public ::testing::Test {
protected:
  // The cell starts empty, as an activation leaves it until it is done.
  BranchHits() { cell_.take(); }

  void watch(const std::vector<InstrumentedBranch>& branches) {
    for (const auto& [breakpoint, branch] : branches)
      target::insertBreakpoint(driver_, breakpoint.second);
    cell_.put(buildBranchCoverage(branches));
    // Cleared after the insertions, so that a true answer from updated() can only come from a
    // later hit.
    atomically([&](Transaction& tx) { driver_.rendezvous->breakpointsUpdated.write(tx, false); });
  }

  // A hit at the address with the carry given; answers the callback's
  // answer.
  bool hit(std::uint64_t address, std::int64_t number, bool carry) {
    // The carry has to be set before the hit, because the outcome is worked out from the core
    // state at that moment: with this instruction true gives Taken and false gives NotTaken.
    core_.coreStateVar->update([&](target::nut::NutState& state) { state._carry = carry; });
    return recordBranchHit(cell_, driver_, willTake_, core_, target::test_support::at(address),
                           BPNo{number});
  }

  // Answers a copy, which later hits do not change. The optional is dereferenced unchecked, so
  // call this only once watch has put a state.
  BranchCoverage coverage() {
    return cell_.with([](const std::optional<BranchCoverage>& held) { return *held; });
  }

  // Read from the driver's rendezvous, whereas numbers() reads the coverage state. A completing
  // hit has to change both, so the tests compare both.
  std::vector<std::int64_t> installed() {
    std::vector<std::int64_t> numbers;
    for (const auto& [id, breakpoint] : target::getCurrentBreakpoints(driver_))
      numbers.push_back(std::get<BPNo>(id).number);
    return numbers;
  }

  bool updated() {
    return atomically(
        [&](Transaction& tx) { return driver_.rendezvous->breakpointsUpdated.read(tx); });
  }

  static std::vector<std::int64_t> numbers(const BranchCoverage& coverage) {
    std::vector<std::int64_t> listed;
    for (const auto& [id, breakpoint] : coverage._bcBreakpoints)
      listed.push_back(std::get<BPNo>(id).number);
    return listed;
  }

  static std::vector<std::uint64_t> addresses(const BranchCoverage& coverage) {
    std::vector<std::uint64_t> listed;
    for (const auto& [address, branch] : coverage._bcInstrumented)
      listed.push_back(address._address._unAddress);
    return listed;
  }

  target::Driver driver_ = target::test_support::newDriver();
  target::Core core_ = coreOf(target::nut::testing::newState());
  // Counts the questions put to the driver; zero shows that a hit ended before asking. Atomic
  // because hits may come from two threads.
  std::atomic<int> calls_ = 0;
  BranchWillTake willTake_ = [this](const target::Core& core, const target::Instruction& instr) {
    ++calls_;
    return target::nut::branchWillTakeNut(core, instr);
  };
  // Two states must be kept apart: a cell holding nullopt is full and means that there is no
  // coverage, while a cell whose value was taken is pending and makes a hit wait.
  CoverageCell cell_{std::nullopt};
};

TEST_F(BranchHits, AHitAtAnUnwatchedAddressChangesNothingAndAsksNothing) {
  watch({branchAt(0x10, 1)});
  // Number 1 belongs to an installed breakpoint, but the branch is looked up by address alone, and
  // 0x11 is not in the map.
  EXPECT_FALSE(hit(0x11, 1, true));
  EXPECT_EQ(calls_, 0);
  EXPECT_EQ(addresses(coverage()), (std::vector<std::uint64_t>{0x10}));
  EXPECT_EQ(numbers(coverage()), (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(coverage()._bcInstrumented.at(codeAt(0x10))._blOccured.empty());
}

TEST_F(BranchHits, TheFirstOutcomeIsRecordedAndTheBreakpointStays) {
  watch({branchAt(0x10, 1)});
  EXPECT_FALSE(hit(0x10, 1, true));
  EXPECT_EQ(coverage()._bcInstrumented.at(codeAt(0x10))._blOccured, Styles{Style::Taken});
  // Taken is already recorded, so the second hit returns early; the breakpoint stays because
  // NotTaken is still to come.
  EXPECT_FALSE(hit(0x10, 1, true));
  EXPECT_EQ(coverage()._bcInstrumented.at(codeAt(0x10))._blOccured, Styles{Style::Taken});
  EXPECT_EQ(installed(), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(numbers(coverage()), (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(updated());
}

TEST_F(BranchHits, TheOtherOutcomeRemovesTheBreakpointAndTheBranchOnly) {
  watch({branchAt(0x10, 1), branchAt(0x20, 2)});
  // Gives the neighbour one outcome first, so that the end of the test can tell whether its record
  // was left alone.
  EXPECT_FALSE(hit(0x20, 2, true));
  EXPECT_FALSE(hit(0x10, 1, false));
  EXPECT_FALSE(updated());
  // NotTaken was seen before, so Taken makes the set two: the breakpoint goes, and the record with
  // it because both outcomes were expected.
  EXPECT_FALSE(hit(0x10, 1, true));
  EXPECT_TRUE(updated());
  EXPECT_EQ(installed(), (std::vector<std::int64_t>{2}));
  const BranchCoverage after = coverage();
  EXPECT_EQ(numbers(after), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(addresses(after), (std::vector<std::uint64_t>{0x20}));
  EXPECT_EQ(after._bcInstrumented.at(codeAt(0x20))._blOccured, Styles{Style::Taken});
}

TEST_F(BranchHits, OfTwoBreakpointsAtOneAddressTheCompletingHitRemovesItsOwn) {
  // The map keeps one record for 0x10, the later one with number 4, while both breakpoints are
  // kept. The hits below come from 3, and 3 is what gets removed: the number passed in decides,
  // not the one in the record.
  watch({branchAt(0x10, 3), branchAt(0x10, 4)});
  EXPECT_FALSE(hit(0x10, 3, true));
  EXPECT_FALSE(hit(0x10, 3, false));
  EXPECT_EQ(installed(), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(numbers(coverage()), (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(coverage()._bcInstrumented.empty());
  // The record went with the completing hit, so a hit by 4 ends at the lookup, without a question
  // and without a removal.
  calls_ = 0;
  EXPECT_FALSE(hit(0x10, 4, true));
  EXPECT_EQ(calls_, 0);
  EXPECT_EQ(installed(), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(numbers(coverage()), (std::vector<std::int64_t>{4}));
}

TEST_F(BranchHits, ABranchMeantToBeUnconditionalKeepsItsRecordWithBothOutcomes) {
  watch({branchAt(0x10, 1, {Style::Taken})});
  EXPECT_FALSE(hit(0x10, 1, true));
  EXPECT_FALSE(hit(0x10, 1, false));
  EXPECT_TRUE(installed().empty());
  EXPECT_TRUE(coverage()._bcBreakpoints.empty());
  // Only one style was expected, so the record outlives its breakpoint; the report needs it to
  // tell of the fall through.
  EXPECT_EQ(coverage()._bcInstrumented.at(codeAt(0x10))._blOccured, both);
}

TEST_F(BranchHits, AFailingDriverLeavesTheStateAsItWas) {
  watch({branchAt(0x10, 1)});
  EXPECT_FALSE(hit(0x10, 1, true));
  willTake_ = [](const target::Core&, const target::Instruction&) -> bool {
    throw std::runtime_error("no answer");
  };
  // The exception passes out through the cell's update. Had the state not been put back,
  // coverage() below would wait on an empty cell.
  EXPECT_THROW(hit(0x10, 1, false), std::runtime_error);
  EXPECT_EQ(coverage()._bcInstrumented.at(codeAt(0x10))._blOccured, Styles{Style::Taken});
  EXPECT_EQ(installed(), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(numbers(coverage()), (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(updated());
}

TEST_F(BranchHits, AHitWaitsForThePendingCellAndGivesUpOnAnAbandonedOne) {
  std::atomic<bool> answered = false;
  std::jthread waiting([&] {
    recordBranchHit(cell_, driver_, willTake_, core_, target::test_support::at(0x10), BPNo{1});
    answered = true;
  });
  // Gives the thread time to reach the cell. A thread that starts late also passes the check, so
  // the delay cannot make the test fail wrongly.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(answered);
  // Wakes the waiting hit, which finds no coverage and returns before asking the driver.
  cell_.put(std::nullopt);
  waiting.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(calls_, 0);
}

TEST_F(BranchHits, HitsFromTwoThreadsAtOnceRecordBothOutcomes) {
  watch({branchAt(0x10, 1)});
  // The carry belongs to the core, so each thread needs its own: one brings Taken and the other
  // NotTaken, whichever runs first.
  target::Core other = coreOf(target::nut::testing::newState());
  core_.coreStateVar->update([](target::nut::NutState& state) { state._carry = true; });
  other.coreStateVar->update([](target::nut::NutState& state) { state._carry = false; });
  {
    // Both threads join at the end of this block, before the checks. If the updates could overlap,
    // each might see an empty set of outcomes and neither would remove the breakpoint.
    std::jthread first([&] {
      recordBranchHit(cell_, driver_, willTake_, core_, target::test_support::at(0x10), BPNo{1});
    });
    std::jthread second([&] {
      recordBranchHit(cell_, driver_, willTake_, other, target::test_support::at(0x10), BPNo{1});
    });
  }
  EXPECT_TRUE(coverage()._bcInstrumented.empty());
  EXPECT_TRUE(installed().empty());
}

} // namespace
} // namespace hits_test
} // namespace vornale::debugger::plugin::branch_coverage
