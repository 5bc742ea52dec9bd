// The settings of the session as the rest of the kernel reads them: the
// general lookup, which shows the four logging settings together, and the
// values derived from single settings.

#include "common/exception.hpp"
#include "common/util.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/state_internal.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "object/nut/instruction.hpp"

#include <utility>

namespace vornale::debugger::kernel {

namespace {

std::optional<Parameter> entryUnder(ParameterKey key, const Parameters& parameters) {
  const auto found = parameters.find(key);
  if (found == parameters.end())
    return std::nullopt;
  return found->second;
}

} // namespace

// The alternative held by the query picks the entry and its value is ignored, so asking with
// Logging{true} finds a stored Logging{false}. An alternative without an entry gives nullopt.
std::optional<Parameter> lookupParameter(const Parameter& query, const Parameters& parameters) {
  const ParameterKey key = parameterKey(query);
  auto entry = entryUnder(key, parameters);
  if (!entry || !std::holds_alternative<Logging>(query))
    return entry;
  const auto overwrite = entryUnder(parameterKey(LoggingOverwrite{}), parameters);
  const auto commands = entryUnder(parameterKey(LoggingCommands{}), parameters);
  const auto logFile = entryUnder(parameterKey(LogFile{}), parameters);
  // With one of the three companions absent, the answer falls back to the plain Logging entry.
  if (!overwrite || !commands || !logFile)
    return entry;
  // Each std::get relies on the map holding, under a key, the alternative that the key was made
  // from; otherwise it throws.
  return ShowLogging{std::get<Logging>(*entry).value, std::get<LoggingOverwrite>(*overwrite).value,
                     std::get<LoggingCommands>(*commands).value, std::get<LogFile>(*logFile).value};
}

std::optional<Parameter> getParameter(const Parameter& query, const KernelState& state) {
  return lookupParameter(query, *state._parameters);
}

interaction::Interpreter interpreter(const KernelState& state) {
  return requiredSetting<Interpreter>(state, "interpreter").value;
}

translator::clang::Endian currentEndian(const KernelState& state) {
  // The automatic or explicit marking is dropped here, so both forms give the same byte order.
  return wrapperValue(requiredSetting<Endian>(state, "currentEndian").value);
}

std::tuple<HostCharset, TargetCharset, TargetWideCharset>
characterEncodings(const KernelState& state) {
  // The settings are returned whole, which keeps the marking that currentEndian drops.
  return {requiredSetting<HostCharset>(state, "characterEncodings"),
          requiredSetting<TargetCharset>(state, "characterEncodings"),
          requiredSetting<TargetWideCharset>(state, "characterEncodings")};
}

common::Language currentLanguage(const KernelState& state) {
  // C stands in until a program's debug information is loaded.
  return state._debugInfo ? *state._debugInfo->_sourceLanguage : common::Language::C;
}

EnvironmentDirectories environmentDirectories(const KernelState& state) {
  // The working directory is required even when there are no compile directories.
  return {state._debugInfo ? *state._debugInfo->_compileDirectory : CompileDirectories{},
          requiredSetting<WorkingDirectory>(state, "environmentDirectories").value, state._homeDir};
}

// Relative paths start from the stored working directory: under /work/d, "d/../f" becomes
// /work/d/f.
std::string canonicalPath(const KernelState& state, std::string_view path) {
  return common::canonicalize(requiredSetting<WorkingDirectory>(state, "canonicalPath").value,
                              state._homeDir, path);
}

// The order is before, after, mixed. The setters unpack it by position with std::tie, and as all
// three share one type, a swap here would still compile.
std::tuple<std::int64_t, std::int64_t, std::int64_t> sourceLineCounts(const KernelState& state) {
  return {requiredSetting<StopLineCountBefore>(state, "sourceLineCounts").value,
          requiredSetting<StopLineCountAfter>(state, "sourceLineCounts").value,
          requiredSetting<StopLineMixedDisassembly>(state, "sourceLineCounts").value};
}

} // namespace vornale::debugger::kernel
