#include "debugger/terminal/console_answers.hpp"

#include "common/overloaded.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/queues.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

void setBreakpointCache(StateCell& cState, BreakpointTable table) {
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._breakpoints = std::make_shared<const BreakpointTable>(std::move(table));
    return next;
  });
}

BreakpointTable getBreakpointCache(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) {
    return state._breakpoints ? *state._breakpoints : BreakpointTable{};
  });
}

void cacheCarriedBreakpoints(StateCell& cState, const Response& response) {
  const BreakpointTable* table =
      std::visit(common::overloaded{
                     [](const RespBreakpoint& r) { return &r.breakpoints; },
                     [](const RespBreakList& r) { return &r.breakpoints; },
                     [](const RespDeleted& r) { return &r.breakpoints; },
                     [](const auto&) -> const BreakpointTable* { return nullptr; },
                 },
                 response.response);
  if (table != nullptr)
    setBreakpointCache(cState, *table);
}

TextReturn renderResponseConsole(const ConsoleAnswerSetup& setup, const Response& response) {
  const auto render = [&](const Response& shown) {
    return interpreter::console::responseConsole(setup.registerText, setup.rendering.options,
                                                 setup.rendering.config, shown);
  };
  if (const auto* info = std::get_if<RespInfoFrame>(&response.response)) {
    RespInfoFrame upgraded = *info;
    upgraded.frame.frameLocation = upgradeCachedLocation(setup.cState, info->frame.frameLocation);
    return render(Response(std::move(upgraded)));
  }
  if (const auto* at = std::get_if<RespAtFrame>(&response.response)) {
    RespAtFrame upgraded = *at;
    upgraded.location = upgradeCachedLocation(setup.cState, at->location);
    return render(Response(std::move(upgraded)));
  }
  return render(response);
}

namespace {

TextReturn handleStop(const ConsoleAnswerSetup& setup, const AsyncStopped& stop) {
  AsyncStopped upgraded = stop;
  upgraded.location = upgradeCachedLocation(setup.cState, stop.location);
  quitOnProgramExit(setup.rendering.options, setup.cState, setup.commandChannel, stop);
  return interpreter::console::responseConsole(
      setup.registerText, setup.rendering.options, setup.rendering.config,
      Response(WrappedNotification{Notification(std::move(upgraded))}));
}

} // namespace

TextReturn handleConsoleResponse(const ConsoleAnswerSetup& setup, const Response& response) {
  if (const auto* wrapped = std::get_if<WrappedNotification>(&response.response)) {
    const auto& notification = wrapped->notification.notification;
    if (const auto* enqueue = std::get_if<EnqueueCommands>(&notification)) {
      setup.runStopActions(enqueue->command);
      return EmptyResult{};
    }
    if (const auto* stop = std::get_if<AsyncStopped>(&notification))
      return handleStop(setup, *stop);
  }
  if (std::holds_alternative<RespRunning>(response.response)) {
    if (dropCurrentBlock(setup.cState).empty())
      return renderResponseConsole(setup, response);
    return EmptyResult{};
  }
  // A queued command (a stop's list, its displays) shows what it shows on
  // its own line, as GDB's do: only the acknowledgements, which the console
  // leaves silent anyway, and the running of a list's resume show nothing.
  return renderResponseConsole(setup, loggingAsItStands(setup.cState, response));
}

namespace {

// A marker under no token: the kernel's own (the target's attach, a stop
// of a run that no command started) or the one that follows the answer to
// a command of the front end's own.
bool isUntokenedMarker(const TokenResponse& pair) {
  return !pair.first.tokenNumber.has_value() &&
         std::holds_alternative<AcceptingCommands>(pair.second.response);
}

// Records an `AcceptingCommands` answer; whether it ends the wait. A
// marker under no token (a stop of a run that no command started, such as
// the one that a key's wake-up begins) ends any wait but that of a line
// that sourced a script: that line holds the console until the script ends.
bool recordAccepting(StateCell& cState, bool accepting, const Token& arriving, const Token& awaited,
                     AcceptingWait wait) {
  return lockedUpdateWithResult(cState, [&](const CmdState& state) {
    std::pair<CmdState, bool> result{state, false};
    result.first._accepting = accepting;
    result.first._aToken = awaited;
    const bool awaitedNumber = arriving.tokenNumber.has_value() &&
                               awaited.tokenNumber.has_value() &&
                               *arriving.tokenNumber == *awaited.tokenNumber;
    const bool awaitsScript =
        awaited.tokenNumber.has_value() && state._sourceToken == awaited.tokenNumber;
    result.second = accepting
                        ? (!arriving.tokenNumber.has_value() && !awaitsScript) || awaitedNumber
                        : wait == AcceptingWait::UntilAnswered && awaitedNumber;
    return result;
  });
}

// Shows an answer as the console does, the cached breakpoint table kept in
// step with it.
void printAnswer(const ConsoleAnswerSetup& setup, const Response& response) {
  cacheCarriedBreakpoints(setup.cState, response);
  printTextReturn(setup.cState, handleConsoleResponse(setup, response));
}

// Hands an answer to its writer: a `WrapResp`, the answer to a command of
// the front end's own, to the writer it carries; any other is printed.
// An `AcceptingCommands` is left to the caller: true when the answer was
// one.
bool handleAnswer(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses,
                  const TokenResponse& answer) {
  const auto& [arriving, response] = answer;
  if (const auto* wrapped = std::get_if<WrapResp>(&response.response)) {
    wrapped->writer(TokenResponse{arriving, *wrapped->response});
    std::fflush(stdout);
    // A command of the front end's own (a stop's actions, logging given
    // up) goes under no token; the kernel's marker after its answer,
    // written with it, heads the channel now and ends no line's wait: taken
    // for a stop, it would let the next line run before this one is
    // answered.
    if (!arriving.tokenNumber.has_value())
      atomically([&](Transaction& tx) { (void)responses.readIf(tx, isUntokenedMarker); });
    return false;
  }
  if (std::holds_alternative<AcceptingCommands>(response.response))
    return true;
  printAnswer(setup, response);
  // Out at once: while a run goes on (one that passes an ignored
  // breakpoint again and again, say), nothing else may flush it for long.
  std::fflush(stdout);
  return false;
}

bool stopActionsRun(StateCell& cState) {
  return lockedRead(
      cState, [](const CmdState& state) { return state._runningQueued || state._queuedRunning; });
}

} // namespace

void awaitAccepting(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                    target::ResponseChannel& responses, const Token& awaited, AcceptingWait wait) {
  for (;;) {
    const TokenResponse answer = gate.readChannel(responses);
    if (!handleAnswer(setup, responses, answer))
      continue;
    const bool accepting = std::get<AcceptingCommands>(answer.second.response).accepting;
    if (recordAccepting(setup.cState, accepting, answer.first, awaited, wait)) {
      std::fflush(stdout);
      return;
    }
  }
}

ResponseSink stopActionAnswersConsole(const ConsoleAnswerSetup& setup) {
  return [setup](const TokenResponse& answer) {
    const Response& response = answer.second;
    if (const auto* accepting = std::get_if<AcceptingCommands>(&response.response)) {
      lockedUpdate(setup.cState, [&](const CmdState& state) {
        CmdState next = state;
        next._queuedRunning = !accepting->accepting;
        return next;
      });
      return;
    }
    printAnswer(setup, response);
  };
}

void showAnswerOfNoLine(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses,
                        const TokenResponse& answer) {
  // A marker under no token (a stop of a run that no command started)
  // records whether the kernel accepts commands, as in a line's wait.
  if (handleAnswer(setup, responses, answer) && !answer.first.tokenNumber.has_value())
    storeAccepting(setup.cState, std::get<AcceptingCommands>(answer.second.response).accepting);
}

void awaitStopActions(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                      target::ResponseChannel& responses) {
  while (stopActionsRun(setup.cState))
    showAnswerOfNoLine(setup, responses, gate.readChannel(responses));
}

void takeAttachMarker(StateCell& cState, target::ResponseChannel& responses) {
  const std::optional<TokenResponse> marker =
      atomically([&](Transaction& tx) { return responses.readIf(tx, isUntokenedMarker); });
  if (!marker)
    return;
  const bool accepting = std::get<AcceptingCommands>(marker->second.response).accepting;
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._accepting = accepting;
    return next;
  });
}

} // namespace vornale::debugger::kernel::interaction::terminal
