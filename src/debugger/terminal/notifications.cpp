/*
 * Turns a kernel notification into a change of session state, a submitted command or console text.
 * The console handler passes each notification to the shared dispatch, which acts on the kinds it
 * knows and hands the rest to an output callback; the console's callback may submit a quit, then
 * renders and prints. The state cell is the shared ground: updates build a new CmdState from the
 * old one and swap it in under the lock.
 */
#include "debugger/terminal/notifications.hpp"

#include "common/overloaded.hpp"
#include "debugger/console/response.hpp"
#include "debugger/symbols/source_cache.hpp"
#include "debugger/terminal/added_commands.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/submission.hpp"

#include <cstdio>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

using std::chrono::system_clock;

// The lookup may extend the cache, so the new cache and the upgraded location come out of one
// locked update; separate steps could lose another thread's change. `_cache` must not be null.
Location upgradeCachedLocation(StateCell& cState, const Location& location) {
  return lockedUpdateWithResult(cState, [&](const CmdState& state) {
    auto [cache, upgraded] = info::upgradeLocation(*state._cache, location);
    std::pair<CmdState, Location> result{state, std::move(upgraded)};
    // A new object replaces the shared one, so copies of the state that still hold the old cache
    // see it unchanged.
    result.first._cache = std::make_shared<const info::SourceCache>(std::move(cache));
    return result;
  });
}

TextReturn renderNotification(StateCell& cState, const ConsoleRendering& rendering,
                              const Notification& notification) {
  const auto* stop = std::get_if<AsyncStopped>(&notification.notification);
  if (stop == nullptr)
    return interpreter::console::notificationConsole(rendering.options, rendering.config,
                                                     notification);
  // The notification is const, so the upgraded location goes into a copy. Only stops take this
  // path and touch the state cell.
  AsyncStopped upgraded = *stop;
  upgraded.location = upgradeCachedLocation(cState, stop->location);
  return interpreter::console::notificationConsole(rendering.options, rendering.config,
                                                   Notification(std::move(upgraded)));
}

void printTextReturn(StateCell& cState, const TextReturn& text) {
  std::visit(common::overloaded{
                 [](const EmptyResult&) {},
                 [&](const Text& line) { putLoggedLn(cState, stdout, line.text); },
                 [&](const TextNoNewline& part) { putLogged(cState, stdout, part.text); },
             },
             text);
}

void printNotification(StateCell& cState, const ConsoleRendering& rendering,
                       const Notification& notification) {
  printTextReturn(cState, renderNotification(cState, rendering, notification));
}

// Shows a text only when the same text came less than three seconds before. With one text at 0 s,
// 2 s and 6 s, the first is silent, the second is shown and the third (4 s later) is silent again.
// Each arrival restarts the interval, shown or not; if `show` throws, the new time is not
// recorded.
ReconnectTimes recordReconnect(const ReconnectTimes& times, const std::string& text,
                               system_clock::time_point now, const std::function<void()>& show) {
  const auto previous = times.find(text);
  if (previous != times.end() && now - previous->second < std::chrono::seconds(3))
    show();
  ReconnectTimes next = times;
  next.insert_or_assign(text, now);
  return next;
}

CmdState noteScriptStopped(const ConsoleNotificationSetup& setup, bool counted,
                           const CmdState& state) {
  CmdState next = state;
  if (counted)
    --next._scriptsStarted;
  // This test runs for uncounted scripts too. In batch mode with one script started and no execute
  // commands left, a counted stop brings the count to 0 and submits a quit with status 0; an
  // uncounted one leaves it at 1. Null options count as no batch mode.
  const bool batch = setup.rendering.options && setup.rendering.options->_optBatch;
  if (batch && next._scriptsStarted == 0 && next._executeCommands.empty())
    submitCommand(setup.places.cState, setup.places.commandChannel, noToken, Quit{0, true});
  return next;
}

// Passes the program's own status on: an exit with 3 submits a quit with 3. Other stop reasons, or
// null options, do nothing.
void quitOnProgramExit(const translator::target::nut::NutOptions* options, StateCell& cState,
                       CommandChannel& channel, const AsyncStopped& stop) {
  const auto* exit = std::get_if<ProgramExit>(&stop.reason);
  if (exit != nullptr && options != nullptr && options->_optTerminateOnExit)
    submitCommand(cState, channel, noToken, Quit{exit->status, true});
}

void handleMINotification(const ConsoleNotificationSetup& setup, const Notification& notification,
                          const NotificationOutput& output) {
  StateCell& cState = setup.places.cState;
  std::visit(
      common::overloaded{
          [&](const Reconnect& reconnect) {
            // Read before the lock is taken, so that waiting for it does not shift the time.
            const system_clock::time_point now = setup.clock();
            lockedUpdate(setup.reconnects, [&](const ReconnectTimes& times) {
              return recordReconnect(times, reconnect.text, now, [&] { output(notification); });
            });
          },
          [&](const NotifyNewCommand& added) {
            installAddedCommands(setup.places, setup.printMessage, {added.command});
          },
          [&](const NotifyReconfigureCommands& reconfigure) {
            // The reset has to come first, or it would discard the commands just installed.
            resetCommandTree(cState, setup.originalCommandTree);
            installAddedCommands(setup.places, setup.printMessage, reconfigure.commands);
          },
          [&](const SetSourceLanguage& language) {
            storeLanguage(cState, language.language);
            refreshLookups(setup.places);
          },
          [&](const SetDebugInfo& debugInfo) {
            storeDebugInfo(cState, debugInfo.debugInfo);
            refreshLookups(setup.places);
          },
          // The kernel has refused or opened the log before it
          // answered the command that started it.
          [&](const NotifyStartLogging& start) {
            // The callback holds references to the state cell and the command channel, so both
            // must outlive it.
            enableLogging(cState, setup.printMessage,
                          [&cState, &channel = setup.places.commandChannel](TokenCommand command) {
                            submitCommand(cState, channel, std::move(command.first),
                                          std::move(command.second));
                          },
                          start, {});
          },
          [&](const NotifyStopLogging&) { stopLogging(cState); },
          [&](const NotifyScriptStopped& stopped) {
            lockedUpdate(cState, [&](const CmdState& state) {
              return noteScriptStopped(setup, stopped.fromTerminal, state);
            });
          },
          [&](const EnqueueCommands& enqueue) { setup.runStopActions(enqueue.command); },
          [&](const auto&) { output(notification); },
      },
      notification.notification);
}

void consoleNotificationHandler(const ConsoleNotificationSetup& setup,
                                const Notification& notification) {
  StateCell& cState = setup.places.cState;
  handleMINotification(setup, notification, [&](const Notification& shown) {
    if (const auto* stop = std::get_if<AsyncStopped>(&shown.notification))
      quitOnProgramExit(setup.rendering.options, cState, setup.places.commandChannel, *stop);
    printNotification(cState, setup.rendering, shown);
  });
}

} // namespace vornale::debugger::kernel::interaction::terminal
