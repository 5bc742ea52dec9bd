#include "debugger/kernel/stop_action_gate.hpp"

#include "debugger/channel.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using interaction::Command;
using interaction::StopActionPart;
using interaction::TokenCommand;
using interaction::WrapCommand;

namespace {

const WrapCommand* wrapOf(const TokenCommand& command) {
  return std::get_if<WrapCommand>(&command.second.command);
}

StopActionPart partOf(const TokenCommand& command) {
  const WrapCommand* wrap = wrapOf(command);
  return wrap ? wrap->stopAction : StopActionPart::None;
}

// The command inside the front end's wrappings.
const Command& innerOf(const TokenCommand& command) {
  const Command* inner = &command.second;
  while (const auto* wrap = std::get_if<WrapCommand>(&inner->command)) {
    if (!wrap->command)
      break;
    inner = wrap->command.get();
  }
  return *inner;
}

// A kill or a restart, which ends the program's run.
bool kills(const Command& command) {
  return std::holds_alternative<interaction::Abort>(command.command) ||
         std::holds_alternative<interaction::Run>(command.command);
}

// An interrupt may be what ends a list (its `continue` into a breakpoint
// function that runs on); the front end's own quit ends the session.
bool goesAtOnce(const Command& command) {
  if (const auto* quit = std::get_if<interaction::Quit>(&command.command))
    return quit->atOnce;
  return std::holds_alternative<interaction::Interrupt>(command.command);
}

// A script's end, which tells that a script started before the stop has
// ended and answers the line that sourced it.
bool endsScript(const Command& command) {
  return std::holds_alternative<interaction::LuaScriptDone>(command.command);
}

// A script's start, whose calls go at once while a list's script runs.
bool startsScript(const Command& command) {
  return std::holds_alternative<interaction::Source>(command.command);
}

// The command with the command inside its wrappings changed.
Command withInner(const Command& command, const std::function<void(Command&)>& change) {
  Command changed = command;
  if (const auto* wrap = std::get_if<WrapCommand>(&command.command); wrap && wrap->command) {
    WrapCommand rewrapped = *wrap;
    rewrapped.command = std::make_shared<const Command>(withInner(*wrap->command, change));
    changed.command = std::move(rewrapped);
  } else
    change(changed);
  return changed;
}

} // namespace

bool StopActionGate::take(bool part, bool listCommand, bool script, bool kill, Arrival& arrival) {
  return atomically([&](Transaction& tx) {
    target::StopActions actions = driver_.rendezvous->stopActions.read(tx);
    if (kill)
      ++actions.killsComing;
    const bool waits = !part && (!waiting_.empty() || actions.due());
    if (waits)
      arrival = {actions.displaysPosted, actions.listsPosted};
    else {
      actions.takenAfter = part ? std::nullopt : std::optional<std::uint64_t>(actions.posted());
      actions.takenFromList = listCommand;
      actions.takenFromScript = script;
      actions.killTaken = kill;
    }
    driver_.rendezvous->stopActions.write(tx, actions);
    return !waits;
  });
}

void StopActionGate::takeReleased(Arrival arrival, bool script, bool kill) {
  atomically([&](Transaction& tx) {
    driver_.rendezvous->stopActions.modify(tx, [&](target::StopActions actions) {
      actions.takenAfter = arrival.displays + arrival.lists;
      actions.takenFromList = false;
      actions.takenFromScript = script;
      actions.killTaken = kill;
      return actions;
    });
  });
}

bool StopActionGate::admit(const TokenCommand& command) {
  const StopActionPart part = partOf(command);
  if (part == StopActionPart::ListsEnded) {
    const std::uint64_t ended = wrapOf(command)->listsEnded;
    const bool allEnded = atomically([&](Transaction& tx) {
      target::StopActions actions = driver_.rendezvous->stopActions.read(tx);
      actions.listsRun = std::max(actions.listsRun, ended);
      driver_.rendezvous->stopActions.write(tx, actions);
      // An interrupt that came while a list was left to run waits for the
      // list's resume; lists that all ended without one leave it no run.
      if (actions.listsRun == actions.listsPosted)
        target::endStopRequestAtRest(tx, driver_);
      return actions.listsRun == actions.listsPosted;
    });
    // So do the keys the target held for the lists, before any later
    // command can resume the program.
    if (allEnded && driver_.listsEndedAtRest)
      driver_.listsEndedAtRest();
    releaseWhenDone();
    return false;
  }
  const bool script = command.first.tokenResponseChannel.has_value();
  // While a list's script runs, which may take long, so do a script's
  // calls and the end of a script of the session's own: a console waits
  // for that end before it reads a line, which may interrupt the list. So
  // does a script's start: one that interrupts the program ends the list
  // as a typed interrupt does, where it would meet the list's resume.
  const Command& inner = innerOf(command);
  const bool partOfActions =
      part != StopActionPart::None || goesAtOnce(inner) ||
      (listScriptRuns_ && (script || endsScript(inner) || startsScript(inner)));
  Arrival arrival;
  if (take(partOfActions, part == StopActionPart::ListCommand, script,
           !partOfActions && kills(inner), arrival))
    return true;
  waiting_.push_back({command, arrival});
  return false;
}

std::optional<TokenCommand> StopActionGate::released() {
  if (released_.empty())
    return std::nullopt;
  Waiting let = std::move(released_.front());
  released_.pop_front();
  takeReleased(let.arrival, let.command.first.tokenResponseChannel.has_value(),
               kills(innerOf(let.command)));
  if (let.interrupted)
    let.command.second = withInner(let.command.second, [](Command& inner) {
      std::get<interaction::Source>(inner.command).interrupted = true;
    });
  return std::move(let.command);
}

TokenCommand StopActionGate::meetingWaitingScripts(TokenCommand command) {
  if (!std::holds_alternative<interaction::Interrupt>(innerOf(command).command))
    return command;
  bool met = false;
  const auto meet = [&](Waiting& waiting) {
    if (!waiting.interrupted && startsScript(innerOf(waiting.command)))
      waiting.interrupted = met = true;
  };
  std::ranges::for_each(waiting_, meet);
  std::ranges::for_each(released_, meet);
  if (met)
    command.second = withInner(command.second, [](Command& inner) {
      std::get<interaction::Interrupt>(inner.command).meetsWaitingScripts = true;
    });
  return command;
}

std::optional<TokenCommand> StopActionGate::next(const std::stop_token& stop) {
  for (;;) {
    // A line let go before a stop that an edit told since waits for that
    // stop's displays, which come through the channel.
    const bool displaysOwed = atomically([&](Transaction& tx) {
      return driver_.rendezvous->stopActions.read(tx).toldStopsDisplaysDue();
    });
    if (std::optional<TokenCommand> let = displaysOwed ? std::nullopt : released())
      return let;
    std::optional<TokenCommand> command = channel_.read(stop);
    if (!command)
      return command;
    if (admit(*command))
      return meetingWaitingScripts(std::move(*command));
  }
}

TokenCommand StopActionGate::asRun(const TokenCommand& command) const {
  const WrapCommand* wrap = wrapOf(command);
  if (!wrap || !wrap->command ||
      (wrap->stopAction != StopActionPart::Displays &&
       wrap->stopAction != StopActionPart::ListCommand) ||
      !atomically(
          [&](Transaction& tx) { return target::voidStopAction(tx, driver_, *wrap->command); }))
    return command;
  WrapCommand nothing = *wrap;
  nothing.command = std::make_shared<const Command>(interaction::NullCommand{});
  return TokenCommand{command.first, Command{std::move(nothing)}};
}

void StopActionGate::answeredWithoutKilling() {
  atomically([&](Transaction& tx) { endKillTaken(tx); });
}

void StopActionGate::endKillTaken(Transaction& tx) {
  const bool withoutKilling = driver_.rendezvous->stopActions.read(tx).killTaken;
  driver_.rendezvous->stopActions.modify(tx, [](target::StopActions actions) {
    actions.killCarriedOut();
    return actions;
  });
  if (withoutKilling)
    target::stopRequestAfterKillsRefused(tx, driver_);
}

void StopActionGate::ran(const TokenCommand& command, bool scriptsRunning) {
  const StopActionPart part = partOf(command);
  if (part == StopActionPart::ListCommand &&
      std::holds_alternative<interaction::Source>(innerOf(command).command)) {
    listScriptRuns_ = true;
    releaseScriptEnds();
  }
  if (!scriptsRunning)
    listScriptRuns_ = false;
  atomically([&](Transaction& tx) {
    if (part == StopActionPart::Displays)
      driver_.rendezvous->stopActions.modify(tx, [](target::StopActions actions) {
        ++actions.displaysRun;
        return actions;
      });
    // A kill or restart that ended without killing comes no more.
    endKillTaken(tx);
  });
  releaseWhenDone();
}

void StopActionGate::releaseScriptEnds() {
  const auto ends = std::stable_partition(waiting_.begin(), waiting_.end(), [](const Waiting& w) {
    return !endsScript(innerOf(w.command));
  });
  std::move(ends, waiting_.end(), std::back_inserter(released_));
  waiting_.erase(ends, waiting_.end());
}

void StopActionGate::releaseWhenDone() {
  if (waiting_.empty())
    return;
  const target::StopActions actions =
      atomically([&](Transaction& tx) { return driver_.rendezvous->stopActions.read(tx); });
  // With every action run, all go, taken as they are now. Otherwise a
  // command goes while the actions of a later stop wait, once those of the
  // stops before it have run and no later list has begun (the lists are
  // told ended before the next list's commands), so that what it does comes
  // before that later stop's list. It is taken as of its coming. A later
  // stop's displays may have run already: in an MI session they go as the
  // stop comes, ahead of the end of the list before. None has for a kill:
  // no stop is told while one is coming. The arrivals grow in the waiting
  // order: the commands that go are a prefix.
  const bool allRun = !actions.due();
  const auto owing = std::ranges::find_if(waiting_, [&](const Waiting& waiting) {
    return !allRun && (actions.displaysRun < waiting.arrival.displays ||
                       actions.listsRun < waiting.arrival.lists);
  });
  for (auto let = waiting_.begin(); let != owing; ++let) {
    if (allRun)
      let->arrival = {actions.displaysPosted, actions.listsPosted};
    released_.push_back(std::move(*let));
  }
  waiting_.erase(waiting_.begin(), owing);
}

} // namespace vornale::debugger::kernel
