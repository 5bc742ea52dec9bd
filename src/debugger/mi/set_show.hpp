#pragma once
// The machine interface's "set" and "show": the parameter is looked up in
// the console command tree, below the console's own "set" or "show", and
// the console entry found there builds the command, so that every console
// setting is reachable from the machine interface with the same words.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// "set": the parameter words, then the rest of the line (one or more
// characters, blanks and option-like text included) as the value handed to
// the console entry's parser; nothing after the words of a setting whose
// value is one of them ("breakpoint pending on").
const ArgParser<Command>& setArguments();

// "show": the parameter words alone; the console entry's parser gets an
// empty value.
const ArgParser<Command>& showArguments();

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
