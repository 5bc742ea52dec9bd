// An oracle of the keyboard together with the gate that offers it keys
// (`addKeyEvent`, `addKeyPressed`, `releaseHeldKey`), over seeded programs
// given seeded strokes.
//
// A program here handles keys as the calculator's programs do: it waits
// for a key (it sleeps and looks at the keyboard at its wake, after a
// clear of it or not; or it polls the keyboard, at once or working between
// its looks, as a running program looks at it between its lines, clearing
// the keyboard before, between or after its looks or not), reads the
// key's code (a poller may only count the key it found), waits for its
// release, and works on it: seeded lone
// looks at the keyboard, cut short at a key found or not, then a clear of
// it, and seeded works more of looks and a clear each; or a look just
// before it sleeps again. The strokes: seeded codes and holds (10 to
// 150 ms), sent at once, each after the last one's release, or apart, by a
// front end stamping on its clock or 0, or by a script's db:keyPress. The
// gate runs as the executor runs it: the keys that arrived are sent and
// the waiting ones offered after each slice of 33 instructions, and at a
// run's start and end; a press wakes the sleeping calculator; the clock
// that times the keys goes with the processor's cycles while it runs and
// on alone while it sleeps.
//
// The meaning, worked out from the strokes alone: a program that waits for
// its keys so reads each stroke once, in order (or counts it once), as it
// reads the same keys sent each once it waits. One whose work after its first key clears the
// keyboard again and again without end never waits: it reads no other
// key, and its looks stop finding one down (it never loops on a key).

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/ui.hpp"
#include "simulator/peripherals.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using simulator::KeyStatus;
using simulator::Word;

// How the keys are sent: by a front end stamping them on its clock or 0,
// or by a script's db:keyPress.
enum class Sender : std::uint8_t { StampedFrontEnd, ZeroFrontEnd, KeyPress };

// A stroke pressed `at` ms after the machine starts, held `hold` ms.
struct Stroke {
  std::int64_t code;
  Word at;
  Word hold;
};

// The model's time is up.
struct TimeUp {};

// The calculator as the executor runs it, for a program that handles keys
// through the processor's instructions that look at the keyboard.
class Machine {
public:
  Machine(const std::vector<Stroke>& strokes, Sender sender, Word endMs) : endMs_(endMs) {
    cpu_->update([](NutState& state) {
      state._cycles = 1000;
      state._cpuMode = CpuMode::Safe;
      state._pers._lcd._lcdOn = true;
    });
    for (const Stroke& stroke : strokes) {
      if (sender == Sender::KeyPress) {
        sends_.push_back({stroke.at, [this, stroke] {
                            EXPECT_TRUE(
                                addKeyPressed(*ui_, *cpu_, control_, stroke.code, stroke.hold));
                          }});
        continue;
      }
      for (const bool pressed : {true, false}) {
        const Word at = pressed ? stroke.at : stroke.at + stroke.hold;
        const Word stamp = sender == Sender::ZeroFrontEnd ? 0 : 5000 + at;
        sends_.push_back(
            {at, [this, stroke, pressed, stamp] {
               EXPECT_TRUE(addKeyEvent(*ui_, *cpu_, control_, stroke.code,
                                       pressed ? KeyStatus::KeyPressed : KeyStatus::KeyReleased,
                                       stamp, 7));
             }});
      }
    }
    std::ranges::stable_sort(sends_, {}, &Send::at);
    releaseHeldKey(*ui_, *cpu_, control_, KeyMoment::RunStart);
  }

  // Work of `cycles` cycles without a look at the keyboard.
  void work(Word cycles) {
    while (cycles > 0) {
      const Word step = std::min<Word>(cycles, sliceLength - inSlice_);
      cpu_->update([&](NutState& state) { state._cycles += step; });
      cycles -= step;
      advance(step);
    }
  }
  // CHKKB.
  bool test() {
    bool down = false;
    instruction(
        [&](NutState& state) { down = simulator::testKeyboard(state._cycles, state._pers); });
    return down;
  }
  // CKEY: whether a key was down, its code then noted as read.
  bool read() {
    std::int64_t code = 0;
    instruction(
        [&](NutState& state) { code = simulator::readKeyboard(state._cycles, state._pers); });
    if (code != 0)
      reads_.push_back(code);
    return code != 0;
  }
  // A key found and counted, its code not read.
  void count() { reads_.push_back(0); }
  // RSTKB.
  void reset() {
    instruction([](NutState& state) { simulator::resetKeyboard(state._cycles, state._pers); });
  }
  // POWOFF, as the processor executes it: with a key on the keyboard the
  // calculator runs on from its wake at once; otherwise it sleeps, the run
  // ends, and a key's press wakes it for a new run.
  void sleep() {
    bool sleeps = false;
    cpu_->update([&](NutState& state) {
      state._cycles += 2;
      state._pers = simulator::sleepKeyboard(state._cycles, std::move(state._pers));
      sleeps = simulator::keyQueue(state._pers).empty();
      if (sleeps) {
        state._cpuMode = CpuMode::Off;
        state._asleep = true;
      }
    });
    if (!sleeps)
      return;
    asleep_ = true;
    const Word sleptAt = nowMs();
    asleepMs_ = sleptAt;
    releaseHeldKey(*ui_, *cpu_, control_, KeyMoment::RunEnd);
    while (!woken_) {
      ++asleepMs_;
      if (asleepMs_ > endMs_)
        throw TimeUp{};
      sendDue();
    }
    woken_ = false;
    asleep_ = false;
    releaseHeldKey(*ui_, *cpu_, control_, KeyMoment::RunStart);
    cpu_->update([&](NutState& state) {
      state._asleep = false;
      state._cpuMode = CpuMode::Safe;
      runFromCycle_ = state._cycles;
    });
    runFromMs_ = asleepMs_;
    inSlice_ = 0;
  }

  // The wall clock, in ms: with the cycles while the calculator runs.
  Word nowMs() const {
    if (asleep_)
      return asleepMs_;
    const Word cycles = cpu_->with([](const NutState& state) { return state._cycles; });
    return runFromMs_ + (cycles - runFromCycle_) * 1000 / cyclesPerSecond;
  }

  const std::vector<std::int64_t>& reads() const { return reads_; }
  bool allSent() const { return sent_ == sends_.size(); }
  std::vector<std::string> told() const { return told_; }

private:
  struct Send {
    Word at;
    std::function<void()> send;
  };

  void instruction(const std::function<void(NutState&)>& f) {
    cpu_->update([&](NutState& state) {
      f(state);
      ++state._cycles;
    });
    advance(1);
  }

  // The cycles run in the slice; at its end the keys that came meanwhile
  // are sent and the waiting ones offered.
  void advance(Word cycles) {
    inSlice_ += cycles;
    if (inSlice_ < sliceLength)
      return;
    inSlice_ = 0;
    if (nowMs() > endMs_)
      throw TimeUp{};
    sendDue();
    releaseHeldKey(*ui_, *cpu_, control_, KeyMoment::SliceEnd);
  }

  void sendDue() {
    while (sent_ < sends_.size() && sends_[sent_].at <= nowMs())
      sends_[sent_++].send();
  }

  std::shared_ptr<UICell> ui_ = std::make_shared<UICell>(newUI(simulator::newLCD));
  std::shared_ptr<CPUStateCell> cpu_ = std::make_shared<CPUStateCell>(testing::newState());
  KeyControl control_{
      [this] { return asleep_ ? KeyHold::Asleep : KeyHold::Free; }, [this] { woken_ = asleep_; },
      [this](const std::string& text) { told_.push_back(text); }, [this] { return nowMs(); }};
  std::vector<Send> sends_;
  std::size_t sent_ = 0;
  Word endMs_;
  bool asleep_ = false;
  bool woken_ = false;
  Word asleepMs_ = 0;
  Word runFromMs_ = 0;
  Word runFromCycle_ = 1000;
  Word inSlice_ = 0;
  std::vector<std::int64_t> reads_;
  std::vector<std::string> told_;
};

// A round of a key's work: `looks` looks at the keyboard, each after a
// wait of `wait` cycles, a wait as long and a clear.
struct Round {
  int looks;
  Word wait;
};

// What a program does for each key, once it has read the key's code and
// its release: lone looks after the gaps given, cut short at a key found
// or not, then `tail` cycles more and a clear; then the rounds, once each,
// or (`forever`) the first round without end after its first key. Or,
// with `lookBeforeSleep`, a look that long after the release and a wait
// of 192 cycles, as the operating system's key entry does before it
// sleeps.
struct Work {
  std::vector<Word> looks;
  bool cut = false;
  Word tail = 0;
  std::vector<Round> rounds;
  bool forever = false;
  std::optional<Word> lookBeforeSleep;
};

// Where a program that polls clears the keyboard: not at all, before each
// look, in the middle of the work between two, or after each look that
// found no key.
enum class PollClear : std::uint8_t { None, Before, Between, After };

// A program: its wait for a key (a sleep, its wake clearing the keyboard
// before it looks or not; or polls, `pollGap` cycles of work between two
// looks, each a key test or, `pollsByReads`, a key code read, the keyboard
// cleared as `pollClear` says), whether it reads the code of a key its key
// test found (`countsOnly`: it does not), and its work on each key.
struct Program {
  bool sleeps = true;
  bool resetAtWake = false;
  Word pollGap = 0;
  bool pollsByReads = false;
  PollClear pollClear = PollClear::None;
  bool countsOnly = false;
  Work work;
};

// Runs the program until the machine's time is up, or until it has read
// `enough` keys with every stroke sent; when a look of its work last found
// a key down (ms), if one did.
std::optional<Word> run(const Program& program, Machine& machine, std::size_t enough) {
  std::optional<Word> found;
  const auto look = [&] {
    const bool down = machine.test();
    if (down)
      found = machine.nowMs();
    return down;
  };
  const auto round = [&](const Round& each) {
    for (int k = 0; k < each.looks; ++k) {
      machine.work(each.wait);
      look();
    }
    machine.work(each.wait);
    machine.reset();
  };
  try {
    for (;;) {
      if (machine.reads().size() >= enough && machine.allSent())
        return found;
      if (program.sleeps) {
        for (;;) {
          machine.sleep();
          if (program.resetAtWake)
            machine.reset();
          if (machine.test())
            break;
        }
      } else {
        for (;;) {
          if (program.pollClear == PollClear::Before)
            machine.reset();
          if (program.pollsByReads ? machine.read() : machine.test())
            break;
          if (program.pollClear == PollClear::After)
            machine.reset();
          machine.work(program.pollGap / 2 + 1);
          if (program.pollClear == PollClear::Between)
            machine.reset();
          machine.work(program.pollGap - program.pollGap / 2 + 1);
        }
      }
      if (program.countsOnly)
        machine.count();
      else if (program.sleeps || !program.pollsByReads)
        (void)machine.read();
      do
        machine.reset();
      while (machine.test());
      const Work& work = program.work;
      if (work.lookBeforeSleep) {
        machine.work(*work.lookBeforeSleep);
        machine.test();
        machine.work(192);
        continue;
      }
      bool cut = false;
      for (const Word gap : work.looks) {
        machine.work(gap);
        if (look() && work.cut) {
          cut = true;
          break;
        }
      }
      if (!cut)
        machine.work(work.tail);
      machine.reset();
      for (const Round& each : work.rounds)
        round(each);
      while (work.forever)
        round(work.rounds.front());
    }
  } catch (const TimeUp&) {
    return found;
  }
}

const char* const pollClears[] = {"", ", clears before each look", ", clears between looks",
                                  ", clears after each look"};

std::string describe(const Program& program) {
  std::string text =
      program.sleeps ? fmt::format("sleeps{}", program.resetAtWake ? ", clears at its wake" : "")
                     : fmt::format("polls{}, {} cycles between{}{}",
                                   program.pollsByReads ? " by code reads" : "", program.pollGap,
                                   pollClears[static_cast<int>(program.pollClear)],
                                   program.countsOnly ? ", counts the keys found" : "");
  const Work& work = program.work;
  if (work.lookBeforeSleep)
    return text +
           fmt::format("; a look {} cycles after the release, then sleeps", *work.lookBeforeSleep);
  text += fmt::format("; looks after {}{}, tail {}", fmt::join(work.looks, ", "),
                      work.cut ? ", cut at a key" : "", work.tail);
  for (const Round& each : work.rounds)
    text += fmt::format("; {} looks {} apart and a clear", each.looks, each.wait);
  return text + (work.forever ? ", the last without end" : "");
}

std::string describe(const std::vector<Stroke>& strokes, Sender sender) {
  const char* senders[] = {"a front end on its clock", "a front end stamping 0", "db:keyPress"};
  std::string text = senders[static_cast<int>(sender)];
  for (const Stroke& stroke : strokes)
    text += fmt::format(" {:#x}@{}+{}", stroke.code, stroke.at, stroke.hold);
  return text;
}

class Draw {
public:
  explicit Draw(std::uint32_t seed) : random_(seed) {}
  Word operator()(Word from, Word to) {
    return std::uniform_int_distribution<Word>(from, to)(random_);
  }
  bool oneIn(Word n) { return (*this)(1, n) == 1; }

private:
  std::mt19937 random_;
};

Program drawProgram(Draw& draw, bool forever) {
  Program program;
  program.sleeps = forever || draw.oneIn(2);
  program.resetAtWake = program.sleeps && draw.oneIn(2);
  program.pollGap = draw.oneIn(3) ? 0 : draw(2, 2046);
  program.pollsByReads = !program.sleeps && draw.oneIn(3);
  if (!program.sleeps) {
    program.pollClear = static_cast<PollClear>(draw(0, 3));
    program.countsOnly = !program.pollsByReads && draw.oneIn(2);
  }
  Work& work = program.work;
  if (!forever && program.sleeps && draw.oneIn(6)) {
    work.lookBeforeSleep = draw(100, 1500);
    return program;
  }
  // A poller that clears the keyboard between its looks does as a round of
  // a work does: its work on a key does not look at the keyboard.
  const bool looks = program.pollClear != PollClear::Between;
  for (Word k = 0, n = looks ? draw(0, 5) : 0; k < n; ++k)
    work.looks.push_back(draw(500, 5000));
  work.cut = draw.oneIn(2);
  work.tail = draw(500, 5000);
  for (Word k = 0, n = forever ? 1 : draw(0, 4); k < n; ++k)
    work.rounds.push_back(
        {static_cast<int>(looks ? draw(forever ? 1 : 0, 5) : 0), draw(100, 2046)});
  work.forever = forever;
  return program;
}

// Distinct codes of the calculator's keys, but ON and the top row's.
std::vector<Stroke> drawStrokes(Draw& draw) {
  std::vector<std::int64_t> codes(simulator::calculatorKeyCodes.begin(),
                                  simulator::calculatorKeyCodes.end() - 4);
  std::vector<Stroke> strokes;
  const Word pace = draw(0, 2);
  Word at = draw(300, 1500);
  for (Word k = 0, n = draw(3, 5); k < n; ++k) {
    const std::size_t pick = draw(0, codes.size() - 1);
    const Word hold = draw(10, 150);
    strokes.push_back({codes[pick], at, hold});
    codes.erase(codes.begin() + static_cast<std::ptrdiff_t>(pick));
    at += pace == 0 ? 0 : pace == 1 ? hold : draw(100, 1000);
  }
  return strokes;
}

// The cycles a program's work on one key takes, at most.
Word workCycles(const Work& work) {
  Word cycles = work.tail + work.lookBeforeSleep.value_or(0) + 192;
  for (const Word gap : work.looks)
    cycles += gap;
  for (const Round& each : work.rounds)
    cycles += (static_cast<Word>(each.looks) + 1) * each.wait;
  return cycles;
}

// A seeded sequence: the program, the strokes sent to it and their sender.
struct Sequence {
  Program program;
  std::vector<Stroke> strokes;
  Sender sender;

  std::string text(std::uint32_t seed) const {
    return fmt::format("seed {}: {}; {}", seed, describe(program), describe(strokes, sender));
  }
};

// Runs `check` on the sequence of each of `count` seeds from `first`, its
// program one that clears the keyboard without end after its first key or
// not; `check` tells what went wrong, if anything. The first few failures
// are told.
void expectEverySequence(std::uint32_t first, std::uint32_t count, bool forever,
                         const std::function<std::optional<std::string>(const Sequence&)>& check) {
  std::vector<std::string> failures;
  for (std::uint32_t seed = first; seed < first + count; ++seed) {
    Draw draw(seed);
    Sequence sequence{drawProgram(draw, forever), {}, Sender::StampedFrontEnd};
    sequence.strokes = drawStrokes(draw);
    sequence.sender = static_cast<Sender>(draw(0, 2));
    if (const std::optional<std::string> wrong = check(sequence))
      failures.push_back(sequence.text(seed) + ": " + *wrong);
  }
  std::string told;
  for (std::size_t k = 0; k < std::min<std::size_t>(failures.size(), 5); ++k)
    told += failures[k] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << count
                                << " sequences went wrong, among them:\n"
                                << told;
}

TEST(KeyboardOracle, AProgramThatWaitsForItsKeysReadsEveryStrokeOnceInOrder) {
  expectEverySequence(
      4270, 1500, false, [](const Sequence& sequence) -> std::optional<std::string> {
        const std::vector<Stroke>& strokes = sequence.strokes;
        // Each key: its work twice over (once more for a key pressed again),
        // a round more and 0.1 s of polls before a key cleared unread twice is
        // pressed again, and its wake.
        const Word perKey = 2 * workCycles(sequence.program.work) * 1000 / cyclesPerSecond + 600;
        const Word endMs = strokes.back().at + strokes.back().hold + 2000 + strokes.size() * perKey;
        Machine machine(strokes, sequence.sender, endMs);
        run(sequence.program, machine, strokes.size());
        std::vector<std::int64_t> sent;
        for (const Stroke& stroke : strokes)
          sent.push_back(sequence.program.countsOnly ? 0 : stroke.code);
        if (machine.reads() == sent && machine.told().empty())
          return std::nullopt;
        return fmt::format("read {:#x}{}", fmt::join(machine.reads(), " "),
                           machine.told().empty() ? "" : "; " + machine.told().front());
      });
}

TEST(KeyboardOracle, AProgramThatClearsTheKeyboardWithoutEndReadsNoOtherKeyAndNeverLoopsOnOne) {
  expectEverySequence(42700, 400, true, [](const Sequence& sequence) -> std::optional<std::string> {
    const std::vector<Stroke>& strokes = sequence.strokes;
    // Long after the keys were offered: the work on the first key and two
    // rounds for each of two offers of the second.
    const Word offered =
        strokes.back().at + 3 * workCycles(sequence.program.work) * 1000 / cyclesPerSecond;
    Machine machine(strokes, sequence.sender, offered + 8000);
    const std::optional<Word> found = run(sequence.program, machine, strokes.size() + 1);
    if (machine.reads() == std::vector<std::int64_t>{strokes.front().code} &&
        found.value_or(0) < offered + 4000)
      return std::nullopt;
    return fmt::format("read {:#x}, a key last found at {} ms", fmt::join(machine.reads(), " "),
                       found.value_or(0));
  });
}

} // namespace
} // namespace vornale::debugger::target::nut
