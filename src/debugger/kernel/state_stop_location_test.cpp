/*
 * Checks what a stop location shows for addresses with and without a source line. The first
 * fixture builds the mixed display directly from a fake target; the second changes stop-line
 * settings on a kernel state and reads the displays back from its rendezvous. Both use the same
 * small program, with one source line, and the same fake, which records the ranges it was asked to
 * disassemble and how often breakpoints were lifted. Those records show when the target was left
 * alone, which the location by itself cannot.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using target::test_support::at;

constexpr std::uint64_t sourceStart = 0x100; // line 10 of "a.s" from here
constexpr std::uint64_t sourceEnd = 0x1ff;
// Lies past sourceEnd, so the one address range of the program does not cover it and the lookup
// finds no line.
constexpr std::uint64_t noSource = 0x300;
constexpr std::uint64_t breakpointWord = 0x080;

info::SourceLineInfo lineInfo() {
  info::SubRange range;
  range._addressRange = FullAddressRange{FullAddress{{sourceStart}, {}, {}}, Address{sourceEnd}};
  range._matrix = {info::MatrixRun{
      Address{sourceStart},
      info::SourceLineCol{{info::SourceFileInfo{"a.s", "/src/a.s", false, ""}, 10, 1},
                          translator::IAttr::IA_Empty}}};
  return info::SourceLineInfo{{range}};
}

// A program with line information whose function lookup names every
// location's function "f".
std::shared_ptr<const ProgramDebugInfo> program() {
  auto info = std::make_shared<ProgramDebugInfo>();
  // The line information sits in an optional behind a shared pointer, the form from which the code
  // under test takes its inner pointer.
  info->_sourceLineInfo = std::make_shared<const std::optional<info::SourceLineInfo>>(lineInfo());
  info->_sourceLocationFunction = [](const Location& location) {
    Location named = location;
    named.locFunction = info::FunctionInfo{};
    named.locFunction->fiName = "f";
    return named;
  };
  return info;
}

// Target memory of one word per address, breakpoint opcodes included, and a
// disassembler that shows each word as one line; lifting the breakpoints
// puts the program's own words back for the time of the action.
struct FakeTarget {
  std::map<std::uint64_t, std::uint64_t> memory;
  // Start and end of each disassembly request, in call order; empty means that no words were asked
  // for.
  std::vector<std::pair<FullAddress, FullAddress>> ranges;
  int lifts = 0;
  // Words the range covers before memory ends.
  std::uint64_t programEnd = 0x1000;

  // Both callables capture this, so the fake must outlive the returned value and each display
  // built from it.
  StopDisassembly disassembly() {
    return StopDisassembly{
        [this](const DebuggerConfig&, const target::Driver&, const target::Core&,
               const ProgramDebugInfo*, const FullAddress& start, const FullAddress& end) {
          ranges.emplace_back(start, end);
          DisassemblerLines lines;
          // The end address is included: a window of 18 from 0x300 yields 19 lines unless
          // programEnd cuts it short.
          for (std::uint64_t a = start._address._unAddress;
               a <= end._address._unAddress && a < programEnd; ++a)
            lines.push_back(disassembler::DisassemblerLine{
                FullAddress{{a}, start._memory, start._bank},
                std::nullopt,
                {disassembler::DisassemblerItem{{memory[a]}, "word", std::nullopt}}});
          return lines;
        },
        [this](const DebuggerConfig&, const target::Driver& driver, const target::Core&,
               const std::function<DisassemblerLines()>& action) {
          ++lifts;
          // A copy of the list is taken in the transaction, and memory is changed outside it. The
          // list itself stays as it was, so a later stop still counts as having breakpoints
          // written.
          const auto saved = atomically(
              [&](Transaction& tx) { return driver.rendezvous->restoreOpcodesList.read(tx); });
          for (const auto& [address, word] : saved)
            memory[address._address._unAddress] = word;
          // The action has to run between the two loops: before the first it would read breakpoint
          // opcodes, and after the second it would read them again.
          DisassemblerLines lines = action();
          for (const auto& [address, word] : saved)
            memory[address._address._unAddress] = breakpointWord;
          return lines;
        }};
  }
};

// Takes the first word of each entry's first item, which is enough because the fake puts one word
// on a line. An entry of another kind would make std::get throw.
std::vector<std::uint64_t> firstWords(const Location& location) {
  std::vector<std::uint64_t> words;
  for (const auto& entry : location.locDisassembly)
    words.push_back(std::get<disassembler::DisassemblerLine>(entry).contents.front().words.front());
  return words;
}

class StopLocation : public testing::Test {
protected:
  // Asks for 2 lines before and 3 after, with the mixed count and the address left to the test.
  // The upgrade is built anew on each call, while the fake target and the driver keep their state.
  Location locate(std::int64_t lines, std::uint64_t address) {
    const auto info = program();
    const std::shared_ptr<const info::SourceLineInfo> matrix(info->_sourceLineInfo,
                                                             &**info->_sourceLineInfo);
    const auto upgrade =
        locationWithDisassembly(target_.disassembly(), 2, 3, lines, DebuggerConfig{}, info, matrix);
    return upgrade(driver_, core_, at(address));
  }

  target::Driver driver_ = target::test_support::newDriver();
  target::Core core_ = target::test_support::newCore(target::test_support::onlyCore);
  FakeTarget target_;
};

TEST_F(StopLocation, SourceLineWithoutMixedCountDisassemblesNothing) {
  const Location location = locate(0, sourceStart + 4);
  ASSERT_TRUE(location.locPos);
  EXPECT_EQ(location.locPos->posLine, 10);
  EXPECT_EQ(location.locSourceDesc, (SourceContextRange{"/src/a.s", 8, 12, 10}));
  EXPECT_EQ(location.locFunction->fiName, "f");
  EXPECT_TRUE(location.locDisassembly.empty());
  EXPECT_TRUE(target_.ranges.empty());
}

TEST_F(StopLocation, NoSourceLineGivesTheFirstLinesOfTheWindow) {
  // Each word holds its own offset, so the words 0, 1, 2 prove both where the lines start and that
  // they are in order.
  for (std::uint64_t a = noSource; a <= noSource + stopDisassemblyWindow; ++a)
    target_.memory[a] = a - noSource;
  const Location location = locate(3, noSource);
  EXPECT_FALSE(location.locPos);
  EXPECT_EQ(location.locFunction->fiName, "f");
  EXPECT_EQ(firstWords(location), (std::vector<std::uint64_t>{0, 1, 2}));
  // One request covers the whole window up to offset 18 even though 3 lines are kept; the count
  // trims the result and not the request. No breakpoints are listed, hence no lift.
  ASSERT_EQ(target_.ranges.size(), 1u);
  EXPECT_EQ(target_.ranges[0].first, (FullAddress{{noSource}, MemoryKind::Code, std::nullopt}));
  EXPECT_EQ(target_.ranges[0].second,
            (FullAddress{{noSource + 18}, MemoryKind::Code, std::nullopt}));
  EXPECT_EQ(target_.lifts, 0);
}

// The window is disassembled here, since there is no source line to return early with, but a count
// of zero keeps none of it.
TEST_F(StopLocation, NoSourceLineAndNoCountGivesNoLines) {
  EXPECT_TRUE(locate(0, noSource).locDisassembly.empty());
}

TEST_F(StopLocation, MixedCountAddsLinesToASourceLine) {
  const Location location = locate(2, sourceStart);
  EXPECT_TRUE(location.locPos);
  EXPECT_EQ(location.locDisassembly.size(), 2u);
}

// Memory holds the breakpoint word at the second address while the list remembers 0x1b0 for it.
// The display must show 0x1b0, and the breakpoint word must be back in memory afterwards.
TEST_F(StopLocation, InstalledBreakpointsShowTheProgramsWords) {
  target_.memory[noSource] = 0x3a0;
  target_.memory[noSource + 1] = breakpointWord;
  atomically([&](Transaction& tx) {
    driver_.rendezvous->restoreOpcodesList.write(tx,
                                                 {{FullAddress{{noSource + 1}, {}, {}}, 0x1b0}});
  });
  EXPECT_EQ(firstWords(locate(2, noSource)), (std::vector<std::uint64_t>{0x3a0, 0x1b0}));
  EXPECT_EQ(target_.lifts, 1);
  EXPECT_EQ(target_.memory[noSource + 1], breakpointWord);
}

TEST_F(StopLocation, CountBeyondTheWindowGivesFewerLines) {
  // Addresses 0x300 to 0x304 remain below the end of the program, so 5 lines come back for a count
  // of 10.
  target_.programEnd = noSource + 5;
  EXPECT_EQ(locate(10, noSource).locDisassembly.size(), 5u);
}

// ---------------------------------------------------------------------------
// The stop-line settings rebuild the target's stop displays

class StopLineSetting : public testing::Test {
protected:
  StopLineSetting() {
    target::Driver driver = target::test_support::newDriver();
    // The channel pointers are copied out before the driver is moved into the start record,
    // because the moved-from driver may no longer hold its rendezvous.
    auto responses = driver.rendezvous->responseChannel;
    auto notifications = driver.rendezvous->notificationChannel;
    state_ = newKernelState(KernelStart{
        std::make_shared<CommandChannel>(),
        std::move(driver),
        std::move(responses),
        std::move(notifications),
        parameterMap({WorkingDirectory{"/w"}, StopLineCountBefore{2}, StopLineCountAfter{3},
                 StopLineMixedDisassembly{0}}),
        nullptr,
        "/home/u",
        {},
        target::AddressConversion{},
        std::make_shared<LockedCell<target::SemiHostingState>>(target::SemiHostingState{})});
  }

  // The updated state replaces the old one, so successive calls build on each other. A failed
  // setting ends this helper before the assignment and leaves state_ as it was.
  void change(const Parameter& count) {
    auto [result, after] = setParameter(DebuggerConfig{}, target_.disassembly(), count, state_);
    ASSERT_TRUE(result.has_value());
    state_ = std::move(after);
  }

  Location sourceDisplay(std::uint64_t address) {
    // The display is copied out in the transaction and called after it, so the lookup does not run
    // inside the transaction.
    const auto upgrade = atomically([&](Transaction& tx) {
      return state_._driver->rendezvous->upgradeLocationSource.read(tx);
    });
    return upgrade(at(address));
  }

  Location mixedDisplay(std::uint64_t address) {
    const auto upgrade = atomically([&](Transaction& tx) {
      return state_._driver->rendezvous->upgradeLocationWithDisasm.read(tx);
    });
    return upgrade(*state_._driver, core_, at(address));
  }

  // The key comes from a default-made entry, so it depends on the kind of parameter and not on the
  // count it carries. A missing entry makes at throw.
  std::int64_t storedAfter() {
    return std::get<StopLineCountAfter>(state_._parameters->at(parameterKey(StopLineCountAfter{})))
        .value;
  }

  KernelState state_;
  target::Core core_ = target::test_support::newCore(target::test_support::onlyCore);
  FakeTarget target_;
};

// With no program loaded there is no line information to build displays from, so the new count is
// stored and nothing else happens.
TEST_F(StopLineSetting, WithoutProgramOnlyTheEntryChanges) {
  change(StopLineCountAfter{7});
  EXPECT_EQ(storedAfter(), 7);
  // The rendezvous keeps the displays of kernel creation.
  EXPECT_FALSE(sourceDisplay(sourceStart).locPos);
  EXPECT_TRUE(mixedDisplay(noSource).locDisassembly.empty());
  EXPECT_TRUE(target_.ranges.empty());
}

TEST_F(StopLineSetting, MixedCountChangesOnlyTheMixedDisplays) {
  state_._debugInfo = program();
  // Setting the count to its present value still installs the displays. This is needed because the
  // program was put in after the kernel state was created with the displays of a session without
  // one.
  change(StopLineMixedDisassembly{0});
  const Location sourceBefore = sourceDisplay(sourceStart);
  EXPECT_TRUE(mixedDisplay(sourceStart).locDisassembly.empty());

  change(StopLineMixedDisassembly{4});
  const Location sourceAfter = sourceDisplay(sourceStart);
  EXPECT_EQ(sourceAfter.locPos, sourceBefore.locPos);
  EXPECT_EQ(sourceAfter.locSourceDesc, sourceBefore.locSourceDesc);
  EXPECT_TRUE(sourceAfter.locDisassembly.empty());
  const Location mixed = mixedDisplay(sourceStart);
  EXPECT_EQ(mixed.locDisassembly.size(), 4u);
  EXPECT_EQ(mixed.locSourceDesc, (SourceContextRange{"/src/a.s", 8, 12, 10}));
}

// Before 5 moves the first line to 10 - 5 = 5 and leaves the last at 12. After 1 then moves the
// last to 10 + 1 - 1 = 10 and keeps the 5, so each change reads the other counts from the stored
// parameters.
TEST_F(StopLineSetting, CountsAroundTheLineKeepTheOthers) {
  state_._debugInfo = program();
  change(StopLineCountBefore{5});
  EXPECT_EQ(sourceDisplay(sourceStart).locSourceDesc, (SourceContextRange{"/src/a.s", 5, 12, 10}));
  change(StopLineCountAfter{1});
  EXPECT_EQ(sourceDisplay(sourceStart).locSourceDesc, (SourceContextRange{"/src/a.s", 5, 10, 10}));
  EXPECT_EQ(mixedDisplay(sourceStart).locSourceDesc, (SourceContextRange{"/src/a.s", 5, 10, 10}));
  EXPECT_EQ(storedAfter(), 1);
}

} // namespace
} // namespace vornale::debugger::kernel
