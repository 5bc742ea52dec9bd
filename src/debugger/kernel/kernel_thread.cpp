#include "debugger/kernel/kernel_thread.hpp"

namespace vornale::debugger::kernel {

namespace {

// Per thread, so that every session's kernel is recognised, however many run.
thread_local bool isKernelThread = false;

} // namespace

void markKernelThread() { isKernelThread = true; }

bool onKernelThread() { return isKernelThread; }

} // namespace vornale::debugger::kernel
