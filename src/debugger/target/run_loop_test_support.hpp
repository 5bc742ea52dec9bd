#pragma once
// For the tests of the run loop and the steppers: a real Nut core holding a
// program assembled by gorvel, its thread registered as the simulator's
// program start registers it, the Nut's driver operations, and a log of
// what one request posts, in the order posted: the answers to the request's
// token (through its answer wrapper) and every notification (through a
// subscription's filter, which sees each one as it is posted).

#include "common/overloaded.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_services.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_loop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::target::run_loop_testing {

using namespace kernel::interaction;

inline std::string describe(const StopReason& reason) {
  return std::visit(
      common::overloaded{
          [](const StopSignal& r) { return "StopSignal " + signalMeaning(r.signal); },
          [](const BreakpointHit& r) { return "BreakpointHit " + common::show(r.breakpoints); },
          [](const EndSteppingRange&) { return std::string("EndSteppingRange"); },
          [](const auto&) { return std::string("other stop"); },
      },
      reason);
}

// The stop records and the running notices; nothing for other events.
inline std::optional<std::string> describe(const Notification& notification) {
  if (std::holds_alternative<AsyncRunning>(notification.notification))
    return "AsyncRunning";
  if (const auto* stopped = std::get_if<AsyncStopped>(&notification.notification))
    return "AsyncStopped " + describe(stopped->reason) + " at " +
           std::to_string(stopped->location.locAdr._address._unAddress);
  return std::nullopt;
}

inline std::optional<std::string> describe(const Response& response) {
  if (const auto* accepting = std::get_if<AcceptingCommands>(&response.response))
    return std::string("AcceptingCommands ") + (accepting->accepting ? "true" : "false");
  if (const auto* wrapped = std::get_if<WrappedNotification>(&response.response))
    return describe(wrapped->notification);
  return std::nullopt;
}

using Log = std::shared_ptr<std::vector<std::string>>;

inline std::uint64_t addressOf(const Location& location) {
  return location.locAdr._address._unAddress;
}

class RunLoopTest : public ::testing::Test {
protected:
  // The program's words from 0x8000 on, pc at its first word.
  void load(std::string_view source, Interpreter interpreter = Interpreter::Console) {
    auto state = nut::testing::programState(source);
    ASSERT_TRUE(state.has_value()) << state.error();
    core = nut::testing::coreOf(std::move(*state));
    driver.rendezvous = atomically([&](Transaction& tx) {
      return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                           std::make_shared<ResponseChannel>(), "(tavrel) ", makeCores({core}),
                           interpreter);
    });
    driver.defaultBankAtAddress = nut::defaultBankAtAddress;
    driver.setBreakpoints = nut::setBreakpointsNut;
    driver.resetBreakpoints = nut::resetBreakpointsNut;
    driver.stepOverCall = nut::stepOverCallNut;
    driver.openCalls = nut::openCallsNut;
    driver.watchReturn = nut::watchReturnNut;
    driver.readExitCode = [](const Core&) { return std::int64_t{0}; };
    driver.killProcess = [](const kernel::ThreadGroup&) {};
    config.softBreakpointOpcode = nut::nutSoftBreakpointOpcode;
    config.normalizeAddress = [](const FullAddress& address) { return address; };
    thread = atomically([&](Transaction& tx) { return test_support::startProgram(tx, driver); });
    setRunState(RunStateKind::Stopped);
    sliceRunner = unpacedSliceRunner(services, config, driver, core, nut::sliceNut, nut::stepNut);
    subscribe();
    drain();
    log->clear();
  }

  void setRunState(RunState state) const {
    atomically([&](Transaction& tx) {
      updateThread(tx, driver, thread, [&](kernel::Thread t) {
        t.threadRunState = std::make_shared<const RunState>(state);
        return t;
      });
    });
  }

  RunState runState() const {
    return *atomically([&](Transaction& tx) {
              return *getThread(tx, driver, thread);
            }).threadRunState;
  }

  // The request's token: its answers are logged as they are posted.
  TokenPlus token() const {
    TokenPlus tp{numToken(7), nullptr, nullptr, std::nullopt};
    tp.wrapr = [log = log](std::shared_ptr<const Response> response) {
      if (std::optional<std::string> text = describe(*response))
        log->push_back(*text);
      return response;
    };
    return tp;
  }

  void run(ExecutionStrategy strategy, std::int64_t count = 1) {
    const Location at = nut::stateLocation(nut::testing::stateOf(core));
    runTarget(services, config, driver, core, ExecutionToken{token(), count, std::move(strategy)},
              at, nut::stepNut, sliceRunner);
  }

  std::uint64_t pc() const { return nut::testing::stateOf(core)._pc; }

  void plantUser(std::int64_t number, std::uint16_t address) const {
    kernel::Breakpoint b;
    b.bpId = kernel::BPNo{number};
    b.bpAddress = nut::testing::codeAt(address);
    b.bpActive = true;
    atomically([&](Transaction& tx) {
      driver.rendezvous->currentBreakpoints.modify(tx, [&](BreakpointTable table) {
        table.insert_or_assign(b.bpId, b);
        return table;
      });
    });
  }

  // The hit the last stop reported, as a stop at a breakpoint leaves it.
  void seenAt(std::int64_t number, std::uint16_t address) const {
    atomically([&](Transaction& tx) {
      driver.rendezvous->lastHit.write(
          tx, kernel::BPHit{{kernel::BPNo{number}}, nut::testing::codeAt(address)});
    });
  }

  bool tableHoldsStep() const {
    return getCurrentBreakpoints(driver).contains(kernel::BPId{kernel::BPStep{}});
  }

  bool breakpointsUpdated() const {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->breakpointsUpdated.read(tx); });
  }

  // Empties both channels; the log keeps what it recorded.
  void drain() const {
    test_support::takeNotifications(driver);
    test_support::takeResponses(*driver.rendezvous->responseChannel);
  }

  ExpressionServices services;
  DebuggerConfig config;
  Driver driver;
  Core core;
  ThreadId thread{0};
  Log log = std::make_shared<std::vector<std::string>>();
  SliceRunner sliceRunner;

private:
  // At the console a stop's posts go out as answers, which the wrapper
  // logs, and reach the subscriptions too: they are logged once.
  void subscribe() const {
    lua::LuaNotifications watching;
    const bool console = driver.rendezvous->activeInterpreter == Interpreter::Console;
    watching.lnFilter = [log = log, console](const Notification& notification) {
      const bool answered = std::holds_alternative<AsyncStopped>(notification.notification) ||
                            std::holds_alternative<EnqueueCommands>(notification.notification);
      if (console && answered)
        return false;
      if (std::optional<std::string> text = describe(notification))
        log->push_back(*text);
      return false;
    };
    atomically([&](Transaction& tx) {
      driver.rendezvous->luaNotifications.write(
          tx, {{lua::LuaId{1}, lua::LuaSubscription{lua::KeptLuaState{nullptr, lua::LuaId{1},
                                                                      nullptr, nullptr, nullptr},
                                                    std::move(watching)}}});
    });
  }
};

} // namespace vornale::debugger::target::run_loop_testing
