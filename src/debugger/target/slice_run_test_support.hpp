#pragma once
// For the tests of running a core: a real Nut core bound to the program's
// thread under the machine interface (so that every stop record arrives on
// the notification channel in the order posted), whose driver writes and
// restores breakpoint words with the simulator's own operations and counts
// every breakpoint operation and bank snapshot it is asked for.

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/target/breakpoint_installation.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/stop_analysis.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::test_support {

inline constexpr UBaseVal softBreakpoint = 0x080;

// What the driver was asked to do.
struct DriverCalls {
  std::mutex mutex;
  int sets = 0;
  int bankSnapshots = 0;
  std::vector<AddressWords> resets;

  int breakpointOperations() {
    const std::lock_guard held(mutex);
    return sets + static_cast<int>(resets.size());
  }
};

inline kernel::Breakpoint userBreakpoint(std::int64_t number, std::uint16_t address) {
  kernel::Breakpoint b;
  b.bpId = kernel::BPNo{number};
  b.bpAddress = nut::testing::codeAt(address);
  b.bpActive = true;
  return b;
}

// "AsyncStopped " and the reason (a signal by its meaning), or the short
// text of the shared test support.
inline std::string describeStop(const Notification& notification) {
  if (const auto* stopped = std::get_if<AsyncStopped>(&notification.notification))
    return std::visit(common::overloaded{
                          [](const StopSignal& r) {
                            return "AsyncStopped StopSignal " + kernel::signalMeaning(r.signal);
                          },
                          [](const BreakpointHit& r) {
                            return "AsyncStopped BreakpointHit " + common::show(r.breakpoints);
                          },
                          [](const auto&) { return std::string("AsyncStopped other"); },
                      },
                      stopped->reason);
  return describe(notification);
}

class NutTarget {
public:
  explicit NutTarget(nut::NutState state, bool remote = false)
      : core(nut::testing::coreOf(std::move(state))) {
    driver.rendezvous = atomically([&](Transaction& tx) {
      return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                           std::make_shared<ResponseChannel>(), "(tavrel) ", makeCores({core}),
                           Interpreter::MI);
    });
    driver.remoteTarget = remote;
    driver.setBreakpoints = [calls = calls](const Core& c, const AddressWords& words) {
      {
        const std::lock_guard held(calls->mutex);
        ++calls->sets;
      }
      return nut::setBreakpointsNut(c, words);
    };
    driver.resetBreakpoints = [calls = calls](const Core& c, const AddressWords& words) {
      {
        const std::lock_guard held(calls->mutex);
        calls->resets.push_back(words);
      }
      nut::resetBreakpointsNut(c, words);
    };
    driver.defaultBankAtAddress = [calls = calls](const Core& c) {
      {
        const std::lock_guard held(calls->mutex);
        ++calls->bankSnapshots;
      }
      return nut::defaultBankAtAddress(c);
    };
    config.softBreakpointOpcode = softBreakpoint;
    thread = atomically([&](Transaction& tx) {
      const ThreadId started = startProgram(tx, driver);
      serveCoresThread(tx, driver, getCores(tx, driver).at(onlyCore));
      return started;
    });
    takeNotifications(driver);
  }

  // Makes the breakpoints the wanted ones; `breakpointsUpdated` stays.
  void setTable(const std::vector<kernel::Breakpoint>& breakpoints) const {
    atomically([&](Transaction& tx) {
      BreakpointTable table;
      for (const kernel::Breakpoint& b : breakpoints)
        table.emplace(b.bpId, b);
      driver.rendezvous->currentBreakpoints.write(tx, std::move(table));
    });
  }

  void raiseUpdated() const {
    atomically([&](Transaction& tx) { driver.rendezvous->breakpointsUpdated.write(tx, true); });
  }

  // The table's locations with the core's bank selection now.
  BreakpointLocations locations() const {
    const BankAtAddress bankAt = nut::defaultBankAtAddress(core);
    return atomically(
        [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
  }

  // Installs the table's breakpoints in the core as a run does.
  void plant() const {
    const BreakpointLocations wanted = locations();
    const std::lock_guard held(driver.rendezvous->installationMutex);
    installBreakpoints(config, driver, core, noTokenPlus, wanted);
  }

  AddressWords restoreList() const {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->restoreOpcodesList.read(tx); });
  }
  BreakpointLocations installed() const {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->installedBreakpoints.read(tx); });
  }

  // The word the CPU would execute at the address.
  UBaseVal romWord(std::uint16_t address) const {
    return simulator::fetchActive(nut::testing::stateOf(core)._mem, address);
  }

  std::vector<std::string> posted() const {
    std::vector<std::string> texts;
    for (const auto& [token, notification] : takeNotifications(driver))
      texts.push_back(describeStop(notification));
    return texts;
  }

  std::shared_ptr<DriverCalls> calls = std::make_shared<DriverCalls>();
  Core core;
  Driver driver;
  DebuggerConfig config;
  ThreadId thread;
};

} // namespace vornale::debugger::target::test_support
