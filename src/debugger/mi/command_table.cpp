/*
 * Builds the table that maps each MI command name to an entry which parses the rest of the line
 * into a `Command`. The small helpers wrap an argument parser, or none at all, in
 * `withContextOptions`, which reads the leading options, hands them to a function that returns the
 * argument parser, and still accepts options after the arguments. Options thus take two routes:
 * thread, group and frame go to the line's token, while a command sees just those values that its
 * row copies out of `MIOptions`. Parsers are put together once, when the table is built, and run
 * later for each line, so their lambdas own what they capture.
 */
#include "debugger/mi/command_table.hpp"

#include "debugger/mi/arguments.hpp"
#include "debugger/mi/breakpoint_arguments.hpp"
#include "debugger/mi/expression_arguments.hpp"
#include "debugger/mi/set_show.hpp"
#include "debugger/mi/variable_object_arguments.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

// A command that reads no argument: it is built at once from the options.
MIEntry noArguments(std::vector<OptionEntry> extras,
                    std::function<Command(const MIOptions&)> build) {
  // An entry with no extras refuses even "--all": "break-list --all" fails at the dash, while
  // "exec-run --all" is read because its row lists that option.
  return withContextOptions(std::move(extras),
                            [build = std::move(build)](const MIOptions& options) {
                              // `pure` consumes nothing, so a stray word is left over and fails
                              // the line: "exec-abort x" is refused at the 'x'.
                              return ArgParser<Command>(pure(build(options)));
                            });
}

// The command is the same for every line. The lambda returns a copy of the one it holds, so the
// entry can be used again.
MIEntry fixedCommand(Command command) {
  return noArguments({}, [command = std::move(command)](const MIOptions&) { return command; });
}

// A command that reads no argument and takes its one flag from "--all".
template <typename C> MIEntry allFlagCommand() {
  // `C` must be constructible from one bool: "exec-continue --all" gives Continue True and
  // "exec-interrupt" gives Interrupt False.
  return noArguments({allOption()},
                     [](const MIOptions& options) { return Command(C{options.optAll}); });
}

// A command whose arguments are read by `parser` alone; its options reach
// only the token.
MIEntry argumentsOnly(ArgParser<Command> parser) {
  // The options are dropped here, yet the context ones still count: "exec-step --thread 2 3"
  // decodes to Step 3 with thread 2 on the token.
  return withContextOptions({}, [parser = std::move(parser)](const MIOptions&) { return parser; });
}

// A command whose arguments `parser` reads, in the language that
// "--language" names when it stands before them.
MIEntry languageArguments(ArgParser<Command> parser) {
  // A row needs this helper for "--language" to be accepted at all. `break-insert` goes through
  // `argumentsOnly` instead, so there the same option is refused as an unknown letter.
  return withContextOptions({languageOption()},
                            [parser = std::move(parser)](const MIOptions&) { return parser; });
}

// The count may be left out: "exec-step" gives Step 1. Zero is kept as given, so "exec-next 0"
// gives Next 0.
template <typename C> MIEntry stepCommand() {
  return argumentsOnly(parseStepCount([](std::int64_t count) { return Command(C{count}); }));
}

// Order and duplicates are kept, so "3 1 3" gives [3,1,3], and no number at all gives an empty
// list rather than an error. Numbers are parted by blanks; the comma in "1,2" ends the list and
// fails the line.
ArgParser<BreakpointIds> breakpointList() { return many(parseBPNo()); }

// Both directions share one command type, so `break-enable` and `break-disable` differ in nothing
// but the flag.
MIEntry breakEnable(bool enable) {
  return argumentsOnly(map(breakpointList(), [enable](BreakpointIds breakpoints) {
    return Command(BreakEnable{enable, std::move(breakpoints), true});
  }));
}

// The options that the three stack listings admit.
std::vector<OptionEntry> stackListOptions() {
  // With the print values among the options, they may stand before or after the other two, as in
  // "--all-values --skip-unavailable". `stack-list-arguments` lists the other two itself and reads
  // the print values as an argument.
  return {printValuesOption(), noFrameFiltersOption(), skipUnavailableOption()};
}

// The print values arrive as an option here, even as a bare number: "stack-list-locals 1" gives
// AllValues. No frame range is read, so "stack-list-locals 5 7" fails at the 5.
MIEntry stackListVariables(bool includeArguments) {
  return noArguments(stackListOptions(), [includeArguments](const MIOptions& options) {
    return Command(StackListVariables{IncludeArguments{includeArguments}, options.optPrintValues,
                                      SkipUnavailable{options.optSkipUnavailable}});
  });
}

// The print values stand once, after the options and before the frame
// range, so that a number after them is the range's low frame, as in
// "0 0 5".
ArgParser<Command> parseStackListArguments(const MIOptions& options) {
  // The lambda holds a copy of the options because the parser outlives this call's reference. For
  // "1 5 7" the first parser takes the 1 as AllValues and the second reads the range (5,7). For "5
  // 7" the first takes nothing, since 5 is no print value, and the default SimpleValues stays. For
  // "2 5" the 2 is taken first, leaving a range with no high frame, which is an error.
  return lift(
      [options](const std::optional<OptionUpdate>& printValues, std::optional<FrameRange> frames) {
        // The parsed print values are a function that updates options, applied here on top of the
        // leading ones so that "--skip-unavailable" read earlier is kept.
        const MIOptions given = printValues ? (*printValues)(options) : options;
        return Command(StackListArguments{given.optPrintValues,
                                          SkipUnavailable{given.optSkipUnavailable}, frames});
      },
      maybe(printValuesOption()), maybe(parseFrameRange()));
}

ArgParser<Command> threadInfoArguments() {
  // A missing number is valid and stays empty: "thread-info" gives Nothing, "thread-info 3" gives
  // Just 3.
  return map(maybe(threadNumber()), [](std::optional<std::int64_t> n) {
    return Command(ThreadInfo{n ? std::optional(ThreadId::of(*n)) : std::nullopt});
  });
}

ArgParser<Command> listThreadGroupsArguments(const MIOptions& options) {
  // Groups are given as plain decimal numbers, so "i1" is refused here although "--thread-group
  // i1" is accepted. In "--recurse 1 1 2" the option takes the first 1, which leaves the groups
  // [1,2].
  const auto groupNumbers = many(decimalNumber("thread group number"));
  return map(groupNumbers, [options](const std::vector<std::int64_t>& numbers) {
    std::vector<ThreadGroupId> groups;
    for (const std::int64_t n : numbers)
      groups.push_back(ThreadGroupId::of(n));
    return Command(ListThreadGroups{options.optAvailable, options.optRecurse, std::move(groups)});
  });
}

MIEntry execFile(bool withSymbols) {
  // The path is optional, and its absence is passed on as an empty optional for the command to
  // deal with.
  return argumentsOnly(parseMaybeFile([withSymbols](std::optional<std::string> path) {
    return Command(ExecFile{withSymbols, std::move(path)});
  }));
}

// "-r" first (matched as a prefix) resets the list; every word after it
// is one directory, taken literally.
ArgParser<Command> environmentDirectoryArguments() {
  // "-r" counts as the reset flag in first place alone; in "/a -r" it is the second directory.
  // With no words the list is empty.
  return lift(
      [](std::optional<std::string> reset, std::vector<std::string> directories) {
        return Command(EnvironmentDirectory{reset.has_value(), SearchPath{std::move(directories)}});
      },
      maybe(symbol("-r")), many(word()));
}

// The interpreter's name (a keyword that need not end a word) and one
// command line, quoted when it holds blanks.
ArgParser<Command> interpreterExecArguments() {
  // Just one string is read after the interpreter, so an unquoted command with blanks leaves words
  // over and fails the line.
  return lift(
      [](Interpreter interpreter, std::string command) {
        return Command(InterpreterExec{interpreter, std::move(command)});
      },
      parseInterpreter(), stringArgument());
}

// "native", GDB's name for the target that runs programs here, is the
// simulator, the only target, which is always selected; no other type is.
ArgParser<Command> targetSelectArguments() {
  // The word is read whole before it is compared, so the error can name the type that was asked
  // for. Both branches are wrapped in `ArgParser<Command>` because a lambda without a declared
  // return type needs its returns to agree.
  return andThen(word(), [](const std::string& type) {
    if (type == "native")
      return ArgParser<Command>(pure(Command(TargetSelectNative{})));
    return ArgParser<Command>(
        fail<Command>("target type not supported: " + type + " (the only target is native)"));
  });
}

// `C` must be constructible from the variable object's name alone.
template <typename C> MIEntry variableNameCommand() {
  return argumentsOnly(
      nameOnlyArguments([](std::string name) { return Command(C{std::move(name)}); }));
}

} // namespace

// The commands in the order of the MI command list.
MICommandTable buildMICommandTable(const TargetRegisters& registers) {
  // These four entries each serve two names, such as "version" and "gdb-version", so that both
  // spellings decode alike.
  const MIEntry version = fixedCommand(Version{});
  const MIEntry exit = fixedCommand(Quit{0});
  const MIEntry set = argumentsOnly(setArguments());
  const MIEntry show = argumentsOnly(showArguments());
  return MICommandTable{
      {"exec-continue", allFlagCommand<Continue>()},
      {"exec-run", noArguments({allOption()},
                               [](const MIOptions& options) {
                                 // `exec-run` reads no words, so the first two fields stay empty:
                                 // "exec-run prog" is refused at the 'p'.
                                 return Command(Run{{}, {}, options.optAll});
                               })},
      {"exec-interrupt", allFlagCommand<Interrupt>()},
      {"exec-step-instruction", stepCommand<StepInstruction>()},
      {"exec-next-instruction", stepCommand<NextInstruction>()},
      {"exec-step", stepCommand<Step>()},
      {"exec-next", stepCommand<Next>()},
      // Every word is an argument, options after the first one included.
      {"exec-arguments", argumentsOnly(parseCommandLine([](std::vector<std::string> arguments) {
         return Command(ProgramArguments{std::move(arguments)});
       }))},
      {"exec-abort", fixedCommand(Abort{})},
      {"break-after", argumentsOnly(lift(
                          [](BPId breakpoint, std::int64_t count) {
                            // Both numbers are required: "2 0" gives Ignore 2 0, while "2" alone
                            // is an error.
                            return Command(Ignore{breakpoint, count});
                          },
                          parseBPNo(), decint()))},
      {"break-delete",
       argumentsOnly(map(breakpointList(),
                         [](BreakpointIds breakpoints) {
                           return Command(BreakDelete{std::move(breakpoints), true});
                         }))},
      {"break-insert", argumentsOnly(breakInsertArguments(registers))},
      {"break-condition", languageArguments(breakConditionArguments(registers))},
      {"break-enable", breakEnable(true)},
      {"break-disable", breakEnable(false)},
      {"thread-info", argumentsOnly(threadInfoArguments())},
      {"thread-select",
       argumentsOnly(map(threadNumber(),
                         [](std::int64_t n) { return Command(ThreadSelect{ThreadId::of(n)}); }))},
      {"list-thread-groups",
       withContextOptions({availableOption(), recurseOption()}, listThreadGroupsArguments)},
      {"stack-info-depth", argumentsOnly(map(maybe(decint()),
                                             [](std::optional<std::int64_t> n) {
                                               return Command(StackInfoDepth{n});
                                             }))},
      {"stack-info-frame", fixedCommand(StackInfoFrame{emptyFrameSelectionSpec})},
      {"stack-list-frames",
       argumentsOnly(map(maybe(parseFrameRange()),
                         [](std::optional<FrameRange> frames) {
                           // A range is two frames or none: "3" alone fails. The bounds are not
                           // put in order, so a low frame above the high one reaches the command
                           // as typed.
                           return Command(StackListFrames{Full{false}, frames});
                         }))},
      {"stack-list-arguments", withContextOptions({noFrameFiltersOption(), skipUnavailableOption()},
                                                  parseStackListArguments)},
      {"stack-list-locals", stackListVariables(false)},
      {"stack-list-variables", stackListVariables(true)},
      {"var-create", languageArguments(varCreateArguments(registers))},
      {"var-delete", argumentsOnly(varDeleteArguments())},
      {"var-evaluate-expression", argumentsOnly(varEvaluateExpressionArguments())},
      {"var-info-type", variableNameCommand<VarInfoType>()},
      {"var-info-num-children", variableNameCommand<VarInfoNumChildren>()},
      {"var-show-format", variableNameCommand<VarShowFormat>()},
      {"var-set-format", argumentsOnly(varSetFormatArguments())},
      {"var-set-frozen", argumentsOnly(varSetFrozenArguments())},
      {"var-set-update-range", argumentsOnly(varSetUpdateRangeArguments())},
      {"var-info-expression", variableNameCommand<VarInfoExpression>()},
      {"var-info-path-expression", variableNameCommand<VarInfoPathExpression>()},
      {"var-show-attributes", variableNameCommand<VarShowAttributes>()},
      {"var-list-children", withContextOptions({printValuesOption()}, varListChildrenArguments)},
      {"var-update", withContextOptions({printValuesOption()}, varUpdateArguments)},
      {"var-assign", languageArguments(varAssignArguments(registers))},
      {"data-evaluate-expression", languageArguments(dataEvaluateExpressionArguments(registers))},
      {"data-disassemble", languageArguments(dataDisassembleArguments(registers))},
      {"target-remote", argumentsOnly(map(remoteTarget(),
                                          [](RemoteAddress address) {
                                            return Command(TargetRemote{std::move(address)});
                                          }))},
      {"target-select", argumentsOnly(targetSelectArguments())},
      {"data-list-register-names", argumentsOnly(map(many(decimalNumber("register number")),
                                                     [](std::vector<std::int64_t> registers) {
                                                       // This `registers` is the list of numbers from the
                                                       // line and hides the function's parameter of the
                                                       // same name.
                                                       return Command(
                                                           ListRegisterNames{std::move(registers)});
                                                     }))},
      {"data-list-register-values", argumentsOnly(registerValuesArguments())},
      {"data-list-changed-registers", fixedCommand(ListChangedRegisters{})},
      {"data-read-memory", languageArguments(dataReadMemoryArguments(registers))},
      {"data-read-memory-bytes", languageArguments(dataReadMemoryBytesArguments(registers))},
      {"set", set},
      {"gdb-set", set},
      {"show", show},
      {"gdb-show", show},
      {"inferior-tty-set", argumentsOnly(map(word(),
                                             [](std::string terminal) {
                                               // The terminal is required, since `word` is not
                                               // wrapped in `maybe`.
                                               return Command(
                                                   Set{InferiorTTY{std::move(terminal)}});
                                             }))},
      {"inferior-tty-show", fixedCommand(Show{InferiorTTY{""}})},
      {"environment-cd", argumentsOnly(parseFilepath([](std::string directory) {
         return Command(Set{WorkingDirectory{std::move(directory)}});
       }))},
      {"environment-pwd", fixedCommand(Show{WorkingDirectory{""}})},
      {"environment-directory", argumentsOnly(environmentDirectoryArguments())},
      {"file-exec-and-symbols", execFile(true)},
      {"file-exec-file", execFile(false)},
      {"break-list", fixedCommand(BreakList{})},
      {"file-list-exec-source-files", fixedCommand(FileListExecSourceFiles{})},
      {"file-list-exec-source-file", fixedCommand(FileListExecSourceFile{})},
      {"version", version},
      {"gdb-version", version},
      {"list-features", fixedCommand(ListFeatures{})},
      {"list-target-features", fixedCommand(ListTargetFeatures{})},
      {"enable-pretty-printing", fixedCommand(EnablePrettyPrinting{})},
      {"interpreter-exec", argumentsOnly(interpreterExecArguments())},
      {"exit", exit},
      {"gdb-exit", exit},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
