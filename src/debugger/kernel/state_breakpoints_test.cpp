// Acting on the breakpoints of the rendezvous: enabling, disabling,
// deleting and clearing them, command lists, ignore counts and conditions
// with the real type checker, and the contexts expressions get.

#include "debugger/kernel/state.hpp"

#include "common/show.hpp"
#include "debugger/expression/display/display_expression.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/display_expressions.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using expression::test::parsedText;
using interaction::BreakpointTable;
using interaction::Response;
using target::nut::testing::plainDebuggerConfig;
using target::nut::testing::registerText;
using target::test_support::newDriver;

// Code-memory address with the last field left unset, the form that the records in these tests
// use.
FullAddress code(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Code, std::nullopt};
}

// A location as a user would write it; fileLine("a.s", 9) is shown as a.s:9.
LocationDesc fileLine(std::string file, std::int64_t line) {
  return LocationDesc{FileLocation{std::move(file), line}};
}

// Leaving out the address gives a pending breakpoint, and leaving out the original location gives
// one that clearing by location cannot match. The hit count of 4 is there so that tests can tell
// whether an edit kept the fields it should not touch.
Breakpoint breakpointAt(std::int64_t number, std::optional<std::uint64_t> address,
                        std::optional<LocationDesc> original = std::nullopt) {
  Breakpoint breakpoint;
  breakpoint.bpId = BPNo{number};
  if (address)
    breakpoint.bpAddress = code(*address);
  breakpoint.bpActive = true;
  if (original)
    breakpoint.bpOriginalLocation = std::make_shared<const LocationDesc>(std::move(*original));
  breakpoint.bpHitCount = 4;
  return breakpoint;
}

// Everything but the identity keeps its default, so the record has no address unless a test adds
// one.
Breakpoint internal(BPId id) {
  Breakpoint breakpoint;
  breakpoint.bpId = id;
  return breakpoint;
}

// Tests fill the table with put, act on the driver, then look at the table and at the updated
// flag. Since put lowers the flag, a raised one afterwards comes from the edit under test.
class Breakpoints : public ::testing::Test {
protected:
  // Replaces the whole table instead of adding to it; of two records with one identity the later
  // wins. Table and flag change in one transaction, which the threaded reader test relies on: it
  // must not see the restored table with the flag still raised.
  void put(std::vector<Breakpoint> records) {
    atomically([&](Transaction& tx) {
      BreakpointTable table;
      for (Breakpoint& record : records)
        table.insert_or_assign(record.bpId, std::move(record));
      driver_.rendezvous->currentBreakpoints.write(tx, std::move(table));
      driver_.rendezvous->breakpointsUpdated.write(tx, false);
    });
  }
  BreakpointTable table() const { return target::getCurrentBreakpoints(driver_); }
  bool updated() const {
    return atomically(
        [&](Transaction& tx) { return driver_.rendezvous->breakpointsUpdated.read(tx); });
  }
  // Follows the table's own order, which is by identity, so expected lists are written in
  // ascending order whatever order put received.
  std::vector<BPId> keys() const {
    std::vector<BPId> ids;
    for (const auto& [id, breakpoint] : table())
      ids.push_back(id);
    return ids;
  }

  // GoogleTest builds a new fixture object for each test, so no table or flag carries over from
  // one to the next.
  target::Driver driver_ = newDriver();
};

// --- Enabling, disabling, deleting ------------------------------------------

TEST_F(Breakpoints, DeletingWithoutNumbersEmptiesTheMap) {
  // The internal step record shows that an empty list covers more than numbered breakpoints.
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20), internal(BPStep{})});
  EXPECT_TRUE(deleteBreakpoints(driver_, {}).breakpoints.empty());
  EXPECT_TRUE(table().empty());
  EXPECT_TRUE(updated());
}

TEST_F(Breakpoints, DeletingNamedBreakpointsReportsTheMissingOnes) {
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20)});
  // Results follow the order of the request: the first 2 is removed, 9 is absent, and the second 2
  // no longer finds its record, which gives {9, 2}.
  EXPECT_EQ(deleteBreakpoints(driver_, {BPNo{2}, BPNo{9}, BPNo{2}}).breakpoints,
            (std::vector<BPId>{BPNo{9}, BPNo{2}}));
  EXPECT_EQ(keys(), std::vector<BPId>{BPNo{1}});
}

// A client's delete, enable or disable with a number that names no
// breakpoint changes nothing and names the missing numbers; repeats of a
// present one are no fault.
TEST_F(Breakpoints, RefusingMissingNumbersLeavesTheMapAsItWas) {
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20)});
  // Number 1 exists and comes first, yet must survive, so the check has to finish before any
  // removal. The missing numbers keep the order given, 9 before 8, and are not sorted.
  EXPECT_EQ(deleteBreakpoints(driver_, {BPNo{1}, BPNo{9}, BPNo{8}}, true).breakpoints,
            (std::vector<BPId>{BPNo{9}, BPNo{8}}));
  EXPECT_EQ(enableBreakpoints(driver_, {BPNo{2}, BPNo{9}}, false, true).breakpoints,
            std::vector<BPId>{BPNo{9}});
  EXPECT_EQ(keys(), (std::vector<BPId>{BPNo{1}, BPNo{2}}));
  EXPECT_TRUE(table().at(BPNo{2}).bpActive);
  // Two refused requests have run by now, and neither may raise the flag.
  EXPECT_FALSE(updated());
  // The second 2 fails in its step after the first removed the record, but with refuseMissing that
  // failure is dropped and the answer is empty.
  EXPECT_TRUE(deleteBreakpoints(driver_, {BPNo{2}, BPNo{2}}, true).breakpoints.empty());
  EXPECT_EQ(keys(), std::vector<BPId>{BPNo{1}});
}

TEST_F(Breakpoints, DisablingAnExistingAndAMissingOne) {
  put({breakpointAt(3, 0x30)});
  // Without refuseMissing the present breakpoint 3 is changed although 7 is reported.
  EXPECT_EQ(enableBreakpoints(driver_, {BPNo{3}, BPNo{7}}, false).breakpoints,
            std::vector<BPId>{BPNo{7}});
  EXPECT_FALSE(table().at(BPNo{3}).bpActive);
  EXPECT_EQ(table().at(BPNo{3}).bpHitCount, 4);
  EXPECT_TRUE(updated());
}

TEST_F(Breakpoints, EnablingAMissingOneTwiceReportsItTwice) {
  put({});
  EXPECT_EQ(enableBreakpoints(driver_, {BPNo{7}, BPNo{7}}, true).breakpoints,
            (std::vector<BPId>{BPNo{7}, BPNo{7}}));
  // The flag is raised even though the table was empty and no record changed, so it says that an
  // edit was attempted, not that a record differs.
  EXPECT_TRUE(updated());
}

TEST_F(Breakpoints, EnablingWithoutNumbersReachesInternalBreakpointsToo) {
  put({breakpointAt(1, 0x10), internal(BPStep{})});
  // Disabling first means the final check depends on the second call and not on the value the
  // records began with.
  enableBreakpoints(driver_, {}, false);
  enableBreakpoints(driver_, {}, true);
  for (const auto& [id, breakpoint] : table())
    EXPECT_TRUE(breakpoint.bpActive) << common::show(id);
}

// A reader in its own transactions sees every breakpoint disabled or none,
// and the flag raised whenever the change is seen.
TEST_F(Breakpoints, ReadersSeeAMultiBreakpointChangeWhole) {
  // Twenty breakpoints give a half-made change many in-between counts that the reader could catch.
  std::vector<Breakpoint> records;
  std::vector<BPId> ids;
  for (std::int64_t n = 1; n <= 20; ++n) {
    records.push_back(breakpointAt(n, 0x10 + n));
    ids.push_back(BPNo{n});
  }
  // Passes a copy, because the loop below needs the same records again in each round.
  put(records);
  // Both are atomic because the reader thread and the test thread share them without another lock.
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!done) {
      // Count and flag must come from one transaction; read in two, they could straddle an edit
      // and look torn when they are not.
      const auto [active, flag] = atomically([&](Transaction& tx) {
        int count = 0;
        for (const auto& [id, b] : driver_.rendezvous->currentBreakpoints.read(tx))
          count += b.bpActive ? 1 : 0;
        return std::pair{count, driver_.rendezvous->breakpointsUpdated.read(tx)};
      });
      // Two outcomes are whole: 20 active with the flag lowered, and 0 active with it raised. A
      // count of 7, or 0 with the flag lowered, counts as torn.
      if ((active != 0 && active != 20) || (active == 0) != flag)
        ++torn;
    }
  });
  for (int round = 0; round < 200; ++round) {
    enableBreakpoints(driver_, ids, false);
    // Restores 20 active and the lowered flag in one step, so the next round starts from the other
    // whole state.
    put(records);
  }
  // Must come before the join, since the reader loops until it sees this.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// --- Clearing --------------------------------------------------------------

TEST_F(Breakpoints, ClearingRemovesEveryBreakpointAtTheLocationInOrder) {
  // Number 4 is given before 2 to show that the answer follows the table's order. Number 3 differs
  // in its line, and 5 shares the address 0x40 but has no original location, so both stay.
  put({breakpointAt(4, 0x40, fileLine("a.s", 7)), breakpointAt(2, 0x40, fileLine("a.s", 7)),
       breakpointAt(3, 0x40, fileLine("a.s", 8)), breakpointAt(5, 0x40)});
  const auto removed = atomically([&](Transaction& tx) {
    return clearBreakpoints(tx, registerText, locationDescEqual, plainDebuggerConfig(), driver_,
                            fileLine("a.s", 7));
  });
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, (std::vector<BPId>{BPNo{2}, BPNo{4}}));
  EXPECT_EQ(keys(), (std::vector<BPId>{BPNo{3}, BPNo{5}}));
  // Unlike deleting by number, clearing by location leaves the flag lowered.
  EXPECT_FALSE(updated());
}

TEST_F(Breakpoints, ClearingANoBreakpointLocationNamesItInConsoleText) {
  const DebuggerConfig config = plainDebuggerConfig();
  const LocationDesc byAddress{SpecificLocation{code(0x123)}};
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20, fileLine("a.s", 3))});
  const struct {
    LocationDesc location;
    std::string text;
  } cases[] = {
      {fileLine("a.s", 9), "no breakpoint at a.s:9"},
      {byAddress, "no breakpoint at " + showLocationDesc(
                                            registerText,
                                            [&](const FullAddress& a) {
                                              // The expected text is built with the same console
                                              // formatter, so the test checks which formatter is
                                              // used without fixing how an address looks.
                                              return config.showFullAddress(
                                                  interaction::Interpreter::Console, a);
                                            },
                                            byAddress)},
  };
  for (const auto& c : cases) {
    const auto removed = atomically([&](Transaction& tx) {
      return clearBreakpoints(tx, registerText, locationDescEqual, config, driver_, c.location);
    });
    EXPECT_EQ(removed, std::unexpected(c.text));
  }
  // A clear that fails to match must leave the other breakpoints in place.
  EXPECT_EQ(keys(), (std::vector<BPId>{BPNo{1}, BPNo{2}}));
}

TEST_F(Breakpoints, ListingReadsTheUpgradeAndTheMap) {
  put({breakpointAt(1, 0x10)});
  const auto [upgrade, listed] = breakpoints(driver_);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed.contains(BPNo{1}));
}

// --- Command lists ---------------------------------------------------------

class CommandLists : public Breakpoints {
protected:
  // The null default stands for a session in which no break command has defined anything yet.
  KernelState state(std::shared_ptr<const std::vector<BPId>> last = nullptr) {
    KernelState s;
    s._lastDefinedBreakpoints = std::move(last);
    return s;
  }
  // Holds one command, so it can be told apart from the empty list that detaches commands.
  BreakpointCommands commands_{
      std::make_shared<const interaction::Command>(interaction::Command{interaction::Step{1}})};
  // The text goes beside the parsed commands as a separate argument, and the tests check the two
  // separately.
  std::vector<std::string> lines_{"step 1"};
};

// The breakpoints found keep the lines beside the commands and are told as
// modified, each once and in identity order, whether or not others are
// missing.
TEST_F(CommandLists, KeepTheirLinesAndTellEachChangedBreakpoint) {
  // Notifications already queued are taken before the edit, so those gathered later belong to it
  // alone.
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20)});
  (void)target::test_support::takeNotifications(driver_);
  (void)setBreakCommands(driver_, commands_, lines_, {BPNo{2}, BPNo{5}, BPNo{1}, BPNo{2}}, state());
  EXPECT_EQ(table().at(BPNo{1}).bpCommandLines, lines_);
  EXPECT_EQ(table().at(BPNo{2}).bpCommandLines, lines_);
  // The request names 2 first and again at the end, yet the expected list is 1, then 2, because
  // changed records are gathered in a map before being told.
  std::vector<BPId> told;
  for (const auto& [token, notification] : target::test_support::takeNotifications(driver_))
    if (const auto* modified =
            std::get_if<interaction::NotifyBreakpointModified>(&notification.notification)) {
      told.push_back(modified->breakpoint.bpId);
      EXPECT_EQ(modified->breakpoint.bpCommandLines, lines_);
    }
  EXPECT_EQ(told, (std::vector<BPId>{BPNo{1}, BPNo{2}}));
}

TEST_F(CommandLists, AnswerWhichBreakpointsAreMissing) {
  const struct {
    std::vector<BPId> given;
    std::string error;
  } cases[] = {
      {{BPNo{1}, BPNo{5}}, "breakpoint 5 does not exist"},
      {{BPNo{5}, BPNo{6}, BPNo{7}}, "breakpoints 5, 6 and 7 does not exist"},
      {{BPNo{5}, BPNo{6}}, "breakpoints 5 and 6 does not exist"},
      {{BPStep{}}, "breakpoint step does not exist"},
      {{BPNo{5}, BPNo{5}}, "breakpoints 5 and 5 does not exist"},
  };
  for (const auto& c : cases) {
    // Filled anew for each case, since the one before may have attached commands and has raised
    // the flag.
    put({breakpointAt(1, 0x10)});
    EXPECT_EQ(setBreakCommands(driver_, commands_, lines_, c.given, state()),
              std::unexpected(c.error));
    EXPECT_EQ(keys(), std::vector<BPId>{BPNo{1}});
    // Holds even for {5, 6, 7}, where no named breakpoint exists: trying the update is enough to
    // raise the flag.
    EXPECT_TRUE(updated());
  }
  // The one that exists got its commands all the same.
  put({breakpointAt(1, 0x10)});
  (void)setBreakCommands(driver_, commands_, lines_, {BPNo{1}, BPNo{5}}, state());
  EXPECT_EQ(table().at(BPNo{1}).bpCommands, commands_);
}

TEST_F(CommandLists, WithoutIdentitiesGoToTheLatestBreakCommand) {
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20)});
  // A null list and, below, an empty one must give the same error; each is checked before the
  // other could be dereferenced or looped over.
  EXPECT_EQ(setBreakCommands(driver_, commands_, lines_, {}, state()),
            std::unexpected(std::string("no current breakpoint context")));
  EXPECT_EQ(setBreakCommands(driver_, commands_, lines_, {},
                             state(std::make_shared<const std::vector<BPId>>())),
            std::unexpected(std::string("no current breakpoint context")));
  // Both failures return before any transaction starts, so the flag cannot have moved.
  EXPECT_FALSE(updated());
  EXPECT_TRUE(setBreakCommands(
      driver_, commands_, lines_, {},
      state(std::make_shared<const std::vector<BPId>>(std::vector<BPId>{BPNo{2}}))));
  // Number 1 is in the table but not in the remembered list, so it must stay without commands.
  EXPECT_TRUE(table().at(BPNo{1}).bpCommands.empty());
  EXPECT_EQ(table().at(BPNo{2}).bpCommands, commands_);
}

TEST_F(CommandLists, AnEmptyListDetachesOnlyTheCommands) {
  Breakpoint before = breakpointAt(1, 0x10);
  // Fields with values other than their defaults are set here so that a rebuilt record, as opposed
  // to an edited one, would show up below.
  before.bpCommands = commands_;
  before.bpIgnoreCount = 3;
  before._bpAttributes._specificThreadAttr = 2;
  put({before});
  // Empty commands and lines are stored like any others; there is no separate call for detaching.
  EXPECT_TRUE(setBreakCommands(driver_, {}, {}, {BPNo{1}}, state()));
  const Breakpoint after = table().at(BPNo{1});
  EXPECT_TRUE(after.bpCommands.empty());
  EXPECT_EQ(after.bpIgnoreCount, 3);
  EXPECT_EQ(after.bpHitCount, 4);
  EXPECT_EQ(after._bpAttributes._specificThreadAttr, 2);
  EXPECT_EQ(after.bpAddress, before.bpAddress);
}

// --- Ignore counts and conditions ------------------------------------------

TEST_F(Breakpoints, IgnoreCountChangesOnlyThatField) {
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20, fileLine("a.s", 2))});
  // The answer carries the identity and count back, while the checks on the table show that hit
  // count, active state and location passed through the callback untouched.
  const auto answer = setIgnore(BPNo{2}, 5, driver_);
  ASSERT_TRUE(answer);
  const auto* ignore = std::get_if<interaction::RespIgnore>(&answer->response);
  ASSERT_TRUE(ignore);
  EXPECT_EQ(ignore->breakpoint, BPId{BPNo{2}});
  EXPECT_EQ(ignore->count, 5);
  const Breakpoint after = table().at(BPNo{2});
  EXPECT_EQ(after.bpIgnoreCount, 5);
  EXPECT_EQ(after.bpHitCount, 4);
  EXPECT_TRUE(after.bpActive);
  EXPECT_TRUE(after.bpOriginalLocation);
  EXPECT_TRUE(updated());
}

TEST_F(Breakpoints, ChangingAMissingNumberChangesNothing) {
  put({breakpointAt(1, 0x10), breakpointAt(2, 0x20)});
  EXPECT_EQ(setIgnore(BPNo{9}, 1, driver_), std::unexpected(std::string("no breakpoint number 9")));
  // Numbers are signed, and a negative one goes through the same lookup and is printed as it
  // stands.
  EXPECT_EQ(setIgnore(BPNo{-1}, 1, driver_),
            std::unexpected(std::string("no breakpoint number -1")));
  EXPECT_FALSE(updated());
}

TEST_F(Breakpoints, ChangingAnInternalBreakpointIsAnInternalError) {
  // The step breakpoint is in the table, so the error comes from its kind and not from a failed
  // lookup.
  put({internal(BPStep{})});
  EXPECT_TRUE(internalErrorOf([&] { (void)setIgnore(BPStep{}, 1, driver_); }));
}

// Adds a state with debug information, so conditions meet the real type checker. Breakpoints at
// 0x100 take the compiling path, and those without an address take the waiting path.
class Conditions : public Breakpoints {
protected:
  // Built by a lambda called on the spot, because the parameter map must be filled before it is
  // shared as const.
  KernelState state_ = [] {
    KernelState s;
    Parameters parameters;
    const Parameter endian =
        Endian{Explicit<translator::clang::Endian>{translator::clang::Endian::BigEndian}};
    // The key is derived from the parameter itself, so the two cannot disagree.
    parameters.insert_or_assign(parameterKey(endian), endian);
    s._parameters = std::make_shared<const Parameters>(std::move(parameters));
    // An empty history, not a null pointer.
    s._valueHistory = std::make_shared<const ValueHistory>();
    s._debugInfo = expression::test::typedProgram();
    return s;
  }();
  const DebuggerConfig& config_ = expression::test::nutTarget();

  // No text asks for the condition to be removed. Otherwise the written text and its parsed form
  // travel together, as the breakpoint keeps both.
  std::expected<Response, std::string> set(std::int64_t number, std::optional<std::string> text) {
    std::optional<WrittenCondition> condition;
    if (text)
      condition = writtenCondition(*text, parsedText(*text));
    return setCondition(config_, state_, BPNo{number}, condition, driver_);
  }
};

TEST_F(Conditions, ACheckedConditionIsCompiledAtTheAddress) {
  put({breakpointAt(1, 0x100)});
  // The odd spacing separates the two stored forms: the text keeps its inner double spaces and
  // loses the one at the end, while the parsed form equals that of "g == 3".
  const auto answer = set(1, "g  ==  3 ");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(std::holds_alternative<interaction::RespDone>(answer->response));
  const Breakpoint after = table().at(BPNo{1});
  ASSERT_TRUE(after.bpCondition);
  EXPECT_EQ(after.bpCondition->endian, translator::clang::Endian::BigEndian);
  EXPECT_EQ(*after.bpCondition->parsed, *parsedText("g == 3"));
  EXPECT_EQ(after.bpCondition->text, "g  ==  3");
  EXPECT_TRUE(after.bpCondition->tree);
  // Compared as the same object, so the stored context refers to the state's debug information.
  EXPECT_EQ(after.bpCondition->context->debugInfo, state_._debugInfo);
  EXPECT_TRUE(updated());
}

TEST_F(Conditions, ATypeErrorKeepsTheOldCondition) {
  put({breakpointAt(1, 0x100)});
  ASSERT_TRUE(set(1, "g == 3"));
  // Writes the same record back to lower the flag that the first condition raised; the last check
  // would otherwise fail.
  put({table().at(BPNo{1})});
  const auto answer = set(1, "s + 1");
  ASSERT_FALSE(answer);
  // The expected message comes from running the checker on the same text and context, so the
  // wording is not repeated here.
  EXPECT_EQ(answer.error(),
            expression::test::typeText(locationEvalContext(state_, code(0x100)), "s + 1").error());
  EXPECT_EQ(*table().at(BPNo{1}).bpCondition->parsed, *parsedText("g == 3"));
  EXPECT_FALSE(updated());
}

TEST_F(Conditions, APendingBreakpointKeepsTheConditionForLater) {
  put({breakpointAt(1, std::nullopt, fileLine("a.s", 4))});
  // The name is not resolved yet: without an address there is no scope to check it in, so the call
  // answers done.
  const auto answer = set(1, "nosuchname > 1");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(std::holds_alternative<interaction::RespDone>(answer->response));
  const Breakpoint after = table().at(BPNo{1});
  EXPECT_FALSE(after.bpCondition);
  const auto& waiting = after._bpAttributes._conditionExprAttr;
  ASSERT_TRUE(waiting && waiting->second);
  EXPECT_EQ(*waiting->first.parsed, *parsedText("nosuchname > 1"));
  EXPECT_EQ(waiting->first.text, "nosuchname > 1");
  // Calling the stored function with an address is how a context is obtained later; here it must
  // lead to the state's debug information.
  EXPECT_EQ((*waiting->second)(code(0x100)).debugInfo, state_._debugInfo);
}

TEST_F(Conditions, ClearingMakesTheBreakpointUnconditional) {
  // One breakpoint has an address and the other has none, so the loop meets both a compiled
  // condition and a waiting one.
  Breakpoint pending = breakpointAt(2, std::nullopt, fileLine("a.s", 4));
  put({breakpointAt(1, 0x100), pending});
  ASSERT_TRUE(set(1, "g == 3"));
  ASSERT_TRUE(set(2, "g == 3"));
  for (std::int64_t number : {1, 2}) {
    const auto answer = set(number, std::nullopt);
    ASSERT_TRUE(answer);
    const auto* unconditional = std::get_if<interaction::RespUnconditional>(&answer->response);
    ASSERT_TRUE(unconditional);
    EXPECT_EQ(unconditional->breakpoint, BPId{BPNo{number}});
    // Both fields are checked for both breakpoints, since the clearing path resets them without
    // asking which one was in use.
    const Breakpoint after = table().at(BPNo{number});
    EXPECT_FALSE(after.bpCondition);
    EXPECT_FALSE(after._bpAttributes._conditionExprAttr);
  }
}

// How many records of `after` are not the very records of `before`: those
// an edit between the two copied, and all of them where a copy of the
// table copies its records.
std::size_t recordsNotShared(const BreakpointTable& before, const BreakpointTable& after) {
  // Records are told apart by address, not by value, so both tables must stay alive during the
  // comparison.
  std::map<BPId, const Breakpoint*> kept;
  for (const auto& [id, breakpoint] : before)
    kept.emplace(id, &breakpoint);
  // Walks the later table alone, so a deleted record is not counted, while an added one would be.
  // If an edit replaced two records and shared the rest, the result is 2.
  std::size_t copied = 0;
  for (const auto& [id, breakpoint] : after)
    if (const auto found = kept.find(id); found == kept.end() || found->second != &breakpoint)
      ++copied;
  return copied;
}

// A client's edit of one breakpoint by its number, with thousands set,
// copies only the few records on the way to it (a path of the table's
// balanced tree, under 40 of 4,096 here) and none of the others: delete,
// disable, enable, condition, ignore and commands cost the same at 10,000
// set as at 10. Each edit is made.
TEST_F(Conditions, AnEditOfOneBreakpointCopiesOnlyTheRecordsOnItsPath) {
  // A perfectly balanced binary tree of 4,096 records has 13 levels, so a limit of 40 leaves room
  // for more than a single path, yet is far below a full copy.
  constexpr std::int64_t count = 4096;
  constexpr std::int64_t middle = count / 2;
  // The made check matters as much as the count: an edit that did nothing would copy no records
  // and pass on the count alone.
  struct Case {
    std::string name;
    std::function<void()> edit;
    std::function<bool(const BreakpointTable&)> made;
  };
  const BreakpointCommands commands{
      std::make_shared<const interaction::Command>(interaction::Command{interaction::Step{1}})};
  const std::vector<Case> cases = {
      {"delete", [&] { (void)deleteBreakpoints(driver_, {BPNo{middle}}, true); },
       [](const BreakpointTable& t) { return !t.contains(BPNo{middle}); }},
      {"disable", [&] { (void)enableBreakpoints(driver_, {BPNo{middle}}, false, true); },
       [](const BreakpointTable& t) { return !t.at(BPNo{middle}).bpActive; }},
      {"enable", [&] { (void)enableBreakpoints(driver_, {BPNo{middle}}, true, true); },
       [](const BreakpointTable& t) { return t.at(BPNo{middle}).bpActive; }},
      {"condition", [&] { ASSERT_TRUE(set(middle, "g == 3")); },
       [](const BreakpointTable& t) { return t.at(BPNo{middle}).bpCondition.has_value(); }},
      {"ignore", [&] { ASSERT_TRUE(setIgnore(BPNo{middle}, 2, driver_)); },
       [](const BreakpointTable& t) { return t.at(BPNo{middle}).bpIgnoreCount == 2; }},
      {"commands",
       [&] {
         // ASSERT_TRUE returns from this lambda only, not from the test, so the loop still goes on
         // to compare the tables.
         ASSERT_TRUE(setBreakCommands(driver_, commands, {"step 1"}, {BPNo{middle}}, state_));
       },
       [](const BreakpointTable& t) { return t.at(BPNo{middle}).bpCommandLines.size() == 1; }},
  };
  for (const Case& c : cases) {
    // Each case starts from its own full table, so an earlier delete or disable cannot affect a
    // later one.
    std::vector<Breakpoint> records;
    for (std::int64_t n = 1; n <= count; ++n)
      records.push_back(breakpointAt(n, 0x100));
    put(std::move(records));
    // Kept until the comparison is over: while it holds its records, their addresses cannot be
    // reused by new ones and be mistaken for shared.
    const BreakpointTable before = table();
    c.edit();
    const BreakpointTable after = table();
    EXPECT_TRUE(c.made(after)) << c.name;
    EXPECT_LE(recordsNotShared(before, after), 40U) << c.name;
  }
}

// --- Contexts and display expressions --------------------------------------

TEST(LocationEvalContext, WithoutDebugInformationIsTheGlobalScope) {
  KernelState state;
  ValueHistory history;
  // The entry's value is null, which will do because the test looks only at the number of entries
  // carried into the context.
  history.insert_or_assign(1, nullptr);
  state._valueHistory = std::make_shared<const ValueHistory>(history);
  const ConditionEvalContext context = locationEvalContext(state, code(0x100));
  EXPECT_EQ(context.debugInfo, nullptr);
  EXPECT_EQ(context.valueHistory.size(), 1u);
  // With no debug information the address adds no scopes, so the count equals that of the global
  // context.
  EXPECT_EQ(context.scope.scopes.size(), expression::globalContext().scopes.size());
}

TEST(DisplayExpressions, AnAddedOneIsActiveUnderTheRendezvousNumber) {
  const target::Driver driver = newDriver();
  const auto expression = parsedText("1 + 2");
  // The same expression is added twice to show that each call makes its own entry, numbered 1 and
  // 2 on a new driver.
  const std::int64_t first = addDisplayExpression(std::nullopt, expression, driver);
  const std::int64_t second = addDisplayExpression(std::nullopt, expression, driver);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  const auto table =
      atomically([&](Transaction& tx) { return target::allDisplayExpressions(tx, driver); });
  ASSERT_TRUE(table.contains(2));
  EXPECT_TRUE(table.at(2)->deActive);
  EXPECT_EQ(table.at(2)->deParsedExpr, expression);
}

} // namespace
} // namespace vornale::debugger::kernel
