#pragma once
// The decoding of one machine-interface input line: white space, an
// optional token number, then "-", a command name and what the command's
// table entry reads, or else the rest of the line as a console command.

#include "common/language.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/mi/command_table.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// The command table of one target, built once and shared by every line.
// The target configuration must outlive the decoder.
struct MIDecoder {
  explicit MIDecoder(const DebuggerConfig& config);

  const DebuggerConfig* targetConfig;
  MICommandTable miCommandTable;
};

// The line's token, and its command or the one-line text of why it does
// not decode. The token of a decoded MI command carries the frame and the
// thread contexts of its options; that of an error only the line's number,
// or nothing when even the number cannot be read.
struct MIDecoded {
  Token token;
  std::variant<Command, std::string> result;
};

// The grammar of one whole line, to its end: the line's token number
// replaces that of the entry's token. The parsers run in an input that lends
// them an `ArgumentParserState`; the table must outlive the parser.
ArgParser<std::pair<Token, Command>> miLine(const MICommandTable& table);

// Pure: takes no lock, keeps nothing between calls and throws for no input,
// whatever its bytes (ill-formed UTF-8 is read as U+FFFD).
MIDecoded parseMI(const MIDecoder& decoder, const ProgramDebugInfo* programDebugInfo,
                  common::Language language, const console::ConsoleCommandTree& commandTree,
                  std::string_view line);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
