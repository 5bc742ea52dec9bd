// The debugger's exit path under load: three threads busy for ever, "bye"
// written without a line end, and an exit with status 3 requested from
// another thread while the main thread waits for input that never comes.
// The program must end with status 3 and "bye" on standard output.

#include "await_exit.hpp"
#include "debugger/terminal/main_thread.hpp"

#include <atomic>
#include <cstdio>
#include <thread>

using namespace vornale::debugger::kernel::interaction::terminal;

int main() {
  MainThreadGate gate;
  std::atomic<unsigned long> spins = 0;
  for (int i = 0; i < 3; ++i)
    std::thread([&spins] {
      runGuarded({}, [&spins] {
        for (;;)
          spins.fetch_add(1, std::memory_order_relaxed);
      });
    }).detach();
  std::fputs("bye", stdout);
  std::thread([&gate] { runGuarded({}, [&gate] { gate.requestExit(3); }); }).detach();
  return vornale::e2e::awaitExitRequest(gate);
}
