// Keys typed ahead on the calculator's own operating system are read as
// the same keys typed once the calculator sleeps: none is lost to the
// operating system's looks at the keyboard inside a key's work (a line it
// enters and scrolls, an error message), to the keyboard reset of a wake
// behind a short press, or to a key held down past the hold limit. Each
// row runs by every sender (a front end's WebSocket and its posts to /rpc,
// with real stamps and stamps of 0, a script's db:keyEvent with both and
// its db:keyPress), with the wake free and with a list there, at the
// console and in a machine-interface session, with README.md's first
// module. The operating system is the one VORNALE_OS_MOD names; without it
// the rows are skipped.

#include "os_session.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace os_keys_test {
namespace {

using namespace std::chrono_literals;

struct Row {
  const char* name;
  std::vector<OsStroke> strokes;
  // The display once every key was read: its text, "|", the lit
  // annunciators.
  std::string shown;
  std::chrono::seconds limit{60};
};

std::vector<OsStroke> joined(std::vector<std::vector<OsStroke>> parts) {
  std::vector<OsStroke> all;
  for (std::vector<OsStroke>& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// HYPOT, the module's program, keyed into a program by its name, then RTN:
// the work that enters and scrolls the XROM line looks at the keyboard
// again and again before it clears the keyboard and sleeps.
const char* const hypotThenRtn = "BACK BACK PRGM XEQ ALPHA H Y P O T ALPHA SHIFT EEX";

// A program keyed in behind a global label: LBL "HZPOT", x², x<>y, x², +,
// √x, the sixth line.
const char* const hzpot =
    "BACK BACK PRGM SHIFT STO ALPHA H Z P O T ALPHA SHIFT SQRT X<>Y SHIFT SQRT + SQRT";

std::vector<Row> rows() {
  std::vector<OsStroke> sums = osStrokes("BACK BACK", 100ms);
  for (int k = 0; k < 40; ++k)
    sums.push_back({.code = osKeyCode("SIGMA+"), .hold = 20ms});
  return {
      {"HypotKeyedInThenRtnBackToBack", osStrokes(hypotThenRtn, 100ms), "02 RTN|PRGM"},
      {"HypotKeyedInThenRtnSixTenthsOfASecondApart", osStrokes(hypotThenRtn, 100ms, 600ms),
       "02 RTN|PRGM"},
      {"FortySumsHeldTwentyMillisecondsBackToBack", sums, " 40.0000|"},
      {"LinesBehindAGlobalLabelHeldTwentyMilliseconds", osStrokes(hzpot, 20ms, 150ms),
       "06 SQRT|PRGM"},
      // 1/X of 0 shows DATA ERROR, whose work waits for the key's release
      // a second time, long after the first, and clears the keyboard
      // after that: a short PRGM typed meanwhile.
      {"AShortKeyBehindAnErrorMessage",
       joined(
           {{{.code = osKeyCode("1/X"), .hold = 112ms, .apart = 200ms}}, osStrokes("PRGM", 10ms)}),
       "00 REG 219|PRGM"},
      // A program line keyed in (ENTER in PRGM mode), then a short 8 just
      // before the operating system sleeps.
      {"AShortKeyBehindAProgramLine",
       joined({osStrokes("PRGM", 88ms, 308ms), osStrokes("*", 127ms, 501ms),
               osStrokes("ENTER", 54ms, 159ms), osStrokes("8", 19ms)}),
       "03 8_|PRGM"},
      // 1 held for 12 s as a computer's key-down that auto-repeats sends
      // it, every 30 ms, and released once; then 2.
      {"AKeyAutoRepeatingPastTheHoldLimitThenAnother",
       joined({{{.code = osKeyCode("1"), .hold = 12000ms, .repeat = 30ms}}, osStrokes("2", 100ms)}),
       " 12_|", 90s},
      // 1 held for 12 s, past the hold limit, then 2 and 3: a script's
      // db:keyPress sends the three back to back, the press and release of
      // 1 at once, and the others behind that release.
      {"AKeyHeldPastTheHoldLimitThenTwoMore",
       joined({{{.code = osKeyCode("1"), .hold = 12000ms}}, osStrokes("2 3", 100ms)}), " 123_|",
       90s},
  };
}

struct Case {
  std::size_t row;
  OsInterface interface;
};

void PrintTo(const Case& row, std::ostream* out);

class OsKeys : public OsCalculatorTest<Case> {};

// The row by every sender, with the wake free and held by a list, all
// side by side: the display once every key was read, and nothing refused
// or dropped.
TEST_P(OsKeys, ShowsWhatTheSameKeysTypedOnceTheCalculatorSleepsShow) {
  const Row row = rows()[GetParam().row];
  std::vector<OsWay> ways;
  for (const bool listAtWake : {false, true})
    for (OsWay way : everyOsSender()) {
      way.interface = GetParam().interface;
      way.listAtWake = listAtWake;
      ways.push_back(way);
    }
  std::vector<OsShown> shown(ways.size());
  {
    std::vector<std::jthread> sessions;
    for (std::size_t k = 0; k < ways.size(); ++k)
      sessions.emplace_back(
          [&, k] { shown[k] = calculator_->type(row.strokes, ways[k], row.limit); });
  }
  for (std::size_t k = 0; k < ways.size(); ++k) {
    SCOPED_TRACE(osWayName(ways[k]) + ": " + osStrokesText(row.strokes));
    EXPECT_EQ(shown[k].display, row.shown);
    EXPECT_EQ(shown[k].trouble, "") << shown[k].outcome.out << shown[k].outcome.err;
  }
}

void PrintTo(const Case& row, std::ostream* out) {
  *out << rows()[row.row].name << (row.interface == OsInterface::MI ? " in MI" : " at the console");
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (std::size_t row = 0; row < rows().size(); ++row)
    for (const OsInterface interface : {OsInterface::Console, OsInterface::MI})
      all.push_back({row, interface});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, OsKeys, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(rows()[info.param.row].name) +
                                  (info.param.interface == OsInterface::MI ? "InMI"
                                                                           : "AtTheConsole");
                         });

// Another program listening on a port of 127.0.0.1 while it lives: it
// takes each connection and closes it at once, and counts them.
class PortHolder {
public:
  PortHolder() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    taker_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
          continue;
        if (const int connection = ::accept(socket_, nullptr, nullptr); connection >= 0) {
          ::close(connection);
          ++connections_;
        }
      }
    });
  }
  ~PortHolder() {
    taker_ = {};
    if (socket_ >= 0)
      ::close(socket_);
  }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  // 0 when no port could be held.
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

private:
  int socket_;
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::jthread taker_;
};

// A session whose port another program holds goes on without its web
// server, and runs again on another port: its front end sends nothing to
// that port (where another session's web server would read its keys as
// well as that session's own), and the keys are read on the session run
// again. By each front end, at the console and in MI, side by side.
TEST(OsKeysPortTaken, AFrontEndSendsNothingToAPortItsSessionDidNotGet) {
  const std::optional<std::string> image = operatingSystemImage();
  if (!image)
    GTEST_SKIP() << noOperatingSystemImage;
  const OsCalculator calculator(*image);
  ASSERT_EQ(calculator.failure(), "");
  const PortHolder holder;
  ASSERT_NE(holder.port(), 0);
  const std::vector<OsStroke> strokes = osStrokes("1 2", 100ms);
  std::vector<OsWay> ways;
  for (const OsInterface interface : {OsInterface::Console, OsInterface::MI})
    for (OsWay way : everyOsSender())
      if (way.sender == OsSender::WebSocket || way.sender == OsSender::PostRpc) {
        way.interface = interface;
        ways.push_back(way);
      }
  std::vector<OsShown> shown(ways.size());
  {
    std::vector<std::jthread> sessions;
    for (std::size_t k = 0; k < ways.size(); ++k)
      sessions.emplace_back(
          [&, k] { shown[k] = calculator.type(strokes, ways[k], 30s, holder.port()); });
  }
  EXPECT_EQ(holder.connections(), 0);
  for (std::size_t k = 0; k < ways.size(); ++k) {
    SCOPED_TRACE(osWayName(ways[k]));
    EXPECT_EQ(shown[k].display, " 12_|");
    EXPECT_EQ(shown[k].trouble, "") << shown[k].outcome.out << shown[k].outcome.err;
  }
}

} // namespace
} // namespace os_keys_test
} // namespace vornale::e2e
