#pragma once
// The kernel's side of a stop's actions: the front end runs each stop's
// displays and command list for the kernel, and the kernel takes no later
// command until they have run, so that nothing the client, a script or the
// web front end sent comes between a stop and its actions
// (`target::StopActions`).

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <stop_token>
#include <vector>

namespace vornale::debugger {
template <typename T> class Channel;
} // namespace vornale::debugger

namespace vornale::debugger::kernel {

class StopActionGate {
public:
  StopActionGate(target::Driver driver, Channel<interaction::TokenCommand>& channel)
      : driver_(std::move(driver)), channel_(channel) {}

  // Whether the command is to be run now. While a stop's actions are due,
  // any other command waits here, in its order, for the actions of the
  // stops that came before it, not for those of later stops that have not
  // begun (a list that resumes the program may reach the next stop before
  // it ends); it is then taken as of its coming. An interrupt and the
  // front end's own quit go at once, and so do a script's calls, a
  // script's start and a script's end while a script that a list sourced
  // runs (the list waits for its end). A command that tells that the lists
  // have run is taken here and not run.
  bool admit(const interaction::TokenCommand& command);

  // A command that waited and may run now, taken as of its coming; none
  // when none was let go.
  std::optional<interaction::TokenCommand> released();

  // The next command to run: first those let go (`released`), then the
  // channel's, each as `admit` judges it; nothing once `stop` is requested.
  // An interrupt that goes ahead of a `source` that waits meets its script
  // (`Interrupt::meetsWaitingScripts`), which ends as it starts
  // (`Source::interrupted`), as the interrupt ends a script that runs.
  std::optional<interaction::TokenCommand> next(const std::stop_token& stop);

  // The command as it is to run: a part of the actions of a stop whose
  // program a user's kill or restart ended runs as a command that does
  // nothing (`target::voidStopAction`), answered as one, so that the front
  // end goes on through what is left of those actions.
  interaction::TokenCommand asRun(const interaction::TokenCommand& command) const;

  // The command taken last is answered without having run (an interrupt of
  // its Lua calls refused it) or after its run failed: a kill or restart
  // that it is comes no more. Done before the answer, so that a
  // breakpoint's function that waits for it finds its program's run going
  // on and tells the hit, which a kill still coming would end untold.
  void answeredWithoutKilling();

  // After the command ran: counts the displays that ran, and lets go the
  // waiting commands whose stops' actions have all run, ahead of those
  // written since, and the waiting script ends once a list's `source`
  // runs its script. `scriptsRunning` says whether any script runs now.
  void ran(const interaction::TokenCommand& command, bool scriptsRunning);

private:
  // The stops' actions posted when a command came: the ones it waits for.
  struct Arrival {
    std::uint64_t displays = 0;
    std::uint64_t lists = 0;
  };
  struct Waiting {
    interaction::TokenCommand command;
    Arrival arrival;
    // A `source` whose script an interrupt met while it waited.
    bool interrupted = false;
  };

  // Whether the command is taken now (a part of the actions always is),
  // noting when it was taken (`target::StopActions::takenAfter`), whether
  // it is a command of a stop's list and whether a script sent it; when it
  // is not, `arrival` is set to its arrival.
  // A user's kill or restart (`kill`) counts as coming from its arrival on,
  // taken or waiting (`target::StopActions::killsComing`).
  bool take(bool part, bool listCommand, bool script, bool kill, Arrival& arrival);
  // Takes a command that was let go as of its arrival.
  void takeReleased(Arrival arrival, bool script, bool kill);
  void releaseWhenDone();
  // The kill or restart taken last comes no more: carried out, or ended
  // without killing, when a stop request that waited for it becomes the
  // program's as it stands (`target::stopRequestAfterKillsRefused`).
  void endKillTaken(Transaction& tx);
  // Lets go the script ends that wait, once a list's script runs.
  void releaseScriptEnds();
  // The command as it runs: an interrupt marked as meeting the scripts of
  // the `source`s that wait, which are marked as met, when there are any.
  interaction::TokenCommand meetingWaitingScripts(interaction::TokenCommand command);

  target::Driver driver_;
  Channel<interaction::TokenCommand>& channel_;
  std::vector<Waiting> waiting_;
  // The commands let go, in their order, ahead of the channel's.
  std::deque<Waiting> released_;
  // A list sourced a script that has not ended.
  bool listScriptRuns_ = false;
};

} // namespace vornale::debugger::kernel
