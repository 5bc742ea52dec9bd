/*
 * Fills the command tree with the debugger's own commands, pairing a path of words with a
 * descriptor that holds the parser. The tree is handed through one insertion after another and
 * returned at the end. Commands without arguments carry a ready-made value; the others build
 * theirs from the parsed text.
 */
#include "debugger/console/control_commands.hpp"

#include "debugger/console/settings_commands.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using common::parse::map;

// Returning `Command` gives the two lambdas that call this the right result type without spelling
// it out.
Command interpreterExec(Interpreter interpreter, std::string text) {
  return InterpreterExec{interpreter, std::move(text)};
}

} // namespace

ConsoleCommandTree insertControlCommands(const DebuggerConfig& config, bool pluginSupport,
                                         ConsoleCommandTree tree) {
  using Path = std::vector<std::string>;
  // The tree is moved into the insertion and replaced by its result, so `tree` is whole again
  // before the next call.
  const auto add = [&tree](Path name, CommandDescPtr desc) {
    tree = insertCommand(name, std::move(desc), std::move(tree));
  };
  const auto withArgument = [&config](const auto& parser, auto make) {
    return sharedDesc(argumentCommandDesc(config, map(parser, std::move(make))));
  };
  // Two names share this one descriptor; the same is done for the plug-in list.
  const CommandDescPtr version = sharedDesc(noArgs(Version{}));
  const auto architecture =
      Architecture{Auto<translator::clang::Arch>{translator::clang::Arch::ArchNone}};

  add({"platform", "status"}, sharedDesc(noArgs(Show{architecture})));
  add({"version"}, version);
  add({"info", "lua", "instances"}, sharedDesc(noArgs(LuaInstances{})));
  // Decimal only: "010" is instance 10 and "0x10" is refused.
  add({"lua", "remove", "instance"},
      withArgument(decimalNumber("instance number"),
                   [](std::int64_t n) -> Command { return LuaRemoveInstance{lua::LuaId{n}}; }));
  // Without support the names are absent from the tree, so typing one is an undefined command
  // rather than a refusal by a parser.
  if (pluginSupport) {
    const CommandDescPtr pluginList = sharedDesc(noArgs(PluginList{}));
    add({"info", "plug-ins"}, pluginList);
    add({"plug-in", "info"}, pluginList);
    add({"plug-in", "activate"},
        withArgument(filepath(), [](std::string name) -> Command { return Activate{name}; }));
    add({"plug-in", "deactivate"},
        withArgument(filepath(), [](std::string name) -> Command { return Deactivate{name}; }));
  }
  add({"show", "version"}, version);
  add({"quit"}, sharedDesc(noArgs(Quit{0})));
  // Takes one word or one quoted text, so a command with blanks needs quotes: a bare `a b` fails
  // at `b`.
  add({"interpreter-exec", "mi"}, withArgument(filepath(), [](std::string text) {
        return interpreterExec(Interpreter::MI, std::move(text));
      }));
  // Takes the rest of the line with its inner and trailing blanks, and needs at least one
  // character.
  add({"interpreter-exec", "console"}, withArgument(parseStringSpace(), [](std::string text) {
        return interpreterExec(Interpreter::Console, std::move(text));
      }));
  const auto source = [](std::string path, std::vector<std::string> arguments) -> Command {
    return Source{false, std::move(path), std::move(arguments)};
  };
  // Built without `withArgument`, which has no place for a completer. With one, a single argument
  // word without a blank after it is left by the lookup to the completer or the caller.
  add({"source"},
      sharedDesc(argumentCommandDesc(config, parseFilepathAndArgs(source), fileNameCompleter())));
  // The empty text is accepted, so `complete` alone is a valid command.
  add({"complete"}, withArgument(parseStringSpaceOrEmpty(), [](std::string text) -> Command {
        return Complete{std::move(text)};
      }));
  CommandDesc printStack =
      settingCommandDesc(config, parseBool(), [](bool on) { return PythonPrintStack{on}; });
  // Must come before the descriptor is moved into its shared form below.
  printStack.cdCompleter = onOffCompleter();
  add({"maintenance", "set", "python", "print-stack"}, sharedDesc(std::move(printStack)));
  // The `false` is fixed when the tree is built and does not reflect the current setting.
  add({"maintenance", "show", "python", "print-stack"},
      sharedDesc(noArgs(Show{PythonPrintStack{false}})));
  return tree;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
