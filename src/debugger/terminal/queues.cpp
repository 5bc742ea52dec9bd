/*
 * Keeps the front end's two queues in the state cell: the start-up lines, and the commands that
 * the kernel hands over at a stop. The latter are stored as blocks, each closed by an `EndMarker`.
 * `startQueuedCommands` appends a block and, when nothing is running, takes its first command;
 * `nextCommandToRun` then takes one after another until none is left. Each change is a single
 * update of the cell, so the queue, the running mark and the list counts stay in agreement.
 */
#include "debugger/terminal/queues.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

using common::options::Interpreter;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A machine-interface command line: "-" first, or a token number then "-".
bool isMILine(std::string_view line) {
  const auto afterDigits = std::find_if_not(line.begin(), line.end(), isDigit);
  // A line of digits alone is not a machine-interface command: `12-exec-run` is one, `12` is not.
  return afterDigits != line.end() && *afterDigits == '-';
}

bool isEndMarker(const Command& command) {
  return std::holds_alternative<EndMarker>(command.command);
}

} // namespace

// Under a machine interface, a console line such as `echo "a"` becomes `-interpreter-exec console
// "echo \"a\""`.
std::string adaptTo(Interpreter interpreter, std::string_view line) {
  if (interpreter == Interpreter::Console || isMILine(line))
    return std::string(line);
  // The decoder reads the argument as a C string, so the escapes keep a
  // quote or a backslash of the line inside it.
  std::string wrapped = "-interpreter-exec console \"";
  for (const char c : line) {
    if (c == '\\' || c == '"')
      wrapped += '\\';
    wrapped += c;
  }
  wrapped += '"';
  return wrapped;
}

// Markers in front of the next command are dropped with it, and this is what ends their blocks.
// From marker, a, marker it returns a and leaves the last marker, since a's own block is still
// open.
std::pair<CmdState, std::optional<Command>> takeQueuedCommand(const CmdState& state) {
  const auto next = std::find_if_not(state._commands.begin(), state._commands.end(), isEndMarker);
  CmdState rest = state;
  if (next == state._commands.end()) {
    rest._commands.clear();
    return {std::move(rest), std::nullopt};
  }
  rest._commands.assign(next + 1, state._commands.end());
  return {std::move(rest), *next};
}

std::optional<std::string> nextQueuedLine(StateCell& cState, bool batch) {
  return lockedUpdateWithResult(cState, [batch](const CmdState& state) {
    const auto& lines = state._executeCommands;
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& text) { return !text.empty(); });
    std::pair<CmdState, std::optional<std::string>> result{state, std::nullopt};
    if (line != lines.end()) {
      result.second = *line;
      // The empty lines before the found one go too: with two empty lines, `run` and `x`, the
      // index is 2, three entries are dropped and `x` remains.
      result.first._executeCommands.dropFirst(static_cast<std::size_t>(line - lines.begin()) + 1);
      return result;
    }
    result.first._executeCommands.clear();
    // While a script still runs, a batch gets no line here; the end of the last script submits the
    // Quit instead.
    if (batch && state._scriptsStarted == 0)
      result.second = "quit";
    return result;
  });
}

std::optional<std::string> StartUpLines::readLine(std::string_view) {
  // Without the batch flag the end of the lines is reported as none, never as `quit`.
  std::optional<std::string> line = nextQueuedLine(cState_, false);
  if (line && shown_)
    shown_(*line);
  return line;
}

std::optional<std::string> peekQueuedLine(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) -> std::optional<std::string> {
    const auto& lines = state._executeCommands;
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& text) { return !text.empty(); });
    if (line == lines.end())
      return std::nullopt;
    return *line;
  });
}

namespace {

std::vector<Command> blockOf(const Command& carried) {
  std::vector<Command> block;
  if (const auto* commands = std::get_if<BreakCommands>(&carried.command))
    block = commands->commands;
  else if (const auto* steps = std::get_if<StepCommands>(&carried.command))
    block = steps->commands;
  else if (std::holds_alternative<DisplayExpressions>(carried.command))
    block.push_back(carried);
  else
    common::internalError("startQueuedCommands: the kernel queues only BreakCommands, StepCommands "
                          "and DisplayExpressions");
  // The marker is added even to an empty list, so that the list can be counted as ended. Its flag
  // is false for displays, which are not counted.
  block.emplace_back(EndMarker{!std::holds_alternative<DisplayExpressions>(carried.command)});
  return block;
}

// The command lists that the queue still holds: each ends once its marker
// is passed or dropped.
std::uint64_t listsQueued(const std::vector<Command>& commands) {
  return static_cast<std::uint64_t>(std::ranges::count_if(commands, [](const Command& command) {
    const auto* marker = std::get_if<EndMarker>(&command.command);
    return marker && marker->list;
  }));
}

// The state's next command to send, the state marked as running it; when
// none is left the queue is empty and the mark gone. With it the count of
// the lists that have ended, as `NextQueued` says.
std::pair<CmdState, NextQueued> takeCommandToRun(const CmdState& state) {
  auto [rest, command] = takeQueuedCommand(state);
  rest._runningQueued = command.has_value();
  NextQueued next{std::move(command), std::nullopt};
  const std::uint64_t queued = listsQueued(rest._commands);
  // Lists received but without a marker in the queue have ended. With 2 received and one marker
  // left, 1 has ended. The guard keeps the unsigned difference from wrapping.
  const std::uint64_t ended = rest._listsReceived > queued ? rest._listsReceived - queued : 0;
  // The count is handed out when it has grown, and also whenever the queue runs empty, even if
  // unchanged.
  if (!next.command || ended > rest._listsTold) {
    rest._listsTold = std::max(rest._listsTold, ended);
    next.listsEnded = ended;
  }
  return {std::move(rest), std::move(next)};
}

} // namespace

std::optional<NextQueued> startQueuedCommands(StateCell& cState, const Command& carried) {
  const std::vector<Command> block = blockOf(carried);
  return lockedUpdateWithResult(cState, [&](const CmdState& state) {
    CmdState next = state;
    const bool list = !std::holds_alternative<DisplayExpressions>(carried.command);
    // During a list interrupt a new list is not queued but is still counted below. Having no
    // marker in the queue, it counts as ended at once. Displays are queued regardless.
    if (!list || state._listInterrupt == ListInterrupt::None)
      next._commands.insert(next._commands.end(), block.begin(), block.end());
    if (list)
      ++next._listsReceived;
    // Whoever runs the queue will reach the new block through `nextCommandToRun`; starting it here
    // as well would run two commands at a time. The empty result differs from a `NextQueued`
    // without a command, which can still tell of ended lists.
    if (state._runningQueued)
      return std::pair<CmdState, std::optional<NextQueued>>{std::move(next), std::nullopt};
    auto [taken, first] = takeCommandToRun(next);
    return std::pair<CmdState, std::optional<NextQueued>>{std::move(taken), std::move(first)};
  });
}

NextQueued nextCommandToRun(StateCell& cState) {
  return lockedUpdateWithResult(cState,
                                [](const CmdState& state) { return takeCommandToRun(state); });
}

std::uint64_t listsReceived(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) { return state._listsReceived; });
}

// `lists` is an earlier result of `listsReceived`. With `lists` 2, 3 received and 2 told as ended,
// what runs belongs to the third list and the answer is false. With only 2 received it is true,
// since no later list can be the one running.
bool runningQueuedCommandsBefore(StateCell& cState, std::uint64_t lists) {
  return lockedRead(cState, [lists](const CmdState& state) {
    return state._runningQueued && (state._listsTold < lists || state._listsReceived == lists);
  });
}

// From a, list marker, d, display marker it keeps d and its marker. Commands after the last marker
// belong to no closed block and are left out.
std::vector<Command> queuedDisplays(const std::vector<Command>& queue) {
  std::vector<Command> kept;
  auto block = queue.begin();
  for (auto command = queue.begin(); command != queue.end(); ++command) {
    const auto* marker = std::get_if<EndMarker>(&command->command);
    if (!marker)
      continue;
    if (!marker->list)
      kept.insert(kept.end(), block, command + 1);
    block = command + 1;
  }
  return kept;
}

// The running mark and the list counts stay as they are, so the next take finds no markers, counts
// the dropped lists as ended and clears the mark.
std::vector<Command> dropPendingCommands(StateCell& cState) {
  return lockedUpdateWithResult(cState, [](const CmdState& state) {
    std::pair<CmdState, std::vector<Command>> result{state, state._commands};
    result.first._commands.clear();
    return result;
  });
}

// Removes up to and including the first marker, or the whole queue if it has none. From b, marker,
// c, marker it returns the first two and leaves c with its marker.
std::vector<Command> dropCurrentBlock(StateCell& cState) {
  return lockedUpdateWithResult(cState, [](const CmdState& state) {
    const auto& queue = state._commands;
    const auto marker = std::find_if(queue.begin(), queue.end(), isEndMarker);
    const auto end = marker == queue.end() ? marker : marker + 1;
    std::pair<CmdState, std::vector<Command>> result{state, {queue.begin(), end}};
    result.first._commands.assign(end, queue.end());
    return result;
  });
}

std::vector<Command> readPendingCommands(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) { return state._commands; });
}

} // namespace vornale::debugger::kernel::interaction::terminal
