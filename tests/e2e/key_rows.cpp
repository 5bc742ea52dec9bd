/*
 * Turns a list of timed key transitions into a whole debugger session and reads back the numbers
 * that session prints. The list, ordered by time, goes either to a front end in the test process
 * or into a Lua script that the session sources, and byFrontEnd decides which. Rows are worded as
 * console commands and console output; lineOf and shownBy translate both for the machine
 * interface, so one row serves both. Each attempt at a session has its own home directory and
 * port, and valuesAfterInterrupt then parses the output.
 */
#include "key_rows.hpp"

#include "tavrel_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace vornale::e2e {

// Gives an empty string when the file cannot be opened, so a caller has to check for text it
// expects.
std::string recordingOsSource() {
  std::ifstream in(fixturePath("recording_os/os.s"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<KeysSentBy> everyKeySender{{KeySender::WebSocket},
                                             {KeySender::PostRpc},
                                             {KeySender::PostRpc, KeyStamps::Zero},
                                             {KeySender::KeyEvent},
                                             {KeySender::KeyPress}};

// `holds` needs an entry for every code, as it is indexed without a check.
std::vector<FrontEndTransition> keyStrokes(const std::vector<std::int64_t>& codes,
                                           const std::vector<std::chrono::milliseconds>& holds,
                                           std::chrono::milliseconds period) {
  std::vector<FrontEndTransition> sent;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const auto at = period * static_cast<int>(k);
    sent.push_back({codes[k], true, at});
    sent.push_back({codes[k], false, at + holds[k]});
  }
  // Strokes may overlap: codes 54 and 53 with period 100 ms and holds 250 and 100 ms are pushed at
  // 0, 250, 100, 200 and sorted to 0, 100, 200, 250. Being stable, the sort keeps a release ahead
  // of the next key's press at the same instant.
  std::ranges::stable_sort(sent, {}, &FrontEndTransition::at);
  return sent;
}

std::string sentByName(KeysSentBy by) {
  // Indexed by the enumerator's value, so the order must follow KeySender.
  const char* names[] = {"the WebSocket", "POST /rpc", "db:keyEvent", "db:keyPress"};
  return std::string(names[static_cast<int>(by.sender)]) +
         (by.stamps == KeyStamps::Zero ? ", stamped 0" : "");
}

bool byFrontEnd(KeysSentBy by) {
  return by.sender == KeySender::WebSocket || by.sender == KeySender::PostRpc;
}

std::string keyScript(KeysSentBy by, const std::vector<FrontEndTransition>& keys,
                      std::chrono::milliseconds shortestPause, std::int64_t stampOrigin) {
  std::string script = "local db = require \"db\"\n"
                       "local function send(f, ...)\n"
                       "  local ok, err = pcall(f, db, ...)\n"
                       "  if not ok then print('REFUSED ' .. tostring(err)) end\n"
                       "end\n";
  // Moves only when a sleep is written, so short pauses add up: with a shortest pause of 100 ms,
  // transitions at 0, 60 and 120 ms give no sleep before the second and 0.12 s before the third.
  std::chrono::milliseconds last{0};
  // Codes whose release a db:keyPress already covers; the erase below skips that one release and
  // forgets the code, so a later stroke of the same key starts afresh.
  std::set<std::int64_t> released;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const FrontEndTransition& key = keys[k];
    if (key.at > last && key.at - last >= shortestPause) {
      script += fmt::format("os.execute('sleep {}')\n", (key.at - last).count() / 1000.0);
      last = key.at;
    }
    const auto next = std::find_if(keys.begin() + static_cast<std::ptrdiff_t>(k) + 1, keys.end(),
                                   [&](const FrontEndTransition& t) { return t.code == key.code; });
    const std::int64_t stamp = by.stamps == KeyStamps::Zero ? 0 : stampOrigin + key.at.count();
    // For 54 pressed at 0, again at 30 and released at 100 ms, the first press is followed by
    // another press and goes out as keyEvent, the second becomes keyPress with a hold of 70, and
    // the release writes nothing.
    if (by.sender == KeySender::KeyPress && key.pressed && next != keys.end() && !next->pressed) {
      script += fmt::format("send(db.keyPress, {}, {})\n", key.code, (next->at - key.at).count());
      released.insert(key.code);
    } else if (!key.pressed && released.erase(key.code) == 0) {
      script += fmt::format("send(db.keyEvent, {}, false, {})\n", key.code, stamp);
    } else if (key.pressed) {
      script += fmt::format("send(db.keyEvent, {}, true, {})\n", key.code, stamp);
    }
  }
  return script;
}

void sendAsFrontEnd(KeysSentBy by, std::uint16_t port,
                    const std::vector<FrontEndTransition>& keys) {
  // Any sender but WebSocket is posted here, so callers test byFrontEnd first.
  sendFrontEndKeys(
      port, by.sender == KeySender::WebSocket ? FrontEndWay::WebSocket : FrontEndWay::PostRpc,
      by.stamps == KeyStamps::Zero ? FrontEndStamps::Zero : FrontEndStamps::Clock, keys);
}

std::string lineOf(Interface interface, const std::string& line) {
  if (interface == Interface::Console)
    return line;
  const std::pair<const char*, const char*> commands[] = {{"interrupt", "-exec-interrupt"},
                                                          {"delete", "-break-delete"},
                                                          {"quit", "-gdb-exit"},
                                                          {"continue", "-exec-continue"}};
  for (const auto& [console, mi] : commands)
    if (line == console)
      return mi;
  if (line.starts_with("print "))
    return "-data-evaluate-expression \"" + line.substr(6) + "\"";
  if (line.starts_with("stepi "))
    return "-exec-step-instruction " + line.substr(6);
  // The command travels as one quoted MI argument with nothing escaped, so it must hold no double
  // quote of its own.
  if (line.starts_with("source ") || line.starts_with("echo "))
    return "-interpreter-exec console \"" + line + "\"";
  return line;
}

std::string shownBy(Interface interface, const std::string& text) {
  const std::string hit = "program hit breakpoint ";
  if (interface == Interface::Console)
    return text;
  // The closing quote ends the number, so awaiting breakpoint 1 does not match breakpoint 10.
  if (text.starts_with(hit))
    return "*stopped,reason=\"breakpoint-hit\",bkptno=\"" + text.substr(hit.size()) + "\"";
  return text + "\\n\"";
}

// Empty when the output shows no SIGINT stop; values printed before that stop are passed over.
std::vector<int> valuesAfterInterrupt(const Outcome& outcome, Interface interface) {
  const std::string& out = outcome.out;
  const bool console = interface == Interface::Console;
  const std::string value = console ? ") $" : "^done,value=\"";
  std::vector<int> values;
  for (std::size_t at =
           out.find(console ? "program received signal SIGINT" : "signal-name=\"SIGINT\"");
       at != std::string::npos && (at = out.find(value, at)) != std::string::npos;) {
    // At the console ") $2 = 54 '6'" is read from after "= ". std::stoi stops at the first
    // character that is not a digit, giving 54, and throws if no number stands there.
    at = console ? out.find("= ", at) + 2 : at + value.size();
    values.push_back(std::stoi(out.substr(at)));
  }
  return values;
}

namespace {

Outcome freeRunSessionOnce(const FreeRunKeys& run) {
  using namespace std::chrono_literals;
  const TavrelHome home;
  const ScratchDirectory& dir = home.home();
  dir.write("start.lua", "local db = require \"db\"\ndb:run()\nprint('RUNNING')\n");
  const auto line = [&](const std::string& text) { return lineOf(run.interface, text); };
  const std::uint16_t port = freeLoopbackPort();
  std::vector<InputLine> lines{{line("source start.lua")}};
  InputLine sent{.line = line("source sent.lua"),
                 .awaited = shownBy(run.interface, "RUNNING"),
                 .pause = 1000ms};
  if (byFrontEnd(run.by)) {
    lines.front().awaited = shownBy(
        run.interface, "listening for user interface connections on port " + std::to_string(port));
    sent.line = "";
    // Captures by reference, which holds because `run` and `port` outlive the runPaced call below.
    sent.action = [&](int) { sendAsFrontEnd(run.by, port, run.keys); };
  } else {
    // A script cannot keep a pause shorter than 0.1 s: the stamps keep those.
    dir.write("sent.lua", keyScript(run.by, run.keys, 100ms));
  }
  lines.push_back(sent);
  lines.push_back({line("echo SENT\\n")});
  // SENT is echoed after the line that sends the keys, so for a script `settle` starts once its
  // sleeps are over.
  lines.push_back(
      {.line = line("interrupt"), .awaited = shownBy(run.interface, "SENT"), .pause = run.settle});
  for (const std::string& printed : run.printed)
    lines.push_back(
        {.line = line("print " + printed), .pause = printed == run.printed.front() ? 500ms : 0ms});
  lines.push_back({line("quit")});
  std::vector<std::string> args{"--nx", run.program};
  if (run.interface == Interface::MI)
    args.insert(args.begin(), {"-i", "mi", "--silent"});
  // Takes the last transition as the latest, so the keys must be in time order. The limit is cut
  // to whole seconds: keys ending at 1250 ms with a settle of 3000 ms give 34 s.
  const auto keysEnd = run.keys.empty() ? 0ms : run.keys.back().at;
  Outcome outcome = runPaced(
      {.home = dir,
       .args = args,
       .input = lines,
       .limit = std::chrono::duration_cast<std::chrono::seconds>(30s + keysEnd + run.settle),
       .port = port});
  outcome.err += "(the session's port: " + std::to_string(port) + ")\n";
  return outcome;
}

} // namespace

Outcome freeRunSession(const FreeRunKeys& run) {
  Outcome outcome;
  // At most three attempts; if the port is taken each time, the last outcome is returned with that
  // message still in `err`.
  for (int attempt = 0; attempt < 3; ++attempt)
    if ((outcome = freeRunSessionOnce(run)).err.find("cannot listen on port") == std::string::npos)
      break;
  return outcome;
}

} // namespace vornale::e2e
