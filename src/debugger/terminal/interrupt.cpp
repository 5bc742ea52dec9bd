#include "debugger/terminal/interrupt.hpp"

#include "common/io_failure.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/submission.hpp"
#include "debugger/transaction.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// Straight to standard output, flushed at once: the user sees the answer
// to the key while the front end waits.
void writeDirect(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw common::IOFailure("<stdout>", "hPutStr", errno);
}

sigset_t signalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals)
    sigaddset(&set, signal);
  return set;
}

sigset_t interruptSignal() { return signalSet({SIGINT}); }

// SIGHUP is left as it is where it is ignored (under nohup), so that the
// session outlives its terminal as nohup asks.
sigset_t terminationSignals() {
  return hangUpIgnored() ? signalSet({SIGTERM}) : signalSet({SIGTERM, SIGHUP});
}

// Blocks the signals in the calling thread and in every thread it starts
// later.
void blockSignals(const sigset_t& set) {
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
    throw common::IOFailure(std::nullopt, "pthread_sigmask", error);
}

} // namespace

TakenInterrupt handleUserInterrupt(const InterruptSetup& setup,
                                   const std::optional<Token>& awaited) {
  // The end of a script is counted when its notification is handled, which
  // the kernel posts before it answers the script's line: the key may come
  // once the line is answered but before the count, which would take the
  // key for the script's and drop the answers of the stop that it brings.
  if (lockedRead(setup.cState, [](const CmdState& state) { return state._scriptsStarted > 0; }))
    awaitNotificationsHandled(setup.notifications);
  // The interrupt made here serves every Ctrl-C taken so far: a script
  // that waits for them goes on once the kernel has run it.
  const std::uint64_t userInterrupts = userInterruptsCome();
  const TakenInterrupt taken = lockedUpdateWithResult(setup.cState, [&](const CmdState& state) {
    CmdState next = state;
    next._lastCommand.reset();
    const Token token = awaited.value_or(state._aToken);
    if (state._scriptsStarted > 0) {
      // A script that the session started runs, in any kind of session:
      // the interrupt ends it, and its end answers its own line. The
      // interrupt itself answers no line: its answer is dropped, and its
      // marker, under no token, ends no wait for a script.
      submitCommand(
          setup.cState, setup.commands, noToken,
          WrapCommand{setup.interpreter,
                      [](const TokenResponse&) {},
                      {},
                      std::make_shared<const Command>(Interrupt{
                          .all = true, .ofScripts = true, .userInterrupts = userInterrupts})});
      if (setup.interpreter == common::options::Interpreter::Console)
        writeDirect("\n");
      return std::pair{std::move(next), TakenInterrupt{token, true}};
    }
    // The Ctrl-C that comes while a list runs the program on and on ends the
    // list; the stop of the run the program was given answers no line, so
    // the interrupt goes under no token, and the list's resume, not the
    // console, gets the run's end.
    const bool listRuns = state._runningQueued || state._queuedRunning;
    if (setup.interpreter == common::options::Interpreter::Console && listRuns &&
        setup.listInterruptAnswers) {
      next._commands = queuedDisplays(state._commands);
      next._listInterrupt = ListInterrupt::Asked;
      submitCommand(
          setup.cState, setup.commands, noToken,
          WrapCommand{
              setup.interpreter,
              setup.listInterruptAnswers,
              {},
              std::make_shared<const Command>(Interrupt{
                  .all = true, .quietWhenStopped = true, .userInterrupts = userInterrupts})});
      writeDirect("\n");
      return std::pair{std::move(next), TakenInterrupt{incToken(token), false, true}};
    }
    if (!state._accepting) {
      submitCommand(setup.cState, setup.commands, token,
                    Interrupt{.all = true, .userInterrupts = userInterrupts});
      writeDirect("\n");
      return std::pair{std::move(next), TakenInterrupt{token}};
    }
    if (setup.interpreter == common::options::Interpreter::Console)
      writeDirect("Quit\n");
    else
      atomically([&](Transaction& tx) {
        setup.notifications.write(tx, {noToken, StreamOutput{Stream::LogStream, "Quit\n"}});
      });
    // No command of the session runs, but the program may: one that a
    // breakpoint function ran again, say, which the stop ends, function
    // and all. At rest, only the marker answers. The kernel ends the Lua
    // calls that run (a notification function that runs on, say) once the
    // stop is asked for, as for the interrupts of the other branches: ended
    // before, a breakpoint function's stop would not serve the request,
    // which would then stop the next run at once.
    submitCommand(
        setup.cState, setup.commands, token,
        Interrupt{.all = true, .quietWhenStopped = true, .userInterrupts = userInterrupts});
    next._commands = queuedDisplays(state._commands);
    return std::pair{std::move(next), TakenInterrupt{token}};
  });
  if (setup.gate)
    setup.gate->interruptServed();
  return taken;
}

void blockInterruptSignal() { blockSignals(interruptSignal()); }

bool interruptSignalPending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

InterruptWatcher::InterruptWatcher(MainThreadGate& gate) {
  // The watcher inherits the mask: SIGINT must be blocked there before the
  // destructor's SIGINT can reach it.
  blockInterruptSignal();
  const sigset_t set = interruptSignal();
  signals_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (signals_ < 0)
    throw common::IOFailure(std::nullopt, "signalfd", errno);
  watchUserInterrupts(interruptSignalPending);
  thread_ = std::jthread([&gate, signals = signals_](const std::stop_token& stop) {
    for (;;) {
      pollfd wait{signals, POLLIN, 0};
      if (::poll(&wait, 1, -1) < 0)
        continue;
      if (stop.stop_requested())
        return;
      // Taken from the pending signals as it is raised, under the gate's
      // lock: a thread that asks the gate finds it in one of them. It is
      // counted as come before it is taken, so that a script that waits
      // for it finds it pending or come throughout.
      gate.raiseInterrupt([signals] {
        userInterruptCome();
        signalfd_siginfo taken;
        (void)!::read(signals, &taken, sizeof taken);
      });
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  watchUserInterrupts(nullptr);
  // The watcher sleeps in its poll: a SIGINT for its thread alone wakes it
  // to see the stop.
  thread_.request_stop();
  ::pthread_kill(thread_.native_handle(), SIGINT);
  thread_.join();
  ::close(signals_);
}

void blockTerminationSignals() { blockSignals(terminationSignals()); }

TerminationWatcher::TerminationWatcher(MainThreadGate& gate, std::function<bool()> keepState) {
  // The watcher inherits the mask: the signals must be blocked there before
  // the destructor's SIGTERM can reach it.
  blockTerminationSignals();
  thread_ = std::jthread([&gate, keepState = std::move(keepState)](const std::stop_token& stop) {
    runGuarded(stop, [&] {
      const sigset_t set = terminationSignals();
      int signal = 0;
      while (::sigwait(&set, &signal) != 0) {
      }
      if (stop.stop_requested())
        return;
      // The session ends as the signal ends a process, whether the state
      // was kept or not: a state that cannot be kept says so itself.
      if (keepState)
        keepState();
      gate.requestExit(128 + signal, signal);
    });
  });
}

TerminationWatcher::~TerminationWatcher() {
  // The watcher sleeps in sigwait until a signal comes: one for its thread
  // alone wakes it to see the stop. One that has taken its signal has ended.
  thread_.request_stop();
  ::pthread_kill(thread_.native_handle(), SIGTERM);
}

} // namespace vornale::debugger::kernel::interaction::terminal
