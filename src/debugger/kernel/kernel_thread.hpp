#pragma once
// Which thread is a kernel thread. Code that submits a command and waits for
// its answer must not run on the thread that would answer it: it would wait
// for itself.

namespace vornale::debugger::kernel {

// Records that the calling thread runs a kernel: called once, first thing
// on the kernel thread.
void markKernelThread();

// Whether the calling thread is one that `markKernelThread` marked.
bool onKernelThread();

} // namespace vornale::debugger::kernel
