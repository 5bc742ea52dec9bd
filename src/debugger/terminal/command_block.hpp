#pragma once
// The block of commands that follows a console "commands" or
// "step-commands" line: the lines up to "end", each looked up as a console
// line, read and checked in full before the command built from them goes to
// the kernel.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/state.hpp"

#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// The command of a looked-up console line: the lookup's own, else the one
// that the entry's parser makes of the word still being typed; none for a
// blank line; else the parser's text or that of the failed lookup.
std::expected<std::optional<Command>, std::string>
lineCommand(const LookupContext& context, const interpreter::console::MatchInfo& match);

// The commands of a block and the line that each was read from, after its
// leading white space (a blank line that repeats a command: that command's
// line).
struct CommandList {
  std::vector<Command> commands;
  std::vector<std::string> lines;
};

// Shows that the block waits for its next line, where the line source's own
// prompt would not reach the user (an MI client); null: the prompt "> ".
using BlockPrompt = std::function<void()>;

// Whether the line's first word names one of the console's block commands
// ("commands", "step-commands"), whatever follows it.
bool namesBlockCommand(const LookupContext& context, std::string_view line);

// Reads the lines of a block from `lines`, each behind its prompt, up to a
// line that is "end" in any case, white space before and after it
// ignored, and gives
// their commands in line order. A line whose first word names a block
// command opens a nested block, whose lines up to its own "end" belong to
// it; so does a line that starts with one of GDB's block words that the
// console lacks ("if", "while", "define", "document", ...). A line that
// cannot stand in a block refuses the whole block, once it is read to its
// end, so that none of its lines is taken for a console line: "block
// refused at its line N, "LINE": " and why, for the first such line (the
// lines after it are read, not looked up). A blank line adds nothing; each
// other line is looked up with `lookupCommandLine` under `context`. The
// history is put back after each line. At a terminal an end of input is
// ignored; elsewhere it fails the block with "end of input inside a
// commands block".
std::expected<CommandList, std::string> readCommandBlock(StateCell& cState,
                                                         const LookupContext& context,
                                                         LineSource& lines,
                                                         const BlockPrompt& prompt = {});

// What the block step is bound to when the front end starts.
struct CommandBlockStep {
  StateCell& cState;
  CommandChannel& commandChannel;
  // Where the instruction goes: standard output, never the log; none in an
  // MI session, which GDB's clients know to prompt with `prompt` alone.
  std::FILE* output;
  BlockPrompt prompt = {};
};

// Makes the command to submit of the block's commands, or the text that
// refuses it once it is read.
using BlockBuilder = std::function<std::expected<Command, std::string>(CommandList)>;

// Writes the instruction line, reads the block and submits (`token`, the
// builder's command of it). A block that fails, or that the builder
// refuses, submits nothing and its text is returned unprinted.
std::expected<void, std::string> enterCommandBlock(const CommandBlockStep& step,
                                                   const BlockBuilder& build,
                                                   const LookupContext& context, const Token& token,
                                                   LineSource& lines);

// For a block command line refused whatever its block holds (its argument
// does not parse): writes the instruction line and reads the block to its
// end, nested blocks and all, looking none of its lines up, so that none
// runs; then gives `refusal`. An end of input ends the read as the block's
// end would.
std::unexpected<std::string> refuseCommandBlock(const CommandBlockStep& step,
                                                const LookupContext& context, LineSource& lines,
                                                std::string refusal);

} // namespace vornale::debugger::kernel::interaction::terminal
