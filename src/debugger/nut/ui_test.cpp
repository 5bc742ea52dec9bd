#include "debugger/nut/ui.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/target/run_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using namespace std::chrono_literals;
using simulator::KeyEvent;
using simulator::KeyQueue;
using simulator::KeyStatus;
using simulator::LCD;

// A front end that records what it is sent and how it is closed. With a
// stall it waits that long in every push after the first `healthy` ones
// and then gives up as a link at its limit does; with `gone` it fails at
// once.
class ScriptedLink : public FrontEndLink {
public:
  explicit ScriptedLink(std::uint64_t id, bool gone = false, std::chrono::milliseconds stall = 0ms,
                        int healthy = 0)
      : id_(id), gone_(gone), stall_(stall), healthy_(healthy) {}

  void push(const std::string& message) override {
    bool stalls = false;
    {
      std::lock_guard lock(mutex_);
      stalls = ++pushesStarted_ > healthy_ && stall_ > 0ms;
      changed_.notify_all();
    }
    if (stalls) {
      std::this_thread::sleep_for(stall_);
      throw FrontEndGone("front end stalled");
    }
    if (gone_)
      throw FrontEndGone("front end gone");
    std::lock_guard lock(mutex_);
    pushes_.push_back(message);
    changed_.notify_all();
  }
  void close(std::uint16_t code, const std::string& reason) override {
    std::lock_guard lock(mutex_);
    closes_.emplace_back(code, reason);
    changed_.notify_all();
  }
  std::uint64_t identity() const override { return id_; }

  // Waits (at most 5 s) until `ready` holds of the link's record.
  template <typename F> bool waitFor(F ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return ready(*this); });
  }
  std::vector<std::string> pushes() {
    std::lock_guard lock(mutex_);
    return pushes_;
  }
  std::vector<std::pair<std::uint16_t, std::string>> closes() {
    std::lock_guard lock(mutex_);
    return closes_;
  }

  std::vector<std::string> pushes_;
  std::vector<std::pair<std::uint16_t, std::string>> closes_;
  int pushesStarted_ = 0;

private:
  std::uint64_t id_;
  bool gone_;
  std::chrono::milliseconds stall_;
  int healthy_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

LCD switchedOn(LCD lcd) {
  lcd._lcdOn = true;
  return lcd;
}

// The display showing `text` (capital letters and blanks) from the first
// position on.
LCD showing(const std::string& text) {
  LCD lcd = switchedOn(simulator::newLCD);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint16_t code = text[i] == ' ' ? 0x20 : static_cast<std::uint16_t>(text[i] - '@');
    lcd._regs[0][i] = code & 0xF;
    lcd._regs[1][i] = (code >> 4) & 0xF;
    lcd._regs[2][i] = 0;
  }
  return lcd;
}

struct FrontEnd : ::testing::Test {
  std::shared_ptr<UICell> uiCell = std::make_shared<UICell>(newUI(simulator::newLCD));
  std::shared_ptr<CPUStateCell> cpuCell = std::make_shared<CPUStateCell>(testing::newState());
  std::mutex notifiedMutex;
  std::vector<std::string> reconnects;
  Notify notify = [this](const kernel::interaction::Notification& n) {
    std::lock_guard lock(notifiedMutex);
    if (const auto* reconnect = std::get_if<kernel::interaction::Reconnect>(&n.notification))
      reconnects.push_back(reconnect->text);
  };

  std::vector<std::string> reconnected() {
    std::lock_guard lock(notifiedMutex);
    return reconnects;
  }
  std::shared_ptr<FrontEndLink> connected() {
    return uiCell->with([](const UI& ui) { return ui._connection; });
  }
  KeyQueue queue() {
    return cpuCell->with([](const NutState& s) { return simulator::keyQueue(s._pers); });
  }
  void setQueue(KeyQueue q) {
    cpuCell->modify([&](const NutState& s) {
      NutState next = s;
      next._pers = simulator::keyQueue(std::move(next._pers), q);
      return next;
    });
  }
};

nlohmann::json lcdUpdate(const std::string& lcd, const std::string& ann) {
  return {{"jsonrpc", "2.0"}, {"method", "lcd-update"}, {"params", {{"lcd", lcd}, {"ann", ann}}}};
}

TEST_F(FrontEnd, NewFrontEndIsPushedThePresentDisplayAtOnce) {
  cpuCell->modify([](const NutState& s) {
    NutState next = s;
    next._pers._lcd = showing("NOW");
    return next;
  });
  auto link = std::make_shared<ScriptedLink>(1);
  addConnection(notify, *uiCell, *cpuCell, link);
  EXPECT_EQ(link->pushes(), std::vector{lcdUpdateMessage(showing("NOW"))});
}

TEST_F(FrontEnd, NewFrontEndThatIsGoneAtOnceIsDropped) {
  auto gone = std::make_shared<ScriptedLink>(1, true);
  addConnection(notify, *uiCell, *cpuCell, gone);
  EXPECT_EQ(connected(), nullptr);
  using Closes = std::vector<std::pair<std::uint16_t, std::string>>;
  EXPECT_EQ(gone->closes(), (Closes{{1000, "closed, switching to another front end"}}));
}

TEST_F(FrontEnd, SendsDisplayTextAndAnnunciators) {
  auto link = std::make_shared<ScriptedLink>(1);
  addConnection(notify, *uiCell, *cpuCell, link);
  auto updater = uiUpdater(notify, uiCell, cpuCell);
  LCD hello = showing("HELLO");
  hello._annunciators = 0x0FFF;
  updater->post()(hello);
  ASSERT_TRUE(link->waitFor([](ScriptedLink& l) { return l.pushes_.size() == 2; }));
  updater->post()(simulator::newLCD);
  ASSERT_TRUE(link->waitFor([](ScriptedLink& l) { return l.pushes_.size() == 3; }));
  const auto pushes = link->pushes();
  EXPECT_EQ(nlohmann::json::parse(pushes[1]),
            lcdUpdate("HELLO       ", "BAT USER GRAD SHIFT O1234 PRGM ALPHA"));
  EXPECT_EQ(nlohmann::json::parse(pushes[2]), lcdUpdate("", ""));
}

TEST_F(FrontEnd, DropsStatesWhileNoFrontEndIsConnected) {
  auto updater = uiUpdater(notify, uiCell, cpuCell);
  updater->post()(showing("LOST"));
  std::this_thread::sleep_for(200ms);
  auto link = std::make_shared<ScriptedLink>(1);
  addConnection(notify, *uiCell, *cpuCell, link);
  updater->post()(showing("SEEN"));
  ASSERT_TRUE(link->waitFor([](ScriptedLink& l) { return l.pushes_.size() == 2; }));
  EXPECT_EQ(link->pushes()[1], lcdUpdateMessage(showing("SEEN")));
  EXPECT_TRUE(reconnected().empty());
}

TEST_F(FrontEnd, SkipsARepeatedStateButSendsTheFirstToANewFrontEnd) {
  auto first = std::make_shared<ScriptedLink>(1);
  addConnection(notify, *uiCell, *cpuCell, first);
  auto updater = uiUpdater(notify, uiCell, cpuCell);
  const LCD same = showing("SAME");
  updater->post()(same);
  ASSERT_TRUE(first->waitFor([](ScriptedLink& l) { return l.pushes_.size() == 2; }));
  updater->post()(same);
  updater->post()(showing("NEXT"));
  ASSERT_TRUE(first->waitFor([](ScriptedLink& l) { return l.pushes_.size() == 3; }));
  EXPECT_EQ(first->pushes()[2], lcdUpdateMessage(showing("NEXT")));

  auto second = std::make_shared<ScriptedLink>(2);
  addConnection(notify, *uiCell, *cpuCell, second);
  updater->post()(showing("NEXT"));
  ASSERT_TRUE(second->waitFor([](ScriptedLink& l) { return l.pushes_.size() == 2; }));
  EXPECT_EQ(second->pushes()[1], lcdUpdateMessage(showing("NEXT")));
  EXPECT_EQ(first->pushes().size(), 3U);
}

TEST_F(FrontEnd, SecondFrontEndClosesTheFirstAndItsStaleEndChangesNothing) {
  auto first = std::make_shared<ScriptedLink>(1);
  auto second = std::make_shared<ScriptedLink>(2);
  addConnection(notify, *uiCell, *cpuCell, first);
  EXPECT_TRUE(reconnected().empty());
  // A key that no front end sent, which stays whatever front end goes.
  setQueue({KeyEvent{12, KeyStatus::KeyPressed, 5}});

  addConnection(notify, *uiCell, *cpuCell, second);
  using Closes = std::vector<std::pair<std::uint16_t, std::string>>;
  EXPECT_EQ(first->closes(), (Closes{{1000, "closed, switching to another front end"}}));
  EXPECT_EQ(reconnected(),
            std::vector<std::string>{"Another user interface connects, disconnecting previous"});
  EXPECT_EQ(queue().size(), 1U);

  setQueue({KeyEvent{13, KeyStatus::KeyPressed, 6}});
  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{1});
  EXPECT_EQ(connected(), second);
  EXPECT_TRUE(second->closes().empty());
  EXPECT_EQ(reconnected().size(), 1U);
  EXPECT_EQ(queue().size(), 1U);

  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{2});
  EXPECT_EQ(connected(), nullptr);
  EXPECT_EQ(second->closes().size(), 1U);
  EXPECT_EQ(reconnected().size(), 1U);
  EXPECT_EQ(queue().size(), 1U);
}

TEST_F(FrontEnd, OnlyAReplacedFrontEndPostsTheReconnect) {
  const std::vector<std::string> one{"Another user interface connects, disconnecting previous"};
  auto first = std::make_shared<ScriptedLink>(1);
  addConnection(notify, *uiCell, *cpuCell, first);
  // The front end closes by itself, and the next comes after it.
  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{1});
  auto second = std::make_shared<ScriptedLink>(2);
  addConnection(notify, *uiCell, *cpuCell, second);
  EXPECT_TRUE(reconnected().empty());
  // One that is there is replaced.
  addConnection(notify, *uiCell, *cpuCell, std::make_shared<ScriptedLink>(3));
  EXPECT_EQ(reconnected(), one);
}

TEST_F(FrontEnd, DropsAFrontEndThatIsGoneAndGoesOn) {
  auto gone = std::make_shared<ScriptedLink>(1, true);
  addConnection(notify, *uiCell, *cpuCell, gone);
  auto updater = uiUpdater(notify, uiCell, cpuCell);
  updater->post()(showing("A"));
  ASSERT_TRUE(gone->waitFor([](ScriptedLink& l) { return !l.closes_.empty(); }));
  EXPECT_EQ(gone->closes()[0].first, 1000);

  auto next = std::make_shared<ScriptedLink>(2);
  addConnection(notify, *uiCell, *cpuCell, next);
  updater->post()(showing("B"));
  ASSERT_TRUE(next->waitFor([](ScriptedLink& l) { return !l.pushes_.empty(); }));
  EXPECT_TRUE(reconnected().empty());
}

TEST_F(FrontEnd, AStalledFrontEndHoldsKeyEventsNoLongerThanItsPushLimit) {
  const auto stall = 400ms;
  auto stalled = std::make_shared<ScriptedLink>(1, false, stall, 1);
  addConnection(notify, *uiCell, *cpuCell, stalled);
  cpuCell->modify([](const NutState& s) {
    NutState on = s;
    on._cpuMode = CpuMode::Safe;
    return on;
  });
  auto updater = uiUpdater(notify, uiCell, cpuCell);
  updater->post()(showing("A"));
  ASSERT_TRUE(stalled->waitFor([](ScriptedLink& l) { return l.pushesStarted_ == 2; }));

  const auto start = std::chrono::steady_clock::now();
  addKeyEvent(*uiCell, *cpuCell, KeyControl{}, 0x12, KeyStatus::KeyPressed, 1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, stall + 1s);
  ASSERT_TRUE(stalled->waitFor([](ScriptedLink& l) { return !l.closes_.empty(); }));

  auto next = std::make_shared<ScriptedLink>(2);
  addConnection(notify, *uiCell, *cpuCell, next);
  EXPECT_EQ(connected(), next);
}

// ---------------------------------------------------------------------------
// Key events

struct Keys : FrontEnd {
  int wakes = 0;
  // None: no program.
  std::optional<RunState> runState = RunStateKind::Running;
  // Whether a stop's list is left to run while the debugger is in control.
  bool listLeft = false;
  // Whether a run is on its way while the debugger is in control.
  bool resuming = false;
  std::vector<std::string> told;
  // The arrival clock of the key transitions (ms).
  std::uint64_t clockMs = 0;
  KeyControl query{[this] {
                     if (!runState)
                       return KeyHold::NoProgram;
                     if (*runState == RunState{RunStateKind::Sleeping})
                       return KeyHold::Asleep;
                     if (!debuggerInControl(*runState))
                       return KeyHold::Free;
                     if (resuming)
                       return KeyHold::Resuming;
                     return listLeft ? KeyHold::ForList : KeyHold::AtRest;
                   },
                   [this] { ++wakes; }, [this](const std::string& text) { told.push_back(text); },
                   [this] { return clockMs; }};

  void cpu(CpuMode mode, bool displayOn, std::uint64_t cycles) {
    cpuCell->modify([&](const NutState& s) {
      NutState next = s;
      next._cpuMode = mode;
      next._pers._lcd._lcdOn = displayOn;
      next._cycles = cycles;
      return next;
    });
  }
  // The calculator asleep at `cycles`, as POWOFF leaves it; with the
  // display off, it is off.
  void asleep(std::uint64_t cycles, bool displayOn = true) {
    cpu(CpuMode::Off, displayOn, cycles);
    cpuCell->modify([](const NutState& s) {
      NutState next = s;
      next._asleep = true;
      return next;
    });
  }
  // The running program has gone on finding no key down for a while: it
  // waits for a key.
  void waitsForKey() {
    cpuCell->modify([](const NutState& s) {
      NutState next = s;
      next._pers._keyboardIdle = true;
      return next;
    });
  }
  // The program's key test at the CPU's cycle.
  bool lookAtKeyboard() {
    bool down = false;
    cpuCell->modify([&](const NutState& s) {
      NutState next = s;
      down = simulator::testKeyboard(next._cycles, next._pers);
      return next;
    });
    return down;
  }
  void key(std::int64_t code, KeyStatus status, std::uint64_t timestamp) {
    EXPECT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, code, status, timestamp));
  }
  std::pair<std::uint64_t, std::uint64_t> keyClock() {
    return uiCell->with([](const UI& ui) { return std::pair{ui._lastKeyTime, ui._lastKeyCycle}; });
  }
  std::vector<HeldKey> held() {
    return uiCell->with([](const UI& ui) { return ui._heldKeys; });
  }

  // The codes a program reads that polls the keyboard every cycle from
  // `from` to `to`, the executor offering the waiting keys a stroke after
  // each cycle as after a slice: it takes the key down when one is, then
  // resets the keyboard until it finds no key down before it looks for the
  // next.
  std::vector<std::int64_t> keysRead(std::uint64_t from, std::uint64_t to) {
    std::vector<std::int64_t> read;
    bool waitingForUp = false;
    for (std::uint64_t time = from; time <= to; ++time) {
      cpu(CpuMode::Safe, true, time);
      releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
      cpuCell->modify([&](const NutState& state) {
        NutState next = state;
        if (waitingForUp) {
          next._pers = simulator::rstkb(time, std::move(next._pers));
          waitingForUp = simulator::testKeyboard(time, next._pers);
        } else if (const std::int64_t code = simulator::readKeyboard(time, next._pers); code != 0) {
          read.push_back(code);
          waitingForUp = true;
        }
        return next;
      });
    }
    return read;
  }
};

// The next press comes once the program has taken the key.
TEST_F(Keys, ConvertsMillisecondsToCyclesWhileOn) {
  cpu(CpuMode::Safe, true, 500);
  waitsForKey();
  key(0x10, KeyStatus::KeyPressed, 5000);
  key(0x10, KeyStatus::KeyReleased, 6000);
  EXPECT_EQ(queue(), (KeyQueue{{0x10, KeyStatus::KeyPressed, 500},
                               {0x10, KeyStatus::KeyReleased, 500 + 6786}}));
  setQueue({});
  cpu(CpuMode::Safe, true, 8000);
  waitsForKey();
  key(0x11, KeyStatus::KeyPressed, 6001);
  EXPECT_EQ(queue(), (KeyQueue{{0x11, KeyStatus::KeyPressed, 500 + 6786 + 6}}));
  EXPECT_EQ(wakes, 0);
}

// A press that the clocks would put ahead of the processor, whose cycle
// count stood still while the debugger held it, is down at once; one that
// comes while the program has not taken the last key waits for it.
TEST_F(Keys, APressIsNeverQueuedAheadOfTheProcessor) {
  cpu(CpuMode::Safe, true, 500);
  waitsForKey();
  key(0x10, KeyStatus::KeyPressed, 5000);
  key(0x10, KeyStatus::KeyReleased, 5100);
  key(0x11, KeyStatus::KeyPressed, 5200);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 500}, {0x10, KeyStatus::KeyReleased, 1178}}));
  EXPECT_EQ(held(), (std::vector<HeldKey>{{0x11, KeyStatus::KeyPressed, 5200}}));
  setQueue({});
  uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
  waitsForKey();
  key(0x10, KeyStatus::KeyPressed, 5000);
  setQueue({});
  waitsForKey();
  key(0x12, KeyStatus::KeyPressed, 9000);
  EXPECT_EQ(queue(), (KeyQueue{{0x12, KeyStatus::KeyPressed, 500}}));
  EXPECT_EQ(keyClock(), (std::pair<std::uint64_t, std::uint64_t>{9000, 500}));
}

TEST_F(Keys, OffCalculatorTakesOnlyTheOnKey) {
  struct Case {
    const char* what;
    std::optional<RunState> runState;
    std::int64_t code;
    KeyQueue queue;
    int wakes;
  };
  const Case cases[] = {
      {"another key", RunStateKind::Sleeping, 0x12, {}, 0},
      {"the ON key", RunStateKind::Sleeping, 24, {{24, KeyStatus::KeyPressed, 300}}, 1},
      {"the ON key, no program", std::nullopt, 24, {}, 0},
      {"the ON key, in control", RunStateKind::Stopped, 24, {}, 0},
      {"the ON key, running", RunStateKind::Running, 24, {{24, KeyStatus::KeyPressed, 300}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    setQueue({});
    wakes = 0;
    runState = c.runState;
    asleep(300, false);
    key(c.code, KeyStatus::KeyPressed, 100);
    EXPECT_EQ(queue(), c.queue);
    EXPECT_EQ(wakes, c.wakes);
    EXPECT_EQ(keyClock(), (std::pair<std::uint64_t, std::uint64_t>{100, 300}));
  }
}

// Strokes that waited and come due while the calculator is off go as the
// same keys sent then do: all but ON are dropped, without a word, and the
// next is offered; ON is pressed and wakes it.
TEST_F(Keys, StrokesThatComeDueWhileTheCalculatorIsOffTakeOnlyTheOnKey) {
  cpu(CpuMode::Safe, true, 1000);
  for (const std::int64_t code : {0x35, 0x36, 24, 0x34}) {
    key(code, KeyStatus::KeyPressed, 100);
    key(code, KeyStatus::KeyReleased, 200);
  }
  EXPECT_EQ(held().size(), 8U);
  runState = RunStateKind::Sleeping;
  asleep(2000, false);
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  EXPECT_EQ(queue(),
            (KeyQueue{{24, KeyStatus::KeyPressed, 2000}, {24, KeyStatus::KeyReleased, 2678}}));
  EXPECT_EQ(held().size(), 2U);
  EXPECT_EQ(wakes, 1);

  // Off again before the last is due: it goes too.
  setQueue({});
  asleep(5000, false);
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_EQ(held(), std::vector<HeldKey>{});
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(told.empty());
}

// A key sent to the off calculator behind the ON key, which has not yet
// turned it on, waits behind it, as it would be read once ON has: only a
// key that nothing is before is judged by the calculator off.
TEST_F(Keys, AKeyBehindTheOnKeyOfAnOffCalculatorWaitsForIt) {
  runState = RunStateKind::Sleeping;
  asleep(300, false);
  key(24, KeyStatus::KeyPressed, 100);
  key(24, KeyStatus::KeyReleased, 200);
  key(0x36, KeyStatus::KeyPressed, 300);
  key(0x36, KeyStatus::KeyReleased, 400);
  EXPECT_EQ(queue(),
            (KeyQueue{{24, KeyStatus::KeyPressed, 300}, {24, KeyStatus::KeyReleased, 978}}));
  EXPECT_EQ(held().size(), 2U);
  EXPECT_EQ(wakes, 1);
}

TEST_F(Keys, InControlOnlyTheReleaseOfTheLastPressedKeyPasses) {
  struct Case {
    std::int64_t code;
    KeyStatus status;
    bool appended;
  };
  const Case cases[] = {
      {0x12, KeyStatus::KeyReleased, true},
      {0x13, KeyStatus::KeyReleased, false},
      {0x13, KeyStatus::KeyPressed, false},
  };
  runState = RunStateKind::StopInstr;
  cpu(CpuMode::Safe, true, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const KeyEvent pressed{0x12, KeyStatus::KeyPressed, 900};
    setQueue({pressed});
    key(c.code, c.status, 50);
    KeyQueue expected{pressed};
    if (c.appended)
      expected.push_back({c.code, c.status, 1000});
    EXPECT_EQ(queue(), expected);
  }
}

TEST_F(Keys, EarlierTimestampIsTiedToTheCurrentCycle) {
  uiCell->modify([](const UI& ui) {
    UI next = ui;
    next._lastKeyTime = 5000;
    next._lastKeyCycle = 1000;
    return next;
  });
  cpu(CpuMode::Safe, true, 2000);
  waitsForKey();
  key(0x30, KeyStatus::KeyPressed, 4000);
  EXPECT_EQ(queue(), (KeyQueue{{0x30, KeyStatus::KeyPressed, 2000}}));
  EXPECT_EQ(keyClock(), (std::pair<std::uint64_t, std::uint64_t>{4000, 2000}));
}

// Both key entries take only the codes of the calculator's keys, whole: a
// code past 8 bits is no key, whatever its low byte.
TEST_F(Keys, ACodeThatIsNoKeyOfTheCalculatorIsRefusedAndQueuesNothing) {
  struct Case {
    std::int64_t code;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {0x32, std::nullopt},
      {0x18, std::nullopt},
      {256 + 0x32, "no key of the calculator has code 306"},
      {-1, "no key of the calculator has code -1"},
      {(std::int64_t{1} << 32) + 0x32, "no key of the calculator has code 4294967346"},
      {0, "no key of the calculator has code 0"},
      {0x20, "no key of the calculator has code 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    setQueue({});
    cpu(CpuMode::Safe, true, 10000);
    const auto event =
        addKeyEvent(*uiCell, *cpuCell, query, c.code, KeyStatus::KeyPressed, 0, scriptKeySender);
    const auto press = addKeyPressed(*uiCell, *cpuCell, query, c.code, 100);
    if (c.refusal) {
      EXPECT_EQ(event.error(), *c.refusal);
      EXPECT_EQ(press.error(), *c.refusal);
      EXPECT_EQ(queue(), KeyQueue{});
    } else {
      EXPECT_TRUE(event);
      EXPECT_TRUE(press);
      // The key that the script's addKeyEvent pressed is down: its
      // addKeyPressed's press is no new stroke, and its release ends the
      // key.
      EXPECT_EQ(queue().size() + held().size(), 2U);
    }
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
  }
}

TEST_F(Keys, PressedKeyIsHeldFromTheCurrentCycle) {
  cpu(CpuMode::Safe, true, 10000);
  waitsForKey();
  EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, 24, 100), 1473U);
  EXPECT_EQ(queue(),
            (KeyQueue{{24, KeyStatus::KeyPressed, 10000}, {24, KeyStatus::KeyReleased, 10678}}));
}

// A press while the last release lies ahead of the CPU, or at its current
// cycle (a hold of 0), is stamped 100 ms behind that release and waits for
// the program to take the key; a later one is stamped from the CPU's cycle
// count. A first press at cycle 0 (right after a run starts) ties the
// clocks as a press at any other cycle does.
TEST_F(Keys, PressesWithoutAPauseAreQueuedInOrder) {
  struct Case {
    std::uint64_t hold;
    // The CPU's cycle count at the first two presses and at the third.
    std::uint64_t firstCycle;
    std::uint64_t laterCycle;
    std::vector<std::uint64_t> pressTimes;
  };
  const Case cases[] = {
      // 1773 + (20000 - 12034) * 1000 / 6786 for the third press.
      {100, 10000, 20000, {1473, 1673, 2946}},
      // 1573 + (20000 - 10678) * 1000 / 6786 for the third press.
      {0, 10000, 20000, {1473, 1573, 2946}},
      // 100 + (10000 - 678) * 1000 / 6786 for the third press, at cycle
      // 678 + 1373 * 6786 / 1000.
      {0, 0, 10000, {0, 100, 1473}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hold) + " ms from cycle " + std::to_string(c.firstCycle));
    setQueue({});
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    cpu(CpuMode::Safe, true, c.firstCycle);
    waitsForKey();
    EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, 19, c.hold), c.pressTimes[0]);
    // The CPU has not passed the first release: the second press follows it.
    EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, 20, c.hold), c.pressTimes[1]);
    cpu(CpuMode::Safe, true, c.laterCycle);
    EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, 21, c.hold), c.pressTimes[2]);
    EXPECT_EQ(queue().size(), 2U);
    EXPECT_EQ(keysRead(c.laterCycle, c.laterCycle + 5000), (std::vector<std::int64_t>{19, 20, 21}));
  }
}

// While the calculator sleeps its cycle count stands still until a key
// wakes it: presses made back to back then wait for each other as they do
// while it runs, each reaching the program, and none is tied to the cycle
// it slept at.
TEST_F(Keys, PressesWithoutAPauseWhileTheCalculatorSleepsAreQueuedInOrder) {
  asleep(10000);
  runState = RunStateKind::Sleeping;
  // A hold of 400 ms is 2714 cycles, a gap of 100 ms 678.
  const std::vector<std::uint64_t> pressTimes{1473, 1973, 2473, 2973};
  const std::vector<std::int64_t> codes{0x36, 0x76, 0x86, 0x35};
  for (std::size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, codes[i], 400), pressTimes[i]);
  EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 10000},
                               {0x36, KeyStatus::KeyReleased, 12714}}));
  EXPECT_EQ(held().size(), 6U);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(keysRead(10000, 26000), codes);
}

// Twenty presses of hold 0 at one cycle reach a program one by one.
TEST_F(Keys, PressesOfHoldZeroAtOneCycleAreAllRead) {
  cpu(CpuMode::Safe, true, 10000);
  std::vector<std::int64_t> pressed;
  for (const std::int64_t code : {0x10, 0x30, 0x70, 0x80, 0xC0, 0x11, 0x31, 0x71, 0x81, 0xC1,
                                  0x12, 0x32, 0x72, 0x82, 0xC2, 0x13, 0x73, 0x83, 0xC3, 0x14}) {
    ASSERT_TRUE(addKeyPressed(*uiCell, *cpuCell, query, code, 0));
    pressed.push_back(code);
  }
  EXPECT_EQ(keysRead(10000, 10000 + 21 * 678), pressed);
}

// While a stop's list is left to run, transitions wait; once the program
// runs on, each stroke goes to the queue when it holds no press and the
// program is ready for a key: not as its run starts, nor at its first look
// at the keyboard (a power-on's), nor at the look that ends its wait for a
// key's release, but once it has gone on finding no key down for 678
// cycles (two looks that far apart), or as it sleeps (which wakes it).
// Each goes down at the program's next look at the keyboard (at once as
// it sleeps) and is released its hold later; a key that comes meanwhile
// waits behind them.
TEST_F(Keys, KeysHeldForAListGoOneStrokeAtATimeOnceTheProgramRunsOn) {
  cpu(CpuMode::Safe, true, 1000);
  runState = RunStateKind::Stopped;
  listLeft = true;
  key(0x10, KeyStatus::KeyPressed, 5000);
  key(0x10, KeyStatus::KeyReleased, 5100);
  key(0x11, KeyStatus::KeyPressed, 5300);
  key(0x11, KeyStatus::KeyReleased, 5400);
  EXPECT_EQ(queue(), KeyQueue{});

  runState = RunStateKind::Running;
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunStart);
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_FALSE(lookAtKeyboard());
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
  EXPECT_EQ(queue(), KeyQueue{});
  cpu(CpuMode::Safe, true, 1677);
  EXPECT_FALSE(lookAtKeyboard());
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
  EXPECT_EQ(queue(), KeyQueue{});
  cpu(CpuMode::Safe, true, 1678);
  EXPECT_FALSE(lookAtKeyboard());
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 1678}, {0x10, KeyStatus::KeyReleased, 2356}}));
  key(0x12, KeyStatus::KeyPressed, 6000);
  key(0x12, KeyStatus::KeyReleased, 6100);
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  EXPECT_EQ(queue().size(), 2U);

  // The key goes down as the program next looks, held 678 cycles from
  // there; the program reads it, resets the keyboard and finds no key down
  // as its wait for the release ends, then works without a look.
  cpu(CpuMode::Safe, true, 2400);
  EXPECT_TRUE(lookAtKeyboard());
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 2400}, {0x10, KeyStatus::KeyReleased, 3078}}));
  cpuCell->modify([](const NutState& state) {
    NutState next = state;
    EXPECT_EQ(simulator::readKeyboard(next._cycles, next._pers), 0x10);
    return next;
  });
  cpu(CpuMode::Safe, true, 3100);
  cpuCell->modify([](const NutState& state) {
    NutState next = state;
    next._pers = simulator::rstkb(next._cycles, std::move(next._pers));
    return next;
  });
  EXPECT_FALSE(lookAtKeyboard());
  cpu(CpuMode::Safe, true, 9000);
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
  EXPECT_EQ(queue(), KeyQueue{});
  asleep(10000);
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  EXPECT_EQ(queue(), (KeyQueue{{0x11, KeyStatus::KeyPressed, 10000},
                               {0x11, KeyStatus::KeyReleased, 10678}}));
  EXPECT_EQ(keyClock(), (std::pair<std::uint64_t, std::uint64_t>{5400, 10678}));
  setQueue({});
  asleep(11000);
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  EXPECT_EQ(queue(), (KeyQueue{{0x12, KeyStatus::KeyPressed, 11000},
                               {0x12, KeyStatus::KeyReleased, 11678}}));
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(told.empty());
}

// A press typed while the running program works on the last key, before it
// waits for the next, waits for it as a key behind another does: it goes
// as the program sleeps, or once it has looked for 678 cycles.
TEST_F(Keys, APressWhileTheProgramWorksWaitsUntilItIsReadyForAKey) {
  cpu(CpuMode::Safe, true, 1000);
  EXPECT_FALSE(lookAtKeyboard());
  key(0x10, KeyStatus::KeyPressed, 100);
  key(0x10, KeyStatus::KeyReleased, 110);
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_EQ(held().size(), 2U);
  cpu(CpuMode::Safe, true, 1678);
  EXPECT_FALSE(lookAtKeyboard());
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 1678}, {0x10, KeyStatus::KeyReleased, 1745}}));

  setQueue({});
  cpu(CpuMode::Safe, true, 3000);
  key(0x11, KeyStatus::KeyPressed, 400);
  EXPECT_EQ(queue(), KeyQueue{});
  runState = RunStateKind::Sleeping;
  asleep(5000);
  key(0x12, KeyStatus::KeyPressed, 500);
  EXPECT_EQ(queue(), (KeyQueue{{0x11, KeyStatus::KeyPressed, 5000}}));
  EXPECT_EQ(held(), (std::vector<HeldKey>{{0x12, KeyStatus::KeyPressed, 500}}));
  EXPECT_EQ(wakes, 1);
}

// A stroke is held at least as long as its two transitions were apart,
// on the sender's clock or on arrival, whichever is longer: one that
// waited for a list, and the release of a key pressed on the queue that
// comes while the list holds the processor's clock.
TEST_F(Keys, AStrokeIsHeldAsLongAsItsTransitionsCameApart) {
  struct Case {
    const char* what;
    std::uint64_t releaseStamp;
    std::uint64_t releaseArrival;
    std::uint64_t hold;
  };
  const Case cases[] = {
      {"stamps 0, 100 ms apart on arrival", 1000, 100, 678},
      {"100 ms apart on the clock, together on arrival", 1100, 0, 678},
      {"50 ms on the clock, 200 ms on arrival", 1050, 200, 1357},
      {"released before the press, 100 ms apart on arrival", 900, 100, 678},
      {"together", 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool waited : {true, false}) {
      SCOPED_TRACE(waited ? "waited for the list" : "pressed on the queue");
      uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
      setQueue({});
      cpu(CpuMode::Safe, true, 5000);
      waitsForKey();
      runState = RunStateKind::Stopped;
      listLeft = true;
      if (!waited) {
        runState = RunStateKind::Running;
        listLeft = false;
      }
      clockMs = 0;
      key(0x10, KeyStatus::KeyPressed, 1000);
      runState = RunStateKind::Stopped;
      listLeft = true;
      clockMs = c.releaseArrival;
      key(0x10, KeyStatus::KeyReleased, c.releaseStamp);
      runState = RunStateKind::Running;
      releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunStart);
      EXPECT_EQ(queue(), (KeyQueue{{0x10, KeyStatus::KeyPressed, 5000},
                                   {0x10, KeyStatus::KeyReleased, 5000 + c.hold}}));
    }
  }
}

// A release whose press is neither on the queue nor waiting is of a key
// that is not down: it is dropped, whatever holds the calculator, so that
// nothing stays on the queue that no keyboard reset of the program takes
// (the calculator would never sleep again). One whose press waits waits.
TEST_F(Keys, AReleaseOfAKeyThatIsNotDownIsDropped) {
  cpu(CpuMode::Safe, true, 1000);
  runState = RunStateKind::HitBreakpoint;
  key(0x10, KeyStatus::KeyPressed, 100);
  runState = RunStateKind::Running;
  key(0x10, KeyStatus::KeyReleased, 200);
  key(0x11, KeyStatus::KeyReleased, 300);
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_EQ(held(), std::vector<HeldKey>{});
  EXPECT_EQ(told, std::vector<std::string>{droppedAtStop(0x10)});

  setQueue({{0x12, KeyStatus::KeyPressed, 900}});
  key(0x13, KeyStatus::KeyPressed, 400);
  runState = RunStateKind::HitBreakpoint;
  key(0x13, KeyStatus::KeyReleased, 500);
  EXPECT_EQ(held(), (std::vector<HeldKey>{{0x13, KeyStatus::KeyPressed, 400},
                                          {0x13, KeyStatus::KeyReleased, 500}}));
}

// A key that is down cannot go down again: a press of it before its
// release (as a front end sends while the key auto-repeats) is no new
// stroke, on the keyboard, at a stop, waiting for the program or for a
// list, or held past the hold limit, which has taken its press off the
// keyboard; its one release ends it, and the next press is a stroke of its
// own. The ON key of a calculator that is off wakes it once.
TEST_F(Keys, APressOfAKeyThatIsDownIsNoNewStroke) {
  struct Case {
    const char* what;
    // Before the press, and between the press and its repeat.
    std::function<void()> before;
    std::function<void()> between;
    std::int64_t code;
    KeyQueue queue;
    std::vector<HeldKey> held;
    int wakes;
    // The strokes on the keyboard and waiting once the key is pressed
    // again after its release.
    std::size_t strokesAfter = 3;
  };
  const Case cases[] = {
      {"on the keyboard",
       [&] { waitsForKey(); },
       [] {},
       0x36,
       {{0x36, KeyStatus::KeyPressed, 1000}, {0x36, KeyStatus::KeyReleased, 1678}},
       {},
       0},
      {"on the keyboard at a stop that waits for a command",
       [&] { waitsForKey(); },
       [&] { runState = RunStateKind::HitBreakpoint; },
       0x36,
       {{0x36, KeyStatus::KeyPressed, 1000}, {0x36, KeyStatus::KeyReleased, 1678}},
       {},
       0},
      {"waiting for the program",
       [] {},
       [] {},
       0x36,
       {},
       {{0x36, KeyStatus::KeyPressed, 1000}, {0x36, KeyStatus::KeyReleased, 1100}},
       0},
      {"waiting for a list",
       [&] {
         runState = RunStateKind::HitBreakpoint;
         listLeft = true;
       },
       [] {},
       0x36,
       {},
       {{0x36, KeyStatus::KeyPressed, 1000, 0, true},
        {0x36, KeyStatus::KeyReleased, 1100, 0, true}},
       0},
      {"the ON key of a calculator that is off",
       [&] {
         runState = RunStateKind::Sleeping;
         asleep(1000, false);
       },
       [] {},
       24,
       {{24, KeyStatus::KeyPressed, 1000}, {24, KeyStatus::KeyReleased, 1678}},
       {},
       1},
      {"held past the hold limit",
       [&] { waitsForKey(); },
       [&] {
         ASSERT_TRUE(lookAtKeyboard());
         cpuCell->modify([](const NutState& s) {
           NutState next = s;
           next._cycles = 1000 + 67861;
           next._pers = simulator::rstkb(next._cycles, std::move(next._pers));
           return next;
         });
         ASSERT_TRUE(queue().empty());
       },
       0x36,
       {},
       {},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    cpuCell->modify([](const NutState&) { return testing::newState(); });
    runState = RunStateKind::Running;
    listLeft = false;
    wakes = 0;
    cpu(CpuMode::Safe, true, 1000);
    c.before();
    key(c.code, KeyStatus::KeyPressed, 1000);
    c.between();
    key(c.code, KeyStatus::KeyPressed, 1030);
    key(c.code, KeyStatus::KeyPressed, 1060);
    key(c.code, KeyStatus::KeyReleased, 1100);
    EXPECT_EQ(queue(), c.queue);
    EXPECT_EQ(held(), c.held);
    EXPECT_EQ(wakes, c.wakes);
    EXPECT_TRUE(told.empty());
    // Released, the key goes down again: a stroke that waits behind the one
    // the program has not taken, or the program's next.
    key(c.code, KeyStatus::KeyPressed, 1200);
    EXPECT_EQ(queue().size() + held().size(), c.strokesAfter);
  }
}

// The program's sleep presses a key it has not taken (one let in while it
// was judged to wait) at the sleep: the key's release, which comes after
// that, is as far behind the press as it was sent, so that the key keeps
// its hold.
TEST_F(Keys, AReleaseAfterTheSleepMovedItsPressKeepsTheKeysHold) {
  cpu(CpuMode::Safe, true, 1000);
  waitsForKey();
  key(0x36, KeyStatus::KeyPressed, 1000);
  cpuCell->modify([](const NutState& s) {
    NutState next = s;
    next._pers = simulator::sleepKeyboard(1100, std::move(next._pers));
    return next;
  });
  key(0x36, KeyStatus::KeyReleased, 1020);
  // 20 ms are 135 cycles.
  EXPECT_EQ(queue(),
            (KeyQueue{{0x36, KeyStatus::KeyPressed, 1100}, {0x36, KeyStatus::KeyReleased, 1235}}));
}

// db:keyPress on a key that the script's db:keyEvent holds down: its press
// is no new stroke, and its release ends the key.
TEST_F(Keys, AScriptsKeyPressOfAKeyThatIsDownEndsIt) {
  cpu(CpuMode::Safe, true, 1000);
  waitsForKey();
  ASSERT_TRUE(
      addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 1000, scriptKeySender));
  // Stamped 100 ms behind the last event, released 100 ms later: 200 ms
  // after the press on the keyboard.
  EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, 0x36, 100), 1100U);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000}, {0x36, KeyStatus::KeyReleased, 2357}}));
  EXPECT_TRUE(held().empty());
}

// A key that two senders press is down while either holds it: the press
// of the second is no new stroke, and the first release ends only its own
// sender's hold; the last ends the key, which a press after that strokes
// again. So for a key on the keyboard, one that waits for the program, and
// one that waits for a list, by each pair of senders (a front end's
// WebSocket, a post to /rpc, a script), the second released first or last.
TEST_F(Keys, AKeyIsDownWhileAnySenderThatPressedItHoldsIt) {
  const std::uint64_t senders[] = {7, noFrontEndLink, scriptKeySender};
  const auto send = [&](KeyStatus status, std::uint64_t timestamp, std::uint64_t sender) {
    EXPECT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, status, timestamp, sender));
  };
  const struct {
    const char* what;
    std::function<void()> before;
  } places[] = {{"on the keyboard", [&] { waitsForKey(); }},
                {"waiting for the program", [] {}},
                {"waiting for a list", [&] {
                   runState = RunStateKind::HitBreakpoint;
                   listLeft = true;
                 }}};
  for (const auto& place : places)
    for (const std::uint64_t first : senders)
      for (const std::uint64_t second : senders)
        for (const bool secondLast : {false, true}) {
          if (first == second)
            continue;
          SCOPED_TRACE(std::string(place.what) + ", senders " + std::to_string(first) + " and " +
                       std::to_string(second) + (secondLast ? ", the second last" : ""));
          uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
          cpuCell->modify([](const NutState&) { return testing::newState(); });
          runState = RunStateKind::Running;
          listLeft = false;
          cpu(CpuMode::Safe, true, 1000);
          place.before();
          send(KeyStatus::KeyPressed, 1000, first);
          send(KeyStatus::KeyPressed, 1030, first);
          send(KeyStatus::KeyPressed, 1050, second);
          const std::uint64_t last = secondLast ? second : first;
          send(KeyStatus::KeyReleased, 1100, secondLast ? first : second);
          // The sender that holds it repeats its press.
          send(KeyStatus::KeyPressed, 1130, last);
          // One press, no release: the key is down.
          EXPECT_EQ(queue().size() + held().size(), 1U);
          send(KeyStatus::KeyReleased, 1200, last);
          EXPECT_EQ(queue().size() + held().size(), 2U);
          // A release of the key that is up changes nothing; a press after
          // it is a new stroke.
          send(KeyStatus::KeyReleased, 1230, first);
          EXPECT_EQ(queue().size() + held().size(), 2U);
          send(KeyStatus::KeyPressed, 1260, first);
          EXPECT_EQ(queue().size() + held().size(), 3U);
        }
}

// A key that a script holds by a timed hold (db:keyPress with a hold, or
// db:keyEvent's press and release stamped that far apart, sent at once)
// is down from its press to its release: another sender's press of it
// meanwhile is no new stroke, and its release ends only its own hold. The
// key goes up at the script's release, or later at the other's where that
// holds it longer. So for the script's stroke on the keyboard and waiting
// for the program, by a front end's WebSocket and a post to /rpc.
TEST_F(Keys, AKeyAScriptHoldsByATimedHoldIsDownUntilItsRelease) {
  const std::uint64_t frontEnds[] = {7, noFrontEndLink};
  // 2 s are 13,572 cycles; the script's press at 1000.
  const std::uint64_t scriptRelease = 1000 + 13572;
  for (const bool byEvents : {false, true})
    for (const std::uint64_t other : frontEnds)
      for (const bool otherLonger : {false, true}) {
        SCOPED_TRACE(std::string(byEvents ? "db:keyEvent" : "db:keyPress") + ", sender " +
                     std::to_string(other) + (otherLonger ? ", held longer by it" : ""));
        uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
        cpuCell->modify([](const NutState&) { return testing::newState(); });
        runState = RunStateKind::Running;
        clockMs = 0;
        cpu(CpuMode::Safe, true, 1000);
        waitsForKey();
        if (byEvents) {
          ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 5000,
                                  scriptKeySender));
          ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased, 7000,
                                  scriptKeySender));
        } else {
          ASSERT_TRUE(addKeyPressed(*uiCell, *cpuCell, query, 0x36, 2000));
        }
        ASSERT_TRUE(lookAtKeyboard());
        ASSERT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000},
                                     {0x36, KeyStatus::KeyReleased, scriptRelease}}));
        // 0.8 s later the other presses it, and releases it 0.1 s after
        // that, or 2.3 s after the script's press.
        cpu(CpuMode::Safe, true, 1000 + 5428);
        clockMs = 800;
        ASSERT_TRUE(
            addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 90000, other));
        EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000}}));
        const std::uint64_t otherRelease = otherLonger ? 1000 + 15608 : 1000 + 6107;
        cpu(CpuMode::Safe, true, otherRelease);
        clockMs = otherLonger ? 2300 : 900;
        ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased,
                                otherLonger ? 91500 : 90100, other));
        EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000},
                                     {0x36, KeyStatus::KeyReleased,
                                      otherLonger ? otherRelease : scriptRelease}}));
        EXPECT_TRUE(held().empty());
      }

  // The script's stroke waits behind a key the program has not taken: the
  // other's press 0.8 s after the script's, and its release, change nothing;
  // a press of it once the script's hold is over is a stroke of its own.
  for (const std::uint64_t other : frontEnds) {
    SCOPED_TRACE("waiting, sender " + std::to_string(other));
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    cpuCell->modify([](const NutState&) { return testing::newState(); });
    clockMs = 0;
    cpu(CpuMode::Safe, true, 1000);
    setQueue({{0x10, KeyStatus::KeyPressed, 900}});
    ASSERT_TRUE(addKeyPressed(*uiCell, *cpuCell, query, 0x36, 2000));
    ASSERT_EQ(held().size(), 2U);
    clockMs = 800;
    ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 90000, other));
    clockMs = 900;
    ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased, 90100, other));
    EXPECT_EQ(held().size(), 2U);
    clockMs = 2100;
    ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 91300, other));
    EXPECT_EQ(held().size(), 3U);
  }

  // Held by the other past the script's release while the script's stroke
  // waits, the key stays down until the other's release: pressed once the
  // program takes keys again, it is held 2.3 s.
  for (const bool otherLast : {false, true}) {
    SCOPED_TRACE(otherLast ? "waiting, the other released last" : "waiting, within the hold");
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    cpuCell->modify([](const NutState&) { return testing::newState(); });
    clockMs = 0;
    cpu(CpuMode::Safe, true, 1000);
    setQueue({{0x10, KeyStatus::KeyPressed, 900}});
    ASSERT_TRUE(addKeyPressed(*uiCell, *cpuCell, query, 0x36, 2000));
    clockMs = 800;
    ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 90000, 7));
    if (otherLast) {
      clockMs = 2300;
      ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased, 91500, 7));
    }
    setQueue({});
    asleep(5000);
    releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
    if (otherLast) {
      // 2.3 s are 15,607 cycles.
      EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 5000},
                                   {0x36, KeyStatus::KeyReleased, 5000 + 15607}}));
    } else {
      EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 5000}}));
      clockMs = 2400;
      ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased, 91600, 7));
      EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 5000},
                                   {0x36, KeyStatus::KeyReleased, 5000 + 13572}}));
    }
  }
}

// Each sender stamps its keys on its own clock: a release by the last
// sender that holds a key, whose clock another sender's event came on
// since, lands where it comes, not where the other clock's stamps would
// put it (far ahead, the key down until the hold limit); so does the
// release of a stroke that waits, pressed by one sender and released by
// another.
TEST_F(Keys, EachSendersStampsCountOnItsOwnClock) {
  const std::uint64_t stamps[][2] = {{1'700'000'000'000, 0}, {0, 1'700'000'000'000}};
  for (const auto& [holderStamp, presserStamp] : stamps)
    for (const bool waits : {false, true})
      for (const bool presserLast : {false, true}) {
        SCOPED_TRACE(std::to_string(holderStamp) + (waits ? ", waiting" : ", on the keyboard") +
                     (presserLast ? ", the presser released last" : ""));
        uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
        cpuCell->modify([](const NutState&) { return testing::newState(); });
        cpu(CpuMode::Safe, true, 1000);
        if (!waits)
          waitsForKey();
        clockMs = 0;
        ASSERT_TRUE(
            addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, holderStamp, 7));
        clockMs = 50;
        ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, presserStamp,
                                noFrontEndLink));
        clockMs = 100;
        if (presserLast)
          ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased,
                                  holderStamp + 100, 7));
        else
          ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased,
                                  presserStamp + 50, noFrontEndLink));
        clockMs = 200;
        if (presserLast)
          ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased,
                                  presserStamp + 150, noFrontEndLink));
        else
          ASSERT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased,
                                  holderStamp + 200, 7));
        if (waits) {
          waitsForKey();
          releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
        }
        // 200 ms held: 1357 cycles.
        EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000},
                                     {0x36, KeyStatus::KeyReleased, 1000 + 1357}}));
      }
}

// A front end that goes while another sender holds its key down leaves the
// key down, for that sender's release to end.
TEST_F(Keys, AFrontEndThatGoesLeavesDownAKeyAnotherSenderHolds) {
  cpu(CpuMode::Safe, true, 1000);
  waitsForKey();
  addConnection(notify, *uiCell, *cpuCell, std::make_shared<ScriptedLink>(1));
  EXPECT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 1000, 1));
  EXPECT_TRUE(
      addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyPressed, 1050, noFrontEndLink));
  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{1});
  EXPECT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000}}));
  // Its release, on the clock of its own sender, lands where it comes.
  cpu(CpuMode::Safe, true, 1678);
  EXPECT_TRUE(
      addKeyEvent(*uiCell, *cpuCell, query, 0x36, KeyStatus::KeyReleased, 1100, noFrontEndLink));
  EXPECT_EQ(queue(),
            (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000}, {0x36, KeyStatus::KeyReleased, 1678}}));
}

// A front end that goes, at its end or replaced by another, takes the
// strokes it sent that wait and lifts its key that is down on the
// keyboard, whether it went there at once or after waiting; a stroke of it
// that the keyboard holds whole stays, and so does every key of another
// sender (a post to /rpc, a script), waiting or on the keyboard. Keys that
// a replaced front end sends before its end go at its end.
TEST_F(Keys, AFrontEndThatGoesTakesOnlyItsOwnKeys) {
  const auto send = [&](std::int64_t code, KeyStatus status, std::uint64_t timestamp,
                        std::uint64_t link) {
    EXPECT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, code, status, timestamp, link));
  };
  const auto ready = [&] {
    setQueue({});
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    cpu(CpuMode::Safe, true, 1000);
    waitsForKey();
  };
  const auto press = [](std::int64_t code, std::uint64_t timestamp) {
    return HeldKey{code, KeyStatus::KeyPressed, timestamp};
  };
  const auto release = [](std::int64_t code, std::uint64_t timestamp) {
    return HeldKey{code, KeyStatus::KeyReleased, timestamp};
  };

  ready();
  addConnection(notify, *uiCell, *cpuCell, std::make_shared<ScriptedLink>(1));
  send(0x36, KeyStatus::KeyPressed, 1000, 1);
  send(0x35, KeyStatus::KeyPressed, 1050, noFrontEndLink);
  send(0x35, KeyStatus::KeyReleased, 1150, noFrontEndLink);
  send(0x34, KeyStatus::KeyPressed, 1200, 1);
  send(0x34, KeyStatus::KeyReleased, 1300, 1);
  send(0x16, KeyStatus::KeyPressed, 1350, noFrontEndLink);
  ASSERT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000}}));
  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{1});
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_EQ(held(),
            (std::vector<HeldKey>{press(0x35, 1050), release(0x35, 1150), press(0x16, 1350)}));
  EXPECT_EQ(connected(), nullptr);

  // Its key went to the keyboard after waiting.
  ready();
  cpuCell->modify([](const NutState& state) {
    NutState next = state;
    next._pers._keyboardIdle = false;
    return next;
  });
  addConnection(notify, *uiCell, *cpuCell, std::make_shared<ScriptedLink>(2));
  send(0x36, KeyStatus::KeyPressed, 1000, 2);
  waitsForKey();
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::SliceEnd);
  ASSERT_EQ(queue(), (KeyQueue{{0x36, KeyStatus::KeyPressed, 1000}}));
  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{2});
  EXPECT_EQ(queue(), KeyQueue{});

  ready();
  addConnection(notify, *uiCell, *cpuCell, std::make_shared<ScriptedLink>(3));
  send(0x36, KeyStatus::KeyPressed, 1000, 3);
  send(0x36, KeyStatus::KeyReleased, 1100, 3);
  send(0x35, KeyStatus::KeyPressed, 1200, 3);
  send(0x35, KeyStatus::KeyReleased, 1300, 3);
  send(0x34, KeyStatus::KeyPressed, 1400, noFrontEndLink);
  const KeyQueue whole{{0x36, KeyStatus::KeyPressed, 1000}, {0x36, KeyStatus::KeyReleased, 1678}};
  ASSERT_EQ(queue(), whole);
  auto next = std::make_shared<ScriptedLink>(4);
  addConnection(notify, *uiCell, *cpuCell, next);
  EXPECT_EQ(queue(), whole);
  EXPECT_EQ(held(), std::vector<HeldKey>{press(0x34, 1400)});
  send(0x76, KeyStatus::KeyPressed, 1500, 3);
  send(0x86, KeyStatus::KeyPressed, 1600, 4);
  addConnection(notify, *uiCell, *cpuCell, ConnectionEnded{3});
  EXPECT_EQ(held(), (std::vector<HeldKey>{press(0x34, 1400),
                                          {0x86, KeyStatus::KeyPressed, 1600, 0, false, 4}}));
  EXPECT_EQ(connected(), next);
  EXPECT_EQ(reconnected().size(), 1U);
}

// Keys that waited for the program when a stop came stay for the resume
// that follows, the stop being none of the program's, and so does a press
// typed behind them at the stop; those that came for the stop's list or a
// breakpoint's callback go with a stop that waits for a command, each with
// its release, the first press dropped told.
TEST_F(Keys, KeysThatWaitedForTheProgramStayAtAStopThatWaitsForACommand) {
  cpu(CpuMode::Safe, true, 1000);
  setQueue({{0x12, KeyStatus::KeyPressed, 900}});
  key(0x10, KeyStatus::KeyPressed, 100);
  key(0x10, KeyStatus::KeyReleased, 200);
  runState = RunStateKind::HitBreakpoint;
  listLeft = true;
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  key(0x11, KeyStatus::KeyPressed, 300);
  listLeft = false;
  dropHeldKeysAtRest(*uiCell, query);
  key(0x11, KeyStatus::KeyReleased, 400);
  key(0x13, KeyStatus::KeyPressed, 500);
  key(0x13, KeyStatus::KeyReleased, 600);
  const std::vector<HeldKey> forTheResume{{0x10, KeyStatus::KeyPressed, 100},
                                          {0x10, KeyStatus::KeyReleased, 200},
                                          {0x13, KeyStatus::KeyPressed, 500},
                                          {0x13, KeyStatus::KeyReleased, 600}};
  EXPECT_EQ(held(), forTheResume);
  EXPECT_EQ(told, std::vector<std::string>{droppedAtStop(0x11)});

  runState = RunStateKind::Running;
  setQueue({});
  waitsForKey();
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunStart);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 1000}, {0x10, KeyStatus::KeyReleased, 1678}}));
  EXPECT_EQ(held().size(), 2U);
}

// A kill or a restart drops the run's keys, those that wait (the first
// press told as one with no program) and those on the queue.
TEST_F(Keys, AKillOrARestartDropsTheKeysOfTheRun) {
  cpu(CpuMode::Safe, true, 1000);
  runState = RunStateKind::HitBreakpoint;
  listLeft = true;
  setQueue({{0x12, KeyStatus::KeyPressed, 900}});
  key(0x10, KeyStatus::KeyPressed, 100);
  key(0x11, KeyStatus::KeyPressed, 200);
  dropKeysOfEndedRun(*uiCell, *cpuCell, query);
  runState = std::nullopt;
  key(0x10, KeyStatus::KeyReleased, 300);
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_EQ(held(), std::vector<HeldKey>{});
  EXPECT_EQ(told, std::vector<std::string>{droppedWithoutProgram(0x10)});
}

// Nothing of a run that a kill or a restart ends makes the next run's
// program ready for a key: a key that comes as that run starts waits,
// whether the old program slept or waited for a key, and does not go into
// the new one's cold start.
TEST_F(Keys, AKeyAsTheNextRunStartsWaitsUntilItsProgramIsReady) {
  for (const bool slept : {true, false}) {
    SCOPED_TRACE(slept ? "the old program slept" : "the old program waited for a key");
    uiCell->modify([](const UI&) { return newUI(simulator::newLCD); });
    setQueue({});
    if (slept)
      asleep(1000);
    else
      cpu(CpuMode::Safe, true, 1000);
    waitsForKey();
    runState = RunStateKind::Stopped;
    resuming = false;
    dropKeysOfEndedRun(*uiCell, *cpuCell, query);
    resuming = true;
    key(0x10, KeyStatus::KeyPressed, 100);
    releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunStart);
    EXPECT_EQ(queue(), KeyQueue{});
    EXPECT_EQ(held(), (std::vector<HeldKey>{{0x10, KeyStatus::KeyPressed, 100}}));
  }
}

// A key that comes at a stop with a run on its way goes to the queue for
// that run, which wakes the calculator itself.
TEST_F(Keys, AKeyAtAStopWithARunOnItsWayIsQueuedWithoutAWake) {
  asleep(500);
  runState = RunStateKind::Stopped;
  resuming = true;
  key(0x10, KeyStatus::KeyPressed, 100);
  EXPECT_EQ(queue(), (KeyQueue{{0x10, KeyStatus::KeyPressed, 500}}));
  EXPECT_EQ(wakes, 0);
}

// Keys held for a list that leaves the program stopped are dropped, and so
// is a press at that stop; the first dropped press is told, once.
TEST_F(Keys, KeysAtAStopThatWaitsForACommandAreDroppedAndTheFirstIsTold) {
  cpu(CpuMode::Safe, true, 1000);
  runState = RunStateKind::Stopped;
  listLeft = true;
  key(0x10, KeyStatus::KeyPressed, 100);
  listLeft = false;
  dropHeldKeysAtRest(*uiCell, query);
  key(0x11, KeyStatus::KeyPressed, 200);
  EXPECT_EQ(told, std::vector<std::string>{"the key press of code 16 is dropped: the program is "
                                           "stopped and waits for a command; later dropped key "
                                           "presses are not told"});
  runState = RunStateKind::Running;
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunStart);
  EXPECT_EQ(queue(), KeyQueue{});
}

// While a breakpoint's callback judges a hit, keys wait as for a list:
// they go on with a program that runs on, and a hit that stops it leaves
// them to the run's end, which drops them at a stop that waits for a
// command, the first press told.
TEST_F(Keys, KeysWaitWhileABreakpointsCallbackJudgesAHit) {
  cpu(CpuMode::Safe, true, 1000);
  waitsForKey();
  judgingHit(*uiCell, *cpuCell, query, true);
  key(0x10, KeyStatus::KeyPressed, 100);
  key(0x10, KeyStatus::KeyReleased, 200);
  EXPECT_EQ(queue(), KeyQueue{});
  judgingHit(*uiCell, *cpuCell, query, false);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 1000}, {0x10, KeyStatus::KeyReleased, 1678}}));

  setQueue({});
  cpu(CpuMode::Safe, true, 5000);
  judgingHit(*uiCell, *cpuCell, query, true);
  key(0x11, KeyStatus::KeyPressed, 300);
  runState = RunStateKind::HitBreakpoint;
  releaseHeldKey(*uiCell, *cpuCell, query, KeyMoment::RunEnd);
  EXPECT_EQ(queue(), KeyQueue{});
  EXPECT_EQ(held(), std::vector<HeldKey>{});
  EXPECT_EQ(told, std::vector<std::string>{droppedAtStop(0x11)});
}

// Past the limit a press is refused, by both entries, and a release whose
// press waits is kept, so that no key stays down; the key queue keeps the
// release of a key pressed on it alike.
TEST_F(Keys, APressPastTheLimitIsRefusedAndNoKeyIsLeftDown) {
  cpu(CpuMode::Safe, true, 1000);
  runState = RunStateKind::Stopped;
  listLeft = true;
  key(0x10, KeyStatus::KeyPressed, 0);
  for (std::uint64_t k = 1; k < simulator::keyQueueLimit; ++k)
    key(0x11, k % 2 ? KeyStatus::KeyPressed : KeyStatus::KeyReleased, k);
  EXPECT_EQ(addKeyEvent(*uiCell, *cpuCell, query, 0x12, KeyStatus::KeyPressed, 300).error(),
            "the key queue is full: 256 key transitions wait");
  EXPECT_EQ(addKeyPressed(*uiCell, *cpuCell, query, 0x12, 100).error(), keyQueueFull());
  key(0x11, KeyStatus::KeyReleased, 301);
  key(0x10, KeyStatus::KeyReleased, 302);
  EXPECT_TRUE(addKeyEvent(*uiCell, *cpuCell, query, 0x10, KeyStatus::KeyReleased, 303));
  EXPECT_EQ(held().size(), simulator::keyQueueLimit + 2);
  EXPECT_EQ(held().back(), (HeldKey{0x10, KeyStatus::KeyReleased, 302, 0, true}));

  KeyQueue full;
  for (std::uint64_t k = 0; k < simulator::keyQueueLimit; ++k)
    full.push_back({k % 2 ? 0x11 : 0x10, KeyStatus::KeyPressed, 1000});
  setQueue(full);
  key(0x10, KeyStatus::KeyReleased, 400);
  EXPECT_EQ(queue().size(), simulator::keyQueueLimit + 1);
  EXPECT_TRUE(told.empty());
}

// With no program a press is dropped and told; the release of a key
// pressed on the queue still goes there.
TEST_F(Keys, APressWithoutAProgramIsDroppedAndTold) {
  cpu(CpuMode::Off, false, 1000);
  runState = std::nullopt;
  setQueue({{0x10, KeyStatus::KeyPressed, 900}});
  key(0x11, KeyStatus::KeyPressed, 100);
  key(0x10, KeyStatus::KeyReleased, 200);
  EXPECT_EQ(queue(),
            (KeyQueue{{0x10, KeyStatus::KeyPressed, 900}, {0x10, KeyStatus::KeyReleased, 1678}}));
  EXPECT_EQ(told, std::vector<std::string>{"the key press of code 17 is dropped: the program is "
                                           "not being run; later dropped key presses are not "
                                           "told"});
  EXPECT_EQ(wakes, 0);
}

} // namespace
} // namespace vornale::debugger::target::nut
