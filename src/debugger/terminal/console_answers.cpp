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

// A stop ends the run that a list's resume began, and the one that comes
// once a Ctrl-C's stop is requested serves it: the lists handed over with
// it are dropped too.
void recordStop(StateCell& cState) {
  lockedUpdate(cState, [](const CmdState& state) {
    CmdState next = state;
    next._queuedRunning = false;
    if (state._listInterrupt == ListInterrupt::Requested)
      next._listInterrupt = ListInterrupt::Served;
    return next;
  });
}

// Any answer but the lists that a stop hands over with it ends the
// dropping of the lists of the stop that served a Ctrl-C.
void endServedInterrupt(StateCell& cState) {
  lockedUpdate(cState, [](const CmdState& state) {
    CmdState next = state;
    if (state._listInterrupt == ListInterrupt::Served)
      next._listInterrupt = ListInterrupt::None;
    return next;
  });
}

// The answer of a command that resumes the program: a run or continue
// (`RespRunning`), a step of any kind (`RespStepping`).
bool resumesProgram(const Response& response) {
  return std::holds_alternative<RespRunning>(response.response) ||
         std::holds_alternative<RespStepping>(response.response);
}

// A stop's text, with the source lines of its location.
TextReturn renderStop(const ConsoleAnswerSetup& setup, const AsyncStopped& stop) {
  AsyncStopped upgraded = stop;
  upgraded.location = upgradeCachedLocation(setup.cState, stop.location);
  return interpreter::console::responseConsole(
      setup.registerText, setup.rendering.options, setup.rendering.config,
      Response(WrappedNotification{Notification(std::move(upgraded))}));
}

} // namespace

bool followAnswer(const ConsoleAnswerSetup& setup, const Response& response, bool holdsLine) {
  if (const auto* wrapped = std::get_if<WrappedNotification>(&response.response)) {
    const auto& notification = wrapped->notification.notification;
    if (const auto* enqueue = std::get_if<EnqueueCommands>(&notification)) {
      // What a stop hands over comes with that stop alone: a silent one
      // brings nothing else, and it ends the run all the same.
      recordStop(setup.cState);
      setup.runStopActions(enqueue->command, holdsLine);
      return false;
    }
    endServedInterrupt(setup.cState);
    if (const auto* stop = std::get_if<AsyncStopped>(&notification)) {
      recordStop(setup.cState);
      quitOnProgramExit(setup.rendering.options, setup.cState, setup.commandChannel, *stop);
    }
    return true;
  }
  endServedInterrupt(setup.cState);
  if (!resumesProgram(response))
    return true;
  if (holdsLine)
    lockedUpdate(setup.cState, [](const CmdState& state) {
      CmdState next = state;
      next._lineRan = true;
      return next;
    });
  return dropCurrentBlock(setup.cState).empty();
}

TextReturn handleConsoleResponse(const ConsoleAnswerSetup& setup, const Response& response,
                                 bool holdsLine) {
  if (!followAnswer(setup, response, holdsLine))
    return EmptyResult{};
  if (const auto* wrapped = std::get_if<WrappedNotification>(&response.response))
    if (const auto* stop = std::get_if<AsyncStopped>(&wrapped->notification.notification))
      return renderStop(setup, *stop);
  if (resumesProgram(response))
    return renderResponseConsole(setup, response);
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
// marker under no token ends a line's wait only while that line's own run
// goes on (its own `AcceptingCommands false` came): the calculator that
// the run left asleep is woken by a key, and the end of that run of no
// line is the end of the line's. Before that, it is the end of a run of
// no line that came before the line (a script's keys woke the program and
// it stopped): the thread was stopped in the transaction that wrote it,
// so it comes before every answer of the line. A line that sourced a
// script holds the console until the script ends.
bool recordAccepting(StateCell& cState, bool accepting, const Token& arriving, const Token& awaited,
                     AcceptingWait wait, bool& ownRunGoesOn) {
  const bool awaitedNumber = arriving.tokenNumber.has_value() && awaited.tokenNumber.has_value() &&
                             *arriving.tokenNumber == *awaited.tokenNumber;
  if (awaitedNumber && !accepting)
    ownRunGoesOn = true;
  return lockedUpdateWithResult(cState, [&](const CmdState& state) {
    std::pair<CmdState, bool> result{state, false};
    // The marker of an earlier line's run (one that a Ctrl-C ended the wait
    // for) says nothing of the command that runs now.
    if (awaitedNumber || !arriving.tokenNumber.has_value())
      result.first._accepting = accepting;
    result.first._aToken = awaited;
    const bool awaitsScript =
        awaited.tokenNumber.has_value() && state._sourceToken == awaited.tokenNumber;
    const bool endOfNoLinesRun =
        !arriving.tokenNumber.has_value() &&
        (!awaited.tokenNumber.has_value() || (ownRunGoesOn && !awaitsScript));
    result.second = accepting ? endOfNoLinesRun || awaitedNumber
                              : wait == AcceptingWait::UntilAnswered && awaitedNumber;
    return result;
  });
}

// Shows an answer as the console does.
void printAnswer(const ConsoleAnswerSetup& setup, const Response& response, bool holdsLine) {
  printTextReturn(setup.cState, handleConsoleResponse(setup, response, holdsLine));
}

// Hands an answer to its writer: a `WrapResp`, the answer to a command of
// the front end's own or of a line's MI command, to the writer it carries;
// any other is printed. A marker is left to the caller: its value when the
// answer was one.
std::optional<bool> handleAnswer(const ConsoleAnswerSetup& setup,
                                 target::ResponseChannel& responses, const TokenResponse& answer) {
  const auto& [arriving, response] = answer;
  if (const auto* wrapped = std::get_if<WrapResp>(&response.response)) {
    wrapped->writer(TokenResponse{arriving, *wrapped->response});
    std::fflush(stdout);
    // A command of the front end's own (a stop's actions, logging given
    // up) goes under no token; the kernel's marker after its answer,
    // written with it, heads the channel now and ends no line's wait: taken
    // for a stop, it would let the next line run before this one is
    // answered.
    if (!arriving.tokenNumber.has_value()) {
      atomically([&](Transaction& tx) { (void)responses.readIf(tx, isUntokenedMarker); });
      return std::nullopt;
    }
    // A line's MI command goes under the line's token: the markers of the
    // run it starts come wrapped, and are the line's, as those of a run
    // that the line's own command starts.
    if (const auto* marker = std::get_if<AcceptingCommands>(&wrapped->response->response))
      return marker->accepting;
    return std::nullopt;
  }
  if (const auto* marker = std::get_if<AcceptingCommands>(&response.response))
    return marker->accepting;
  // The lists of the stops of a console line's own run hold the next line,
  // also those of the stops that a key's wake-up brings to that run.
  printAnswer(setup, response,
              arriving.tokenNumber.has_value() ||
                  lockedRead(setup.cState, [](const CmdState& state) { return state._lineRan; }));
  // Out at once: while a run goes on (one that passes an ignored
  // breakpoint again and again, say), nothing else may flush it for long.
  std::fflush(stdout);
  return std::nullopt;
}

// A stop's displays or list handed over (`EnqueueCommands`), as the
// answer of a line or of a command of the front end's own.
bool handsOverActions(const TokenResponse& pair) {
  const Response* response = &pair.second;
  if (const auto* wrapped = std::get_if<WrapResp>(&response->response))
    response = wrapped->response.get();
  const auto* notification = std::get_if<WrappedNotification>(&response->response);
  return notification != nullptr &&
         std::holds_alternative<EnqueueCommands>(notification->notification.notification);
}

bool stopActionsRun(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) {
    return state._runningQueued || state._queuedRunning ||
           state._listInterrupt == ListInterrupt::Asked ||
           state._listInterrupt == ListInterrupt::Requested;
  });
}

} // namespace

void awaitAccepting(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                    target::ResponseChannel& responses, const Token& awaited, AcceptingWait wait) {
  bool ownRunGoesOn = false;
  for (;;) {
    const TokenResponse answer = gate.readChannel(responses);
    const std::optional<bool> accepting = handleAnswer(setup, responses, answer);
    if (accepting &&
        recordAccepting(setup.cState, *accepting, answer.first, awaited, wait, ownRunGoesOn)) {
      std::fflush(stdout);
      return;
    }
  }
}

ResponseSink stopActionAnswersConsole(const ConsoleAnswerSetup& setup, bool holdsLine) {
  return [setup, holdsLine](const TokenResponse& answer) {
    const Response& response = answer.second;
    if (std::holds_alternative<AcceptingCommands>(response.response))
      return;
    if (holdsLine && resumesProgram(response))
      lockedUpdate(setup.cState, [](const CmdState& state) {
        CmdState next = state;
        next._queuedRunning = true;
        return next;
      });
    printAnswer(setup, response, holdsLine);
  };
}

ResponseSink listInterruptAnswersConsole(const ConsoleAnswerSetup& setup) {
  return [setup](const TokenResponse& answer) {
    const Response& response = answer.second;
    const auto change = [&](ListInterrupt from, ListInterrupt to, bool runOver) {
      lockedUpdate(setup.cState, [&](const CmdState& state) {
        CmdState next = state;
        if (state._listInterrupt == from)
          next._listInterrupt = to;
        if (runOver)
          next._queuedRunning = false;
        return next;
      });
    };
    if (std::holds_alternative<RespInterruptDone>(response.response)) {
      change(ListInterrupt::Asked, ListInterrupt::Requested, false);
      return;
    }
    if (const auto* accepting = std::get_if<AcceptingCommands>(&response.response)) {
      // Nothing ran, or the stop requested while the list was left to run
      // found no resume to stop once the lists ended.
      if (accepting->accepting) {
        change(ListInterrupt::Asked, ListInterrupt::None, true);
        change(ListInterrupt::Requested, ListInterrupt::None, true);
      }
      return;
    }
    // The interrupt's own stop (a stop of the run that a list's resume
    // began, told to the interrupt) serves it, as any stop does; any other
    // answer (a refusal) ends it.
    const auto* wrapped = std::get_if<WrappedNotification>(&response.response);
    if (!wrapped || !std::holds_alternative<AsyncStopped>(wrapped->notification.notification))
      change(ListInterrupt::Asked, ListInterrupt::None, false);
    else
      change(ListInterrupt::Asked, ListInterrupt::Requested, false);
    printAnswer(setup, response, false);
  };
}

void showAnswerOfNoLine(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses,
                        const TokenResponse& answer) {
  // A marker under no token (a stop of a run that no command started)
  // records whether the kernel accepts commands, as in a line's wait.
  const std::optional<bool> accepting = handleAnswer(setup, responses, answer);
  if (accepting && !answer.first.tokenNumber.has_value())
    storeAccepting(setup.cState, *accepting);
}

bool onlyAListsRunGoesOn(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) {
    return ((state._queuedRunning && !state._runningQueued) || state._queuedScript) &&
           state._listInterrupt == ListInterrupt::None;
  });
}

void awaitStopActions(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                      target::ResponseChannel& responses, bool untilOnlyAListRuns) {
  for (;;) {
    while (stopActionsRun(setup.cState) &&
           !(untilOnlyAListRuns && onlyAListsRunGoesOn(setup.cState)))
      showAnswerOfNoLine(setup, responses, gate.readChannel(responses));
    // What a stop hands over comes with it, in the same write: a list that
    // resumes the program holds the next line as well.
    if (!takeHandedOverActions(setup, responses))
      return;
  }
}

bool takeHandedOverActions(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses) {
  bool taken = false;
  while (const std::optional<TokenResponse> waiting =
             atomically([&](Transaction& tx) { return responses.readIf(tx, handsOverActions); })) {
    showAnswerOfNoLine(setup, responses, *waiting);
    taken = true;
  }
  return taken;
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
