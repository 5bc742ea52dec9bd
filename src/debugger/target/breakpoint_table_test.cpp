#include "debugger/target/breakpoint_table.hpp"

#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target {
namespace {

using kernel::BPExit;
using kernel::BPId;
using kernel::BPNo;
using kernel::BPStep;
using kernel::Breakpoint;
using test_support::newDriver;

FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{address}, MemoryKind::Code, b};
}

Breakpoint breakpoint(BPId id, std::optional<FullAddress> address, bool active = true,
                      std::shared_ptr<const LocationDesc> given = nullptr) {
  Breakpoint b;
  b.bpId = id;
  b.bpAddress = address;
  b.bpActive = active;
  b.bpOriginalLocation = std::move(given);
  return b;
}

std::shared_ptr<const LocationDesc> given(LocationDesc desc) {
  return std::make_shared<const LocationDesc>(std::move(desc));
}

bool updatedFlag(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return driver.rendezvous->breakpointsUpdated.read(tx); });
}

void clearFlag(const Driver& driver) {
  atomically([&](Transaction& tx) { driver.rendezvous->breakpointsUpdated.write(tx, false); });
}

void put(const Driver& driver, const std::vector<Breakpoint>& breakpoints) {
  for (const Breakpoint& b : breakpoints)
    insertBreakpoint(driver, b);
  clearFlag(driver);
}

std::vector<BPId> keys(const kernel::interaction::BreakpointTable& table) {
  std::vector<BPId> ids;
  for (const auto& [id, b] : table)
    ids.push_back(id);
  return ids;
}

// Page 9 has banks, the other pages none.
BankAtAddress pageNineBanked = [](const FullAddress& address) {
  return (address._address._unAddress >> 12) == 9 ? std::optional<Bank>{Bank{1}} : std::nullopt;
};

BreakpointLocations locationsOf(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, pageNineBanked); });
}

TEST(BreakpointTable, InsertingUnderOneIdKeepsTheLaterRecordAndRaisesTheFlag) {
  const Driver driver = newDriver();
  insertBreakpoint(driver, breakpoint(BPNo{1}, code(0x10)));
  clearFlag(driver);
  insertBreakpoint(driver, breakpoint(BPNo{1}, code(0x20)));
  const auto table = getCurrentBreakpoints(driver);
  ASSERT_EQ(table.size(), 1U);
  EXPECT_EQ(table.at(BPNo{1}).bpAddress, code(0x20));
  EXPECT_TRUE(updatedFlag(driver));
}

TEST(BreakpointTable, InsertYieldsTheSourceUpgradeInForce) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    driver.rendezvous->upgradeLocationSource.write(
        tx, [](const Location&) { return test_support::at(0x99); });
  });
  const SourceUpgrade upgrade = insertBreakpoint(driver, breakpoint(BPNo{1}, code(0x10)));
  EXPECT_EQ(upgrade(test_support::at(0x1)).locAdr, code(0x99));
}

TEST(BreakpointTable, RemovalAndUpdateTagTheIdentityAndAlwaysRaiseTheFlag) {
  struct Case {
    std::string name;
    std::function<BreakpointFound(Transaction&, const Driver&)> edit;
    BreakpointFound result;
    std::vector<BPId> left;
  };
  const auto toNothing = [](const Breakpoint&) { return std::optional<Breakpoint>{}; };
  const auto moved = [](const Breakpoint& b) {
    return std::optional<Breakpoint>{breakpoint(BPNo{9}, code(0x30), b.bpActive)};
  };
  const std::vector<Case> cases = {
      {"remove present",
       [](Transaction& tx, const Driver& d) { return removeBreakpoint(tx, d, BPNo{1}); },
       BPNo{1},
       {BPNo{2}}},
      {"remove unknown",
       [](Transaction& tx, const Driver& d) { return removeBreakpoint(tx, d, BPNo{5}); },
       std::unexpected(BPId{BPNo{5}}),
       {BPNo{1}, BPNo{2}}},
      {"update to nothing deletes",
       [&](Transaction& tx, const Driver& d) {
         return updateBreakpoint(tx, toNothing, d, BPNo{2});
       },
       BPNo{2},
       {BPNo{1}}},
      {"update keeps the key",
       [&](Transaction& tx, const Driver& d) { return updateBreakpoint(tx, moved, d, BPNo{2}); },
       BPNo{2},
       {BPNo{1}, BPNo{2}}},
      {"update unknown",
       [&](Transaction& tx, const Driver& d) { return updateBreakpoint(tx, moved, d, BPStep{}); },
       std::unexpected(BPId{BPStep{}}),
       {BPNo{1}, BPNo{2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    put(driver, {breakpoint(BPNo{1}, code(0x10)), breakpoint(BPNo{2}, code(0x20))});
    EXPECT_EQ(atomically([&](Transaction& tx) { return c.edit(tx, driver); }), c.result);
    EXPECT_EQ(keys(getCurrentBreakpoints(driver)), c.left);
    EXPECT_TRUE(updatedFlag(driver));
  }
}

TEST(BreakpointTable, UpdatedRecordIsStoredUnderTheGivenIdentity) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPNo{2}, code(0x20))});
  atomically([&](Transaction& tx) {
    updateBreakpoint(
        tx,
        [](const Breakpoint&) {
          return std::optional<Breakpoint>{breakpoint(BPNo{9}, code(0x30))};
        },
        driver, BPNo{2});
  });
  EXPECT_EQ(getCurrentBreakpoints(driver).at(BPNo{2}).bpAddress, code(0x30));
}

TEST(BreakpointTable, RemoveAllAndUpdateAllRaiseTheFlag) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPNo{1}, code(0x10)), breakpoint(BPExit{}, code(0x20))});
  atomically([&](Transaction& tx) {
    updateBreakpoints(
        tx, [](const Breakpoint& b) { return breakpoint(b.bpId, b.bpAddress, false); }, driver);
  });
  EXPECT_TRUE(updatedFlag(driver));
  EXPECT_FALSE(getCurrentBreakpoints(driver).at(BPExit{}).bpActive);
  clearFlag(driver);
  atomically([&](Transaction& tx) { removeBreakpoints(tx, driver); });
  EXPECT_TRUE(updatedFlag(driver));
  EXPECT_TRUE(getCurrentBreakpoints(driver).empty());
}

TEST(BreakpointTable, FilterReturnsTheRemovedInIdentityOrderAndLeavesTheFlag) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPStep{}, code(0x5)), breakpoint(BPNo{3}, code(0x30)),
               breakpoint(BPNo{1}, code(0x10), false), breakpoint(BPNo{2}, code(0x20))});
  const auto keepAll = [](const Breakpoint&) { return true; };
  EXPECT_TRUE(
      atomically([&](Transaction& tx) { return filterBreakpoints(tx, keepAll, driver); }).empty());
  EXPECT_EQ(getCurrentBreakpoints(driver).size(), 4U);
  EXPECT_FALSE(updatedFlag(driver));

  const auto keepTwo = [](const Breakpoint& b) { return b.bpId == BPId{BPNo{2}}; };
  const auto removed =
      atomically([&](Transaction& tx) { return filterBreakpoints(tx, keepTwo, driver); });
  std::vector<BPId> removedIds;
  for (const Breakpoint& b : removed)
    removedIds.push_back(b.bpId);
  EXPECT_EQ(removedIds, (std::vector<BPId>{BPNo{1}, BPNo{3}, BPStep{}}));
  EXPECT_EQ(keys(getCurrentBreakpoints(driver)), std::vector<BPId>{BPNo{2}});
  EXPECT_FALSE(updatedFlag(driver));
}

TEST(BreakpointTable, SpecialBreakpointsComeAndGoWithoutTheFlag) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPNo{1}, code(0x10)), breakpoint(BPNo{2}, code(0x20))});
  atomically(
      [&](Transaction& tx) { addSpecialBreakpoint(tx, driver, breakpoint(BPExit{}, code(0x40))); });
  EXPECT_EQ(keys(getCurrentBreakpoints(driver)), (std::vector<BPId>{BPNo{1}, BPNo{2}, BPExit{}}));
  atomically([&](Transaction& tx) { clearSpecialBreakpoints(tx, driver); });
  EXPECT_EQ(keys(getCurrentBreakpoints(driver)), (std::vector<BPId>{BPNo{1}, BPNo{2}}));
  EXPECT_FALSE(updatedFlag(driver));
}

TEST(BreakpointLocations, GroupsEnabledBreakpointsHighestFirst) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPNo{1}, code(0x10)), breakpoint(BPNo{3}, code(0x10)),
               breakpoint(BPNo{2}, code(0x10), false), breakpoint(BPNo{4}, std::nullopt),
               breakpoint(BPStep{}, code(0x08)), breakpoint(BPNo{5}, code(0x10, 2))});
  EXPECT_EQ(locationsOf(driver), (BreakpointLocations{{code(0x08), {BPStep{}}},
                                                      {code(0x10), {BPNo{3}, BPNo{1}}},
                                                      {code(0x10, 2), {BPNo{5}}}}));
}

TEST(BreakpointLocations, ABreakpointOfSeveralPlacesIsAtEachOfThem) {
  const Driver driver = newDriver();
  Breakpoint several =
      kernel::setbpAddresses(breakpoint(BPNo{1}, std::nullopt), {code(0x07), code(0x0c)});
  Breakpoint disabled =
      kernel::setbpAddresses(breakpoint(BPNo{3}, std::nullopt, false), {code(0x07), code(0x20)});
  put(driver, {several, breakpoint(BPNo{2}, code(0x0c)), disabled});
  EXPECT_EQ(locationsOf(driver),
            (BreakpointLocations{{code(0x07), {BPNo{1}}}, {code(0x0c), {BPNo{2}, BPNo{1}}}}));
}

// Every breakpoint is located where the stops name the place: without a
// bank on a page with banks in bank 1, however it was given; bank 1 on a
// page without banks in no bank. The table keeps the address as given.
TEST(BreakpointLocations, EachAddressIsThePlaceAsTheStopsNameIt) {
  struct Case {
    std::string name;
    std::shared_ptr<const LocationDesc> given;
    FullAddress stored;
    FullAddress located;
  };
  const auto byAddress = given(LocationDesc{AddressLocation{}});
  const auto bySymbol = given(LocationDesc{SymbolLocation{common::Symbol("main")}});
  const std::vector<Case> cases = {
      {"address without bank, banked page", byAddress, code(0x9010), code(0x9010, 1)},
      {"address with bank, banked page", byAddress, code(0x9010, 2), code(0x9010, 2)},
      {"line, banked page", given(LocationDesc{FileLocation{"a.s", 3}}), code(0x9010),
       code(0x9010, 1)},
      {"symbol without bank, banked page", bySymbol, code(0x9010), code(0x9010, 1)},
      {"symbol with bank, banked page", bySymbol, code(0x9010, 2), code(0x9010, 2)},
      {"no given location, banked page", nullptr, code(0x9010), code(0x9010, 1)},
      {"address without bank", byAddress, code(0x10), code(0x10)},
      {"bank 1 on a page without banks", byAddress, code(0x10, 1), code(0x10)},
      {"bank 2 on a page without banks", byAddress, code(0x10, 2), code(0x10, 2)},
      {"symbol", bySymbol, code(0x10), code(0x10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    put(driver, {breakpoint(BPNo{1}, c.stored, true, c.given)});
    EXPECT_EQ(locationsOf(driver), (BreakpointLocations{{c.located, {BPNo{1}}}}));
    EXPECT_EQ(getCurrentBreakpoints(driver).at(BPNo{1}).bpAddress, c.stored);
  }
}

TEST(BreakpointLocations, EmptyTableGivesAnEmptyMap) {
  EXPECT_TRUE(locationsOf(newDriver()).empty());
}

} // namespace
} // namespace vornale::debugger::target
