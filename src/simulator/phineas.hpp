#pragma once
// The calculator's timer chip: two real-time clocks (A and B), each with an
// alarm and a scratch register, an interval timer, a status word of event
// bits, and the host-side means of waking a sleeping calculator.
//
// The chip has no tick of its own: its time base is the CPU's cycle counter
// (cyclesPerSecond cycles a second). Each clock keeps the value it had at a
// known cycle count and works out its present value when asked; the
// interval timer is brought up to date the same way. Clocks and the
// interval timer count hundredths of a second in packed BCD.
//
// Every operation takes the chip by value and returns the updated chip;
// callers that keep the state move it in and store the result back.

#include "common/enum.hpp"
#include "simulator/util.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace vornale::simulator {

// The hold state of a clock. Every clock starts with None; instruction 1
// turns Hold back into None, and nothing produces Hold or Compensate.
enum class Hold : std::uint8_t { None, Hold, Compensate };

// The bits of the status word, numbered by their bit positions. ALMA to PUS
// are event bits kept in `_status`; CKAEN to TESTB are composed from the
// clocks and the interval timer on each status read.
enum class StatusBit : std::uint8_t {
  ALMA,
  DTZA,
  ALMB,
  DTZB,
  DTZIT,
  PUS,
  CKAEN,
  CKBEN,
  ALAEN,
  ALBEN,
  ITEN,
  TESTA,
  TESTB,
};

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::Hold> {
  static constexpr std::string_view typeName = "Hold";
  static constexpr std::array<std::string_view, 3> names = {"None", "Hold", "Compensate"};
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::simulator::StatusBit> {
  static constexpr std::string_view typeName = "StatusBit";
  static constexpr std::array<std::string_view, 13> names = {
      "ALMA",  "DTZA",  "ALMB",  "DTZB", "DTZIT", "PUS",  "CKAEN",
      "CKBEN", "ALAEN", "ALBEN", "ITEN", "TESTA", "TESTB"};
  static constexpr bool textForm = false;
};

namespace vornale::simulator {

constexpr Word statusMask(StatusBit bit) { return Word{1} << common::ordinal(bit); }

// The number of the CPU flag input that the chip drives.
inline constexpr int phineasFlag = 12;

// One clock. `_clock` is its BCD value in hundredths at cycle `_cycleBase`;
// the cycles it spent stopped since then (`_clockStoppedFor`) do not count.
struct Instance {
  Word _clock = 0;
  Word _cycleBase = 0;
  Word _scratch = 0;
  Word _alarm = 0;
  Hold _hold = Hold::None;
  bool _enableAlarm = false;
  bool _alarmValueValid = true;
  bool _runningClock = true;
  bool _testMode = false;
  // The cycle at which the clock was stopped; absent while it runs, before
  // its first stop and after a write of its value.
  std::optional<Word> _clockStoppedAt;
  Word _clockStoppedFor = 0;

  friend bool operator==(const Instance&, const Instance&) = default;
};

// The host's wall-clock time.
struct HostTime {
  std::int64_t seconds = 0;
  std::int64_t picoseconds = 0;

  friend bool operator==(const HostTime&, const HostTime&) = default;
};

// Where the chip reads the host's time while the calculator sleeps.
class HostClock {
public:
  virtual ~HostClock() = default;
  // The wall-clock time since the Unix epoch.
  virtual HostTime now() const = 0;
  // The local time's offset from UTC at that time, in seconds east of UTC,
  // daylight saving included.
  virtual std::int64_t utcOffset(const HostTime& time) const = 0;
};

// The host's real-time clock and local time zone.
const HostClock& systemHostClock();

// The host timer that wakes a sleeping calculator; defined with the sleep
// and wake logic.
struct WakeTimer;

struct Phineas {
  bool _aSelect = true;
  Instance _a;
  Instance _b;
  Word _status = 0;
  Word _cycleLastStatus = 0;
  bool _enableInterval = false;
  bool _intervalValueValid = false;
  Word _intervalCount = 0;
  Word _intervalTerminalCount = 0;
  Word _intervalBase = 0;
  Word _af = 0;
  std::optional<HostTime> _lastClock;
  // The pending wake timer; null when none is pending.
  std::shared_ptr<WakeTimer> _wakeTimer;
  std::function<void()> _wakeAction = [] {};
};

// The chip as it is when the bus is made: clock A running, clock B halted
// with its alarm at 0x9999999999000, the interval timer off.
Phineas newPhineas();

const std::function<void()>& wakeAction(const Phineas& chip);
Phineas wakeAction(Phineas chip, std::function<void()> action);

// The clock shows `value` from cycle `now` on, with no stop recorded.
void rebase(Instance& clock, Word value, Word now);

// The clock's BCD value at cycle `now`, and whether the addition of the
// elapsed time carried out of its 14 digits. A cycle count before the
// clock's base (plus its stopped time) counts back from `_clock` by BCD
// subtraction, without carry.
std::pair<Word, bool> clockValueAt(Word now, const Instance& clock);

// Brings the enabled, valid interval timer up to cycle `now`. Unless
// `commit` is set, the chip changes only when the count has reached the
// terminal count: then the count wraps, its base moves to `now` and DTZIT
// is set.
Phineas advanceInterval(bool commit, Word now, Phineas chip);

// Carries out chip instruction `n` with data word `value` at cycle `now`.
Phineas writePhineas(Phineas chip, Word now, std::uint16_t n, Word value);

// The value of register `reg` at cycle `now`, and the chip unchanged.
std::pair<Word, Phineas> readPhineas(Phineas chip, Word now, std::uint64_t reg);

// Records the events up to cycle `now` (alarms reached, clocks through
// zero, interval expiries) in the status word, re-basing what they require,
// and gives phineasFlag while an event bit is set. The CPU asks at every
// flag test: with the chip moved in, nothing is allocated.
std::pair<std::optional<int>, Phineas> attentionFlagPhineas(Phineas chip, Word now);

// Carries the chip into sleep at cycle `now`: re-bases its clocks and
// interval timer there and notes the host time. An event already pending
// runs the wake action at once, in the calling thread; otherwise a host
// timer runs it when the earliest clock or interval event falls due, if
// that is at most 8 h 45 min 36 s ahead. The wake action must not wait for
// whatever the caller holds.
Phineas bumpTimerSleep(Phineas chip, Word now, const HostClock& clock = systemHostClock());

// Brings the chip out of sleep at cycle `now`: stops the wake timer and
// moves the running clocks and the interval timer on by the host time slept.
// A chip that has not slept since its last start-up (a new one) instead
// sets clock A to the host's local time.
Phineas bumpTimerWake(Phineas chip, Word now, const HostClock& clock = systemHostClock());

} // namespace vornale::simulator
