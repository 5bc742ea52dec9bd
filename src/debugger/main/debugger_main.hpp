#pragma once
// The debugger's program entry: from the command line to a running session
// on the simulated HP-41, in one straight sequence (signals, options, the
// calculator, the kernel, modules, the saved state, the web server, the
// automatic power-off), then the terminal front end until the session ends.

namespace vornale::debugger::main {

// Runs tavrel on the process's command line; never returns: the program
// ends through the front end's exit path (flushed output, the requested
// status) with the kernel's, the simulator's and the web server's threads
// still running.
[[noreturn]] void debuggerMain();

} // namespace vornale::debugger::main
