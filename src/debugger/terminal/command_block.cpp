#include "debugger/terminal/command_block.hpp"

#include "common/io_failure.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/console/match.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/terminal/lookups.hpp"
#include "debugger/terminal/submission.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace console = interpreter::console;

namespace {

using BlockLine = std::expected<std::optional<Command>, std::string>;

// Puts the history taken at its start back when it goes, also when the
// read raises: whatever the read added is dropped.
class KeptHistory {
public:
  explicit KeptHistory(LineSource& lines) : lines_(lines), saved_(lines.history()) {}
  KeptHistory(const KeptHistory&) = delete;
  KeptHistory& operator=(const KeptHistory&) = delete;
  ~KeptHistory() { lines_.setHistory(std::move(saved_)); }

private:
  LineSource& lines_;
  LineHistory saved_;
};

// The next line of the block; none when the input has ended for good.
std::optional<std::string> readBlockLine(LineSource& lines, const BlockPrompt& prompt) {
  for (;;) {
    std::optional<std::string> line;
    {
      const KeptHistory kept(lines);
      if (prompt)
        prompt();
      line = lines.readLine(prompt ? "" : "> ");
    }
    if (line || !lines.isTerminal())
      return line;
  }
}

bool isBlockSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view afterLeadingSpace(std::string_view line) {
  const auto first = std::find_if_not(line.begin(), line.end(), isBlockSpace);
  return line.substr(static_cast<std::size_t>(first - line.begin()));
}

// Whether the line holds nothing but white space, in Unicode's sense as
// the console's lookup has it.
bool isBlankLine(std::string_view text) {
  return std::ranges::all_of(common::decodeUtf8(text), common::isSpaceChar);
}

// The line, its leading white space gone, without its trailing white
// space either: a blank or a tab after a block word is invisible in a
// script, and GDB takes the word as it is.
std::string_view withoutTrailingSpace(std::string_view text) {
  const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlockSpace);
  return text.substr(0, static_cast<std::size_t>(text.rend() - last));
}

bool endsBlock(std::string_view text) {
  const std::string_view word = withoutTrailingSpace(text);
  return word.size() == 3 && std::tolower(static_cast<unsigned char>(word[0])) == 'e' &&
         std::tolower(static_cast<unsigned char>(word[1])) == 'n' &&
         std::tolower(static_cast<unsigned char>(word[2])) == 'd';
}

// How a line opens a nested block: not at all, as a block of commands
// (whose lines may open blocks of their own), or as a block of text or of
// another language's code, whose lines up to "end" are taken as they are.
enum class Opening { None, Commands, Text };

// How the word, in any letter case, opens a block as one of GDB's commands
// that read lines up to "end": "if" (with its "else"), "while", "define"
// and the tracepoint actions' "while-stepping" with its aliases a block of
// commands; "document", and "python", "compile" and "guile" with theirs
// when nothing follows them on the line, a block of text. The console has
// none of them, so such a line is refused, but a script written for GDB
// means its lines up to that "end" as the nested block's.
Opening foreignOpening(const LookupContext& context, std::string_view word, std::string_view rest) {
  std::string lower(word);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (context.commandTree->children.contains(lower))
    return Opening::None;
  for (const std::string_view name : {"if", "while", "define", "while-stepping", "stepping", "ws"})
    if (lower == name)
      return Opening::Commands;
  if (lower == "document")
    return Opening::Text;
  if (!afterLeadingSpace(rest).empty())
    return Opening::None;
  for (const std::string_view name : {"python", "py", "compile", "expression", "guile", "gu"})
    if (lower == name)
      return Opening::Text;
  return Opening::None;
}

// How the line opens a nested block: by its first word, as one of the
// console's block commands whatever follows the word, or as one of GDB's.
Opening openingOf(const LookupContext& context, std::string_view text) {
  const std::string_view word =
      text.substr(0, static_cast<std::size_t>(std::find_if(text.begin(), text.end(), isBlockSpace) -
                                              text.begin()));
  if (word.empty())
    return Opening::None;
  if (const Opening foreign = foreignOpening(context, word, text.substr(word.size()));
      foreign != Opening::None)
    return foreign;
  return namesBlockCommand(context, word) ? Opening::Commands : Opening::None;
}

} // namespace

bool namesBlockCommand(const LookupContext& context, std::string_view line) {
  const std::string_view text = afterLeadingSpace(line);
  const std::string_view word =
      text.substr(0, static_cast<std::size_t>(std::find_if(text.begin(), text.end(), isBlockSpace) -
                                              text.begin()));
  if (word.empty())
    return false;
  const auto match = console::matchCommand(context.debugInfo.get(), context.language, word, false,
                                           *context.commandTree);
  return match && match->matchedCommand &&
         (std::holds_alternative<BreakCommands>(match->matchedCommand->command) ||
          std::holds_alternative<StepCommands>(match->matchedCommand->command));
}

namespace {

// A line of a block: as read, the depth of the nested blocks it stands
// in, and whether it ends the block itself.
struct ReadBlockLine {
  std::string line;
  std::size_t depth;
  bool endsOuter;
};

// The nested blocks that are open, innermost last: whether each is one of
// text, whose lines open no block.
using OpenBlocks = std::vector<bool>;

// The next line of the block; none when the input has ended for good.
// `open` follows the nested blocks.
std::optional<ReadBlockLine> nextBlockLine(const LookupContext& context, LineSource& lines,
                                           const BlockPrompt& prompt, OpenBlocks& open) {
  std::optional<std::string> line = readBlockLine(lines, prompt);
  if (!line)
    return std::nullopt;
  ReadBlockLine read{std::move(*line), open.size(), false};
  const std::string_view text = afterLeadingSpace(read.line);
  if (endsBlock(text)) {
    if (open.empty())
      read.endsOuter = true;
    else
      open.pop_back();
  } else if (open.empty() || !open.back()) {
    if (const Opening opening = openingOf(context, text); opening != Opening::None)
      open.push_back(opening == Opening::Text);
  }
  return read;
}

// The command that a looked-up block line adds, none for a blank line, or
// the text that fails the block.
BlockLine blockLineCommand(const LookupContext& context, const console::MatchInfo& match) {
  BlockLine command = lineCommand(context, match);
  if (!command || !*command)
    return command;
  const Command::Alternatives& alternative = (**command).command;
  if (std::holds_alternative<InterpreterExec>(alternative))
    return std::unexpected(std::string("using interpreter-exec not allowed at the moment"));
  if (std::holds_alternative<BreakCommands>(alternative) ||
      std::holds_alternative<StepCommands>(alternative))
    return std::unexpected(std::string("'commands' inside 'commands' not allowed"));
  return command;
}

// Tells the user how to enter the block, where the step has a place for it.
void writeInstruction(const CommandBlockStep& step) {
  if (step.output != nullptr &&
      (std::fputs("enter commands on separate lines, end with 'end' on the last line (no quotes)\n",
                  step.output) == EOF ||
       std::fflush(step.output) == EOF))
    throw common::IOFailure("<stdout>", "hPutStr", errno);
}

} // namespace

std::expected<std::optional<Command>, std::string> lineCommand(const LookupContext& context,
                                                               const console::MatchInfo& match) {
  if (match.matchedCommand)
    return match.matchedCommand;
  if (match.matchWithCompleter) {
    auto parsed = match.matchWithCompleter->cdParser(context.debugInfo.get(), context.language,
                                                     std::nullopt, match.lastMatchedWord);
    if (!parsed)
      return std::unexpected(std::move(parsed.error()));
    return std::move(*parsed);
  }
  if (console::emptyLine(match))
    return std::nullopt;
  return std::unexpected(console::showCommandLookupFailure(match));
}

std::expected<CommandList, std::string> readCommandBlock(StateCell& cState,
                                                         const LookupContext& context,
                                                         LineSource& lines,
                                                         const BlockPrompt& prompt) {
  CommandList block;
  std::optional<std::string> refusal;
  // The nested blocks that are open: their lines are read, not looked up.
  OpenBlocks open;
  for (std::size_t number = 1;; ++number) {
    const std::optional<ReadBlockLine> read = nextBlockLine(context, lines, prompt, open);
    if (!read)
      return std::unexpected(std::string("end of input inside a commands block"));
    if (read->endsOuter)
      break;
    const std::string_view text = afterLeadingSpace(read->line);
    // A blank line adds nothing: it repeats no command in a block, as it
    // would at the prompt.
    if (read->depth > 0 || refusal || isBlankLine(text))
      continue;
    const auto match = lookupCommandLine(cState, context, text);
    BlockLine command =
        match ? blockLineCommand(context, *match) : BlockLine(std::unexpect, match.error());
    if (!command)
      refusal = "block refused at its line " + std::to_string(number) + ", \"" + std::string(text) +
                "\": " + command.error();
    else if (*command) {
      block.commands.push_back(std::move(**command));
      block.lines.push_back(match->matchInputLine);
    }
  }
  if (refusal)
    return std::unexpected(std::move(*refusal));
  return block;
}

std::expected<void, std::string> enterCommandBlock(const CommandBlockStep& step,
                                                   const BlockBuilder& build,
                                                   const LookupContext& context, const Token& token,
                                                   LineSource& lines) {
  writeInstruction(step);
  auto block = readCommandBlock(step.cState, context, lines, step.prompt);
  if (!block)
    return std::unexpected(std::move(block.error()));
  auto built = build(std::move(*block));
  if (!built)
    return std::unexpected(std::move(built.error()));
  submitCommand(step.cState, step.commandChannel, token, std::move(*built));
  return {};
}

std::unexpected<std::string> refuseCommandBlock(const CommandBlockStep& step,
                                                const LookupContext& context, LineSource& lines,
                                                std::string refusal) {
  writeInstruction(step);
  OpenBlocks open;
  for (;;) {
    const std::optional<ReadBlockLine> read = nextBlockLine(context, lines, step.prompt, open);
    if (!read || read->endsOuter)
      return std::unexpected(std::move(refusal));
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal
