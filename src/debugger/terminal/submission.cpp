#include "debugger/terminal/submission.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/console/completion.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// `text` up to and including its last white-space character; empty when it
// has none.
std::string throughLastSpace(const std::string& text) {
  std::size_t end = 0;
  for (std::size_t offset = 0; offset < text.size();)
    if (common::isSpaceChar(common::decodeUtf8At(text, offset)))
      end = offset;
  return text.substr(0, end);
}

} // namespace

void submitCommand(StateCell& cState, CommandChannel& channel, Token token, Command command) {
  if (auto* source = std::get_if<Source>(&command.command)) {
    lockedUpdate(cState, [&token, source](const CmdState& state) {
      CmdState next = state;
      ++next._scriptsStarted;
      next._sourceToken = token.tokenNumber;
      source->interrupted = source->interrupted || state._sourcesInterrupted;
      return next;
    });
    source->fromTerminal = true;
  }
  if (loadsProgram(command))
    lockedUpdate(cState, [](const CmdState& state) {
      CmdState next = state;
      next._loadUnread = true;
      return next;
    });
  channel.write({std::move(token), std::move(command)});
}

namespace {

void setSourcesInterrupted(StateCell& cState, bool interrupted) {
  lockedUpdate(cState, [interrupted](const CmdState& state) {
    CmdState next = state;
    next._sourcesInterrupted = interrupted;
    return next;
  });
}

} // namespace

SourcesInterrupted::SourcesInterrupted(StateCell& cState, bool interrupted)
    : cState_(cState), interrupted_(interrupted) {
  if (interrupted_)
    setSourcesInterrupted(cState_, true);
}

SourcesInterrupted::~SourcesInterrupted() {
  if (interrupted_)
    setSourcesInterrupted(cState_, false);
}

Completer consoleCompleter(const LookupContext& context) {
  // The completion reads the debug information through a plain pointer:
  // the completer keeps it alive.
  auto complete = interpreter::console::completion(*context.commandTree, context.debugInfo.get(),
                                                   context.language);
  return [debugInfo = context.debugInfo,
          complete = std::move(complete)](const std::string& line) -> std::vector<std::string> {
    const auto [remainingReversed, items] = complete(common::reverseCharacters(line), "");
    if (items.size() == 1 && items.front().display.empty())
      return {line + items.front().replacement + " "};
    const std::string prefix = throughLastSpace(common::reverseCharacters(remainingReversed));
    std::vector<std::string> lines;
    lines.reserve(items.size());
    for (const auto& item : items)
      lines.push_back(prefix + item.display);
    return lines;
  };
}

void sendCompleter(CommandChannel& channel, const LookupContext& context) {
  channel.write({noToken, SetCompleter{consoleCompleter(context)}});
}

} // namespace vornale::debugger::kernel::interaction::terminal
