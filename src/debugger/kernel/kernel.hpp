#pragma once
// Starting a debugging session: `newKernel` creates the kernel's three
// channels, lets the caller build the target on them, attaches the target
// and forks the kernel thread. That thread builds the session's record,
// loads the executable named at start and then runs the commands of the
// command channel one at a time, in arrival order, until the session ends.
// Ending it stops and joins the kernel thread (after the command it runs),
// the threads the kernel started, and then the target's. What the kernel
// needs of later subsystems (the Lua notification deliverer, semihosting,
// the expression language, the stack unwinder, the script runner) arrives
// through `KernelServices`.

#include "common/language.hpp"
#include "common/tool.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/scripts/plugin.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/state_load.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/session_end.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/semihosting.hpp"
#include "object/nut/options.hpp"

#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

// Appends (`noToken`, notification) to the notification channel in a
// transaction of its own.
using NotificationWriter = std::function<void(const interaction::Notification&)>;

// Delivers a text as output of the program under test.
using TargetOutputSink = std::function<void(const std::string&)>;

struct KernelServices {
  // Starts the thread that hands notifications to the Lua subscriptions and
  // gives it to the session, which stops and joins it at its end; empty:
  // the session runs no Lua deliverer.
  std::function<std::jthread(const DebuggerConfig&, const target::Driver&,
                             std::shared_ptr<SharedCell<interaction::LogError>>)>
      startNotificationDeliverer;
  // The expression services and the semihosting constructor that loading a
  // program uses; an empty constructor: "semihosting is not available".
  LoadServices load;
  // Installed in the rendezvous when the target is attached; absent: none.
  std::optional<target::StackUnwinder> unwindStack;
  // The semihosting state of a new session from the program's terminal
  // (null: none), the sink of its output and the rendezvous' semihosting
  // interrupt; empty: the terminal alone, with no host files.
  std::function<target::SemiHostingState(target::HostHandle, TargetOutputSink,
                                         std::shared_ptr<platform::ReadInterrupt>)>
      newSemiHostingState;
  // Runs a script file in an instance (`source`, with `sourceLua`'s
  // arguments) and makes a fresh instance; either empty: `source` answers
  // "scripts are not available".
  std::function<std::expected<interaction::Response, std::string>(
      const DebuggerConfig&, const target::Driver&, common::Language,
      const interaction::ExternalInteraction&, const lua::KeptLuaState&, const std::string&,
      const std::vector<std::string>&)>
      runScript;
  std::function<lua::KeptLuaState(lua::LuaId)> newScriptInstance;
  // Refuses a log that `set logging on` would open over one of the
  // session's files; empty: none is refused.
  LogFileRefusal logFileRefusal;
};

// Runs one command on the kernel state and gives the state to keep.
using CommandAction =
    std::function<KernelState(const interaction::TokenCommand&, const KernelState&)>;

// The command executor, bound once per session to the target's
// configuration, the services, the external interaction and the three
// channels.
using CommandExecutor = std::function<CommandAction(
    const DebuggerConfig&, const KernelServices&, const interaction::ExternalInteraction&,
    std::shared_ptr<CommandChannel>, std::shared_ptr<target::ResponseChannel>,
    std::shared_ptr<target::NotificationChannel>)>;

// What the target constructor builds: its configuration, its driver and
// what else the caller wants back unchanged (for the Nut, the calculator
// front end's actions).
template <typename Extra> struct TargetParts {
  DebuggerConfig config;
  target::Driver driver;
  Extra extra;
  // Ends the target's own threads, after the kernel's; null: it has none.
  std::shared_ptr<SessionEnd> ending;
};

// Builds the target on the kernel's answer and notification channels, given
// the notification writer.
template <typename Extra>
using TargetConstructor =
    std::function<TargetParts<Extra>(std::shared_ptr<target::ResponseChannel>,
                                     std::shared_ptr<target::NotificationChannel>,
                                     NotificationWriter)>;

// The inputs of a session besides the target and the executor.
struct KernelSetup {
  // Its architecture and name give initial settings.
  common::ToolArch tool;
  // The program's terminal, the exit-breakpoint flag and the semihosting
  // root.
  translator::target::nut::NutOptions options;
  // Owned by the front end; read through the external interaction.
  std::shared_ptr<LockedCell<interaction::CommandLookup>> commandLookup;
  std::shared_ptr<LockedCell<interaction::MICommandLookup>> miCommandLookup;
  interaction::Interpreter interpreter = interaction::defaultInterpreter;
  // Loaded before the first command; absent: none.
  std::optional<std::string> executable;
  std::vector<lua::DormantPlugin> plugins;
  target::AddressConversion addressConversion;
  // Owned by the front end, which fills it; read through the external
  // interaction.
  std::shared_ptr<SharedCell<interaction::ScriptOutput>> scriptOutput =
      std::make_shared<SharedCell<interaction::ScriptOutput>>(interaction::ScriptOutput{});
  // Owned by the front end, which fills it; a command that a script adds
  // is in the front end's lookups once it has run.
  std::shared_ptr<SharedCell<interaction::AwaitNotifications>> notificationsHandled =
      std::make_shared<SharedCell<interaction::AwaitNotifications>>(
          interaction::AwaitNotifications{});
};

template <typename Extra> struct Kernel {
  std::shared_ptr<CommandChannel> commandChannel;
  std::shared_ptr<target::ResponseChannel> responseChannel;
  std::shared_ptr<target::NotificationChannel> notificationChannel;
  DebuggerConfig config;
  target::Driver driver;
  NotificationWriter notificationWriter;
  Extra extra;
  // Some plug-in can be activated.
  bool hasPlugins = false;
  // Ends the session: `session->end()`, or the last copy's going.
  std::shared_ptr<SessionEnd> session;
  // Ready once the kernel thread has tried to load the executable named at
  // start: nothing when it loaded or none was named, else why it was not
  // loaded (a failure of the thread before the load included).
  std::shared_future<std::optional<std::string>> startLoad;
};

// The channels that exist before the target does, with the process's
// directory at creation (the empty text when it cannot be read).
struct KernelChannels {
  std::shared_ptr<CommandChannel> commandChannel;
  std::string workingDirectory;
  std::shared_ptr<target::ResponseChannel> responseChannel;
  std::shared_ptr<target::NotificationChannel> notificationChannel;
};

KernelChannels newKernelChannels();

// "internal error: " and the text of a failure that escaped a command or a
// script; an internal error's own text already starts so, and debugging
// information that the debugger cannot use is the program's fault, told as
// it is.
std::string escapedFailureText(const std::exception_ptr& failure);

NotificationWriter notificationWriter(std::shared_ptr<target::NotificationChannel> channel);

// The settings of a new session on the target whose prompt was read when it
// was attached.
Parameters initialParameters(const common::ToolArch& tool, interaction::Interpreter interpreter,
                             std::string workingDirectory, const DebuggerConfig& config,
                             std::string prompt);

// Attaches the target, reads its prompt and forks the kernel thread, which
// runs until a stop is requested. The thread keeps `startLoad` for the
// outcome of loading the executable named at start.
std::jthread startKernel(KernelSetup setup, const KernelChannels& channels,
                         const DebuggerConfig& config, const target::Driver& driver,
                         CommandExecutor executor, KernelServices services,
                         std::promise<std::optional<std::string>> startLoad);

// The end of a session: stops and joins the kernel thread, then ends the
// target.
std::shared_ptr<SessionEnd> sessionEnd(std::jthread kernelThread,
                                       std::shared_ptr<SessionEnd> targetEnding);

template <typename Extra>
Kernel<Extra> newKernel(KernelSetup setup, const TargetConstructor<Extra>& constructTarget,
                        CommandExecutor executor, KernelServices services) {
  const KernelChannels channels = newKernelChannels();
  NotificationWriter writer = notificationWriter(channels.notificationChannel);
  TargetParts<Extra> target =
      constructTarget(channels.responseChannel, channels.notificationChannel, writer);
  const bool hasPlugins = !setup.plugins.empty();
  std::promise<std::optional<std::string>> startLoad;
  std::shared_future<std::optional<std::string>> loaded = startLoad.get_future().share();
  std::jthread kernelThread =
      startKernel(std::move(setup), channels, target.config, target.driver, std::move(executor),
                  std::move(services), std::move(startLoad));
  return Kernel<Extra>{channels.commandChannel,
                       channels.responseChannel,
                       channels.notificationChannel,
                       std::move(target.config),
                       std::move(target.driver),
                       std::move(writer),
                       std::move(target.extra),
                       hasPlugins,
                       sessionEnd(std::move(kernelThread), std::move(target.ending)),
                       std::move(loaded)};
}

} // namespace vornale::debugger::kernel
