#pragma once
// The simulated HP-41 as the debugger's one target: the driver with the Nut
// implementations of its operations, the target's debugger configuration
// and the small actions the calculator front end needs. Building it starts
// the display updater only; the driver's first program start starts the
// executor thread. Its end stops and joins both.

#include "common/tool.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/rpc.hpp"
#include "debugger/nut/ui.hpp"
#include "debugger/session_end.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "object/assembler/as_config.hpp"
#include "object/nut/options.hpp"
#include "simulator/notification.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vornale::debugger::target::nut {

// The target's configuration from the simulator-command executor and the
// front end's two key handlers (newDebuggerConfig with the run's options
// and the assembler configuration applied).
using DebuggerConfigMaker =
    std::function<DebuggerConfig(CommandExecutor, KeyEventHandler, KeyPressHandler)>;

// The debugger thread bound to the core, read in one transaction; absent
// before a program start.
using CurrentThreadQuery = std::function<std::optional<kernel::Thread>()>;

// What the calculator front end calls.
struct FrontEndActions {
  // Queues one display state for the connected front end.
  DisplayUpdate updateDisplay;
  CurrentThreadQuery currentThread;
  RpcKeyEvent keyEvent;
  // Sends `Wake` to the executor.
  WakeAction wake;
};

struct Simulator {
  DebuggerConfig config;
  Driver driver;
  FrontEndActions frontEnd;
  // The setup's simulator commands, each run with the breakpoint words of a
  // running program lifted, as the configuration's Lua functions run them:
  // a module put in or taken out holds its file's words, with the table's
  // breakpoints planted again in them.
  CommandExecutor commands;
  // Stops and joins the executor and the display updater; the driver's
  // operations are not to be called after it. Runs when the last owner
  // lets it go, if not before.
  std::shared_ptr<SessionEnd> ending;
};

struct SimulatorSetup {
  translator::assembler::AsConfig<TargetRegister> asConfig;
  DebuggerConfigMaker makeConfig;
  // The debugger's identity gives the prompt: "(tavrel) ".
  common::ToolArch tool;
  translator::target::nut::NutOptions options;
  // The core's executor channel (the one of its `Core`).
  std::shared_ptr<TChan<CoreCommand>> executorChannel;
  // Exactly one core.
  Cores cores;
  std::shared_ptr<UICell> uiCell;
  // Told `NotifyRunning`, `NotifyLightSleep` and `NotifyDeepSleep`.
  simulator::Notifier notifier;
  CommandExecutor doCommand;
  // When the last run cycle ended, for the automatic power-off.
  std::shared_ptr<ActivityCell> activity;
  std::shared_ptr<ResponseChannel> responses;
  std::shared_ptr<NotificationChannel> notifications;
  // Posts one notification in a transaction of its own (for the display
  // updater).
  Notify postNotification;
  // What the executor evaluates breakpoint conditions with during a run;
  // empty: no conditions can be evaluated.
  ExpressionServices services{};
  // Told the first key press dropped at a stop that waits for a command;
  // none: not told.
  std::function<void(const std::string&)> keyDropped = {};
};

// The live view of the core: its registers and memory as they stand.
frame::TargetView targetViewNut(const Core& core);

// The view of the core asleep in a run (`Driver::asleepView`): registers
// read while the calculator sleeps on (`sleepsOn`), refused with the text
// once it has woken; never written.
frame::TargetView asleepViewNut(const Core& core, const std::string& refusal);

// The driver, its configuration and the front end's actions over the one
// core of the setup; a map without exactly one core is an internal error.
// The driver's operations share one record with the display updater and,
// once a program is started, the executor thread: it lives until the
// simulator's end.
Simulator newSimulator(SimulatorSetup setup);

} // namespace vornale::debugger::target::nut
