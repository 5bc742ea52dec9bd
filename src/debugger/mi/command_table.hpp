#pragma once
// The machine interface's command table: every MI command name with the
// parser of the rest of its line (its context options and arguments).

#include "debugger/mi/decode.hpp"

#include <map>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// The frame around one command's argument parser: yields the command and
// the token that its context options give it.
using MIEntry = ArgParser<std::pair<Token, Command>>;

// Names are looked up whole and case-sensitively. An alias ("gdb-version")
// holds a copy of its short name's entry, which shares that parser.
using MICommandTable = std::map<std::string, MIEntry>;

// The expression readers of the rows use `registers`, which must outlive
// the table.
MICommandTable buildMICommandTable(const TargetRegisters& registers);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
