#include "debugger/main/session_start.hpp"

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/expression/evaluation/services.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/nut/address.hpp"
#include "debugger/nut/command.hpp"
#include "debugger/nut/console_commands.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/rpc.hpp"
#include "debugger/plugins/branch_coverage/branch_coverage.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/transaction.hpp"
#include "debugger/web/web_server.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/notification.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/rom.hpp"
#include "translator/target/nut/as_config.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::main {
namespace {

using translator::target::nut::NutOptions;
namespace nut = target::nut;
namespace interaction = kernel::interaction;

// The simulator's own notifications (running, light and deep sleep) have
// no reader in the debugger.
simulator::Notifier noNotifier() {
  return simulator::newNotifier([](const simulator::Notification&) {});
}

// The simulator's commands run on the caller's thread against the CPU cell.
nut::CommandExecutor targetCommandRunner(std::shared_ptr<nut::CPUStateCell> cpu) {
  return [cpu = std::move(cpu)](const nut::Command& command) {
    return nut::doCommand([](const simulator::Notification&) {}, *cpu, command);
  };
}

// Code addresses from numbers over the ROM as it stands.
target::AddressConversion addressConversion(const simulator::ROM& rom) {
  return target::AddressConversion{nut::addressToNumberNut,
                                   [bankAt = nut::romBankAtAddress(rom)](std::int64_t n) {
                                     return nut::numberToCodeAddressNut(bankAt, n);
                                   }};
}

// Every file in the given order; the messages of those that cannot be
// attached, in that order (the next file is tried all the same).
std::vector<std::string> attachModules(const NutOptions& options,
                                       const nut::CommandExecutor& runCommand) {
  std::vector<std::string> failures;
  for (const std::string& file : options._optModules)
    if (const auto attached = runCommand(nut::ModuleAttach{file}); !attached)
      failures.push_back(attached.error());
  return failures;
}

// A batch session does nothing of use without its program and its modules:
// one that could not be loaded ends the start with its reason (the
// program's first), before anything runs or is served. Any other session
// is told the reasons as console output and goes on.
void reportUnloadedInputs(const NutOptions& options,
                          const kernel::Kernel<nut::FrontEndActions>& kernel,
                          const std::vector<std::string>& unattachedModules) {
  if (!options._optBatch) {
    for (const std::string& message : unattachedModules)
      kernel.notificationWriter(
          interaction::StreamOutput{interaction::Stream::ConsoleStream, message});
    return;
  }
  if (const std::optional<std::string> program = kernel.startLoad.get())
    throw std::runtime_error("tavrel: " + *program);
  if (!unattachedModules.empty())
    throw std::runtime_error("tavrel: " + unattachedModules.front());
}

// A missing file restores nothing, and so does an empty name (a session
// that keeps no state); one that is no saved state ends the start with its
// message and is left for the user to look at, and the message says how to
// start without it.
void restoreSavedState(const std::string& file, nut::CPUStateCell& cpu) {
  if (file.empty())
    return;
  const auto loaded = cpu.update([&](nut::NutState& state) {
    return nut::loadState(file, state, nut::UnreadableStateFile::Keep);
  });
  if (!loaded)
    throw std::runtime_error("tavrel: " + loaded.error() +
                             "\ntavrel: to start without it, move the file away or name another "
                             "one with --save-state FILE");
}

// A line "tavrel: TEXT" on standard error, after what standard output holds.
void tellOnStandardError(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tavrel: %s\n", text.c_str());
  std::fflush(stderr);
}

// Binds the port in this thread, so that a port in use is told before the
// session starts, then serves it on a thread of its own. Absent, with the
// reason on standard error, when the port cannot be listened on. The
// interpreter of the session decides where a front end's `say` goes.
std::unique_ptr<WebServerThread> startWebServer(std::int64_t port,
                                                common::options::Interpreter interpreter,
                                                const kernel::Kernel<nut::FrontEndActions>& kernel,
                                                std::shared_ptr<nut::UICell> ui,
                                                std::shared_ptr<nut::CPUStateCell> cpu) {
  std::unique_ptr<platform::http::Server> server;
  try {
    if (port < 0 || port > std::numeric_limits<std::uint16_t>::max())
      throw std::runtime_error("cannot listen on port " + std::to_string(port) +
                               ": not a port number");
    server = web::bindWebServer(static_cast<std::uint16_t>(port));
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrel: %s\n", e.what());
    std::fflush(stderr);
    return nullptr;
  }
  // In a machine-interface session a `say` line is a console-stream record,
  // so that the stream holds nothing but records.
  std::function<void(const std::string&)> sayLine;
  if (interpreter == common::options::Interpreter::MI)
    sayLine = [post = kernel.notificationWriter](const std::string& line) {
      post(interaction::StreamOutput{interaction::Stream::ConsoleStream, line});
    };
  const nut::InterfaceRPC rpc =
      nut::newInterfaceRPC(kernel.extra.keyEvent, tellOnStandardError, std::move(sayLine));
  web::Dispatcher dispatch = [rpc](const nlohmann::json& message, std::uint64_t link) {
    return nut::dispatchRPC(rpc, message, link);
  };
  web::ConnectionHandler onConnection = [post = kernel.notificationWriter, ui,
                                         cpu](const web::ConnectionEvent& event) {
    std::visit([&](const auto& change) { nut::addConnection(post, *ui, *cpu, change); }, event);
  };
  platform::http::Server& served = *server;
  std::jthread thread([&served, dispatch = std::move(dispatch),
                       onConnection = std::move(onConnection)](std::stop_token stop) {
    interaction::terminal::runGuarded(stop,
                                      [&] { web::webServer(served, dispatch, onConnection); });
  });
  return std::make_unique<WebServerThread>(std::move(server), std::move(thread));
}

} // namespace

WebServerThread::WebServerThread(std::unique_ptr<platform::http::Server> server,
                                 std::jthread thread)
    : server_(std::move(server)), thread_(std::move(thread)) {}

WebServerThread::~WebServerThread() {
  thread_.request_stop();
  server_->stop();
  if (thread_.joinable())
    thread_.join();
}

std::uint16_t WebServerThread::port() const { return server_->port(); }

namespace {

kernel::interaction::terminal::SessionFiles
filesOf(const NutOptions& options, const target::Driver& driver, nut::CPUStateCell& cpu) {
  kernel::interaction::terminal::SessionFiles files =
      kernel::interaction::terminal::optionFiles(options);
  const target::Inferiors inferiors =
      atomically([&](Transaction& tx) { return driver.rendezvous->inferiors.read(tx); });
  for (const auto& [id, inferior] : inferiors)
    if (inferior.inferiorExecutable)
      files.programs.push_back(
          file::nut::modfile(inferior.inferiorExecutable->_attachedPlugin).modfilepath);
  cpu.with([&](const nut::NutState& state) {
    for (const simulator::AttachedPlugin& attached : state._mem._attachedPlugins)
      files.modules.push_back(file::nut::modfile(attached._attachedPlugin).modfilepath);
  });
  return files;
}

} // namespace

kernel::interaction::terminal::SessionFiles sessionFiles(const SessionStart& session) {
  return filesOf(session.options, session.kernel.driver, *session.cpu);
}

std::string listeningText(std::uint16_t port) {
  return "listening for user interface connections on port " + std::to_string(port);
}

std::unique_ptr<SessionStart> startSession(const NutOptions& options, const common::ToolArch& tool,
                                           const std::string& home,
                                           kernel::KernelServices services) {
  // The calculator, its core and the clock of the automatic power-off.
  simulator::Peripherals peripherals = simulator::newPeripherals();
  const simulator::LCD display = peripherals._lcd;
  auto cpu = std::make_shared<nut::CPUStateCell>(nut::newNutState(options, std::move(peripherals)));
  const target::Core core{CoreId{0}, cpu, std::make_shared<TChan<target::CoreCommand>>(),
                          std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
  const auto clock = std::make_shared<nut::SystemClock>();
  const auto activity = std::make_shared<nut::ActivityCell>(nut::Activity{clock->now(), false});
  auto consoleLookup = std::make_shared<LockedCell<interaction::CommandLookup>>(nullptr);
  auto miLookup = std::make_shared<LockedCell<interaction::MICommandLookup>>(nullptr);
  auto ui = std::make_shared<nut::UICell>(nut::newUI(display));
  const nut::CommandExecutor runCommand = targetCommandRunner(cpu);

  // The kernel, which builds the simulator on its channels; the console's
  // module commands are the simulator's.
  nut::CommandExecutor moduleCommands;
  const auto asConfig = translator::target::nut::configNut(options);
  const kernel::TargetConstructor<nut::FrontEndActions> constructTarget =
      [&](std::shared_ptr<target::ResponseChannel> responses,
          std::shared_ptr<target::NotificationChannel> notifications,
          kernel::NotificationWriter writer) {
        nut::SimulatorSetup setup{
            asConfig,
            [options, asConfig](nut::CommandExecutor run, nut::KeyEventHandler keyEvent,
                                nut::KeyPressHandler keyPressed) {
              return nut::newDebuggerConfig(options, asConfig, std::move(run), std::move(keyEvent),
                                            std::move(keyPressed));
            },
            tool,
            options,
            core.coreExecutorChan,
            target::makeCores({core}),
            ui,
            noNotifier(),
            runCommand,
            activity,
            std::move(responses),
            std::move(notifications),
            std::move(writer),
            expression::nutExpressionServices(),
            tellOnStandardError};
        nut::Simulator simulator = nut::newSimulator(std::move(setup));
        moduleCommands = simulator.commands;
        return kernel::TargetParts<nut::FrontEndActions>{simulator.config, simulator.driver,
                                                         simulator.frontEnd, simulator.ending};
      };
  std::optional<std::string> executable;
  if (!options._fileArguments.empty())
    executable = options._fileArguments.front();
  kernel::KernelSetup setup{
      tool,
      options,
      consoleLookup,
      miLookup,
      options._optInterpreter,
      executable,
      {plugin::branch_coverage::branchCoveragePlugin()},
      cpu->with([](const nut::NutState& s) { return addressConversion(s._mem); })};
  auto scriptOutput = setup.scriptOutput;
  auto notificationsHandled = setup.notificationsHandled;
  services.logFileRefusal = [options, cpu](const target::Driver& driver, const std::string& log) {
    return kernel::interaction::terminal::logOverSessionFile(filesOf(options, driver, *cpu), log);
  };
  kernel::Kernel<nut::FrontEndActions> kernel =
      kernel::runKernel(std::move(setup), constructTarget, std::move(services));

  reportUnloadedInputs(options, kernel, attachModules(options, runCommand));
  restoreSavedState(options._optStorageFile, *cpu);
  // Sent while the cell is held: the conversion is that of the memory the
  // kernel will see, modules and saved state included, and it precedes
  // every command of the front end.
  cpu->with([&](const nut::NutState& state) {
    kernel.commandChannel->write(
        {interaction::noToken,
         interaction::ReconfigureMemory{
             std::make_shared<const target::AddressConversion>(addressConversion(state._mem))}});
  });
  cpu->update([&](nut::NutState& state) { nut::setWake(kernel.extra.wake, state); });

  std::unique_ptr<WebServerThread> webServer;
  if (options._optWebServer) {
    webServer = startWebServer(options._optPort, options._optInterpreter, kernel, ui, cpu);
    if (webServer)
      kernel.notificationWriter(interaction::StreamOutput{interaction::Stream::ConsoleStream,
                                                          listeningText(webServer->port())});
  }
  std::jthread autoOff = nut::newAutoOff(nut::AutoOffSetup{
      options._optStorageFile, noNotifier(), core, kernel.extra.updateDisplay, activity, clock});

  const target::Driver driver = kernel.driver;
  auto start = std::make_unique<SessionStart>(
      SessionStart{options, tool, cpu, ui, std::move(consoleLookup), std::move(miLookup),
                   std::move(kernel), std::move(scriptOutput), std::move(notificationsHandled),
                   [driver] { return target::getCurrentPrompt(driver); }, nullptr,
                   std::move(webServer), std::move(autoOff)});
  // The registration's parsers keep the configuration, which the record
  // keeps for the session's life.
  start->targetCommands = [config = &start->kernel.config, moduleCommands, cpu,
                           home](interaction::interpreter::console::ConsoleCommandTree tree) {
    return nut::registerTargetCommands(std::move(tree), *config, moduleCommands, cpu, home);
  };
  return start;
}

} // namespace vornale::debugger::main
