// Keys to programs that poll the keyboard without sleeping: a program
// reads the keys it would read if the same keys were typed at the pace it
// is ready for. A key that a look found and the program waited out (it
// cleared the keyboard and looked again until the key was up) is taken,
// whether or not the program read its code, and never comes back; a key
// goes down as the program looks for it, so that a program that clears the
// keyboard before each look finds it there. By each sender (a front end's
// WebSocket or its posts to /rpc, stamped on its clock or 0, a script's
// db:keyEvent or db:keyPress), at the console and in a machine-interface
// session, a dozen at a time beside six busy threads.

#include "key_rows.hpp"
#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace poll_keys_test {
namespace {

using namespace std::chrono_literals;

using Transition = FrontEndTransition;

std::string fixture(const std::string& name) {
  std::ifstream in(fixturePath("poll_keys/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A row: the program (a fixture's source with these options defined), the
// keys, how long after the last is sent the program is interrupted, the
// values it must show then (the low bytes of the registers from 0x0C0 on:
// the count, the register beside it, and the codes read) and who sends
// the keys.
struct Row {
  std::string what;
  std::string source;
  std::vector<std::string> options;
  std::vector<Transition> keys;
  std::chrono::milliseconds settle;
  std::vector<int> expected;
  KeysSentBy by = everyKeySender.front();
};

std::string rowName(const Row& row, Interface interface) {
  return row.what + " by " + sentByName(row.by) +
         (interface == Interface::MI ? ", in MI" : ", at the console");
}

class PollKeys : public ::testing::TestWithParam<Interface> {
protected:
  // The program of the source with the options defined, linked the first
  // time a row asks for it.
  std::string program(const std::string& source, const std::vector<std::string>& options) {
    const std::scoped_lock lock(programsMutex_);
    std::vector<std::string> key = options;
    key.push_back(source);
    if (const auto linked = programs_.find(key); linked != programs_.end())
      return linked->second;
    std::string text;
    for (const std::string& option : options)
      text += "#define " + option + "\n";
    text += source;
    const std::string name = "poller" + std::to_string(programs_.size());
    return programs_.emplace(key, linkDemoLayoutProgram(home_.home(), name, text)).first->second;
  }

  // Each row's session; the values it showed.
  std::vector<std::vector<int>> shown(const std::vector<Row>& rows,
                                      std::vector<Outcome>& outcomes) {
    std::vector<std::string> paths;
    for (const Row& row : rows)
      paths.push_back(program(row.source, row.options));
    outcomes = runSideBySide(static_cast<int>(rows.size()), 12, [&](int k) {
      const Row& row = rows[static_cast<std::size_t>(k)];
      std::vector<std::string> printed;
      for (std::size_t r = 0; r < row.expected.size(); ++r)
        printed.push_back(fmt::format("*(unsigned char *)0x{:x}", 0xc0 + r));
      return freeRunSession({.program = paths[static_cast<std::size_t>(k)],
                             .interface = GetParam(),
                             .by = row.by,
                             .keys = row.keys,
                             .settle = row.settle,
                             .printed = printed});
    });
    std::vector<std::vector<int>> values;
    for (const Outcome& outcome : outcomes)
      values.push_back(valuesAfterInterrupt(outcome, GetParam()));
    return values;
  }

  void expectShown(const std::vector<Row>& rows) {
    std::vector<Outcome> outcomes;
    const std::vector<std::vector<int>> values = shown(rows, outcomes);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(rowName(rows[k], GetParam()));
      EXPECT_EQ(values[k], rows[k].expected) << outcomes[k].out << outcomes[k].err;
      EXPECT_EQ(outcomes[k].err.find("is dropped"), std::string::npos) << outcomes[k].err;
      EXPECT_EQ(outcomes[k].out.find("REFUSED"), std::string::npos) << outcomes[k].out;
      EXPECT_EQ(outcomes[k].status, 0) << outcomes[k].err;
    }
  }

  TavrelHome home_;
  std::mutex programsMutex_;
  std::map<std::vector<std::string>, std::string> programs_;
};

// A program that finds a key with a key test, counts it and waits out its
// release without reading its code, sent one key held 100 ms, or three
// 0.5 s apart, by each sender, its count read 0.3 s and 6 s after the
// last: it counts each key once, however long it goes on.
TEST_P(PollKeys, AKeyThatAProgramWaitsOutUnreadIsCountedOnce) {
  std::vector<Row> rows;
  for (const std::size_t count : {1U, 3U})
    for (const auto settle : {300ms, 6000ms})
      for (const KeysSentBy by : everyKeySender) {
        const std::vector<std::int64_t> codes{0x36, 0x35, 0x34};
        rows.push_back(
            {.what = fmt::format("{} key{}, read {} ms after", count, count == 1 ? "" : "s",
                                 settle.count()),
             .source = fixture("poll.s"),
             .options = {},
             .keys = keyStrokes({codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(count)},
                             {100ms, 100ms, 100ms}, 500ms),
             .settle = settle,
             .expected = {static_cast<int>(count)},
             .by = by});
      }
  expectShown(rows);
}

// The recording operating system as a program that polls, clearing the
// keyboard before each look and working 652 cycles between looks (after
// a cold start that works 0.6 s without a look): 54 held 20 ms, then 53
// and 52 held 100 ms, 1 s apart, by each sender: each goes down as the
// program looks, and all three are read, in order.
TEST_P(PollKeys, AProgramThatClearsTheKeyboardBeforeEachLookReadsEveryKey) {
  std::vector<Row> rows;
  for (const KeysSentBy by : everyKeySender)
    rows.push_back({.what = "54, 53, 52 to a program that clears before each look",
                    .source = recordingOsSource(),
                    .options = {"COLD_START", "POLLS", "POLL_GAP 326"},
                    .keys = keyStrokes({54, 53, 52}, {20ms, 100ms, 100ms}, 1000ms),
                    .settle = 2000ms,
                    .expected = {3, 0xA5, 54, 53, 52},
                    .by = by});
  expectShown(rows);
}

int uniform(std::mt19937& random, int from, int to) {
  return std::uniform_int_distribution<int>(from, to)(random);
}

// The codes the seeded rows pick their keys from: every key's but the
// top row's and ON.
const std::vector<std::int64_t> seededCodes{0x10, 0x30, 0x70, 0x80, 0xC0, 0x11, 0x31, 0x71, 0x81,
                                            0xC1, 0x12, 0x32, 0x72, 0x82, 0xC2, 0x13, 0x73, 0x83,
                                            0xC3, 0x14, 0x34, 0x74, 0x84, 0x15, 0x35, 0x75, 0x85};

// A seeded poller (tests/fixtures/poll_keys/poller.s): it reads the code
// of the key it found or only counts it, clears the keyboard before,
// between or after its looks or not at all, works a seeded 2 to 2,046
// cycles between its looks or not, and starts as the operating system
// does or not; one or three keys of seeded codes and holds (10 to 150 ms),
// pressed at once, each after the last one's release, or 0.3 to 1 s apart.
struct Poller {
  std::vector<std::string> options;
  std::vector<std::int64_t> codes;
  std::vector<Transition> keys;
  bool reads;
};

Poller seededPoller(std::mt19937& random) {
  Poller poller;
  const char* clears[] = {nullptr, "CLEAR_BEFORE", "CLEAR_BETWEEN", "CLEAR_AFTER"};
  if (const char* clear = clears[uniform(random, 0, 3)])
    poller.options.push_back(clear);
  poller.reads = uniform(random, 0, 1) == 1;
  if (poller.reads)
    poller.options.push_back("READS");
  if (uniform(random, 0, 2) != 0)
    poller.options.push_back(fmt::format("POLL_GAP {}", uniform(random, 1, 1023)));
  if (uniform(random, 0, 1) == 1)
    poller.options.push_back("COLD_START");
  std::vector<std::int64_t> codes = seededCodes;
  std::ranges::shuffle(codes, random);
  codes.resize(uniform(random, 0, 1) == 0 ? 1 : 3);
  std::vector<std::chrono::milliseconds> holds;
  for (std::size_t k = 0; k < codes.size(); ++k)
    holds.push_back(std::chrono::milliseconds(uniform(random, 10, 150)));
  const std::chrono::milliseconds paces[] = {0ms, *std::ranges::max_element(holds),
                                             std::chrono::milliseconds(uniform(random, 300, 1000))};
  poller.keys = keyStrokes(codes, holds, paces[uniform(random, 0, 2)]);
  poller.codes = codes;
  return poller;
}

// What a poller shows after its keys: the count, the register between, and
// the codes it read (0 where it reads none).
std::vector<int> pollerShows(const Poller& poller) {
  std::vector<int> values{static_cast<int>(poller.codes.size()), 0};
  for (const std::int64_t code : poller.codes)
    values.push_back(poller.reads ? static_cast<int>(code) : 0);
  return values;
}

// The family of seeded pollers, each sent its keys by a sender in turn,
// and each sent the same keys by db:keyPress 1 s apart, the pace it is
// ready for (it looks at least every 0.3 s and takes a key within its
// hold): the keys sent fast give the same count and codes as the keys so
// typed, and that is each key once.
TEST_P(PollKeys, ASeededFamilyOfPollersTakesTheKeysItTakesAtItsPace) {
  std::mt19937 random(GetParam() == Interface::Console ? 432 : 433);
  const auto programs = numberFromEnvironment("VORNALE_POLL_KEYS_PROGRAMS", 12);
  std::vector<Row> fast;
  std::vector<Row> paced;
  for (unsigned long k = 0; k < programs; ++k) {
    const Poller poller = seededPoller(random);
    const std::string what =
        fmt::format("poller {} with {}, keys {:#x}", k, fmt::join(poller.options, " "),
                    fmt::join(poller.codes, " "));
    fast.push_back({.what = what,
                    .source = fixture("poller.s"),
                    .options = poller.options,
                    .keys = poller.keys,
                    .settle = 2000ms + 500ms * static_cast<int>(poller.codes.size()),
                    .expected = pollerShows(poller),
                    .by = everyKeySender[k % everyKeySender.size()]});
    std::vector<Transition> typed;
    for (std::size_t c = 0; c < poller.codes.size(); ++c) {
      const auto at = 1000ms * static_cast<int>(c);
      const auto release = std::ranges::find_if(poller.keys, [&](const Transition& key) {
        return key.code == poller.codes[c] && !key.pressed;
      });
      const auto press = std::ranges::find_if(poller.keys, [&](const Transition& key) {
        return key.code == poller.codes[c] && key.pressed;
      });
      typed.push_back({poller.codes[c], true, at});
      typed.push_back({poller.codes[c], false, at + (release->at - press->at)});
    }
    Row atItsPace = fast.back();
    atItsPace.what += ", typed at its pace";
    atItsPace.keys = typed;
    atItsPace.settle = 1500ms;
    atItsPace.by = {KeySender::KeyPress};
    paced.push_back(atItsPace);
  }
  std::vector<Row> rows = fast;
  rows.insert(rows.end(), paced.begin(), paced.end());
  std::vector<Outcome> outcomes;
  const std::vector<std::vector<int>> values = shown(rows, outcomes);
  for (std::size_t k = 0; k < fast.size(); ++k) {
    SCOPED_TRACE(rowName(fast[k], GetParam()));
    const std::size_t atPace = fast.size() + k;
    EXPECT_EQ(values[atPace], fast[k].expected) << "typed at its pace:\n"
                                                << outcomes[atPace].out << outcomes[atPace].err;
    EXPECT_EQ(values[k], values[atPace]) << outcomes[k].out << outcomes[k].err;
    EXPECT_EQ(outcomes[k].status, 0) << outcomes[k].err;
    EXPECT_EQ(outcomes[k].out.find("REFUSED"), std::string::npos) << outcomes[k].out;
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PollKeys, ::testing::Values(Interface::Console, Interface::MI),
                         [](const ::testing::TestParamInfo<Interface>& info) {
                           return info.param == Interface::MI ? "InMI" : "AtTheConsole";
                         });

} // namespace
} // namespace poll_keys_test
} // namespace vornale::e2e
