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
  std::int64_t code = 0;
  Word hold = 0;
  // Once the stroke waits for the sleep (`KeyTrial::AwaitsSleep`): how
  // long the work went between the two resets that cleared it unread, the
  // time it takes from one clear of the keyboard to the next.
  Word workSpan = 0;

  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// How far a key that was let in where the program was judged to wait for
// one, and that it has not read, is on its way back to the program.
enum class KeyTrial : std::uint8_t {
  // As its sender sent it.
  AsSent,
  // The press untaken is the stroke cleared unread, pressed again by a
  // look that found the keyboard idle.
  PressedAgain,
  // The stroke cleared unread is that press, cleared unread once more:
  // those looks were the work's, not a wait for a key. It is pressed again
  // as the program sleeps, or once the program has left that work: its
  // looks go on finding no key down for longer than the work went between
  // its two clears (`KeyStroke::workSpan`), and 100 ms more, without a
  // reset of the keyboard, as a program that polls the keyboard without
  // sleeping does (a running program looks at it between its lines). A
  // program that goes on clearing the keyboard as that work did never
  // loops on it. Until then the keyboard is not judged idle, so that no
  // other key is let in ahead of it. Pressed at the sleep and cleared
  // unread again, it is lost, as the same key pressed then would be;
  // pressed where the program polls and cleared unread again, it waits for
  // the sleep once more, the work's span now the longer one.
  AwaitsSleep,
};

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::KeyTrial> {
  static constexpr std::string_view typeName = "KeyTrial";
  static constexpr std::array<std::string_view, 3> names = {"AsSent", "PressedAgain",
                                                            "AwaitsSleep"};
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
  // How far the press untaken or the stroke cleared unread (below) is on
  // its way back to the program. (Kept beside `_keyboardIdle`, it takes no
  // room of its own in the bus, which every key and look copies.)
  KeyTrial _keyTrial = KeyTrial::AsSent;
  // The last press appended while the keyboard was idle, until the program
  // takes it by reading its code (a key code read, CKEY or GOTOKEY, that
  // gives it): the program was judged to wait for a key, and has not yet
  // shown that it took this one. A key test that finds it down takes
  // nothing: the work that looks may go on and clear the key unread.
  std::optional<KeyEvent> _pressUntaken = std::nullopt;
  // That press's stroke once a reset has removed it with its release
  // before the program read its code: the work that cleared it had not
  // waited for it. It is pressed again when the program next waits for a
  // key: at the look that finds the keyboard idle again, or as it sleeps.
  std::optional<KeyStroke> _strokeCleared = std::nullopt;
  // The cycle of the reset that last cleared a stroke unread, and, while
  // that stroke waits for the sleep, of the program's last reset of the
  // keyboard.
  Word _lastClear = 0;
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
// a key code read gives it.
Peripherals appendKeyEvent(Peripherals bus, const KeyEvent& event);

// Whether a key is down at `time`.
bool chkkb(Word time, const Peripherals& bus);

// The processor's looks at the keyboard at `time`, on the bus in place: its
// key test (CHKKB), whether a key is down, and its key code reads (CKEY,
// GOTOKEY), `key`. A look that finds no key down starts or goes on with
// the looks that found none (`_noKeySince`), and one `keyboardIdleSpan` or
// more after the first of them makes the keyboard idle, and presses again
// a stroke cleared unread (`_strokeCleared`), unless that stroke waits for
// the sleep (`KeyTrial::AwaitsSleep`) and the program has not yet left the
// work that cleared it, which keeps the keyboard from being idle; a look
// that finds a key down ends them. A key code read that gives the press
// untaken takes it.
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
// are. Only the key queue changes, the press untaken (removed with its
// release, its stroke is cleared unread: `_strokeCleared`) and the time of
// the last clear (`_lastClear`).
Peripherals rstkb(Word time, Peripherals bus);

// The reset of a queue that holds key events, on the bus in place.
void resetKeyQueue(Word time, Peripherals& bus);

// The same reset on the bus in place. A program that polls the keyboard
// resets it all the time, mostly with no key on the queue: that reset
// changes nothing but the time of the last clear while a stroke waits for
// the sleep, and it costs the processor no call.
inline void resetKeyboard(Word time, Peripherals& bus) {
  // While a stroke waits for the sleep, how long the program goes without
  // a reset tells whether it has left the work that cleared the stroke.
  if (bus._keyTrial == KeyTrial::AwaitsSleep)
    bus._lastClear = time;
  if (!bus._keyQueue->empty())
    resetKeyQueue(time, bus);
}

// The keyboard as the processor goes to sleep at `time`: its looks tell
// nothing past the sleep (the keyboard is not idle), a press untaken that
// is still on the queue, released or not, moves to the sleep with its
// release (it wakes the calculator as the same key pressed now does, with
// its whole hold, and the wake's reset cannot take it before the wake
// reads it; a release still to come is the sender's to move, as it knows
// when it pressed), and a stroke cleared unread is pressed again now. With the display off the
// calculator is off and takes only the ON key: a press untaken or a
// stroke cleared of any other key goes, as that key pressed now would.
Peripherals sleepKeyboard(Word time, Peripherals bus);

} // namespace vornale::simulator
