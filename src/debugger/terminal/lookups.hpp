#pragma once
// The lookups of command lines: the console's own, which lets an empty line
// repeat the last command, and the two that the scripting layer runs
// through the cells of `ExternalInteraction`, each bound to one context.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/mi/line.hpp"
#include "debugger/terminal/state.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::terminal {

// Looks a console line up under `context` and remembers in `_lastCommand`
// the match of a line that names a command; a line that names none, or is
// refused, clears it. An empty line (the callers strip leading white
// space) gives the remembered match again unless its command must not be
// repeated, and else the empty match; it changes nothing. Match and update
// are one locked update.
std::expected<interpreter::console::MatchInfo, std::string>
lookupCommandLine(StateCell& cState, const LookupContext& context, std::string_view line);

// The console lookup of a line under `context`, for `commandLookup`.
CommandLookup consoleLineLookup(const LookupContext& context);

// The machine-interface decoding of a line under `context`, for
// `miCommandLookup`: the token and command, or the token and an
// `ErrorMessage` with the decoder's text.
MICommandLookup miLineLookup(std::shared_ptr<const interpreter::mi::MIDecoder> decoder,
                             const LookupContext& context);

// The places besides the state that follow the console command tree and
// the loaded program: the scripting layer's two lookup cells and the
// kernel's completer. The front end fills them at start-up and changes them
// only on the notification thread.
struct CommandPlaces {
  StateCell& cState;
  LockedCell<CommandLookup>& commandLookup;
  LockedCell<MICommandLookup>& miCommandLookup;
  CommandChannel& commandChannel;
  std::shared_ptr<const interpreter::mi::MIDecoder> decoder;
};

// Binds both cells and a new kernel completer to `context`, one lock at a
// time. A caller that read a cell's old lookup finishes with it.
void bindLookups(const CommandPlaces& places, const LookupContext& context);

// `bindLookups` to the context that the state holds now: after a change of
// the debug information or of the source language.
void refreshLookups(const CommandPlaces& places);

} // namespace vornale::debugger::kernel::interaction::terminal
