/*
 * Carries interrupts and exit requests from other threads to the main thread, and ends the
 * process. A raise sets a flag under the mutex, then makes an event file readable and stops a stop
 * source, so that it ends a poll as well as a transactional wait. The woken main thread calls
 * `checkPending`, which turns the flag into an exception. Work that must not overtake an interrupt
 * is queued until `interruptServed`. The rest covers hang-ups, exit statuses and the guard around
 * secondary threads.
 */
#include "debugger/terminal/main_thread.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// The event file is non-blocking, so the read in `checkPending` cannot hang when the counter is
// zero.
MainThreadGate::MainThreadGate() : eventFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (eventFd_ < 0)
    throw common::IOFailure(std::nullopt, "eventfd", errno);
}

MainThreadGate::~MainThreadGate() { ::close(eventFd_); }

void MainThreadGate::wake() {
  const std::uint64_t one = 1;
  (void)!::write(eventFd_, &one, sizeof one);
  stop_.request_stop();
}

void MainThreadGate::raiseInterrupt(const std::function<void()>& take) {
  const std::lock_guard lock(mutex_);
  // This runs before the test for a held interrupt, so the signal is consumed even when its
  // interrupt is absorbed.
  if (take)
    take();
  if (interruptPending_)
    return;
  interruptPending_ = true;
  wake();
}

void MainThreadGate::unlessInterruptComes(std::function<void()> next,
                                          const std::function<bool()>& signalled) {
  {
    const std::lock_guard lock(mutex_);
    if (interruptPending_ || interruptTaken_ || signalled()) {
      afterInterrupt_.push_back(std::move(next));
      return;
    }
  }
  // The lock is released by now, so `next` may itself call the gate, whose mutex is not recursive.
  // `interruptServed` swaps its queue out for the same reason.
  next();
}

void MainThreadGate::interruptServed() {
  std::vector<std::function<void()>> waiting;
  {
    const std::lock_guard lock(mutex_);
    interruptTaken_ = false;
    waiting.swap(afterInterrupt_);
  }
  for (const std::function<void()>& next : waiting)
    next();
}

void MainThreadGate::requestExit(int status, int signal) {
  const std::lock_guard lock(mutex_);
  if (exit_)
    return;
  exit_ = ExitRequest{status, signal};
  wake();
}

void MainThreadGate::checkPending() {
  const std::lock_guard lock(mutex_);
  // An exit request is neither cleared nor its event read, so every later check throws it again.
  // It also comes before a held interrupt.
  if (exit_)
    throw *exit_;
  if (!interruptPending_)
    return;
  interruptPending_ = false;
  interruptTaken_ = true;
  // The read resets the counter. Left unread, it would keep the event file readable, and
  // `awaitAnyReadable` would spin without finding anything to throw.
  std::uint64_t count = 0;
  (void)!::read(eventFd_, &count, sizeof count);
  // A fresh source for the next armed wait; swapped in rather than
  // assigned from a temporary, which g++ 12 takes for a read of an
  // uninitialised value.
  std::stop_source fresh;
  stop_.swap(fresh);
  throw UserInterrupt{};
}

bool MainThreadGate::exitRequested() {
  const std::lock_guard lock(mutex_);
  return exit_.has_value();
}

std::stop_token MainThreadGate::armed() {
  checkPending();
  // A raise between the check and this lock has already stopped the source, so the token returned
  // is stopped and the wait ends at once.
  const std::lock_guard lock(mutex_);
  return stop_.get_token();
}

void MainThreadGate::awaitReadable(int fd) { awaitAnyReadable(std::span<const int>(&fd, 1)); }

std::size_t MainThreadGate::awaitAnyReadable(std::span<const int> fds) {
  std::vector<pollfd> waits;
  for (const int fd : fds)
    waits.push_back({fd, POLLIN, 0});
  waits.push_back({eventFd_, POLLIN, 0});
  for (;;) {
    checkPending();
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      throw common::IOFailure(std::nullopt, "poll", errno);
    }
    // The event file is tested before the caller's descriptors, so a raise wins over input that is
    // ready at the same time.
    if (waits.back().revents != 0)
      continue;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (waits[i].revents != 0)
        return i;
  }
}

void MainThreadGate::endByHangUp() {
  if (hangUpIgnored())
    return;
  ::kill(::getpid(), SIGHUP);
  // Without descriptors the wait can end only by an exception.
  for (;;)
    awaitAnyReadable({});
}

bool hangUpIgnored() {
  struct sigaction action {};
  return ::sigaction(SIGHUP, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

bool terminalHungUp(int fd) {
  // A pipe can report a hang-up too, hence the test for a character device. The zero timeout makes
  // the poll a query that does not wait.
  struct stat file;
  pollfd wait{fd, POLLIN, 0};
  return ::fstat(fd, &file) == 0 && S_ISCHR(file.st_mode) && ::poll(&wait, 1, 0) > 0 &&
         (wait.revents & POLLHUP) != 0;
}

int processStatus(long long status) {
  if (status == 0)
    return 0;
  // The second addition makes negative values positive: -1 gives 255, 300 gives 44, and 256 gives
  // 0, which becomes 1 below.
  const long long remainder = ((status % 256) + 256) % 256;
  return remainder != 0 ? static_cast<int>(remainder) : 1;
}

void reportThreadFailure(const std::string& text) {
  std::fflush(stdout);
  const std::string line = "tavrel: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

namespace {

// A hook that fails is reported, and the program still ends.
void runHook(const std::function<void()>& hook) {
  if (!hook)
    return;
  try {
    hook();
  } catch (const std::exception& e) {
    reportThreadFailure(e.what());
  } catch (...) {
    reportThreadFailure("unknown exception");
  }
}

// Ends the process by the signal: its default action, no longer blocked in
// this thread. Blocked in every other thread, it can only come here.
[[noreturn]] void dieOf(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

} // namespace

void endProgram(int status, const EndHooks& hooks, int signal) {
  // `_Exit` flushes no streams and runs no destructors or exit handlers, so whatever must reach a
  // file is written before it.
  std::fflush(stdout);
  std::fflush(stderr);
  runHook(hooks.flushLog);
  runHook(hooks.saveHistory);
  // A save of the calculator's state that another thread writes now ends
  // first, so that no temporary file of it stays behind.
  common::finishOutputsForExit();
  if (signal != 0)
    dieOf(signal);
  std::_Exit(processStatus(status));
}

void runGuarded(const std::stop_token& stop, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    if (stop.stop_requested())
      return;
    // Rethrowing inside the handler recovers the exception's type, so that its text can be
    // reported.
    try {
      throw;
    } catch (const std::exception& e) {
      reportThreadFailure(e.what());
    } catch (...) {
      reportThreadFailure("unknown exception");
    }
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal
