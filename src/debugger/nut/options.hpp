#pragma once
// The command-line options of the debugger's built-in HP-41 simulator.

#include "object/nut/options.hpp"

#include <vector>

namespace vornale::debugger::target::nut {

using translator::target::nut::NutOptionEntry;
using translator::target::nut::NutOptions;

// --load-module, --save-state and --extended-ram; the defaults name the
// default state file in the help.
std::vector<NutOptionEntry> optionsNut(const NutOptions& defaults);

} // namespace vornale::debugger::target::nut
