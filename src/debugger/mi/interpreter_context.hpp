#pragma once
// What the argument parsers of a machine-interface line can read beyond the
// target, the language and the debug information: the console command tree,
// in which "set" and "show" find their parameters. Its presence also tells
// the parsers to show full addresses the machine interface's way.

#include "debugger/console/structure.hpp"

namespace vornale::debugger::kernel::interaction {

struct InterpreterContext {
  const interpreter::console::ConsoleCommandTree& commandTree;
};

} // namespace vornale::debugger::kernel::interaction
