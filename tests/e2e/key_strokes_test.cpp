// A key is one stroke from its press to its release, whoever else sends or
// goes meanwhile: a key pressed again before its release (as a front end
// sends while the key auto-repeats) is read once, and the keys typed after
// it are read too; a front end that connects and goes takes no key that
// another sender sent. On the recording operating system, which reads
// each key at a wake of its own and records the codes, by each sender, at
// the console and in a machine-interface session.

#include "key_rows.hpp"
#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vornale::e2e {
namespace key_strokes_test {
namespace {

using namespace std::chrono_literals;

using Transition = FrontEndTransition;

// A stroke of the key pressed at `at`, pressed again `repeats` after that
// while it is down, and released `hold` after the first press.
std::vector<Transition> stroke(std::int64_t code, std::chrono::milliseconds at,
                               std::chrono::milliseconds hold,
                               const std::vector<std::chrono::milliseconds>& repeats = {}) {
  std::vector<Transition> sent{{code, true, at}};
  for (const std::chrono::milliseconds repeat : repeats)
    sent.push_back({code, true, at + repeat});
  sent.push_back({code, false, at + hold});
  return sent;
}

std::vector<Transition> joined(const std::vector<std::vector<Transition>>& strokes) {
  std::vector<Transition> all;
  for (const std::vector<Transition>& one : strokes)
    all.insert(all.end(), one.begin(), one.end());
  std::ranges::stable_sort(all, {}, &Transition::at);
  return all;
}

using Sender = KeySender;
using Stamps = KeyStamps;
using SentBy = KeysSentBy;

const std::vector<SentBy> everySender{{Sender::WebSocket}, {Sender::WebSocket, Stamps::Zero},
                                      {Sender::PostRpc},   {Sender::PostRpc, Stamps::Zero},
                                      {Sender::KeyEvent},  {Sender::KeyEvent, Stamps::Zero},
                                      {Sender::KeyPress}};

// The values a row reads: the number of codes recorded, the codes, and the
// pc, which is 0 while the calculator sleeps.
std::vector<int> countCodesAndPc(const std::vector<std::int64_t>& codes, int pc) {
  std::vector<int> read{static_cast<int>(codes.size())};
  read.insert(read.end(), codes.begin(), codes.end());
  read.push_back(pc);
  return read;
}

// A row: the lines before the run (breakpoints and their lists), the keys
// sent once the calculator sleeps after its first start (or, when
// `keysAt` is given, once the output shows it; a script's keys then come
// from the first list, as it begins), the output that tells they have all
// been read (half a second after it, or `settle` after the keys, the
// sleeping program is interrupted), and the codes the recording operating
// system reads.
struct Row {
  const char* what;
  std::vector<std::string> before;
  std::vector<Transition> keys;
  std::vector<std::int64_t> read;
  std::vector<SentBy> senders = everySender;
  std::string keysAt = {};
  std::string allRead = {};
  std::chrono::milliseconds settle{2500};
  // Another client that opens and closes a WebSocket every 0.1 s while
  // the keys are sent.
  bool churn = false;
  // The stand-in that records up to 1000 codes, not four.
  bool many = false;
};

class KeyStrokes : public ::testing::Test {
protected:
  void SetUp() override {
    const ScratchDirectory& dir = home_.home();
    const std::string os = recordingOsSource();
    const std::string fourCodes = "        ldi     4\n";
    ASSERT_NE(os.find(fourCodes), std::string::npos);
    std::string many = os;
    many.replace(many.find(fourCodes), fourCodes.size(), "        ldi     1000\n");
    four_ = linkDemoLayoutProgram(dir, "recorder", os);
    many_ = linkDemoLayoutProgram(dir, "reader", many);
    dir.write("start.lua", "local db = require \"db\"\ndb:run()\nprint('RUNNING')\n");
    dir.write("short.lua", "os.execute('sleep 0.3')\n");
    dir.write("slow2.lua", "os.execute('sleep 2')\n");
  }

  // The row's session by the sender, in a home of its own, so that rows
  // run side by side.
  Outcome session(const Row& row, SentBy by, Interface interface) const {
    const TavrelHome home;
    const ScratchDirectory& dir = home.home();
    for (const char* file : {"start.lua", "short.lua", "slow2.lua"})
      dir.write(file, home_.home().read(file));
    const auto line = [interface](const std::string& text) { return lineOf(interface, text); };
    const auto shown = [interface](const std::string& text) { return shownBy(interface, text); };
    const std::uint16_t port = freeLoopbackPort();
    const bool frontEnd = byFrontEnd(by);
    const bool keysInList = !frontEnd && !row.keysAt.empty();
    std::vector<InputLine> lines;
    for (const std::string& before : row.before) {
      lines.push_back({before});
      if (keysInList && before.starts_with("commands"))
        lines.push_back({"source sent.lua"});
    }
    lines.push_back({line("source start.lua")});
    if (frontEnd)
      lines.front().awaited =
          shown("listening for user interface connections on port " + std::to_string(port));
    else
      dir.write("sent.lua", keyScript(by, row.keys));
    // The churn, from a thread of its own while the keys are sent.
    std::jthread churn;
    const std::function<void(int)> churning = [&](int) {
      churn = std::jthread([port](const std::stop_token& stop) {
        for (const auto end = std::chrono::steady_clock::now() + 4s;
             !stop.stop_requested() && std::chrono::steady_clock::now() < end;) {
          {
            const FrontEndSocket socket(port);
            std::this_thread::sleep_for(50ms);
          }
          std::this_thread::sleep_for(50ms);
        }
      });
    };
    // The keys once the calculator sleeps, or once the output shows
    // `keysAt`; a script's from the list meanwhile.
    std::vector<InputLine> sent;
    if (row.churn)
      sent.push_back({.line = "", .action = churning});
    if (frontEnd)
      sent.push_back({.line = "", .action = [&, by](int) { sendAsFrontEnd(by, port, row.keys); }});
    else if (!keysInList)
      sent.push_back({line("source sent.lua")});
    sent.push_back({line("echo SENT\\n")});
    sent.front().awaited = shown(row.keysAt.empty() ? "RUNNING" : row.keysAt);
    sent.front().pause = row.keysAt.empty() ? 1000ms : 0ms;
    lines.insert(lines.end(), sent.begin(), sent.end());
    lines.push_back({.line = line("delete"),
                     .awaited = shown(row.allRead.empty() ? "SENT" : row.allRead),
                     .pause = row.allRead.empty() ? row.settle : 500ms});
    lines.push_back({line("interrupt")});
    lines.push_back({.line = line("print *(unsigned char *)0xc0"), .pause = 500ms});
    for (std::size_t k = 0; k < row.read.size(); ++k)
      lines.push_back({line(fmt::format("print *(unsigned char *)0x{:x}", 0xc2 + k))});
    lines.push_back({line("print (unsigned short)$pc")});
    lines.push_back({line("quit")});
    std::vector<std::string> args{"--nx", row.many ? many_ : four_};
    if (interface == Interface::MI)
      args.insert(args.begin(), {"-i", "mi", "--silent"});
    Outcome outcome = runPaced({.home = dir,
                                .args = args,
                                .input = lines,
                                .limit = std::chrono::seconds(30),
                                .port = port});
    outcome.err += "(the session's port: " + std::to_string(port) + ")\n";
    return outcome;
  }

  // Every row by each of its senders, side by side: the codes read, in
  // order, the calculator asleep after them, and nothing dropped or
  // refused. A front end's session whose port another took (it goes on
  // without its web server) is run again on another.
  void expectRead(const std::vector<Row>& rows, Interface interface) {
    std::vector<std::pair<const Row*, SentBy>> runs;
    for (const Row& row : rows)
      for (const SentBy by : row.senders)
        runs.emplace_back(&row, by);
    const std::vector<Outcome> outcomes =
        runSideBySide(static_cast<int>(runs.size()), 7, [&](int k) {
          const auto [row, by] = runs[static_cast<std::size_t>(k)];
          Outcome outcome;
          for (int attempt = 0; attempt < 3; ++attempt)
            if ((outcome = session(*row, by, interface)).err.find("cannot listen on port") ==
                std::string::npos)
              break;
          return outcome;
        });
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const auto [row, by] = runs[k];
      const Outcome& outcome = outcomes[k];
      SCOPED_TRACE(std::string(row->what) + " by " + sentByName(by) +
                   (interface == Interface::MI ? " in MI" : " at the console"));
      EXPECT_EQ(valuesAfterInterrupt(outcome, interface), countCodesAndPc(row->read, 0))
          << outcome.out << outcome.err;
      EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
      EXPECT_EQ(outcome.out.find("REFUSED"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
  }

  TavrelHome home_;
  std::string four_;
  std::string many_;
};

// 54 pressed again 30 ms and 60 ms after its press, then released; 53 and
// 52 after it: 54 is read once, then 53 and 52, and the calculator sleeps.
// The repeats come while the key is on the keyboard (the calculator asleep
// as it is pressed), while it waits for a list at the wake (the key before
// it still on the keyboard), and while the first stop's list holds it.
std::vector<Row> repeatedKeyRows() {
  const std::vector<std::int64_t> read{54, 53, 52};
  const std::vector<std::string> wakeList{"break *0x0000",    "commands 1", "silent",
                                          "source short.lua", "continue",   "end"};
  const std::vector<std::string> firstList{"tbreak *0x0000", "commands 1", "source slow2.lua",
                                           "continue", "end"};
  return {
      {.what = "on the keyboard",
       .before = {},
       .keys = joined({stroke(54, 0ms, 100ms, {30ms, 60ms}), stroke(53, 400ms, 100ms, {30ms}),
                       stroke(52, 800ms, 100ms)}),
       .read = read},
      {.what = "waiting for a list at the wake",
       .before = wakeList,
       .keys = joined({stroke(54, 0ms, 100ms, {30ms}), stroke(53, 150ms, 100ms, {30ms, 60ms}),
                       stroke(52, 1200ms, 100ms)}),
       .read = read},
      {.what = "waiting for the first stop's list",
       .before = firstList,
       .keys = joined({stroke(54, 0ms, 100ms, {30ms, 60ms}), stroke(53, 400ms, 100ms, {30ms}),
                       stroke(52, 800ms, 100ms)}),
       .read = read,
       .keysAt = "program hit breakpoint 1",
       .settle = 5000ms},
  };
}

TEST_F(KeyStrokes, AKeyPressedAgainBeforeItsReleaseIsOneStrokeAtTheConsole) {
  expectRead(repeatedKeyRows(), Interface::Console);
}

TEST_F(KeyStrokes, AKeyPressedAgainBeforeItsReleaseIsOneStrokeInAnMISession) {
  expectRead(repeatedKeyRows(), Interface::MI);
}

// Ten strokes 0.3 s apart, each waiting for the list at the wake (0.3 s)
// while another client opens and closes a WebSocket every 0.1 s: its front
// ends take none of the keys the others sent, and all ten are read, in
// order, the tenth told as the program goes to sleep after it.
std::vector<Row> churnRows() {
  const std::vector<std::int64_t> codes{0x10, 0x30, 0x70, 0x80, 0xC0, 0x11, 0x31, 0x71, 0x81, 0xC1};
  std::vector<std::vector<Transition>> strokes;
  for (std::size_t k = 0; k < codes.size(); ++k)
    strokes.push_back(stroke(codes[k], 300ms * static_cast<int>(k), 100ms));
  return {{.what = "front ends that come and go",
           .before = {"break *0x0000", "commands 1", "silent", "source short.lua", "continue",
                      "end", "break sleep if *(unsigned char *)0xc0 == 10", "commands 2", "silent",
                      "echo ALL READ\\n", "continue", "end"},
           .keys = joined(strokes),
           .read = codes,
           .senders = {{Sender::PostRpc},
                       {Sender::PostRpc, Stamps::Zero},
                       {Sender::KeyEvent},
                       {Sender::KeyEvent, Stamps::Zero},
                       {Sender::KeyPress}},
           .allRead = "ALL READ",
           .churn = true,
           .many = true}};
}

TEST_F(KeyStrokes, AFrontEndThatComesAndGoesTakesNoKeyOfAnotherAtTheConsole) {
  expectRead(churnRows(), Interface::Console);
}

TEST_F(KeyStrokes, AFrontEndThatComesAndGoesTakesNoKeyOfAnotherInAnMISession) {
  expectRead(churnRows(), Interface::MI);
}

} // namespace
} // namespace key_strokes_test
} // namespace vornale::e2e
