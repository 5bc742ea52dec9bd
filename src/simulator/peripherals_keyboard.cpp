// The keyboard: what the CPU sees of the bus's key queue, and the reset
// that cleans it up. A key counts as down from its press until a reset
// removes the press; a release on its own changes nothing the CPU sees.

#include "simulator/peripherals.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace vornale::simulator {

namespace {

// Ten seconds: the longest a press without a release by the reset's time
// stays in the queue.
constexpr Word holdLimit = 10 * cyclesPerSecond;

bool pressedBy(Word time, const KeyEvent& event) {
  return event._keyStatus == KeyStatus::KeyPressed && event._keyTime <= time;
}

bool releaseOf(std::int64_t code, const KeyEvent& event) {
  return event._keyStatus == KeyStatus::KeyReleased && event._keyCode == code;
}

// Whether the event releases a key whose last transition on the queue is
// its press: past the limit it still goes, so that no key stays down.
bool releasesQueuedPress(const KeyQueue& queue, const KeyEvent& event) {
  if (event._keyStatus != KeyStatus::KeyReleased)
    return false;
  const auto last = std::ranges::find_if(queue.rbegin(), queue.rend(), [&](const KeyEvent& e) {
    return e._keyCode == event._keyCode;
  });
  return last != queue.rend() && last->_keyStatus == KeyStatus::KeyPressed;
}

// The queue after a reset at `time`. Each step looks at the first event not
// yet consumed; consuming marks events as gone instead of rebuilding the
// rest of the queue, so a long queue costs no stack and no copies.
KeyQueue resetQueue(Word time, const KeyQueue& queue) {
  KeyQueue result;
  std::vector<bool> gone(queue.size(), false);
  for (std::size_t first = 0; first < queue.size(); ++first) {
    if (gone[first])
      continue;
    const KeyEvent& event = queue[first];
    if (event._keyTime > time) {
      // Nothing at or behind an event in the future is looked at.
      for (std::size_t rest = first; rest < queue.size(); ++rest)
        if (!gone[rest])
          result.push_back(queue[rest]);
      break;
    }
    if (event._keyStatus == KeyStatus::KeyReleased)
      continue;
    // Later presses of the same key by `time` merge into this one; the
    // first release of the key that is not one of them ends them all.
    const KeyEvent* lastRepeat = nullptr;
    std::optional<std::size_t> release;
    // Whether a press of the key after `time` comes before that release,
    // which is then that press's.
    bool pressedLaterFirst = false;
    for (std::size_t later = first + 1; later < queue.size(); ++later) {
      if (gone[later])
        continue;
      const KeyEvent& other = queue[later];
      if (other._keyCode == event._keyCode && pressedBy(time, other)) {
        lastRepeat = &other;
        gone[later] = true;
      } else if (!release && releaseOf(event._keyCode, other)) {
        release = later;
      } else if (!release && other._keyCode == event._keyCode) {
        pressedLaterFirst = true;
      }
    }
    if (release && queue[*release]._keyTime <= time) {
      gone[*release] = true;
      continue;
    }
    // The hold limit counts from the press reached first, in unsigned
    // 64-bit arithmetic.
    if (event._keyTime + holdLimit >= time)
      result.push_back(lastRepeat ? *lastRepeat : event);
    else if (release && !pressedLaterFirst)
      // The key is over, and its release, still to come, with it: left on
      // the queue it would lie ahead of every later key, and a sleep would
      // find a key waiting, until its time.
      gone[*release] = true;
  }
  return result;
}

} // namespace

KeyQueue keysPressed(Word time, const Peripherals& bus) {
  KeyQueue pressed;
  std::ranges::copy_if(keyQueue(bus), std::back_inserter(pressed),
                       [time](const KeyEvent& event) { return pressedBy(time, event); });
  return pressed;
}

std::vector<std::int64_t> keys(Word time, const Peripherals& bus) {
  std::vector<std::int64_t> codes;
  for (const KeyEvent& event : keyQueue(bus))
    if (pressedBy(time, event))
      codes.push_back(event._keyCode);
  return codes;
}

std::int64_t key(Word time, const Peripherals& bus) {
  const KeyQueue& queue = keyQueue(bus);
  const auto first =
      std::ranges::find_if(queue, [time](const KeyEvent& event) { return pressedBy(time, event); });
  return first == queue.end() ? 0 : first->_keyCode;
}

Peripherals clearKeyQueue(Peripherals bus) {
  if (!keyQueue(bus).empty())
    bus._keyQueue = std::make_shared<const KeyQueue>();
  bus._pressUntaken.reset();
  bus._pressAtLook = false;
  bus._pressWatched = false;
  bus._strokeCleared.reset();
  bus._keyTrial = KeyTrial::AsSent;
  bus._resetUncounted = false;
  return bus;
}

Peripherals appendKeyEvent(Peripherals bus, const KeyEvent& event) {
  appendKeyEventInPlace(bus, event);
  return bus;
}

void appendKeyEventInPlace(Peripherals& bus, const KeyEvent& event) {
  if (keyQueue(bus).size() >= keyQueueLimit && !releasesQueuedPress(keyQueue(bus), event))
    return;
  KeyQueue queue = keyQueue(bus);
  queue.push_back(event);
  if (event._keyStatus == KeyStatus::KeyPressed) {
    bus._pressUntaken = bus._keyboardIdle ? std::optional(event) : std::nullopt;
    bus._pressAtLook = bus._keyboardIdle;
    bus._pressWatched = false;
    if (bus._keyboardIdle)
      bus._trialCycle = event._keyTime;
    bus._keyTrial = KeyTrial::AsSent;
    bus._noKeySince.reset();
    bus._keyboardIdle = false;
  }
  bus._keyQueue = std::make_shared<const KeyQueue>(std::move(queue));
}

bool chkkb(Word time, const Peripherals& bus) {
  return std::ranges::any_of(keyQueue(bus),
                             [time](const KeyEvent& event) { return pressedBy(time, event); });
}

namespace {

// When a stroke cleared unread is pressed again: at a look that finds the
// program waiting for a key again, or as it sleeps.
enum class PressedAgainAt : std::uint8_t { IdleLook, Sleep };

// The stroke cleared unread pressed again at `time`, with its own hold.
// Pressed by a look, it stays untaken and goes down at the next look.
// Pressed at the sleep, it is the same key pressed then and on trial no
// longer: cleared again, it is lost, as such a key is that the program
// clears before it reads its code.
Peripherals pressAgain(Word time, Peripherals bus, PressedAgainAt at) {
  const KeyStroke stroke = *bus._strokeCleared;
  bus._strokeCleared.reset();
  bus._resetUncounted = false;
  appendKeyEventInPlace(bus, KeyEvent{stroke.code, KeyStatus::KeyPressed, time});
  appendKeyEventInPlace(bus, KeyEvent{stroke.code, KeyStatus::KeyReleased, time + stroke.hold});
  if (at == PressedAgainAt::Sleep) {
    bus._pressUntaken.reset();
    bus._pressAtLook = false;
  } else if (bus._pressUntaken) {
    bus._keyTrial = KeyTrial::PressedAgain;
    bus._trialCycle = stroke.letIn;
  }
  return bus;
}

// A look while a stroke cleared unread waits: a reset before it was a
// clear of the program's work unless the look follows it at once (a
// program that polls the keyboard may clear it before each look, and a
// key pressed for that look goes down at it, after the reset).
void noteLookWhileStrokeWaits(Word time, Peripherals& bus) {
  if (bus._resetUncounted && time >= bus._lastKeyboardUse &&
      time - bus._lastKeyboardUse > keyWatchGap)
    bus._trialCycle = bus._lastKeyboardUse;
  bus._resetUncounted = false;
  bus._lastUseLook = true;
  bus._lastKeyboardUse = time;
}

// Whether a stroke cleared unread keeps the keyboard from being judged
// idle at `time`, so that no key is let in ahead of it: it does until the
// program has gone on without a clear of the keyboard for its work for
// longer than that work went from the stroke's first letting in to its
// last clear, and `keyboardIdleSpan` more. A work that clears the keyboard
// again and again as it did never gets that far; a program that polls the
// keyboard, or runs its lines, and looks at the keyboard without clearing
// it, or clears it only for its looks, does.
bool keptForTheProgram(Word time, const Peripherals& bus) {
  if (!bus._strokeCleared)
    return false;
  const Word work = bus._trialCycle >= bus._strokeCleared->letIn
                        ? bus._trialCycle - bus._strokeCleared->letIn
                        : 0;
  return time < bus._trialCycle || time - bus._trialCycle <= work + keyboardIdleSpan;
}

// A look at the keyboard or a reset of it at `time` while the press
// untaken is down: the program goes on watching it while it uses the
// keyboard within `keyWatchGap` of its last use.
void watchPress(Word time, Peripherals& bus) {
  bus._pressWatched = bus._pressWatched && time >= bus._lastKeyboardUse &&
                      time - bus._lastKeyboardUse <= keyWatchGap;
  bus._lastKeyboardUse = time;
}

// A look at the keyboard at `time` that found a key down or none, but for
// one at an idle keyboard that found none. Finding the press
// untaken does not take it: the operating system's work looks at the
// keyboard, cuts itself short at a key found, and clears the keyboard
// before its key entry reads a code.
void noteLook(Word time, bool found, Peripherals& bus) {
  if (bus._pressUntaken)
    watchPress(time, bus);
  if (bus._strokeCleared)
    noteLookWhileStrokeWaits(time, bus);
  if (found) {
    bus._noKeySince.reset();
    bus._keyboardIdle = false;
  } else if (!bus._noKeySince) {
    bus._noKeySince = time;
  } else if (time >= *bus._noKeySince && time - *bus._noKeySince >= keyboardIdleSpan &&
             !keptForTheProgram(time, bus)) {
    bus._keyboardIdle = true;
    if (bus._strokeCleared)
      bus = pressAgain(time, std::move(bus), PressedAgainAt::IdleLook);
  }
}

// The release of `press` in the queue (the first release of its key after
// it), or the queue's end.
KeyQueue::const_iterator releaseAfter(const KeyQueue& queue, KeyQueue::const_iterator press) {
  if (press == queue.end())
    return press;
  return std::find_if(std::next(press), queue.end(),
                      [&](const KeyEvent& event) { return releaseOf(press->_keyCode, event); });
}

// The queue without `press` and its release.
KeyQueue withoutStroke(const KeyQueue& queue, const KeyEvent& press) {
  KeyQueue kept = queue;
  const auto at = std::ranges::find(std::as_const(kept), press);
  if (at == kept.cend())
    return kept;
  // The release lies behind the press: erased first, it leaves `at` as it is.
  if (const auto release = releaseAfter(kept, at); release != kept.cend())
    kept.erase(release);
  kept.erase(at);
  return kept;
}

// What a reset at `time` that left `after` of `before` did to the press
// untaken: still down, it stays untaken; removed with its release, it was
// taken where the program waited it out; otherwise it was cleared unread,
// which a program that had taken it would not have done, and its stroke
// waits for the program (the work's clear the last), unless it was pressed
// again already and the work has gone on for longer than the hold limit
// since its key was first let in: then it is lost. Removed past the hold
// limit, it is over.
void judgeUntakenPress(Word time, const KeyQueue& before, const KeyQueue& after, Peripherals& bus) {
  const KeyEvent press = *bus._pressUntaken;
  const bool down = std::ranges::any_of(after, [&](const KeyEvent& event) {
    return event._keyStatus == KeyStatus::KeyPressed && event._keyCode == press._keyCode;
  });
  if (down)
    return;
  const Word letIn = bus._trialCycle;
  const bool lastTrial =
      bus._keyTrial == KeyTrial::PressedAgain && time >= letIn && time - letIn > holdLimit;
  const bool waitedOut = bus._pressWatched;
  bus._pressUntaken.reset();
  bus._pressWatched = false;
  bus._keyTrial = KeyTrial::AsSent;
  const auto release = releaseAfter(before, std::ranges::find(before, press));
  if (release == before.end() || release->_keyTime > time || waitedOut || lastTrial)
    return;
  const Word hold = release->_keyTime >= press._keyTime ? release->_keyTime - press._keyTime : 0;
  bus._strokeCleared = KeyStroke{
      static_cast<std::int32_t>(press._keyCode),
      static_cast<std::uint32_t>(std::min<Word>(hold, std::numeric_limits<std::uint32_t>::max())),
      letIn};
  bus._trialCycle = time;
  bus._resetUncounted = false;
  bus._lastUseLook = false;
  bus._lastKeyboardUse = time;
}

// The press untaken pressed at `time` instead, if it came earlier: it and
// its release, if that has come, move by as much, so that the key is held
// as long from then on. Whether the press is on the queue.
bool movePressUntaken(Word time, Peripherals& bus) {
  const auto at = std::ranges::find(keyQueue(bus), *bus._pressUntaken);
  if (at == keyQueue(bus).end())
    return false;
  if (at->_keyTime >= time)
    return true;
  KeyQueue queue = keyQueue(bus);
  const auto press = queue.begin() + (at - keyQueue(bus).begin());
  const Word by = time - press->_keyTime;
  press->_keyTime = time;
  if (const auto release = releaseAfter(queue, press); release != queue.cend())
    queue[static_cast<std::size_t>(release - queue.cbegin())]._keyTime += by;
  bus._pressUntaken = *press;
  bus._keyQueue = std::make_shared<const KeyQueue>(std::move(queue));
  return true;
}

// The press untaken that waits for a look, down at the look at `time`,
// which finds it: from there the program may watch it. One stamped later
// goes down at a look at or after its time; one that its sender took off
// the queue meanwhile is gone.
void pressAtLook(Word time, Peripherals& bus) {
  if (bus._pressUntaken && bus._pressUntaken->_keyTime > time)
    return;
  bus._pressAtLook = false;
  if (!bus._pressUntaken)
    return;
  if (!movePressUntaken(time, bus)) {
    bus._pressUntaken.reset();
    bus._keyTrial = KeyTrial::AsSent;
    return;
  }
  bus._pressWatched = true;
  bus._lastKeyboardUse = time;
}

} // namespace

// A look at an idle keyboard that finds no key down changes nothing (the
// keyboard then holds no press untaken and no stroke cleared waits): a
// program that polls the keyboard makes it all the time.
bool testKeyboard(Word time, Peripherals& bus) {
  if (bus._pressAtLook)
    pressAtLook(time, bus);
  const bool down = chkkb(time, bus);
  if (down || !bus._keyboardIdle)
    noteLook(time, down, bus);
  return down;
}

std::int64_t readKeyboard(Word time, Peripherals& bus) {
  if (bus._pressAtLook)
    pressAtLook(time, bus);
  const std::int64_t code = key(time, bus);
  if (code != 0 || !bus._keyboardIdle)
    noteLook(time, code != 0, bus);
  if (code != 0 && bus._pressUntaken && bus._pressUntaken->_keyCode == code) {
    bus._pressUntaken.reset();
    bus._pressWatched = false;
    bus._keyTrial = KeyTrial::AsSent;
  }
  return code;
}

std::pair<bool, std::vector<std::int64_t>> onKeyPressed(Word time, const Peripherals& bus) {
  std::vector<std::int64_t> codes = keys(time, bus);
  const bool on = std::ranges::find(codes, keyOn) != codes.end();
  return {on, std::move(codes)};
}

Peripherals rstkb(Word time, Peripherals bus) {
  resetKeyboard(time, bus);
  return bus;
}

void resetKeyQueue(Word time, Peripherals& bus) {
  if (bus._pressAtLook) {
    // The press yet to go down is not on the keyboard: it and its release
    // stay as they are, behind what the reset leaves.
    const KeyQueue& before = keyQueue(bus);
    const auto press = std::ranges::find(before, *bus._pressUntaken);
    if (press != before.end()) {
      const auto release = releaseAfter(before, press);
      KeyQueue queue = resetQueue(time, withoutStroke(before, *press));
      queue.push_back(*press);
      if (release != before.end())
        queue.push_back(*release);
      if (queue != before)
        bus._keyQueue = std::make_shared<const KeyQueue>(std::move(queue));
      return;
    }
  }
  if (bus._pressUntaken)
    watchPress(time, bus);
  KeyQueue queue = resetQueue(time, keyQueue(bus));
  if (bus._pressUntaken)
    judgeUntakenPress(time, keyQueue(bus), queue, bus);
  if (queue != keyQueue(bus))
    bus._keyQueue = std::make_shared<const KeyQueue>(std::move(queue));
}

void noteResetWhileStrokeWaits(Word time, Peripherals& bus) {
  // A reset behind a reset: the first cleared the keyboard for the work.
  if (bus._resetUncounted)
    bus._trialCycle = bus._lastKeyboardUse;
  // One at once behind a look clears the keyboard after that look, as a
  // program that polls may; any other is told by what follows it.
  bus._resetUncounted =
      !bus._lastUseLook || time < bus._lastKeyboardUse || time - bus._lastKeyboardUse > keyWatchGap;
  bus._lastUseLook = false;
  bus._lastKeyboardUse = time;
}

Peripherals sleepKeyboard(Word time, Peripherals bus) {
  bus._noKeySince.reset();
  bus._keyboardIdle = false;
  bus._pressAtLook = false;
  bus._pressWatched = false;
  bus._resetUncounted = false;
  if (!bus._lcd._lcdOn) {
    if (bus._pressUntaken && bus._pressUntaken->_keyCode != keyOn) {
      KeyQueue queue = withoutStroke(keyQueue(bus), *bus._pressUntaken);
      bus = keyQueue(std::move(bus), std::move(queue));
      bus._pressUntaken.reset();
    }
    if (bus._strokeCleared && bus._strokeCleared->code != keyOn)
      bus._strokeCleared.reset();
  }
  if (bus._pressUntaken)
    (void)movePressUntaken(time, bus);
  bus._pressUntaken.reset();
  bus._keyTrial = KeyTrial::AsSent;
  if (bus._strokeCleared)
    bus = pressAgain(time, std::move(bus), PressedAgainAt::Sleep);
  return bus;
}

} // namespace vornale::simulator
