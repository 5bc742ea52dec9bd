#pragma once
// What the exit-path programs' main threads do last: wait for input that
// never comes until another thread asks for the exit, then end the program
// with the requested status.

#include "debugger/terminal/main_thread.hpp"

#include <unistd.h>

namespace vornale::e2e {

// Ends the process on the exit request; 2 when no pipe can be made, 4 when
// the wait ends without a request.
inline int awaitExitRequest(debugger::kernel::interaction::terminal::MainThreadGate& gate) {
  using namespace debugger::kernel::interaction::terminal;
  int neverWritten[2];
  if (::pipe(neverWritten) != 0)
    return 2;
  try {
    gate.awaitReadable(neverWritten[0]);
  } catch (const ExitRequest& exit) {
    endProgram(exit.status, {});
  }
  return 4;
}

} // namespace vornale::e2e
