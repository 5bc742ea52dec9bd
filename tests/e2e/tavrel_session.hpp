#pragma once
// tavrel as its end-to-end tests run it: in a home directory of its own,
// with the lines of its standard input given, a free loopback port for its
// web server and a time limit; and the small programs it debugs, assembled
// by gorvel and linked by morkin.

#include "run_program.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::e2e {

// The start of a script that waits for its notifications: await(class)
// returns the first asynchronous record of that class.
inline const std::string awaitNotification =
    "local db = require \"db\"\n"
    "db:enableNotifications(true)\n"
    "local function await(class)\n"
    "  while true do\n"
    "    for _, r in ipairs(db:collectNotifications()) do\n"
    "      if r.type == 'async' and r.class == class then return r end\n"
    "    end\n"
    "  end\n"
    "end\n";

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t freeLoopbackPort();

// A connection to the port on 127.0.0.1, the caller's to close; -1 when
// none is taken.
int loopbackConnection(std::uint16_t port);

// Holds a port on 127.0.0.1 for as long as it lives.
class HeldPort {
public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::uint16_t port() const { return port_; }

private:
  std::uint16_t port_ = 0;
  int socket_ = -1;
};

// Presses a calculator key as a front end does: a WebSocket to tavrel's
// web server at the port sends `key_press` of the code and, `hold` later,
// `key_release`, then closes. Whether the server took the connection and
// both messages went out.
bool pressFrontEndKey(std::uint16_t port, std::int64_t code, std::chrono::milliseconds hold);

// A front end's WebSocket to tavrel's web server at the port, open while
// it lives (closing it drops the keys it left on the queue).
class FrontEndSocket {
public:
  explicit FrontEndSocket(std::uint16_t port);
  ~FrontEndSocket();
  FrontEndSocket(const FrontEndSocket&) = delete;
  FrontEndSocket& operator=(const FrontEndSocket&) = delete;
  // Whether the server took the connection.
  bool opened() const { return fd_ >= 0; }
  // Sends `key_press` of the code and, `hold` later, `key_release`;
  // whether both went out.
  bool press(std::int64_t code, std::chrono::milliseconds hold);
  // Sends one text message; whether it went out.
  bool send(const std::string& message);

private:
  int fd_ = -1;
};

// Keeps the front end's socket open until the test process ends, as a
// front end stays connected while its session runs on: closing it would
// drop the keys it left. Safe from the threads of sessions run side by
// side.
void keepOpen(std::shared_ptr<FrontEndSocket> socket);

// Posts the JSON-RPC message to the web server's /rpc at the port; its
// whole answer, empty when none came within 30 s.
std::string postRpc(std::uint16_t port, const std::string& message);

// The front end's key message of the method ("key_press", "key_release").
std::string keyMessage(const std::string& method, std::int64_t code, std::int64_t timestamp);

// The time of the system's clock in milliseconds, as a front end stamps
// its keys.
std::int64_t frontEndNow();

// One key transition of a front end, sent `at` after the first.
struct FrontEndTransition {
  std::int64_t code;
  bool pressed;
  std::chrono::milliseconds at;
};

// How a front end sends its keys: on a WebSocket of its own, or posting each
// to /rpc; stamped on the system's clock, or all 0.
enum class FrontEndWay : std::uint8_t { WebSocket, PostRpc };
enum class FrontEndStamps : std::uint8_t { Clock, Zero };

// A front end that sends the transitions at their times, once the web
// server at the port takes connections (it may still be starting). Its
// WebSocket stays open until the test process ends (`keepOpen`); none
// opened: nothing is sent, and the session shows the keys missing.
void sendFrontEndKeys(std::uint16_t port, FrontEndWay way, FrontEndStamps stamps,
                      const std::vector<FrontEndTransition>& keys);

struct TavrelRun {
  std::vector<std::string> args;
  // Written to its standard input, which then ends at once, or with
  // `holdInput` only when tavrel has ended (as a client's pipe stays open).
  std::string input;
  bool holdInput = false;
  // Each line of the input only after one more machine-interface prompt
  // has come, as a client waits for each answer before its next command.
  bool linePerPrompt = false;
  // Killed after this long (the outcome's status is then 128 + SIGKILL).
  std::chrono::seconds limit{20};
  EnvironmentChanges environment;
};

// tavrel started in `directory` with these arguments and environment, its
// three standard streams on pipes; the test's ends of them. `program` names
// another tavrel than the build's.
struct PipedTavrel {
  int pid;
  int input;
  int output;
  int errors;
};
PipedTavrel startPipedTavrel(const std::filesystem::path& directory,
                             const std::vector<std::string>& args,
                             const EnvironmentChanges& environment,
                             const std::string& program = "");

// Waits for tavrel's end, killing it first when it did not end by itself;
// its exit status, 128 + the signal for a killed one.
int reapTavrel(int pid, bool ended);

// A run with these arguments, no input and the other defaults.
TavrelRun tavrelRun(std::vector<std::string> args, std::string input = "");

// A console session of these lines on the program, `--nx
// --disable-web-server`: with `batch`, the lines as `--batch` and one `-e`
// each; else piped into its standard input.
TavrelRun consoleRun(bool batch, const std::vector<std::string>& lines, const std::string& program);

// A fresh home directory, and tavrel run with HOME set to it.
class TavrelHome {
public:
  TavrelHome() : home_("tavrel-home") {}

  const ScratchDirectory& home() const { return home_; }
  Outcome run(const TavrelRun& run) const;

private:
  ScratchDirectory home_;
};

// Writes `source` as NAME.s into the directory, assembles it with debug
// information, links it with the rules and description of the demo in
// examples/tavrel (one ROM page at page 0, where the calculator starts) into
// NAME.elf, and gives that file's path. Fails the test on a failed run.
std::string linkDemoLayoutProgram(const ScratchDirectory& dir, const std::string& name,
                                  const std::string& source);

} // namespace vornale::e2e
