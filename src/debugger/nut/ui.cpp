#include "debugger/nut/ui.hpp"

#include "debugger/transaction.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vornale::debugger::target::nut {

using simulator::KeyEvent;
using simulator::KeyStatus;
using simulator::LCD;

UI newUI(LCD lcd) {
  return UI{0, 0, false, noFrontEndLink, std::move(lcd), nullptr, {}, {}, {}, false, false};
}

namespace {

// Takes the keys of the front end `link` (see Key events below).
void dropKeysOf(UI& ui, CPUStateCell& cpuCell, std::uint64_t link);

} // namespace

void addConnection(const Notify& notify, UICell& uiCell, CPUStateCell& cpuCell,
                   std::shared_ptr<FrontEndLink> link) {
  const LCD current = cpuCell.with([](const NutState& state) { return state._pers._lcd; });
  std::shared_ptr<FrontEndLink> previous;
  bool gone = false;
  // The new front end is shown the present display at once, with the UI
  // cell held as the updater's pushes are, so that no older state can
  // overtake it.
  uiCell.modify([&](const UI& ui) {
    previous = ui._connection;
    UI next = ui;
    next._connection = link;
    if (previous)
      dropKeysOf(next, cpuCell, previous->identity());
    try {
      link->push(lcdUpdateMessage(current));
    } catch (const FrontEndGone&) {
      gone = true;
    }
    return next;
  });
  if (previous) {
    previous->close(closeSwitchingCode, closeSwitchingReason);
    notify(kernel::interaction::Reconnect{reconnectText});
  }
  if (gone)
    addConnection(notify, uiCell, cpuCell, ConnectionEnded{link->identity()});
}

void addConnection(const Notify&, UICell& uiCell, CPUStateCell& cpuCell, ConnectionEnded ended) {
  std::shared_ptr<FrontEndLink> previous;
  uiCell.modify([&](const UI& ui) {
    UI next = ui;
    // Also a replaced link's: keys it sent after its replacement go too.
    dropKeysOf(next, cpuCell, ended.link);
    if (ui._connection && ui._connection->identity() == ended.link) {
      previous = ui._connection;
      next._connection = nullptr;
    }
    return next;
  });
  if (previous)
    previous->close(closeSwitchingCode, closeSwitchingReason);
}

std::string lcdUpdateMessage(const LCD& lcd) {
  const nlohmann::json message = {
      {"jsonrpc", "2.0"},
      {"method", "lcd-update"},
      {"params", {{"lcd", simulator::lcdUI(lcd)}, {"ann", simulator::annunciatorUI(lcd)}}}};
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------
// Updater

// The newest state posted and not yet taken: one slot, so that a display
// that changes on every slice never piles up states for a slow front end.
struct UIUpdater::Pending {
  TVar<std::optional<LCD>> newest{std::nullopt};
  TVar<bool> stopping{false};
};

namespace {

// The next state to send; nothing once the updater is to stop.
std::optional<LCD> takeNewest(UIUpdater::Pending& pending) {
  return atomically([&](Transaction& tx) -> std::optional<LCD> {
    if (pending.stopping.read(tx))
      return std::nullopt;
    std::optional<LCD> newest = pending.newest.read(tx);
    if (!newest)
      retry(tx);
    pending.newest.write(tx, std::nullopt);
    return newest;
  });
}

// What was last sent, and on which link.
struct LastSent {
  std::uint64_t link = 0;
  LCD lcd;
};

void runUpdater(UIUpdater::Pending& pending, const Notify& notify, UICell& uiCell,
                CPUStateCell& cpuCell) {
  std::optional<LastSent> lastSent;
  while (std::optional<LCD> lcd = takeNewest(pending)) {
    std::optional<std::uint64_t> gone;
    // Sent with the UI cell held, so that nothing reaches a front end after
    // it has been replaced; the link's push limit bounds the wait.
    uiCell.with([&](const UI& ui) {
      if (!ui._connection)
        return;
      const std::uint64_t link = ui._connection->identity();
      if (lastSent && lastSent->link == link && lastSent->lcd == *lcd)
        return;
      try {
        ui._connection->push(lcdUpdateMessage(*lcd));
        lastSent = LastSent{link, *lcd};
      } catch (const FrontEndGone&) {
        gone = link;
      }
    });
    if (gone)
      addConnection(notify, uiCell, cpuCell, ConnectionEnded{*gone});
  }
}

} // namespace

UIUpdater::UIUpdater(Notify notify, std::shared_ptr<UICell> uiCell,
                     std::shared_ptr<CPUStateCell> cpuCell)
    : pending_(std::make_shared<Pending>()),
      thread_([pending = pending_, notify = std::move(notify), uiCell = std::move(uiCell),
               cpuCell = std::move(cpuCell)] {
        try {
          runUpdater(*pending, notify, *uiCell, *cpuCell);
        } catch (...) {
          // Any failure other than a lost front end ends the updater; the
          // simulator goes on without display updates.
        }
      }) {}

UIUpdater::~UIUpdater() {
  atomically([&](Transaction& tx) { pending_->stopping.write(tx, true); });
}

std::function<void(const LCD&)> UIUpdater::post() const {
  return [pending = pending_](const LCD& lcd) {
    atomically([&](Transaction& tx) { pending->newest.write(tx, lcd); });
  };
}

std::unique_ptr<UIUpdater> uiUpdater(Notify notify, std::shared_ptr<UICell> uiCell,
                                     std::shared_ptr<CPUStateCell> cpuCell) {
  return std::make_unique<UIUpdater>(std::move(notify), std::move(uiCell), std::move(cpuCell));
}

// ---------------------------------------------------------------------------
// Key events

namespace {

// Whether the last transition of the key among `events` is a press: its
// release is still to come.
template <class Event>
bool pressedLast(const std::vector<Event>& events, std::int64_t code, std::int64_t Event::*codeOf,
                 KeyStatus Event::*statusOf) {
  for (auto event = events.rbegin(); event != events.rend(); ++event)
    if ((*event).*codeOf == code)
      return (*event).*statusOf == KeyStatus::KeyPressed;
  return false;
}

// The key's last transition on the queue, if any.
const KeyEvent* lastOnQueue(const simulator::KeyQueue& queue, std::int64_t code) {
  const auto last = std::find_if(queue.rbegin(), queue.rend(),
                                 [&](const KeyEvent& event) { return event._keyCode == code; });
  return last != queue.rend() ? &*last : nullptr;
}

// The press of the key on the queue that a release has still to end: the
// key's last transition there, when that is a press.
const KeyEvent* pressOnQueue(const simulator::KeyQueue& queue, std::int64_t code) {
  const KeyEvent* last = lastOnQueue(queue, code);
  return last && last->_keyStatus == KeyStatus::KeyPressed ? last : nullptr;
}

bool pressedOnQueue(const simulator::KeyQueue& queue, std::int64_t code) {
  return pressOnQueue(queue, code) != nullptr;
}

// Whether `last`, the key's last transition on the queue, is a release
// that lies ahead of the processor at `cycles` behind a press of the key.
bool releasedAhead(const simulator::KeyQueue& queue, const KeyEvent& last, std::uint64_t cycles) {
  if (last._keyStatus != KeyStatus::KeyReleased || last._keyTime <= cycles)
    return false;
  return std::any_of(queue.data(), &last, [&](const KeyEvent& event) {
    return event._keyCode == last._keyCode && event._keyStatus == KeyStatus::KeyPressed;
  });
}

// The release of the key on the queue that lies ahead of the processor
// at `cycles` behind its press: the key's last transition there, when that
// is a release still to come.
const KeyEvent* releaseAheadOnQueue(const simulator::KeyQueue& queue, std::int64_t code,
                                    std::uint64_t cycles) {
  const KeyEvent* last = lastOnQueue(queue, code);
  return last && releasedAhead(queue, *last, cycles) ? last : nullptr;
}

// What a key event needs of the CPU state, read in one short hold: also
// whether the key `code` (0: none) is pressed on the queue, or released
// there ahead of the processor.
struct CpuView {
  CpuMode mode = CpuMode::Off;
  std::uint64_t cycles = 0;
  bool on = false;
  bool pressed = false;
  bool releaseAhead = false;
};

CpuView viewCpu(CPUStateCell& cpuCell, std::int64_t code = 0) {
  return cpuCell.with([&](const NutState& state) {
    const simulator::KeyQueue& queue = simulator::keyQueue(state._pers);
    const KeyEvent* last = lastOnQueue(queue, code);
    return CpuView{state._cpuMode, state._cycles,
                   state._pers._lcd._lcdOn || state._cpuMode != CpuMode::Off,
                   last && last->_keyStatus == KeyStatus::KeyPressed,
                   last && releasedAhead(queue, *last, state._cycles)};
  });
}

// The time a transition comes, in milliseconds.
std::uint64_t arrivalNow(const KeyControl& control) {
  if (control.now)
    return control.now();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The cycles of `ms` milliseconds.
std::uint64_t cyclesOf(std::uint64_t ms) { return (ms * cyclesPerSecond) / 1000; }

// How an event's cycle count is found: as for any event of the front end,
// or on from the last event, for a press queued behind it.
enum class EventTiming : std::uint8_t { Stamped, BehindLast };

// The cycle count of an event of `sender`. A press of an off calculator
// ties the front end's clock to the CPU's, unless it is queued behind the
// last event; so do the first event of a UI whose clocks are not tied yet,
// one of a sender other than the last event's, whose clock may count from
// anywhere, and one stamped before the last, whose extrapolation would lie
// far in the future and block the key queue behind it.
std::uint64_t eventCycle(const UI& ui, const CpuView& cpu, KeyStatus status,
                         std::uint64_t timestamp, EventTiming timing, std::uint64_t sender) {
  const bool stamped = timing == EventTiming::Stamped;
  const bool tiedByPress = cpu.mode == CpuMode::Off && status == KeyStatus::KeyPressed && stamped;
  if (tiedByPress || !ui._keyClockTied || (stamped && sender != ui._keyClockSender) ||
      timestamp < ui._lastKeyTime)
    return cpu.cycles;
  return ui._lastKeyCycle + cyclesOf(timestamp - ui._lastKeyTime);
}

bool pressWaits(const UI& ui, std::int64_t code) {
  return pressedLast(ui._heldKeys, code, &HeldKey::code, &HeldKey::status);
}

// The press of the key that went to the key queue and is not yet released,
// if there is one.
std::vector<QueuedPress>::iterator queuedPressOf(UI& ui, std::int64_t code) {
  return std::ranges::find(ui._queuedPresses, code, &QueuedPress::code);
}

// Whether the key is held down: its press went to the key queue and its
// release has not come or lies ahead of the processor, also where the hold
// limit has taken the press off the queue.
bool heldDown(UI& ui, std::int64_t code) {
  return queuedPressOf(ui, code) != ui._queuedPresses.end();
}

// Whether the holders of the key that is down are listed (`_keyHolders`).
bool holdersListed(const UI& ui, std::int64_t code) {
  return std::ranges::find(ui._keyHolders, code, &KeyHolder::code) != ui._keyHolders.end();
}

// How long a stroke whose press and release wait together is held, in ms:
// as long as the two were apart on its sender's clock (one sender sent
// both; stamps of two senders count on two clocks) or on arrival,
// whichever is longer.
std::uint64_t strokeHold(const HeldKey& press, const HeldKey& release) {
  const auto apart = [](std::uint64_t from, std::uint64_t to) {
    return to >= from ? to - from : 0;
  };
  const std::uint64_t stamped =
      release.link == press.link ? apart(press.timestamp, release.timestamp) : 0;
  return std::max(stamped, apart(press.arrival, release.arrival));
}

// Whether the key's stroke waits whole, its release sent ahead of its
// time, and another sender than `sender` presses it while its own still
// holds it (at `now`, ms on the arrivals' clock, from its press's arrival
// for as long as the stroke is held), or holds it since.
bool waitsHeld(const UI& ui, std::int64_t code, std::uint64_t sender, std::uint64_t now) {
  if (ui._heldKeys.empty())
    return false;
  const auto release = std::ranges::find_if(ui._heldKeys.rbegin(), ui._heldKeys.rend(),
                                            [&](const HeldKey& key) { return key.code == code; });
  if (release == ui._heldKeys.rend() || release->status != KeyStatus::KeyReleased)
    return false;
  const auto press = std::find_if(std::next(release), ui._heldKeys.rend(), [&](const HeldKey& key) {
    return key.code == code && key.status == KeyStatus::KeyPressed;
  });
  if (press == ui._heldKeys.rend())
    return false;
  // Another sender holds it too.
  if (holdersListed(ui, code))
    return true;
  return press->link != sender && press->arrival + strokeHold(*press, *release) > now;
}

// Whether the key's press on the queue has its release there ahead of the
// processor (`CpuView::releaseAhead`) and another sender than `sender`
// presses it meanwhile: its own sender still holds it.
bool heldUntilItsRelease(UI& ui, std::int64_t code, std::uint64_t sender, bool releaseAhead) {
  if (!releaseAhead)
    return false;
  const auto press = queuedPressOf(ui, code);
  return press != ui._queuedPresses.end() && press->releaseQueued && press->link != sender;
}

// The sender of the press of the key that is down (on the queue, or
// waiting); none where no press of it notes one.
std::optional<std::uint64_t> pressSender(UI& ui, std::int64_t code) {
  if (const auto press = queuedPressOf(ui, code); press != ui._queuedPresses.end())
    return press->link;
  // A stroke that waits whole is down while its release lies ahead.
  bool released = false;
  for (auto key = ui._heldKeys.rbegin(); key != ui._heldKeys.rend(); ++key) {
    if (key->code != code)
      continue;
    if (key->status == KeyStatus::KeyPressed)
      return key->link;
    if (released)
      return std::nullopt;
    released = true;
  }
  return std::nullopt;
}

// Notes that `sender` holds the key that is down too.
void holdToo(UI& ui, std::int64_t code, std::uint64_t sender) {
  if (holdersListed(ui, code)) {
    if (std::ranges::find(ui._keyHolders, KeyHolder{code, sender}) == ui._keyHolders.end())
      ui._keyHolders.push_back({code, sender});
    return;
  }
  if (const std::optional<std::uint64_t> first = pressSender(ui, code); first && *first != sender) {
    ui._keyHolders.push_back({code, *first});
    ui._keyHolders.push_back({code, sender});
  }
}

// Ends `sender`'s hold of the key that is down, if it holds it; whether
// the key stays down, held by another sender. The sender of its press,
// while no other holds it, ends it; one that holds it not ends nothing.
bool stillHeld(UI& ui, std::int64_t code, std::uint64_t sender) {
  const std::optional<std::uint64_t> first = pressSender(ui, code);
  if (!holdersListed(ui, code))
    return first && *first != sender;
  if (std::erase(ui._keyHolders, KeyHolder{code, sender}) == 0)
    return true;
  const auto left = std::ranges::find(ui._keyHolders, code, &KeyHolder::code);
  if (left == ui._keyHolders.end())
    return false;
  // Its press's own sender holding it alone again, none is listed.
  if (std::ranges::count(ui._keyHolders, code, &KeyHolder::code) == 1 && first &&
      left->sender == *first)
    ui._keyHolders.erase(left);
  return true;
}

// Another sender pressed the key too while its press's sender's release,
// sent ahead, lies ahead on the queue: that release leaves the queue, and
// the press's sender holds the key as long as it would have from its
// press there (`QueuedPress::heldFor`), so that the key stays down while
// the other holds it.
void takeReleaseBack(UI& ui, CPUStateCell& cpuCell, std::int64_t code) {
  const auto press = queuedPressOf(ui, code);
  if (press == ui._queuedPresses.end() || !press->releaseQueued || !holdersListed(ui, code))
    return;
  cpuCell.update([&](NutState& current) {
    simulator::KeyQueue queue = simulator::keyQueue(current._pers);
    const KeyEvent* release = releaseAheadOnQueue(queue, code, current._cycles);
    if (!release)
      return;
    const auto at = queue.begin() + (release - queue.data());
    const auto down =
        std::find_if(std::make_reverse_iterator(at), queue.rend(), [&](const KeyEvent& event) {
          return event._keyCode == code && event._keyStatus == KeyStatus::KeyPressed;
        });
    press->heldFor = release->_keyTime - std::min(release->_keyTime, down->_keyTime);
    press->releaseQueued = false;
    queue.erase(at);
    current._pers = simulator::keyQueue(std::move(current._pers), std::move(queue));
  });
}

// A release of a key whose stroke waits whole while another sender holds
// it too, at `now` (ms, the arrivals' clock): the stroke is held until
// then at least.
void holdWaitingStrokeUntil(UI& ui, std::int64_t code, std::uint64_t now) {
  const auto release = std::ranges::find_if(ui._heldKeys.rbegin(), ui._heldKeys.rend(),
                                            [&](const HeldKey& key) { return key.code == code; });
  if (release != ui._heldKeys.rend() && release->status == KeyStatus::KeyReleased)
    release->arrival = std::max(release->arrival, now);
}

// The key's release once its press's sender holds it alone again and its
// own release came before (`QueuedPress::heldFor`): at the end of that
// sender's hold, or now if that is past.
void releaseHeldAlone(UI& ui, CPUStateCell& cpuCell, std::int64_t code) {
  const auto press = queuedPressOf(ui, code);
  if (press == ui._queuedPresses.end() || !press->heldFor || holdersListed(ui, code))
    return;
  const std::uint64_t heldFor = *press->heldFor;
  ui._queuedPresses.erase(press);
  cpuCell.update([&](NutState& current) {
    const KeyEvent* down = pressOnQueue(simulator::keyQueue(current._pers), code);
    if (!down)
      return;
    const std::uint64_t at = std::max(down->_keyTime + heldFor, current._cycles);
    simulator::appendKeyEventInPlace(current._pers, KeyEvent{code, KeyStatus::KeyReleased, at});
  });
}

bool holdsPress(const simulator::KeyQueue& queue) {
  return std::ranges::any_of(
      queue, [](const KeyEvent& event) { return event._keyStatus == KeyStatus::KeyPressed; });
}

// Notes the telling of a dropped press: the text the first one is told
// with, nothing for later ones.
std::optional<std::string> tellDropped(UI& ui, const std::string& text) {
  if (ui._keyDropTold)
    return std::nullopt;
  ui._keyDropTold = true;
  return text;
}

// Drops the waiting strokes whose press `drops` picks, each with its
// release; the text to tell, `dropped` of the first such press, when none
// was told before (with no `dropped`, none).
std::optional<std::string> dropStrokes(UI& ui, const std::function<bool(const HeldKey&)>& drops,
                                       const std::function<std::string(std::int64_t)>& dropped) {
  std::vector<HeldKey> kept;
  std::vector<std::int64_t> releasesDropped;
  std::optional<std::string> told;
  for (const HeldKey& key : ui._heldKeys) {
    if (key.status == KeyStatus::KeyReleased) {
      const auto open = std::ranges::find(releasesDropped, key.code);
      if (open != releasesDropped.end())
        releasesDropped.erase(open);
      else
        kept.push_back(key);
    } else if (drops(key)) {
      releasesDropped.push_back(key.code);
      if (!told && dropped)
        told = tellDropped(ui, dropped(key.code));
    } else {
      kept.push_back(key);
    }
  }
  ui._heldKeys = std::move(kept);
  return told;
}

// Drops the strokes that came for the stop, at a stop that waits for a
// command.
std::optional<std::string> dropStopKeys(UI& ui) {
  return dropStrokes(ui, &HeldKey::forStop, droppedAtStop);
}

// A front end that goes takes the strokes it sent that wait, and lifts its
// keys that are down on the keyboard, which no release of it would end:
// their presses leave the queue. A stroke of it that the keyboard holds
// whole stays, as every other sender's keys do, and so does a key of it
// that another sender holds down too, which that sender's release ends.
void dropKeysOf(UI& ui, CPUStateCell& cpuCell, std::uint64_t link) {
  std::vector<std::int64_t> shared;
  for (const KeyHolder& holder : ui._keyHolders)
    if (holder.sender == link)
      shared.push_back(holder.code);
  for (const std::int64_t code : shared) {
    (void)stillHeld(ui, code, link);
    releaseHeldAlone(ui, cpuCell, code);
  }
  dropStrokes(
      ui, [&](const HeldKey& key) { return key.link == link && !holdersListed(ui, key.code); }, {});
  std::vector<std::int64_t> lifted;
  std::erase_if(ui._queuedPresses, [&](const QueuedPress& down) {
    if (down.link != link || holdersListed(ui, down.code))
      return false;
    // Its stroke is whole on the queue.
    if (down.releaseQueued)
      return true;
    lifted.push_back(down.code);
    return true;
  });
  if (lifted.empty())
    return;
  cpuCell.modify([&](const NutState& state) {
    simulator::KeyQueue queue = simulator::keyQueue(state._pers);
    for (const std::int64_t code : lifted) {
      const auto press = std::find_if(queue.rbegin(), queue.rend(), [&](const KeyEvent& e) {
        return e._keyCode == code && e._keyStatus == KeyStatus::KeyPressed;
      });
      if (press != queue.rend())
        queue.erase(std::next(press).base());
    }
    NutState next = state;
    next._pers = simulator::keyQueue(std::move(next._pers), std::move(queue));
    return next;
  });
}

// Adds a transition to those that wait: a press only while fewer than the
// key queue's limit wait, its release also past it (so that no key is left
// down). The refusal of a press that cannot wait.
std::optional<std::string> holdKey(UI& ui, const HeldKey& key) {
  if (ui._heldKeys.size() < simulator::keyQueueLimit || key.status == KeyStatus::KeyReleased) {
    ui._heldKeys.push_back(key);
    return std::nullopt;
  }
  return keyQueueFull();
}

// Whether the program is ready for a key as the operating system is: it
// sleeps, or it has gone on finding no key down for a while since the last
// press (`simulator::Peripherals::_keyboardIdle`).
bool readyForKey(const NutState& state) { return state._asleep || state._pers._keyboardIdle; }

// Whether the calculator is off: its program asleep with the display off.
bool calculatorOff(const NutState& state) { return state._asleep && !state._pers._lcd._lcdOn; }

// Drops the waiting strokes at the front that an off calculator ignores,
// each with its release, as the same keys sent now would be: all but ON.
void dropStrokesIgnoredWhileOff(std::vector<HeldKey>& held) {
  while (!held.empty() && held.front().status == KeyStatus::KeyPressed &&
         held.front().code != simulator::keyOn) {
    const std::int64_t code = held.front().code;
    held.erase(held.begin());
    const auto release = std::ranges::find_if(held, [&](const HeldKey& key) {
      return key.code == code && key.status == KeyStatus::KeyReleased;
    });
    if (release != held.end())
      held.erase(release);
  }
}

// The oldest waiting stroke made on the processor's keyboard, which holds
// no press and is ready for a key, as `releaseStroke` says; whether a press
// went. A stroke that comes due while the calculator is off goes as a key
// sent then does.
bool makeStroke(UI& ui, NutState& current) {
  std::vector<HeldKey>& held = ui._heldKeys;
  if (calculatorOff(current))
    dropStrokesIgnoredWhileOff(held);
  if (held.empty())
    return false;
  const std::uint64_t now = current._cycles;
  const HeldKey press = held.front();
  held.erase(held.begin());
  simulator::appendKeyEventInPlace(current._pers, KeyEvent{press.code, KeyStatus::KeyPressed, now});
  ui._lastKeyTime = press.timestamp;
  ui._lastKeyCycle = now;
  ui._keyClockTied = true;
  ui._keyClockSender = press.link;
  const auto release = std::ranges::find_if(held, [&](const HeldKey& key) {
    return key.code == press.code && key.status == KeyStatus::KeyReleased;
  });
  if (release == held.end()) {
    ui._queuedPresses.push_back(QueuedPress{press.code, press.arrival, now, press.link});
  } else {
    const std::uint64_t hold = cyclesOf(strokeHold(press, *release));
    if (holdersListed(ui, press.code)) {
      // Another sender holds it too: its release goes once no sender does.
      ui._queuedPresses.push_back(
          QueuedPress{press.code, press.arrival, now, press.link, false, hold});
    } else {
      simulator::appendKeyEventInPlace(current._pers,
                                       KeyEvent{press.code, KeyStatus::KeyReleased, now + hold});
      // Down until the processor reaches its release.
      if (hold > 0)
        ui._queuedPresses.push_back(QueuedPress{press.code, press.arrival, now, press.link, true});
    }
    ui._lastKeyTime = release->timestamp;
    ui._lastKeyCycle = now + hold;
    ui._keyClockSender = release->link;
    held.erase(release);
  }
  return true;
}

// Puts the oldest waiting stroke on the queue, as `releaseHeldKey` says,
// with the UI cell held; whether a press went.
bool releaseStroke(UI& ui, CPUStateCell& cpuCell) {
  bool pressed = false;
  // The state in place: nothing of it is copied.
  cpuCell.update([&](NutState& current) {
    pressed = !ui._heldKeys.empty() && !holdsPress(simulator::keyQueue(current._pers)) &&
              readyForKey(current) && makeStroke(ui, current);
  });
  return pressed;
}

// How the debugger holds the calculator for the keys: a breakpoint's
// callback that judges a hit holds them as a list does.
KeyHold holdNow(const UI& ui, const KeyControl& control) {
  const KeyHold hold = control.hold ? control.hold() : KeyHold::Free;
  if (ui._hitJudged && (hold == KeyHold::Free || hold == KeyHold::Asleep))
    return KeyHold::ForList;
  return hold;
}

bool goesOn(KeyHold hold) {
  return hold == KeyHold::Free || hold == KeyHold::Asleep || hold == KeyHold::Resuming;
}

void tell(const KeyControl& control, const std::optional<std::string>& text) {
  if (text && control.dropped)
    control.dropped(*text);
}

// What became of a key transition, told outside the cells.
struct KeyOutcome {
  std::optional<std::string> told;
  std::optional<std::string> refused;
  bool wake = false;
};

// The release of a key pressed on the queue, at the cycle its stamp gives
// and no earlier after the press than the two came apart; whether it was.
bool releaseOnQueue(UI& ui, CPUStateCell& cpuCell, std::int64_t code, std::uint64_t arrival,
                    const std::function<KeyEvent()>& timed) {
  bool released = false;
  cpuCell.update([&](NutState& current) {
    const KeyEvent* down = pressOnQueue(simulator::keyQueue(current._pers), code);
    if (!down)
      return;
    KeyEvent event = timed();
    if (const auto press = queuedPressOf(ui, code); press != ui._queuedPresses.end()) {
      // The program's sleep presses a key it has not taken at the sleep
      // (`simulator::sleepKeyboard`): its release moves as far.
      if (down->_keyTime > press->cycle)
        event._keyTime += down->_keyTime - press->cycle;
      if (arrival > press->arrival)
        event._keyTime =
            std::max(event._keyTime, down->_keyTime + cyclesOf(arrival - press->arrival));
      ui._lastKeyCycle = event._keyTime;
      // A release ahead of the processor leaves the key down until then.
      if (event._keyTime > current._cycles) {
        press->releaseQueued = true;
        press->heldFor.reset();
      } else {
        ui._queuedPresses.erase(press);
      }
    }
    simulator::appendKeyEventInPlace(current._pers, event);
    released = true;
  });
  return released;
}

// A press while the program runs, sleeps or is about to. It goes to the
// queue when that holds no press, nothing waits and the program is ready
// for a key, at the CPU's cycle at the latest (a press that would lie
// ahead of it, its clock held back by a stop, a list or a sleep, is down
// now); otherwise it waits, as a key typed while the program works on the
// last one does, so that the end of that work does not clear it away.
void pressRunning(UI& ui, CPUStateCell& cpuCell, KeyHold hold, const HeldKey& key,
                  const std::function<KeyEvent()>& timed, KeyOutcome& outcome) {
  // Only a sleeping program is woken: a running one takes the key itself,
  // and one that has just gone to sleep wakes at its run's end.
  const bool wakes = hold == KeyHold::Asleep;
  const auto [busy, full] = cpuCell.with([](const NutState& state) {
    const simulator::KeyQueue& queue = simulator::keyQueue(state._pers);
    return std::pair{holdsPress(queue) || !readyForKey(state),
                     queue.size() >= simulator::keyQueueLimit};
  });
  if (!ui._heldKeys.empty() || busy) {
    outcome.refused = holdKey(ui, key);
    if (!outcome.refused)
      outcome.wake = releaseStroke(ui, cpuCell) && wakes && viewCpu(cpuCell).mode == CpuMode::Off;
    return;
  }
  if (full) {
    outcome.refused = keyQueueFull();
    return;
  }
  KeyEvent event = timed();
  // The processor may have run on since it was viewed, and gone to sleep:
  // the wake and the press's cycle are judged as the key goes on.
  cpuCell.update([&](NutState& current) {
    if (event._keyTime > current._cycles) {
      event._keyTime = current._cycles;
      ui._lastKeyCycle = current._cycles;
    }
    simulator::appendKeyEventInPlace(current._pers, event);
    ui._queuedPresses.push_back(QueuedPress{key.code, key.arrival, event._keyTime, key.link});
    outcome.wake = wakes && current._cpuMode == CpuMode::Off;
  });
}

// The event of a calculator key, queued as the timing finds its cycle, held
// or dropped as the debugger holds the calculator.
std::expected<void, std::string> queueKeyEvent(UICell& uiCell, CPUStateCell& cpuCell,
                                               const KeyControl& control, std::int64_t code,
                                               KeyStatus status, std::uint64_t timestamp,
                                               EventTiming timing, std::uint64_t link) {
  KeyOutcome outcome;
  const std::uint64_t arrival = arrivalNow(control);
  uiCell.update([&](UI& ui) {
    const KeyHold hold = holdNow(ui, control);
    // Viewed after the hold, so that a calculator gone to sleep is seen.
    const CpuView cpu = viewCpu(cpuCell, code);
    const std::function<KeyEvent()> timed = [&] {
      const std::uint64_t cycle = eventCycle(ui, cpu, status, timestamp, timing, link);
      ui._lastKeyTime = timestamp;
      ui._lastKeyCycle = cycle;
      ui._keyClockTied = true;
      ui._keyClockSender = link;
      return KeyEvent{code, status, cycle};
    };
    const HeldKey key{code, status, timestamp, arrival, hold == KeyHold::ForList, link};
    // A key that is down: pressed on the queue or waiting, its release not
    // yet come, also held past the hold limit. Its holders are the senders
    // that pressed it since it went down.
    // A press whose release went to the queue ahead of the processor is
    // over once the processor has reached it.
    if (!cpu.releaseAhead && !ui._queuedPresses.empty())
      std::erase_if(ui._queuedPresses, [&](const QueuedPress& press) {
        return press.code == code && press.releaseQueued;
      });
    const bool down = cpu.pressed || pressWaits(ui, code) ||
                      heldUntilItsRelease(ui, code, link, cpu.releaseAhead) ||
                      (heldDown(ui, code) && !cpu.releaseAhead) ||
                      waitsHeld(ui, code, link, arrival);
    if (!down && !ui._keyHolders.empty())
      std::erase_if(ui._keyHolders, [&](const KeyHolder& holder) { return holder.code == code; });
    if (status == KeyStatus::KeyReleased) {
      // A release ends its own sender's hold alone: while another sender
      // holds the key, it stays down.
      if (down && stillHeld(ui, code, link)) {
        if (const auto press = queuedPressOf(ui, code);
            press != ui._queuedPresses.end() && press->link == link)
          press->heldFor.reset();
        else if (pressSender(ui, code) != link)
          holdWaitingStrokeUntil(ui, code, arrival);
        releaseHeldAlone(ui, cpuCell, code);
        timed();
        return;
      }
      // Whatever holds the calculator: no key stays down that was
      // released, and none is released that is not down.
      if (releaseOnQueue(ui, cpuCell, code, arrival, timed))
        return;
      if (pressWaits(ui, code)) {
        outcome.refused = holdKey(ui, key);
        return;
      }
      // The release of a key held past the hold limit ends its stroke.
      if (const auto press = queuedPressOf(ui, code); press != ui._queuedPresses.end())
        ui._queuedPresses.erase(press);
      timed();
      return;
    }
    // A key that is down cannot go down again: a press of it (a front end
    // sends one again and again while the key auto-repeats) is no new
    // stroke, but its sender holds the key too.
    if (down) {
      holdToo(ui, code, link);
      takeReleaseBack(ui, cpuCell, code);
      return;
    }
    switch (hold) {
    case KeyHold::NoProgram:
      timed();
      outcome.told = tellDropped(ui, droppedWithoutProgram(code));
      return;
    case KeyHold::AtRest:
      outcome.told = dropStopKeys(ui);
      // A press typed with rollover, behind a key the program has not
      // taken, waits with that key for the resume, as it would have waited
      // without the stop.
      if (!ui._heldKeys.empty() || cpuCell.with([](const NutState& state) {
            return holdsPress(simulator::keyQueue(state._pers));
          })) {
        outcome.refused = holdKey(ui, key);
        return;
      }
      timed();
      if (!outcome.told)
        outcome.told = tellDropped(ui, droppedAtStop(code));
      return;
    case KeyHold::ForList:
      // Timed as it goes to the queue, as a key pressed then.
      outcome.refused = holdKey(ui, key);
      return;
    case KeyHold::Asleep:
    case KeyHold::Free:
    case KeyHold::Resuming:
      // A calculator that is off takes only the ON key. A key behind others
      // that wait or are on the keyboard is judged as it comes due: they
      // may turn the calculator on.
      if (!cpu.on && code != simulator::keyOn && ui._heldKeys.empty() &&
          cpuCell.with([](const NutState& state) {
            return calculatorOff(state) && !holdsPress(simulator::keyQueue(state._pers));
          })) {
        timed();
        return;
      }
      break;
    }
    pressRunning(ui, cpuCell, hold, key, timed, outcome);
  });
  tell(control, outcome.told);
  if (outcome.wake && control.wake)
    control.wake();
  if (outcome.refused)
    return std::unexpected(*outcome.refused);
  return {};
}

} // namespace

std::string droppedAtStop(std::int64_t code) {
  return "the key press of code " + std::to_string(code) +
         " is dropped: the program is stopped and waits for a command; later dropped key presses "
         "are not told";
}

std::string droppedWithoutProgram(std::int64_t code) {
  return "the key press of code " + std::to_string(code) +
         " is dropped: the program is not being run; later dropped key presses are not told";
}

std::string keyQueueFull() {
  return "the key queue is full: " + std::to_string(simulator::keyQueueLimit) +
         " key transitions wait";
}

std::string noCalculatorKey(std::string_view code) {
  return "no key of the calculator has code " + std::string(code);
}

std::expected<void, std::string> addKeyEvent(UICell& uiCell, CPUStateCell& cpuCell,
                                             const KeyControl& control, std::int64_t code,
                                             KeyStatus status, std::uint64_t timestamp,
                                             std::uint64_t link) {
  if (!simulator::isCalculatorKey(code))
    return std::unexpected(noCalculatorKey(std::to_string(code)));
  return queueKeyEvent(uiCell, cpuCell, control, code, status, timestamp, EventTiming::Stamped,
                       link);
}

namespace {

// Whether a press made now follows the last key event: it lies ahead of
// the CPU or at its current cycle.
bool queuesBehindLast(const UI& ui, std::uint64_t cycles) {
  return ui._keyClockTied && cycles <= ui._lastKeyCycle;
}

// The front-end timestamp of a press made now: the current cycle count in
// the front end's clock, or, while the last key event still lies ahead of
// the CPU or at its current cycle, a moment after that event, so that the
// press follows it. A release at the current cycle (a hold of 0 with the
// CPU not yet past it) counts: a press beside it would be taken away with
// it by the program's next keyboard reset.
std::uint64_t pressTime(const UI& ui, std::uint64_t cycles) {
  if (queuesBehindLast(ui, cycles))
    return ui._lastKeyTime + queuedPressGap;
  return ui._lastKeyTime + ((cycles - ui._lastKeyCycle) * 1000) / cyclesPerSecond;
}

} // namespace

std::expected<std::uint64_t, std::string> addKeyPressed(UICell& uiCell, CPUStateCell& cpuCell,
                                                        const KeyControl& control,
                                                        std::int64_t code, std::uint64_t holdTime) {
  if (!simulator::isCalculatorKey(code))
    return std::unexpected(noCalculatorKey(std::to_string(code)));
  const std::uint64_t cycles = cpuCell.with([](const NutState& state) { return state._cycles; });
  const auto [t0, timing] = uiCell.with([&](const UI& ui) {
    std::uint64_t time = pressTime(ui, cycles);
    // Behind the keys that wait, too.
    if (!ui._heldKeys.empty())
      time = std::max(time, ui._heldKeys.back().timestamp + queuedPressGap);
    return std::pair{time,
                     queuesBehindLast(ui, cycles) ? EventTiming::BehindLast : EventTiming::Stamped};
  });
  // A press queued behind the last event keeps its place there also while
  // the calculator sleeps, which would otherwise tie it to the cycle the
  // processor slept at, beside the key before it, and lose it with that
  // key's release.
  if (auto pressed = queueKeyEvent(uiCell, cpuCell, control, code, KeyStatus::KeyPressed, t0,
                                   timing, scriptKeySender);
      !pressed)
    return std::unexpected(std::move(pressed.error()));
  // Its press taken or dropped, the release is never refused.
  (void)queueKeyEvent(uiCell, cpuCell, control, code, KeyStatus::KeyReleased, t0 + holdTime,
                      EventTiming::Stamped, scriptKeySender);
  return t0;
}

namespace {

// The keys that came for a stop go on with the program as those that
// waited for it do: a later stop keeps them all for its resume.
void goOnWithTheProgram(UI& ui) {
  for (HeldKey& key : ui._heldKeys)
    key.forStop = false;
}

} // namespace

void releaseHeldKey(UICell& uiCell, CPUStateCell& cpuCell, const KeyControl& control,
                    KeyMoment moment) {
  bool wake = false;
  std::optional<std::string> told;
  uiCell.update([&](UI& ui) {
    // A run that ended ends the judging of its hits.
    if (moment == KeyMoment::RunEnd)
      ui._hitJudged = false;
    // Asked only with keys waiting: every run cycle's start and end and
    // every slice come here.
    if (ui._heldKeys.empty())
      return;
    const KeyHold hold = holdNow(ui, control);
    if (moment == KeyMoment::RunStart && goesOn(hold))
      goOnWithTheProgram(ui);
    // A run on its way takes the stroke: a wake of its own would come
    // before that run's request and stand in its way.
    const bool pressed = goesOn(hold) && releaseStroke(ui, cpuCell);
    wake = pressed && moment == KeyMoment::RunEnd && hold != KeyHold::Resuming;
    if (hold == KeyHold::AtRest && moment == KeyMoment::RunEnd)
      told = dropStopKeys(ui);
  });
  // A calculator that went to sleep with a key down, pressed as it did,
  // wakes at once.
  if (moment == KeyMoment::RunEnd && !wake)
    wake = control.hold && control.hold() == KeyHold::Asleep &&
           cpuCell.with([](const NutState& state) {
             return state._cpuMode == CpuMode::Off && holdsPress(simulator::keyQueue(state._pers));
           });
  tell(control, told);
  if (wake && control.wake && viewCpu(cpuCell).mode == CpuMode::Off)
    control.wake();
}

void judgingHit(UICell& uiCell, CPUStateCell& cpuCell, const KeyControl& control, bool judging) {
  uiCell.update([&](UI& ui) {
    ui._hitJudged = judging;
    if (judging || ui._heldKeys.empty() || !goesOn(holdNow(ui, control)))
      return;
    goOnWithTheProgram(ui);
    releaseStroke(ui, cpuCell);
  });
}

void dropHeldKeysAtRest(UICell& uiCell, const KeyControl& control) {
  std::optional<std::string> told;
  uiCell.update([&](UI& ui) {
    if (!ui._heldKeys.empty() && holdNow(ui, control) == KeyHold::AtRest)
      told = dropStopKeys(ui);
  });
  tell(control, told);
}

void dropKeysOfEndedRun(UICell& uiCell, CPUStateCell& cpuCell, const KeyControl& control) {
  std::optional<std::string> told;
  uiCell.update([&](UI& ui) {
    told = dropStrokes(
        ui, [](const HeldKey&) { return true; }, droppedWithoutProgram);
    ui._queuedPresses.clear();
    ui._keyHolders.clear();
    cpuCell.modify([](const NutState& state) {
      NutState next = state;
      next._pers = simulator::clearKeyQueue(std::move(next._pers));
      // Nor does its sleep or its looks at the keyboard make the next run's
      // program ready for a key as it starts: a key that comes then waits
      // until that program sleeps or waits for one, after its cold start.
      next._asleep = false;
      next._pers._noKeySince.reset();
      next._pers._keyboardIdle = false;
      return next;
    });
  });
  tell(control, told);
}

} // namespace vornale::debugger::target::nut
