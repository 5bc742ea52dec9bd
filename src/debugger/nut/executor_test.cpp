#include "debugger/nut/executor.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/test_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace executor_test {
namespace {

using testing::assembledCode;
using testing::newState;
using testing::withWords;

constexpr std::int64_t second = microsecondsPerSecond;

TEST(PacingSleep, SleepsAsFarAsTheSimulationIsAheadOfRealTime) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t c0;
    WallTime t0;
    std::uint64_t cycles;
    WallTime now;
    std::int64_t sleep;
  };
  const Case cases[] = {
      // One simulated second, no real time.
      {0, {100, 0}, 6786, {100, 0}, second},
      {500, {100, 0}, 500 + 6786, {100, 0}, second},
      // A quarter of a second has passed.
      {0, {100, 0}, 6786, {100, 250'000'000'000}, 750'000},
      // Real time ahead, and exactly level.
      {0, {100, 0}, 6786, {102, 0}, 0},
      {0, {100, 0}, 6786, {101, 0}, 0},
      // Below a cycle's length: 1 cycle is 147.36 µs, floored.
      {0, {100, 0}, 1, {100, 0}, 147},
      // Picoseconds across a second boundary, floored to whole microseconds.
      {0, {100, 999'999'999'999}, 6786, {101, 0}, second},
      {0, {100, 500'000'000'000}, 6786, {101, 250'000'000'000}, 250'000},
      // The cycle counter wrapped around since c0.
      {top - 6785, {100, 0}, 0, {100, 0}, second},
      // More simulated time than a signed word holds.
      {0, {100, 0}, top, {100, 0}, std::numeric_limits<std::int64_t>::max()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pacingSleep(c.c0, c.t0, c.cycles, c.now), c.sleep)
        << c.c0 << " " << c.cycles << " " << c.now.seconds << "." << c.now.picoseconds;
}

simulator::LCD displayShowing(std::uint16_t annunciators) {
  simulator::LCD lcd = simulator::newLCD;
  lcd._lcdOn = true;
  lcd._annunciators = annunciators;
  return lcd;
}

TEST(DisplayDebounce, PostsAStableDisplayEverySliceAndAChangingOneOnceThePowerUpHistoryIsFull) {
  struct Case {
    std::string name;
    // The display after each slice, by annunciators; the power-up shows 0.
    std::vector<std::uint16_t> slices;
    // Whether each slice posts.
    std::vector<bool> posted;
  };
  const Case cases[] = {
      {"unchanged", {0, 0, 0}, {true, true, true}},
      {"changing every slice", {1, 2, 3, 4, 5, 6}, {false, false, false, true, true, true}},
      {"settling after two changes", {1, 2, 2, 2}, {false, false, true, true}},
      // Once settled, the history starts again from the settled display.
      {"changing again after settling",
       {1, 1, 2, 3, 4, 5},
       {false, true, false, false, false, true}},
      {"back to the power-up display", {1, 0, 0}, {false, false, true}},
  };
  for (const Case& c : cases) {
    DisplayDebounce debounce(displayShowing(0));
    for (std::size_t i = 0; i < c.slices.size(); ++i) {
      const auto posted = debounce.afterSlice(displayShowing(c.slices[i]));
      EXPECT_EQ(posted.has_value(), c.posted[i]) << c.name << ", slice " << i;
      if (posted) {
        EXPECT_EQ(*posted, displayShowing(c.slices[i])) << c.name << ", slice " << i;
      }
    }
  }
}

// A calculator whose ROM page 0 holds the assembled source from address 0
// on, powered up there.
NutState runningAtZero(const char* source) {
  const auto words = assembledCode(source);
  EXPECT_TRUE(words) << words.error();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> placed;
  for (std::size_t i = 0; i < words->size(); ++i)
    placed.emplace_back(static_cast<std::uint16_t>(i), (*words)[i]);
  NutState state = withWords(newState(), placed);
  state._pers._lcd._lcdOn = true;
  cpuStartUp(state);
  return state;
}

constexpr const char* endlessLoop = R"(
        .section code
loop:   nop
        goto    loop
)";

constexpr const char* switchOff = R"(
        .section code
        nop
        powoff
)";

// One run cycle's slices on the real CPU with a manual clock, recording
// the displays posted.
class Slices : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornale-slices-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The pacing of a run cycle that starts now on the cell's state.
  SlicePacing pacing(NutState state) {
    cpu = std::make_shared<LockedCell<NutState>>(std::move(state));
    const auto [c0, lcd] = cpu->with([](const NutState& s) {
      return std::pair{s._cycles, s._pers._lcd};
    });
    return SlicePacing(
        {storageFile(), [this](const simulator::LCD& lcd) { posted.push_back(lcd); }, cpu, clock},
        c0, clock->now(), lcd);
  }

  // Runs one slice on the cell's state and what follows it.
  RunState slice(SlicePacing& pacing) {
    RunState result;
    cpu->modify([&](const NutState& before) {
      NutState state = before;
      result = multiStep(sliceLength, state).runState;
      return state;
    });
    pacing.afterSlice(std::stop_token(), result);
    return result;
  }

  std::uint64_t cycles() {
    return cpu->with([](const NutState& s) { return s._cycles; });
  }

  std::string storageFile() const { return (dir_ / "state").string(); }

  std::filesystem::path dir_;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(WallTime{1000, 0});
  std::shared_ptr<LockedCell<NutState>> cpu;
  std::vector<simulator::LCD> posted;
};

TEST_F(Slices, EachSliceSleepsForTheCyclesItRan) {
  SlicePacing p = pacing(runningAtZero(endlessLoop));
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(slice(p), RunState(RunStateKind::Running));
  // 33 one-cycle steps a slice; the sleeps keep the clock level with the
  // simulation, so each sleep is the slice's own simulated time, floored.
  EXPECT_EQ(cycles(), 99u);
  const std::vector<std::int64_t> sleeps = clock->sleeps();
  ASSERT_EQ(sleeps.size(), 3u);
  EXPECT_EQ(sleeps[0], 33 * second / 6786);
  std::int64_t total = 0;
  for (std::int64_t s : sleeps)
    total += s;
  EXPECT_EQ(total, static_cast<std::int64_t>(99 * second / 6786));
  EXPECT_EQ(posted.size(), 3u);
}

TEST_F(Slices, RealTimeAheadRunsSlicesBackToBackUntilTheSimulationCatchesUp) {
  SlicePacing p = pacing(runningAtZero(endlessLoop));
  clock->advance(second);
  while (clock->sleeps().empty()) {
    ASSERT_LE(cycles(), 6786u);
    slice(p);
  }
  // The first sleep comes with the first slice past one simulated second.
  EXPECT_GT(cycles(), 6786u);
  EXPECT_LE(cycles(), 6786u + sliceLength);
  const std::size_t sleeping = clock->sleeps().size();
  slice(p);
  slice(p);
  EXPECT_EQ(clock->sleeps().size(), sleeping + 2);
}

TEST_F(Slices, AtASleepWithTheDisplayOffTheSleepDisplayFollowsTheDebounceAndTheStateIsSaved) {
  NutState state = runningAtZero(switchOff);
  state._pers._lcd._lcdOn = false;
  SlicePacing p = pacing(std::move(state));
  EXPECT_EQ(slice(p), RunState(RunStateKind::Sleeping));
  // The unchanged display after the debounce, then the sleep display.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], simulator::newLCD);
  EXPECT_EQ(posted[1], simulator::newLCD);
  EXPECT_TRUE(std::filesystem::exists(storageFile()));
  EXPECT_TRUE(clock->sleeps().empty());
}

TEST_F(Slices, AtASleepWithTheDisplayOnTheDisplayStaysAndNothingIsSaved) {
  NutState state = runningAtZero(switchOff);
  state._pers._lcd._annunciators = 0x3;
  const simulator::LCD shown = state._pers._lcd;
  SlicePacing p = pacing(std::move(state));
  EXPECT_EQ(slice(p), RunState(RunStateKind::Sleeping));
  EXPECT_EQ(posted, (std::vector<simulator::LCD>{shown, shown}));
  EXPECT_FALSE(std::filesystem::exists(storageFile()));
}

// A stop is none of the program's: the display registers that a switched
// off display holds stay as the program left them (its next read takes
// them), are posted as they are, and nothing is saved.
TEST_F(Slices, AtAStopWithTheDisplayOffTheDisplayKeepsItsRegistersAndNothingIsSaved) {
  const RunState stops[] = {RunStateKind::HitBreakpoint, RunStateKind::Stopped,
                            RunStateKind::HitStepPoint, RunStateKind::IllegalInstr};
  for (const RunState stop : stops) {
    NutState state = runningAtZero(endlessLoop);
    state._pers._lcd._lcdOn = false;
    state._pers._lcd._regs[0][0] = 5;
    const simulator::LCD kept = state._pers._lcd;
    SlicePacing p = pacing(std::move(state));
    posted.clear();
    p.afterSlice(std::stop_token(), stop);
    EXPECT_EQ(cpu->with([](const NutState& s) { return s._pers._lcd; }), kept)
        << static_cast<int>(stop.base);
    EXPECT_EQ(posted, (std::vector<simulator::LCD>{kept, kept})) << static_cast<int>(stop.base);
    EXPECT_FALSE(std::filesystem::exists(storageFile())) << static_cast<int>(stop.base);
  }
}

TEST_F(Slices, AChangingDisplayIsPostedFromItsFourthChangedSliceOn) {
  SlicePacing p = pacing(runningAtZero(endlessLoop));
  std::vector<bool> postedAfter;
  for (std::uint16_t i = 1; i <= 6; ++i) {
    cpu->modify([i](const NutState& before) {
      NutState state = before;
      state._pers._lcd._annunciators = i;
      return state;
    });
    const std::size_t before = posted.size();
    slice(p);
    postedAfter.push_back(posted.size() > before);
  }
  EXPECT_EQ(postedAfter, (std::vector<bool>{false, false, false, true, true, true}));
}

TEST(SystemClock, ASleepEndsWhenAStopIsRequested) {
  SystemClock clock;
  const WallTime start = clock.now();
  std::jthread sleeper([&clock](std::stop_token stop) { clock.sleep(stop, 600 * second); });
  sleeper.request_stop();
  sleeper.join();
  EXPECT_LT(clock.now().seconds - start.seconds, 60);
}

TEST(ManualClock, SleepsMoveTheTimeAcrossSecondBoundaries) {
  ManualClock clock(WallTime{10, 900'000'000'000});
  clock.sleep(std::stop_token(), 250'000);
  EXPECT_EQ(clock.now(), (WallTime{11, 150'000'000'000}));
  clock.advance(2 * second);
  EXPECT_EQ(clock.now(), (WallTime{13, 150'000'000'000}));
  EXPECT_EQ(clock.sleeps(), std::vector<std::int64_t>{250'000});
}

} // namespace
} // namespace executor_test
} // namespace vornale::debugger::target::nut
