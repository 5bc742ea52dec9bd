/*
 * Turns command lines into commands under a `LookupContext`. The console's own path matches a line
 * and updates the remembered match in the state within one locked update. The two scripting
 * lookups are closures that carry their own copy of the context and leave the state alone.
 * `bindLookups` puts these closures into their cells and then sends the kernel a completer;
 * `refreshLookups` does the same with the context read from the state.
 */
#include "debugger/terminal/lookups.hpp"

#include "debugger/console/match.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"
#include "debugger/terminal/submission.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace console = interpreter::console;

namespace {

using LookupOutcome = std::expected<console::MatchInfo, std::string>;

// The answer of an empty line: the last match when it may run again.
console::MatchInfo repetition(const std::optional<console::MatchInfo>& last) {
  // The remembered match may carry no command, so that is tested before the command is asked
  // whether it may repeat.
  if (last && last->matchedCommand && !preventCommandRepeat(*last->matchedCommand))
    return *last;
  return console::mkEmptyInfo("");
}

} // namespace

LookupOutcome lookupCommandLine(StateCell& cState, const LookupContext& context,
                                std::string_view line) {
  return lockedUpdateWithResult(cState, [&](const CmdState& state) {
    std::pair<CmdState, LookupOutcome> result{state, console::mkEmptyInfo("")};
    // Returning here leaves `_lastCommand` as it was: after "kill", an empty line gives the empty
    // match, yet "kill" stays remembered.
    if (line.empty()) {
      result.second = repetition(state._lastCommand);
      return result;
    }
    result.second = console::matchCommand(context.debugInfo.get(), context.language, line, false,
                                          *context.commandTree);
    // A successful match can still name no command, so both conditions are needed before it
    // replaces the remembered one.
    if (result.second && result.second->matchedCommand)
      result.first._lastCommand = *result.second;
    else
      result.first._lastCommand.reset();
    return result;
  });
}

CommandLookup consoleLineLookup(const LookupContext& context) {
  // The context is captured by value because the closure outlives the reference passed in.
  return [context](std::string_view line)
             -> std::expected<std::shared_ptr<const console::MatchInfo>, std::string> {
    auto match = console::matchCommand(context.debugInfo.get(), context.language, line, false,
                                       *context.commandTree);
    if (!match)
      return std::unexpected(std::move(match.error()));
    return std::make_shared<const console::MatchInfo>(std::move(*match));
  };
}

MICommandLookup miLineLookup(std::shared_ptr<const interpreter::mi::MIDecoder> decoder,
                             const LookupContext& context) {
  return [decoder = std::move(decoder),
          context](std::string_view line) -> std::expected<TokenCommand, TokenResponse> {
    auto decoded = interpreter::mi::parseMI(*decoder, context.debugInfo.get(), context.language,
                                            *context.commandTree, line);
    // The token goes out with the error text too, so a refusal can be tied to the line that caused
    // it.
    if (auto* text = std::get_if<std::string>(&decoded.result))
      return std::unexpected(
          TokenResponse{std::move(decoded.token), ErrorMessage{std::move(*text)}});
    return TokenCommand{std::move(decoded.token), std::move(std::get<Command>(decoded.result))};
  };
}

void bindLookups(const CommandPlaces& places, const LookupContext& context) {
  places.commandLookup.modify([&](const CommandLookup&) { return consoleLineLookup(context); });
  places.miCommandLookup.modify(
      [&](const MICommandLookup&) { return miLineLookup(places.decoder, context); });
  sendCompleter(places.commandChannel, context);
}

void refreshLookups(const CommandPlaces& places) {
  bindLookups(places, readInterpreterContext(places.cState));
}

} // namespace vornale::debugger::kernel::interaction::terminal
