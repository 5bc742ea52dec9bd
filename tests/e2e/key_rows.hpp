#pragma once
// What the key rows on the recording operating system share: who sends the
// keys (a front end's WebSocket or its posts to /rpc, a script's
// db:keyEvent or db:keyPress) and how they are stamped, the script that
// sends them, the lines of a session at the console or in the machine
// interface, and the values the session prints once interrupted.

#include "run_program.hpp"
#include "tavrel_session.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::e2e {

// The source of the recording operating system that the rows' stand-ins
// are built from (tests/fixtures/recording_os/os.s).
std::string recordingOsSource();

// Who sends the keys, and how it stamps them: on its clock, or all 0.
enum class KeySender : std::uint8_t { WebSocket, PostRpc, KeyEvent, KeyPress };
enum class KeyStamps : std::uint8_t { Clock, Zero };

struct KeysSentBy {
  KeySender sender;
  KeyStamps stamps = KeyStamps::Clock;
};

std::string sentByName(KeysSentBy by);
bool byFrontEnd(KeysSentBy by);

// Each sender on its clock, and POST /rpc stamping 0 as well.
extern const std::vector<KeysSentBy> everyKeySender;

// Strokes of the codes, the k-th pressed `period` times k after the first
// and held `holds[k]`, in the order they are sent.
std::vector<FrontEndTransition> keyStrokes(const std::vector<std::int64_t>& codes,
                                           const std::vector<std::chrono::milliseconds>& holds,
                                           std::chrono::milliseconds period);

// The script that sends the transitions with db:keyEvent, or with
// db:keyPress: a press that no transition of its key follows before its
// release becomes db:keyPress with that hold; a press repeated while down
// is db:keyEvent's press, and the last repeat db:keyPress with the rest of
// the hold, whose release ends the key. The script sleeps between
// transitions at least `shortestPause` apart; shorter pauses are left to
// the stamps, which count from `stampOrigin` on the script's clock. A
// refusal is printed as "REFUSED".
std::string keyScript(KeysSentBy by, const std::vector<FrontEndTransition>& keys,
                      std::chrono::milliseconds shortestPause = std::chrono::milliseconds(0),
                      std::int64_t stampOrigin = 1000);

// A front end that sends the transitions on its WebSocket (open until the
// test process ends, as a front end stays while its session runs) or posts
// each to /rpc, once the web server takes connections.
void sendAsFrontEnd(KeysSentBy by, std::uint16_t port, const std::vector<FrontEndTransition>& keys);

enum class Interface : std::uint8_t { Console, MI };

// A line of the rows as `interface` takes it: the console's own, or in the
// machine interface an MI command for each console command the rows use
// that has one (the rest go as they are, as GDB takes them).
std::string lineOf(Interface interface, const std::string& line);

// What `interface` shows for an output line of the console's that a row
// awaits: a breakpoint's hit as its stop record, any other line as the
// console-stream record of its text.
std::string shownBy(Interface interface, const std::string& text);

// The values printed after the interrupt's stop, in order.
std::vector<int> valuesAfterInterrupt(const Outcome& outcome, Interface interface);

// A session of a program that runs free: started by a script's db:run(),
// sent the keys by `by` a second after, interrupted `settle` after the last
// was sent, and then printing each of `printed` (expressions).
struct FreeRunKeys {
  std::string program;
  Interface interface;
  KeysSentBy by;
  std::vector<FrontEndTransition> keys;
  std::chrono::milliseconds settle{3000};
  std::vector<std::string> printed;
};

// The session in a home of its own, so that sessions run side by side; a
// front end's session whose port another took runs again on another.
Outcome freeRunSession(const FreeRunKeys& run);

} // namespace vornale::e2e
