// Keys that a script presses back to back while the calculator sleeps
// all reach a program that reads them, one by one, as the same presses
// spaced by hand do: each is queued behind the release of the one before,
// also when the calculator is asleep when it comes. Keys pressed while a
// breakpoint's list holds the calculator reach it in order once the list
// resumes the program; one pressed at a stop that waits for a command is
// dropped and told.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vornale::e2e {
namespace key_queue_test {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string demoFile(const std::string& name) {
  return fileText(checkoutPath("examples/tavrel/" + name));
}

// The demo's function table, then a program that keeps the display on and
// counts the keys it reads in the first data register: a key that is down
// is read and counted, and the program waits until it is up again; after
// the eighth it stops at DONE, and until then it sleeps (POWOFF), and the
// next key wakes it at 0x0000. The calculator's RAM starts with no known
// value, so a marker in the second register tells the first start, which
// sets the count to 0, from the wakes.
std::string keyCounter() {
  const std::string demo = demoFile("demo.s");
  const std::string code = "        .section code\n";
  return demo.substr(0, demo.find(code) + code.size()) + "presses .equ    8\n"
                                                         "marker  .equ    0x0C1\n"
                                                         "magic   .equ    0x2A5\n"
                                                         "main:   disoff\n"
                                                         "        distog\n"
                                                         "        ldi     marker\n"
                                                         "        dadd=c\n"
                                                         "        c=data\n"
                                                         "        a=c     x\n"
                                                         "        ldi     magic\n"
                                                         "        ?a#c    x\n"
                                                         "        gonc    AWAKE\n"
                                                         "        data=c\n"
                                                         "        ldi     count\n"
                                                         "        dadd=c\n"
                                                         "        c=0     w\n"
                                                         "        data=c\n"
                                                         "AWAKE:  ldi     count\n"
                                                         "        dadd=c\n"
                                                         "        chkkb\n"
                                                         "        gonc    SLEEP\n"
                                                         "        c=keys\n"
                                                         "        c=data\n"
                                                         "        c=c+1   x\n"
                                                         "        data=c\n"
                                                         "UP:     rstkb\n"
                                                         "        chkkb\n"
                                                         "        goc     UP\n"
                                                         "        c=data\n"
                                                         "        a=c     x\n"
                                                         "        ldi     presses\n"
                                                         "        ?a#c    x\n"
                                                         "        gonc    DONE\n"
                                                         "SLEEP:  powoff\n"
                                                         "        nop\n"
                                                         "        goto    main\n"
                                                         "DONE:   goto    DONE\n";
}

// The script runs the program, waits until the calculator sleeps (its
// thread reads running while it sleeps: the script gives it half a
// second, which it needs a few microseconds of), presses the eight keys back to back and waits
// for the stop at DONE, which only the eighth key read brings; a key lost
// leaves the program asleep for ever, and the session is killed.
TEST(KeyQueue, KeysPressedBackToBackWhileTheCalculatorSleepsAllReachTheProgram) {
  TavrelHome home;
  const ScratchDirectory& dir = home.home();
  ASSERT_NE(demoFile("demo.s").find("        .section code\n"), std::string::npos);
  const std::string program = linkDemoLayoutProgram(dir, "counter", keyCounter());
  dir.write("keys.lua",
            awaitNotification +
                "db:consoleCommand('break DONE')\n"
                "db:run()\n"
                "os.execute('sleep 0.5')\n"
                "for _, k in ipairs({0x36, 0x76, 0x86, 0x35, 0x36, 0x76, 0x86, 0x35}) do\n"
                "  db:keyPress(k, 100)\n"
                "end\n"
                "print('stopped', await('stopped').value.reason)\n"
                "print(db:consoleCommand('print *(unsigned char *)0xc0'))\n");
  const BusyThreads busy(3);
  for (int repetition = 0; repetition < 5; ++repetition) {
    SCOPED_TRACE(repetition);
    // A new calculator each time, whose count starts at 0.
    const std::string state = "state" + std::to_string(repetition);
    const Outcome outcome =
        home.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "--save-state", state, "-e",
                            "source keys.lua", program}));
    EXPECT_NE(outcome.out.find("stopped\tbreakpoint-hit\n"), std::string::npos)
        << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("(unsigned char) $1 = 8\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

using namespace std::chrono_literals;

// The four keys of the rows below (2, ENTER, 3 and + on the calculator's
// keyboard), in the order pressed, and the register lines that show them
// read in that order by the recording operating system.
const std::vector<std::int64_t> typed{0x36, 0x76, 0x86, 0x35};
const std::string recorded = "(unsigned char) $1 = 4\n(unsigned char) $2 = 54\n"
                             "(unsigned char) $3 = 118\n(unsigned char) $4 = 134\n"
                             "(unsigned char) $5 = 53\n";

// The line a session shows once its web server listens on the port. A
// session whose port another took goes on without one: a front end waits
// for this line before it sends, or its keys would reach the other session.
std::string listeningOn(std::uint16_t port) {
  return "listening for user interface connections on port " + std::to_string(port) + "\n";
}

// The keys as a front end sends them on its WebSocket, 0.3 s apart, each
// held for 0.1 s; the socket stays open until the session ends.
std::function<void(int)> webSocketKeys(std::uint16_t port) {
  return [port](int) {
    auto socket = std::make_shared<FrontEndSocket>(port);
    ASSERT_TRUE(socket->opened());
    for (const std::int64_t code : typed) {
      EXPECT_TRUE(socket->press(code, 100ms));
      std::this_thread::sleep_for(200ms);
    }
    keepOpen(std::move(socket));
  };
}

// The same keys posted to /rpc, each transition a request of its own.
std::function<void(int)> postedKeys(std::uint16_t port) {
  return [port](int) {
    for (const std::int64_t code : typed) {
      const std::int64_t pressed = frontEndNow();
      EXPECT_TRUE(postRpc(port, keyMessage("key_press", code, pressed)).starts_with("HTTP/1.1 2"));
      std::this_thread::sleep_for(100ms);
      EXPECT_TRUE(
          postRpc(port, keyMessage("key_release", code, pressed + 100)).starts_with("HTTP/1.1 2"));
      std::this_thread::sleep_for(200ms);
    }
  };
}

const char* const scriptKeys = "local db = require \"db\"\n"
                               "for _, k in ipairs({0x36, 0x76, 0x86, 0x35}) do\n"
                               "  db:keyPress(k, 100)\n"
                               "  os.execute('sleep 0.3')\n"
                               "end\n";

class HeldKeys : public ::testing::Test {
protected:
  void SetUp() override {
    const ScratchDirectory& dir = home_.home();
    program_ = linkDemoLayoutProgram(dir, "recorder", fileText(fixturePath("recording_os/os.s")));
    dir.write("boot.lua", "local db = require \"db\"\ndb:run()\n");
    dir.write("slow.lua", "os.execute('sleep 0.6')\n");
    dir.write("keys.lua", scriptKeys);
  }

  // The session's first line waits for its web server, which the keys of
  // the front end's rows go to.
  Outcome session(std::uint16_t port, std::vector<InputLine> lines) {
    lines.front().awaited = listeningOn(port);
    return runPaced({.home = home_.home(),
                     .args = {"--nx", program_},
                     .input = lines,
                     .limit = std::chrono::seconds(60),
                     .port = port});
  }

  TavrelHome home_;
  std::string program_;
};

// The program wakes at address 0 at each key, where a breakpoint's list
// takes 0.6 s and continues: every key sent meanwhile, by the front end's
// WebSocket, its /rpc or a script's db:keyPress, reaches the recording
// operating system in the order sent, and the fourth brings it to DONE.
TEST_F(HeldKeys, KeysPressedWhileAListHoldsTheCalculatorAreReadInOrderWhenItResumes) {
  const std::uint16_t port = freeLoopbackPort();
  const struct {
    const char* what;
    InputLine keys;
  } rows[] = {
      {"WebSocket",
       {.line = "", .awaited = "WAKE\n", .pause = 1000ms, .action = webSocketKeys(port)}},
      {"POST /rpc", {.line = "", .awaited = "WAKE\n", .pause = 1000ms, .action = postedKeys(port)}},
      {"db:keyPress", {.line = "source keys.lua", .awaited = "WAKE\n", .pause = 1000ms}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A new calculator, whose list of codes starts empty.
    std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    const std::vector<InputLine> lines = {
        {"break *0x0000"},
        {"commands 1"},
        {"echo WAKE\\n"},
        {"source slow.lua"},
        {"continue"},
        {"end"},
        {"break DONE"},
        {"source boot.lua"},
        row.keys,
        {"print *(unsigned char *)0xc0", "program hit breakpoint 2"},
        {"print *(unsigned char *)0xc2"},
        {"print *(unsigned char *)0xc3"},
        {"print *(unsigned char *)0xc4"},
        {"print *(unsigned char *)0xc5"},
        {"quit"}};
    const Outcome outcome = session(port, lines);
    EXPECT_NE(outcome.out.find(recorded), std::string::npos) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// The same in a machine-interface session, the keys from the WebSocket: the
// list runs under the MI as at the console.
TEST_F(HeldKeys, KeysPressedWhileAListHoldsTheCalculatorAreReadInOrderInAnMISession) {
  const std::uint16_t port = freeLoopbackPort();
  const std::vector<InputLine> lines = {
      {"-break-insert *0x0000", "port " + std::to_string(port) + "\\n\""},
      {"commands 1", "^done"},
      {"source slow.lua"},
      {"continue"},
      {"end"},
      {"-break-insert DONE", "^done"},
      {"-interpreter-exec console \"source boot.lua\"", "^done"},
      {.line = "", .awaited = "*stopped", .pause = 1500ms, .action = webSocketKeys(port)},
      {"-data-evaluate-expression \"*(unsigned char *)0xc0\"", "bkptno=\"2\""},
      {"-data-evaluate-expression \"*(unsigned char *)0xc2\"", "^done"},
      {"-data-evaluate-expression \"*(unsigned char *)0xc3\"", "^done"},
      {"-data-evaluate-expression \"*(unsigned char *)0xc4\"", "^done"},
      {"-data-evaluate-expression \"*(unsigned char *)0xc5\"", "^done"},
      {"-gdb-exit", "^done"}};
  const Outcome outcome = runPaced({.home = home_.home(),
                                    .args = {"-i", "mi", "--nx", "--silent", program_},
                                    .input = lines,
                                    .limit = std::chrono::seconds(60),
                                    .port = port});
  std::size_t at = outcome.out.find("bkptno=\"2\"");
  for (const char* value : {"4", "54", "118", "134", "53"}) {
    at = outcome.out.find(std::string("^done,value=\"") + value + "\"", at);
    EXPECT_NE(at, std::string::npos) << value << "\n" << outcome.out << outcome.err;
  }
  EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// A console `run` whose calculator goes to sleep holds the next line
// while the keys wake it into the silent list at address 0, which resumes
// the program: the `print` waits for the stop at DONE that the fourth key
// brings, and reads the four codes. The keys come from the front end's
// /rpc and from a notification function's db:keyPress, which presses them
// all a second after the run is told, once the calculator sleeps.
TEST_F(HeldKeys, TheConsolesOwnRunHoldsItsNextLineAcrossTheWakesOfAListThatResumesIt) {
  home_.home().write("onrun.lua", "local db = require \"db\"\n"
                                  "local sent = false\n"
                                  "db:enableNotifications(function (db, records)\n"
                                  "  if sent then return end\n"
                                  "  sent = true\n"
                                  "  os.execute('sleep 1')\n"
                                  "  for _, k in ipairs({0x36, 0x76, 0x86, 0x35}) do\n"
                                  "    db:keyPress(k, 100)\n"
                                  "  end\n"
                                  "end)\n");
  const std::uint16_t port = freeLoopbackPort();
  const struct {
    const char* what;
    std::vector<InputLine> before;
    InputLine keys;
  } rows[] = {
      {"POST /rpc",
       {},
       {.line = "", .awaited = "running\n", .pause = 1500ms, .action = postedKeys(port)}},
      {"db:keyPress", {{"source onrun.lua"}}, {.line = "", .awaited = "running\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    std::vector<InputLine> lines = {{"break *0x0000"}, {"commands"}, {"silent"},
                                    {"continue"},      {"end"},      {"break DONE"}};
    lines.insert(lines.end(), row.before.begin(), row.before.end());
    lines.insert(lines.end(),
                 {{"run"}, row.keys, {"print *(unsigned char *)0xc0"}, {"quit", "$1"}});
    const Outcome outcome = session(port, lines);
    const std::size_t hit = outcome.out.find("program hit breakpoint 2");
    ASSERT_NE(hit, std::string::npos) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("(unsigned char) $1 = 4\n", hit), std::string::npos)
        << outcome.out << outcome.err;
    EXPECT_EQ(occurrences(outcome.out, "$1 = "), 1u) << outcome.out;
    EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// At a stop that waits for a command (a breakpoint without a list, where
// the display is on), keys are dropped: the first press is told once on
// standard error, whatever sends them.
TEST_F(HeldKeys, AKeyPressedAtAStopThatWaitsForACommandIsDroppedAndToldOnce) {
  const std::uint16_t port = freeLoopbackPort();
  const std::string told = "tavrel: the key press of code 54 is dropped: the program is stopped "
                           "and waits for a command; later dropped key presses are not told\n";
  const struct {
    const char* what;
    InputLine keys;
  } rows[] = {
      {"WebSocket",
       {.line = "", .awaited = "program hit breakpoint 1", .action = webSocketKeys(port)}},
      {"POST /rpc",
       {.line = "", .awaited = "program hit breakpoint 1", .action = postedKeys(port)}},
      {"db:keyPress", {.line = "source keys.lua", .awaited = "program hit breakpoint 1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Outcome outcome = session(
        port, {{"break known"}, {"source boot.lua"}, row.keys, {"echo AFTER\\n"}, {"quit"}});
    const std::size_t at = outcome.err.find(told);
    EXPECT_NE(at, std::string::npos) << outcome.err << outcome.out;
    EXPECT_EQ(outcome.err.find("is dropped", at + told.size()), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// ---------------------------------------------------------------------------
// Keys whatever holds the calculator, by each sender

using Transition = FrontEndTransition;

// Key strokes of the codes, each held `hold`, one every `period`.
std::vector<Transition> strokes(const std::vector<std::int64_t>& codes,
                                std::chrono::milliseconds hold, std::chrono::milliseconds period) {
  std::vector<Transition> sent;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const auto at = period * static_cast<int>(k);
    sent.push_back({codes[k], true, at});
    sent.push_back({codes[k], false, at + hold});
  }
  return sent;
}

// The transitions, each `delay` later.
std::vector<Transition> later(std::chrono::milliseconds delay, std::vector<Transition> keys) {
  for (Transition& key : keys)
    key.at += delay;
  return keys;
}

enum class Sender : std::uint8_t { WebSocket, PostRpc, KeyPress, KeyEvent };

const char* senderName(Sender sender) {
  switch (sender) {
  case Sender::WebSocket: return "WebSocket";
  case Sender::PostRpc: return "POST /rpc";
  case Sender::KeyPress: return "db:keyPress";
  case Sender::KeyEvent: return "db:keyEvent";
  }
  return "";
}

const std::vector<Sender> allSenders{Sender::WebSocket, Sender::PostRpc, Sender::KeyPress,
                                     Sender::KeyEvent};

// How the transitions are stamped: on the sender's clock, or all 0.
enum class Stamps : std::uint8_t { Clock, Zero };

// A script's sleep until `at` after its start, from `last`; none shorter
// than 0.1 s, which a script's sleep cannot keep: the stamps keep the time.
std::string luaSleep(std::chrono::milliseconds last, std::chrono::milliseconds at) {
  if (at < last + 100ms)
    return "";
  return "os.execute('sleep " + std::to_string((at - last).count() / 1000.0) + "')\n";
}

// The script that sends the transitions with db:keyEvent, or (pressed and
// released in pairs) with db:keyPress; a refusal is printed as "REFUSED"
// and its text, and ends the keys.
std::string keyScript(Sender sender, const std::vector<Transition>& keys, Stamps stamps) {
  std::string script = "local db = require \"db\"\n"
                       "local function send(f, ...)\n"
                       "  local ok, err = pcall(f, db, ...)\n"
                       "  if not ok then print('REFUSED ' .. tostring(err)) end\n"
                       "  return ok\n"
                       "end\n"
                       "repeat\n";
  std::chrono::milliseconds last{0};
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const Transition& key = keys[k];
    if (sender == Sender::KeyPress && !key.pressed)
      continue;
    if (const std::string sleep = luaSleep(last, key.at); !sleep.empty()) {
      script += sleep;
      last = key.at;
    }
    const std::string code = std::to_string(key.code);
    if (sender == Sender::KeyPress) {
      const auto release =
          std::find_if(keys.begin() + static_cast<std::ptrdiff_t>(k), keys.end(),
                       [&](const Transition& t) { return t.code == key.code && !t.pressed; });
      script += "if not send(db.keyPress, " + code + ", " +
                std::to_string((release->at - key.at).count()) + ") then break end\n";
    } else {
      const std::int64_t stamp = stamps == Stamps::Zero ? 0 : 1000 + key.at.count();
      script += "if not send(db.keyEvent, " + code + ", " + (key.pressed ? "true" : "false") +
                ", " + std::to_string(stamp) + ") then break end\n";
    }
  }
  return script + "until true\n";
}

// A front end sending the transitions on its WebSocket (left open until the
// session ends) or posting each to /rpc.
std::function<void(int)> frontEndKeys(Sender sender, std::uint16_t port,
                                      std::vector<Transition> keys, Stamps stamps) {
  return [=](int) {
    sendFrontEndKeys(port,
                     sender == Sender::WebSocket ? FrontEndWay::WebSocket : FrontEndWay::PostRpc,
                     stamps == Stamps::Zero ? FrontEndStamps::Zero : FrontEndStamps::Clock, keys);
  };
}

// The stand-in a row runs: the recording operating system with `options`
// defined, which reads four codes, or (`many`) a thousand.
struct StandIn {
  std::vector<std::string> options = {};
  bool many = false;
  friend auto operator<=>(const StandIn&, const StandIn&) = default;
};

const StandIn recorder{};
const StandIn reader{.many = true};
const StandIn coldStart{.options = {"COLD_START"}};
// The operating system's work on each key, and its clearing of the
// keyboard after it.
const StandIn keyFunction{.options = {"KEY_FUNCTION"}};
const StandIn keyFunctionReader{.options = {"KEY_FUNCTION"}, .many = true};
// A program that looks at the keyboard without sleeping.
const StandIn polls{.options = {"POLLS"}};

// One row of the table below: the lines before the run (breakpoints and
// their lists), the keys sent once the script's run has started, then,
// after `settle`, the breakpoints listed and deleted, the program
// interrupted and the count of codes read printed with what `after` adds.
struct KeysRow {
  const char* what;
  std::vector<std::string> before;
  std::vector<Transition> keys;
  std::vector<Sender> senders = allSenders;
  Stamps stamps = Stamps::Clock;
  std::chrono::milliseconds settle{3000};
  // Lines after the count, before `quit`.
  std::vector<std::string> after = {};
  StandIn standIn = recorder;
  // The hits of breakpoint 1 listed, when counted.
  int hits = 0;
  // The output that ends the keys' effect, when one does (`settle` then
  // counts from it).
  std::string awaited = {};
  // Whether a script sends its keys from the list of `before`, as it
  // begins (a line after the stop would run only after the list).
  bool keysInList = false;
  // The output the keys wait for, when they must come after more than the
  // run's start: a key that comes while the run starts goes to that run.
  std::string keysAwait = {};
  // Whether the session starts from the calculator that the last one left
  // (none: a new calculator).
  bool keepsState = false;
};

// Where the row's session takes its lines: the console, or the machine
// interface, which takes the console's lines as they are (the codes are
// read with -data-evaluate-expression there).
enum class Interface : std::uint8_t { Console, MI };

// The line of `interface` for a console line of the rows, whose console
// output becomes a console record in the machine interface.
std::string lineOf(Interface interface, const std::string& line) {
  if (interface == Interface::Console)
    return line;
  if (line.starts_with("print "))
    return "-data-evaluate-expression \"" + line.substr(6) + "\"";
  if (line == "interrupt")
    return "-exec-interrupt";
  if (line == "delete")
    return "-break-delete";
  if (line.starts_with("source ") || line.starts_with("echo "))
    return "-interpreter-exec console \"" + line + "\"";
  return line;
}

// The output of `interface` for a console output the rows await: a stop
// at a breakpoint becomes its stop record.
std::string awaitedOf(Interface interface, const std::string& text) {
  const std::string hit = "program hit breakpoint ";
  if (interface == Interface::Console || !text.ends_with("\n"))
    return text;
  if (text.starts_with(hit))
    return "*stopped,reason=\"breakpoint-hit\",bkptno=\"" +
           text.substr(hit.size(), text.size() - hit.size() - 1) + "\"";
  return text.substr(0, text.size() - 1) + "\\n\"";
}

// The values the session printed after its interrupt, in order: the count
// of codes read, then what the rows' `after` lines print.
std::vector<int> valuesRead(const Outcome& outcome, Interface interface) {
  const std::string& out = outcome.out;
  const std::string value =
      interface == Interface::Console ? "(unsigned char) $" : "^done,value=\"";
  std::size_t at = out.find(interface == Interface::Console ? "program received signal SIGINT"
                                                            : "signal-name=\"SIGINT\"");
  std::vector<int> values;
  while (at != std::string::npos && (at = out.find(value, at)) != std::string::npos) {
    at += value.size();
    if (interface == Interface::Console)
      at = out.find("= ", at) + 2;
    values.push_back(std::stoi(out.substr(at)));
  }
  return values;
}

// A row with the values its session prints after the interrupt: the count
// of codes read, and the codes.
struct ReadRow {
  KeysRow keys;
  std::vector<int> read;
};

class KeysWhateverHolds : public HeldKeys {
protected:
  void SetUp() override {
    HeldKeys::SetUp();
    const ScratchDirectory& dir = home_.home();
    ASSERT_NE(fileText(fixturePath("recording_os/os.s")).find(fourCodes), std::string::npos);
    dir.write("judge_false.lua", "local db = require \"db\"\n"
                                 "db:breakInsert('known', function() os.execute('sleep 0.6') "
                                 "return false end)\n");
    dir.write("judge_true.lua", "local db = require \"db\"\n"
                                "db:breakInsert('known', function() os.execute('sleep 1.5') "
                                "return true end)\n");
    dir.write("start.lua", "local db = require \"db\"\ndb:run()\nprint('RUNNING')\n");
    dir.write("slow2.lua", "os.execute('sleep 2')\n");
    dir.write("slow5.lua", "os.execute('sleep 5')\n");
    dir.write("short.lua", "os.execute('sleep 0.3')\n");
  }

  // The row's session by the sender, at the console or in the machine
  // interface.
  Outcome rowSession(const KeysRow& row, Sender sender, Interface interface = Interface::Console) {
    const std::uint16_t port = freeLoopbackPort();
    if (!row.keepsState)
      std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    const bool frontEnd = sender == Sender::WebSocket || sender == Sender::PostRpc;
    const auto line = [interface](const std::string& text) { return lineOf(interface, text); };
    const auto awaited = [interface](const std::string& text) {
      return awaitedOf(interface, text);
    };
    std::vector<InputLine> lines;
    for (const std::string& before : row.before) {
      lines.push_back({before});
      if (row.keysInList && !frontEnd && before == "commands 1")
        lines.push_back({"source sent.lua"});
    }
    lines.push_back({line("source start.lua")});
    if (frontEnd) {
      lines.front().awaited = awaited(listeningOn(port));
      lines.push_back({.line = "",
                       .awaited = awaited(row.keysAwait.empty() ? "RUNNING\n" : row.keysAwait),
                       .action = frontEndKeys(sender, port, row.keys, row.stamps)});
    } else {
      home_.home().write("sent.lua", keyScript(sender, row.keys, row.stamps));
      if (!row.keysInList)
        lines.push_back({.line = line("source sent.lua"), .awaited = awaited(row.keysAwait)});
    }
    lines.push_back({line("echo SENT\\n")});
    lines.push_back({.line = interface == Interface::Console ? "info breakpoints" : "-break-list",
                     .awaited = awaited(row.awaited.empty() ? "SENT\n" : row.awaited),
                     .pause = row.settle});
    lines.push_back({line("delete")});
    lines.push_back({line("interrupt")});
    lines.push_back({.line = line("print *(unsigned char *)0xc0"), .pause = 500ms});
    for (const std::string& after : row.after)
      lines.push_back({line(after)});
    lines.push_back({interface == Interface::Console ? "quit" : "-gdb-exit"});
    std::vector<std::string> args{"--nx", program(row.standIn)};
    if (interface == Interface::MI)
      args.insert(args.begin(), {"-i", "mi", "--silent"});
    return runPaced({.home = home_.home(),
                     .args = args,
                     .input = lines,
                     .limit = std::chrono::seconds(90),
                     .port = port});
  }

  // Each row by each of its senders: the values it reads, and no key
  // dropped.
  void expectRead(const std::vector<ReadRow>& rows, Interface interface) {
    for (const ReadRow& row : rows)
      for (const Sender sender : row.keys.senders) {
        SCOPED_TRACE(std::string(row.keys.what) + " by " + senderName(sender) +
                     (interface == Interface::MI ? " in MI" : " at the console"));
        const Outcome outcome = rowSession(row.keys, sender, interface);
        std::vector<int> values = valuesRead(outcome, interface);
        values.resize(std::min(values.size(), row.read.size()));
        EXPECT_EQ(values, row.read) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.status, 0) << outcome.err;
      }
  }

  // The stand-in's program, linked the first time a row asks for it.
  const std::string& program(const StandIn& standIn) {
    auto linked = programs_.find(standIn);
    if (linked != programs_.end())
      return linked->second;
    std::string source;
    for (const std::string& option : standIn.options)
      source += "#define " + option + "\n";
    source += fileText(fixturePath("recording_os/os.s"));
    if (standIn.many)
      source.replace(source.find(fourCodes), fourCodes.size(), "        ldi     1000\n");
    const std::string name = "standin" + std::to_string(programs_.size());
    return programs_.emplace(standIn, linkDemoLayoutProgram(home_.home(), name, source))
        .first->second;
  }

  // The recording stand-in's compare with the number of codes it reads.
  static inline const std::string fourCodes = "        ldi     4\n";
  std::map<StandIn, std::string> programs_;
};

const std::vector<std::int64_t> twoEnterThreePlus{0x36, 0x76, 0x86, 0x35};

// The count of codes read, as the register's low byte shows it.
std::string countLine(int count) {
  return "(unsigned char) $1 = " + std::to_string(count % 256) + "\n";
}

// The codes after the count, printed by the rows' `after` lines.
const std::vector<std::string> printCodes{
    "print *(unsigned char *)0xc2", "print *(unsigned char *)0xc3", "print *(unsigned char *)0xc4",
    "print *(unsigned char *)0xc5"};
const std::string codesRead = "(unsigned char) $2 = 54\n(unsigned char) $3 = 118\n"
                              "(unsigned char) $4 = 134\n(unsigned char) $5 = 53\n";

const std::string toldAtStop = "tavrel: the key press of code 54 is dropped: the program is "
                               "stopped and waits for a command; later dropped key presses are "
                               "not told\n";

// Keys sent while a Lua breakpoint function at `known` judges a hit wait as
// for a list: with one that lets the program run on they are read in
// order; with one that stops it they are dropped, told once.
TEST_F(KeysWhateverHolds, KeysWhileABreakpointFunctionJudgesWaitForItsVerdict) {
  const KeysRow rows[] = {
      {.what = "runs on",
       .before = {"source judge_false.lua"},
       .keys = strokes(twoEnterThreePlus, 100ms, 300ms),
       .settle = 4000ms,
       .after = printCodes},
      {.what = "stops",
       .before = {"source judge_true.lua"},
       .keys = later(300ms, strokes({0x36}, 100ms, 0ms))},
  };
  for (const KeysRow& row : rows)
    for (const Sender sender : row.senders) {
      SCOPED_TRACE(std::string(row.what) + " by " + senderName(sender));
      const Outcome outcome = rowSession(row, sender);
      if (row.after.empty()) {
        EXPECT_NE(outcome.out.find(countLine(0)), std::string::npos) << outcome.out;
        EXPECT_EQ(occurrences(outcome.err, "is dropped"), 1U) << outcome.err;
        EXPECT_NE(outcome.err.find(toldAtStop), std::string::npos) << outcome.err;
      } else {
        EXPECT_NE(outcome.out.find(countLine(4) + codesRead), std::string::npos)
            << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
      }
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// At the run's first stop, before the program has run an instruction and
// with the calculator not yet on, keys wait for a list that resumes the
// program, and a press at a plain stop is dropped and told once.
TEST_F(KeysWhateverHolds, KeysAtTheRunsFirstStopWaitForItsListOrAreTold) {
  const KeysRow rows[] = {
      {.what = "a list",
       .before = {"tbreak *0x0000", "commands 1", "source slow2.lua", "continue", "end"},
       .keys = strokes(twoEnterThreePlus, 100ms, 300ms),
       .settle = 6000ms,
       .after = printCodes,
       .keysInList = true},
      {.what = "a plain stop",
       .before = {"break *0x0000"},
       .keys = strokes({0x36}, 100ms, 0ms),
       .keysAwait = "program hit breakpoint 1\n"},
  };
  for (const KeysRow& row : rows)
    for (const Sender sender : row.senders) {
      SCOPED_TRACE(std::string(row.what) + " by " + senderName(sender));
      const Outcome outcome = rowSession(row, sender);
      if (row.after.empty()) {
        EXPECT_EQ(occurrences(outcome.err, "is dropped"), 1U) << outcome.err;
        EXPECT_NE(outcome.err.find(toldAtStop), std::string::npos) << outcome.err;
      } else {
        EXPECT_NE(outcome.out.find(countLine(4) + codesRead), std::string::npos)
            << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
      }
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// The front end's key dropped for a full queue: told once.
const std::string toldFull = "tavrel: the front end's key_press is dropped: the key queue is "
                             "full: 256 key transitions wait; later dropped key notifications "
                             "are not told\n";

// Past 256 waiting transitions a press is refused, told once by a front
// end and raised by a script, and no key is left down: 129 strokes in a
// list's hold give 128 read; a key held across 128 strokes gives every key
// read, and the program goes back to sleep.
TEST_F(KeysWhateverHolds, PastTheQueuesLimitAPressIsToldAndNoKeyIsLeftDown) {
  const std::vector<std::string> firstList{"tbreak *0x0000", "commands 1", "source slow5.lua",
                                           "continue", "end"};
  std::vector<Transition> across{{0x76, true, 0ms}};
  for (const Transition& key : strokes(std::vector<std::int64_t>(128, 0x36), 10ms, 20ms))
    across.push_back({key.code, key.pressed, key.at + 20ms});
  across.push_back({0x76, false, 128 * 20ms + 40ms});
  // The program goes to sleep after the last key it is to read.
  std::vector<std::string> beforeStrokes = firstList;
  beforeStrokes.push_back("break sleep if *(unsigned char *)0xc0 == 128");
  std::vector<std::string> beforeAcross = firstList;
  beforeAcross.push_back("break sleep if *(unsigned char *)0xc0 == 129");
  const KeysRow rows[] = {
      {.what = "129 strokes",
       .before = beforeStrokes,
       .keys = later(500ms, strokes(std::vector<std::int64_t>(129, 0x36), 10ms, 20ms)),
       .settle = 1000ms,
       .standIn = reader,
       .awaited = "program hit breakpoint 2",
       .keysInList = true},
      {.what = "a key held across 128 strokes",
       .before = beforeAcross,
       .keys = later(500ms, across),
       .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
       .settle = 500ms,
       .standIn = reader,
       .awaited = "program hit breakpoint 2",
       .keysInList = true},
  };
  for (const KeysRow& row : rows)
    for (const Sender sender : row.senders) {
      SCOPED_TRACE(std::string(row.what) + " by " + senderName(sender));
      const Outcome outcome = rowSession(row, sender);
      const bool script = sender == Sender::KeyPress || sender == Sender::KeyEvent;
      EXPECT_NE(outcome.out.find("program hit breakpoint 2"), std::string::npos)
          << outcome.out << outcome.err;
      if (std::string(row.what) == "129 strokes") {
        EXPECT_NE(outcome.out.find(countLine(128)), std::string::npos) << outcome.out;
        if (script) {
          EXPECT_EQ(occurrences(outcome.out, "REFUSED Error during function call: the key queue "
                                             "is full: 256 key transitions wait\n"),
                    1U)
              << outcome.out;
        } else {
          EXPECT_NE(outcome.err.find(toldFull), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(occurrences(outcome.err, "is dropped"), script ? 0U : 1U) << outcome.err;
      } else {
        EXPECT_NE(outcome.out.find(countLine(129)), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find("REFUSED"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
      }
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// 150 pairs of `1 +` pressed at once by a script with no list: every key
// the script pressed is read, and a press the queue cannot take raises.
TEST_F(KeysWhateverHolds, ManyKeysPressedAtOnceAreReadOrRefused) {
  home_.home().write("pairs.lua", "local db = require \"db\"\n"
                                  "local taken = 0\n"
                                  "for _ = 1, 150 do\n"
                                  "  for _, k in ipairs({0x72, 0x11}) do\n"
                                  "    local ok, err = pcall(db.keyPress, db, k, 10)\n"
                                  "    if not ok then print('REFUSED ' .. err) goto done end\n"
                                  "    taken = taken + 1\n"
                                  "  end\n"
                                  "end\n"
                                  "::done::\n"
                                  "print('TAKEN ' .. taken)\n");
  const Outcome outcome =
      runPaced({.home = home_.home(),
                .args = {"--nx", "--disable-web-server", program(reader)},
                .input = {{"source boot.lua"},
                          {"source pairs.lua"},
                          {.line = "interrupt", .awaited = "TAKEN", .pause = 6000ms},
                          {.line = "print *(unsigned char *)0xc0", .pause = 500ms},
                          {"quit"}},
                .limit = std::chrono::seconds(60)});
  const std::size_t at = outcome.out.find("TAKEN ");
  ASSERT_NE(at, std::string::npos) << outcome.out << outcome.err;
  const int taken = std::stoi(outcome.out.substr(at + 6));
  if (taken < 300) {
    EXPECT_NE(outcome.out.find("REFUSED Error during function call: the key queue is full: 256 "
                               "key transitions wait\n"),
              std::string::npos)
        << outcome.out;
  }
  EXPECT_NE(outcome.out.find(countLine(taken)), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Keys stamped 0 for both transitions while a list holds the calculator at
// each wake reach the program as they do without it; a list at the wake
// that takes 0.3 s with keys 0.36 s apart, sent once the calculator sleeps,
// is hit once per stroke (and once as the run starts).
TEST_F(KeysWhateverHolds, KeysForAListAtTheWakeGoOneWakeAStrokeWhateverTheirStamps) {
  const std::vector<std::string> wakeList{"break *0x0000",    "commands 1", "silent",
                                          "source short.lua", "continue",   "end"};
  const KeysRow rows[] = {
      {.what = "stamps of 0",
       .before = wakeList,
       .keys = strokes(twoEnterThreePlus, 100ms, 200ms),
       .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
       .stamps = Stamps::Zero,
       .after = printCodes},
      {.what = "hits counted",
       .before = wakeList,
       .keys = later(1000ms, strokes(twoEnterThreePlus, 100ms, 360ms)),
       .after = printCodes,
       .hits = 5},
      {.what = "hits counted, a program that works on each key",
       .before = wakeList,
       .keys = later(1000ms, strokes(twoEnterThreePlus, 100ms, 360ms)),
       .settle = 4000ms,
       .after = printCodes,
       .standIn = keyFunction,
       .hits = 5},
  };
  for (const KeysRow& row : rows)
    for (const Sender sender : row.senders) {
      SCOPED_TRACE(std::string(row.what) + " by " + senderName(sender));
      const Outcome outcome = rowSession(row, sender);
      EXPECT_NE(outcome.out.find(countLine(4) + codesRead), std::string::npos)
          << outcome.out << outcome.err;
      if (row.hits) {
        EXPECT_NE(outcome.out.find("breakpoint already hit " + std::to_string(row.hits) + " times"),
                  std::string::npos)
            << outcome.out;
      }
      EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

// On the stand-in whose cold start clears the keyboard, looks at it once
// (as the operating system does at its power-on) and works 0.6 s without
// another look before it clears it again, keys that waited for the list at
// the run's first stop reach the program once it is ready for a key, not
// its cold start, as the same keys sent after the cold start do. A program
// that looks at the keyboard without sleeping gets them too: after the
// first stop's list, while it runs, and pressed back to back.
std::vector<ReadRow> firstStopRows() {
  const std::vector<std::int64_t> keys{54, 53, 52};
  const std::vector<std::string> firstList{"tbreak *0x0000", "commands 1", "source slow2.lua",
                                           "continue", "end"};
  const std::vector<int> read{3, 54, 53, 52};
  return {
      {{.what = "the first stop's list",
        .before = firstList,
        .keys = strokes(keys, 100ms, 300ms),
        .settle = 6000ms,
        .after = printCodes,
        .standIn = coldStart,
        .keysInList = true,
        .keysAwait = "program hit breakpoint 1\n"},
       read},
      {{.what = "the first stop's list, stamped 0",
        .before = firstList,
        .keys = strokes(keys, 100ms, 300ms),
        .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
        .stamps = Stamps::Zero,
        .settle = 6000ms,
        .after = printCodes,
        .standIn = coldStart,
        .keysInList = true,
        .keysAwait = "program hit breakpoint 1\n"},
       read},
      {{.what = "no list",
        .before = {},
        .keys = later(1500ms, strokes(keys, 100ms, 300ms)),
        .after = printCodes,
        .standIn = coldStart},
       read},
      {{.what = "the first stop's list, a program that polls",
        .before = firstList,
        .keys = strokes(keys, 100ms, 300ms),
        .settle = 6000ms,
        .after = printCodes,
        .standIn = polls,
        .keysInList = true,
        .keysAwait = "program hit breakpoint 1\n"},
       read},
      {{.what = "a program that polls, while it runs",
        .before = {},
        .keys = later(1500ms, strokes(keys, 100ms, 300ms)),
        .after = printCodes,
        .standIn = polls},
       read},
      {{.what = "a program that polls, pressed back to back",
        .before = {},
        .keys = later(1500ms, strokes(keys, 100ms, 0ms)),
        .senders = {Sender::KeyPress, Sender::KeyEvent},
        .after = printCodes,
        .standIn = polls},
       read},
  };
}

// On the stand-in that reads a key only while it is down, keys stamped 0
// for both transitions, sent once the calculator sleeps, reach the program
// with a list at every wake as without it: a stroke that waited is held as
// long as its transitions came apart (db:keyPress gives its holds).
std::vector<ReadRow> zeroStampRows() {
  const std::vector<int> read{4, 54, 118, 134, 53};
  const std::vector<Transition> keys = later(1500ms, strokes(twoEnterThreePlus, 100ms, 200ms));
  return {
      {{.what = "a list at the wake",
        .before = {"break *0x0000", "commands 1", "silent", "source short.lua", "continue", "end"},
        .keys = keys,
        .stamps = Stamps::Zero,
        .settle = 4000ms,
        .after = printCodes,
        .standIn = coldStart},
       read},
      {{.what = "no list",
        .before = {},
        .keys = keys,
        .stamps = Stamps::Zero,
        .after = printCodes,
        .standIn = coldStart},
       read},
  };
}

TEST_F(KeysWhateverHolds, KeysForTheFirstStopsListReachTheOperatingSystemAfterItsColdStart) {
  expectRead(firstStopRows(), Interface::Console);
}

TEST_F(KeysWhateverHolds, KeysForTheFirstStopsListReachTheOperatingSystemInAnMISession) {
  expectRead(firstStopRows(), Interface::MI);
}

TEST_F(KeysWhateverHolds, KeysStampedZeroForAListAtTheWakeReachAProgramThatReadsKeysDown) {
  expectRead(zeroStampRows(), Interface::Console);
}

TEST_F(KeysWhateverHolds, KeysStampedZeroForAListAtTheWakeReachItInAnMISession) {
  expectRead(zeroStampRows(), Interface::MI);
}

// Twenty keys of the calculator, none the ON key, each a code of its own.
const std::vector<std::int64_t> twentyKeys{0x10, 0x30, 0x70, 0x80, 0xC0, 0x11, 0x31,
                                           0x71, 0x81, 0xC1, 0x12, 0x32, 0x72, 0x82,
                                           0xC2, 0x13, 0x73, 0x83, 0xC3, 0x14};

// The lines that print the first `count` codes the stand-in read.
std::vector<std::string> printFirstCodes(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < count; ++k)
    lines.push_back(fmt::format("print *(unsigned char *)0x{:x}", 0xc2 + k));
  return lines;
}

// The count of `codes` read, then the codes.
std::vector<int> countAndCodes(const std::vector<std::int64_t>& codes) {
  std::vector<int> read{static_cast<int>(codes.size())};
  for (const std::int64_t code : codes)
    read.push_back(static_cast<int>(code));
  return read;
}

// On the stand-in that works 0.3 s on each key once it is released and
// then clears the keyboard, as the operating system runs a key's function,
// keys typed faster than that, with no breakpoint, wait for the program's
// sleep after each function, so that each wakes it and is read, in order:
// twenty held 10 ms, 35 ms apart, stamped on the sender's clock or 0; and
// a script's db:keyPress calls back to back, held 50 and 80 ms, also `1 +`
// five times over.
std::vector<ReadRow> keyFunctionRows() {
  std::vector<std::int64_t> onePlus;
  for (int k = 0; k < 5; ++k)
    onePlus.insert(onePlus.end(), {0x36, 0x15});
  const std::vector<Transition> twenty = later(1000ms, strokes(twentyKeys, 10ms, 35ms));
  return {
      {{.what = "twenty keys held 10 ms, 35 ms apart",
        .before = {},
        .keys = twenty,
        .settle = 9000ms,
        .after = printFirstCodes(twentyKeys.size()),
        .standIn = keyFunctionReader},
       countAndCodes(twentyKeys)},
      {{.what = "twenty keys held 10 ms, 35 ms apart, stamped 0",
        .before = {},
        .keys = twenty,
        .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
        .stamps = Stamps::Zero,
        .settle = 9000ms,
        .after = printFirstCodes(twentyKeys.size()),
        .standIn = keyFunctionReader},
       countAndCodes(twentyKeys)},
      {{.what = "back to back, held 50 ms",
        .before = {},
        .keys = later(1000ms, strokes(twoEnterThreePlus, 50ms, 0ms)),
        .senders = {Sender::KeyPress},
        .settle = 4000ms,
        .after = printCodes,
        .standIn = keyFunction},
       countAndCodes(twoEnterThreePlus)},
      {{.what = "back to back, held 80 ms",
        .before = {},
        .keys = later(1000ms, strokes(twoEnterThreePlus, 80ms, 0ms)),
        .senders = {Sender::KeyPress},
        .settle = 4000ms,
        .after = printCodes,
        .standIn = keyFunction},
       countAndCodes(twoEnterThreePlus)},
      {{.what = "1 + five times, back to back, held 80 ms",
        .before = {},
        .keys = later(1000ms, strokes(onePlus, 80ms, 0ms)),
        .senders = {Sender::KeyPress, Sender::KeyEvent},
        .settle = 6000ms,
        .after = printFirstCodes(onePlus.size()),
        .standIn = keyFunctionReader},
       countAndCodes(onePlus)},
  };
}

TEST_F(KeysWhateverHolds, KeysTypedWhileTheProgramWorksOnAKeyWaitForItsSleep) {
  expectRead(keyFunctionRows(), Interface::Console);
}

TEST_F(KeysWhateverHolds, KeysTypedWhileTheProgramWorksOnAKeyWaitForItsSleepInAnMISession) {
  expectRead(keyFunctionRows(), Interface::MI);
}

// A row of the stand-in that works on each key: once the calculator sleeps
// after its first start, a temporary breakpoint at `breakpoint` gets a
// list that sleeps `listSleep` and continues, and db:keyPress wakes the
// calculator with 0x13, whose wake meets the breakpoint; the keys 54, 53
// and 52 sent while the list holds the calculator (a script's from the
// list itself, a front end's once the list has begun) are read after 0x13,
// in order, each at a wake of its own, as they are with no breakpoint
// (sent once 0x13 is pressed).
struct WakeRow {
  const char* what;
  // None: no breakpoint.
  std::string breakpoint = {};
  std::string listSleep = {};
  std::vector<Transition> keys;
  std::vector<Sender> senders = allSenders;
  Stamps stamps = Stamps::Clock;
};

const std::vector<std::int64_t> threeKeys{54, 53, 52};

const WakeRow wakeRows[] = {
    {.what = "the wake's list",
     .breakpoint = "tbreak *0x0000",
     .listSleep = "slow2.lua",
     .keys = strokes(threeKeys, 100ms, 300ms)},
    {.what = "taps of 50 ms for a list at known",
     .breakpoint = "tbreak known",
     .listSleep = "slow06.lua",
     .keys = strokes(threeKeys, 50ms, 150ms)},
    {.what = "press and release back to back for a list at known",
     .breakpoint = "tbreak known",
     .listSleep = "slow06.lua",
     .keys = strokes(threeKeys, 0ms, 150ms),
     .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
     .stamps = Stamps::Zero},
    {.what = "taps of 50 ms with no list", .keys = strokes(threeKeys, 50ms, 150ms)},
    {.what = "press and release back to back with no list",
     .keys = strokes(threeKeys, 0ms, 150ms),
     .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
     .stamps = Stamps::Zero},
};

class KeysAtTheWake : public KeysWhateverHolds {
protected:
  void SetUp() override {
    KeysWhateverHolds::SetUp();
    // It tells when its key is pressed: a front end's keys with no list
    // wait for that, or they could come first.
    home_.home().write("wake.lua",
                       "local db = require \"db\"\ndb:keyPress(0x13, 100)\nprint('PRESSED')\n");
    home_.home().write("slow06.lua", "os.execute('sleep 0.6')\n");
  }

  Outcome wakeSession(const WakeRow& row, Sender sender, Interface interface) {
    const std::uint16_t port = freeLoopbackPort();
    std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    const bool frontEnd = sender == Sender::WebSocket || sender == Sender::PostRpc;
    const auto line = [interface](const std::string& text) { return lineOf(interface, text); };
    const auto awaited = [interface](const std::string& text) {
      return awaitedOf(interface, text);
    };
    const bool list = !row.breakpoint.empty();
    if (!frontEnd)
      home_.home().write("sent.lua", keyScript(sender, row.keys, row.stamps));
    std::vector<InputLine> lines{
        {.line = line("source start.lua"), .awaited = frontEnd ? awaited(listeningOn(port)) : ""}};
    // The breakpoint once the calculator sleeps after its first start.
    std::string slept = awaited("RUNNING\n");
    if (list) {
      lines.push_back({.line = row.breakpoint, .awaited = slept, .pause = 1000ms});
      slept.clear();
      lines.insert(lines.end(), {{"commands 1"}, {"silent"}});
      if (!frontEnd)
        lines.push_back({"source sent.lua"});
      lines.insert(lines.end(),
                   {{"echo LIST\\n"}, {"source " + row.listSleep}, {"continue"}, {"end"}});
    }
    lines.push_back(
        {.line = line("source wake.lua"), .awaited = slept, .pause = list ? 0ms : 1000ms});
    if (frontEnd)
      lines.push_back({.line = "",
                       .awaited = awaited(list ? "LIST\n" : "PRESSED\n"),
                       .action = frontEndKeys(sender, port, row.keys, row.stamps)});
    else if (!list)
      lines.push_back({line("source sent.lua")});
    lines.push_back({line("echo SENT\\n")});
    lines.push_back({.line = interface == Interface::Console ? "info breakpoints" : "-break-list",
                     .awaited = awaited("SENT\n"),
                     .pause = 5000ms});
    lines.push_back({line("delete")});
    lines.push_back({line("interrupt")});
    lines.push_back({.line = line("print *(unsigned char *)0xc0"), .pause = 500ms});
    for (const std::string& print : printFirstCodes(4))
      lines.push_back({line(print)});
    lines.push_back({interface == Interface::Console ? "quit" : "-gdb-exit"});
    std::vector<std::string> args{"--nx", program(keyFunction)};
    if (interface == Interface::MI)
      args.insert(args.begin(), {"-i", "mi", "--silent"});
    return runPaced({.home = home_.home(),
                     .args = args,
                     .input = lines,
                     .limit = std::chrono::seconds(60),
                     .port = port});
  }

  void expectWakeRead(Interface interface) {
    for (const WakeRow& row : wakeRows)
      for (const Sender sender : row.senders) {
        SCOPED_TRACE(std::string(row.what) + " by " + senderName(sender) +
                     (interface == Interface::MI ? " in MI" : " at the console"));
        const Outcome outcome = wakeSession(row, sender, interface);
        std::vector<int> values = valuesRead(outcome, interface);
        values.resize(std::min<std::size_t>(values.size(), 5));
        EXPECT_EQ(values, (std::vector<int>{4, 0x13, 54, 53, 52})) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.status, 0) << outcome.err;
      }
  }
};

TEST_F(KeysAtTheWake, KeysForAListAtTheWakeOfAProgramThatWorksOnEachKeyAreAllRead) {
  expectWakeRead(Interface::Console);
}

TEST_F(KeysAtTheWake, KeysForAListAtTheWakeOfAProgramThatWorksOnEachKeyAreAllReadInMI) {
  expectWakeRead(Interface::MI);
}

// How the rows below end the run whose list holds keys.
enum class RunEnding : std::uint8_t { Kill, Restart, SavedState };

const char* endingName(RunEnding ending) {
  switch (ending) {
  case RunEnding::Kill: return "kill and a new run";
  case RunEnding::Restart: return "run again";
  case RunEnding::SavedState: return "the state saved and restored";
  }
  return "";
}

// The keys 54 (held 1 s) and 53 sent while the list at `known` holds the
// calculator (2 s, once); the run stops as it has read 54 (53 waits, and
// stays at that stop), and is ended as `ending` says; a new run's first
// stop's list empties the stand-in's record (its marker cleared, the
// program starts as a new calculator's) and continues: the new run reads
// no key of the old one, and a kill or a restart tells the key it drops
// once, as a key with no program is told.
TEST_F(KeysWhateverHolds, KeysThatWaitWhenTheRunIsKilledOrRestartedNeverReachTheNextRun) {
  const std::vector<Transition> keys{
      {54, true, 0ms}, {53, true, 300ms}, {53, false, 400ms}, {54, false, 1000ms}};
  const std::vector<std::string> newRun{
      "tbreak *0x0000", "commands", "print *(unsigned char *)0xc1 = 0",
      "echo RESET\\n",  "continue", "end"};
  for (const Interface interface : {Interface::Console, Interface::MI})
    for (const RunEnding ending : {RunEnding::Kill, RunEnding::Restart, RunEnding::SavedState})
      for (const Sender sender : allSenders) {
        SCOPED_TRACE(std::string(endingName(ending)) + " by " + senderName(sender) +
                     (interface == Interface::MI ? " in MI" : " at the console"));
        const auto line = [interface](const std::string& text) { return lineOf(interface, text); };
        const auto awaited = [interface](const std::string& text) {
          return awaitedOf(interface, text);
        };
        const std::uint16_t port = freeLoopbackPort();
        std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
        const bool frontEnd = sender == Sender::WebSocket || sender == Sender::PostRpc;
        std::vector<InputLine> lines{{"tbreak known"}, {"commands 1"}};
        if (!frontEnd) {
          home_.home().write("sent.lua", keyScript(sender, keys, Stamps::Clock));
          lines.push_back({"source sent.lua"});
        }
        lines.insert(lines.end(), {{"source slow2.lua"},
                                   {"continue"},
                                   {"end"},
                                   {"tbreak held"},
                                   {line("source start.lua")}});
        // The keys once the list holds the calculator; the run is ended
        // once it has stopped after reading 54, with 53 waiting, so that
        // the next run's breakpoint is not the old run's.
        const std::string hit = awaited("program hit breakpoint 1\n");
        const std::string read = awaited("program hit breakpoint 2\n");
        if (frontEnd) {
          lines.front().awaited = awaited(listeningOn(port));
          lines.push_back({.line = "",
                           .awaited = hit,
                           .action = frontEndKeys(sender, port, keys, Stamps::Clock)});
        }
        lines.push_back({.line = line("echo SENT\\n"), .awaited = frontEnd ? "" : hit});
        std::vector<InputLine> next;
        switch (ending) {
        case RunEnding::Kill:
          lines.push_back({.line = "kill", .awaited = read});
          lines.push_back({line("delete")});
          break;
        case RunEnding::Restart: lines.push_back({.line = line("delete"), .awaited = read}); break;
        case RunEnding::SavedState:
          lines.push_back(
              {.line = interface == Interface::Console ? "quit" : "-gdb-exit", .awaited = read});
          break;
        }
        std::vector<InputLine>& rerun = ending == RunEnding::SavedState ? next : lines;
        for (const std::string& text : newRun)
          rerun.push_back({text});
        // The console's own `run` holds its next lines until the program
        // stops: a Ctrl-C stops it.
        const bool consoleRun = ending == RunEnding::Restart && interface == Interface::Console;
        rerun.push_back({ending == RunEnding::Restart ? (consoleRun ? "run" : "-exec-run")
                                                      : line("source start.lua")});
        rerun.push_back({.line = consoleRun ? "" : line("interrupt"),
                         .awaited = awaited("RESET\n"),
                         .pause = 2500ms,
                         .interrupt = consoleRun});
        rerun.push_back({.line = line("print *(unsigned char *)0xc0"), .pause = 500ms});
        rerun.push_back({interface == Interface::Console ? "quit" : "-gdb-exit"});
        std::vector<std::string> args{"--nx", program_};
        if (interface == Interface::MI)
          args.insert(args.begin(), {"-i", "mi", "--silent"});
        const auto session = [&](const std::vector<InputLine>& input) {
          return runPaced({.home = home_.home(),
                           .args = args,
                           .input = input,
                           .limit = std::chrono::seconds(60),
                           .port = port});
        };
        const Outcome first = session(lines);
        const Outcome outcome = ending == RunEnding::SavedState ? session(next) : first;
        EXPECT_EQ(valuesRead(outcome, interface), std::vector<int>{0})
            << first.out << first.err << outcome.out << outcome.err;
        const std::string told =
            "the key press of code 53 is dropped: the program is not being run";
        if (ending == RunEnding::SavedState) {
          EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
        } else {
          EXPECT_EQ(occurrences(outcome.err, "is dropped"), 1U) << outcome.out << outcome.err;
          EXPECT_EQ(occurrences(outcome.err, told), 1U) << outcome.err;
        }
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(outcome.status, 0) << outcome.err;
      }
}

// The stop record of a breakpoint's hit, which an IDE's log point
// continues at once.
const std::string hitRecord = "*stopped,reason=\"breakpoint-hit\"";

// The MI session of the rows below on the recording stand-in, its keys on
// the port.
Outcome miKeySession(const ScratchDirectory& home, const std::string& program, std::uint16_t port,
                     std::vector<InputLine> lines, std::vector<Reply> replies = {}) {
  lines.front().awaited = awaitedOf(Interface::MI, listeningOn(port));
  lines.push_back({"-gdb-exit"});
  return runPaced({.home = home,
                   .args = {"-i", "mi", "--nx", "--silent", program},
                   .input = lines,
                   .limit = std::chrono::seconds(60),
                   .port = port,
                   .replies = std::move(replies)});
}

// Keys typed with rollover (each pressed 30 ms after the one before, held
// 0.1 s) while an IDE's log point sits where the program reads them: the
// IDE continues each of its stops at once, and every key waiting then
// stays for that resume, so that the four codes are read in order and the
// program reaches DONE. By the front end's /rpc and by db:keyPress.
TEST_F(KeysWhateverHolds, KeysTypedWithRolloverAtAnIDEsLogPointAreReadInOrder) {
  const std::vector<Transition> keys = strokes(twoEnterThreePlus, 100ms, 30ms);
  for (const Sender sender : {Sender::PostRpc, Sender::KeyPress}) {
    SCOPED_TRACE(senderName(sender));
    std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    home_.home().write("sent.lua", keyScript(sender, keys, Stamps::Clock));
    const std::uint16_t port = freeLoopbackPort();
    // The keys once the calculator sleeps after the first start's stop.
    InputLine typed{
        .line = lineOf(Interface::MI, "source sent.lua"), .awaited = hitRecord, .pause = 500ms};
    // The front end sends from a thread of its own, as the client answers
    // the stops meanwhile.
    std::jthread frontEnd;
    if (sender == Sender::PostRpc) {
      typed.line = "";
      typed.action = [&, send = frontEndKeys(sender, port, keys, Stamps::Clock)](int pid) {
        frontEnd = std::jthread(send, pid);
      };
    }
    const Outcome outcome =
        miKeySession(home_.home(), program_, port,
                     {{"1-break-insert known"},
                      {"2-exec-run"},
                      typed,
                      {.line = "3-break-delete 1", .pause = 2000ms},
                      {"4-exec-interrupt"},
                      {.line = lineOf(Interface::MI, "print *(unsigned char *)0xc0"),
                       .awaited = "signal-name=\"SIGINT\""},
                      {lineOf(Interface::MI, printCodes[0])},
                      {lineOf(Interface::MI, printCodes[1])},
                      {lineOf(Interface::MI, printCodes[2])},
                      {lineOf(Interface::MI, printCodes[3])}},
                     {{hitRecord, "-exec-continue"}});
    EXPECT_EQ(valuesRead(outcome, Interface::MI), (std::vector<int>{4, 54, 118, 134, 53}))
        << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("signal-name=\"SIGINT\",signal-meaning=\"interrupt\",frame={"
                               "level=\"0\",addr=\""),
              std::string::npos);
    EXPECT_NE(outcome.out.find("func=\"DONE\""), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A key pressed at a stop that waits for a command is dropped, and its
// release, which comes once the program runs on, goes with it: nothing
// stays on the key queue for a key that is never down, so the calculator
// sleeps (its cycle count stands for a second, its thread running) until
// the next key, which it reads. By the front end's /rpc and by
// db:keyEvent.
TEST_F(KeysWhateverHolds, AKeyDroppedAtAStopLeavesTheCalculatorAsleepUntilTheNextKey) {
  for (const Sender sender : {Sender::PostRpc, Sender::KeyEvent}) {
    SCOPED_TRACE(senderName(sender));
    std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    const std::uint16_t port = freeLoopbackPort();
    home_.home().write("press.lua", "require('db'):keyEvent(54, true, 1000)\n");
    home_.home().write("release.lua", "require('db'):keyEvent(54, false, 1100)\n");
    // A transition of 54 by the sender, once the output shows `awaited`.
    const auto transition = [&](bool pressed, const std::string& awaited) {
      if (sender == Sender::KeyEvent)
        return InputLine{
            .line = lineOf(Interface::MI, pressed ? "source press.lua" : "source release.lua"),
            .awaited = awaited};
      return InputLine{
          .line = "", .awaited = awaited, .action = [=](int) {
            postRpc(port, keyMessage(pressed ? "key_press" : "key_release", 54, frontEndNow()));
          }};
    };
    const InputLine cycles{.line = "-data-evaluate-expression $cycles",
                           .awaited = "signal-name=\"SIGINT\""};
    const Outcome outcome =
        miKeySession(home_.home(), program_, port,
                     {{"1-break-insert known"},
                      {"2-exec-run"},
                      transition(true, hitRecord),
                      {"3-exec-continue"},
                      transition(false, "*running"),
                      {.line = "4-thread-info", .pause = 1000ms},
                      {"5-exec-interrupt"},
                      cycles,
                      {"6-exec-continue"},
                      {.line = "7-thread-info", .pause = 1000ms},
                      {"8-exec-interrupt"},
                      cycles,
                      {"9-exec-continue"},
                      {.line = "",
                       .awaited = "*running",
                       .pause = 200ms,
                       .action =
                           [=](int) {
                             postRpc(port, keyMessage("key_press", 54, frontEndNow()));
                             std::this_thread::sleep_for(100ms);
                             postRpc(port, keyMessage("key_release", 54, frontEndNow()));
                           }},
                      {.line = "10-exec-continue", .awaited = hitRecord},
                      {.line = "11-exec-interrupt", .pause = 500ms},
                      {.line = lineOf(Interface::MI, "print *(unsigned char *)0xc0"),
                       .awaited = "signal-name=\"SIGINT\""},
                      {lineOf(Interface::MI, printCodes[0])}});
    EXPECT_EQ(occurrences(outcome.out, "4^done,threads=[{id=\"1\",target-id=\"process 1\","
                                       "state=\"running\""),
              1U)
        << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "7^done,threads=[{id=\"1\",target-id=\"process 1\","
                                       "state=\"running\""),
              1U)
        << outcome.out;
    // The two readings of the cycle count, a second apart.
    std::vector<std::string> counts;
    for (std::size_t at = outcome.out.find("^done,value=\""); at != std::string::npos;
         at = outcome.out.find("^done,value=\"", at + 1))
      counts.push_back(outcome.out.substr(at + 13, outcome.out.find('"', at + 13) - at - 13));
    EXPECT_GE(counts.size(), 2U) << outcome.out;
    if (counts.size() >= 2) {
      EXPECT_EQ(counts[0], counts[1]) << outcome.out;
    }
    const std::vector<int> values = valuesRead(outcome, Interface::MI);
    EXPECT_EQ(std::vector<int>(values.end() - std::min<std::ptrdiff_t>(2, std::ssize(values)),
                               values.end()),
              (std::vector<int>{1, 54}))
        << outcome.out;
    EXPECT_EQ(occurrences(outcome.err, "is dropped"), 1U) << outcome.err;
    EXPECT_NE(outcome.err.find(toldAtStop), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// Keys sent right after a script's db:run(), with a silent list at the
// wake that continues, all reach the program, also as the run starts and
// at its first stop, 300 sessions a dozen at a time beside six busy
// threads, the four senders in turn: the fourth brings it to DONE. A
// script's session has no web server; a front end's session whose port
// another took (it goes on without its web server) is run again on another.
TEST_F(KeysWhateverHolds, KeysRightAfterAScriptsRunReachItOnALoadedMachine) {
  const std::vector<Transition> keys = strokes(twoEnterThreePlus, 100ms, 300ms);
  const std::vector<Outcome> outcomes = runSideBySide(300, 12, [&](int k) {
    const Sender sender = allSenders[static_cast<std::size_t>(k) % allSenders.size()];
    const bool frontEnd = sender == Sender::WebSocket || sender == Sender::PostRpc;
    Outcome outcome;
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Each attempt in a home of its own: a session that went on without
      // its port kept the calculator, its count of keys read included, in
      // its home's state file.
      const TavrelHome home;
      home.home().write("boot.lua", "local db = require \"db\"\ndb:run()\nprint('RUNNING')\n");
      const std::uint16_t port = freeLoopbackPort();
      std::vector<std::string> args{"--nx", program_};
      std::vector<InputLine> input{{"break *0x0000"},  {"commands 1"}, {"silent"},
                                   {"continue"},       {"end"},        {"break DONE"},
                                   {"source boot.lua"}};
      if (frontEnd) {
        input.front().awaited = listeningOn(port);
        input.push_back({.line = "",
                         .awaited = "RUNNING\n",
                         .action = frontEndKeys(sender, port, keys, Stamps::Clock)});
      } else {
        args.insert(args.begin(), "--disable-web-server");
        home.home().write("sent.lua", keyScript(sender, keys, Stamps::Clock));
        input.push_back({"source sent.lua"});
      }
      input.push_back({"print *(unsigned char *)0xc0", "program hit breakpoint 2"});
      input.push_back({"quit"});
      outcome = runPaced({.home = home.home(),
                          .args = args,
                          .input = input,
                          .limit = std::chrono::seconds(30),
                          .port = port});
      if (!frontEnd || outcome.err.find("cannot listen on port") == std::string::npos)
        break;
    }
    return outcome;
  });
  int failed = 0;
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const Outcome& outcome = outcomes[k];
    const bool read = outcome.out.find("program hit breakpoint 2") != std::string::npos &&
                      outcome.out.find(countLine(4)) != std::string::npos &&
                      outcome.err.find("is dropped") == std::string::npos && outcome.status == 0;
    if (!read && failed++ < 3)
      ADD_FAILURE() << senderName(allSenders[k % allSenders.size()]) << "\n"
                    << outcome.out << outcome.err;
  }
  EXPECT_EQ(failed, 0);
}

// The pc read every 3 ms in an MI session while four keys posted to /rpc
// wake the recording operating system: while the calculator sleeps at
// address 0, where its power-off leaves it, the pc reads 0x0000; once a key
// has woken it, the read is refused until it sleeps again: it never gives a
// pc of the woken processor (its wait for the key's release at `held`, say),
// 300 sessions a dozen at a time beside six busy threads. A session whose
// port another took is run again on another.
TEST_F(KeysWhateverHolds, ThePcOfTheSleepingCalculatorReadsOnlyWhileItSleeps) {
  const int reads = 600;
  const std::vector<Transition> keys = strokes(twoEnterThreePlus, 100ms, 300ms);
  const std::vector<Outcome> outcomes = runSideBySide(300, 12, [&](int) {
    Outcome outcome;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const TavrelHome home;
      const std::uint16_t port = freeLoopbackPort();
      std::jthread sender;
      // The session's line as an MI console record.
      const std::string listening = listeningOn(port);
      std::vector<InputLine> input{
          {"1-exec-run", "~\"" + listening.substr(0, listening.size() - 1) + "\\n\""},
          {.line = "", .awaited = "1^running", .action = [&](int pid) {
             sender = std::jthread(frontEndKeys(Sender::PostRpc, port, keys, Stamps::Clock), pid);
           }}};
      for (int read = 0; read < reads; ++read)
        input.push_back({std::to_string(1000 + read) + "-data-evaluate-expression $pc", "", 3ms});
      input.push_back({.line = "", .action = [&](int) { sender.join(); }});
      input.push_back({"2-gdb-exit", std::to_string(1000 + reads - 1) + "^"});
      outcome = runPaced({.home = home.home(),
                          .args = {"-i", "mi", "--nx", "--silent", program_},
                          .input = input,
                          .limit = std::chrono::seconds(30),
                          .port = port});
      if (outcome.err.find("cannot listen on port") == std::string::npos)
        break;
    }
    return outcome;
  });
  int wrong = 0;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // Reads of the sleep and refusals of the wakes, and no other pc.
    const std::size_t asleep = occurrences(outcome.out, "^done,value=\"0x0000\"");
    EXPECT_GT(asleep, 0u) << outcome.out;
    EXPECT_GT(occurrences(outcome.out, "^error,msg=\"Selected thread is running.\""), 0u)
        << outcome.out;
    if (occurrences(outcome.out, "^done,value=") != asleep) {
      ++wrong;
      ADD_FAILURE() << outcome.out;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------
// A key's work that looks at the keyboard once, and the calculator off

// The stand-in that works on each key and looks at the keyboard once inside
// that work, 2,048 cycles in, and works 2,048 more before it clears the
// keyboard; the same with the operating system's own figures (the look
// 1,015 cycles after the wait for the key's release ended, then 3,633
// cycles of work); and both as programs that poll the keyboard, every few
// cycles or every 300 as a running program looks at each line.
const StandIn lookInside{.options = {"KEY_FUNCTION", "LOOK_INSIDE"}};
const StandIn tracedFunction{
    .options = {"KEY_FUNCTION", "LOOK_INSIDE", "LOOK_AFTER 0x1FA", "MORE_WORK 0x318"}};
const StandIn pollsLookInside{.options = {"POLLS", "KEY_FUNCTION", "LOOK_INSIDE"}};
const StandIn linesLookInside{.options = {"POLLS", "POLL_GAP 0x94", "KEY_FUNCTION", "LOOK_INSIDE"}};

// The ON key turns the stand-in off; and one that stays off at a wake, as
// the operating system keeps a calculator that is off.
const StandIn onKey{.options = {"ON_KEY"}};
const StandIn keepsOff{.options = {"ON_KEY", "KEEPS_OFF"}};

const std::vector<std::string> wakeList{"break *0x0000",    "commands 1", "silent",
                                        "source short.lua", "continue",   "end"};

// Keys typed back to back, or 0.6 s apart as a person types, once the
// calculator sleeps, to a program whose work on each key looks at the
// keyboard once before it clears it: every key is read, in order, with no
// breakpoint and with a list at every wake, as the same keys typed once the
// program sleeps are.
std::vector<ReadRow> lookInsideRows() {
  const std::vector<int> read = countAndCodes(threeKeys);
  const std::vector<Transition> backToBack = later(1500ms, strokes(threeKeys, 100ms, 0ms));
  const std::vector<Transition> personsPace = later(1500ms, strokes(threeKeys, 100ms, 600ms));
  return {
      {{.what = "back to back",
        .before = {},
        .keys = backToBack,
        .after = printFirstCodes(3),
        .standIn = lookInside},
       read},
      {{.what = "back to back, a list at the wake",
        .before = wakeList,
        .keys = backToBack,
        .settle = 5000ms,
        .after = printFirstCodes(3),
        .standIn = lookInside},
       read},
      {{.what = "back to back, stamped 0",
        .before = {},
        .keys = backToBack,
        .senders = {Sender::WebSocket, Sender::PostRpc, Sender::KeyEvent},
        .stamps = Stamps::Zero,
        .after = printFirstCodes(3),
        .standIn = lookInside},
       read},
      {{.what = "0.6 s apart",
        .before = {},
        .keys = personsPace,
        .after = printFirstCodes(3),
        .standIn = lookInside},
       read},
      {{.what = "the operating system's figures, back to back, a list at the wake",
        .before = wakeList,
        .keys = backToBack,
        .settle = 5000ms,
        .after = printFirstCodes(3),
        .standIn = tracedFunction},
       read},
      {{.what = "the operating system's figures, 0.6 s apart",
        .before = {},
        .keys = personsPace,
        .after = printFirstCodes(3),
        .standIn = tracedFunction},
       read},
      {{.what = "a program that polls, back to back",
        .before = {},
        .keys = backToBack,
        .after = printFirstCodes(3),
        .standIn = pollsLookInside},
       read},
      {{.what = "a program that looks at each line, back to back",
        .before = {},
        .keys = backToBack,
        .after = printFirstCodes(3),
        .standIn = linesLookInside},
       read},
  };
}

TEST_F(KeysWhateverHolds, KeysTypedFastToAKeysWorkThatLooksOnceAreAllRead) {
  expectRead(lookInsideRows(), Interface::Console);
}

TEST_F(KeysWhateverHolds, KeysTypedFastToAKeysWorkThatLooksOnceAreAllReadInMI) {
  expectRead(lookInsideRows(), Interface::MI);
}

// The calculator off, its rows' display as the last line's script tells
// it.
class KeysOfTheCalculatorOff : public KeysWhateverHolds {
protected:
  void SetUp() override {
    KeysWhateverHolds::SetUp();
    home_.home().write("lcd.lua", "local on = require('db'):readLCD().on\n"
                                  "print(on and 'DISPLAY ON' or 'DISPLAY OFF')\n");
    home_.home().write("on.lua", "require('db'):keyPress(24, 100)\n");
  }

  // A session of the stand-in that turns it off with the ON key: its
  // state file keeps the calculator off, 24 its one code read.
  void turnOff(const StandIn& standIn) {
    std::filesystem::remove(home_.home().path() / ".tavrel" / "hp41.state");
    const Outcome outcome =
        runPaced({.home = home_.home(),
                  .args = {"--nx", "--disable-web-server", program(standIn)},
                  .input = {{"source start.lua"},
                            {.line = "source on.lua", .awaited = "RUNNING\n", .pause = 1000ms},
                            {.line = "source lcd.lua", .pause = 1000ms},
                            {"quit"}},
                  .limit = std::chrono::seconds(30)});
    ASSERT_NE(outcome.out.find("DISPLAY OFF\n"), std::string::npos) << outcome.out << outcome.err;
  }

  // Each row by each of its senders, at the console and in the machine
  // interface, from a calculator that `standIn` turned off where `fromOff`
  // is set: the values read, the display on or off, and no key told.
  void expectReadWithDisplay(const std::vector<ReadRow>& rows, const StandIn* fromOff,
                             bool displayOn) {
    for (const Interface interface : {Interface::Console, Interface::MI})
      for (const ReadRow& row : rows)
        for (const Sender sender : row.keys.senders) {
          SCOPED_TRACE(std::string(row.keys.what) + " by " + senderName(sender) +
                       (interface == Interface::MI ? " in MI" : " at the console"));
          if (fromOff)
            turnOff(*fromOff);
          const Outcome outcome = rowSession(row.keys, sender, interface);
          std::vector<int> values = valuesRead(outcome, interface);
          values.resize(std::min(values.size(), row.read.size()));
          EXPECT_EQ(values, row.read) << outcome.out << outcome.err;
          EXPECT_NE(outcome.out.find(displayOn ? "DISPLAY ON" : "DISPLAY OFF"), std::string::npos)
              << outcome.out;
          EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
          EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
  }
};

// ON typed between two keys back to back turns the calculator off: its
// stroke is read, and the key behind it, which comes due while the
// calculator is off, is ignored as the same key sent then is; the
// calculator stays off, also where its wake would take any key for ON.
TEST_F(KeysOfTheCalculatorOff, AKeyThatWaitedBehindTheOnKeyThatTurnsItOffIsIgnored) {
  const std::vector<Transition> keys = later(1500ms, strokes({54, 24, 53}, 100ms, 0ms));
  std::vector<std::string> after = printFirstCodes(2);
  after.push_back("source lcd.lua");
  expectReadWithDisplay({{{.what = "ON between two keys",
                           .before = {},
                           .keys = keys,
                           .after = after,
                           .standIn = onKey},
                          {2, 54, 24}},
                         {{.what = "ON between two keys, a wake that keeps it off",
                           .before = {},
                           .keys = keys,
                           .after = after,
                           .standIn = keepsOff},
                          {2, 54, 24}}},
                        nullptr, false);
}

// A session started from a calculator that is off, whose operating system
// looks at the keyboard twice at the wake and powers off again: the keys
// that waited for the first stop's list are ignored, as the same keys sent
// once it is off are, and it stays off.
TEST_F(KeysOfTheCalculatorOff, KeysForTheFirstStopsListOfACalculatorThatIsOffAreIgnored) {
  const std::vector<std::string> firstList{"tbreak *0x0000", "commands 1", "source slow2.lua",
                                           "continue", "end"};
  std::vector<std::string> after = printFirstCodes(1);
  after.push_back("source lcd.lua");
  expectReadWithDisplay({{{.what = "the first stop's list",
                           .before = firstList,
                           .keys = strokes(threeKeys, 100ms, 300ms),
                           .settle = 5000ms,
                           .after = after,
                           .standIn = keepsOff,
                           .keysInList = true,
                           .keysAwait = "program hit breakpoint 1\n",
                           .keepsState = true},
                          {1, 24}},
                         {{.what = "no list",
                           .before = {},
                           .keys = later(1500ms, strokes(threeKeys, 100ms, 300ms)),
                           .after = after,
                           .standIn = keepsOff,
                           .keepsState = true},
                          {1, 24}}},
                        &keepsOff, false);
}

// The ON key among them turns it on, and the key typed behind it is read:
// for the first stop's list, and typed back to back once the calculator is
// off, where the key comes before ON has turned it on.
TEST_F(KeysOfTheCalculatorOff, TheOnKeyOfACalculatorThatIsOffTurnsItOnForTheKeysBehindIt) {
  const std::vector<std::string> firstList{"tbreak *0x0000", "commands 1", "source slow2.lua",
                                           "continue", "end"};
  std::vector<std::string> after = printFirstCodes(2);
  after.push_back("source lcd.lua");
  expectReadWithDisplay({{{.what = "the first stop's list",
                           .before = firstList,
                           .keys = strokes({24, 54}, 100ms, 300ms),
                           .settle = 5000ms,
                           .after = after,
                           .standIn = keepsOff,
                           .keysInList = true,
                           .keysAwait = "program hit breakpoint 1\n",
                           .keepsState = true},
                          {2, 24, 54}},
                         {{.what = "back to back",
                           .before = {},
                           .keys = later(1500ms, strokes({24, 54}, 100ms, 0ms)),
                           .after = after,
                           .standIn = keepsOff,
                           .keepsState = true},
                          {2, 24, 54}}},
                        &keepsOff, true);
}

// Seeded random sequences of three to six keys, each of its own code, typed
// with random holds (0 to 400 ms) and gaps (0 to 1 s; a gap shorter than
// the hold before it overlaps the two, as rollover does), in time order, by
// db:keyEvent on the sender's clock or db:keyPress, once the calculator
// sleeps, to the stand-ins that work on each key (looking at the keyboard
// once inside that work, with the operating system's figures or the
// stand-in's, or not at all; sleeping or polling between keys): every key
// is read, once, in order; 24 sequences, six at a time beside six busy
// threads.
TEST_F(KeysWhateverHolds, GeneratedKeySequencesAreAllReadInOrderByEachKeysWork) {
  const StandIn standIns[] = {
      {.options = lookInside.options, .many = true},
      {.options = tracedFunction.options, .many = true},
      {.options = pollsLookInside.options, .many = true},
      {.options = linesLookInside.options, .many = true},
      keyFunctionReader,
  };
  std::vector<std::string> programs;
  for (const StandIn& standIn : standIns)
    programs.push_back(program(standIn));
  const std::chrono::milliseconds holds[] = {0ms, 10ms, 50ms, 100ms, 400ms};
  const std::chrono::milliseconds gaps[] = {0ms, 35ms, 150ms, 300ms, 600ms, 1000ms};
  struct Sequence {
    std::size_t standIn;
    Sender sender;
    std::vector<std::int64_t> codes;
    std::vector<Transition> keys;
  };
  std::vector<Sequence> sequences;
  std::mt19937 random(413);
  for (int k = 0; k < 24; ++k) {
    Sequence sequence{static_cast<std::size_t>(k) % std::size(standIns),
                      k % 2 == 0 ? Sender::KeyEvent : Sender::KeyPress,
                      twentyKeys,
                      {}};
    std::shuffle(sequence.codes.begin(), sequence.codes.end(), random);
    sequence.codes.resize(std::uniform_int_distribution<std::size_t>(3, 6)(random));
    std::chrono::milliseconds at = 1500ms;
    for (const std::int64_t code : sequence.codes) {
      const auto hold = holds[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
      sequence.keys.push_back({code, true, at});
      sequence.keys.push_back({code, false, at + hold});
      at += gaps[std::uniform_int_distribution<std::size_t>(0, 5)(random)];
    }
    std::stable_sort(sequence.keys.begin(), sequence.keys.end(),
                     [](const Transition& a, const Transition& b) { return a.at < b.at; });
    sequences.push_back(std::move(sequence));
  }
  const std::vector<Outcome> outcomes =
      runSideBySide(static_cast<int>(sequences.size()), 6, [&](int k) {
        const Sequence& sequence = sequences[static_cast<std::size_t>(k)];
        const TavrelHome home;
        home.home().write("start.lua", "local db = require \"db\"\ndb:run()\nprint('RUNNING')\n");
        home.home().write("sent.lua", keyScript(sequence.sender, sequence.keys, Stamps::Clock));
        std::vector<InputLine> input{
            {"source start.lua"},
            {.line = "source sent.lua", .awaited = "RUNNING\n"},
            {"echo SENT\\n"},
            {.line = "interrupt",
             .awaited = "SENT\n",
             .pause = 1000ms + 900ms * static_cast<int>(sequence.codes.size())},
            {.line = "print *(unsigned char *)0xc0", .pause = 500ms}};
        for (const std::string& print : printFirstCodes(sequence.codes.size()))
          input.push_back({print});
        input.push_back({"quit"});
        return runPaced({.home = home.home(),
                         .args = {"--nx", "--disable-web-server", programs[sequence.standIn]},
                         .input = input,
                         .limit = std::chrono::seconds(60)});
      });
  for (std::size_t k = 0; k < sequences.size(); ++k) {
    const Sequence& sequence = sequences[k];
    std::string sent;
    for (const Transition& key : sequence.keys)
      sent += fmt::format(" {}{}@{}", key.pressed ? "+" : "-", key.code, key.at.count());
    SCOPED_TRACE(fmt::format("sequence {} by {} to stand-in {}:{}", k, senderName(sequence.sender),
                             sequence.standIn, sent));
    const Outcome& outcome = outcomes[k];
    EXPECT_EQ(valuesRead(outcome, Interface::Console), countAndCodes(sequence.codes))
        << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

} // namespace
} // namespace key_queue_test
} // namespace vornale::e2e
