// A key that went to a program judged to wait for one is the program's only
// once the program has read its code: a work that looks at the keyboard,
// finds the key and clears it unread (once or many times, cutting itself
// short at the key or not), or a wake that clears a short press let in
// just before the program slept, takes nothing, and the key is read, once,
// in order, as the same keys sent once the calculator sleeps are. A key
// held down is one stroke however long it is held, also past the hold
// limit, while a front end sends its press again and again. On the
// recording operating system, by each sender, at the console and in a
// machine-interface session, with and without a list at the wake.

#include "key_rows.hpp"
#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace key_takes_test {
namespace {

using namespace std::chrono_literals;

using Transition = FrontEndTransition;

using SentBy = KeysSentBy;

// The number of codes recorded, the codes, and the pc, which is 0 while
// the calculator sleeps.
std::vector<int> countCodesAndPc(const std::vector<std::int64_t>& codes) {
  std::vector<int> read{static_cast<int>(codes.size())};
  read.insert(read.end(), codes.begin(), codes.end());
  read.push_back(0);
  return read;
}

// Whether the stand-in polls the keyboard instead of sleeping: its pc is
// then wherever its looks are.
bool polls(const std::vector<std::string>& options) {
  return std::ranges::any_of(options,
                             [](const std::string& option) { return option.starts_with("POLLS"); });
}

// A script's keys sent ahead of a row's: its Lua, the codes it presses,
// how long after it the row's keys go, and where the stamps of the row's
// keys sent by db:keyEvent start.
struct Lead {
  std::string lua;
  std::vector<std::int64_t> codes;
  std::chrono::milliseconds keysAfter{0};
  std::int64_t stampOrigin = 1000;
};

// A row: the stand-in (the recording operating system with these options
// defined), the keys sent once the calculator sleeps after its first start
// (behind a script's lead, if any), how long they take to be read after the
// last is sent, whether a list at the wake holds the calculator 0.3 s at
// each wake, and who sends them.
struct Row {
  std::string what;
  std::vector<std::string> options;
  std::vector<Transition> keys;
  std::chrono::milliseconds settle{3000};
  bool wakeList = false;
  SentBy by = everyKeySender.front();
  std::optional<Lead> lead = std::nullopt;
  // Printed after the codes and the pc.
  std::vector<std::string> alsoPrinted = {};
  // Where set, the program is interrupted 0.6 s after the keys are sent and
  // moved on by this line.
  std::optional<std::string> movedBy = std::nullopt;
};

std::string rowName(const Row& row, Interface interface) {
  return row.what + " by " + sentByName(row.by) + (row.wakeList ? ", a list at the wake" : "") +
         (interface == Interface::MI ? ", in MI" : ", at the console");
}

// The codes pressed, in order, behind those of the lead.
std::vector<std::int64_t> codesSent(const Row& row) {
  std::vector<std::int64_t> codes = row.lead ? row.lead->codes : std::vector<std::int64_t>{};
  std::set<std::int64_t> down;
  for (const Transition& key : row.keys) {
    if (!key.pressed)
      down.erase(key.code);
    else if (down.insert(key.code).second)
      codes.push_back(key.code);
  }
  return codes;
}

// Each row by each sender, with and without a list at the wake.
std::vector<Row> bySenderAndList(const std::vector<Row>& rows) {
  std::vector<Row> all;
  for (const Row& row : rows)
    for (const bool list : {false, true})
      for (const SentBy by : everyKeySender) {
        Row one = row;
        one.wakeList = list;
        one.by = by;
        all.push_back(one);
      }
  return all;
}

class KeyTakes : public ::testing::Test {
protected:
  void SetUp() override {
    const ScratchDirectory& dir = home_.home();
    dir.write("start.lua", "local db = require \"db\"\ndb:run()\nprint('RUNNING')\n");
    dir.write("short.lua", "os.execute('sleep 0.3')\n");
  }

  // The stand-in's program, linked the first time a row asks for it.
  std::string program(const std::vector<std::string>& options) {
    const std::scoped_lock lock(programsMutex_);
    if (const auto linked = programs_.find(options); linked != programs_.end())
      return linked->second;
    std::string source;
    for (const std::string& option : options)
      source += "#define " + option + "\n";
    source += recordingOsSource();
    const std::string name = "standin" + std::to_string(programs_.size());
    return programs_.emplace(options, linkDemoLayoutProgram(home_.home(), name, source))
        .first->second;
  }

  // The row's session in a home of its own, so that rows run side by side.
  Outcome session(const Row& row, Interface interface, const std::string& path) const {
    const TavrelHome home;
    const ScratchDirectory& dir = home.home();
    for (const char* file : {"start.lua", "short.lua"})
      dir.write(file, home_.home().read(file));
    const auto line = [interface](const std::string& text) { return lineOf(interface, text); };
    const std::uint16_t port = freeLoopbackPort();
    const bool frontEnd = byFrontEnd(row.by);
    std::vector<InputLine> lines;
    if (row.wakeList)
      for (const char* text :
           {"break *0x0000", "commands 1", "silent", "source short.lua", "continue", "end"})
        lines.push_back({text});
    lines.push_back({line("source start.lua")});
    if (frontEnd)
      lines.front().awaited = shownBy(
          interface, "listening for user interface connections on port " + std::to_string(port));
    else // A script cannot keep a pause shorter than 0.1 s: the stamps keep those.
      dir.write("sent.lua",
                keyScript(row.by, row.keys, 100ms, row.lead ? row.lead->stampOrigin : 1000));
    // The keys once the calculator sleeps after its first start, behind the
    // lead's.
    InputLine sent{
        .line = line("source sent.lua"), .awaited = shownBy(interface, "RUNNING"), .pause = 1000ms};
    if (row.lead) {
      dir.write("lead.lua", "local db = require \"db\"\n" + row.lead->lua + "print('LED')\n");
      lines.push_back({.line = line("source lead.lua"),
                       .awaited = shownBy(interface, "RUNNING"),
                       .pause = 1000ms});
      sent.awaited = shownBy(interface, "LED");
      sent.pause = row.lead->keysAfter;
    }
    if (frontEnd) {
      sent.line = "";
      sent.action = [&](int) { sendAsFrontEnd(row.by, port, row.keys); };
    }
    lines.push_back(sent);
    lines.push_back({line("echo SENT\\n")});
    InputLine settled{
        .line = line("delete"), .awaited = shownBy(interface, "SENT"), .pause = row.settle};
    if (row.movedBy) {
      lines.push_back(
          {.line = line("interrupt"), .awaited = shownBy(interface, "SENT"), .pause = 600ms});
      lines.push_back({.line = line(*row.movedBy),
                       .awaited = interface == Interface::Console
                                      ? "program received signal SIGINT"
                                      : "*stopped,reason=\"signal-received\""});
      settled.awaited.clear();
      // The console's continue reads no line until the program stops: Ctrl-C
      // stops it.
      if (interface == Interface::Console && *row.movedBy == "continue")
        settled = {.line = "", .pause = row.settle, .interrupt = true};
    }
    lines.push_back(settled);
    lines.push_back({line("interrupt")});
    lines.push_back({.line = line("print *(unsigned char *)0xc0"), .pause = 500ms});
    const std::size_t codes = codesSent(row).size();
    for (std::size_t k = 0; k < codes; ++k)
      lines.push_back({line(fmt::format("print *(unsigned char *)0x{:x}", 0xc2 + k))});
    lines.push_back({line("print (unsigned short)$pc")});
    for (const std::string& printed : row.alsoPrinted)
      lines.push_back({line("print " + printed)});
    lines.push_back({line("quit")});
    std::vector<std::string> args{"--nx", path};
    if (interface == Interface::MI)
      args.insert(args.begin(), {"-i", "mi", "--silent"});
    const auto keysEnd =
        (row.keys.empty() ? 0ms : row.keys.back().at) + (row.lead ? row.lead->keysAfter : 0ms);
    Outcome outcome = runPaced(
        {.home = dir,
         .args = args,
         .input = lines,
         .limit = std::chrono::duration_cast<std::chrono::seconds>(30s + keysEnd + row.settle),
         .port = port});
    outcome.err += "(the session's port: " + std::to_string(port) + ")\n";
    return outcome;
  }

  // Every row's session, twelve at a time beside six busy threads. A front
  // end's session whose port another took (it goes on without its web
  // server) is run again on another.
  std::vector<Outcome> sessions(const std::vector<Row>& rows, Interface interface) {
    std::vector<std::string> paths;
    for (const Row& row : rows)
      paths.push_back(program(row.options));
    return runSideBySide(static_cast<int>(rows.size()), 12, [&](int k) {
      const auto at = static_cast<std::size_t>(k);
      Outcome outcome;
      for (int attempt = 0; attempt < 3; ++attempt)
        if ((outcome = session(rows[at], interface, paths[at])).err.find("cannot listen on port") ==
            std::string::npos)
          break;
      return outcome;
    });
  }

  // Nothing dropped or refused, and the session ended well.
  static void expectNoTrouble(const Outcome& outcome) {
    EXPECT_EQ(outcome.err.find("is dropped"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("REFUSED"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }

  // Every row: the codes sent are read, once, in order, the calculator
  // asleep after them.
  void expectRead(const std::vector<Row>& rows, Interface interface) {
    const std::vector<Outcome> outcomes = sessions(rows, interface);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Row& row = rows[k];
      const Outcome& outcome = outcomes[k];
      SCOPED_TRACE(rowName(row, interface));
      std::vector<int> read = valuesAfterInterrupt(outcome, interface);
      std::vector<int> expected = countCodesAndPc(codesSent(row));
      if (polls(row.options) && !read.empty()) {
        read.pop_back();
        expected.pop_back();
      }
      EXPECT_EQ(read, expected) << outcome.out << outcome.err;
      expectNoTrouble(outcome);
    }
  }

  TavrelHome home_;
  std::mutex programsMutex_;
  std::map<std::vector<std::string>, std::string> programs_;
};

const std::vector<std::int64_t> threeKeys{54, 53, 52};
const std::vector<std::chrono::milliseconds> holds100{100ms, 100ms, 100ms};
const std::vector<std::chrono::milliseconds> holds20{20ms, 20ms, 20ms};

// Three keys back to back (the second and third pressed with the first):
// to the key's work that looks at the keyboard twice and clears it unread
// at its end, the look after the one that let a key in finding it down,
// latched; the same work ended at a look that finds a key; and to the key
// entry that looks once 1,022 cycles after the key's release and sleeps
// 192 cycles later, where a press of 20 ms let in at that look is
// released before the sleep and the wake's clear would take it.
std::vector<Row> fixedRows() {
  const std::vector<std::string> look2{"KEY_FUNCTION", "LOOK_INSIDE", "WORK_PASSES 2"};
  std::vector<std::string> cut = look2;
  cut.push_back("CUT");
  const std::vector<std::string> shortWait{"COLD_START", "SHORT_WAIT"};
  return bySenderAndList({
      {.what = "two looks in the work",
       .options = look2,
       .keys = keyStrokes(threeKeys, holds100, 0ms),
       .settle = 6000ms},
      {.what = "two looks in the work, cut at a key",
       .options = cut,
       .keys = keyStrokes(threeKeys, holds100, 0ms),
       .settle = 5000ms},
      {.what = "a look just before the sleep, holds of 20 ms",
       .options = shortWait,
       .keys = keyStrokes(threeKeys, holds20, 0ms),
       .settle = 3000ms},
      {.what = "a look just before the sleep, holds of 100 ms",
       .options = shortWait,
       .keys = keyStrokes(threeKeys, holds100, 0ms),
       .settle = 3000ms},
  });
}

TEST_F(KeyTakes, AKeyFoundByTheWorkOrTheWakeAndClearedUnreadIsReadAtTheConsole) {
  expectRead(fixedRows(), Interface::Console);
}

TEST_F(KeyTakes, AKeyFoundByTheWorkOrTheWakeAndClearedUnreadIsReadInMI) {
  expectRead(fixedRows(), Interface::MI);
}

// The codes the seeded rows pick their keys from: every key's but the
// top row's and ON.
const std::vector<std::int64_t> seededCodes{0x10, 0x30, 0x70, 0x80, 0xC0, 0x11, 0x31, 0x71, 0x81,
                                            0xC1, 0x12, 0x32, 0x72, 0x82, 0xC2, 0x13, 0x73, 0x83,
                                            0xC3, 0x14, 0x34, 0x74, 0x84, 0x15, 0x35, 0x75, 0x85};

// A number from `from` to `to`, drawn from `random`.
int uniform(std::mt19937& random, int from, int to) {
  return std::uniform_int_distribution<int>(from, to)(random);
}

// A key's work of `looks` lone looks at the keyboard at seeded gaps, then a
// seeded tail before its clear (each of `from` to `to` cycles), cut at a
// key found or not: its options, and the cycles it works.
std::pair<std::vector<std::string>, int> loneLooksWork(std::mt19937& random, int looks, bool cut,
                                                       int from, int to) {
  std::vector<std::string> options{"KEY_FUNCTION", fmt::format("LONE_LOOKS {}", looks)};
  int work = 0;
  for (int k = 1; k <= looks; ++k) {
    const int gap = uniform(random, from, to);
    work += gap;
    options.push_back(fmt::format("GAP{} {}", k, gap));
  }
  const int tail = uniform(random, from, to);
  work += tail;
  options.push_back(fmt::format("TAIL {}", tail));
  if (cut)
    options.push_back("CUT");
  return {options, work};
}

// Three of the codes, seeded, with seeded holds of 10 to 150 ms, pressed at
// once, each after the last one's release, or `apart` from the one before.
std::vector<Transition> seededKeys(std::mt19937& random, std::vector<std::int64_t> codes,
                                   std::chrono::milliseconds apart) {
  std::ranges::shuffle(codes, random);
  codes.resize(3);
  std::vector<std::chrono::milliseconds> holds;
  for (int k = 0; k < 3; ++k)
    holds.push_back(std::chrono::milliseconds(uniform(random, 10, 150)));
  const std::chrono::milliseconds paces[] = {0ms, *std::ranges::max_element(holds), apart};
  return keyStrokes(codes, holds, paces[uniform(random, 0, 2)]);
}

// How long three keys take to be read by a work of `work` cycles a key:
// each key's work, then its wake, twice over for one pressed again, with
// room for a loaded machine.
std::chrono::milliseconds threeKeysRead(int work) {
  return 1500ms + 3 * std::chrono::milliseconds(2 * work * 1000 / 6786 + 700);
}

// A family of works on each key: 0 to 5 lone looks at the keyboard at
// seeded gaps of 500 to 5,000 cycles, then 500 to 5,000 cycles more before
// the clear, with and without the cut at a key found; three keys of seeded
// codes and holds (10 to 150 ms), pressed at once, each after the last
// one's release or 0.3 s apart, by the senders in turn, with and without a
// list at the wake.
std::vector<Row> familyRows(Interface interface) {
  std::mt19937 random(interface == Interface::Console ? 418 : 419);
  std::vector<Row> rows;
  for (int looks = 0; looks <= 5; ++looks)
    for (const bool cut : {false, true}) {
      const auto [options, work] = loneLooksWork(random, looks, cut, 500, 5000);
      std::vector<Transition> keys = seededKeys(random, seededCodes, 300ms);
      // The senders and the list in turn, otherwise in MI than at the
      // console.
      const int k = static_cast<int>(rows.size()) + looks + (interface == Interface::MI ? 2 : 0);
      rows.push_back({.what = fmt::format("{} lone looks{}, gaps and tail {}", looks,
                                          cut ? ", cut at a key" : "", fmt::join(options, " ")),
                      .options = options,
                      .keys = std::move(keys),
                      .settle = threeKeysRead(work),
                      .wakeList = k % 2 == 1,
                      .by = everyKeySender[static_cast<std::size_t>(k) % everyKeySender.size()]});
    }
  return rows;
}

TEST_F(KeyTakes, KeysToAWorkOfLoneLooksAtSeededGapsAreAllReadAtTheConsole) {
  expectRead(familyRows(Interface::Console), Interface::Console);
}

TEST_F(KeyTakes, KeysToAWorkOfLoneLooksAtSeededGapsAreAllReadInMI) {
  expectRead(familyRows(Interface::MI), Interface::MI);
}

// 54 held for 12 s, past the hold limit of 10 s, while the front end sends
// its press again every 30 ms, then 53 and 52: 54 is one stroke, read
// once.
std::vector<Row> autoRepeatRows() {
  std::vector<Transition> keys{{54, true, 0ms}};
  for (auto at = 30ms; at < 12000ms; at += 30ms)
    keys.push_back({54, true, at});
  keys.push_back({54, false, 12000ms});
  for (const auto& [code, at] : {std::pair{53, 12300ms}, std::pair{52, 12600ms}}) {
    keys.push_back({code, true, at});
    keys.push_back({code, false, at + 100ms});
  }
  return bySenderAndList(
      {{.what = "54 auto-repeating for 12 s", .options = {}, .keys = keys, .settle = 3000ms}});
}

TEST_F(KeyTakes, AKeyHeldPastTheHoldLimitWhileItAutoRepeatsIsOneStrokeAtTheConsole) {
  expectRead(autoRepeatRows(), Interface::Console);
}

TEST_F(KeyTakes, AKeyHeldPastTheHoldLimitWhileItAutoRepeatsIsOneStrokeInMI) {
  expectRead(autoRepeatRows(), Interface::MI);
}

// 54 held past the hold limit of 10 s by a script, its press and release
// sent at once (db:keyPress with the hold, or db:keyEvent's two
// transitions stamped that far apart), then 53 and 52 held 100 ms, sent at
// once behind it or 14 s later, by each sender: the limit takes 54 off the
// keyboard with its release still to come, which ends the key, and the
// keys behind it are read. A hold just below the limit is the control.
std::vector<Row> longHoldRows() {
  const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> holdsAndAfter[] = {
      {9500ms, 0ms}, {10100ms, 0ms}, {12000ms, 0ms}, {30000ms, 0ms}, {12000ms, 14000ms}};
  std::vector<Row> rows;
  for (const auto& [hold, after] : holdsAndAfter)
    for (const SentBy by : everyKeySender) {
      const int k = static_cast<int>(rows.size());
      const bool byEvents = k % 2 == 1;
      const std::string lua =
          byEvents ? fmt::format("db:keyEvent(0x36, true, 1000)\ndb:keyEvent(0x36, false, {})\n",
                                 1000 + hold.count())
                   : fmt::format("db:keyPress(0x36, {})\n", hold.count());
      // Read once the key is over: at its release, or where the limit ends
      // it.
      const auto over = std::min(hold, 10000ms);
      rows.push_back({.what = fmt::format("54 held {} ms by {}, then 53 52 {}", hold.count(),
                                          byEvents ? "db:keyEvent" : "db:keyPress",
                                          after == 0ms ? "at once"
                                                       : fmt::format("{} ms later", after.count())),
                      .options = {},
                      .keys = keyStrokes({53, 52}, {100ms, 100ms}, 0ms),
                      .settle = (after == 0ms ? over : 0ms) + 3000ms,
                      .wakeList = k / 2 % 2 == 1,
                      .by = by,
                      .lead = Lead{.lua = lua,
                                   .codes = {54},
                                   .keysAfter = after,
                                   .stampOrigin = 1300 + hold.count() + after.count()}});
    }
  return rows;
}

TEST_F(KeyTakes, KeysBehindAScriptsKeyHeldPastTheHoldLimitAreReadAtTheConsole) {
  expectRead(longHoldRows(), Interface::Console);
}

TEST_F(KeyTakes, KeysBehindAScriptsKeyHeldPastTheHoldLimitAreReadInMI) {
  expectRead(longHoldRows(), Interface::MI);
}

const std::vector<std::string> threeLooks{"KEY_FUNCTION", "LONE_LOOKS 3", "GAP1 1000",
                                          "GAP2 1000",    "GAP3 1000",    "TAIL 1000"};

// Three keys back to back and 0.6 s apart, to a key's work that looks at
// the keyboard three times and clears it, then works again with three
// looks and clears it once more before it sleeps: a key let in at the
// first looks is found and cleared unread, pressed again at the next, and
// cleared unread again. The same work with the one clear is the control.
std::vector<Row> clearedTwiceRows() {
  std::vector<std::string> twice = threeLooks;
  twice.push_back("CLEARS_AGAIN 1");
  std::vector<Row> rows;
  for (const auto& [clears, options] : {std::pair{"twice", twice}, std::pair{"once", threeLooks}})
    for (const auto pace : {0ms, 600ms})
      rows.push_back({.what = fmt::format("cleared unread {}, {}", clears,
                                          pace == 0ms ? "back to back" : "0.6 s apart"),
                      .options = options,
                      .keys = keyStrokes(threeKeys, holds100, pace),
                      .settle = 8000ms});
  return bySenderAndList(rows);
}

TEST_F(KeyTakes, AKeyClearedUnreadTwiceBeforeTheProgramSleepsIsReadAtTheConsole) {
  expectRead(clearedTwiceRows(), Interface::Console);
}

TEST_F(KeyTakes, AKeyClearedUnreadTwiceBeforeTheProgramSleepsIsReadInMI) {
  expectRead(clearedTwiceRows(), Interface::MI);
}

// A family of works that clear the keyboard again and again before the
// program sleeps: 0 to 3 lone looks at seeded gaps of 500 to 2,000 cycles
// and the clear, with and without the cut at a key found, then 1 to 4
// works more, each with 0 to 4 looks at a seeded wait of 100 to 1,000
// cycles, a wait as long and a clear; three keys of seeded codes and holds
// (10 to 150 ms), pressed at once, each after the last one's release or
// 0.6 s apart, by the senders in turn, with and without a list at the
// wake.
std::vector<Row> clearedAgainRows(Interface interface) {
  std::mt19937 random(interface == Interface::Console ? 423 : 424);
  std::vector<Row> rows;
  for (int clears = 1; clears <= 4; ++clears)
    for (const bool cut : {false, true}) {
      auto [options, work] = loneLooksWork(random, uniform(random, 0, 3), cut, 500, 2000);
      const int looks = uniform(random, 0, 4);
      const int wait = uniform(random, 50, 500);
      work += clears * (looks + 1) * 2 * (wait + 1);
      for (const std::string& option :
           {fmt::format("CLEARS_AGAIN {}", clears), fmt::format("LOOKS_AGAIN {}", looks),
            fmt::format("AGAIN_WAIT {}", wait)})
        options.push_back(option);
      std::vector<Transition> keys = seededKeys(random, seededCodes, 600ms);
      const int k = static_cast<int>(rows.size()) + (interface == Interface::MI ? 1 : 0);
      rows.push_back({.what = fmt::format("{} clears{}, {}", clears + 1,
                                          cut ? ", cut at a key" : "", fmt::join(options, " ")),
                      .options = options,
                      .keys = std::move(keys),
                      .settle = threeKeysRead(work),
                      .wakeList = k / everyKeySender.size() % 2 == 1,
                      .by = everyKeySender[static_cast<std::size_t>(k) % everyKeySender.size()]});
    }
  return rows;
}

TEST_F(KeyTakes, KeysToWorksThatClearThemUnreadAgainAndAgainAreAllReadAtTheConsole) {
  expectRead(clearedAgainRows(Interface::Console), Interface::Console);
}

TEST_F(KeyTakes, KeysToWorksThatClearThemUnreadAgainAndAgainAreAllReadInMI) {
  expectRead(clearedAgainRows(Interface::MI), Interface::MI);
}

// Each row by each sender, the program free: one that polls the keyboard
// never sleeps, so no list at its wake holds it.
std::vector<Row> bySender(const std::vector<Row>& rows) {
  std::vector<Row> all;
  for (const Row& row : rows)
    for (const SentBy by : everyKeySender) {
      Row one = row;
      one.by = by;
      all.push_back(one);
    }
  return all;
}

// 54 and 53 back to back, then 52 3 s later, to the key's work that looks
// at the keyboard three times and clears it, then works again with three
// looks and clears it once more, in a program that then polls the
// keyboard instead of sleeping, at once or working between its looks: 53,
// let in at the first looks, cleared unread, pressed again and cleared
// unread once more, is pressed again once the program polls, read before
// 52, which waits behind it.
std::vector<Row> clearedTwiceThenPollsRows() {
  std::vector<std::string> twice = threeLooks;
  twice.insert(twice.end(), {"CLEARS_AGAIN 1", "POLLS"});
  const std::vector<Transition> keys{{54, true, 0ms},    {54, false, 100ms}, {53, true, 200ms},
                                     {53, false, 300ms}, {52, true, 3200ms}, {52, false, 3300ms}};
  std::vector<Row> rows;
  for (const char* gap : {"", "POLL_GAP 0x100", "POLL_GAP 0x3FF"}) {
    std::vector<std::string> options = twice;
    if (*gap != '\0')
      options.push_back(gap);
    rows.push_back({.what = fmt::format("cleared unread twice, then polls{}{}",
                                        *gap != '\0' ? " with " : "", gap),
                    .options = options,
                    .keys = keys,
                    .settle = 6000ms});
  }
  return bySender(rows);
}

TEST_F(KeyTakes, AProgramThatPollsReadsTheKeysBehindOneClearedUnreadTwiceAtTheConsole) {
  expectRead(clearedTwiceThenPollsRows(), Interface::Console);
}

TEST_F(KeyTakes, AProgramThatPollsReadsTheKeysBehindOneClearedUnreadTwiceInMI) {
  expectRead(clearedTwiceThenPollsRows(), Interface::MI);
}

// 54, 53 and 52 back to back to a program that polls the keyboard and
// works 1.5 s without a look on each key it reads, stopped in its work on
// 54 while 53 and 52 wait, then moved on by a continue or by single steps:
// the waiting keys reach it as it polls, whichever way it moves.
std::vector<Row> movedByStepsRows() {
  std::vector<Row> rows;
  for (const char* moved : {"continue", "stepi 60000"})
    rows.push_back({.what = fmt::format("stopped in a key's work, then moved by {}", moved),
                    .options = {"KEY_FUNCTION", "WORK_PASSES 5", "POLLS"},
                    .keys = keyStrokes(threeKeys, holds100, 0ms),
                    .settle = 8000ms,
                    .movedBy = moved});
  return bySender(rows);
}

TEST_F(KeyTakes, KeysThatWaitReachAProgramMovedBySingleStepsAsInARunAtTheConsole) {
  expectRead(movedByStepsRows(), Interface::Console);
}

TEST_F(KeyTakes, KeysThatWaitReachAProgramMovedBySingleStepsAsInARunInMI) {
  expectRead(movedByStepsRows(), Interface::MI);
}

// A family of works that clear the keyboard again and again, in a program
// that then polls the keyboard: 0 to 3 lone looks at seeded gaps of 500 to
// 2,000 cycles and the clear, with and without the cut at a key found,
// then 1 to 4 works more, each with 1 to 5 looks at a seeded wait of 100
// to 1,000 cycles, a wait as long and a clear; the program looks at once
// between its polls or after a seeded 2 to 2,046 cycles; three keys of
// seeded codes and holds (10 to 150 ms), pressed at once, each after the
// last one's release or 0.6 s apart, by the senders in turn.
std::vector<Row> clearedAgainThenPollsRows(Interface interface) {
  std::mt19937 random(interface == Interface::Console ? 427 : 428);
  std::vector<Row> rows;
  for (int clears = 1; clears <= 4; ++clears)
    for (const bool cut : {false, true}) {
      auto [options, work] = loneLooksWork(random, uniform(random, 0, 3), cut, 500, 2000);
      const int looks = uniform(random, 1, 5);
      const int wait = uniform(random, 50, 500);
      const int round = (looks + 1) * 2 * (wait + 1);
      for (const std::string& option :
           {fmt::format("CLEARS_AGAIN {}", clears), fmt::format("LOOKS_AGAIN {}", looks),
            fmt::format("AGAIN_WAIT {}", wait), std::string("POLLS")})
        options.push_back(option);
      if (uniform(random, 0, 2) != 0)
        options.push_back(fmt::format("POLL_GAP {}", uniform(random, 1, 1023)));
      // The work, and the polls for longer than a round of it before the
      // key cleared twice is pressed again.
      work += clears * round + round + 2 * 678;
      std::vector<Transition> keys = seededKeys(random, seededCodes, 600ms);
      const int k = static_cast<int>(rows.size()) + (interface == Interface::MI ? 2 : 0);
      rows.push_back({.what = fmt::format("{} clears{}, then polls, {}", clears + 1,
                                          cut ? ", cut at a key" : "", fmt::join(options, " ")),
                      .options = options,
                      .keys = std::move(keys),
                      .settle = threeKeysRead(work),
                      .by = everyKeySender[static_cast<std::size_t>(k) % everyKeySender.size()]});
    }
  return rows;
}

TEST_F(KeyTakes, KeysToWorksThatClearThemAgainAndAgainInAProgramThatPollsAreAllReadAtTheConsole) {
  expectRead(clearedAgainThenPollsRows(Interface::Console), Interface::Console);
}

TEST_F(KeyTakes, KeysToWorksThatClearThemAgainAndAgainInAProgramThatPollsAreAllReadInMI) {
  expectRead(clearedAgainThenPollsRows(Interface::MI), Interface::MI);
}

// 54, then 53 back to back, to a program that reads 54 and then works
// without end, never sleeping, looking at the keyboard three times between
// its clears: 53, let in at its looks, is found and cleared unread, pressed
// again and cleared again, and is then kept for a sleep that never comes:
// the program never goes on without a clear for longer than its work did.
// The looks that found a key, counted in 0x0C7, stay as few as those two
// presses give, however long the program goes on.
std::vector<Row> clearsForeverRows() {
  return bySenderAndList({{.what = "a work that clears again and again without sleeping",
                           .options = {"KEY_FUNCTION", "CLEARS_FOREVER"},
                           .keys = keyStrokes({54, 53}, {100ms, 100ms}, 0ms),
                           .settle = 8000ms,
                           .alsoPrinted = {"*(unsigned char *)0xc7"}}});
}

void expectNoLoopOnTheKey(const std::vector<Row>& rows, const std::vector<Outcome>& outcomes,
                          Interface interface) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rowName(rows[k], interface));
    const Outcome& outcome = outcomes[k];
    // The count, the two codes' registers, the pc and the looks that found
    // a key.
    const std::vector<int> values = valuesAfterInterrupt(outcome, interface);
    ASSERT_EQ(values.size(), 5U) << outcome.out << outcome.err;
    EXPECT_EQ(values[0], 1) << outcome.out;
    EXPECT_EQ(values[1], 54) << outcome.out;
    EXPECT_GE(values[4], 1) << outcome.out;
    EXPECT_LE(values[4], 6) << outcome.out;
  }
}

TEST_F(KeyTakes, AProgramThatClearsAKeyAgainAndAgainWithoutSleepingNeverLoopsOnItAtTheConsole) {
  const std::vector<Row> rows = clearsForeverRows();
  expectNoLoopOnTheKey(rows, sessions(rows, Interface::Console), Interface::Console);
}

TEST_F(KeyTakes, AProgramThatClearsAKeyAgainAndAgainWithoutSleepingNeverLoopsOnItInMI) {
  const std::vector<Row> rows = clearsForeverRows();
  expectNoLoopOnTheKey(rows, sessions(rows, Interface::MI), Interface::MI);
}

} // namespace
} // namespace key_takes_test
} // namespace vornale::e2e
