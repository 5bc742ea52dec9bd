#include "debugger/lua/command_lines.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/console/response.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"
#include "debugger/lua/adapted_commands.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/mi_table.hpp"
#include "debugger/lua/target_function.hpp"
#include "debugger/mi/response.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction;

namespace {

// The matcher leaves the last word of a command that completes its
// argument to the caller, as the word may still be being typed. A script's
// line is whole: the word is the argument unless the line ends in a blank.
Command completedCommand(const CommandLineContext& context, const std::string& line,
                         const interpreter::console::MatchInfo& info) {
  const std::u32string characters = common::decodeUtf8(line);
  if (characters.empty() || common::isSpaceChar(characters.back()))
    throw LuaException("incomplete command: " + line);
  auto parsed = info.matchWithCompleter->cdParser(nullptr, context.language, std::nullopt,
                                                  info.lastMatchedWord);
  if (!parsed)
    throw LuaException(parsed.error());
  return std::move(*parsed);
}

// A block command ("commands", "step-commands") takes its block from the
// console lines after it; a script's line has none, and sent without one
// it would empty the list it names.
Command withItsBlock(Command command, const std::string& line) {
  const auto* attach = std::get_if<BreakCommands>(&command.command);
  const auto* step = std::get_if<StepCommands>(&command.command);
  if ((attach && attach->commands.empty()) || (step && step->commands.empty()))
    throw LuaException("block command without its block: " + line);
  return command;
}

// The command of a console line, or the raised failure.
Command lookUpConsoleLine(const CommandLineContext& context, const std::string& line) {
  const auto found = context.interaction.commandLookup->with(
      [&](const CommandLookup& lookup) { return lookup(line); });
  if (!found)
    throw LuaException(found.error());
  const interpreter::console::MatchInfo& info = **found;
  // The console reads a blank line as the command that does nothing; from
  // a script it names no command.
  if (interpreter::console::emptyLine(info))
    throw LuaException("empty command");
  if (info.matchedCommand) {
    if (std::holds_alternative<InterpreterExec>(info.matchedCommand->command))
      throw LuaException("interpreter-exec not currently supported");
    return withItsBlock(*info.matchedCommand, line);
  }
  if (info.matchWithCompleter)
    return withItsBlock(completedCommand(context, line, info), line);
  throw LuaException(interpreter::console::showCommandLookupFailure(info));
}

// The first answer to the call's own command that is not an acceptance:
// what is left of an earlier command's answers carries that command's
// number. The instance's stop flag ends the wait, as it ends that of an MI
// command. With `acceptanceEnds`, an acceptance that comes first ends the
// wait with no answer: the command has answered all it had.
std::optional<Response> ownAnswer(ResponseQueue& responses, const KeptLuaState& instance,
                                  std::optional<std::int64_t> number, bool acceptanceEnds) {
  while (true) {
    std::optional<TokenResponse> answer =
        atomically([&](Transaction& tx) -> std::optional<TokenResponse> {
          if (instance.luaStop->load())
            return std::nullopt;
          return responses.read(tx);
        });
    if (!answer)
      throw LuaException(interruptedText(instance));
    if (answer->first.tokenNumber != number)
      continue;
    if (!std::holds_alternative<AcceptingCommands>(answer->second.response))
      return std::move(answer->second);
    if (acceptanceEnds)
      return std::nullopt;
  }
}

Response ownAnswer(ResponseQueue& responses, const KeptLuaState& instance,
                   std::optional<std::int64_t> number) {
  return *ownAnswer(responses, instance, number, false);
}

// A load's debug information reaches the lookups before the call returns,
// so that the script's next line is read with it.
void awaitLoadRead(const CommandLineContext& context, bool loads) {
  if (loads && context.interaction.awaitLookups)
    context.interaction.awaitLookups();
}

std::string textOf(const TextReturn& text) {
  if (const auto* line = std::get_if<Text>(&text))
    return line->text;
  if (const auto* part = std::get_if<TextNoNewline>(&text))
    return part->text;
  return {};
}

// Sends the command under the instance's next number, answered on the
// table's channel.
std::optional<std::int64_t> sendOwnCommand(const CommandLineContext& context,
                                           const KeptLuaState& instance, lua_State* state,
                                           Token token, Command command) {
  std::optional<std::int64_t> number;
  submitUninterrupted(state, token, [&] {
    number = tokenIdent(instance);
    token.tokenNumber = number;
    token.tokenResponseChannel =
        std::pair{context.responses, std::make_shared<const KeptLuaState>(instance)};
    context.interaction.sendCommand({std::move(token), std::move(command)});
  });
  return number;
}

bool blank(const std::string& line) {
  const std::u32string characters = common::decodeUtf8(line);
  return std::ranges::all_of(characters, [](char32_t c) { return common::isSpaceChar(c); });
}

// The console line of an MI line, answered as the MI answers it: a blank
// line does nothing and is done; another runs as `consoleCommand` runs it
// and is done, is running when it starts the program, or gives its error
// record. Two results: the record as a table and the console text that the
// line showed.
int consoleLineOfMI(const CommandLineContext& context, const KeptLuaState& instance,
                    lua_State* state, const Token& miToken, const std::string& line) {
  Command command = blank(line) ? Command{NullCommand{}} : lookUpConsoleLine(context, line);
  const bool loads = loadsProgram(command);
  // The thread and frame that the MI line names are the console line's, as
  // in an MI session.
  Token token;
  token.tokenThreadContext = miToken.tokenThreadContext;
  token.tokenFrame = miToken.tokenFrame;
  const std::optional<std::int64_t> number =
      sendOwnCommand(context, instance, state, std::move(token), std::move(command));
  Response answer = ownAnswer(*context.responses, instance, number);
  // A line step from code without line rows says so in a text ahead of its
  // own answer, which follows it at once; a text that the acceptance
  // follows is the line's whole answer. The text is the line's console
  // text, the answer its record.
  std::string shown;
  while (const auto* text = std::get_if<RespOnlyText>(&answer.response)) {
    std::optional<Response> next = ownAnswer(*context.responses, instance, number, true);
    if (!next)
      break;
    shown += text->text;
    answer = std::move(*next);
  }
  awaitLoadRead(context, loads);
  Response record = answer;
  const bool ownRecord = std::holds_alternative<ErrorMessage>(answer.response) ||
                         std::holds_alternative<RespRunning>(answer.response) ||
                         std::holds_alternative<RespStepping>(answer.response);
  if (!ownRecord)
    record.response = RespDone{};
  const std::optional<interpreter::mi::MiOutput> output =
      interpreter::mi::responseMI(context.registerText, context.config, record);
  if (!output)
    throw LuaException("no MI record for the console line: " + line);
  miTable(state, *output);
  pl::pushString(state, shown + textOf(interpreter::console::responseConsole(
                                    context.registerText, nullptr, context.config, answer)));
  return 2;
}

} // namespace

int consoleCommand(const CommandLineContext& context, const KeptLuaState& instance,
                   lua_State* state) {
  mayWaitForKernel();
  // Without arguments index -1 would be the function itself: read nil.
  const int arguments = pl::top(state);
  if (arguments == 0)
    pl::pushNil(state);
  const std::string line = luaStringArgument(state, -1);
  // The line alone, or after the table of a method call.
  if (arguments > 2 || (arguments == 2 && pl::typeAt(state, 1) != pl::LuaType::TypeTable))
    signatureMismatch("consoleCommand");
  Command command = lookUpConsoleLine(context, line);
  const bool loads = loadsProgram(command);
  // The answers come back on this table's channel under the call's own
  // number, as those of an MI command do.
  const std::optional<std::int64_t> number =
      sendOwnCommand(context, instance, state, Token{}, std::move(command));
  pl::pop(state, 1);
  const Response answer = ownAnswer(*context.responses, instance, number);
  awaitLoadRead(context, loads);
  // A line that fails fails the call, as one that names no command does.
  if (const auto* failure = std::get_if<ErrorMessage>(&answer.response))
    throw LuaException(failure->message);
  pl::pushString(state, textOf(interpreter::console::responseConsole(context.registerText, nullptr,
                                                                     context.config, answer)));
  return 1;
}

int miCommand(const CommandLineContext& context, const KeptLuaState& instance, lua_State* state) {
  mayWaitForKernel();
  std::string line = luaStringArgument(state, 1);
  if (pl::top(state) > 1)
    signatureMismatch("miCommand");
  // A blank line names no command, as for `consoleCommand`; the MI reads it
  // as a console line that does nothing.
  if (blank(line))
    throw LuaException("empty command");
  for (;;) {
    auto decoded = context.interaction.miCommandLookup->with(
        [&](const MICommandLookup& lookup) { return lookup(line); });
    if (!decoded) {
      const auto* refusal = std::get_if<ErrorMessage>(&decoded.error().second.response);
      throw LuaException(refusal ? refusal->message : std::string("cannot decode the MI line"));
    }
    auto [token, command] = std::move(*decoded);
    // A line of another interpreter (a console line, "-interpreter-exec")
    // is run by that interpreter, as the MI runs it.
    if (const auto* exec = std::get_if<InterpreterExec>(&command.command)) {
      if (exec->interpreter == Interpreter::MI) {
        line = exec->command;
        continue;
      }
      return consoleLineOfMI(context, instance, state, token, exec->command);
    }
    const bool loads = loadsProgram(command);
    const std::optional<std::int64_t> number =
        sendOwnCommand(context, instance, state, std::move(token), std::move(command));
    const interpreter::mi::MiOutput answer =
        getResponse(context.registerText, number, context.config, *context.responses, &instance);
    awaitLoadRead(context, loads);
    miTable(state, answer);
    return 1;
  }
}

} // namespace vornale::debugger::lua
