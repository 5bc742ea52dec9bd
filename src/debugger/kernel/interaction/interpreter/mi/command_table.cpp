#include "debugger/kernel/interaction/interpreter/mi/command_table.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

// A command that reads no argument: it is built at once from the options.
MIEntry noArguments(std::vector<OptionEntry> extras,
                    std::function<Command(const MIOptions&)> build) {
  return withContextOptions(std::move(extras),
                            [build = std::move(build)](const MIOptions& options) {
                              return ArgParser<Command>(pure(build(options)));
                            });
}

MIEntry fixedCommand(Command command) {
  return noArguments({}, [command = std::move(command)](const MIOptions&) { return command; });
}

// A command that reads no argument and takes its one flag from "--all".
template <typename C> MIEntry allFlagCommand() {
  return noArguments({allOption()},
                     [](const MIOptions& options) { return Command(C{options.optAll}); });
}

} // namespace

// The commands in the order of the MI command list; the ones that read
// arguments join as their argument parsers are written.
MICommandTable buildMICommandTable() {
  const MIEntry version = fixedCommand(Version{});
  return MICommandTable{
      {"exec-continue", allFlagCommand<Continue>()},
      {"exec-run", noArguments({allOption()},
                               [](const MIOptions& options) {
                                 return Command(Run{{}, {}, options.optAll});
                               })},
      {"exec-interrupt", allFlagCommand<Interrupt>()},
      {"exec-abort", fixedCommand(Abort{})},
      {"data-list-changed-registers", fixedCommand(ListChangedRegisters{})},
      {"break-list", fixedCommand(BreakList{})},
      {"file-list-exec-source-files", fixedCommand(FileListExecSourceFiles{})},
      {"file-list-exec-source-file", fixedCommand(FileListExecSourceFile{})},
      {"version", version},
      {"gdb-version", version},
      {"list-features", fixedCommand(ListFeatures{})},
      {"list-target-features", fixedCommand(ListTargetFeatures{})},
      {"enable-pretty-printing", fixedCommand(EnablePrettyPrinting{})},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
