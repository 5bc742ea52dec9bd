#include "simulator/peripherals.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
      // The key is over: its release, still to come, goes with it, so that
      // nothing stands ahead of the keys behind it.
      {"held past the limit, released later", {{5, P, 10}, {5, R, 90000}}, 70000, {}, true},
      {"held past the limit, another key's stroke behind its release",
       {{5, P, 10}, {5, R, 90000}, {6, P, 70000}, {6, R, 70100}},
       70200,
       {},
       true},
      {"held past the limit, its release behind a press of it to come",
       {{5, P, 10}, {5, P, 80000}, {5, R, 90000}},
       70000,
       {{5, P, 80000}, {5, R, 90000}},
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

// One thing done to the bus in the rows below, at `time`: a key test, a
// key code read, a keyboard reset, an event appended or a sleep.
struct KeyboardStep {
  enum Kind { Test, Read, Reset, Append, Sleep } kind;
  Word time;
  KeyEvent event = {};
};

Peripherals takeSteps(Peripherals bus, const std::vector<KeyboardStep>& steps) {
  for (const KeyboardStep& step : steps) {
    switch (step.kind) {
    case KeyboardStep::Test: (void)testKeyboard(step.time, bus); break;
    case KeyboardStep::Read: (void)readKeyboard(step.time, bus); break;
    case KeyboardStep::Reset: bus = rstkb(step.time, bus); break;
    case KeyboardStep::Append: bus = appendKeyEvent(bus, step.event); break;
    case KeyboardStep::Sleep: bus = sleepKeyboard(step.time, bus); break;
    }
  }
  return bus;
}

// The keyboard is idle once the processor's looks have gone on finding no
// key down for 678 cycles (100 ms) since the first of them: neither one
// look (a power-on's) nor two close together (the end of a wait for a
// key's release) make it so, however long the program works after them.
// A look that finds a key down and a press appended start again; a
// release appended and a reset change nothing.
TEST(KeyboardLooks, TheKeyboardIsIdleOnceLooksHaveFoundNoKeyDownFor100ms) {
  using enum KeyboardStep::Kind;
  const struct {
    const char* what;
    std::vector<KeyboardStep> steps;
    bool idle;
  } rows[] = {
      {"no look", {}, false},
      {"one look, long ago", {{Test, 18}, {Reset, 7000}}, false},
      {"two looks 677 cycles apart", {{Test, 100}, {Read, 777}}, false},
      {"two looks 678 cycles apart", {{Test, 100}, {Test, 778}}, true},
      {"by key code reads", {{Read, 100}, {Read, 500}, {Read, 778}}, true},
      {"a key found down between",
       {{Test, 100},
        {Append, 150, {5, P, 150}},
        {Read, 200},
        {Append, 210, {5, R, 210}},
        {Reset, 300},
        {Test, 300},
        {Test, 977}},
       false},
      {"a key found down between, then 678 cycles",
       {{Test, 100},
        {Append, 150, {5, P, 150}},
        {Test, 200},
        {Append, 210, {5, R, 210}},
        {Reset, 300},
        {Test, 300},
        {Test, 978}},
       true},
      {"a press appended to an idle keyboard",
       {{Test, 100}, {Test, 800}, {Append, 900, {5, P, 2000}}},
       false},
      {"a look after that press, before its time",
       {{Test, 100}, {Test, 800}, {Append, 900, {5, P, 2000}}, {Test, 1000}},
       false},
      {"a release appended to an idle keyboard",
       {{Test, 100}, {Test, 800}, {Append, 900, {6, R, 900}}, {Reset, 1000}},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(takeSteps(newPeripherals(), row.steps)._keyboardIdle, row.idle);
  }
}

// A stroke pressed on an idle keyboard (the program judged to wait for a
// key) goes down at the program's next look. One that a reset clears with
// its release before the program took it (a key code read gave it, or the
// program waited it out, looking and resetting within 67 cycles of each
// other from the look that found it) was cleared unread by work that had
// not waited for it, also where a key test found it down: it is pressed
// again, with its hold, as the program sleeps, or once the program has
// looked at the keyboard without a reset for its work (one that a look
// follows at once, or that follows a look at once, is the look's) for
// longer than the work went from the
// key's letting in to its last clear and 100 ms more (it has left that
// work and polls), and a program that goes on clearing as that work did
// never gets it again. Pressed at a sleep and cleared unread after it, it
// is lost, as the same key pressed then would be; pressed where the
// program polls and cleared unread after it, it waits again, as long as
// the program goes on as the longer work did, and it is lost once that
// work has gone on past the hold limit. A stroke that came to a keyboard
// not idle is the program's. One still on the queue as the program sleeps
// is pressed at the sleep, with its hold, its release moved with it (one
// still to come is the sender's to move). At a sleep with the display off
// (the calculator off) only the ON key's stroke is pressed again or kept,
// and a sleep ends the looks that made the keyboard idle.
TEST(KeyboardLooks, AStrokeClearedBeforeItsCodeWasReadIsPressedAgainAtTheNextWait) {
  using enum KeyboardStep::Kind;
  // The keyboard idle at 778, a stroke of 5 let in at 800, down at the
  // look at 850 and held 678 cycles from there, and the work's reset at
  // 3000 after it.
  const std::vector<KeyboardStep> clearedUnread{
      {Test, 100}, {Test, 778},  {Append, 800, {5, P, 800}}, {Append, 800, {5, R, 1478}},
      {Test, 850}, {Reset, 3000}};
  const auto with = [&](std::vector<KeyboardStep> more) {
    std::vector<KeyboardStep> steps = clearedUnread;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  // The work went 2,200 cycles from the key's letting in to its clear:
  // pressed again once the looks have gone on 2,879 cycles without a
  // reset, at 5879, down at the look at 5900, and cleared unread again at
  // 8000: the work has gone on 7,200 cycles.
  const auto twice = [&](std::vector<KeyboardStep> more) {
    std::vector<KeyboardStep> steps =
        with({{Test, 3100}, {Test, 5879}, {Test, 5900}, {Reset, 8000}});
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const struct {
    const char* what;
    std::vector<KeyboardStep> steps;
    bool displayOn;
    KeyQueue queue;
    std::optional<KeyStroke> cleared;
  } rows[] = {
      {"cleared unread", clearedUnread, true, {}, KeyStroke{5, 678, 800}},
      {"a key test found it, no code read",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 1478}},
        {Test, 900},
        {Test, 2000},
        {Reset, 3000}},
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"a key test found it, then a key code read",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 1478}},
        {Test, 900},
        {Read, 2000},
        {Reset, 3000}},
       true,
       {},
       std::nullopt},
      {"a key code read found it",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 1478}},
        {Read, 900},
        {Reset, 3000}},
       true,
       {},
       std::nullopt},
      {"pressed to a keyboard not idle",
       {{Test, 100}, {Append, 800, {5, P, 800}}, {Append, 800, {5, R, 1478}}, {Reset, 3000}},
       true,
       {},
       std::nullopt},
      {"still down at the reset",
       {{Test, 100}, {Test, 778}, {Append, 800, {5, P, 800}}, {Test, 850}, {Reset, 3000}},
       true,
       {{5, P, 850}},
       std::nullopt},
      {"held past the hold limit",
       {{Test, 100}, {Test, 778}, {Append, 800, {5, P, 800}}, {Test, 850}, {Reset, 80000}},
       true,
       {},
       std::nullopt},
      // Let in where the program waits for a key, it is not down before the
      // program looks: a reset before that look leaves it, and the look
      // finds it, held as long from there.
      {"a reset before the look that presses it",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 935}},
        {Reset, 1000}},
       true,
       {{5, P, 800}, {5, R, 935}},
       std::nullopt},
      {"a reset before the look that presses it, then the look",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 935}},
        {Reset, 1000},
        {Test, 1001}},
       true,
       {{5, P, 1001}, {5, R, 1136}},
       std::nullopt},
      // A program that waits for the key's release (resets and looks no
      // more than 67 cycles apart from the look that found it) takes it,
      // read or not; one that goes longer between two of them has not.
      {"waited out",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 900}},
        {Test, 850},
        {Reset, 870},
        {Test, 871},
        {Reset, 938},
        {Test, 939},
        {Reset, 1006},
        {Test, 1007}},
       true,
       {},
       std::nullopt},
      {"found and cleared at once with its release",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 800}},
        {Test, 850},
        {Reset, 854}},
       true,
       {},
       std::nullopt},
      {"waited out but for one gap of 68 cycles",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 900}},
        {Test, 850},
        {Reset, 870},
        {Test, 938},
        {Reset, 1006},
        {Test, 1007}},
       true,
       {},
       KeyStroke{5, 100, 800}},
      {"a look after the reset", with({{Test, 3100}}), true, {}, KeyStroke{5, 678, 800}},
      {"looks without a reset as long as the work and 100 ms",
       with({{Test, 3100}, {Test, 5878}}),
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"looks without a reset for longer: pressed again",
       with({{Test, 3100}, {Test, 5879}}),
       true,
       {{5, P, 5879}, {5, R, 6557}},
       std::nullopt},
      {"pressed again, a reset before the next look",
       with({{Test, 3100}, {Test, 5879}, {Reset, 6000}}),
       true,
       {{5, P, 5879}, {5, R, 6557}},
       std::nullopt},
      {"pressed again as the program sleeps",
       with({{Sleep, 3100}}),
       true,
       {{5, P, 3100}, {5, R, 3778}},
       std::nullopt},
      {"cleared unread again",
       twice({{Test, 8100}, {Test, 8778}}),
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"cleared unread again, looks without a reset as long as the work and 100 ms",
       twice({{Test, 8100}, {Test, 15878}}),
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"cleared unread again, looks without a reset for longer",
       twice({{Test, 8100}, {Test, 15879}}),
       true,
       {{5, P, 15879}, {5, R, 16557}},
       std::nullopt},
      // A reset that a look follows at once clears the keyboard for that
      // look: the program polls.
      {"cleared unread again, then polls clearing the keyboard before each look",
       twice({{Test, 8100},
              {Reset, 10000},
              {Test, 10001},
              {Reset, 12000},
              {Test, 12001},
              {Reset, 15879},
              {Test, 15880}}),
       true,
       {{5, P, 15880}, {5, R, 16558}},
       std::nullopt},
      {"cleared unread again, then polls clearing the keyboard after each look",
       twice({{Test, 8100},
              {Test, 10000},
              {Reset, 10001},
              {Test, 12000},
              {Reset, 12067},
              {Test, 15879}}),
       true,
       {{5, P, 15879}, {5, R, 16557}},
       std::nullopt},
      {"cleared unread again, then resets 68 cycles before each look",
       twice({{Test, 8100},
              {Reset, 10000},
              {Test, 10068},
              {Reset, 12000},
              {Test, 12068},
              {Reset, 15879},
              {Test, 15947}}),
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"pressed again where the program polls, cleared unread after it",
       twice({{Test, 8100}, {Test, 15879}, {Test, 15900}, {Reset, 17000}}),
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"pressed again where the program polls past the hold limit, cleared unread after it",
       twice({{Test, 8100}, {Test, 70000}, {Test, 70010}, {Reset, 71000}, {Sleep, 72000}}),
       true,
       {},
       std::nullopt},
      {"pressed again where the program polls, then read",
       twice({{Test, 8100},
              {Test, 15879},
              {Read, 15900},
              {Reset, 17000},
              {Test, 17100},
              {Test, 30000}}),
       true,
       {},
       std::nullopt},
      {"cleared unread again, then the program sleeps",
       twice({{Test, 8100}, {Test, 8778}, {Sleep, 9000}}),
       true,
       {{5, P, 9000}, {5, R, 9678}},
       std::nullopt},
      {"cleared unread again, looks and clears as the work did for long after",
       twice({{Test, 8100},
              {Reset, 12000},
              {Read, 12100},
              {Test, 19878},
              {Reset, 19950},
              {Test, 21000},
              {Test, 31000},
              {Reset, 31000}}),
       true,
       {},
       KeyStroke{5, 678, 800}},
      {"pressed at the sleep after two clears, cleared unread after it",
       twice({{Sleep, 9000}, {Reset, 10000}, {Test, 10100}, {Test, 10800}, {Sleep, 11000}}),
       true,
       {},
       std::nullopt},
      {"pressed at the sleep after one clear, cleared unread after it",
       with({{Sleep, 3100}, {Reset, 4000}, {Test, 4100}, {Test, 4800}, {Sleep, 5000}}),
       true,
       {},
       std::nullopt},
      {"the calculator off as it sleeps", with({{Sleep, 3100}}), false, {}, std::nullopt},
      {"the ON key, the calculator off as it sleeps",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {24, P, 800}},
        {Append, 800, {24, R, 1478}},
        {Test, 850},
        {Reset, 3000},
        {Sleep, 3100}},
       false,
       {{24, P, 3100}, {24, R, 3778}},
       std::nullopt},
      {"untaken and down as the calculator goes off",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 1478}},
        {Sleep, 900}},
       false,
       {},
       std::nullopt},
      {"untaken and down as the program sleeps",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 1478}},
        {Sleep, 900}},
       true,
       {{5, P, 900}, {5, R, 1578}},
       std::nullopt},
      // A short press released before the sleep: the wake's reset before
      // its look keeps it.
      {"untaken and released as the program sleeps",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 935}},
        {Test, 900},
        {Sleep, 972},
        {Reset, 986},
        {Test, 987}},
       true,
       {{5, P, 972}, {5, R, 1107}},
       std::nullopt},
      {"untaken as the program sleeps, its release to come",
       {{Test, 100}, {Test, 778}, {Append, 800, {5, P, 800}}, {Sleep, 900}},
       true,
       {{5, P, 900}},
       std::nullopt},
      {"taken as the program sleeps",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 1478}},
        {Read, 850},
        {Sleep, 900}},
       true,
       {{5, P, 850}, {5, R, 1528}},
       std::nullopt},
      {"ON untaken and down as the calculator goes off",
       {{Test, 100},
        {Test, 778},
        {Append, 800, {24, P, 800}},
        {Append, 800, {24, R, 1478}},
        {Sleep, 900}},
       false,
       {{24, P, 900}, {24, R, 1578}},
       std::nullopt},
      // The press at the wake is the sleep's: the program's reset before
      // its look clears a hold of 0 for good.
      {"pressed at the sleep",
       {{Test, 100},
        {Test, 778},
        {Sleep, 800},
        {Append, 800, {5, P, 800}},
        {Append, 800, {5, R, 800}},
        {Reset, 810},
        {Test, 811},
        {Test, 1500}},
       true,
       {},
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Peripherals bus = newPeripherals();
    bus._lcd._lcdOn = row.displayOn;
    bus = takeSteps(std::move(bus), row.steps);
    EXPECT_EQ(keyQueue(bus), row.queue);
    EXPECT_EQ(bus._strokeCleared, row.cleared);
  }
}

// While a stroke cleared unread waits, looks that find no key down between
// resets no further apart than the work's do not make the keyboard idle:
// no other key is let in ahead of it. The sleep presses it, and a wait for
// a key after that is judged as ever.
TEST(KeyboardLooks, NoKeyGoesAheadOfAStrokeClearedUnread) {
  using enum KeyboardStep::Kind;
  Peripherals bus = newPeripherals();
  bus._lcd._lcdOn = true;
  bus = takeSteps(std::move(bus), {{Test, 100},
                                   {Test, 778},
                                   {Append, 800, {5, P, 800}},
                                   {Append, 800, {5, R, 1478}},
                                   {Test, 850},
                                   {Reset, 3000},
                                   {Test, 3100},
                                   {Test, 3778},
                                   {Reset, 4000},
                                   {Test, 4100},
                                   {Test, 6000}});
  EXPECT_FALSE(bus._keyboardIdle);
  EXPECT_TRUE(bus._strokeCleared);
  bus = takeSteps(std::move(bus), {{Sleep, 6100}});
  EXPECT_EQ(bus._strokeCleared, std::nullopt);
  EXPECT_EQ(keyQueue(bus), (KeyQueue{{5, P, 6100}, {5, R, 6778}}));
  bus = takeSteps(std::move(bus), {{Read, 6110}, {Reset, 7000}, {Test, 7100}, {Test, 7778}});
  EXPECT_TRUE(bus._keyboardIdle);
  EXPECT_EQ(bus._strokeCleared, std::nullopt);
}

// A sleep ends the looks that made the keyboard idle, and an emptied queue
// takes the press untaken, also one yet to go down, and the stroke cleared
// with it, also one pressed again.
TEST(KeyboardLooks, ASleepAndAnEmptiedQueueEndTheLooksAndTheTrial) {
  using enum KeyboardStep::Kind;
  Peripherals bus = takeSteps(newPeripherals(), {{Test, 100}, {Test, 778}, {Sleep, 800}});
  EXPECT_FALSE(bus._keyboardIdle);
  EXPECT_EQ(bus._noKeySince, std::nullopt);
  bus = takeSteps(newPeripherals(),
                  {{Test, 100}, {Test, 778}, {Append, 800, {5, P, 800}}, {Reset, 900}});
  ASSERT_TRUE(bus._pressUntaken);
  EXPECT_TRUE(bus._pressAtLook);
  EXPECT_EQ(clearKeyQueue(bus)._pressUntaken, std::nullopt);
  EXPECT_FALSE(clearKeyQueue(bus)._pressAtLook);
  bus = takeSteps(newPeripherals(), {{Test, 100},
                                     {Test, 778},
                                     {Append, 800, {5, P, 800}},
                                     {Append, 800, {5, R, 810}},
                                     {Test, 850},
                                     {Reset, 1000}});
  ASSERT_TRUE(bus._strokeCleared);
  EXPECT_EQ(clearKeyQueue(bus)._strokeCleared, std::nullopt);
  bus = takeSteps(std::move(bus), {{Test, 1100}, {Test, 1879}, {Test, 1900}});
  ASSERT_EQ(bus._keyTrial, KeyTrial::PressedAgain);
  EXPECT_EQ(clearKeyQueue(bus)._keyTrial, KeyTrial::AsSent);
}

// The looks answer as the plain reads do.
TEST(KeyboardLooks, AnswerAsTheKeyboardReads) {
  Peripherals bus = withQueue({{5, P, 10}, {5, R, 20}});
  EXPECT_TRUE(testKeyboard(15, bus));
  EXPECT_EQ(readKeyboard(15, bus), 5);
  bus = rstkb(30, bus);
  EXPECT_FALSE(testKeyboard(30, bus));
  EXPECT_EQ(readKeyboard(30, bus), 0);
}

// Over seeded random sequences of looks, key code reads, resets, sleeps
// and strokes of two keys (short ones, ones held past the hold limit, ones
// whose release comes later), with the display on or off, the program
// reads no more strokes of a key than its sender pressed: a key that a
// read has given is never pressed again. A stroke is read when a key code
// read gives its key, the key's press gone from the queue since the last
// read of it: a press that the keyboard moves (to the look that it goes
// down at, or to the sleep) is the same stroke.
TEST(KeyboardLooks, NoKeyIsReadMoreOftenThanItWasPressed) {
  std::mt19937 random(4177);
  const auto draw = [&](int from, int to) {
    return std::uniform_int_distribution<int>(from, to)(random);
  };
  const auto text = [](const KeyEvent& event) {
    return std::to_string(event._keyCode) + (event._keyStatus == P ? "P@" : "R@") +
           std::to_string(event._keyTime);
  };
  for (int sequence = 0; sequence < 3000; ++sequence) {
    Peripherals bus = newPeripherals();
    bus._lcd._lcdOn = draw(0, 7) != 0;
    Word now = static_cast<Word>(draw(0, 800));
    // Per key: the strokes its sender pressed, the presses the program
    // read, and whether the sender holds it, its release still to come.
    int pressed[2] = {0, 0};
    int read[2] = {0, 0};
    bool goneSinceRead[2] = {true, true};
    bool held[2] = {false, false};
    std::string steps;
    const auto append = [&](const KeyEvent& event) {
      bus = appendKeyEvent(std::move(bus), event);
      steps += "A" + text(event) + " ";
    };
    for (int step = 0; step < 80; ++step) {
      now += static_cast<Word>(draw(0, 3) == 0 ? draw(300, 3000) : draw(1, 300));
      switch (draw(0, 9)) {
      case 0:
      case 1: {
        const int k = draw(0, 1);
        const std::int64_t code = 5 + k;
        if (held[k]) {
          append({code, R, now});
          held[k] = false;
          break;
        }
        append({code, P, now});
        ++pressed[k];
        held[k] = draw(0, 2) == 0;
        if (!held[k])
          append({code, R,
                  now + static_cast<Word>(draw(0, 5) == 0 ? draw(67000, 90000) : draw(0, 900))});
        break;
      }
      case 2:
      case 3:
      case 4:
        (void)testKeyboard(now, bus);
        steps += "T@" + std::to_string(now) + " ";
        break;
      case 5:
      case 6: {
        const KeyQueue& queue = keyQueue(bus);
        const auto first = std::ranges::find_if(queue, [&](const KeyEvent& event) {
          return event._keyStatus == P && event._keyTime <= now;
        });
        const std::optional<KeyEvent> press =
            first == queue.end() ? std::nullopt : std::optional(*first);
        EXPECT_EQ(readKeyboard(now, bus), press ? press->_keyCode : 0);
        steps += "C@" + std::to_string(now) + " ";
        if (press && std::exchange(goneSinceRead[press->_keyCode - 5], false))
          ++read[press->_keyCode - 5];
        break;
      }
      case 7:
      case 8:
        resetKeyboard(now, bus);
        steps += "R@" + std::to_string(now) + " ";
        break;
      default:
        bus = sleepKeyboard(now, std::move(bus));
        steps += "S@" + std::to_string(now) + " ";
        break;
      }
      for (int k = 0; k < 2; ++k) {
        ASSERT_LE(read[k], pressed[k])
            << "key " << 5 + k << " read once more than pressed: " << steps;
        if (std::ranges::none_of(keyQueue(bus), [&](const KeyEvent& event) {
              return event._keyCode == 5 + k && event._keyStatus == P;
            }))
          goneSinceRead[k] = true;
      }
    }
  }
}

} // namespace
} // namespace vornale::simulator
