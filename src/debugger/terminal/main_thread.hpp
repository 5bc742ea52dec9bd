#pragma once
// How the debugger's threads reach its main thread, and how the program
// ends. Another thread cannot raise an exception in the main thread, so a
// Ctrl-C and an exit request are held by one gate: any thread raises them,
// and the main thread sees them only where it waits for input, for the
// kernel's responses or for a block read, as `UserInterrupt` or
// `ExitRequest`. Nowhere else is it interrupted: not while it waits for a
// cell, nor while a state function runs. Secondary threads are never
// interrupted; each runs under `runGuarded`.

#include "debugger/transaction.hpp"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// A Ctrl-C, as the main thread sees it at a wait.
struct UserInterrupt {};

// A request to end the program with `status`, as the main thread sees it
// at a wait; it unwinds to the program entry, which calls `endProgram`.
struct ExitRequest {
  int status = 0;
  // The signal that ends the session (SIGTERM, SIGHUP), of which the
  // process dies once its files are written; 0: none.
  int signal = 0;
};

class MainThreadGate {
public:
  MainThreadGate();
  ~MainThreadGate();
  MainThreadGate(const MainThreadGate&) = delete;
  MainThreadGate& operator=(const MainThreadGate&) = delete;

  // From any thread (not from a signal handler): a Ctrl-C for the main
  // thread; one held already absorbs it. `take`, run under the gate's
  // lock, takes what the Ctrl-C came as (the pending signal), so that
  // `unlessInterruptComes` sees it as come or as raised, never as both.
  void raiseInterrupt(const std::function<void()>& take = {});
  // From any thread: runs `next` now unless a Ctrl-C is on its way to the
  // kernel: raised and not yet taken, taken and not yet served
  // (`interruptServed`), or come as a signal that no thread has raised yet
  // (`signalled`). Then `next` waits, and runs in the main thread once the
  // Ctrl-C is served.
  void unlessInterruptComes(std::function<void()> next, const std::function<bool()>& signalled);
  // In the main thread, once the Ctrl-C it took is carried out (its
  // command is on its way to the kernel): what waited for it runs now.
  void interruptServed();
  // From any thread: the first request's status and signal win, and they
  // stay.
  void requestExit(int status, int signal = 0);

  // In the main thread, once its terminal has hung up: sends the process
  // the terminal's SIGHUP, which the terminal sends to its session's leader
  // alone and only after the reads have ended, and waits until the exit
  // that the signal brings is requested (`ExitRequest`). The session ends as
  // the signal ends it, not as an end of input. Returns at once where
  // SIGHUP is ignored (`hangUpIgnored`): the hang-up is then an end of
  // input.
  void endByHangUp();

  // At a wait of the main thread: raises `ExitRequest` while an exit is
  // requested, else `UserInterrupt` for a held Ctrl-C, which it takes.
  void checkPending();
  // Waits until `fd` can be read (or has ended), or raises as
  // `checkPending` when something is raised before or meanwhile.
  void awaitReadable(int fd);
  // The same for several descriptors: the index of the first that can be
  // read.
  std::size_t awaitAnyReadable(std::span<const int> fds);
  // The next element of `channel`, or raises as `checkPending`. Once an
  // exit is requested, the elements already in the channel still come
  // first: the answers that arrived before the end of the session are shown,
  // not lost.
  template <typename T> T readChannel(TChan<T>& channel) {
    for (;;) {
      if (exitRequested())
        if (std::optional<T> queued =
                atomically([&](Transaction& tx) { return channel.tryRead(tx); }))
          return std::move(*queued);
      const std::stop_token stop = armed();
      if (std::optional<T> element =
              atomically(stop, [&](Transaction& tx) { return channel.read(tx); }))
        return std::move(*element);
    }
  }

private:
  bool exitRequested();
  // `checkPending`, then the token that the next raise stops.
  std::stop_token armed();
  // Wakes a wait: the event file becomes readable and the stop source
  // stops. The caller holds the mutex.
  void wake();

  std::mutex mutex_;
  bool interruptPending_ = false;
  // `checkPending` took a Ctrl-C that is not yet served.
  bool interruptTaken_ = false;
  std::vector<std::function<void()>> afterInterrupt_;
  std::optional<ExitRequest> exit_;
  std::stop_source stop_;
  int eventFd_;
};

// Whether `fd` is a terminal that has hung up: a character device whose
// other end has gone (which a terminal's own test no longer answers).
bool terminalHungUp(int fd);

// Whether SIGHUP is ignored, as `nohup` starts a program: the session then
// outlives its terminal: no SIGHUP ends it, and a hang-up is an end of input.
bool hangUpIgnored();

// The status that the parent process sees for `status`: 0 stays 0, a
// status whose remainder by 256 is not 0 becomes that remainder, and any
// other becomes 1 (256 would otherwise reach the parent as success).
int processStatus(long long status);

// What the program entry does last.
struct EndHooks {
  std::function<void()> flushLog;
  std::function<void()> saveHistory;
};

// Flushes standard output and error and the log, runs the history hook,
// waits for the files being written (`common::finishOutputsForExit`) and
// ends the process with `processStatus(status)`, or, given a signal, by
// that signal with its default action, as a process that the signal ends
// at once does (status 128 plus its number where it does not end so). The
// threads that still run are neither joined nor destroyed.
[[noreturn]] void endProgram(int status, const EndHooks& hooks, int signal = 0);

// Flushes standard output, then writes "tavrel: TEXT" on standard error.
void reportThreadFailure(const std::string& text);

// Runs `body` as the whole work of a thread that the debugger starts. A
// failure after a stop was requested ends the thread silently; any other
// failure flushes standard output, writes "tavrel: TEXT" on standard error
// and ends this thread only.
void runGuarded(const std::stop_token& stop, const std::function<void()>& body) noexcept;

} // namespace vornale::debugger::kernel::interaction::terminal
