// The lines a stop shows, on a program that gorvel assembles with debug
// information, morkin links and the simulator driver loads: the source
// position, and the disassembly of the words after the stop address read
// with the program's own words where breakpoints are planted.

#include "simulator_session.hpp"

#include "debugger/kernel/state.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/without_breakpoints.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace nut = debugger::target::nut;
namespace target = debugger::target;
using debugger::Address;
using debugger::FullAddress;
using debugger::Location;
using debugger::MemoryKind;

// The word that memory holds at an address once a user breakpoint is planted there;
// PlantedBreakpointsShowTheProgramsOwnWords checks this before it relies on it.
constexpr std::uint64_t breakpointWord = 0x080;

// The first word of each disassembled line.
std::vector<std::uint64_t> firstWords(const Location& location) {
  std::vector<std::uint64_t> words;
  // std::get throws if an entry is any other alternative than a disassembled line, so this suits
  // only displays without source lines among the entries.
  for (const auto& entry : location.locDisassembly)
    words.push_back(
        std::get<kernel::disassembler::DisassemblerLine>(entry).contents.front().words.front());
  return words;
}

class StopLines : public LoadedProgram {
protected:
  StopLines() : LoadedProgram("vornale-stop-lines-") {}

  // Reads memory as it stands, planted breakpoints included, whereas display gives the program's
  // own words.
  std::uint64_t word(std::uint64_t offset) const {
    return driver_.targetView(core_).readMemory(code(offset), 1)->front();
  }

  // The stop display of the address with `lines` disassembled lines.
  Location display(std::int64_t lines, std::uint64_t offset) const {
    return stopLocation(2, 3, lines, offset);
  }

  // A user breakpoint at the address, entered in the table and written into
  // memory.
  void plantBreakpoint(std::uint64_t offset) {
    kernel::Breakpoint breakpoint;
    breakpoint.bpId = kernel::BPNo{1};
    breakpoint.bpAddress = code(offset);
    breakpoint.bpActive = true;
    target::insertBreakpoint(driver_, breakpoint);
    // The table entry comes first because reinstallBreakpoints is given no breakpoint of its own,
    // only the driver that holds the entry. The lock lasts to the end of the function and so
    // covers the write to memory.
    const std::lock_guard held(driver_.rendezvous->installationMutex);
    target::reinstallBreakpoints(simulator_.config, driver_, core_);
  }
};

TEST_F(StopLines, ASourceLineWithoutMixedCountDisassemblesNothing) {
  const Location location = display(0, 3);
  ASSERT_TRUE(location.locPos);
  EXPECT_EQ(location.locPos->posLine, 7);
  EXPECT_TRUE(location.locDisassembly.empty());
}

TEST_F(StopLines, AnAddressWithoutSourceGivesTheFirstLinesOfItsWindow) {
  const Location location = display(3, 0x40);
  EXPECT_FALSE(location.locPos);
  ASSERT_EQ(location.locDisassembly.size(), 3u);
  // One word per line is expected here: the three lines start at 0x40, 0x41 and 0x42.
  for (std::uint64_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::get<kernel::disassembler::DisassemblerLine>(location.locDisassembly[i]).address,
              code(0x40 + i));
}

TEST_F(StopLines, PlantedBreakpointsShowTheProgramsOwnWords) {
  // Read before planting, since afterwards word(3) gives breakpointWord instead of the program's
  // word.
  const std::vector<std::uint64_t> program = {word(2), word(3), word(4), word(5)};
  plantBreakpoint(3);
  // Without this check the comparison below would also pass if nothing had been planted. The
  // display covers offsets 2 to 5, so the breakpoint at 3 falls on its second line.
  ASSERT_EQ(word(3), breakpointWord);
  EXPECT_EQ(firstWords(display(4, 2)), program);
  // Displaying the stop must leave the breakpoint in memory.
  EXPECT_EQ(word(3), breakpointWord);
}

TEST_F(StopLines, ACountBeyondTheWindowGivesTheWindowsLines) {
  // The count of 40 has to stay above stopDisassemblyWindow + 1, or the window would no longer be
  // what limits the result.
  const Location location = display(40, 0x40);
  EXPECT_EQ(location.locDisassembly.size(), kernel::stopDisassemblyWindow + 1);
}

TEST_F(StopLines, AMixedCountChangesOnlyTheMixedDisplays) {
  // Copies of the channel handles, because they are moved into KernelStart while the driver's
  // rendezvous keeps its own.
  auto responses = driver_.rendezvous->responseChannel;
  auto notifications = driver_.rendezvous->notificationChannel;
  kernel::KernelState state = kernel::newKernelState(kernel::KernelStart{
      std::make_shared<kernel::CommandChannel>(),
      driver_,
      std::move(responses),
      std::move(notifications),
      kernel::parameterMap({kernel::WorkingDirectory{dir_.path().string()}, kernel::StopLineCountBefore{2},
               kernel::StopLineCountAfter{3}, kernel::StopLineMixedDisassembly{0}}),
      nullptr,
      "",
      {},
      target::AddressConversion{},
      std::make_shared<debugger::LockedCell<target::SemiHostingState>>(target::SemiHostingState{})});
  state._debugInfo = debugInfo_;
  // Each call starts from the state the previous one left. A failed assertion returns from the
  // lambda alone, so state then keeps its old value and the test goes on.
  const auto change = [&](const kernel::Parameter& count) {
    auto [result, after] =
        kernel::setParameter(simulator_.config, kernel::StopDisassembly{}, count, state);
    ASSERT_TRUE(result.has_value()) << result.error();
    state = std::move(after);
  };
  // Both functions are read in one transaction, so the pair belongs to a single setting of the
  // count.
  const auto upgrades = [&] {
    return debugger::atomically([&](debugger::Transaction& tx) {
      return std::pair{driver_.rendezvous->upgradeLocationSource.read(tx),
                       driver_.rendezvous->upgradeLocationWithDisasm.read(tx)};
    });
  };
  const Location stop = debugger::basicLocation(code(2));

  // The count is already 0 in the parameter map; setting it again means that both pairs compared
  // are read after a setParameter call.
  change(kernel::StopLineMixedDisassembly{0});
  const auto [sourceBefore, mixedBefore] = upgrades();
  EXPECT_TRUE(mixedBefore(driver_, core_, stop).locDisassembly.empty());

  change(kernel::StopLineMixedDisassembly{3});
  const auto [sourceAfter, mixedAfter] = upgrades();
  // The function obtained under count 0 is called only now, beside the newer one, on the same
  // stop.
  const Location shownBefore = sourceBefore(stop);
  const Location shownAfter = sourceAfter(stop);
  ASSERT_TRUE(shownAfter.locPos);
  EXPECT_EQ(shownAfter.locPos->posLine, shownBefore.locPos->posLine);
  EXPECT_EQ(shownAfter.locSourceDesc, shownBefore.locSourceDesc);
  // With the count at 3 the source display still disassembles nothing; only the mixed display
  // below gains its three lines.
  EXPECT_TRUE(shownAfter.locDisassembly.empty());
  const Location mixed = mixedAfter(driver_, core_, stop);
  EXPECT_EQ(mixed.locSourceDesc, shownAfter.locSourceDesc);
  EXPECT_EQ(mixed.locDisassembly.size(), 3u);
}

} // namespace
} // namespace vornale::e2e
