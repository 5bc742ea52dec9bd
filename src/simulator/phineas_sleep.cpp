// The timer chip across the calculator's sleep: while the CPU's cycle
// counter stands still the chip measures time with the host's wall clock,
// and a host thread wakes the calculator when the next timer event is due.

#include "simulator/phineas.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vornale::simulator {

// A host thread that runs a wake action once after a delay, unless it is
// stopped first. The stop and the thread's last look at it happen under one
// mutex, so an action that has not started by the time stop() returns never
// runs.
struct WakeTimer {
  WakeTimer(std::chrono::microseconds delay, std::function<void()> action)
      : thread([this, delay, action = std::move(action)](std::stop_token token) {
          std::unique_lock lock(mutex);
          wakeup.wait_for(lock, token, delay, [] { return false; });
          if (token.stop_requested())
            return;
          // A failure of the action has nowhere to go: the thread ends anyway.
          try {
            action();
          } catch (...) {
          }
        }) {}

  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  // Stops the timer; the thread then ends on its own, and the last handle
  // to the timer waits for that.
  void stop() {
    const std::scoped_lock lock(mutex);
    thread.request_stop();
  }

  // The action runs under the mutex, so it must not drop the last handle.
  ~WakeTimer() { stop(); }

  std::mutex mutex;
  std::condition_variable_any wakeup;
  // Last, so that it is joined before the mutex and condition go.
  std::jthread thread;
};

namespace {

using WideTime = __int128;

constexpr Word picosecondsPerHundredth = 10'000'000'000;

// 8 h 45 min 36 s: the longest delay that starts a wake timer.
constexpr Word longestWakeDelayMicroseconds = 31'536'000'000;

constexpr Word hundredthsFrom1900To1970 = 220'898'880'000;

constexpr DigitRange intervalCountDigits{0, 4};

// Division rounding towards minus infinity.
WideTime floorDiv(WideTime a, WideTime b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

class SystemHostClock final : public HostClock {
public:
  HostTime now() const override {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return {time.tv_sec, std::int64_t{time.tv_nsec} * 1000};
  }

  std::int64_t utcOffset(const HostTime& time) const override {
    const std::time_t seconds = time.seconds;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
      return 0;
    return local.tm_gmtoff;
  }
};

// The wait, in BCD hundredths, until the clock's next event: passing
// through zero when it lies past its alarm, else its enabled alarm. The
// clock is re-based, so its value is `_clock`.
std::optional<Word> clockWait(const Instance& clock) {
  if (!clock._runningClock)
    return std::nullopt;
  if (clock._clock > clock._alarm)
    return bcdsub56(0, clock._clock).first;
  if (clock._enableAlarm && clock._alarmValueValid)
    return bcdsub56(clock._alarm, clock._clock).first;
  return std::nullopt;
}

std::optional<Word> intervalWait(const Phineas& chip) {
  if (!chip._enableInterval || !chip._intervalValueValid)
    return std::nullopt;
  return bcdsub(intervalCountDigits, chip._intervalTerminalCount, chip._intervalCount).first;
}

// The host time from `from` to `to` in BCD hundredths, rounded to the
// nearest; a clock that stepped back gives 0.
Word elapsedHundredths(const HostTime& from, const HostTime& to) {
  const WideTime hundredths =
      100 * (WideTime{to.seconds} - from.seconds) +
      floorDiv(WideTime{to.picoseconds} - from.picoseconds + picosecondsPerHundredth / 2,
               picosecondsPerHundredth);
  return toBCD(hundredths < 0 ? 0 : static_cast<Word>(hundredths));
}

// Moves a running clock on by `elapsed` BCD hundredths at cycle `now`, and
// gives whether it passed through zero.
bool moveClockOn(Instance& clock, Word elapsed, Word now) {
  if (!clock._runningClock)
    return false;
  const auto [sum, carry] = bcdadd56(elapsed, clock._clock);
  rebase(clock, sum, now);
  return carry;
}

// The first start-up: clock A shows the host's local time, in hundredths
// since 1 January 1900.
Phineas firstStartUp(Phineas chip, Word now, const HostClock& hostClock) {
  const HostTime time = hostClock.now();
  const WideTime hostHundredths =
      100 * WideTime{time.seconds} + floorDiv(time.picoseconds, picosecondsPerHundredth);
  const Word local = static_cast<Word>(hostHundredths) +
                     100 * static_cast<Word>(hostClock.utcOffset(time)) + hundredthsFrom1900To1970;
  rebase(chip._a, toBCD(local), now);
  chip._a._runningClock = true;
  chip._lastClock = time;
  return chip;
}

} // namespace

const HostClock& systemHostClock() {
  static const SystemHostClock clock;
  return clock;
}

Phineas bumpTimerSleep(Phineas chip, Word now, const HostClock& clock) {
  const HostTime time = clock.now();
  for (Instance* instance : {&chip._a, &chip._b})
    rebase(*instance, clockValueAt(now, *instance).first, now);
  chip = advanceInterval(true, now, std::move(chip));
  chip._lastClock = time;

  auto [flag, flagged] = attentionFlagPhineas(chip, now);
  if (flag) {
    flagged._wakeAction();
    return std::move(flagged);
  }

  std::vector<Word> waits;
  for (const std::optional<Word>& wait :
       {intervalWait(chip), clockWait(chip._a), clockWait(chip._b)})
    if (wait)
      waits.push_back(*wait);
  if (waits.empty())
    return chip;
  const Word delay = bcdToWord56(std::ranges::min(waits)) * 10'000;
  if (delay > longestWakeDelayMicroseconds)
    return chip;
  // A timer left from an earlier sleep would wake the calculator at a
  // moment that no longer means anything.
  if (chip._wakeTimer)
    chip._wakeTimer->stop();
  chip._wakeTimer = std::make_shared<WakeTimer>(std::chrono::microseconds{delay}, chip._wakeAction);
  return chip;
}

Phineas bumpTimerWake(Phineas chip, Word now, const HostClock& clock) {
  if (!chip._lastClock)
    return firstStartUp(std::move(chip), now, clock);
  const HostTime time = clock.now();
  if (chip._wakeTimer) {
    chip._wakeTimer->stop();
    chip._wakeTimer.reset();
  }
  const Word elapsed = elapsedHundredths(*chip._lastClock, time);
  if (moveClockOn(chip._a, elapsed, now))
    chip._status |= statusMask(StatusBit::DTZA);
  if (moveClockOn(chip._b, elapsed, now))
    chip._status |= statusMask(StatusBit::DTZB);
  if (chip._enableInterval) {
    chip._intervalCount = bcdadd(intervalCountDigits, elapsed, chip._intervalCount).first;
    chip._intervalBase = now;
  }
  chip._lastClock.reset();
  return chip;
}

} // namespace vornale::simulator
