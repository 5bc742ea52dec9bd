#include "simulator/phineas.hpp"

#include "simulator/types.hpp"

#include <limits>

namespace vornale::simulator {

namespace {

// Wide enough that a cycle count times 100, or the sum of two cycle
// counts, cannot wrap.
using Wide = unsigned __int128;

constexpr DigitRange intervalDigits{0, 4};

// The whole hundredths of a second in `cycles`, as packed BCD.
Word bcdHundredths(Wide cycles) {
  // The 64-bit division by the constant is a multiplication; the wide one
  // is a library call.
  if (cycles <= std::numeric_limits<Word>::max() / 100)
    return toBCD(static_cast<Word>(cycles) * 100 / cyclesPerSecond);
  return toBCD(static_cast<Word>(cycles * 100 / cyclesPerSecond));
}

// The clock's value at cycle `at`, counted from `origin`: the cycle at which
// it showed `_clock`, with its stopped time added. A cycle before the origin
// counts back by BCD subtraction (the borrow dropped, no carry), so that it
// never reads a wrapped cycle difference.
std::pair<Word, bool> valueFromOrigin(const Instance& clock, Wide origin, Word at) {
  if (Wide{at} >= origin)
    return bcdadd56(clock._clock, bcdHundredths(Wide{at} - origin));
  return {bcdsub56(clock._clock, bcdHundredths(origin - at)).first, false};
}

Instance& selectedClock(Phineas& chip) { return chip._aSelect ? chip._a : chip._b; }

// The composed status word: the event bits and the enable and test flags
// of both clocks and the interval timer.
Word composedStatus(const Phineas& chip) {
  const auto bitIf = [](bool on, StatusBit bit) { return on ? statusMask(bit) : Word{0}; };
  return chip._status | bitIf(chip._a._runningClock, StatusBit::CKAEN) |
         bitIf(chip._b._runningClock, StatusBit::CKBEN) |
         bitIf(chip._a._enableAlarm, StatusBit::ALAEN) |
         bitIf(chip._b._enableAlarm, StatusBit::ALBEN) |
         bitIf(chip._enableInterval, StatusBit::ITEN) | bitIf(chip._a._testMode, StatusBit::TESTA) |
         bitIf(chip._b._testMode, StatusBit::TESTB);
}

// The status bits that one clock's events raise between cycle
// `_cycleLastStatus` and `now`; a clock that carried out of its digits is
// re-based at `now`.
Word clockEvents(Instance& clock, Word lastStatus, Word now, StatusBit alarmBit,
                 StatusBit wrapBit) {
  const auto [value, carry] = clockValueAt(now, clock);
  Word events = 0;
  // The value at the last status check is worked out only when the alarm
  // could have been reached since: the CPU asks at every flag test.
  if (clock._enableAlarm && clock._alarmValueValid && value >= clock._alarm &&
      clock._alarm > clockValueAt(lastStatus, clock).first)
    events |= statusMask(alarmBit);
  if (carry) {
    events |= statusMask(wrapBit);
    rebase(clock, value, now);
  }
  return events;
}

// The mask of the event bits that raise the flag line (PUS is not one).
constexpr Word eventMask = 0x1F;

} // namespace

Phineas newPhineas() {
  Phineas chip;
  chip._b._alarm = 0x9999999999000;
  chip._b._runningClock = false;
  return chip;
}

void rebase(Instance& clock, Word value, Word now) {
  clock._clock = value;
  clock._cycleBase = now;
  clock._clockStoppedAt.reset();
  clock._clockStoppedFor = 0;
}

const std::function<void()>& wakeAction(const Phineas& chip) { return chip._wakeAction; }

Phineas wakeAction(Phineas chip, std::function<void()> action) {
  chip._wakeAction = std::move(action);
  return chip;
}

std::pair<Word, bool> clockValueAt(Word now, const Instance& clock) {
  const Wide origin = Wide{clock._cycleBase} + clock._clockStoppedFor;
  // A stopped clock shows what it showed when it was stopped.
  if (clock._clockStoppedAt && *clock._clockStoppedAt < now)
    return valueFromOrigin(clock, origin, *clock._clockStoppedAt);
  if (clock._runningClock)
    return valueFromOrigin(clock, origin, now);
  if (now >= clock._cycleBase)
    return {clock._clock, false};
  return {bcdsub56(clock._clock, bcdHundredths(clock._cycleBase - now)).first, false};
}

Phineas advanceInterval(bool commit, Word now, Phineas chip) {
  if (!chip._enableInterval || !chip._intervalValueValid)
    return chip;
  // No time has passed at a cycle before the base.
  const Word cycles = now >= chip._intervalBase ? now - chip._intervalBase : 0;
  const Word sum = bcdadd(intervalDigits, chip._intervalCount, bcdHundredths(cycles)).first;
  const Word terminal = chip._intervalTerminalCount;
  const bool expired = sum >= terminal;
  if (!commit && !expired)
    return chip;
  // The count wraps as often as the terminal count fits. The valid digits
  // make the BCD order the numeric one, so one division does what repeated
  // BCD subtraction would; a terminal count of 0 leaves 0 at once.
  Word count = sum;
  if (terminal == 0)
    count = 0;
  else if (expired)
    count = toBCD(bcdToBinaryHappy(intervalDigits, sum).first %
                  bcdToBinaryHappy(intervalDigits, terminal).first);
  chip._intervalCount = count;
  chip._intervalBase = now;
  if (expired)
    chip._status |= statusMask(StatusBit::DTZIT);
  return chip;
}

Phineas writePhineas(Phineas chip, Word now, std::uint16_t n, Word value) {
  Instance& clock = selectedClock(chip);
  switch (n) {
  case 1:
    if (clock._hold == Hold::Hold)
      clock._hold = Hold::None;
    [[fallthrough]];
  case 0: rebase(clock, value, now); break;
  case 2:
    clock._alarm = value;
    clock._alarmValueValid = bcdvalid({0, 13}, value);
    break;
  case 3:
    if (chip._aSelect)
      chip._status &= value & 0x3F;
    else
      chip._af = value;
    break;
  case 4: clock._scratch = value; break;
  case 5:
    chip._intervalTerminalCount = value & 0xFFFFF;
    chip._intervalCount = 0;
    chip._intervalBase = now;
    chip._enableInterval = true;
    chip._intervalValueValid = bcdvalid(intervalDigits, chip._intervalTerminalCount);
    break;
  case 7: chip._enableInterval = false; break;
  case 8:
  case 9: clock._testMode = n == 9; break;
  case 10:
  case 11: clock._enableAlarm = n == 11; break;
  case 12:
    if (clock._runningClock) {
      clock._runningClock = false;
      clock._clockStoppedAt = now;
    }
    break;
  case 13:
    if (!clock._runningClock) {
      clock._runningClock = true;
      if (clock._clockStoppedAt) {
        clock._clockStoppedFor += now - *clock._clockStoppedAt;
        clock._clockStoppedAt.reset();
      }
    }
    break;
  case 14:
  case 15: chip._aSelect = n == 15; break;
  default: break;
  }
  return chip;
}

std::pair<Word, Phineas> readPhineas(Phineas chip, Word now, std::uint64_t reg) {
  const Instance& clock = selectedClock(chip);
  Word value = 0;
  switch (reg) {
  case 0:
  case 1: value = clockValueAt(now, clock).first; break;
  case 2: value = clock._alarm; break;
  case 3: value = chip._aSelect ? composedStatus(chip) : chip._af; break;
  case 4: value = clock._scratch; break;
  default: break;
  }
  return {value, std::move(chip)};
}

std::pair<std::optional<int>, Phineas> attentionFlagPhineas(Phineas chip, Word now) {
  chip = advanceInterval(false, now, std::move(chip));
  const Word lastStatus = chip._cycleLastStatus;
  chip._status |= clockEvents(chip._a, lastStatus, now, StatusBit::ALMA, StatusBit::DTZA);
  chip._status |= clockEvents(chip._b, lastStatus, now, StatusBit::ALMB, StatusBit::DTZB);
  std::optional<int> flag;
  if ((chip._status & eventMask) != 0)
    flag = phineasFlag;
  return {flag, std::move(chip)};
}

} // namespace vornale::simulator
