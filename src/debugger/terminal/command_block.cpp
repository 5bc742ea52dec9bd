#include "debugger/terminal/command_block.hpp"

#include "common/io_failure.hpp"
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

bool endsBlock(std::string_view text) {
  return text.size() == 3 && std::tolower(static_cast<unsigned char>(text[0])) == 'e' &&
         std::tolower(static_cast<unsigned char>(text[1])) == 'n' &&
         std::tolower(static_cast<unsigned char>(text[2])) == 'd';
}

// Whether the line's first word names a command that reads a block of its
// own, whatever follows the word: the lines up to that block's "end" are
// the nested block's, not this one's.
bool opensBlock(const LookupContext& context, std::string_view text) {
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
  // The blocks of nested block commands that are open: their lines are
  // read, not looked up.
  std::size_t nested = 0;
  for (std::size_t number = 1;; ++number) {
    const std::optional<std::string> line = readBlockLine(lines, prompt);
    if (!line)
      return std::unexpected(std::string("end of input inside a commands block"));
    const std::string_view text = afterLeadingSpace(*line);
    if (endsBlock(text)) {
      if (nested == 0)
        break;
      --nested;
      continue;
    }
    if (nested == 0 && !refusal) {
      const auto match = lookupCommandLine(cState, context, text);
      BlockLine command =
          match ? blockLineCommand(context, *match) : BlockLine(std::unexpect, match.error());
      if (!command)
        refusal = "block refused at its line " + std::to_string(number) + ", \"" +
                  std::string(text) + "\": " + command.error();
      else if (*command) {
        block.commands.push_back(std::move(**command));
        block.lines.push_back(match->matchInputLine);
      }
    }
    if (opensBlock(context, text))
      ++nested;
  }
  if (refusal)
    return std::unexpected(std::move(*refusal));
  return block;
}

std::expected<void, std::string> enterCommandBlock(const CommandBlockStep& step,
                                                   const BlockBuilder& build,
                                                   const LookupContext& context, const Token& token,
                                                   LineSource& lines) {
  if (step.output != nullptr &&
      (std::fputs("enter commands on separate lines, end with 'end' on the last line (no quotes)\n",
                  step.output) == EOF ||
       std::fflush(step.output) == EOF))
    throw common::IOFailure("<stdout>", "hPutStr", errno);
  auto block = readCommandBlock(step.cState, context, lines, step.prompt);
  if (!block)
    return std::unexpected(std::move(block.error()));
  auto built = build(std::move(*block));
  if (!built)
    return std::unexpected(std::move(built.error()));
  submitCommand(step.cState, step.commandChannel, token, std::move(*built));
  return {};
}

} // namespace vornale::debugger::kernel::interaction::terminal
