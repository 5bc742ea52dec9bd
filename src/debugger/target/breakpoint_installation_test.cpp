/*
 * Checks how installing a map of breakpoint locations changes a simulated core, the driver calls
 * it makes and the records kept in the rendezvous. A fixture joins a real core holding four known
 * words to a driver whose set and reset operations log each request and can leave chosen addresses
 * unwritten. The tests install a map, then compare the call log, the memory words, the installed
 * map, the restore list and the posted log lines. Tests that install twice clear the call log in
 * between, so that the second comparison sees the second installation alone.
 */
#include "debugger/target/breakpoint_installation.hpp"

#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target {
namespace breakpoint_installation_test {
namespace {

using kernel::BPId;
using kernel::BPNo;
using kernel::BPStep;
using kernel::interaction::noTokenPlus;
using kernel::interaction::Stream;
using kernel::interaction::StreamOutput;
using nut::testing::codeAt;

// Differs from all four program words, so a read of memory shows which addresses were overwritten.
constexpr UBaseVal softBreakpoint = 0x080;

// A small program at the start of page 4.
const std::vector<std::pair<std::uint16_t, std::uint16_t>> program = {
    {0x4000, 0x3E0}, {0x4001, 0x130}, {0x4002, 0x2A0}, {0x4003, 0x1B0}};

DebuggerConfig nutConfig() {
  DebuggerConfig config;
  config.softBreakpointOpcode = softBreakpoint;
  return config;
}

// A real core holding the program, reached through a driver that logs its
// breakpoint calls and leaves the chosen addresses unwritten.
struct Target {
  explicit Target(bool remote, std::set<FullAddress> unwritable = {}) {
    driver.remoteTarget = remote;
    // The full request is logged before the filter, so the log shows what installation asked for,
    // not what was written. The lambda holds its own share of the log.
    driver.setBreakpoints = [log = calls, unwritable](const Core& c, const AddressWords& requests) {
      log->emplace_back("set", requests);
      AddressWords writable;
      for (const auto& request : requests)
        if (!unwritable.contains(request.first))
          writable.push_back(request);
      // The answer has no entry for a filtered address, and installation recognises a failed write
      // by just that absence.
      return nut::setBreakpointsNut(c, writable);
    };
    driver.resetBreakpoints = [log = calls](const Core& c, const AddressWords& requests) {
      log->emplace_back("reset", requests);
      nut::resetBreakpointsNut(c, requests);
    };
  }

  void install(const BreakpointLocations& locations) const {
    installBreakpoints(nutConfig(), driver, core, noTokenPlus, locations);
  }
  BreakpointLocations installed() const {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->installedBreakpoints.read(tx); });
  }
  AddressWords restoreList() const {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->restoreOpcodesList.read(tx); });
  }
  std::vector<UBaseVal> programWords() const {
    return nut::readMemoryNut(core, codeAt(0x4000), 4).value();
  }
  // The log lines that name the unwritten breakpoints, without their line
  // ends. Installation runs as a run starts, whose command is answered
  // already: an answer here would answer no command, so none may come.
  std::vector<std::string> errors() const {
    // Taking the messages also removes them, so a second call reports what was posted since the
    // first.
    EXPECT_TRUE(test_support::takeResponses(*driver.rendezvous->responseChannel).empty());
    std::vector<std::string> texts;
    for (const auto& [token, notification] : test_support::takeNotifications(driver))
      if (const auto* line = std::get_if<StreamOutput>(&notification.notification)) {
        EXPECT_EQ(line->stream, Stream::LogStream) << line->text;
        EXPECT_TRUE(line->text.ends_with("\n")) << line->text;
        texts.push_back(line->text.substr(0, line->text.size() - 1));
      }
    return texts;
  }

  Driver driver = test_support::newDriver();
  Core core = nut::testing::coreOf(nut::testing::withWords(nut::testing::newState(), program));
  // Initialised before the constructor body runs, which is what lets the driver's lambdas copy the
  // pointer there. Being a pointer, it also lets a const Target clear the log.
  std::shared_ptr<std::vector<std::pair<std::string, AddressWords>>> calls =
      std::make_shared<std::vector<std::pair<std::string, AddressWords>>>();
};

const BreakpointLocations twoAddresses = {{codeAt(0x4000), {BPNo{1}}},
                                          {codeAt(0x4002), {BPNo{3}, BPNo{2}}}};

TEST(InstallBreakpointsLocal, WritesEveryAddressAndKeepsTheWordsForRestoring) {
  const Target target(false);
  // The whole memory is kept, not just the four words, so the last comparison would also catch a
  // stray write elsewhere.
  const simulator::ROM before = nut::testing::stateOf(target.core)._mem;
  target.install(twoAddresses);
  EXPECT_EQ(target.programWords(),
            (std::vector<UBaseVal>{softBreakpoint, 0x130, softBreakpoint, 0x1B0}));
  EXPECT_EQ(*target.calls,
            (std::vector<std::pair<std::string, AddressWords>>{
                {"set", {{codeAt(0x4000), softBreakpoint}, {codeAt(0x4002), softBreakpoint}}}}));
  EXPECT_EQ(target.restoreList(), (AddressWords{{codeAt(0x4000), 0x3E0}, {codeAt(0x4002), 0x2A0}}));
  EXPECT_EQ(target.installed(), twoAddresses);
  EXPECT_TRUE(target.errors().empty());
  nut::resetBreakpointsNut(target.core, target.restoreList());
  EXPECT_EQ(nut::testing::stateOf(target.core)._mem, before);
}

// A local target with an empty map returns before anything is recorded. Had it gone on to record,
// both seeded records would have been replaced by empty ones.
TEST(InstallBreakpointsLocal, EmptyMapCallsNothingAndChangesNothing) {
  const Target target(false);
  const BreakpointLocations earlier = {{codeAt(0x4001), {BPStep{}}}};
  const AddressWords earlierWords = {{codeAt(0x4001), 0x130}};
  atomically([&](Transaction& tx) {
    target.driver.rendezvous->installedBreakpoints.write(tx, earlier);
    target.driver.rendezvous->restoreOpcodesList.write(tx, earlierWords);
  });
  target.install({});
  EXPECT_TRUE(target.calls->empty());
  EXPECT_EQ(target.installed(), earlier);
  EXPECT_EQ(target.restoreList(), earlierWords);
  EXPECT_EQ(target.programWords(), (std::vector<UBaseVal>{0x3E0, 0x130, 0x2A0, 0x1B0}));
}

// The second installation finds no address that left or entered the map, so the driver is not
// called. The records are still written, and the empty list of replaced words overwrites the two
// kept by the first installation.
TEST(InstallBreakpointsRemote, UnchangedMapCallsNothingAndEmptiesTheRestoreList) {
  const Target target(true);
  target.install(twoAddresses);
  target.calls->clear();
  target.install(twoAddresses);
  EXPECT_TRUE(target.calls->empty());
  EXPECT_TRUE(target.restoreList().empty());
  EXPECT_EQ(target.installed(), twoAddresses);
}

TEST(InstallBreakpointsRemote, ResetsDroppedAddressesAndWritesOnlyNewOnes) {
  const Target target(true);
  target.install(twoAddresses);
  target.calls->clear();
  const BreakpointLocations moved = {{codeAt(0x4000), {BPNo{1}}}, {codeAt(0x4003), {BPNo{4}}}};
  target.install(moved);
  // Between the maps 0x4002 left, 0x4003 entered and 0x4000 stayed, so one reset comes first and
  // one set follows. The reset request carries the breakpoint word, not the program's 0x2A0.
  EXPECT_EQ(*target.calls, (std::vector<std::pair<std::string, AddressWords>>{
                               {"reset", {{codeAt(0x4002), softBreakpoint}}},
                               {"set", {{codeAt(0x4003), softBreakpoint}}}}));
  // A remote installation records the words replaced by that call alone: 0x4000 was already in
  // place and gives no entry.
  EXPECT_EQ(target.restoreList(), (AddressWords{{codeAt(0x4003), 0x1B0}}));
  EXPECT_EQ(target.installed(), moved);
  EXPECT_EQ(target.programWords()[0], softBreakpoint);
}

TEST(InstallBreakpoints, NamesTheBreakpointsAtUnwrittenAddresses) {
  struct Case {
    std::string name;
    bool remote;
    BreakpointLocations locations;
    std::set<FullAddress> unwritable;
    std::vector<std::string> errors;
    AddressWords restored;
  };
  const FullAddress a1 = codeAt(0x4000), a2 = codeAt(0x4002), a3 = codeAt(0x4003);
  // Names follow ascending address and, within one address, the order of its list. In the first
  // case 0x4000 gives 2 and 1, then 0x4002 gives step, hence "2, 1 and step"; the breakpoint at
  // 0x4003 was written and goes unnamed.
  const std::vector<Case> cases = {
      {"two of three addresses fail",
       false,
       {{a1, {BPNo{2}, BPNo{1}}}, {a2, {BPStep{}}}, {a3, {BPNo{4}}}},
       {a1, a2},
       {"breakpoints not written to target: 2, 1 and step"},
       {{a3, 0x1B0}}},
      {"three at one failed address",
       false,
       {{a1, {BPNo{5}, BPNo{4}, BPNo{1}}}, {a2, {BPNo{3}}}},
       {a1},
       {"breakpoints not written to target: 5, 4 and 1"},
       {{a2, 0x2A0}}},
      {"every address fails",
       false,
       {{a1, {BPNo{1}}}, {a2, {kernel::BPExit{}}}},
       {a1, a2},
       {"breakpoints not written to target: 1 and exit()"},
       {}},
      {"remote, every address fails",
       true,
       {{a1, {kernel::BPSemiHosting{}}}},
       {a1},
       {"breakpoints not written to target: semi-hosting"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Target target(c.remote, c.unwritable);
    target.install(c.locations);
    EXPECT_EQ(target.errors(), c.errors);
    // The whole map counts as installed, failed addresses included, while the restore list below
    // holds just the words really replaced.
    EXPECT_EQ(target.installed(), c.locations);
    EXPECT_EQ(target.restoreList(), c.restored);
  }
}

// The first installation records 0x4000 as installed although its write failed, so the second
// finds it unchanged and neither requests it nor reports it again.
TEST(InstallBreakpointsRemote, FailedAddressIsNotRetriedWhileItStaysInTheMap) {
  const Target target(true, {codeAt(0x4000)});
  target.install(twoAddresses);
  EXPECT_EQ(target.errors(), std::vector<std::string>{"breakpoints not written to target: 1"});
  target.calls->clear();
  target.install(twoAddresses);
  EXPECT_TRUE(target.calls->empty());
  EXPECT_TRUE(target.errors().empty());
}

} // namespace
} // namespace breakpoint_installation_test
} // namespace vornale::debugger::target
