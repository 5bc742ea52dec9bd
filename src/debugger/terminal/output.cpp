#include "debugger/terminal/output.hpp"

#include "common/io_failure.hpp"
#include "platform/line_editor/line_editor.hpp"

#include <cerrno>
#include <exception>
#include <optional>
#include <string>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// Above the prompt while a line is edited there.
void writeTerminal(std::FILE* handle, std::string_view text) {
  if (!platform::line_editor::writeAbovePrompt(handle, text))
    throw common::IOFailure(handle == stderr ? "<stderr>" : "<stdout>", "hPutStr", errno);
}

// The state after the log copy: the same, or without its log file when
// the copy failed.
CmdState copiedToLog(const CmdState& state, std::string_view text) {
  if (!state._logHandle)
    return state;
  try {
    state._logHandle->write(text);
    return state;
  } catch (const std::exception& failure) {
    return withoutFailedLog(state, failure);
  }
}

void putBoth(StateCell& cState, std::FILE* handle, std::string_view text) {
  // A failed terminal write raises after the cell has the state without a
  // failed log, so that the log failure is told only once.
  const std::exception_ptr failure = lockedUpdateWithResult(cState, [&](const CmdState& state) {
    if (state._exitShown)
      return std::pair{state, std::exception_ptr()};
    CmdState next = copiedToLog(state, text);
    std::exception_ptr terminalFailure;
    try {
      writeTerminal(handle, text);
    } catch (...) {
      terminalFailure = std::current_exception();
    }
    return std::pair{std::move(next), terminalFailure};
  });
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace

void reportLogFailure(const std::string& path, const std::exception& failure) {
  const std::string line = "failed to write log file " + path + ": " + failure.what() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

CmdState withoutFailedLog(const CmdState& state, const std::exception& failure) {
  reportLogFailure(state._logHandle->path(), failure);
  state._logHandle->abandon();
  CmdState next = state;
  next._logHandle = nullptr;
  next._logGivenUp = true;
  return next;
}

void putLogged(StateCell& cState, std::FILE* handle, std::string_view text) {
  putBoth(cState, handle, text);
}

void putLoggedLn(StateCell& cState, std::FILE* handle, std::string_view text) {
  putBoth(cState, handle, std::string(text) + "\n");
}

} // namespace vornale::debugger::kernel::interaction::terminal
