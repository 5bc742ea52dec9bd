/*
 * Adds the console commands "module insert", "module remove" and "module list" and supplies the
 * callbacks behind them. A parser turns the typed argument into a DoCallBack that carries a
 * callback and its Lua arguments; running it leads to one of the three plain functions. Insert and
 * remove pass a Command to the executor and hand its error text back, while list reads the CPU
 * state cell directly. The callbacks own what they need, so they stay usable after registration
 * has returned.
 */
#include "debugger/nut/console_commands.hpp"

#include "common/util.hpp"
#include "debugger/console/settings_commands.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/lua/instance.hpp"
#include "file/nut/mod_file.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

namespace vornale::debugger::target::nut {

using kernel::EnvironmentDirectories;
using kernel::interaction::CallBack;
using kernel::interaction::CallBackResult;
using kernel::interaction::DoCallBack;
using kernel::interaction::Response;
namespace console = kernel::interaction::interpreter::console;

namespace {

// The process's directory now: "module insert" follows the working-directory
// setting, which moves the process. Empty when it cannot be read, which
// leaves a relative path relative to the root.
std::string processDirectory() {
  // With the error code passed in, a directory that cannot be read is reported here instead of
  // thrown as an exception.
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  return error ? std::string() : directory.string();
}

CallBackResult answer(Response response) {
  return std::make_shared<const Response>(std::move(response));
}

} // namespace

// Inserts the module file named by the single string argument. The error is either the argument
// message or the text of the executor, passed on unchanged.
CallBackResult moduleInsert(const CommandExecutor& doCommand, const std::string& homeDirectory,
                            const ModuleArguments& arguments) {
  // The count is tested first, so an empty list is not indexed; an argument of another type gives
  // null as well and ends in the same message.
  const auto* path = arguments.size() == 1 ? std::get_if<lua::ArgString>(&arguments[0]) : nullptr;
  if (path == nullptr)
    return std::unexpected(std::string("expecting single argument"));
  // The path is resolved at the time of the call, not at registration: after a change of working
  // directory the same relative path names a file in the new directory.
  const auto attached =
      doCommand(ModuleAttach{common::canonicalize(processDirectory(), homeDirectory, path->bytes)});
  if (!attached)
    return std::unexpected(attached.error());
  return lua::callBackSuccess();
}

// Does no range check of its own: 16 or -1 goes on to the command, whose refusal comes back as the
// error.
CallBackResult moduleDetach(const CommandExecutor& doCommand, const ModuleArguments& arguments) {
  // The console and the Lua function always pass one integer; anything else
  // detaches nothing.
  if (const auto* page = arguments.size() == 1 ? std::get_if<lua::ArgInt>(&arguments[0]) : nullptr)
    if (const auto detached = doCommand(ModuleDetach{page->value}); !detached)
      return std::unexpected(detached.error());
  return lua::callBackSuccess();
}

// Lists the attached modules with their pages, in the order in which the ROM holds them. With none
// attached the answer is an empty list, not an error.
CallBackResult moduleList(CPUStateCell& cpu, const ModuleArguments&) {
  kernel::interaction::NutRespModules modules;
  // The list is filled while the cell is held, because the state reference is good only inside
  // this call; the response is wrapped after the cell is free.
  cpu.with([&](const NutState& state) {
    for (const simulator::AttachedPlugin& attached : state._mem._attachedPlugins)
      modules.modules.emplace_back(file::nut::pluginText(attached._attachedPlugin),
                                   attached._attachedPages);
  });
  return answer(std::move(modules));
}

// The executor and the home directory are moved into the closure, which may be called long after
// the caller's own variables are gone.
CallBack moduleInsertCallBack(CommandExecutor doCommand, std::string homeDirectory) {
  return [doCommand = std::move(doCommand), home = std::move(homeDirectory)](
             const auto&, const EnvironmentDirectories&, const ModuleArguments& arguments,
             const auto&) { return moduleInsert(doCommand, home, arguments); };
}

CallBack moduleDetachCallBack(CommandExecutor doCommand) {
  return [doCommand = std::move(doCommand)](const auto&, const EnvironmentDirectories&,
                                            const ModuleArguments& arguments, const auto&) {
    return moduleDetach(doCommand, arguments);
  };
}

// The shared pointer keeps the cell alive for as long as the callback exists.
CallBack moduleListCallBack(std::shared_ptr<CPUStateCell> cpu) {
  return [cpu = std::move(cpu)](const auto&, const EnvironmentDirectories&,
                                const ModuleArguments& arguments,
                                const auto&) { return moduleList(*cpu, arguments); };
}

// Takes the tree by value, threads it through three insertions and returns the result; the caller
// must go on with the returned tree.
console::ConsoleCommandTree registerTargetCommands(console::ConsoleCommandTree tree,
                                                   const DebuggerConfig& config,
                                                   CommandExecutor doCommand,
                                                   std::shared_ptr<CPUStateCell> cpu,
                                                   std::string homeDirectory) {
  // Copies the executor, since the next line moves it away. Moving it here instead would leave the
  // detach callback without a usable one.
  const CallBack insert = moduleInsertCallBack(doCommand, std::move(homeDirectory));
  const CallBack detach = moduleDetachCallBack(std::move(doCommand));
  // Parsing does not touch the file: it yields a command that holds the path as typed, and the
  // callback resolves it when run.
  const auto insertParser = kernel::interaction::parseFilepath(
      [insert](const std::string& path) -> kernel::interaction::Command {
        return DoCallBack{insert, {lua::ArgString{path}}};
      });
  // A number past 64 bits is no page either; the detach refuses the others.
  const auto detachParser =
      common::parse::andThen(kernel::interaction::natural(),
                             [detach](const common::Integer& page)
                                 -> kernel::interaction::ArgParser<kernel::interaction::Command> {
                               // A page such as 16 fits and is refused later by the detach.
                               // 18446744073709551616 does not fit, so it fails here while
                               // parsing, with the same wording from notAPage.
                               if (const auto number = common::toInt64(page))
                                 return common::parse::pure(kernel::interaction::Command{
                                     DoCallBack{detach, {lua::ArgInt{*number}}}});
                               return common::parse::fail<kernel::interaction::Command>(
                                   notAPage(common::integerText(page)));
                             });
  tree = console::insertCommand({"module", "insert"},
                                console::sharedDesc(console::argumentCommandDesc(
                                    config, insertParser, console::fileNameCompleter())),
                                std::move(tree));
  // No completer is given for the page number, unlike the file name above.
  tree = console::insertCommand(
      {"module", "remove"},
      console::sharedDesc(console::argumentCommandDesc(config, detachParser, std::nullopt)),
      std::move(tree));
  // Needs no argument parser, so the callback is bound at once with an empty argument list. This
  // is the last use of the cell pointer, which is moved in.
  return console::insertCommand({"module", "list"},
                                console::sharedDesc(kernel::interaction::noArgs(
                                    DoCallBack{moduleListCallBack(std::move(cpu)), {}})),
                                std::move(tree));
}

} // namespace vornale::debugger::target::nut
