// An oracle for keys on the calculator's own operating system: generated
// key sequences that mean something on the calculator (numbers, ENTER,
// arithmetic, SHIFT, ALPHA entry, programs keyed in with LBL and XEQ of
// ALPHA names and of the first module's functions HELLO and HYPOT, R/S,
// SST, BACK), each key with a seeded hold of 10 to 150 ms and a gap of 0
// to 1 s before the next, sent so by one of the senders, with the program
// free, held by a list at the wake or judged by a function at the key
// entry; the displays as the operating system reads each key, the display
// at the end and the registers must be those of the same keys each sent
// once the calculator sleeps with nothing left to do. The
// operating system is the one VORNALE_OS_MOD names; without it the oracle
// is skipped. VORNALE_OS_ORACLE_SEED=N runs the sequence of seed N alone,
// by its way; VORNALE_OS_ORACLE_KEYS=TEXT beside it sends the keys of the
// text instead, as the failures show them ("NAME/HOLD+APART", "!" where
// the next key waits for the calculator to sleep).

#include "os_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace os_key_oracle_test {
namespace {

using namespace std::chrono_literals;

// The seed of the first sequence; sequence k has the seed after it k.
constexpr std::uint32_t firstSeed = 41800;
constexpr int sequences = 50;
constexpr int sequencesPerCase = 5;

// Types meaningful key sequences: every ALPHA entry closed, every program
// keyed in ended by leaving PRGM mode, no program that runs for ever (no
// GTO is keyed, and a program calls only the module's functions). A key
// that starts a run (R/S, SST, the ALPHA that ends an XEQ in run mode) is
// followed by a wait for the calculator to sleep: a key typed while a
// program runs stops it, on the calculator as here.
class Typist {
public:
  explicit Typist(std::uint32_t seed) : random_(seed) {}

  std::vector<OsStroke> sequence() {
    const std::size_t length = 8 + below(7);
    while (strokes_.size() < length) {
      if (programming_)
        programLine();
      else
        runModeStep();
    }
    if (programming_)
      key("PRGM");
    return strokes_;
  }

private:
  std::size_t below(std::size_t n) { return random_() % n; }
  bool oneIn(std::size_t n) { return below(n) == 0; }

  template <std::size_t N> const char* pick(const char* const (&names)[N]) {
    return names[below(N)];
  }

  void key(const std::string& name, bool settle = false) {
    const auto hold = std::chrono::milliseconds(10 + below(141));
    // Back to back, or a gap of up to 1 s, mostly short.
    const std::size_t spread = below(991);
    const auto gap = oneIn(3) ? 0ms : std::chrono::milliseconds(10 + spread * below(991) / 990);
    strokes_.push_back({.code = osKeyCode(name),
                        .hold = hold,
                        .apart = gap == 0ms ? 0ms : hold + gap,
                        .settle = settle});
  }

  // A name of one to three letters that no function of the calculator
  // has: none would then prompt for more keys or take the keyboard.
  std::string name() {
    static const char letters[] = {'A', 'B', 'C', 'H', 'I', 'J'};
    std::string text;
    for (std::size_t k = 0, n = 1 + below(3); k < n; ++k)
      text += letters[below(sizeof letters)];
    return text;
  }

  void alpha(const std::string& text, bool settle = false) {
    key("ALPHA");
    for (const char letter : text)
      key(std::string(1, letter));
    key("ALPHA", settle);
  }

  void number() {
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (std::size_t k = 0, n = 1 + below(3); k < n; ++k)
      key(pick(digits));
    if (oneIn(3)) {
      key(".");
      key(pick(digits));
    }
  }

  void function() {
    static const char* const plain[] = {"SQRT", "X<>Y", "RDN", "1/X", "SIN", "LN", "CHS"};
    static const char* const shifted[] = {"SQRT", "1/X", "LOG"};
    if (oneIn(3)) {
      key("SHIFT");
      key(pick(shifted));
    } else {
      key(pick(plain));
    }
  }

  void arithmetic() {
    static const char* const operators[] = {"+", "-", "*", "/"};
    key(pick(operators));
  }

  void xeq(const std::string& what, bool runs) {
    key("XEQ");
    alpha(what, runs);
  }

  const char* moduleFunction() { return oneIn(2) ? "HYPOT" : "HELLO"; }

  void runModeStep() {
    switch (below(14)) {
    case 0:
    case 1:
    case 2: number(); break;
    case 3:
    case 4: key("ENTER"); break;
    case 5: arithmetic(); break;
    case 6: function(); break;
    case 7: key("BACK"); break;
    case 8: alpha(name()); break;
    case 9:
      xeq(labels_.empty() || oneIn(2) ? moduleFunction() : labels_[below(labels_.size())], true);
      break;
    case 10: key(oneIn(2) ? "R/S" : "SST", true); break;
    default:
      key("PRGM");
      programming_ = true;
      break;
    }
  }

  void programLine() {
    switch (below(12)) {
    case 0:
    case 1: {
      key("SHIFT");
      key("STO");
      labels_.push_back(name());
      alpha(labels_.back());
      break;
    }
    case 2:
    case 3: number(); break;
    case 4: key("ENTER"); break;
    case 5: arithmetic(); break;
    case 6: function(); break;
    case 7: xeq(moduleFunction(), false); break;
    case 8: alpha(name()); break;
    case 9:
      key("SHIFT");
      key("EEX");
      break;
    case 10: {
      static const char* const moves[] = {"BACK", "SST", "R/S"};
      key(pick(moves));
      break;
    }
    default:
      key("PRGM");
      programming_ = false;
      break;
    }
  }

  std::mt19937 random_;
  std::vector<OsStroke> strokes_;
  std::vector<std::string> labels_;
  bool programming_ = false;
};

// Every sender by each way in, with the program free (only the display
// and the registers at the end are compared), with a list at the wake, and
// with a function at the key entry (the display before each key is
// compared too): the sequence of a seed goes by one of them.
OsWay wayOf(std::uint32_t seed) {
  std::vector<OsWay> ways;
  for (const auto& [list, reads] : {std::pair{false, false}, {true, true}, {false, true}})
    for (const OsInterface interface : {OsInterface::Console, OsInterface::MI})
      for (OsWay way : everyOsSender()) {
        way.interface = interface;
        way.listAtWake = list;
        way.readsAtKeyEntry = reads;
        ways.push_back(way);
      }
  return ways[seed % ways.size()];
}

// The registers that differ, each as "ADDRESS: SENT | ONCE ASLEEP" ("-"
// for a register that holds 0).
std::string registersThatDiffer(const std::string& sent, const std::string& onceAsleep) {
  const auto words = [](const std::string& text) {
    std::map<std::string, std::string> byAddress;
    std::istringstream in(text);
    for (std::string word; in >> word;)
      byAddress[word.substr(0, word.find(':'))] = word.substr(word.find(':') + 1);
    return byAddress;
  };
  const std::map<std::string, std::string> a = words(sent);
  const std::map<std::string, std::string> b = words(onceAsleep);
  std::map<std::string, std::pair<std::string, std::string>> both;
  for (const auto& [address, word] : a)
    both[address] = {word, "-"};
  for (const auto& [address, word] : b)
    both.try_emplace(address, "-", "").first->second.second = word;
  std::string differ;
  for (const auto& [address, words] : both)
    if (words.first != words.second)
      differ += fmt::format("{}: {} | {}\n", address, words.first, words.second);
  return differ;
}

std::optional<std::uint32_t> replayedSeed() {
  const char* seed = std::getenv("VORNALE_OS_ORACLE_SEED");
  if (seed == nullptr || *seed == '\0')
    return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
}

class OsKeyOracle : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    const std::optional<std::string> image = operatingSystemImage();
    if (!image)
      GTEST_SKIP() << noOperatingSystemImage;
    if (replayedSeed() && GetParam() != 0)
      GTEST_SKIP() << "VORNALE_OS_ORACLE_SEED replays one sequence, in the first case";
    calculator_ = std::make_unique<OsCalculator>(*image);
    ASSERT_EQ(calculator_->failure(), "");
  }

  std::unique_ptr<OsCalculator> calculator_;
};

TEST_P(OsKeyOracle, KeysSentAtTheirPaceShowWhatTheyShowSentOnceTheCalculatorSleeps) {
  std::vector<std::uint32_t> seeds;
  if (const std::optional<std::uint32_t> seed = replayedSeed())
    seeds.push_back(*seed);
  else
    for (int k = 0; k < sequencesPerCase; ++k)
      seeds.push_back(firstSeed + static_cast<std::uint32_t>(GetParam() * sequencesPerCase + k));
  struct Run {
    std::vector<OsStroke> strokes;
    OsWay way;
    OsShown sent;
    OsShown onceAsleep;
  };
  std::vector<Run> runs;
  const char* keys = std::getenv("VORNALE_OS_ORACLE_KEYS");
  for (const std::uint32_t seed : seeds) {
    std::optional<std::vector<OsStroke>> strokes = Typist(seed).sequence();
    if (replayedSeed() && keys != nullptr && *keys != '\0') {
      strokes = osStrokesOfText(keys);
      ASSERT_TRUE(strokes) << "VORNALE_OS_ORACLE_KEYS: " << keys;
    }
    runs.push_back({*strokes, wayOf(seed), {}, {}});
  }
  {
    std::vector<std::jthread> sessions;
    for (Run& run : runs) {
      sessions.emplace_back([&] { run.sent = calculator_->type(run.strokes, run.way); });
      sessions.emplace_back([&] { run.onceAsleep = calculator_->typeOnceAsleep(run.strokes); });
    }
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Run& run = runs[k];
    SCOPED_TRACE(fmt::format("seed {} (to replay: VORNALE_OS_ORACLE_SEED={}), by {}: {}", seeds[k],
                             seeds[k], osWayName(run.way), osStrokesText(run.strokes)));
    EXPECT_EQ(run.sent.trouble, "") << run.sent.outcome.out << run.sent.outcome.err;
    EXPECT_EQ(run.onceAsleep.trouble, "")
        << run.onceAsleep.outcome.out << run.onceAsleep.outcome.err;
    // Typed once the calculator sleeps, each key is read once at the key
    // entry, with the display it left when it went to sleep.
    std::vector<std::string> before = run.onceAsleep.afterEach;
    EXPECT_EQ(before.size(), run.strokes.size() + 1) << run.onceAsleep.outcome.out;
    if (!before.empty())
      before.pop_back();
    EXPECT_EQ(run.onceAsleep.atReads, before) << run.onceAsleep.outcome.out;
    if (run.way.readsAtKeyEntry) {
      EXPECT_EQ(run.sent.atReads, before);
    }
    EXPECT_EQ(run.sent.display, run.onceAsleep.display);
    EXPECT_EQ(registersThatDiffer(run.sent.registers, run.onceAsleep.registers), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, OsKeyOracle, ::testing::Range(0, sequences / sequencesPerCase),
                         [](const ::testing::TestParamInfo<int>& info) {
                           const int first = info.param * sequencesPerCase;
                           return fmt::format("From{}To{}", first, first + sequencesPerCase - 1);
                         });

} // namespace
} // namespace os_key_oracle_test
} // namespace vornale::e2e
