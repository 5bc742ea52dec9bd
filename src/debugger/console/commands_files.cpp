// The program file, raw images, source files, the interpreter, the working
// directory and the source directories.

#include "debugger/console/commands.hpp"

#include "debugger/console/settings_commands.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using common::parse::lift;

CommandDescPtr execFileDesc(const DebuggerConfig& config, bool withSymbols) {
  return sharedDesc(argumentCommandDesc(
      config, parseMaybeFile([withSymbols](std::optional<std::string> path) -> Command {
        return ExecFile{withSymbols, std::move(path)};
      }),
      fileNameCompleter()));
}

// A file path, "@" and a code address. An unquoted path runs up to white
// space, so "@" written right after one belongs to the path.
ArgParser<Command> rawImageArgument(const TargetRegisters& registers) {
  return lift(
      [](std::string path, char32_t, LanguageExpression address) -> Command {
        return ImageLoad{FileFormat::FF_Raw, std::move(path), std::move(address.second)};
      },
      filepath(), lexchar('@'), exprCodeAdr(registers));
}

} // namespace

CommandEntries fileCommands(const DebuggerConfig& config, const TargetRegisters& registers) {
  return {
      {"exec-file", execFileDesc(config, false)},
      {"file", execFileDesc(config, true)},
      {"info sources", sharedDesc(noArgs(FileListExecSourceFiles{}))},
      {"info source", sharedDesc(noArgs(FileListExecSourceFile{}))},
      {"image-load-raw",
       sharedDesc(argumentCommandDesc(config, rawImageArgument(registers), fileNameCompleter()))},
      {"show interpreter",
       sharedDesc(noArgs(Show{Parameter{kernel::Interpreter{Interpreter::Console}}}))},
      {"pwd", sharedDesc(noArgs(Show{Parameter{WorkingDirectory{""}}}))},
      {"cd", sharedDesc(argumentCommandDesc(config, parseFilepath([](std::string path) -> Command {
                                              return Set{
                                                  Parameter{WorkingDirectory{std::move(path)}}};
                                            }),
                                            fileNameCompleter()))},
      {"directory", sharedDesc(argumentCommandDesc(config, parseDirs(), fileNameCompleter()))},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
