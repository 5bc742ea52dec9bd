#pragma once
// The debugger's settings: what the console's set and show commands and the
// machine interface's gdb-set and gdb-show reach. A Parameter is one setting
// with its value; its key is the position of its alternative. Each setting
// has two texts: the console's sentence and the machine interface's bare
// value.

#include "common/clang/arch.hpp"
#include "common/clang/endian.hpp"
#include "common/language.hpp"
#include "common/shared_variant.hpp"
#include "debugger/expression/encoding.hpp"
#include "debugger/kernel/auto_wrapper.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/interaction/stream.hpp"
#include "debugger/kernel/search_path.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

// The alternatives, in key order. Each holds the setting's value.
struct Interpreter {
  interaction::Interpreter value;
};
struct WorkingDirectory {
  std::string value;
};
struct InferiorTTY {
  std::string value;
};
struct PageHeight {
  std::int64_t value; // 0: no limit
};
struct NonStop {
  bool value;
};
struct Pagination {
  bool value;
};
struct Prompt {
  std::string value;
};
struct MIAsync {
  bool value;
};
struct AutoSOLibAdd {
  bool value;
};
struct Directories {
  SearchPath value;
};
struct SharedLibraryPaths {
  SearchPath value;
};
struct StopOnSOLibEvents {
  std::int64_t value;
};
struct BreakpointPending {
  std::optional<bool> value; // absent: automatic
};
struct PythonPrintStack {
  bool value;
};
struct DetachOnFork {
  bool value;
};
struct PrintObject {
  bool value;
};
struct SevenbitStrings {
  bool value;
};
struct Endian {
  AutoWrapper<translator::clang::Endian> value;
};
struct HostCharset {
  AutoWrapper<expression::Encoding> value;
};
struct TargetCharset {
  AutoWrapper<expression::Encoding> value;
};
struct TargetWideCharset {
  AutoWrapper<expression::Encoding> value;
};
struct ParamLanguage {
  AutoWrapper<common::Language> value;
};
struct LuaErrors {
  std::optional<interaction::Stream> value; // absent: not logged
};
struct Architecture {
  AutoWrapper<translator::clang::Arch> value;
};
struct Logging {
  bool value;
};
struct LoggingOverwrite {
  bool value; // a new log replaces the file
};
struct LoggingCommands {
  bool value; // commands are logged with the output
};
struct LogFile {
  std::string value;
};
// The four logging settings seen together.
struct ShowLogging {
  bool logging;
  bool overwrite;
  bool commands;
  std::string logFile;
};
struct StopLineCountBefore {
  std::int64_t value;
};
struct StopLineCountAfter {
  std::int64_t value;
};
struct StopLineMixedDisassembly {
  std::int64_t value;
};

// Its copies, moves and destructor are compiled once, in parameter.cpp.
using Parameter = common::SharedVariant<
    Interpreter, WorkingDirectory, InferiorTTY, PageHeight, NonStop, Pagination, Prompt, MIAsync,
    AutoSOLibAdd, Directories, SharedLibraryPaths, StopOnSOLibEvents, BreakpointPending,
    PythonPrintStack, DetachOnFork, PrintObject, SevenbitStrings, Endian, HostCharset,
    TargetCharset, TargetWideCharset, ParamLanguage, LuaErrors, Architecture, Logging,
    LoggingOverwrite, LoggingCommands, LogFile, ShowLogging, StopLineCountBefore,
    StopLineCountAfter, StopLineMixedDisassembly>;
} // namespace vornale::debugger::kernel

namespace vornale {
VORNALE_SHARED_VARIANT(extern, debugger::kernel::Parameter);
} // namespace vornale

namespace vornale::debugger::kernel {

// The position of a setting's alternative, 0 to 31.
struct ParameterKey {
  int position;

  friend auto operator<=>(const ParameterKey&, const ParameterKey&) = default;
};

// "ParameterKey 9", in parentheses as an argument.
void showsPrec(std::string& out, int prec, ParameterKey key);

ParameterKey parameterKey(const Parameter& parameter);

using Parameters = std::map<ParameterKey, Parameter>;

// The settings by their keys; a later entry replaces an earlier one of the
// same key.
Parameters parameterMap(const std::vector<Parameter>& entries);

// The console's sentence of show. The four logging settings have none of
// their own (ShowLogging shows them together): asking is an internal error.
std::string prettyParameterValue(const Parameter& parameter);

// The bare value of the machine interface; of ShowLogging, whether logging
// is on, as "set logging on" and "set logging off" set it.
std::string parameterValue(const Parameter& parameter);

} // namespace vornale::debugger::kernel
