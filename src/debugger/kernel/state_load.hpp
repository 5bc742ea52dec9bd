#pragma once
// Loading a program into the session and taking it out again: the
// executable with its debug information, the breakpoints at the program's
// exit and semihosting symbols, the semihosting handler, the language and
// byte-order settings that follow the program; and copying a raw image file
// into target memory.

#include "common/address.hpp"
#include "common/language.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/target/semihosting.hpp"
#include "object/nut/options.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

// What a load that succeeded warns of: debug sections that could not be
// read, a semihosting handler that could not be built; the program is
// loaded all the same.
using LoadWarnings = std::vector<std::string>;

// Success with its warnings, or the text that says why the command failed,
// with the session record to go on with.
using LoadOutcome = std::pair<std::expected<LoadWarnings, std::string>, KernelState>;

// The services of later subsystems that a load relies on: the expression
// language, for revalidating the breakpoints against the new program; the
// disassembly of stop locations; and the semihosting handler's constructor
// (an empty function: the session has no semihosting).
struct LoadServices {
  target::ExpressionServices expressions;
  StopDisassembly disassembly;
  target::SemiHostingConstructor newSemiHosting;
};

// With a path: loads that executable in place of the current one, installs
// its debug information, arms the exit breakpoint (when the options ask for
// it) and the semihosting breakpoint with its handler, and records the
// executable in the current inferior. Without a path: unloads the current
// executable and, with `symbols` set, discards its debug information too.
LoadOutcome executableFile(const DebuggerConfig& config, const LoadServices& services,
                           const translator::target::nut::NutOptions& options,
                           const KernelState& state, bool symbols,
                           const std::optional<std::string>& path);

// Carries new debug information (null: discarded) to the rendezvous, the
// front ends, the user breakpoints, the cores' symbol lookup and the
// session record with its automatic language and byte-order settings.
KernelState installDebugInfo(const DebuggerConfig& config, const LoadServices& services,
                             const std::shared_ptr<const ProgramDebugInfo>& debugInfo,
                             const KernelState& state);

// The threads stopped at a place named afresh by the state's debug
// information (its functions, its source lines) and their frames unwound
// anew when next asked for, as GDB names a stop by the program it has just
// read; the selected frame stays selected where the stack still has it. A
// thread that runs is named at its next stop.
void renameStoppedThreads(const DebuggerConfig& config, const KernelState& state);

// Tells the front ends the program's source language and lets an automatic
// language setting follow it.
KernelState autoLanguage(const KernelState& state, common::Language language);

// The expression evaluator's conversion of an evaluated value into a code
// address.
using ToCodeAddress = std::function<FullAddress(const target::ConditionValue&)>;

// Writes the bytes of the file, one memory unit each, into the core's code
// memory from the start address on, with the breakpoint words lifted while
// the write runs: the view's answer, or the text that says why nothing was
// written.
std::expected<void, std::string> imageLoad(const DebuggerConfig& config,
                                           const target::Driver& driver,
                                           const ToCodeAddress& toCodeAddress,
                                           const target::Core& core, interaction::FileFormat format,
                                           const target::ConditionValue& startAddress,
                                           const std::string& path);

} // namespace vornale::debugger::kernel
