#pragma once
// The argument readers of the MI commands that create a breakpoint or set
// its condition: break-insert's options and location, and break-condition.
// The expression readers among them use the target's registers, which must
// outlive the readers.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// One option of break-insert: "-" and one of the letters t h f d a c i p
// (tried in that order, none needing white space after it), the white space
// after the letter, and for c a data-address condition read from one
// argument (a C string or a word, as GDB's machine interface takes an
// option's value), for i an ignore count, for p a thread number. Fails without consuming input
// where no "-" stands; after the "-" every failure is final.
ArgParser<BreakpointCreateAttribute> breakpointOption(const TargetRegisters& registers);

// The location of break-insert, labelled "break location": an optional "on"
// and one white-space character, then a file and line (any characters but
// ':' as the name), a function name, or a code-address expression. MI
// clients also write the location as a C string, read from its contents,
// or as explicit "--source", "--line", "--function" and "--label" options.
ArgParser<LocationDesc> breakLocation(const TargetRegisters& registers);

// The options, then the location: `Break` without a callback.
ArgParser<Command> breakInsertArguments(const TargetRegisters& registers);

// A breakpoint number and an optional condition (which reads value history
// and data addresses, and ends before "--"): `Condition`, with a null
// condition when none stands.
ArgParser<Command> breakConditionArguments(const TargetRegisters& registers);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
