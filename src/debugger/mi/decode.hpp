#pragma once
// The decoding of machine-interface command lines: the entries of the
// context options and the frame that reads them around a command's own
// arguments and gives the command its token.

#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/mi/context_options.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// The change that one option makes to the options record.
using OptionUpdate = std::function<MIOptions(MIOptions)>;

// Reads one option (its word exactly, the white space after it and its
// value) and yields its update. Fails without consuming input, expecting
// its word, when the input does not begin with the word; after the word a
// missing or malformed value fails the parse.
using OptionEntry = ArgParser<OptionUpdate>;

// "--frame" and an integer: the frame.
const OptionEntry& frameOption();
// "--thread" and an integer: appends that thread.
const OptionEntry& threadOption();
// "--thread-group" and an integer, with "i" directly in front for an
// inferior: appends that inferior or thread group.
const OptionEntry& threadGroupOption();
// "--language" and a language name.
const OptionEntry& languageOption();
const OptionEntry& availableOption();       // "--available"
const OptionEntry& allOption();             // "--all"
const OptionEntry& noFrameFiltersOption();  // "--no-frame-filters": filters off
const OptionEntry& skipUnavailableOption(); // "--skip-unavailable"
// "--recurse" and an integer.
const OptionEntry& recurseOption();
// The print values, labelled "print-values": decimal digits of the value 0,
// 1 or 2, or "--no-values", "--all-values" or "--simple-values". Any other
// number is "out of range"; the entry then fails without consuming input,
// its error after the number.
const OptionEntry& printValuesOption();

// One run of context options: frame, thread-group and thread, then
// `extras` in order, tried at each position until none reads an option.
// Yields `start` with the updates applied, the last written first (so a
// field takes its first written value, and the contexts come out with the
// last written first, before those of `start`). Never fails without
// consuming input.
ArgParser<MIOptions> contextOptions(std::vector<OptionEntry> extras, MIOptions start);

// The parser of a command's arguments, given the options before them.
using MICommandParser = std::function<ArgParser<Command>(const MIOptions&)>;

// The options before the arguments (from `emptyOptions`), the command's
// parser given them, then the options after the arguments (from those
// before). A language given before the arguments is the run's language
// for the rest of the line. The token carries the frame and the thread
// contexts of all the options; its number and answer channel are absent.
ArgParser<std::pair<Token, Command>> withContextOptions(std::vector<OptionEntry> extras,
                                                        MICommandParser command);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
