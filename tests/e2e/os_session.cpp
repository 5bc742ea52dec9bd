#include "os_session.hpp"

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vornale::e2e {
namespace os_session {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The keys of the calculator by their names, with the letter each types
// in ALPHA mode (none: ' ').
struct OsKey {
  const char* name;
  std::int64_t code;
  char letter;
};

const OsKey osKeys[] = {
    {"SIGMA+", 0x10, 'A'}, {"1/X", 0x30, 'B'},  {"SQRT", 0x70, 'C'},  {"LOG", 0x80, 'D'},
    {"LN", 0xC0, 'E'},     {"X<>Y", 0x11, 'F'}, {"RDN", 0x31, 'G'},   {"SIN", 0x71, 'H'},
    {"COS", 0x81, 'I'},    {"TAN", 0xC1, 'J'},  {"SHIFT", 0x12, ' '}, {"XEQ", 0x32, 'K'},
    {"STO", 0x72, 'L'},    {"RCL", 0x82, 'M'},  {"SST", 0xC2, ' '},   {"ENTER", 0x13, 'N'},
    {"CHS", 0x73, 'O'},    {"EEX", 0x83, 'P'},  {"BACK", 0xC3, ' '},  {"-", 0x14, 'Q'},
    {"7", 0x34, 'R'},      {"8", 0x74, 'S'},    {"9", 0x84, 'T'},     {"+", 0x15, 'U'},
    {"4", 0x35, 'V'},      {"5", 0x75, 'W'},    {"6", 0x85, 'X'},     {"*", 0x16, 'Y'},
    {"1", 0x36, 'Z'},      {"2", 0x76, ' '},    {"3", 0x86, ' '},     {"/", 0x17, ' '},
    {"0", 0x37, ' '},      {".", 0x77, ' '},    {"R/S", 0x87, ' '},   {"ON", 0x18, ' '},
    {"USER", 0xC6, ' '},   {"PRGM", 0xC5, ' '}, {"ALPHA", 0xC4, ' '},
};

// What every script of a session loads: settle() returns once the
// calculator sleeps with nothing left to do; display() and registers()
// read what it shows and what it keeps.
const char* const commonLua = R"lua(db = require "db"
-- The calculator sleeps with nothing left to do when no stop holds it (its
-- thread runs), its registers can be read (it sleeps, no key on its
-- keyboard), and its cycle count is the same a moment later: nothing woke
-- it meanwhile, as a key that waited would have at once.
local function asleep()
  local ok, threads = pcall(db.consoleCommand, db, "info threads")
  if not ok or not threads:find("(running)", 1, true) then return nil end
  local read, cycles = pcall(db.consoleCommand, db, "output $cycles")
  if read then return cycles end
  return nil
end
function settle()
  local last
  for _ = 1, 900 do
    local now = asleep()
    if now ~= nil and now == last then return end
    last = now
    os.execute("sleep 0.1")
  end
  print("NEVER SETTLED")
end
function display()
  local lcd = db:readLCD()
  local text = (tostring(lcd.ascii):gsub(" +$", ""))
  return text .. "|" .. table.concat(lcd.annunciators or {}, ",")
end
-- The registers of status, extended memory and main memory that the
-- calculator has and that hold other than 0.
function registers()
  local words = {}
  for _, range in ipairs({{0x000, 16}, {0x040, 128}, {0x0c0, 320}}) do
    local ok, read = pcall(db.readMemoryUnits, db, range[1], range[2])
    if ok then
      for k, v in ipairs(read.values) do
        local word = math.tointeger(tonumber(v))
        if word ~= 0 then
          words[#words + 1] = string.format("%03x:%014x", range[1] + k - 1, word)
        end
      end
    end
  end
  return table.concat(words, " ")
end
function now()
  local date = io.popen("date +%s%3N")
  local ms = tonumber(date:read("l"))
  date:close()
  return ms
end
function send(f, ...)
  local ok, err = pcall(f, db, ...)
  if not ok then print("REFUSED " .. tostring(err)) end
end
)lua";

const char* const startLua = "dofile('os_common.lua')\n"
                             "db:run()\n"
                             "settle()\n"
                             "print('OS-READY')\n";
const char* const settleLua = "dofile('os_common.lua')\n"
                              "settle()\n"
                              "print('OS-SETTLED')\n";
const char* const finalLua = "dofile('os_common.lua')\n"
                             "settle()\n"
                             "print('OS-DISPLAY[' .. display() .. ']')\n"
                             "print('OS-REGISTERS[' .. registers() .. ']')\n";
const char* const soonLua = "dofile('os_common.lua')\n"
                            "print('OS-SOON[' .. display() .. ']')\n";
// The list at the wake holds the calculator for a moment: keys sent
// meanwhile wait for it.
const char* const napLua = "os.execute('sleep 0.05')\n";
// The display as the operating system reads each key, from a function at
// its key entry that lets the program go on; a key entry that is not where
// this operating system has it is told.
const std::string watchLua =
    fmt::format("dofile('os_common.lua')\n"
                "local entry = db:consoleCommand('disassemble 0x{0:04x},+1')\n"
                "if not entry:find('c=keys', 1, true) then print('OS-NO-KEY-ENTRY ' .. entry) end\n"
                "db:breakInsert('*0x{0:04x}', function(db, bp)\n"
                "  print('OS-READ[' .. display() .. ']')\n"
                "  return false\n"
                "end)\n",
                osKeyEntry);

// One key transition of a front end or a script's db:keyEvent, `at` after
// the first press of its part of the keys.
struct Transition {
  std::int64_t code;
  bool pressed;
  milliseconds at;
};

// The strokes up to each one whose next key waits until the calculator
// sleeps.
std::vector<std::vector<OsStroke>> parts(const std::vector<OsStroke>& strokes) {
  std::vector<std::vector<OsStroke>> split(1);
  for (const OsStroke& stroke : strokes) {
    split.back().push_back(stroke);
    if (stroke.settle)
      split.emplace_back();
  }
  if (split.back().empty())
    split.pop_back();
  return split;
}

milliseconds nextPress(const OsStroke& stroke) {
  return stroke.apart > 0ms ? std::max(stroke.apart, stroke.hold) : stroke.hold;
}

std::vector<Transition> transitions(const std::vector<OsStroke>& strokes) {
  std::vector<Transition> sent;
  milliseconds at{0};
  for (const OsStroke& stroke : strokes) {
    sent.push_back({stroke.code, true, at});
    if (stroke.repeat > 0ms)
      for (milliseconds again = stroke.repeat; again < stroke.hold; again += stroke.repeat)
        sent.push_back({stroke.code, true, at + again});
    sent.push_back({stroke.code, false, at + stroke.hold});
    at += nextPress(stroke);
  }
  std::ranges::stable_sort(sent, {}, &Transition::at);
  return sent;
}

std::string seconds(milliseconds time) { return fmt::format("{:.3f}", time.count() / 1000.0); }

// When the last press of a stroke goes: at once, or at its last repeat.
milliseconds lastPress(const OsStroke& stroke) {
  milliseconds pressed{0};
  if (stroke.repeat > 0ms)
    while (pressed + stroke.repeat < stroke.hold)
      pressed += stroke.repeat;
  return pressed;
}

// The Lua that sends one stroke by db:keyPress: a repeated press goes as
// db:keyEvent's presses, the last repeat as db:keyPress with the rest of
// the hold, whose release ends the key. The pause before the next key
// follows.
std::string keyPressLua(const OsStroke& stroke, bool pauseAfter) {
  std::string lua;
  const milliseconds last = lastPress(stroke);
  if (last > 0ms)
    lua += "local t = now()\n";
  for (milliseconds pressed{0}; pressed < last; pressed += stroke.repeat)
    lua += fmt::format("send(db.keyEvent, {}, true, t + {})\nos.execute('sleep {}')\n", stroke.code,
                       pressed.count(), seconds(stroke.repeat));
  lua += fmt::format("send(db.keyPress, {}, {})\n", stroke.code, (stroke.hold - last).count());
  if (pauseAfter && stroke.apart > last)
    lua += fmt::format("os.execute('sleep {}')\n", seconds(stroke.apart - last));
  return lua;
}

// The script that sends the keys by db:keyEvent or db:keyPress, each part
// once the calculator sleeps after the one before.
std::string keysLua(const std::vector<OsStroke>& strokes, OsSender sender, OsStamps stamps) {
  std::string lua = "dofile('os_common.lua')\n";
  bool first = true;
  for (const std::vector<OsStroke>& part : parts(strokes)) {
    if (!first)
      lua += "settle()\n";
    first = false;
    lua += "do\n";
    if (sender == OsSender::KeyPress) {
      for (const OsStroke& stroke : part)
        lua += "do\n" + keyPressLua(stroke, true) + "end\n";
      lua += "end\n";
      continue;
    }
    lua += "local t = now()\n";
    milliseconds last{0};
    for (const Transition& key : transitions(part)) {
      if (key.at > last)
        lua += fmt::format("os.execute('sleep {}')\n", seconds(key.at - last));
      last = key.at;
      lua += fmt::format("send(db.keyEvent, {}, {}, {})\n", key.code, key.pressed,
                         stamps == OsStamps::Zero ? "0" : fmt::format("t + {}", key.at.count()));
    }
    lua += "end\n";
  }
  return lua + "print('OS-SENT')\n";
}

// The script of the keys sent one by one, each once the calculator sleeps
// with nothing left to do, the display read then.
std::string onceAsleepLua(const std::vector<OsStroke>& strokes) {
  std::string lua = startLua;
  lua += "print('OS-AFTER[' .. display() .. ']')\n";
  for (const OsStroke& stroke : strokes) {
    lua += "do\n" + keyPressLua(stroke, false);
    lua += fmt::format("os.execute('sleep {}')\n", seconds(stroke.hold - lastPress(stroke) + 30ms));
    lua += "settle()\nprint('OS-AFTER[' .. display() .. ']')\nend\n";
  }
  return lua;
}

// A front end's WebSocket to tavrel's web server, as a browser opens it:
// each message goes out at once (no small write waits for the one before
// to be acknowledged, which would bring a key's press and release in
// together), and what the server pushes (the display) is read and let go.
class WebSocket {
public:
  explicit WebSocket(std::uint16_t port) : fd_(loopbackConnection(port)) {
    const int noDelay = 1;
    if (fd_ < 0 || ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) != 0 ||
        !opened(port)) {
      if (fd_ >= 0)
        ::close(fd_);
      fd_ = -1;
      return;
    }
    reader_ = std::jthread([fd = fd_](const std::stop_token& stop) {
      char buffer[4096];
      while (!stop.stop_requested()) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0 && ::read(fd, buffer, sizeof buffer) <= 0)
          return;
      }
    });
  }
  ~WebSocket() {
    reader_ = {};
    if (fd_ >= 0)
      ::close(fd_);
  }
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // One text message, framed as a client frames it: final and masked.
  bool send(const std::string& text) const {
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    std::string frame{static_cast<char>(0x81)};
    if (text.size() < 126) {
      frame += static_cast<char>(0x80 | text.size());
    } else {
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(text.size() >> 8);
      frame += static_cast<char>(text.size() & 0xff);
    }
    frame.append(mask, sizeof mask);
    for (std::size_t k = 0; k < text.size(); ++k)
      frame += static_cast<char>(text[k] ^ mask[k % 4]);
    for (std::size_t sent = 0; sent < frame.size();) {
      const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

private:
  // Whether the server answered the opening handshake with 101 within
  // 10 s.
  bool opened(std::uint16_t port) const {
    const std::string handshake = fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                                              "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                              "Sec-WebSocket-Version: 13\r\n\r\n",
                                              port);
    if (::send(fd_, handshake.data(), handshake.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(handshake.size()))
      return false;
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
      pollfd ready{fd_, POLLIN, 0};
      char buffer[1];
      // A byte at a time: nothing the server pushes after its answer is
      // taken here.
      if (::poll(&ready, 1, 10'000) <= 0 || ::read(fd_, buffer, 1) != 1)
        return false;
      answer += buffer[0];
    }
    return answer.starts_with("HTTP/1.1 101 ");
  }

  int fd_;
  std::jthread reader_;
};

// A front end that sends the parts of the keys on one WebSocket of its own
// or posts each transition to /rpc, stamped on the system's clock or all
// 0.
class FrontEnd {
public:
  FrontEnd(std::uint16_t port, const OsWay& way) : port_(port), way_(way) {}

  void send(const std::vector<OsStroke>& part) {
    if (!opened())
      return;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t base = frontEndNow();
    // When each key's first press went out: its release goes no sooner
    // after it than the hold, also when a loaded machine sent the press
    // late (stamped 0, the two are the hold only as they come apart).
    std::map<std::int64_t, std::pair<std::chrono::steady_clock::time_point, milliseconds>> down;
    for (const Transition& key : transitions(part)) {
      auto due = start + key.at;
      if (const auto press = down.find(key.code); !key.pressed && press != down.end()) {
        due = std::max(due, press->second.first + (key.at - press->second.second));
        down.erase(press);
      }
      std::this_thread::sleep_until(due);
      if (key.pressed)
        down.try_emplace(key.code, std::chrono::steady_clock::now(), key.at);
      const std::string message =
          keyMessage(key.pressed ? "key_press" : "key_release", key.code,
                     way_.stamps == OsStamps::Zero ? 0 : base + key.at.count());
      if (socket_)
        socket_->send(message);
      else
        postRpc(port_, message);
    }
  }

private:
  // Whether the web server takes connections, and the front end's
  // WebSocket is open. The session has shown that it listens by now: a
  // server that takes no connection within seconds is not serving.
  bool opened() {
    if (ready_)
      return true;
    const auto opening = std::chrono::steady_clock::now();
    for (int fd = -1; fd < 0 && std::chrono::steady_clock::now() < opening + 3s;
         std::this_thread::sleep_for(20ms))
      if ((fd = loopbackConnection(port_)) >= 0)
        ::close(fd);
    if (way_.sender == OsSender::WebSocket &&
        !(socket_ = std::make_unique<WebSocket>(port_))->isOpen())
      return false;
    return ready_ = true;
  }

  std::uint16_t port_;
  OsWay way_;
  std::unique_ptr<WebSocket> socket_;
  bool ready_ = false;
};

// The text of the console-stream records of a machine-interface session.
std::string unescapedStream(const std::string& out) {
  std::string text;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("~\""))
      continue;
    for (std::size_t k = 2; k < line.size() && line[k] != '"'; ++k) {
      if (line[k] != '\\' || k + 1 == line.size()) {
        text += line[k];
        continue;
      }
      const char escaped = line[++k];
      if (escaped >= '0' && escaped <= '7') {
        // An octal escape of up to three digits: a byte of a character
        // outside ASCII.
        int byte = 0;
        for (int digits = 0; digits < 3 && k < line.size() && line[k] >= '0' && line[k] <= '7';
             ++digits, ++k)
          byte = byte * 8 + (line[k] - '0');
        text += static_cast<char>(byte);
        --k;
        continue;
      }
      text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
  }
  return text;
}

// The text between "MARKER[" and the last "]" of each line that shows it.
std::vector<std::string> marked(const std::string& text, const std::string& marker) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  const std::string opening = marker + "[";
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find(opening); at != std::string::npos) {
      const auto from = at + opening.size();
      const auto close = line.rfind(']');
      found.push_back(close != std::string::npos && close >= from ? line.substr(from, close - from)
                                                                  : line.substr(from));
    }
  return found;
}

// What the session printed, read from its console text: the displays
// after the calculator first slept, and at the end.
OsShown shownBy(Outcome outcome, OsInterface interface) {
  OsShown shown;
  const std::string text =
      interface == OsInterface::MI ? unescapedStream(outcome.out) : outcome.out;
  std::vector<std::string> trouble;
  if (const auto ready = text.find("OS-READY"); ready != std::string::npos) {
    shown.atReads = marked(text.substr(ready), "OS-READ");
    shown.afterEach = marked(text.substr(ready), "OS-AFTER");
  } else {
    trouble.push_back("the calculator never slept after its start");
  }
  if (const std::vector<std::string> soon = marked(text, "OS-SOON"); soon.size() == 1)
    shown.soon = soon.front();
  const std::vector<std::string> display = marked(text, "OS-DISPLAY");
  const std::vector<std::string> registers = marked(text, "OS-REGISTERS");
  if (display.size() != 1 || registers.size() != 1) {
    trouble.push_back("no display and registers read at the end");
  } else {
    shown.display = display.front();
    shown.registers = registers.front();
  }
  for (const char* sign : {"REFUSED", "NEVER SETTLED", "OS-NO-KEY-ENTRY"})
    if (text.find(sign) != std::string::npos)
      trouble.push_back(std::string("the session shows ") + sign);
  if (outcome.err.find("is dropped") != std::string::npos)
    trouble.push_back("a key was dropped");
  if (outcome.status != 0)
    trouble.push_back("the session ended with status " + std::to_string(outcome.status));
  for (const std::string& one : trouble)
    shown.trouble += (shown.trouble.empty() ? "" : "; ") + one;
  shown.outcome = std::move(outcome);
  return shown;
}

std::string senderName(OsSender sender, OsStamps stamps) {
  const char* senders[] = {"the WebSocket", "POST /rpc", "db:keyEvent", "db:keyPress"};
  return std::string(senders[static_cast<int>(sender)]) +
         (stamps == OsStamps::Zero ? " stamped 0" : "");
}

// A timed stroke's transitions: its press, its repeats and its release.
std::vector<Transition> timedTransitions(const OsTimedStroke& stroke) {
  std::vector<Transition> sent{{stroke.code, true, stroke.at}};
  if (stroke.repeat > 0ms)
    for (milliseconds again = stroke.repeat; again < stroke.hold; again += stroke.repeat)
      sent.push_back({stroke.code, true, stroke.at + again});
  sent.push_back({stroke.code, false, stroke.at + stroke.hold});
  return sent;
}

std::vector<FrontEndTransition> frontEndTransitions(const std::vector<OsTimedStroke>& strokes) {
  std::vector<FrontEndTransition> sent;
  for (const OsTimedStroke& stroke : strokes)
    for (const Transition& key : timedTransitions(stroke))
      sent.push_back({key.code, key.pressed, key.at});
  std::ranges::stable_sort(sent, {}, &FrontEndTransition::at);
  return sent;
}

// The script of one sender's timed strokes, each call made at its time
// from the script's start: by db:keyEvent, every transition (a release
// with its press where `releaseWithPress` says so); by
// db:keyPress, the repeats of a press by db:keyEvent and the last one by
// db:keyPress with the rest of the hold.
std::string timedKeysLua(const OsKeysOf& keys) {
  std::vector<std::pair<milliseconds, std::string>> calls;
  for (const OsTimedStroke& stroke : keys.strokes) {
    const std::vector<Transition> sent = timedTransitions(stroke);
    for (std::size_t k = 0; k < sent.size(); ++k) {
      const Transition& key = sent[k];
      const bool lastPress = k + 2 == sent.size();
      if (keys.sender == OsSender::KeyPress && lastPress)
        calls.push_back({key.at, fmt::format("send(db.keyPress, {}, {})", key.code,
                                             (sent.back().at - key.at).count())});
      else if (keys.sender == OsSender::KeyEvent || key.pressed)
        calls.push_back(
            {keys.releaseWithPress ? stroke.at : key.at,
             fmt::format("send(db.keyEvent, {}, {}, {})", key.code, key.pressed,
                         keys.stamps == OsStamps::Zero ? "0"
                                                       : fmt::format("t + {}", key.at.count()))});
    }
  }
  std::ranges::stable_sort(calls, {}, &std::pair<milliseconds, std::string>::first);
  std::string lua = "dofile('os_common.lua')\nlocal t = now()\n";
  for (const auto& [at, call] : calls)
    lua += fmt::format("local d = t + {} - now()\n"
                       "if d > 0 then os.execute(string.format('sleep %.3f', d / 1000)) end\n{}\n",
                       at.count(), call);
  return lua + "print('OS-SENT')\n";
}

void writeScripts(const ScratchDirectory& dir) {
  dir.write("os_common.lua", commonLua);
  dir.write("os_start.lua", startLua);
  dir.write("os_settle.lua", settleLua);
  dir.write("os_final.lua", finalLua);
  dir.write("os_soon.lua", soonLua);
  dir.write("os_nap.lua", napLua);
  dir.write("os_watch.lua", watchLua);
}

std::string console(OsInterface interface, const std::string& line) {
  if (interface == OsInterface::Console)
    return line;
  return "-interpreter-exec console \"" + line + "\"";
}

bool byFrontEnd(OsSender sender) {
  return sender == OsSender::WebSocket || sender == OsSender::PostRpc;
}

// The line a session shows once its web server listens on `port`, as
// `interface` shows it.
std::string listeningOn(OsInterface interface, std::uint16_t port) {
  const std::string text = fmt::format("listening for user interface connections on port {}", port);
  return interface == OsInterface::MI ? text + "\\n\"" : text + "\n";
}

} // namespace
} // namespace os_session

std::optional<std::string> operatingSystemImage() {
  const char* image = std::getenv("VORNALE_OS_MOD");
  std::error_code error;
  if (image == nullptr || *image == '\0' || !std::filesystem::is_regular_file(image, error))
    return std::nullopt;
  return std::filesystem::absolute(image).string();
}

std::int64_t osKeyCode(std::string_view name) {
  for (const os_session::OsKey& key : os_session::osKeys)
    if (name == key.name || (name.size() == 1 && key.letter == name.front() &&
                             (name.front() < '0' || name.front() > '9')))
      return key.code;
  return -1;
}

std::string osKeyName(std::int64_t code) {
  for (const os_session::OsKey& key : os_session::osKeys)
    if (key.code == code)
      return key.name;
  return fmt::format("0x{:x}", code);
}

std::vector<OsStroke> osStrokes(std::string_view names, std::chrono::milliseconds hold,
                                std::chrono::milliseconds apart) {
  std::vector<OsStroke> strokes;
  std::istringstream words{std::string(names)};
  for (std::string name; words >> name;)
    strokes.push_back({.code = osKeyCode(name), .hold = hold, .apart = apart});
  return strokes;
}

std::string osStrokesText(const std::vector<OsStroke>& strokes) {
  std::string text;
  for (const OsStroke& stroke : strokes) {
    text += fmt::format("{}{}/{}+{}", text.empty() ? "" : " ", osKeyName(stroke.code),
                        stroke.hold.count(), stroke.apart.count());
    if (stroke.repeat.count() > 0)
      text += fmt::format("*{}", stroke.repeat.count());
    if (stroke.settle)
      text += "!";
  }
  return text;
}

std::optional<std::vector<OsStroke>> osStrokesOfText(std::string_view text) {
  std::vector<OsStroke> strokes;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    OsStroke stroke{.code = -1};
    if (word.ends_with('!')) {
      stroke.settle = true;
      word.pop_back();
    }
    const auto slash = word.rfind('/');
    long hold = 0, apart = 0, repeat = 0;
    char plus = 0, star = 0;
    std::istringstream times(slash == std::string::npos ? "" : word.substr(slash + 1));
    if (slash == std::string::npos || !(times >> hold >> plus >> apart) || plus != '+' ||
        ((times >> star) && (star != '*' || !(times >> repeat))))
      return std::nullopt;
    stroke.code = osKeyCode(word.substr(0, slash));
    if (stroke.code < 0)
      return std::nullopt;
    stroke.hold = std::chrono::milliseconds(hold);
    stroke.apart = std::chrono::milliseconds(apart);
    stroke.repeat = std::chrono::milliseconds(repeat);
    strokes.push_back(stroke);
  }
  return strokes;
}

std::string osWayName(const OsWay& way) {
  return os_session::senderName(way.sender, way.stamps) +
         (way.interface == OsInterface::MI ? " in MI" : " at the console") +
         (way.listAtWake ? ", a list at the wake" : "") +
         (way.readsAtKeyEntry ? ", a function at the key entry" : "");
}

std::string osKeysOfName(const OsKeysOf& keys) {
  return os_session::senderName(keys.sender, keys.stamps);
}

std::vector<OsWay> everyOsSender() {
  return {{OsSender::WebSocket}, {OsSender::WebSocket, OsStamps::Zero},
          {OsSender::PostRpc},   {OsSender::PostRpc, OsStamps::Zero},
          {OsSender::KeyEvent},  {OsSender::KeyEvent, OsStamps::Zero},
          {OsSender::KeyPress}};
}

const char* osCommonLua() { return os_session::commonLua; }

OsCalculator::OsCalculator(std::string image) : dir_("vornale-os-"), image_(std::move(image)) {
  // The commands of README.md's first module, from a directory in the
  // clone beside the examples.
  const std::filesystem::path examples = checkoutPath("examples");
  std::filesystem::create_directories(dir_ / "first");
  const std::string first = (dir_ / "first").string();
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands{
      {"gorvel", {(examples / "morkin/hello.s").string()}},
      {"quenlo", {(examples / "quenlo/hypot.rpn").string()}},
      {"morkin",
       {"-l", "hello.o", "hypot.o", (examples / "morkin/hello.scm").string(),
        (examples / "morkin/hello.moddesc").string()}}};
  for (const auto& [tool, args] : commands) {
    const Outcome built = runIn(first, tool, args);
    if (built.status != 0) {
      failure_ = commandLine(tool, args) + ": " + built.err;
      return;
    }
  }
  program_ = (dir_ / "first/hello.elf").string();
}

OsShown OsCalculator::session(
    bool frontEnd, OsInterface interface, std::chrono::seconds limit, std::uint16_t firstPort,
    const std::function<std::vector<InputLine>(const ScratchDirectory&, std::uint16_t)>& linesFor)
    const {
  for (int attempt = 0;; ++attempt) {
    const TavrelHome home;
    const ScratchDirectory& dir = home.home();
    os_session::writeScripts(dir);
    const std::uint16_t port = attempt == 0 && firstPort != 0 ? firstPort : freeLoopbackPort();
    std::vector<std::string> args{"--nx", "--load-module", image_, program_};
    if (!frontEnd)
      args.insert(args.begin(), "--disable-web-server");
    if (interface == OsInterface::MI)
      args.insert(args.begin(), {"-i", "mi", "--silent"});
    Outcome outcome = runPaced(
        {.home = dir, .args = args, .input = linesFor(dir, port), .limit = limit, .port = port});
    // A front end's session whose port another took goes on without its
    // web server: it runs again on another.
    if (frontEnd && attempt < 3 && outcome.err.find("cannot listen on port") != std::string::npos)
      continue;
    outcome.err += fmt::format("(the session's port: {})\n", port);
    return os_session::shownBy(std::move(outcome), interface);
  }
}

OsShown OsCalculator::type(const std::vector<OsStroke>& strokes, const OsWay& way,
                           std::chrono::seconds limit, std::uint16_t firstPort) const {
  const bool frontEnd = os_session::byFrontEnd(way.sender);
  return session(frontEnd, way.interface, limit, firstPort,
                 [&](const ScratchDirectory& dir, std::uint16_t port) {
                   const auto line = [&](const std::string& text) {
                     return os_session::console(way.interface, text);
                   };
                   std::vector<InputLine> lines;
                   if (way.listAtWake)
                     for (const char* text : {"break *0x0000", "commands 1", "silent",
                                              "source os_nap.lua", "continue", "end"})
                       lines.push_back({text});
                   if (way.readsAtKeyEntry)
                     lines.push_back({line("source os_watch.lua")});
                   lines.push_back({line("source os_start.lua")});
                   // A session whose port another took goes on without its
                   // web server: nothing goes to it before it shows that it
                   // listens on its port, or its front end would send the
                   // keys to whatever listens there, another session's web
                   // server among them, which would read them too.
                   if (frontEnd)
                     lines.front().awaited = os_session::listeningOn(way.interface, port);
                   auto sender = std::make_shared<os_session::FrontEnd>(port, way);
                   if (frontEnd) {
                     std::size_t settled = 0;
                     for (const std::vector<OsStroke>& part : os_session::parts(strokes)) {
                       if (settled > 0)
                         lines.push_back({line("source os_settle.lua")});
                       InputLine send{.line = "",
                                      .awaited = settled == 0 ? "OS-READY" : "OS-SETTLED",
                                      .action = [sender, part](int) { sender->send(part); },
                                      .awaitedTimes = settled};
                       lines.push_back(std::move(send));
                       ++settled;
                     }
                   } else {
                     dir.write("os_keys.lua", os_session::keysLua(strokes, way.sender, way.stamps));
                     lines.push_back({line("source os_keys.lua")});
                   }
                   lines.push_back({line("source os_final.lua")});
                   lines.push_back({way.interface == OsInterface::MI ? "-gdb-exit" : "quit"});
                   return lines;
                 });
}

OsShown OsCalculator::typeTogether(const std::vector<OsKeysOf>& senders, OsInterface interface,
                                   std::chrono::seconds limit) const {
  const auto script = std::ranges::find_if(
      senders, [](const OsKeysOf& keys) { return !os_session::byFrontEnd(keys.sender); });
  const bool frontEnd = std::ranges::any_of(
      senders, [](const OsKeysOf& keys) { return os_session::byFrontEnd(keys.sender); });
  return session(
      frontEnd, interface, limit, 0, [&](const ScratchDirectory& dir, std::uint16_t port) {
        const auto line = [&](const std::string& text) {
          return os_session::console(interface, text);
        };
        std::vector<InputLine> lines{{line("source os_start.lua")}};
        if (frontEnd)
          lines.front().awaited = os_session::listeningOn(interface, port);
        // The front ends send from threads of their own, all set off as the
        // calculator first sleeps, and the script starts then too.
        auto sending = std::make_shared<std::vector<std::jthread>>();
        lines.push_back({.line = "", .awaited = "OS-READY", .action = [=, &senders](int) {
                           for (const OsKeysOf& keys : senders)
                             if (os_session::byFrontEnd(keys.sender))
                               sending->emplace_back([port, keys] {
                                 sendFrontEndKeys(
                                     port,
                                     keys.sender == OsSender::WebSocket ? FrontEndWay::WebSocket
                                                                        : FrontEndWay::PostRpc,
                                     keys.stamps == OsStamps::Zero ? FrontEndStamps::Zero
                                                                   : FrontEndStamps::Clock,
                                     os_session::frontEndTransitions(keys.strokes));
                               });
                         }});
        if (script != senders.end()) {
          dir.write("os_together.lua", os_session::timedKeysLua(*script));
          lines.push_back(
              {.line = line("source os_together.lua"), .awaited = "OS-READY", .awaitedTimes = 1});
        }
        lines.push_back({.line = "",
                         .awaited = script != senders.end() ? "OS-SENT" : "OS-READY",
                         .action = [sending](int) { sending->clear(); },
                         .awaitedTimes = 1});
        lines.push_back({.line = line("source os_soon.lua"),
                         .awaited = "OS-READY",
                         .pause = std::chrono::milliseconds(1500),
                         .awaitedTimes = 1});
        lines.push_back({line("source os_final.lua")});
        lines.push_back({interface == OsInterface::MI ? "-gdb-exit" : "quit"});
        return lines;
      });
}

OsShown OsCalculator::typeOnceAsleep(const std::vector<OsStroke>& strokes,
                                     std::chrono::seconds limit) const {
  const TavrelHome home;
  const ScratchDirectory& dir = home.home();
  os_session::writeScripts(dir);
  dir.write("os_once.lua", os_session::onceAsleepLua(strokes));
  const Outcome outcome =
      runPaced({.home = dir,
                .args = {"--nx", "--disable-web-server", "--load-module", image_, program_},
                .input = {{"source os_watch.lua"},
                          {"source os_once.lua"},
                          {"source os_final.lua"},
                          {"quit"}},
                .limit = limit});
  return os_session::shownBy(outcome, OsInterface::Console);
}

} // namespace vornale::e2e
