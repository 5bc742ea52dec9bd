// A key that two senders hold at once is one stroke on the calculator's
// own operating system: one sender holds 1 down for 2 s, sending its press
// again every 30 ms as a browser's auto-repeat does, while another presses
// and releases 1 in the middle of that hold; then 2. The calculator reads
// 1 once, as from one key held down: a key is down while any sender holds
// it, and a release ends only its own sender's hold. By every pair of
// senders (a front end's WebSocket and its posts to /rpc, with real stamps
// and one of them stamping 0, and a script's db:keyEvent or db:keyPress,
// each sender's stamps on a clock of its own).
//
// The same where a script holds 1 by a timed hold, its release sent with
// its press (db:keyPress with the hold, or db:keyEvent's press and release
// stamped 2 s apart, in one go): a front end presses 1 at 1.5 s and
// releases it at 1.6 s, or holds it past the script's release, to 3.0 s,
// and presses 2 at 3.3 s. The key is down from the script's press to the
// last release, so the other sender's press is no new stroke.
//
// The display read 1.5 s after the last key and once the calculator
// sleeps, at the console and in a machine-interface session, a dozen at a
// time beside six busy threads, with README.md's first module. The
// operating system is the one VORNALE_OS_MOD names; without it the rows
// are skipped.

#include "os_session.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace os_shared_keys_test {
namespace {

using namespace std::chrono_literals;

struct Pair {
  OsKeysOf holder;
  OsKeysOf presser;
};

std::string pairName(const Pair& pair) {
  return "1 held by " + osKeysOfName(pair.holder) +
         (pair.holder.releaseWithPress ? " with its release" : "") + ", pressed by " +
         osKeysOfName(pair.presser) + " for " +
         std::to_string(pair.presser.strokes.front().hold.count()) + " ms";
}

bool hasStamps(OsSender sender) { return sender != OsSender::KeyPress; }

bool byScript(OsSender sender) {
  return sender == OsSender::KeyEvent || sender == OsSender::KeyPress;
}

// The holder: BACK (the calculator shows MEMORY LOST), then 1 from 0.7 s
// to 2.7 s, auto-repeating, then 2 at 3.2 s; the presser: 1 from 1.5 s to
// 1.6 s. Every pair of two senders (a script is one: db:keyEvent and
// db:keyPress are its ways), with real stamps, and with either one
// stamping 0 where it stamps.
std::vector<Pair> pairs() {
  const OsSender senders[] = {OsSender::WebSocket, OsSender::PostRpc, OsSender::KeyEvent,
                              OsSender::KeyPress};
  const std::int64_t one = osKeyCode("1");
  std::vector<Pair> all;
  for (const OsSender holder : senders)
    for (const OsSender presser : senders) {
      if (holder == presser || (byScript(holder) && byScript(presser)))
        continue;
      const Pair clock{{holder,
                        OsStamps::Clock,
                        {{.code = osKeyCode("BACK"), .at = 0ms},
                         {.code = one, .at = 700ms, .hold = 2000ms, .repeat = 30ms},
                         {.code = osKeyCode("2"), .at = 3200ms}}},
                       {presser, OsStamps::Clock, {{.code = one, .at = 1500ms}}}};
      all.push_back(clock);
      if (hasStamps(holder)) {
        Pair zero = clock;
        zero.holder.stamps = OsStamps::Zero;
        all.push_back(zero);
      }
      if (hasStamps(presser)) {
        Pair zero = clock;
        zero.presser.stamps = OsStamps::Zero;
        all.push_back(zero);
      }
    }
  return all;
}

// The script's timed hold of 1 from 0.7 s to 2.7 s after BACK, by each of
// its ways; the front end's 1 at 1.5 s for 0.1 s or for 1.5 s, then 2 at
// 3.3 s, on its clock or stamping 0.
std::vector<Pair> timedHolds() {
  const std::int64_t one = osKeyCode("1");
  std::vector<Pair> all;
  for (const OsSender holder : {OsSender::KeyPress, OsSender::KeyEvent})
    for (const OsSender presser : {OsSender::WebSocket, OsSender::PostRpc})
      for (const OsStamps stamps : {OsStamps::Clock, OsStamps::Zero})
        for (const auto hold : {100ms, 1500ms})
          all.push_back({{holder,
                          OsStamps::Clock,
                          {{.code = osKeyCode("BACK"), .at = 0ms},
                           {.code = one, .at = 700ms, .hold = 2000ms}},
                          holder == OsSender::KeyEvent},
                         {presser,
                          stamps,
                          {{.code = one, .at = 1500ms, .hold = hold},
                           {.code = osKeyCode("2"), .at = 3300ms}}}});
  return all;
}

class OsSharedKeys : public OsCalculatorTest<OsInterface> {
protected:
  // Each pair's session side by side: the calculator reads 1 once, then 2.
  void expectOneStrokeOfOne(const std::vector<Pair>& rows) {
    std::vector<OsShown> shown(rows.size());
    runSideBySide(static_cast<int>(rows.size()), 12, [&](int k) {
      const Pair& pair = rows[static_cast<std::size_t>(k)];
      shown[static_cast<std::size_t>(k)] =
          calculator_->typeTogether({pair.holder, pair.presser}, GetParam());
      return shown[static_cast<std::size_t>(k)].outcome;
    });
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(pairName(rows[k]));
      // Read at once: no key is left down after its senders let it go.
      EXPECT_EQ(shown[k].soon, " 12_|");
      EXPECT_EQ(shown[k].display, " 12_|");
      EXPECT_EQ(shown[k].trouble, "") << shown[k].outcome.out << shown[k].outcome.err;
    }
  }
};

TEST_P(OsSharedKeys, AKeyHeldByOneSenderAndPressedByAnotherIsOneStroke) {
  expectOneStrokeOfOne(pairs());
}

TEST_P(OsSharedKeys, AKeyAScriptHoldsByATimedHoldAndAnotherSenderPressesIsOneStroke) {
  expectOneStrokeOfOne(timedHolds());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, OsSharedKeys,
                         ::testing::Values(OsInterface::Console, OsInterface::MI),
                         [](const ::testing::TestParamInfo<OsInterface>& info) {
                           return info.param == OsInterface::MI ? "InMI" : "AtTheConsole";
                         });

} // namespace
} // namespace os_shared_keys_test
} // namespace vornale::e2e
