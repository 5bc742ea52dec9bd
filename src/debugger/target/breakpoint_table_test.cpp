/*
 * Exercises the breakpoint table through its public functions and reads the outcome back in
 * separate transactions, so the checks see committed state. Small helpers build addresses and
 * breakpoints, fill a driver's table and lower `breakpointsUpdated`, so that a raised flag can be
 * traced to the edit under test. The first tests cover the edits and the flag, the next the map
 * from places to breakpoints. The later ones compare the look-up of one place with that map under
 * random edits, and bound the work by counting how often the kept addresses are written and how
 * many records an edit copies.
 */
#include "debugger/target/breakpoint_table.hpp"

#include "debugger/target/breakpoint_hit.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

using kernel::BPExit;
using kernel::BPId;
using kernel::BPNo;
using kernel::BPStep;
using kernel::Breakpoint;
using test_support::newDriver;

// The bank is taken as a plain number so that a case can write `code(0x9010, 1)`. Left out, the
// address has an empty bank, which is a different map key from bank 1; the location tests depend
// on that difference.
FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
  std::optional<Bank> b;
  if (bank)
    b = Bank{*bank};
  return FullAddress{Address{address}, MemoryKind::Code, b};
}

// Fields not set here keep the defaults of `Breakpoint`, so a test that needs an ignore count sets
// it afterwards. An empty address makes a breakpoint that is in the table but at no place, unless
// `setbpAddresses` gives it some.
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

// Reads in a transaction of its own, so it must be called after the edit's transaction has ended,
// not from inside it.
bool updatedFlag(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return driver.rendezvous->breakpointsUpdated.read(tx); });
}

// Needed between two edits of one test: the flag stays raised after the first, and a later check
// would pass without the second edit having raised it.
void clearFlag(const Driver& driver) {
  atomically([&](Transaction& tx) { driver.rendezvous->breakpointsUpdated.write(tx, false); });
}

// Goes through `insertBreakpoint`, which raises the flag, and lowers it once at the end. A test
// that begins with `put` therefore starts with the flag down, whatever it inserted.
void put(const Driver& driver, const std::vector<Breakpoint>& breakpoints) {
  for (const Breakpoint& b : breakpoints)
    insertBreakpoint(driver, b);
  clearFlag(driver);
}

// Lists the identities in the table's own iteration order, so comparing with a vector checks the
// order as well as the contents: user numbers ascending, then the internal breakpoints.
std::vector<BPId> keys(const kernel::interaction::BreakpointTable& table) {
  std::vector<BPId> ids;
  for (const auto& [id, b] : table)
    ids.push_back(id);
  return ids;
}

// Page 9 has banks, the other pages none.
BankAtAddress pageNineBanked = [](const FullAddress& address) {
  // Shifting by 12 bits leaves the number of the 4 KiB page: 0x9010 gives 9 and so bank 1, while
  // 0x10 gives 0 and no bank.
  return (address._address._unAddress >> 12) == 9 ? std::optional<Bank>{Bank{1}} : std::nullopt;
};

// Builds the whole map with page 9 banked; tests that need another bank layout call
// `breakpointLocations` themselves.
BreakpointLocations locationsOf(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, pageNineBanked); });
}

// The flag is lowered between the two inserts, so the final check concerns the replacing insert
// alone. The size of 1 shows that the record at 0x10 was replaced and not kept beside the new one.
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

// The upgrade written here sends any location to 0x99. Applying the returned function to 0x1 and
// getting 0x99 shows that it is the one in force at the insert, since an upgrade that left its
// input alone would give 0x1.
TEST(BreakpointTable, InsertYieldsTheSourceUpgradeInForce) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    driver.rendezvous->upgradeLocationSource.write(
        tx, [](const Location&) { return test_support::at(0x99); });
  });
  const SourceUpgrade upgrade = insertBreakpoint(driver, breakpoint(BPNo{1}, code(0x10)));
  EXPECT_EQ(upgrade(test_support::at(0x1)).locAdr, code(0x99));
}

// Each case starts with breakpoints 1 and 2 and the flag down. A known identity comes back as the
// value and an unknown one as the error, and the flag goes up even when the identity was unknown
// and the table stayed as it was.
TEST(BreakpointTable, RemovalAndUpdateTagTheIdentityAndAlwaysRaiseTheFlag) {
  struct Case {
    std::string name;
    std::function<BreakpointFound(Transaction&, const Driver&)> edit;
    // Value and error hold the same type, so the comparison has to tell them apart: `BPNo{5}` as
    // an error is not equal to `BPNo{5}` as a value.
    BreakpointFound result;
    std::vector<BPId> left;
  };
  const auto toNothing = [](const Breakpoint&) { return std::optional<Breakpoint>{}; };
  // The record returned calls itself 9 on purpose. After updating breakpoint 2 the keys must still
  // be 1 and 2, which fails if the key is taken from the new record instead of from the argument.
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
  // A fresh driver for each case keeps one edit from changing the start of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    put(driver, {breakpoint(BPNo{1}, code(0x10)), breakpoint(BPNo{2}, code(0x20))});
    EXPECT_EQ(atomically([&](Transaction& tx) { return c.edit(tx, driver); }), c.result);
    EXPECT_EQ(keys(getCurrentBreakpoints(driver)), c.left);
    EXPECT_TRUE(updatedFlag(driver));
  }
}

// Complements the key check above by looking at the contents: the record under 2 must be the
// replacement, at 0x30, although its own `bpId` says 9. Were it filed under 9, `at` would throw.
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

// Includes an exit breakpoint to show that the edits of the whole table reach internal breakpoints
// as well as the user's. The flag is lowered between the two edits so that each has to raise it.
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

// Inserted as step, 3, 1, 2, the removed records come back as 1, 3, step, so the order follows the
// identities and not the insertion. Breakpoint 1 is disabled and is returned all the same: only
// the predicate decides.
TEST(BreakpointTable, FilterReturnsTheRemovedInIdentityOrderAndLeavesTheFlag) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPStep{}, code(0x5)), breakpoint(BPNo{3}, code(0x30)),
               breakpoint(BPNo{1}, code(0x10), false), breakpoint(BPNo{2}, code(0x20))});
  // A filter that removes nothing must yield an empty list and leave the four records in place.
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

// One look at the flag at the end covers both the addition and the clearing, because nothing
// lowers it after `put`.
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

// Breakpoint 2 is disabled and 4 has no address, so neither appears. At 0x10 breakpoint 3 comes
// before 1. Breakpoint 5 names bank 2, which stays part of the key even on a page without banks,
// so it gets an entry of its own.
TEST(BreakpointLocations, GroupsEnabledBreakpointsHighestFirst) {
  const Driver driver = newDriver();
  put(driver, {breakpoint(BPNo{1}, code(0x10)), breakpoint(BPNo{3}, code(0x10)),
               breakpoint(BPNo{2}, code(0x10), false), breakpoint(BPNo{4}, std::nullopt),
               breakpoint(BPStep{}, code(0x08)), breakpoint(BPNo{5}, code(0x10, 2))});
  EXPECT_EQ(locationsOf(driver), (BreakpointLocations{{code(0x08), {BPStep{}}},
                                                      {code(0x10), {BPNo{3}, BPNo{1}}},
                                                      {code(0x10, 2), {BPNo{5}}}}));
}

// Breakpoint 1 appears at 0x07 and again at 0x0c, where it follows the higher identity 2. The
// disabled breakpoint 3 adds nothing: 0x20, which only it names, must not appear even with an
// empty list.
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
  // `stored` is the address put into the table and `located` the key expected in the map. `given`
  // varies how the user named the place; cases with the same stored address expect the same key
  // whatever it is.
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
    // The completed bank belongs to the map only; writing it back into the record would change the
    // address the user gave.
    EXPECT_EQ(getCurrentBreakpoints(driver).at(BPNo{1}).bpAddress, c.stored);
  }
}

TEST(BreakpointLocations, EmptyTableGivesAnEmptyMap) {
  EXPECT_TRUE(locationsOf(newDriver()).empty());
}

// Takes the bank layout as a parameter, unlike `locationsOf`, so that one driver can be asked
// under two layouts.
bool takesEffectAt(const Driver& driver, const FullAddress& place, const BankAtAddress& bankAt) {
  return atomically([&](Transaction& tx) {
    return breakpointTakesEffectAt(tx, *driver.rendezvous, place, bankAt);
  });
}

std::optional<BreakpointLocations> locationsAt(const Driver& driver, const FullAddress& place,
                                               const BankAtAddress& bankAt) {
  return atomically([&](Transaction& tx) {
    return breakpointLocationsAt(tx, *driver.rendezvous, place, bankAt);
  });
}

// The look-up of one place answers as the whole map does, with the same
// breakpoints in the same order, over seeded random edits of every kind
// (the table's own, the kernel's direct writes, ignore counts spent, an
// edit taken back) and two bank layouts, at every place the breakpoints
// can name: the page's bank completes an address without one, bank 1 on a
// page without banks names none.
TEST(BreakpointTakesEffectAt, AnswersAsTheMapAfterEveryEdit) {
  // Under this layout 0x9010 stays without a bank, and bank 1 there is dropped, the opposite of
  // what `pageNineBanked` does with the same addresses.
  const BankAtAddress noBanks = [](const FullAddress&) { return std::optional<Bank>(); };
  // Four addresses, each without a bank, in bank 1 and in bank 2, make twelve places. They include
  // neighbouring addresses and spellings that come to one place, such as 0x9010 and 0x9010 in bank
  // 1 when page 9 has banks.
  std::vector<FullAddress> places;
  for (const std::uint64_t address : {0x10, 0x11, 0x9010, 0x9011})
    for (const std::optional<std::int64_t> bank :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{1},
          std::optional<std::int64_t>{2}})
      places.push_back(code(address, bank));
  // The seeds are fixed, and the trace names the seed, so a failing run can be repeated.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Yields 0 to n - 1. It must not be called with 0, as n - 1 would wrap round to the largest
    // value.
    const auto pick = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const auto somePlace = [&] { return places[pick(places.size())]; };
    const Driver driver = newDriver();
    for (int edit = 0; edit < 60; ++edit) {
      // Only the numbers 1 to 6 are drawn, so over 60 edits many fall on an identity already in
      // the table, while others meet one that is absent.
      const BPNo id{static_cast<std::int64_t>(1 + pick(6))};
      switch (pick(9)) {
      case 0: insertBreakpoint(driver, breakpoint(id, somePlace(), pick(3) != 0)); break;
      case 1:
        // The two places are drawn independently and may be the same one, or two spellings of it,
        // which also tests a breakpoint that names a place twice.
        insertBreakpoint(driver, kernel::setbpAddresses(breakpoint(id, std::nullopt),
                                                        {somePlace(), somePlace()}));
        break;
      // The result is dropped because a removal that finds nothing is a valid edit here.
      case 2: atomically([&](Transaction& tx) { (void)removeBreakpoint(tx, driver, id); }); break;
      case 3:
        atomically([&](Transaction& tx) {
          (void)updateBreakpoint(
              tx,
              [](const Breakpoint& b) {
                Breakpoint toggled = b;
                toggled.bpActive = !b.bpActive;
                return std::optional<Breakpoint>{toggled};
              },
              driver, id);
        });
        break;
      case 4:
        // Writes the table variable directly and not through the table's functions. The look-up
        // must therefore notice the change from the table itself; relying on the edit functions to
        // announce it would leave the step breakpoint unseen.
        atomically([&](Transaction& tx) {
          driver.rendezvous->currentBreakpoints.modify(
              tx, [&](kernel::interaction::BreakpointTable t) {
                t.insert_or_assign(BPStep{}, breakpoint(BPStep{}, somePlace()));
                return t;
              });
        });
        break;
      case 5:
        // Empties the table and makes a look-up inside the same transaction before throwing. The
        // exception undoes the removal, and whatever the look-up kept of the emptied table must
        // not outlive it, or later look-ups would miss breakpoints that are still set.
        EXPECT_THROW(atomically([&](Transaction& tx) {
                       removeBreakpoints(tx, driver);
                       (void)breakpointTakesEffectAt(tx, *driver.rendezvous, somePlace(),
                                                     pageNineBanked);
                       throw std::runtime_error("abandoned");
                     }),
                     std::runtime_error);
        break;
      case 6: atomically([&](Transaction& tx) { clearSpecialBreakpoints(tx, driver); }); break;
      case 7:
        // Gives counts of 0 to 2, so that the spending case below meets both breakpoints with
        // something left and breakpoints without.
        atomically([&](Transaction& tx) {
          (void)updateBreakpoint(
              tx,
              [&](const Breakpoint& b) {
                Breakpoint counting = b;
                counting.bpIgnoreCount = static_cast<std::int64_t>(pick(3));
                return std::optional<Breakpoint>{counting};
              },
              driver, id);
        });
        break;
      default:
        atomically([&](Transaction& tx) {
          // Names two neighbouring identities. When `id` is 6 the second is 7, which is never
          // inserted, so spending for an unknown breakpoint is covered too.
          spendIgnoreCounts(tx, *driver.rendezvous, {id, BPNo{id.number + 1}});
        });
        break;
      }
      // Both layouts are asked of the same table after each edit, so addresses kept for look-ups
      // must not have one layout's banks fixed into them.
      for (const BankAtAddress& bankAt : {pageNineBanked, noBanks}) {
        const BreakpointLocations map = atomically(
            [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
        for (const FullAddress& place : places) {
          // The place is compared as spelled: with page 9 banked, a breakpoint at 0x9010 is found
          // under bank 1, and asking for 0x9010 without a bank must answer no, as the map has no
          // such key.
          ASSERT_EQ(takesEffectAt(driver, place, bankAt), map.contains(place))
              << common::show(place) << " after edit " << edit;
          const auto entry = map.find(place);
          // The answer must be a map with exactly this one entry, its identities in the same
          // order, or nothing at all; an empty map would not do.
          ASSERT_EQ(locationsAt(driver, place, bankAt),
                    entry == map.end() ? std::nullopt : std::optional(BreakpointLocations{*entry}))
              << common::show(place) << " after edit " << edit;
        }
      }
    }
  }
}

// A look-up takes the table's addresses afresh only once the table has
// changed: the steps that look up every place they reach pay for a table
// edit once, not for every breakpoint at each look-up.
TEST(BreakpointTakesEffectAt, TakesTheTableAfreshOnlyOnceItChanged) {
  const Driver driver = newDriver();
  for (std::int64_t n = 1; n <= 100; ++n)
    insertBreakpoint(driver, breakpoint(BPNo{n}, code(0x400 + static_cast<std::uint64_t>(n))));
  // `changes` is used as a count of the writes to the kept addresses, so comparing two readings
  // tells whether a look-up in between took the table afresh.
  const auto takings = [&] {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->enabledBreakpointAddresses.changes(tx); });
  };
  // The first look-up after the inserts takes the table; the reading comes after it so that this
  // taking is not counted.
  EXPECT_TRUE(takesEffectAt(driver, code(0x401), pageNineBanked));
  const std::uint64_t taken = takings();
  for (std::uint64_t address = 0; address < 1000; ++address)
    EXPECT_EQ(takesEffectAt(driver, code(address), pageNineBanked),
              address > 0x400 && address <= 0x464);
  EXPECT_EQ(takings(), taken);
  atomically([&](Transaction& tx) { (void)removeBreakpoint(tx, driver, BPNo{1}); });
  EXPECT_FALSE(takesEffectAt(driver, code(0x401), pageNineBanked));
  EXPECT_TRUE(takesEffectAt(driver, code(0x402), pageNineBanked));
  // Two look-ups followed the removal, but only the first had to take the table, hence one more
  // and not two.
  EXPECT_EQ(takings(), taken + 1);
}

// An arrival at a breakpoint that does not stop spends its ignore count,
// and nothing more: only breakpoints with a count left spend one, the
// others stay as they were, a spend taken back leaves every count, and the
// look-ups that follow need not take the table afresh, as an ignore count
// moves no breakpoint.
TEST(SpendIgnoreCounts, SpendsWhatIsLeftAndKeepsTheAddressesTaken) {
  const Driver driver = newDriver();
  for (std::int64_t n = 1; n <= 3; ++n) {
    Breakpoint counting = breakpoint(BPNo{n}, code(0x400 + static_cast<std::uint64_t>(n)));
    // Breakpoints 1, 2 and 3 start with 0, 1 and 2 left.
    counting.bpIgnoreCount = n - 1;
    insertBreakpoint(driver, counting);
  }
  // The counts come in identity order, so the first belongs to breakpoint 1.
  const auto counts = [&] {
    std::vector<std::int64_t> left;
    for (const auto& [id, b] : getCurrentBreakpoints(driver))
      left.push_back(b.bpIgnoreCount);
    return left;
  };
  const auto takings = [&] {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->enabledBreakpointAddresses.changes(tx); });
  };
  EXPECT_TRUE(takesEffectAt(driver, code(0x401), pageNineBanked));
  const std::uint64_t taken = takings();
  // Breakpoint 1 has nothing left and stays at 0, 3 goes from 2 to 1, and 9 is not in the table
  // and must not be added. Breakpoint 2 is not named and keeps its 1, which gives 0, 1, 1.
  atomically([&](Transaction& tx) {
    spendIgnoreCounts(tx, *driver.rendezvous, {BPNo{1}, BPNo{3}, BPNo{9}});
  });
  EXPECT_EQ(counts(), (std::vector<std::int64_t>{0, 1, 1}));
  EXPECT_TRUE(takesEffectAt(driver, code(0x403), pageNineBanked));
  EXPECT_FALSE(takesEffectAt(driver, code(0x404), pageNineBanked));
  // The spend kept the addresses under the table's new count: one write of
  // them, no taking afresh.
  EXPECT_EQ(takings(), taken + 1);
  // Were this spend kept, breakpoints 2 and 3 would both drop from 1 to 0. The exception abandons
  // the transaction, so the counts must read 0, 1, 1 as before.
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 spendIgnoreCounts(tx, *driver.rendezvous, {BPNo{2}, BPNo{3}});
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
  EXPECT_EQ(counts(), (std::vector<std::int64_t>{0, 1, 1}));
  EXPECT_TRUE(takesEffectAt(driver, code(0x402), pageNineBanked));
}

// How many records of `after` are not the very records of `before`: those
// an edit between the two copied, and all of them where a copy of the
// table copies its records.
std::size_t recordsNotShared(const kernel::interaction::BreakpointTable& before,
                             const kernel::interaction::BreakpointTable& after) {
  // Records are told apart by their address in memory, not by their contents. The pointers lead
  // into `before`, which must stay alive and unchanged during the comparison.
  std::map<BPId, const Breakpoint*> kept;
  for (const auto& [id, b] : before)
    kept.emplace(id, &b);
  std::size_t copied = 0;
  // Only `after` is walked, so a removed record does not count; a new identity does, as does a
  // record that moved.
  for (const auto& [id, b] : after)
    if (const auto found = kept.find(id); found == kept.end() || found->second != &b)
      ++copied;
  return copied;
}

// With thousands of breakpoints set, a read of the table copies no record
// and an edit of one breakpoint copies only the few on the way to it (a
// path of the balanced tree, under 40 of 4,096 here), whatever else is
// set: an insert, a removal or an update costs the same at 10,000 set as
// at 10. The edit itself is made.
TEST(BreakpointTable, AReadCopiesNoRecordAndAnEditOnlyThoseOnItsPath) {
  using Table = kernel::interaction::BreakpointTable;
  constexpr std::int64_t count = 4096;
  // A balanced tree of 4,096 records is at least 13 levels deep, so 40 leaves room for rebalancing
  // and is still far from copying the table.
  constexpr std::size_t path = 40;
  struct Case {
    std::string name;
    // Edits the table of the driver, or gives a table made from `before`.
    std::function<std::optional<Table>(const Driver&, const Table&)> edit;
    // Checks that the edit took place; without it an edit that did nothing would pass as a cheap
    // one.
    std::function<bool(const Table&)> made;
    std::size_t most;
  };
  const auto middle = BPId{BPNo{count / 2}};
  const auto within = [](const std::function<void(Transaction&, const Driver&)>& step) {
    // Captures `step` by value because the returned function runs after the reference parameter is
    // gone. Returning nothing tells the loop to read the result from the driver.
    return [step](const Driver& driver, const Table&) -> std::optional<Table> {
      atomically([&](Transaction& tx) { step(tx, driver); });
      return std::nullopt;
    };
  };
  const std::vector<Case> cases = {
      {"a read", [](const Driver&, const Table&) { return std::optional<Table>(); },
       [&](const Table& t) { return t.size() == count; }, 0},
      {"an insert",
       [](const Driver& driver, const Table&) {
         insertBreakpoint(driver, breakpoint(BPNo{count + 1}, code(0x9000)));
         return std::optional<Table>();
       },
       [&](const Table& t) { return t.at(BPNo{count + 1}).bpAddress == code(0x9000); }, path},
      {"an insert answered with the table",
       [](const Driver& driver, const Table&) {
         // Takes the table out of the answer itself, so the bound holds for what the caller
         // receives and not only for a later read.
         return std::optional(
             insertBreakpointTable(driver, breakpoint(BPNo{count + 1}, code(0x9000))).second);
       },
       [&](const Table& t) { return t.contains(BPNo{count + 1}); }, path},
      {"a removal",
       within([&](Transaction& tx, const Driver& d) { (void)removeBreakpoint(tx, d, middle); }),
       [&](const Table& t) { return !t.contains(middle) && t.size() == count - 1; }, path},
      {"an update", within([&](Transaction& tx, const Driver& d) {
         (void)updateBreakpoint(
             tx,
             [](const Breakpoint& b) {
               Breakpoint disabled = b;
               disabled.bpActive = false;
               return std::optional(disabled);
             },
             d, middle);
       }),
       [&](const Table& t) { return !t.at(middle).bpActive; }, path},
      {"an ignore count spent", within([&](Transaction& tx, const Driver& d) {
         spendIgnoreCounts(tx, *d.rendezvous, {middle});
       }),
       [&](const Table& t) { return t.at(middle).bpIgnoreCount == 2; }, path},
      {"an internal breakpoint added", within([&](Transaction& tx, const Driver& d) {
         addSpecialBreakpoint(tx, d, breakpoint(BPStep{}, code(0x9001)));
       }),
       [&](const Table& t) { return t.contains(BPStep{}); }, path},
      {"the internal breakpoints cleared",
       within([&](Transaction& tx, const Driver& d) { clearSpecialBreakpoints(tx, d); }),
       [&](const Table& t) { return t.size() == count; }, path},
      {"a hit recorded",
       [&](const Driver&, const Table& before) {
         // `recordHits` works on a table value and leaves the driver alone, so its result is
         // handed to the loop directly; the same goes for `applyIgnoreCounts` below.
         return std::optional(recordHits(before, {middle}));
       },
       [&](const Table& t) { return t.at(middle).bpHitCount == 1; }, path},
      {"an ignore count applied",
       [&](const Driver&, const Table& before) {
         return std::optional(applyIgnoreCounts(before, {middle}).first);
       },
       [&](const Table& t) { return t.at(middle).bpIgnoreCount == 2; }, path},
  };
  for (const Case& c : cases) {
    const Driver driver = newDriver();
    for (std::int64_t n = 1; n <= count; ++n) {
      Breakpoint b = breakpoint(BPNo{n}, code(0x400 + static_cast<std::uint64_t>(n)));
      // A count of 3 lets the two cases that use up one unit show 2 afterwards.
      b.bpIgnoreCount = 3;
      insertBreakpoint(driver, b);
    }
    // This copy stays alive during the edit, so the edit cannot change shared records where they
    // lie and has to make its path anew, which is the cost being measured.
    const Table before = getCurrentBreakpoints(driver);
    const std::optional<Table> made = c.edit(driver, before);
    const Table after = made ? *made : getCurrentBreakpoints(driver);
    EXPECT_TRUE(c.made(after)) << c.name;
    EXPECT_LE(recordsNotShared(before, after), c.most) << c.name;
  }
}

} // namespace
} // namespace vornale::debugger::target
