/*
 * Builds the front end's first state record and replaces single fields of the record held in a
 * cell. Each update copies the current record, changes the copy and returns it for the cell to
 * hold. Readers take all they need in one visit, so the fields they get belong to the same record.
 */
#include "debugger/terminal/state.hpp"

#include <algorithm>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

QueuedLines::QueuedLines(std::vector<std::string> lines)
    : lines_(std::make_shared<const std::vector<std::string>>(std::move(lines))) {}

QueuedLines::QueuedLines(std::initializer_list<std::string> lines)
    : QueuedLines(std::vector<std::string>(lines)) {}

// Compares the lines still queued, not the storage or the position in it: {"a", "b"} with one line
// dropped equals {"b"}.
bool operator==(const QueuedLines& a, const QueuedLines& b) { return std::ranges::equal(a, b); }

bool operator==(const QueuedLines& a, const std::vector<std::string>& b) {
  return std::ranges::equal(a, b);
}

CmdState newCmdState(std::shared_ptr<const ConsoleCommandTree> originalCommandTree,
                     std::vector<std::string> executeCommands) {
  // `_loadUnread` keeps its default of true, so the first `takeLoadUnread` reports a load.
  CmdState state;
  state._commandTree = std::move(originalCommandTree);
  state._executeCommands = std::move(executeCommands);
  state._cache = std::make_shared<const info::SourceCache>();
  return state;
}

LookupContext readInterpreterContext(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) {
    return LookupContext{state._debugInfo, state._language, state._commandTree};
  });
}

void resetCommandTree(StateCell& cState,
                      const std::shared_ptr<const ConsoleCommandTree>& originalCommandTree) {
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._commandTree = originalCommandTree;
    return next;
  });
}

void storeAccepting(StateCell& cState, bool accepting) {
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._accepting = accepting;
    return next;
  });
}

void storeLanguage(StateCell& cState, common::Language language) {
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._language = language;
    return next;
  });
}

void storeDebugInfo(StateCell& cState, std::shared_ptr<const ProgramDebugInfo> debugInfo) {
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    // Moves the pointer out of the parameter, so this lambda can serve one call only.
    next._debugInfo = std::move(debugInfo);
    return next;
  });
}

bool takeLoadUnread(StateCell& cState) {
  return lockedUpdateWithResult(cState, [](const CmdState& state) {
    CmdState next = state;
    next._loadUnread = false;
    // `state` is still the old record, so the caller gets the flag as it was before the clearing.
    return std::pair{std::move(next), state._loadUnread};
  });
}

void stopLogging(StateCell& cState) {
  lockedUpdate(cState, [](const CmdState& state) {
    // Closing before the new record is made lets a failure leave the old one in force.
    if (state._logHandle)
      state._logHandle->close();
    CmdState next = state;
    next._logHandle = nullptr;
    return next;
  });
}

} // namespace vornale::debugger::kernel::interaction::terminal
