#pragma once
// What the sources of the session record share and nothing else uses: the
// stored setting of one alternative, storing a setting, and the settings
// whose change reaches beyond the stored settings (the program's terminal,
// logging, the Lua error log and the stop-location displays), each of which
// performs its effect and then stores the setting.

#include "common/exception.hpp"
#include "common/show.hpp"
#include "debugger/kernel/state.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace vornale::debugger::kernel {

// The stored setting of alternative P; kernel creation stores every one.
template <typename P> P requiredSetting(const KernelState& state, std::string_view operation) {
  const auto found = state._parameters->find(parameterKey(P{}));
  if (found == state._parameters->end() || !std::holds_alternative<P>(found->second))
    common::internalError(std::string(operation) + ": the settings lack the entry " +
                          common::show(parameterKey(P{})));
  return std::get<P>(found->second);
}

// The state with the setting stored under its key, replacing the entry
// there; success.
SetParameterResult storeParameter(const Parameter& parameter, KernelState state);

// Opens the terminal for reading and writing; raises IOFailure when it
// cannot.
target::HostHandle openTerminal(const std::string& path);

// Opens the terminal (hands it to semihosting, then closes the old one), or
// for the empty path drops it.
SetParameterResult setInferiorTTY(const InferiorTTY& terminal, KernelState state);

// Tells the front end to start or stop the session log when the switch
// changes.
SetParameterResult setLogging(const Logging& logging, KernelState state);

// Installs the Lua error logger for the stream.
SetParameterResult setLuaErrors(const LuaErrors& errors, KernelState state);

// Rebuilds the stop-location displays with the new count when the loaded
// program has line information. `count` is one of the three stop-line
// settings.
SetParameterResult setStopLineCount(const DebuggerConfig& config,
                                    const StopDisassembly& disassembly, const Parameter& count,
                                    KernelState state);

// Stores the source search path; with a program loaded, its source files
// are searched along it at once, and the stop-location displays, the
// debug information the target reads and the locations where the threads
// stand take the files found, so that the next listing, `info source` and
// `fullname` show them.
SetParameterResult setDirectories(const DebuggerConfig& config, const StopDisassembly& disassembly,
                                  const Directories& directories, KernelState state);

} // namespace vornale::debugger::kernel
