#pragma once
// The peripheral bus of the calculator: the devices the CPU selects by
// number (the display at 253, the timer chip at 251 while a module declares
// it), the CPU's flag-input test, the timer chip's passage through sleep,
// and the keyboard's queue of timed key events with the keyboard logic
// that reads it.
//
// The bus is a value held in the CPU state: every operation takes it and
// returns the new bus. Time reaches the devices as the CPU's cycle count.
// The key queue and the device table are shared between copies, so the
// copy of the bus that a device access takes stays cheap.

#include "common/enum.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/key.hpp"
#include "simulator/lcd.hpp"
#include "simulator/notification.hpp"
#include "simulator/phineas.hpp"
#include "simulator/types.hpp"
#include "simulator/util.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::simulator {

struct Peripherals;

// Which of the calculator's own chips a device is: the processor's reads
// and writes of the display and the timer chip work on the chip's field of
// the bus in place. Any other device is reached through its operations.
enum class DeviceChip : std::uint8_t { OtherDevice, DisplayChip, TimerChip };

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::DeviceChip> {
  static constexpr std::string_view typeName = "DeviceChip";
  static constexpr std::array<std::string_view, 3> names = {"OtherDevice", "DisplayChip",
                                                            "TimerChip"};
};

namespace vornale::simulator {

// One device: each operation takes the whole bus and the CPU's cycle count
// and gives back the bus with the device's own field replaced.
struct Peripheral {
  // The flag number the device asserts, if any.
  std::function<std::pair<std::optional<int>, Peripherals>(Peripherals, Word)> attentionFlag;
  std::function<std::pair<Word, Peripherals>(Peripherals, Word, std::uint16_t)> read;
  std::function<Peripherals(Peripherals, Word, std::uint16_t, Word)> write;
  DeviceChip chip = DeviceChip::OtherDevice;
};

// Key transitions from the front end, oldest first, in the order appended.
using KeyQueue = std::vector<KeyEvent>;

// The select number to device table.
using Devices = std::map<std::int64_t, Peripheral>;

// A key's press and release, the release `hold` cycles after the press.
struct KeyStroke {
  // Narrow, as the calculator's key codes and holds of keys are, so that
  // the bus that holds a stroke stays small.
  std::int32_t code = 0;
  std::uint32_t hold = 0;
  // Once a program that had not taken it cleared it: the cycle it was
  // first let in to the program, judged to wait for a key.
  Word letIn = 0;

  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Whether the press untaken (`Peripherals::_pressUntaken`) is a key as its
// sender sent it, or a stroke that the program cleared unread, pressed
// again where it waits for a key once more.
enum class KeyTrial : std::uint8_t { AsSent, PressedAgain };

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::KeyTrial> {
  static constexpr std::string_view typeName = "KeyTrial";
  static constexpr std::array<std::string_view, 2> names = {"AsSent", "PressedAgain"};
};

namespace vornale::simulator {

struct Peripherals {
  std::shared_ptr<const KeyQueue> _keyQueue;
  LCD _lcd;
  // Present whether or not the chip is on the bus.
  Phineas _phineas;
  // The selected device's number; 0 when nothing is selected.
  std::int64_t _active = 0;
  std::shared_ptr<const Devices> _devices;
  // The processor's looks at the keyboard (key tests and key code reads)
  // since the last press was appended: the cycle of the first of those
  // that have found no key down since, none while there is none.
  std::optional<Word> _noKeySince = std::nullopt;
  // Whether it has gone on finding no key down for `keyboardIdleSpan`
  // since then: it waits for a key, as the operating system does between
  // its sleeps. Its first look after a power-on, or the last look of its
  // wait for a key's release, does not tell that on its own: the program
  // may go on to work without a look, and reset the keyboard at the end.
  bool _keyboardIdle = false;
  // What the press untaken (below) is. (Kept beside `_keyboardIdle`, it
  // takes no room of its own in the bus, which every key and look copies;
  // so do the flags below.)
  KeyTrial _keyTrial = KeyTrial::AsSent;
  // Whether the press untaken is yet to go down: a key let in where the
  // program was judged to wait for one goes down as the program next looks
  // at the keyboard (a key test or a key code read), or as it sleeps, as a
  // key typed when the program looks for it does; a reset before that look
  // does not clear it. Its time on the queue is the cycle it was let in.
  bool _pressAtLook = false;
  // Whether the program has watched the press untaken since the look that
  // found it: each of its looks at the keyboard and resets of it came
  // within `keyWatchGap` of the one before (`_lastKeyboardUse`), as a
  // program's do that waits for a key's release. A press it so waited out
  // is taken once a reset clears it with its release, read or not.
  bool _pressWatched = false;
  // While a stroke cleared unread waits: whether the program's last use of
  // the keyboard was a reset that is not yet told to be a clear of its
  // work or a clear for the look that follows it at once, and whether it
  // was a look.
  bool _resetUncounted = false;
  bool _lastUseLook = false;
  // The last press appended while the keyboard was idle, until the program
  // takes it, by reading its code (a key code read, CKEY or GOTOKEY, that
  // gives it) or by waiting it out (`_pressWatched`): the program was
  // judged to wait for a key, and has not yet shown that it took this one.
  // A key test that finds it down takes nothing: the work that looks may
  // go on and clear the key unread.
  std::optional<KeyEvent> _pressUntaken = std::nullopt;
  // That press's stroke once a reset has removed it with its release
  // before the program took it: the work that cleared it had not waited
  // for it. It waits for the program's next wait for a key, and no other
  // key goes ahead of it meanwhile (the keyboard is not judged idle): it is
  // pressed again as the program sleeps, or once the program has left that
  // work, its looks finding no key down, without a clear of the keyboard
  // for its work, for longer than the work went from the key's first
  // letting in to its last clear, and 100 ms more (a reset that a look
  // follows at once clears the keyboard for that look, and a key pressed
  // then goes down at the look; one at once behind a look clears it after
  // that look: neither is the work's), as a program that polls the
  // keyboard does (a running program looks at it between its lines).
  // Pressed so and cleared unread again, it waits once more, for longer
  // (the work has gone on), until the work has gone on for longer than the
  // hold limit: then it is lost, so that no key is offered again and again.
  // A program that goes on clearing the keyboard as its work did never
  // gets it; pressed at the sleep and cleared unread after it, it is lost,
  // as the same key pressed then would be.
  std::optional<KeyStroke> _strokeCleared = std::nullopt;
  // While a press untaken is down or on its way: the cycle its key was
  // first let in to the program. While a stroke cleared unread waits
  // instead: the cycle of the program's last clear of the keyboard for its
  // work.
  Word _trialCycle = 0;
  // The cycle of the program's last look at the keyboard or reset of it,
  // while the press untaken is down or a stroke cleared unread waits.
  Word _lastKeyboardUse = 0;
};

inline constexpr std::int64_t lcdSelect = 253;
inline constexpr std::int64_t phineasSelect = 251;

// The key code of the ON key.
inline constexpr std::int64_t keyOn = 24;

// The most key events the queue holds; the front end can send without end.
inline constexpr std::size_t keyQueueLimit = 256;

// 100 ms: how long a program goes on finding no key down before it counts
// as waiting for a key (`Peripherals::_keyboardIdle`).
inline constexpr Word keyboardIdleSpan = cyclesPerSecond / 10;

// 10 ms: the longest a program that waits for a key's release goes
// between its looks at the keyboard and resets of it
// (`Peripherals::_pressWatched`), shorter than any key is held; a
// program's work between two of them takes longer.
inline constexpr Word keyWatchGap = cyclesPerSecond / 100;

// An empty key queue, the new display and timer chip, nothing selected,
// and the display alone on the bus.
Peripherals newPeripherals();

// Field access: the field, or the bus with the field replaced.
const KeyQueue& keyQueue(const Peripherals& bus);
Peripherals keyQueue(Peripherals bus, KeyQueue queue);
const LCD& lcd(const Peripherals& bus);
Peripherals lcd(Peripherals bus, LCD display);
const Phineas& phineas(const Peripherals& bus);
Peripherals phineas(Peripherals bus, Phineas chip);
std::int64_t active(const Peripherals& bus);
Peripherals active(Peripherals bus, std::int64_t selected);

// Selects the device numbered by the low 10 bits of `value`.
Peripherals peripheralSelect(Word value, Peripherals bus);
// The same selection made in place.
void selectDevice(Word value, Peripherals& bus);
std::int64_t pfadValue(const Peripherals& bus);
bool enabledLCD(const Peripherals& bus);
bool enabledPhineas(const Peripherals& bus);

// The device on the bus under the selected number, if there is one.
std::optional<Peripheral> activeDevice(const Peripherals& bus);

// The processor's transfers with the selected device, on the bus in place:
// the device's answer to a read of register `reg` (0 with no device
// selected), and a write of `value` to it. A failing transfer leaves the
// bus as it was.
Word readSelectedDevice(Peripherals& bus, Word cycles, std::uint16_t reg);
void writeSelectedDevice(Peripherals& bus, Word cycles, std::uint16_t reg, Word value);

// The RAM select deselects the timer chip, and nothing else.
Peripherals peripheralRamslct(Peripherals bus);
// The same on the bus in place.
void deselectTimerChip(Peripherals& bus);

// Whether flag-input line `n` is set, given the CPU's flag word: line 13
// sums up lines 0 to 13 and the timer chip's request; the chip's own line
// answers while the chip is selected. The chip is asked whether or not it
// is on the bus; with the bus moved in, nothing is allocated.
std::pair<Peripherals, bool> peripheralFlagSet(std::uint16_t word, Peripherals bus, Word cycles,
                                               int n);
// The same test with the timer chip brought up to `cycles` in place.
bool flagLineSet(std::uint16_t word, Peripherals& bus, Word cycles, int n);

// The selected timer chip's request as a bit mask; 0 while it is not
// selected.
Word peripheralFlags(const Peripherals& bus, Word cycles);

// Puts the timer chip on the bus while some plug-in declares HW_TIMER and
// takes it off otherwise, and names the plug-ins' hardware, HW_None left
// out, when there is any.
std::pair<Peripherals, std::optional<Notification>>
peripheralUpdateHardware(Peripherals bus, std::span<const file::nut::Plugin> plugins);

// The timer chip carried into and out of sleep (see bumpTimerSleep and
// bumpTimerWake).
Peripherals sleepNow(Peripherals bus, Word cycles, const HostClock& clock = systemHostClock());
Peripherals wakeNow(Peripherals bus, Word cycles, const HostClock& clock = systemHostClock());

// The presses in the queue at or before `time`, in queue order.
KeyQueue keysPressed(Word time, const Peripherals& bus);
// Their key codes.
std::vector<std::int64_t> keys(Word time, const Peripherals& bus);
// The first of them, or 0 when no key is down.
std::int64_t key(Word time, const Peripherals& bus);

// The bus with an empty key queue, and no press untaken or stroke cleared.
Peripherals clearKeyQueue(Peripherals bus);

// The front end's key transition appended to the queue; dropped when the
// queue is full, unless it releases a key pressed on it (at most one
// release a press, so the queue stays within twice its limit). A press
// appended ends the looks that found no key down: the keyboard is not idle.
// A press appended to an idle keyboard is untaken (`_pressUntaken`) until
// the program takes it, and goes down at the program's next look at the
// keyboard (`_pressAtLook`).
Peripherals appendKeyEvent(Peripherals bus, const KeyEvent& event);
// The same on the bus in place.
void appendKeyEventInPlace(Peripherals& bus, const KeyEvent& event);

// Whether a key is down at `time`.
bool chkkb(Word time, const Peripherals& bus);

// The processor's looks at the keyboard at `time`, on the bus in place: its
// key test (CHKKB), whether a key is down, and its key code reads (CKEY,
// GOTOKEY), `key`. A press untaken that waits for a look goes down at it.
// A look that finds no key down starts or goes on with the looks that
// found none (`_noKeySince`), and one `keyboardIdleSpan` or more after the
// first of them makes the keyboard idle, and presses again a stroke
// cleared unread (`_strokeCleared`), to go down at the next look, unless
// the program has not yet left the work that cleared it, which keeps the
// keyboard from being idle; a look that finds a key down ends them. A key
// code read that gives the press untaken takes it.
bool testKeyboard(Word time, Peripherals& bus);
std::int64_t readKeyboard(Word time, Peripherals& bus);

// Whether the ON key is down at `time`, and the codes of every key down,
// in queue order, repeats included.
std::pair<bool, std::vector<std::int64_t>> onKeyPressed(Word time, const Peripherals& bus);

// The keyboard reset at `time`: a key pressed and released by then leaves
// the queue with its release, repeated presses of a key merge, a press held
// longer than the hold limit goes with its release still to come (unless a
// press of the key to come lies between them), and a release reached on
// its own goes. Events from the first one after `time` on stay as they
// are; so does a press untaken that is yet to go down, with its release.
// Only the key queue changes, the press untaken (removed with its release
// by a program that did not wait it out, its stroke is cleared unread:
// `_strokeCleared`) and what is noted while such a stroke waits.
Peripherals rstkb(Word time, Peripherals bus);

// The reset of a queue that holds key events, on the bus in place.
void resetKeyQueue(Word time, Peripherals& bus);

// A reset while a stroke cleared unread waits, noted: how long the program
// goes without a clear of the keyboard for its work tells whether it has
// left the work that cleared the stroke.
void noteResetWhileStrokeWaits(Word time, Peripherals& bus);

// The same reset on the bus in place. A program that polls the keyboard
// resets it all the time, mostly with no key on the queue: that reset
// changes nothing but what is noted while a stroke cleared unread waits,
// and it costs the processor no call.
inline void resetKeyboard(Word time, Peripherals& bus) {
  if (bus._strokeCleared)
    noteResetWhileStrokeWaits(time, bus);
  if (!bus._keyQueue->empty())
    resetKeyQueue(time, bus);
}

// The keyboard as the processor goes to sleep at `time`: its looks tell
// nothing past the sleep (the keyboard is not idle), a press untaken that
// is still on the queue, released or not or yet to go down, moves to the
// sleep with its
// release (it wakes the calculator as the same key pressed now does, with
// its whole hold, and the wake's reset cannot take it before the wake
// reads it; a release still to come is the sender's to move, as it knows
// when it pressed), and a stroke cleared unread is pressed again now. With the display off the
// calculator is off and takes only the ON key: a press untaken or a
// stroke cleared of any other key goes, as that key pressed now would.
Peripherals sleepKeyboard(Word time, Peripherals bus);

} // namespace vornale::simulator
