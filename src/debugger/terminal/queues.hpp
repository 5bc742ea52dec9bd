#pragma once
// The front end's two queues: the command lines given at start-up, which
// the read loops take one at a time before they ask the user, and the
// blocks of commands that the kernel hands over with `EnqueueCommands`,
// each block ended by an `EndMarker`.

#include "common/options/internal.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/state.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// A queued line fitted to the interpreter of the session: in machine-
// interface mode a console line (one that is not "-..." or digits then
// "-...") becomes `-interpreter-exec console "LINE"`, its backslashes and
// double quotes escaped; everything else comes back unchanged. `line` is
// not empty.
std::string adaptTo(common::options::Interpreter interpreter, std::string_view line);

// The next queued command of `state` with the state that remains; the
// `EndMarker`s before it are dropped. None when only markers remain, and
// then the queue is left empty.
std::pair<CmdState, std::optional<Command>> takeQueuedCommand(const CmdState& state);

// The next start-up line, empty lines skipped. When none is left: "quit" in
// batch mode with no script running (made anew at each call, never
// stored), else none.
std::optional<std::string> nextQueuedLine(StateCell& cState, bool batch);

// The start-up line that `nextQueuedLine` takes next, left in the queue;
// none when no line is left.
std::optional<std::string> peekQueuedLine(StateCell& cState);

// The start-up lines still queued, read as the lines of a command block
// that a start-up line opened, as the console reads the lines typed after a
// block command: each taken in its turn with `nextQueuedLine` (empty ones
// skipped, no "quit" made), handed to `shown` first, none once the queue
// is done. It is no terminal and keeps no history.
class StartUpLines final : public LineSource {
public:
  StartUpLines(StateCell& cState, std::function<void(const std::string&)> shown = {})
      : cState_(cState), shown_(std::move(shown)) {}

  std::optional<std::string> readLine(std::string_view prompt) override;
  bool isTerminal() const override { return false; }
  LineHistory history() const override { return {}; }
  void setHistory(LineHistory) override {}

private:
  StateCell& cState_;
  std::function<void(const std::string&)> shown_;
};

// How the session runs its queue (`runStopActions`), which no read loop
// takes from: one command at a time, each once the one before is answered.
// Each update is one locked update. `startQueuedCommands` appends the block
// that `carried` (the command of an `EnqueueCommands`) stands for: the
// commands of `BreakCommands` or `StepCommands`, or a `DisplayExpressions`
// itself, then an `EndMarker` (a command list only while no Ctrl-C ends the
// lists: `_listInterrupt` `None`; any other command is an internal error
// and queues nothing), counts a command list in
// `_listsReceived` and, unless a queued command is on its way already
// (then none), takes the first command to send, setting `_runningQueued`.
// `nextCommandToRun` takes the next command once the one on its way is
// answered; when none is left it clears `_runningQueued`. Each gives the
// count of the lists that have ended (their marker passed or dropped) when
// it grew since it was last given, and always when no command is left (then
// every list received): the kernel holds the lines that came during a list
// until it learns that the list ended, and a list that resumes the program
// may end with the next stop's list already queued behind it.
struct NextQueued {
  std::optional<Command> command;
  std::optional<std::uint64_t> listsEnded;
};
std::optional<NextQueued> startQueuedCommands(StateCell& cState, const Command& carried);
NextQueued nextCommandToRun(StateCell& cState);
// The command lists of stops that the queue received so far.
std::uint64_t listsReceived(StateCell& cState);
// Whether a queued command is on its way that a line waits for, which came
// once the queue had received `lists` lists: while one of those lists has
// not ended, or while no later list came. The lists of stops that came
// after the line are not its to wait for: a list that resumes the program
// may reach the next stop, and its list, for as long as the program runs.
bool runningQueuedCommandsBefore(StateCell& cState, std::uint64_t lists);

// The queue with its lists dropped and its displays kept: a Ctrl-C ends
// the lists, whose commands may resume the program, while the displays of
// the stops shown still run, as the kernel counts them and an MI session
// tells a stop's record once they are answered.
std::vector<Command> queuedDisplays(const std::vector<Command>& queue);

// The whole queue, left empty: its commands are dropped, not run.
std::vector<Command> dropPendingCommands(StateCell& cState);

// The rest of the block that runs now, its `EndMarker` with it, dropped:
// a queued command that resumes the program ends its own list. The blocks
// behind it, which later stops queued meanwhile, stay.
std::vector<Command> dropCurrentBlock(StateCell& cState);

// The queue as it is now; nothing changes.
std::vector<Command> readPendingCommands(StateCell& cState);

} // namespace vornale::debugger::kernel::interaction::terminal
