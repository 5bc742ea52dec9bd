// The terminal front end on the real kernel and the simulated HP-41: the
// debugger's options as tavrel takes them, then `commandHandler` on the
// main thread. The end-to-end tests drive it through pipes and, for the
// line editor, inside tmux. Each SIGUSR1 posts the console line
// "notification from the kernel", as the kernel's own threads post theirs.

#include "../../../apps/nut_command_line.hpp"
#include "common/top_level.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/nut/options.hpp"
#include "debugger/nut/simulator_test_support.hpp"
#include "debugger/terminal/front_end.hpp"
#include "debugger/terminal/interrupt.hpp"
#include "debugger/terminal/logging.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include <pthread.h>

using namespace vornale;
using namespace vornale::debugger;
namespace nut = vornale::debugger::target::nut;
namespace terminal = vornale::debugger::kernel::interaction::terminal;

namespace {

// One set serves both the mask in `main` and the `sigwait` loop, so the signal that is blocked is
// the one waited for.
sigset_t notificationSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  return set;
}

// Posts the line for each SIGUSR1, for as long as the process runs.
void postOnSignal(kernel::NotificationWriter post) {
  // The thread owns the writer by move, because `postOnSignal` returns while the detached thread
  // goes on using it.
  std::thread([post = std::move(post)] {
    const sigset_t set = notificationSignal();
    // `sigwait` gives an error number instead of setting `errno`; on anything but 0 nothing is
    // posted and the loop waits again.
    for (int signal = 0;;)
      if (sigwait(&set, &signal) == 0)
        post(kernel::interaction::StreamOutput{kernel::interaction::Stream::ConsoleStream,
                                               "notification from the kernel"});
  }).detach();
}

} // namespace

int main() {
  terminal::blockInterruptSignal();
  const sigset_t signal = notificationSignal();
  // New threads inherit this mask, so it must be set before `runKernel` and `postOnSignal`: in a
  // thread that left SIGUSR1 unblocked, its default action would end the process.
  pthread_sigmask(SIG_BLOCK, &signal, nullptr);
  return common::runProgramEntry([]() -> int {
    using translator::target::nut::CPU;
    const common::ToolArch tool = translator::target::nut::toolsNut().debuggerTool;
    const auto defaults = translator::target::nut::defaultOptionsNut();
    const auto [options, files] = common::handleOptions<CPU>(
        tool, defaults, nut::optionsNut(defaults), common::atMostOneFileArgument<CPU>());

    // The kernel setup and `commandHandler` get the same two cells, so a lookup stored through one
    // is seen through the other; until then both hold null.
    auto commandLookup = std::make_shared<LockedCell<kernel::interaction::CommandLookup>>(nullptr);
    auto miCommandLookup =
        std::make_shared<LockedCell<kernel::interaction::MICommandLookup>>(nullptr);
    target::Core core = nut::testing::newNutCore();
    // `core` and `options` are captured by reference, so this may be called only while the
    // enclosing lambda runs, which lasts until `commandHandler` returns.
    const kernel::TargetConstructor<nut::FrontEndActions> constructTarget =
        [&](std::shared_ptr<target::ResponseChannel> responses,
            std::shared_ptr<target::NotificationChannel> notifications,
            kernel::NotificationWriter writer) {
          nut::SimulatorSetup setup =
              nut::testing::simulatorSetup(target::makeCores({core}), options._optStorageFile);
          // The helper was given only the cores and the storage file; the parsed options and the
          // channels and writer passed in by the kernel are put in here, before `newSimulator`
          // consumes the setup.
          setup.options = options;
          setup.responses = std::move(responses);
          setup.notifications = std::move(notifications);
          setup.postNotification = std::move(writer);
          nut::Simulator simulator = nut::newSimulator(std::move(setup));
          return kernel::TargetParts<nut::FrontEndActions>{simulator.config, simulator.driver,
                                                           simulator.frontEnd, simulator.ending};
        };
    // Without a file argument the kernel gets `nullopt`; the test for empty comes first because
    // `front()` on an empty list is undefined.
    kernel::Kernel<nut::FrontEndActions> session = kernel::runKernel(
        kernel::KernelSetup{tool,
                            options,
                            commandLookup,
                            miCommandLookup,
                            options._optInterpreter,
                            files.empty() ? std::nullopt : std::optional(files.front()),
                            {},
                            {}},
        constructTarget, {});
    // A SIGUSR1 sent before this point stays pending and is posted once the thread waits. Pending
    // ones merge: three sent early may give a single line.
    postOnSignal(session.notificationWriter);
    // A copy of its own lets the prompt lambda work without referring to `session`.
    const target::Driver driver = session.driver;
    terminal::commandHandler(
        {expression::nutRegisterDescription(), options, tool, session.config,
         [driver] { return target::getCurrentPrompt(driver); }, session.commandChannel,
         session.responseChannel, session.notificationChannel, options._optInterpreter,
         options._optExecute, commandLookup, miCommandLookup, session.hasPlugins,
         [](auto tree) { return tree; }, [&options] { return terminal::optionFiles(options); },
         nullptr, nullptr});
    return 0;
  });
}
