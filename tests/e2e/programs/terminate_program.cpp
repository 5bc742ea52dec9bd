// The end of a debugger session: with a log open and a text without a line
// end written, `Terminate` with the status given as the first argument is
// posted to the notification reader while the main thread waits for input
// that never comes. The program must end with the mapped status, the text
// on standard output and in the log file named by the second argument.

#include "await_exit.hpp"
#include "debugger/terminal/log_file.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/transaction.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace vornale::debugger;
using namespace vornale::debugger::kernel::interaction;
using namespace vornale::debugger::kernel::interaction::terminal;

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  const std::int64_t status = std::stoll(argv[1]);
  StateCell cState{newCmdState(std::make_shared<const ConsoleCommandTree>(), {})};
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._logHandle =
        std::make_shared<TerminalLog>(argv[2], std::make_shared<std::ofstream>(argv[2]));
    return next;
  });
  putLogged(cState, stdout, "pending");
  MainThreadGate gate;
  target::NotificationChannel channel;
  atomically([&](Transaction& tx) { channel.write(tx, {noToken, Terminate{status}}); });
  std::thread([&] {
    runGuarded({}, [&] {
      notificationReader({}, {channel, cState, gate, [](const Token&, const Notification&) {}});
    });
  }).detach();
  return vornale::e2e::awaitExitRequest(gate);
}
