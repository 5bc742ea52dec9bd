// The breakpoint commands on the real kernel with the simulator driver and
// a program that gorvel assembles and morkin links: breaks at the
// program's labels and at an address the running calculator passes again
// and again, removal by location and by number, enabling, ignore counts,
// conditions, command lists and the listing.

#include "command_executor_session.hpp"
#include "run_control_support.hpp"

#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace breakpoint_commands_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace kernel = debugger::kernel;
namespace target = debugger::target;
using namespace std::chrono_literals;
using debugger::FullAddress;
using debugger::LocationDesc;
using debugger::expression::test::parsedText;
using interaction::Command;
using interaction::Response;
using kernel::BPId;
using kernel::BPNo;
using Strings = std::vector<std::string>;

// Locations are compared by how they were written as well as resolved: a breakpoint set with this
// form records the symbol, and Clear with the same symbol finds it again.
std::shared_ptr<const LocationDesc> at(const char* symbol) {
  return std::make_shared<const LocationDesc>(
      LocationDesc{debugger::SymbolLocation{common::intern(symbol)}});
}

std::shared_ptr<const LocationDesc> at(const FullAddress& address) {
  return std::make_shared<const LocationDesc>(LocationDesc{debugger::SpecificLocation{address}});
}

// Works for numbered breakpoints only: std::get throws for another kind of identity, such as a
// step breakpoint. The result follows the order of the table.
std::vector<std::int64_t> numbers(const interaction::BreakpointTable& table) {
  std::vector<std::int64_t> listed;
  for (const auto& [identity, breakpoint] : table)
    listed.push_back(std::get<BPNo>(identity).number);
  return listed;
}

std::vector<std::int64_t> numbers(const std::vector<BPId>& identities) {
  std::vector<std::int64_t> listed;
  for (const BPId& identity : identities)
    listed.push_back(std::get<BPNo>(identity).number);
  return listed;
}

// Tests work in two ways. Commands on the table are sent and their answers compared at once
// through run or answerAs. Commands that move the calculator are sent first, then answers are read
// up to a given kind and the run state is awaited, since a stop report and the driver's state are
// two separate things to wait for.
class BreakpointCommands : public CommandExecutor {
protected:
  void SetUp() override {
    startLoopProgram();
  }

  // Serves requests that are expected to succeed. Tests of refusals send the Break through run and
  // compare the error text.
  kernel::Breakpoint breakAt(std::shared_ptr<const LocationDesc> location,
                             std::vector<kernel::BreakpointCreateAttribute> options = {}) {
    return answerAs<interaction::RespBreakpoint>(interaction::Break{options, location, {}})
        .breakpoint;
  }

  interaction::BreakpointTable table() {
    return answerAs<interaction::RespBreakList>(interaction::BreakList{}).breakpoints;
  }

  // A missing number fails the test but gives a default breakpoint, so the caller can go on and
  // read its fields without touching the end iterator.
  kernel::Breakpoint listed(std::int64_t number) {
    const auto breakpoints = table();
    const auto found = breakpoints.find(BPNo{number});
    EXPECT_NE(found, breakpoints.end()) << "breakpoint " << number;
    return found == breakpoints.end() ? kernel::Breakpoint{} : found->second;
  }

  static bool isStopped(const target::RunState& state) {
    return state == target::RunState(target::RunStateKind::Stopped);
  }

  // Waits first for the answer that the program is running, then for the run state to leave its
  // starting phase, so that an interrupt sent next meets a calculator that has really started.
  void runProgram() {
    send(interaction::Run{"", {}, false});
    answersUntil([](const Response& answer) {
      return std::holds_alternative<interaction::RespRunning>(answer.response);
    });
    awaitRunState([](const target::RunState& state) { return !target::isStarting(state); });
  }

  // The stop report comes among the answers read until the kernel accepts commands again. Waiting
  // for the stopped state as well lets the next command rely on it. Without a report the test
  // fails and the address is a default one.
  FullAddress interrupt() {
    send(interaction::Interrupt{true});
    const std::optional<interaction::AsyncStopped> stop = stopIn(answersUntil(isAccepting));
    awaitRunState(isStopped);
    EXPECT_TRUE(stop) << "no stop report";
    return stop ? stop->location.locAdr : FullAddress{};
  }

  // The calculator's location after one instruction step.
  FullAddress stepInstruction() {
    send(interaction::StepInstruction{1});
    const std::optional<interaction::AsyncStopped> stop = stopIn(answersUntil(isAccepting));
    awaitRunState(isStopped);
    EXPECT_TRUE(stop) << "no stop report";
    return stop ? stop->location.locAdr : FullAddress{};
  }

  // Continues and gives the stop report, once the command is answered in
  // full; none when no stop comes within the time.
  std::optional<interaction::AsyncStopped> continueToStop(std::chrono::milliseconds time) {
    // Reads in two stages: up to the stop report, then on until the kernel accepts commands, so
    // that leftovers are not taken for answers to the next command. When no stop comes in time it
    // returns at once, without waiting for a stopped state.
    send(interaction::Continue{true});
    const std::optional<interaction::AsyncStopped> stop = stopWithin(time);
    if (stop) {
      answersUntil(isAccepting, 2s);
      awaitRunState(isStopped);
    }
    return stop;
  }

  // The calculator powers up into its sleep at address 0 and, continued,
  // walks the empty ROM up to the program's page, where it stays in LOOP.
  // Once it is there, steps until it comes back to an address it passed:
  // one it executes again and again.
  FullAddress hotAddress() {
    // The order matters. The program must be started and interrupted before the break at LOOP can
    // be set with the calculator at rest, and the break is deleted again before stepping, so the
    // caller begins with an empty table.
    runProgram();
    interrupt();
    breakAt(at("LOOP"));
    const std::optional<interaction::AsyncStopped> reached = continueToStop(30s);
    EXPECT_TRUE(reached) << "the calculator did not reach LOOP";
    EXPECT_EQ(run(interaction::BreakDelete{}).size(), 1u);
    // The search starts with the address where LOOP was reached. If the steps then go to A, B and
    // back to A, the third step finds A in the list and returns it. The calculator is left
    // standing at the returned address. A loop that needs more than ten steps to repeat fails the
    // test.
    std::vector<FullAddress> seen{reached ? reached->location.locAdr : FullAddress{}};
    for (int step = 0; step < 10; ++step) {
      const FullAddress next = stepInstruction();
      for (const FullAddress& earlier : seen)
        if (earlier == next)
          return next;
      seen.push_back(next);
    }
    ADD_FAILURE() << "the calculator passed no address twice";
    return seen.front();
  }

  // The stop report, if one comes within the time.
  std::optional<interaction::AsyncStopped> stopWithin(std::chrono::milliseconds time) {
    // Reading ends at the first stop report or when the time is over; in the second case there is
    // no report to find and the result is empty.
    return stopIn(answersUntil(isStopReport, time));
  }
};

TEST_F(BreakpointCommands, ABreakAtALabelIsNumberedOneAtTheLabelsAddress) {
  const auto answer = answerAs<interaction::RespBreakpoint>(interaction::Break{{}, at("LOOP"), {}});
  EXPECT_EQ(answer.breakpoint.bpId, BPId{BPNo{1}});
  ASSERT_TRUE(answer.breakpoint.bpAddress);
  // Only the offset in the 0x1000-sized page is checked, so the test holds on whichever page the
  // program was linked: LOOP lies 3 past the start.
  EXPECT_EQ(answer.breakpoint.bpAddress->_address._unAddress % 0x1000, 3u);
  EXPECT_EQ(answer.breakpoint.bpAddress->_memory, debugger::MemoryKind::Code);
  EXPECT_TRUE(answer.breakpoint.bpActive);
  EXPECT_EQ(numbers(answer.breakpoints), (std::vector<std::int64_t>{1}));
  // The answer carries both the new breakpoint and the whole table, and the two must agree.
  EXPECT_EQ(answer.breakpoints.at(BPNo{1}).bpAddress, answer.breakpoint.bpAddress);
}

TEST_F(BreakpointCommands, RepeatedOptionsAreRefusedConditionFirst) {
  const kernel::WrittenCondition one{"1", parsedText("1")};
  // The rows fix the order of the checks: condition, ignore count, thread, then tracepoint and
  // hardware. In the first row the ignore count comes first in the list and is repeated too, yet
  // the repeated condition is reported. In the fourth, the tracepoint is reported before the
  // hardware breakpoint written ahead of it.
  const struct {
    std::vector<kernel::BreakpointCreateAttribute> options;
    std::string text;
  } cases[] = {
      {{kernel::BreakpointIgnore{1}, kernel::BreakpointCondition{one}, kernel::BreakpointIgnore{2},
        kernel::BreakpointCondition{one}},
       "multiple -c options"},
      {{kernel::BreakpointIgnore{1}, kernel::BreakpointSpecificThread{1},
        kernel::BreakpointIgnore{2}, kernel::BreakpointSpecificThread{2}},
       "multiple -i options"},
      {{kernel::BreakpointSpecificThread{1}, kernel::BreakpointSpecificThread{2},
        kernel::TracePoint{}},
       "multiple -p options"},
      {{kernel::HardwareBreakpoint{}, kernel::TracePoint{}}, "tracepoints not implemented"},
      {{kernel::HardwareBreakpoint{}}, "hardware breakpoints not implemented"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(interaction::Break{c.options, at("LOOP"), {}}), Strings{"Error " + c.text});
  EXPECT_TRUE(table().empty());
  EXPECT_EQ(breakAt(at("LOOP")).bpId, BPId{BPNo{1}}) << "a refusal takes no number";
}

TEST_F(BreakpointCommands, AnUnknownLabelMakesAPendingBreakpointUnlessPendingIsOff) {
  const kernel::Breakpoint pending = breakAt(at("NOWHERE"), {kernel::AllowPendingBreakpoint{}});
  EXPECT_EQ(pending.bpId, BPId{BPNo{1}});
  EXPECT_FALSE(pending.bpAddress);

  // Without the option the same label is an error and takes no place in the table. The text is
  // kept because the request below must be refused in the same words.
  const Strings refused = run(interaction::Break{{}, at("NOWHERE"), {}});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front().rfind("Error ", 0), 0u);
  // With the setting off, the option that allowed the first pending breakpoint has no effect. That
  // first breakpoint stays in the table.
  EXPECT_EQ(run(interaction::Set{kernel::BreakpointPending{false}}), Strings{"Done"});
  EXPECT_EQ(run(interaction::Break{{kernel::AllowPendingBreakpoint{}}, at("NOWHERE"), {}}),
            refused);
  EXPECT_EQ(numbers(table()), (std::vector<std::int64_t>{1}));
}

TEST_F(BreakpointCommands, DeleteWithoutNumbersEmptiesTheTableSilently) {
  breakAt(at("LOOP"));
  breakAt(at("DONE"));
  // Drops the notifications of the two breaks, so that the comparison below sees only what the
  // delete reports.
  takeNotifications();
  const auto answer = answerAs<interaction::RespDeleted>(interaction::BreakDelete{});
  EXPECT_TRUE(answer.breakpoints.empty());
  // The list of deleted breakpoints stays empty although two were removed; it is Clear whose
  // answer names them.
  EXPECT_TRUE(answer.deleted.empty());
  EXPECT_EQ(takeNotifications(), Strings{});
  EXPECT_TRUE(table().empty());
}

TEST_F(BreakpointCommands, DeleteReportsEachMissingNumberAndRemovesTheOthers) {
  breakAt(at("LOOP"));
  breakAt(at("DONE"));
  takeNotifications();
  // A missing number is a console message, not an error, and does not stop the command: breakpoint
  // 1 is removed and 2 remains.
  const auto answer =
      answerAs<interaction::RespDeleted>(interaction::BreakDelete{{BPNo{1}, BPNo{7}}});
  EXPECT_EQ(takeNotifications(), Strings{"Console no breakpoint number 7"});
  EXPECT_EQ(numbers(answer.breakpoints), (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(answer.deleted.empty());
}

TEST_F(BreakpointCommands, EnableOrDisableByNumberOrAll) {
  for (int n = 0; n < 3; ++n)
    breakAt(at("LOOP"));
  takeNotifications();
  // Naming a number twice is harmless and gives no message. The answer repeats the requested
  // state, here false.
  EXPECT_FALSE(
      answerAs<interaction::RespEnabled>(interaction::BreakEnable{false, {BPNo{3}, BPNo{3}}})
          .enabled);
  EXPECT_EQ(takeNotifications(), Strings{});
  std::vector<bool> active;
  for (const auto& [identity, breakpoint] : table())
    active.push_back(breakpoint.bpActive);
  EXPECT_EQ(active, (std::vector<bool>{true, true, false}));

  // An empty list of numbers means all breakpoints. From true, true, false this makes all three
  // false; the next command then turns on number 2 alone, and the unknown 9 is only reported.
  EXPECT_FALSE(answerAs<interaction::RespEnabled>(interaction::BreakEnable{false, {}}).enabled);
  EXPECT_TRUE(answerAs<interaction::RespEnabled>(interaction::BreakEnable{true, {BPNo{9}, BPNo{2}}})
                  .enabled);
  EXPECT_EQ(takeNotifications(), Strings{"Console no breakpoint number 9"});
  active.clear();
  for (const auto& [identity, breakpoint] : table())
    active.push_back(breakpoint.bpActive);
  EXPECT_EQ(active, (std::vector<bool>{false, true, false}));
}

TEST_F(BreakpointCommands, ClearRemovesEveryBreakpointSetAtTheLocation) {
  breakAt(at("LOOP"));
  breakAt(at("DONE"));
  breakAt(at("LOOP"));
  // Breakpoints 1 and 3 were both set at LOOP and go together; 2 at DONE stays. A second Clear
  // finds nothing and is an error, unlike a delete with an empty list.
  const auto answer = answerAs<interaction::RespDeleted>(interaction::Clear{at("LOOP")});
  EXPECT_EQ(numbers(answer.deleted), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(numbers(answer.breakpoints), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(run(interaction::Clear{at("LOOP")}), Strings{"Error no breakpoint at LOOP"});
}

// A step breakpoint has no location it was set from: no location clears it.
TEST_F(BreakpointCommands, ClearNeverRemovesABreakpointWithoutOriginalLocation) {
  // The numbered breakpoint serves only to learn the address of LOOP and is deleted again, so that
  // the step breakpoint added below is alone there.
  const FullAddress loop = *breakAt(at("LOOP")).bpAddress;
  // The expected text is built from the position of RespDeleted in the answer variant, so it stays
  // right when the variant's order changes.
  ASSERT_EQ(run(interaction::BreakDelete{}),
            Strings{"answer " + std::to_string(Response(interaction::RespDeleted{}).index())});
  kernel::Breakpoint step;
  step.bpId = kernel::BPStep{};
  step.bpAddress = loop;
  step.bpActive = true;
  // A step breakpoint is put straight into the driver's table, past the Break command, which gives
  // its breakpoints a number and an original location.
  debugger::atomically(
      [&](debugger::Transaction& tx) { target::addSpecialBreakpoint(tx, kernel_->driver, step); });
  const Strings refused = run(interaction::Clear{at(loop)});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front().rfind("Error no breakpoint at ", 0), 0u) << refused.front();
  // Only the size is compared: the identity is a step, not a number, and numbers would throw on
  // it.
  EXPECT_EQ(table().size(), 1u);
}

TEST_F(BreakpointCommands, IgnoreCountsOfExistingAndMissingBreakpoints) {
  // All five start with a count of 3. Setting number 5 to 0 must leave number 4 at 3, which shows
  // that the change reaches just the named breakpoint.
  for (int n = 0; n < 5; ++n)
    breakAt(at("LOOP"), {kernel::BreakpointIgnore{3}});
  const auto answer = answerAs<interaction::RespIgnore>(interaction::Ignore{BPNo{5}, 0});
  EXPECT_EQ(answer.breakpoint, BPId{BPNo{5}});
  EXPECT_EQ(answer.count, 0);
  EXPECT_EQ(listed(5).bpIgnoreCount, 0);
  EXPECT_EQ(listed(4).bpIgnoreCount, 3);
  EXPECT_EQ(run(interaction::BreakDelete{{BPNo{5}}}).size(), 1u);
  EXPECT_EQ(run(interaction::Ignore{BPNo{5}, 2}), Strings{"Error no breakpoint number 5"});
}

TEST_F(BreakpointCommands, ConditionsAreSetCheckedAndRemoved) {
  const auto written = [](std::string_view text) {
    return kernel::writtenCondition(text, parsedText(text));
  };
  breakAt(at("LOOP"));
  // A condition can also be given as the breakpoint is created; it is removed below to show that
  // both ways end in the same field.
  breakAt(at("DONE"), {kernel::BreakpointCondition{written("$a")}});
  ASSERT_TRUE(listed(2).bpCondition);

  // No condition in the command means remove it, and this has its own answer, while setting one is
  // answered with Done.
  EXPECT_EQ(answerAs<interaction::RespUnconditional>(interaction::Condition{BPNo{2}, std::nullopt})
                .breakpoint,
            BPId{BPNo{2}});
  EXPECT_FALSE(listed(2).bpCondition);

  // The uneven spaces are deliberate input: the text must be kept as written, not rebuilt from the
  // parsed expression.
  const kernel::WrittenCondition kept = written("$b  !=  0");
  EXPECT_EQ(run(interaction::Condition{BPNo{1}, kept}), Strings{"Done"});
  // A condition with an unknown variable is refused when it is set. The checks below show that the
  // earlier condition survives, both its parsed form and its text.
  const Strings refused = run(interaction::Condition{BPNo{1}, written("nosuchvariable")});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front().rfind("Error ", 0), 0u);
  EXPECT_NE(refused.front().find("nosuchvariable"), std::string::npos) << refused.front();
  ASSERT_TRUE(listed(1).bpCondition);
  EXPECT_EQ(listed(1).bpCondition->parsed, kept.parsed);
  EXPECT_EQ(listed(1).bpCondition->text, "$b  !=  0");

  EXPECT_EQ(run(interaction::Condition{BPNo{3}, kept}), Strings{"Error no breakpoint number 3"});
}

TEST_F(BreakpointCommands, CommandListsGoToTheNamedOrTheLastBreakpoints) {
  // Without numbers the commands go to the latest breakpoint, and none has been made yet.
  EXPECT_EQ(run(interaction::BreakCommands{{Command{interaction::NullCommand{}}}, {}}),
            Strings{"Error no current breakpoint context"});
  for (int n = 0; n < 4; ++n)
    breakAt(at("LOOP"));
  EXPECT_EQ(run(interaction::BreakCommands{{Command{interaction::NullCommand{}}}, {}}),
            Strings{"Done"});
  // Of the four breakpoints only the last made, number 4, gets the list.
  EXPECT_EQ(listed(4).bpCommands.size(), 1u);
  EXPECT_TRUE(listed(3).bpCommands.empty());

  // The command is carried out in part: number 1 gets its two commands although the answer is an
  // error that names 9 and 12.
  EXPECT_EQ(run(interaction::BreakCommands{
                {Command{interaction::NullCommand{}}, Command{interaction::Version{}}},
                {BPNo{1}, BPNo{9}, BPNo{12}}}),
            Strings{"Error breakpoints 9 and 12 does not exist"});
  EXPECT_EQ(listed(1).bpCommands.size(), 2u);
  EXPECT_EQ(run(interaction::BreakCommands{{}, {BPNo{9}}}),
            Strings{"Error breakpoint 9 does not exist"});
  // An empty command list removes what the breakpoint had.
  EXPECT_EQ(run(interaction::BreakCommands{{}, {BPNo{1}}}), Strings{"Done"});
  EXPECT_TRUE(listed(1).bpCommands.empty());
}

TEST_F(BreakpointCommands, StepCommandsReplaceTheListAfterEachStep) {
  // Reads the list directly from the driver's shared state in a transaction, so the test sees what
  // was stored and not just the answer.
  const auto stepCommands = [&] {
    return debugger::atomically([&](debugger::Transaction& tx) {
      return kernel_->driver.rendezvous->stepCommands.read(tx);
    });
  };
  EXPECT_EQ(run(interaction::StepCommands{{Command{interaction::NullCommand{}}}}), Strings{"Done"});
  EXPECT_EQ(stepCommands().size(), 1u);
  EXPECT_EQ(run(interaction::StepCommands{{}}), Strings{"Done"});
  EXPECT_TRUE(stepCommands().empty());
}

TEST_F(BreakpointCommands, TheListingHoldsEveryBreakpointInIdentityOrder) {
  EXPECT_TRUE(table().empty());
  breakAt(at("LOOP"));
  breakAt(at("NOWHERE"), {kernel::AllowPendingBreakpoint{}});
  // Three kinds stand side by side: 1 is resolved, 2 is pending without an address, and 3 is
  // disabled but still resolved. Being disabled and having no address are independent of each
  // other.
  breakAt(at("DONE"), {kernel::DisabledBreakpoint{}});
  const interaction::BreakpointTable listing = table();
  EXPECT_EQ(numbers(listing), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(listing.at(BPNo{1}).bpAddress);
  EXPECT_FALSE(listing.at(BPNo{2}).bpAddress);
  EXPECT_FALSE(listing.at(BPNo{3}).bpActive);
  EXPECT_TRUE(listing.at(BPNo{3}).bpAddress);
}

TEST_F(BreakpointCommands, ABreakAtAHotAddressStopsTheRunningCalculator) {
  // The last step of hotAddress ended at this address, so the calculator already stands there when
  // the breakpoint is set and the program continues.
  const FullAddress hot = hotAddress();
  const kernel::Breakpoint made = breakAt(at(hot));
  ASSERT_EQ(made.bpAddress, hot);
  const std::optional<interaction::AsyncStopped> stop = continueToStop(10s);
  ASSERT_TRUE(stop) << "the breakpoint did not stop the calculator";
  EXPECT_EQ(stop->location.locAdr, hot);
  const auto* hit = std::get_if<interaction::BreakpointHit>(&stop->reason);
  ASSERT_NE(hit, nullptr);
  // The stop names the breakpoints that were hit, so the report is tied to this breakpoint and not
  // merely to its address.
  EXPECT_EQ(hit->breakpoints, std::vector<BPId>{made.bpId});
}

// Clearing while the calculator runs takes the planted breakpoint out: the
// calculator passes the address again and again, and a breakpoint left
// planted there would stop it although the table no longer holds it.
TEST_F(BreakpointCommands, ClearingAHotBreakpointWhileRunningStopsNoMore) {
  const FullAddress hot = hotAddress();
  // The huge ignore count lets the calculator pass the breakpoint without stopping, so it is still
  // in place and being hit when Clear arrives.
  const kernel::Breakpoint made = breakAt(at(hot), {kernel::BreakpointIgnore{1000000000}});
  send(interaction::Continue{true});
  answersUntil(isAccepting);
  // The kernel accepts commands again while the calculator runs; this wait makes sure it has left
  // the stopped state before Clear is sent.
  awaitRunState([](const target::RunState& state) { return !isStopped(state); });
  // Gives the running loop time to pass the address before the breakpoint is cleared.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(answerAs<interaction::RespDeleted>(interaction::Clear{at(hot)}).deleted,
            std::vector<BPId>{made.bpId});
  // No hit of the cleared breakpoint is reported, also none that came
  // while the Clear was answered.
  const std::optional<interaction::AsyncStopped> stop = stopWithin(1s);
  // A stop for another reason is no failure here; only a breakpoint hit is.
  const bool hit = stop && std::holds_alternative<interaction::BreakpointHit>(stop->reason);
  EXPECT_FALSE(hit) << "a hit at " << stop->location.locAdr._address._unAddress
                    << ", the cleared breakpoint at " << hot._address._unAddress;
}

} // namespace
} // namespace breakpoint_commands_test
} // namespace vornale::e2e
