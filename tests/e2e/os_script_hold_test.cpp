// A key that a script holds by a timed hold is one stroke on the
// calculator's own operating system while another sender presses and
// releases it meanwhile: BACK (the calculator shows MEMORY LOST), then 1
// held 2 s by a script from 0.7 s, its release sent with its press
// (db:keyPress with the hold, or db:keyEvent's press and release stamped
// 2 s apart, in one go); a front end presses 1 at 1.5 s and releases it at
// 1.6 s, or holds it past the script's release, to 3.0 s, and presses 2
// at 3.3 s. The key is down from the script's press to the last release,
// so the other sender's press is no new stroke: the calculator reads 1
// once. By each pair of such a hold and a front end (its WebSocket or its
// posts to /rpc, stamped on its clock or 0), the display read 1.5 s after
// the last key and once the calculator sleeps, at the console and in a
// machine-interface session, a dozen at a time beside six busy threads,
// with README.md's first module. The operating system is the one
// VORNALE_OS_MOD names; without it the rows are skipped.

#include "os_session.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace os_script_hold_test {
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

std::vector<Pair> pairs() {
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

class OsScriptHold : public OsCalculatorTest<OsInterface> {};

TEST_P(OsScriptHold, AKeyAScriptHoldsAndAnotherSenderPressesIsOneStroke) {
  const std::vector<Pair> rows = pairs();
  std::vector<OsShown> shown(rows.size());
  runSideBySide(static_cast<int>(rows.size()), 12, [&](int k) {
    const Pair& pair = rows[static_cast<std::size_t>(k)];
    shown[static_cast<std::size_t>(k)] =
        calculator_->typeTogether({pair.holder, pair.presser}, GetParam());
    return shown[static_cast<std::size_t>(k)].outcome;
  });
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(pairName(rows[k]));
    EXPECT_EQ(shown[k].soon, " 12_|");
    EXPECT_EQ(shown[k].display, " 12_|");
    EXPECT_EQ(shown[k].trouble, "") << shown[k].outcome.out << shown[k].outcome.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, OsScriptHold,
                         ::testing::Values(OsInterface::Console, OsInterface::MI),
                         [](const ::testing::TestParamInfo<OsInterface>& info) {
                           return info.param == OsInterface::MI ? "InMI" : "AtTheConsole";
                         });

} // namespace
} // namespace os_script_hold_test
} // namespace vornale::e2e
