#pragma once
// The terminal front end's mutable state, one record held in the state cell
// (cell.hpp), and the locked updates that the handling of notifications
// runs on it. A record is never changed in place: an update makes a new one
// with the changed fields, sharing the others, so that a value read out of
// the state stays as it was.

#include "common/language.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/symbols/source_cache.hpp"
#include "debugger/terminal/cell.hpp"
#include "debugger/terminal/log_file.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

using ConsoleCommandTree = interpreter::console::ConsoleCommandTree;

// The course of a Ctrl-C that ends a stop's list at the console: asked of
// the kernel, not yet answered; a stop requested, the next stop serves it;
// served by a stop, whose own lists (handed over with it) are dropped too,
// until any other answer comes.
enum class ListInterrupt : std::uint8_t { None, Asked, Requested, Served };

// Command lines in their order, first next. Copies share the lines, and
// taking lines off the front only moves past them: a copy of the state
// costs the same however many lines are queued.
class QueuedLines {
public:
  QueuedLines() = default;
  QueuedLines(std::vector<std::string> lines);
  QueuedLines(std::initializer_list<std::string> lines);

  const std::string* begin() const { return lines_ ? lines_->data() + next_ : nullptr; }
  const std::string* end() const { return lines_ ? lines_->data() + lines_->size() : nullptr; }
  bool empty() const { return begin() == end(); }
  // Takes the first `count` lines off.
  void dropFirst(std::size_t count) { next_ += count; }
  void clear() { *this = QueuedLines(); }

  friend bool operator==(const QueuedLines& a, const QueuedLines& b);
  friend bool operator==(const QueuedLines& a, const std::vector<std::string>& b);

private:
  std::shared_ptr<const std::vector<std::string>> lines_;
  std::size_t next_ = 0;
};

struct CmdState {
  // The match of the last console line, which an empty line runs again.
  std::optional<interpreter::console::MatchInfo> _lastCommand;
  // Whether the kernel is taken to accept commands now.
  bool _accepting = false;
  // The token recorded with `_accepting`.
  Token _aToken = noToken;
  // The source language the lines are read in: the loaded program's, C
  // without one, as the kernel takes it.
  common::Language _language = common::Language::C;
  // The loaded program's debug information; none when null.
  std::shared_ptr<const ProgramDebugInfo> _debugInfo;
  // A load went to the kernel (the session's start counts as one) whose
  // debug information and language the two fields above may not hold yet:
  // the next line is read once the kernel has answered the lines before it
  // and the notifications posted by then are handled.
  bool _loadUnread = true;
  // The log file while logging is on; null otherwise.
  std::shared_ptr<TerminalLog> _logHandle;
  // Whether the command lines go into the log too.
  bool _logCommands = false;
  // A log write failed and ended logging, and the kernel, told so, has not
  // yet answered: its answers until then still take logging as on.
  bool _logGivenUp = false;
  // The console command tree in force.
  std::shared_ptr<const ConsoleCommandTree> _commandTree;
  // Command lines still to run before the user is asked; first next.
  QueuedLines _executeCommands;
  // Commands the front end queued itself, in groups each ended by an
  // `EndMarker`; first next.
  std::vector<Command> _commands;
  // A queued command is on its way to the kernel, and the next queued one
  // goes once it is answered.
  bool _runningQueued = false;
  // The command lists of stops that the queue received, and how many of
  // them the kernel was told have ended.
  std::uint64_t _listsReceived = 0;
  std::uint64_t _listsTold = 0;
  // At the console: a queued command of a list that holds the next line (a
  // list of a stop of a console line's own run, or of a run that such a
  // list resumed) let the program run (its `continue` was answered
  // running), and no stop has come since.
  bool _queuedRunning = false;
  // At the console: the line carried out last began a run of its own (a
  // resume of it was answered running). Its run's stops that come under no
  // token (a key woke the calculator that it put to sleep) are the line's
  // own too, so their lists hold the next line.
  bool _lineRan = false;
  // A queued `source` of a stop's list is on its way: its script runs, and
  // the console reads a line meanwhile, which may be an interrupt that
  // ends the script and the list.
  bool _queuedScript = false;
  // At the console: where a Ctrl-C that came while a stop's actions ran, or
  // while the program ran for one of them, stands. While it is not `None`
  // the lists that stops hand over are dropped, not run: the interrupt ends
  // them.
  ListInterrupt _listInterrupt = ListInterrupt::None;
  // The scripts started and not yet ended.
  std::int64_t _scriptsStarted = 0;
  // The token number of the last `Source` sent: the wait for that token
  // ends with the script's end, not with a stop that no command started.
  std::optional<std::int64_t> _sourceToken;
  // A Ctrl-C came while the line that runs now waited for its turn (for a
  // stop's list to end, not for a script): its `source` starts its script
  // interrupted (`Source::interrupted`), as the Ctrl-C ends a script that
  // runs.
  bool _sourcesInterrupted = false;
  std::shared_ptr<const info::SourceCache> _cache;
  // The session's exit record is out: nothing is written after it, such as
  // the stop of the program that the quit ends.
  bool _exitShown = false;
};

// The state at start-up: the command tree built then and the command lines
// given at start.
CmdState newCmdState(std::shared_ptr<const ConsoleCommandTree> originalCommandTree,
                     std::vector<std::string> executeCommands);

using StateCell = Cell<CmdState>;
// For each text of a `Reconnect` notification, when it was last recorded.
using ReconnectTimes = std::map<std::string, std::chrono::system_clock::time_point>;
using ReconnectsCell = Cell<ReconnectTimes>;

// What the console and machine-interface lookups of a line read besides the
// line: the loaded program's debug information (null when none), the
// source language and the console command tree. A snapshot: later updates
// of the state leave it as it was.
struct LookupContext {
  std::shared_ptr<const ProgramDebugInfo> debugInfo;
  common::Language language = common::Language::Assembly;
  std::shared_ptr<const ConsoleCommandTree> commandTree;
};

// The three fields of the state, read in one visit to the cell.
LookupContext readInterpreterContext(StateCell& cState);

// `_commandTree` becomes the tree built at start-up.
void resetCommandTree(StateCell& cState,
                      const std::shared_ptr<const ConsoleCommandTree>& originalCommandTree);
// `_accepting` becomes `accepting`; `_aToken` stays.
void storeAccepting(StateCell& cState, bool accepting);
void storeLanguage(StateCell& cState, common::Language language);
// Null clears the field.
void storeDebugInfo(StateCell& cState, std::shared_ptr<const ProgramDebugInfo> debugInfo);
// Whether a load is unread (`_loadUnread`), which the caller is then to
// wait for; the field is cleared.
bool takeLoadUnread(StateCell& cState);
// Closes the log file when there is one and clears `_logHandle`;
// `_logCommands` stays. When the close fails, the handle stays and the
// failure propagates.
void stopLogging(StateCell& cState);

} // namespace vornale::debugger::kernel::interaction::terminal
