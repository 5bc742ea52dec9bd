#include "debugger/terminal/interrupt.hpp"

#include "common/io_failure.hpp"
#include "debugger/terminal/submission.hpp"
#include "debugger/transaction.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// Straight to standard output, flushed at once: the user sees the answer
// to the key while the front end waits.
void writeDirect(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0)
    throw common::IOFailure("<stdout>", "hPutStr", errno);
}

sigset_t interruptSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

} // namespace

Token handleUserInterrupt(const InterruptSetup& setup) {
  return lockedUpdateWithResult(setup.cState, [&](const CmdState& state) {
    CmdState next = state;
    next._lastCommand.reset();
    if (!state._accepting) {
      submitCommand(setup.cState, setup.commands, state._aToken, Interrupt{true});
      writeDirect("\n");
      return std::pair{std::move(next), state._aToken};
    }
    if (setup.interpreter == common::options::Interpreter::Console)
      writeDirect("Quit\n");
    else
      atomically([&](Transaction& tx) {
        setup.notifications.write(tx, {noToken, StreamOutput{Stream::LogStream, "Quit\n"}});
      });
    submitCommand(setup.cState, setup.commands, state._aToken, ProbeAccepting{});
    next._commands.clear();
    return std::pair{std::move(next), state._aToken};
  });
}

void blockInterruptSignal() {
  const sigset_t set = interruptSignal();
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
    throw common::IOFailure(std::nullopt, "pthread_sigmask", error);
}

InterruptWatcher::InterruptWatcher(MainThreadGate& gate) {
  // The watcher inherits the mask: SIGINT must be blocked there before the
  // destructor's SIGINT can reach it.
  blockInterruptSignal();
  thread_ = std::jthread([&gate](const std::stop_token& stop) {
        const sigset_t set = interruptSignal();
        for (;;) {
          int signal = 0;
          if (::sigwait(&set, &signal) != 0)
            continue;
          if (stop.stop_requested())
            return;
          gate.raiseInterrupt();
        }
      });
}

InterruptWatcher::~InterruptWatcher() {
  // The watcher sleeps in sigwait: a SIGINT for its thread alone wakes it
  // to see the stop.
  thread_.request_stop();
  ::pthread_kill(thread_.native_handle(), SIGINT);
}

} // namespace vornale::debugger::kernel::interaction::terminal
