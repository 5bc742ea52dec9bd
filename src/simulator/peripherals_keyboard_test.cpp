#include "simulator/peripherals.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::simulator {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr KeyStatus P = KeyStatus::KeyPressed;
constexpr KeyStatus R = KeyStatus::KeyReleased;

Peripherals withQueue(KeyQueue queue) { return keyQueue(newPeripherals(), std::move(queue)); }

struct ResetCase {
  const char* what;
  KeyQueue queue;
  Word time;
  KeyQueue after;
  // chkkb of the queue before the reset, at the same time.
  bool down;
};

TEST(Rstkb, ResetsTheKeyQueue) {
  const ResetCase cases[] = {
      {"empty", {}, 0, {}, false},
      {"a press in the future", {{5, P, 100}}, 50, {{5, P, 100}}, false},
      {"pressed and released", {{5, P, 10}, {5, R, 20}}, 30, {}, true},
      {"released in the future", {{5, P, 10}, {5, R, 20}}, 15, {{5, P, 10}, {5, R, 20}}, true},
      {"released exactly at the time", {{5, P, 10}, {5, R, 20}}, 20, {}, true},
      {"held for the hold limit", {{5, P, 10}}, 67870, {{5, P, 10}}, true},
      {"held past the hold limit", {{5, P, 10}}, 67871, {}, true},
      {"held past the limit, released later",
       {{5, P, 10}, {5, R, 90000}},
       70000,
       {{5, R, 90000}},
       true},
      {"the late release alone, at its time", {{5, R, 90000}}, 90000, {}, false},
      {"held and released past the limit", {{5, P, 10}, {5, R, 90000}}, 90000, {}, true},
      {"repeated presses merge", {{5, P, 10}, {5, P, 20}}, 30, {{5, P, 20}}, true},
      {"the limit counts from the first press", {{5, P, 10}, {5, P, 60000}}, 67871, {}, true},
      {"one release ends every press by the time",
       {{5, P, 1}, {5, R, 2}, {5, P, 3}, {5, R, 4}},
       3,
       {{5, R, 4}},
       true},
      {"both strokes over", {{5, P, 1}, {5, R, 2}, {5, P, 3}, {5, R, 4}}, 4, {}, true},
      {"a key still down after another's stroke",
       {{5, P, 1}, {6, P, 2}, {6, R, 3}},
       5,
       {{5, P, 1}},
       true},
      {"two keys pressed and released", {{5, P, 1}, {6, P, 2}, {5, R, 3}, {6, R, 4}}, 5, {}, true},
      {"a release of another key skipped, then discarded",
       {{5, P, 1}, {6, R, 2}, {5, R, 3}},
       5,
       {},
       true},
      {"a release before its time", {{6, R, 2}}, 1, {{6, R, 2}}, false},
      {"a release at its time", {{6, R, 2}}, 2, {}, false},
      {"a release behind a future press",
       {{5, P, 1}, {7, P, 100}, {5, R, 3}},
       5,
       {{7, P, 100}},
       true},
  };
  for (const ResetCase& c : cases) {
    const Peripherals bus = withQueue(c.queue);
    EXPECT_EQ(keyQueue(rstkb(c.time, bus)), c.after) << c.what;
    EXPECT_EQ(chkkb(c.time, bus), c.down) << c.what;
  }
}

TEST(Rstkb, LeavesTheOtherFieldsAlone) {
  Peripherals bus = active(withQueue({{5, P, 1}, {5, R, 2}}), lcdSelect);
  bus._lcd._annunciators = 0x5A5;
  bus._phineas._status = statusMask(StatusBit::DTZB);
  const Peripherals after = rstkb(10, bus);
  EXPECT_THAT(keyQueue(after), IsEmpty());
  EXPECT_EQ(lcd(after), lcd(bus));
  EXPECT_EQ(active(after), lcdSelect);
  EXPECT_EQ(phineas(after)._status, statusMask(StatusBit::DTZB));
  EXPECT_EQ(after._devices, bus._devices);
}

TEST(Rstkb, ResetsAFullQueue) {
  KeyQueue presses;
  KeyQueue releases;
  for (Word time = 0; time < keyQueueLimit; ++time) {
    presses.push_back({7, P, time});
    releases.push_back({static_cast<std::int64_t>(time), R, time});
  }
  EXPECT_THAT(keyQueue(rstkb(1000, withQueue(presses))), ElementsAre(KeyEvent{7, P, 255}));
  EXPECT_THAT(keyQueue(rstkb(1000, withQueue(releases))), IsEmpty());
}

TEST(OnKeyPressed, GivesTheCodesDownWithRepeats) {
  EXPECT_EQ(onKeyPressed(5, withQueue({{24, P, 1}, {24, P, 2}})),
            (std::pair{true, std::vector<std::int64_t>{24, 24}}));
  EXPECT_EQ(onKeyPressed(5, withQueue({{3, P, 1}})),
            (std::pair{false, std::vector<std::int64_t>{3}}));
  EXPECT_EQ(onKeyPressed(5, withQueue({})), (std::pair{false, std::vector<std::int64_t>{}}));
  EXPECT_EQ(onKeyPressed(0, withQueue({{24, P, 1}})),
            (std::pair{false, std::vector<std::int64_t>{}}));
}

// The processor's looks at the keyboard note one that finds no key down
// (the program is ready for a key) until the next press is appended; a
// look that finds a key, a release and a reset change nothing of it.
TEST(KeyboardLooks, NoteALookThatFindsNoKeyDownUntilTheNextPress) {
  Peripherals bus = withQueue({{5, P, 10}, {5, R, 20}});
  EXPECT_TRUE(testKeyboard(15, bus));
  EXPECT_EQ(readKeyboard(15, bus), 5);
  EXPECT_FALSE(bus._noKeyFound);
  bus = rstkb(30, bus);
  EXPECT_FALSE(bus._noKeyFound);
  EXPECT_FALSE(testKeyboard(30, bus));
  EXPECT_TRUE(bus._noKeyFound);
  bus = appendKeyEvent(bus, {6, R, 31});
  EXPECT_TRUE(bus._noKeyFound);
  bus = appendKeyEvent(bus, {6, P, 32});
  EXPECT_FALSE(bus._noKeyFound);
  bus = rstkb(40, clearKeyQueue(bus));
  EXPECT_EQ(readKeyboard(40, bus), 0);
  EXPECT_TRUE(bus._noKeyFound);
}

} // namespace
} // namespace vornale::simulator
