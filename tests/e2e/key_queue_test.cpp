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

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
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
    // Left open: closing it would drop the keys it left.
    static std::vector<std::shared_ptr<FrontEndSocket>> kept;
    kept.push_back(socket);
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

  Outcome session(std::uint16_t port, const std::vector<InputLine>& lines) {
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
      {"-break-insert *0x0000", "(gdb)"},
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

} // namespace
} // namespace key_queue_test
} // namespace vornale::e2e
