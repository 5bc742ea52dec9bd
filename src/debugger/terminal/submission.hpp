#pragma once
// What the terminal front end writes to the kernel's command channel: its
// commands, with the count of the scripts it starts, and the completer of
// partial console lines that the kernel offers its clients.

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/terminal/state.hpp"

namespace vornale::debugger::kernel::interaction::terminal {

// Puts the pair on the channel and returns at once. A `Source` is counted
// in `_scriptsStarted` first, its token number kept in `_sourceToken`, and
// goes with its terminal flag set, so that the kernel reports the script's
// end back; a load (`loadsProgram`) sets `_loadUnread` first. Those updates
// are the only locks taken, and each is given back before the write. So any
// other command may be submitted from inside a locked update of `cState`; a
// `Source` or a load from there is an internal error.
void submitCommand(StateCell& cState, CommandChannel& channel, Token token, Command command);

// While it lives, and only when `interrupted`, the `Source`s submitted go
// interrupted (`CmdState::_sourcesInterrupted`): the line that submits them
// was read before a Ctrl-C that came while it waited for its turn.
class SourcesInterrupted {
public:
  SourcesInterrupted(StateCell& cState, bool interrupted);
  ~SourcesInterrupted();
  SourcesInterrupted(const SourcesInterrupted&) = delete;
  SourcesInterrupted& operator=(const SourcesInterrupted&) = delete;

private:
  StateCell& cState_;
  bool interrupted_;
};

// The completer of a partial console line over `context`: the lines that
// the console completion makes of it. One candidate without a display text
// completes the line with its replacement and a blank; otherwise each
// candidate's display text follows the line's text up to its last white
// space.
Completer consoleCompleter(const LookupContext& context);

// Writes (`noToken`, `SetCompleter`) with the completer over `context`.
void sendCompleter(CommandChannel& channel, const LookupContext& context);

} // namespace vornale::debugger::kernel::interaction::terminal
