#pragma once
// The start of a debugging session on the simulated HP-41, up to the front
// end: the CPU state in its cell, the core, the kernel with the simulator it
// drives, the modules of the command line, the saved state, the kernel's
// code-address conversion, the timer's wake-up, the web server for the
// calculator front end and the automatic power-off. What the terminal front
// end is handed comes back in one record.

#include "common/tool.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/nut/ui.hpp"
#include "debugger/target/core.hpp"
#include "debugger/terminal/logging.hpp"
#include "object/nut/options.hpp"
#include "platform/http/http_server.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vornale::debugger::main {

// The web server bound to its port and the thread that serves it; going,
// it stops the server and joins the thread.
class WebServerThread {
public:
  WebServerThread(std::unique_ptr<platform::http::Server> server, std::jthread thread);
  ~WebServerThread();
  WebServerThread(const WebServerThread&) = delete;
  WebServerThread& operator=(const WebServerThread&) = delete;

  std::uint16_t port() const;

private:
  std::unique_ptr<platform::http::Server> server_;
  std::jthread thread_;
};

struct SessionStart {
  translator::target::nut::NutOptions options;
  common::ToolArch tool;
  std::shared_ptr<target::nut::CPUStateCell> cpu;
  std::shared_ptr<target::nut::UICell> ui;
  // Empty until the front end fills them.
  std::shared_ptr<LockedCell<kernel::interaction::CommandLookup>> consoleLookup;
  std::shared_ptr<LockedCell<kernel::interaction::MICommandLookup>> miLookup;
  kernel::Kernel<target::nut::FrontEndActions> kernel;
  // Where the scripts' output goes; empty until the front end fills it.
  std::shared_ptr<SharedCell<kernel::interaction::ScriptOutput>> scriptOutput;
  // How the kernel waits for the front end's notifications; empty until
  // the front end fills it.
  std::shared_ptr<SharedCell<kernel::interaction::AwaitNotifications>> notificationsHandled;
  // The current prompt text.
  std::function<std::string()> prompt;
  // The simulator's console commands ("module insert", ...), added to the
  // front end's command tree when it builds it.
  kernel::interaction::interpreter::console::CommandRegistration targetCommands;
  // Absent when the web server is off or could not listen.
  std::unique_ptr<WebServerThread> webServer;
  std::jthread autoOff;
};

// Runs the start-up steps from the CPU state to the automatic power-off on
// the parsed and expanded options, for the tool, with the home directory
// (where the module commands resolve "~/") and the kernel's services. A
// module that cannot be attached and a port that cannot be listened on are
// told (the first as console output, the second on standard error) and the
// start goes on; a state file that is no saved state raises its message and
// stays as it is. In a batch session, a program or module file that cannot
// be loaded raises its message before the web server starts.
std::unique_ptr<SessionStart> startSession(const translator::target::nut::NutOptions& options,
                                           const common::ToolArch& tool, const std::string& home,
                                           kernel::KernelServices services);

// The files that no log may replace, as they are now: those of the command
// line, the executables loaded since and the files of the modules in the
// ROM (the program's own among them).
kernel::interaction::terminal::SessionFiles sessionFiles(const SessionStart& session);

// "listening for user interface connections on port N".
std::string listeningText(std::uint16_t port);

} // namespace vornale::debugger::main
