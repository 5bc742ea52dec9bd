#pragma once
// The simulator driver's set-up as the tests build it: the default Nut
// options, a state file of the test's choosing, and no front end, simulator
// command or notification reader behind it. A test that runs the kernel
// puts the kernel's channels and notification writer in.

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/target/core.hpp"
#include "object/nut/options.hpp"
#include "simulator/lcd.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace vornale::debugger::target::nut::testing {

// A fresh Nut core in its power-on state.
inline Core newNutCore() { return coreOf(newState()); }

// The set-up over the one core of `cores` (an empty map leaves it to
// `newSimulator` to refuse).
inline SimulatorSetup simulatorSetup(const Cores& cores, const std::string& storageFile) {
  auto options = translator::target::nut::defaultOptionsNut();
  options._optStorageFile = storageFile;
  const auto asConfig = translator::target::nut::configNut(options);
  return SimulatorSetup{
      asConfig,
      [options, asConfig](CommandExecutor run, KeyEventHandler keyEvent,
                          KeyPressHandler keyPressed) {
        return newDebuggerConfig(options, asConfig, std::move(run), std::move(keyEvent),
                                 std::move(keyPressed));
      },
      translator::target::nut::toolsNut().debuggerTool,
      options,
      cores.empty() ? std::make_shared<TChan<CoreCommand>>() : cores.begin()->second.coreExecutorChan,
      cores,
      std::make_shared<UICell>(newUI(simulator::newLCD)),
      simulator::newNotifier([](const simulator::Notification&) {}),
      [](const Command&) -> std::expected<void, std::string> { return {}; },
      std::make_shared<ActivityCell>(Activity{WallTime{0, 0}, false}),
      std::make_shared<ResponseChannel>(),
      std::make_shared<NotificationChannel>(),
      [](const kernel::interaction::Notification&) {}};
}

} // namespace vornale::debugger::target::nut::testing
