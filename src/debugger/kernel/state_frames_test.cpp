// The frames of a thread: selecting a frame by number or function, finding
// and keeping the unwound frames, and moving or reading the selected frame.

#include "debugger/kernel/state.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace state_frames_test {
namespace {

using interaction::FrameSelectionSpec;
using target::test_support::at;
using target::test_support::newDriver;
using target::test_support::placeholder;

// A frame at 0x100 + n executing the function named, if any.
Frame frameIn(std::uint64_t n, std::optional<std::string> function) {
  // Frame 4, for example, lies at 0x104, so an address in a result tells which frame it came from.
  Location location = at(0x100 + n);
  if (function)
    location.locFunction = info::FunctionInfo{*function, std::nullopt};
  return Frame{location, nullptr, std::nullopt, std::nullopt, std::nullopt};
}

// The position in the list becomes the frame number, so the first name is the innermost frame.
std::map<FrameId, Frame> framesOf(const std::vector<std::optional<std::string>>& functions) {
  std::map<FrameId, Frame> frames;
  for (std::size_t n = 0; n < functions.size(); ++n)
    frames.emplace(FrameId{static_cast<std::int64_t>(n)}, frameIn(n, functions[n]));
  return frames;
}

// The default, 7, and the number 99 are not among the four frames and still come back, because
// selectFrame does not check numbers. In the row with 3 and "g" the name wins and gives 0. The
// name "f" fits frames 1 and 3 and gives the lower one, passing over nothing but "g"; "F" finds
// nothing because the comparison is case-sensitive.
TEST(SelectFrame, ANameDecidesOverANumber) {
  const auto frames = framesOf({"g", "f", std::nullopt, "f"});
  const struct {
    std::optional<std::int64_t> number;
    std::optional<std::string> function;
    std::expected<std::int64_t, std::string> chosen;
  } cases[] = {
      {std::nullopt, std::nullopt, 7},
      {2, std::nullopt, 2},
      {99, std::nullopt, 99},
      {3, "g", 0},
      {std::nullopt, "f", 1},
      {std::nullopt, "F", std::unexpected("function not found among frames: F")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selectFrame(7, c.number, c.function, frames), c.chosen) << c.function.value_or("-");
}

// With no frames a name must fail, while the number 4 and the default 6 are returned as given.
TEST(SelectFrame, RecursionSelectsTheInnermostAndAnEmptyMapOnlyAnswersNumbers) {
  EXPECT_EQ(selectFrame(0, std::nullopt, "f", framesOf({"f", "g", "h", "f"})), 0);
  EXPECT_EQ(selectFrame(0, std::nullopt, "f", {}),
            std::unexpected(std::string("function not found among frames: f")));
  EXPECT_EQ(selectFrame(0, 4, std::nullopt, {}), 4);
  EXPECT_EQ(selectFrame(6, std::nullopt, std::nullopt, {}), 6);
}

// A driver with one thread on the only core, stopped at 0x42, whose kept
// frames are 0 to 4 with frame 1 selected; or without kept frames.
class ThreadFramesTest : public ::testing::Test {
protected:
  // The thread's own location, 0x42, differs from the kept frames' addresses, 0x100 to 0x104, so a
  // test can tell whether a result came from the kept frames or from the location.
  void SetUp() override {
    atomically([&](Transaction& tx) {
      id_ = target::newThread(tx, driver_, [&](ThreadId id) {
              Thread thread = target::test_support::thread(
                  id, target::RunStateKind::Sleeping, std::nullopt, target::test_support::onlyCore);
              thread.threadLocation = std::make_shared<const Location>(at(0x42));
              thread._frameContext = FrameContext{FrameId{1}, framesOf({"a", "b", "c", "d", "e"})};
              return thread;
            }).threadId;
    });
  }
  // Returns a copy of the thread as it stands at the call. The dereference relies on SetUp having
  // created the thread.
  Thread thread() const {
    return *atomically([&](Transaction& tx) { return target::getThread(tx, driver_, id_); });
  }
  // Clears the kept context, so that the next operation has to take determineFrameContext's other
  // paths.
  void forgetFrames() {
    atomically([&](Transaction& tx) {
      target::updateThread(tx, driver_, id_,
                           [](const Thread& t) { return frameContext(t, std::nullopt); });
    });
  }
  // Runs the operation on the thread as the rendezvous holds it now.
  template <typename F> auto onThread(F&& operation) {
    // A fresh snapshot for each operation lets a second move see the selection that the first one
    // stored.
    const Thread current = thread();
    return operation(ThreadFrames{current, core_, *current.threadLocation});
  }
  // Needs a kept context, so it must not be called after forgetFrames until frames have been kept
  // again.
  std::int64_t activeFrame() const { return thread()._frameContext->_activeFrame.value(); }

  DebuggerConfig config_;
  target::Driver driver_ = newDriver();
  // Initialised from driver_, so it has to be declared after it.
  target::Core core_ = atomically([&](Transaction& tx) {
    return target::getCores(tx, driver_).at(target::test_support::onlyCore);
  });
  // Starts without debug information; the tests that need the unwinder to run set a placeholder
  // first.
  KernelState state_;
  ThreadId id_;
};

// From frame 1 a step of 5 would reach 6 and stops at 4; from there a step of -5 would reach -1
// and stops at 0. The second move shows that the first was stored in the thread.
TEST_F(ThreadFramesTest, MovingStopsAtTheOutermostAndTheInnermostFrame) {
  const auto out =
      onThread([&](const ThreadFrames& f) { return moveInFrames(config_, driver_, state_, f, 5); });
  ASSERT_TRUE(out);
  EXPECT_EQ(std::get<0>(*out), FrameId{4});
  EXPECT_EQ(std::get<1>(*out).frameLocation.locAdr, at(0x104).locAdr);
  EXPECT_EQ(std::get<2>(*out).size(), 5u);
  EXPECT_EQ(activeFrame(), 4);
  const auto in = onThread(
      [&](const ThreadFrames& f) { return moveInFrames(config_, driver_, state_, f, -5); });
  EXPECT_EQ(std::get<0>(*in), FrameId{0});
  EXPECT_EQ(activeFrame(), 0);
}

// The step of -1 goes from frame 1 to 0, and only then is -2 refused. A step of 0 is accepted even
// at an end. After moving out by 4, the same refusal is checked at the outermost frame.
TEST_F(ThreadFramesTest, MovingPastAnEndFromThatEndIsRefusedAndMovesNothing) {
  const auto move = [&](std::int64_t step) {
    return onThread(
        [&](const ThreadFrames& f) { return moveInFrames(config_, driver_, state_, f, step); });
  };
  ASSERT_TRUE(move(-1));
  EXPECT_EQ(move(-2),
            std::unexpected(std::string("bottom (innermost) frame selected; you cannot go down")));
  EXPECT_EQ(activeFrame(), 0);
  EXPECT_EQ(std::get<0>(*move(0)), FrameId{0});
  ASSERT_TRUE(move(4));
  EXPECT_EQ(move(1), std::unexpected(std::string("initial frame selected; you cannot go up")));
  EXPECT_EQ(activeFrame(), 4);
}

// Frame 1 plus the largest 64-bit value does not fit, so moveInFrames must take the highest frame,
// 4, in place of the sum.
TEST_F(ThreadFramesTest, AHugeStepDoesNotOverflow) {
  const auto out = onThread([&](const ThreadFrames& f) {
    return moveInFrames(config_, driver_, state_, f, std::numeric_limits<std::int64_t>::max());
  });
  EXPECT_EQ(std::get<0>(*out), FrameId{4});
}

// Frame 3 exists, but the unknown name "zz" decides and the move fails. The number 7 passes
// selectFrame and is refused by moveToFrame's own check. Frame 1 is still selected after both, and
// the name "d" then leads to frame 3.
TEST_F(ThreadFramesTest, MovingToAnAbsentFrameOrFunctionIsRefusedAndMovesNothing) {
  const auto moveTo = [&](FrameSelectionSpec selection) {
    return onThread(
        [&](const ThreadFrames& f) { return moveToFrame(config_, driver_, state_, f, selection); });
  };
  EXPECT_EQ(moveTo({3, "zz"}), std::unexpected(std::string("function not found among frames: zz")));
  EXPECT_EQ(moveTo({7, std::nullopt}), std::unexpected(std::string("no such frame: 7")));
  EXPECT_EQ(activeFrame(), 1);
  EXPECT_EQ(std::get<0>(*moveTo({4, std::nullopt})), FrameId{4});
  const auto named = onThread([&](const ThreadFrames& f) {
    return moveToFrame(config_, driver_, state_, f, FrameSelectionSpec{std::nullopt, "d"});
  });
  EXPECT_EQ(std::get<0>(*named), FrameId{3});
}

// Frame 1 stays selected while frame 2 is read, and an empty selection reads frame 1, not frame 0.
// Both kinds of failure, an absent number and an unknown name, must leave the selection alone too.
TEST_F(ThreadFramesTest, ReadingAFrameLeavesTheSelection) {
  const auto read = [&](FrameSelectionSpec selection) {
    return onThread(
        [&](const ThreadFrames& f) { return readFrame(config_, driver_, state_, f, selection); });
  };
  const auto second = read({2, std::nullopt});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first, FrameId{2});
  EXPECT_EQ(activeFrame(), 1);
  EXPECT_EQ(read({})->first, FrameId{1});
  EXPECT_EQ(read({7, std::nullopt}), std::unexpected(std::string("no such frame: 7")));
  EXPECT_EQ(read({std::nullopt, "f"}),
            std::unexpected(std::string("function not found among frames: f")));
  EXPECT_EQ(activeFrame(), 1);
}

// The single frame is both innermost and outermost, so a step of 3 is refused while a step of 0
// succeeds. Its address is 0x42, the thread's location, and the thread still has no kept context
// afterwards.
TEST_F(ThreadFramesTest, WithoutDebugInformationTheLocationIsTheOnlyFrameAndNothingIsKept) {
  forgetFrames();
  EXPECT_EQ(
      onThread([&](const ThreadFrames& f) { return moveInFrames(config_, driver_, state_, f, 3); }),
      std::unexpected(std::string("initial frame selected; you cannot go up")));
  const auto moved =
      onThread([&](const ThreadFrames& f) { return moveInFrames(config_, driver_, state_, f, 0); });
  ASSERT_TRUE(moved);
  EXPECT_EQ(std::get<0>(*moved), FrameId{0});
  EXPECT_EQ(std::get<1>(*moved).frameLocation.locAdr, at(0x42).locAdr);
  EXPECT_FALSE(thread()._frameContext);
  EXPECT_EQ(onThread([&](const ThreadFrames& f) {
              return readFrame(config_, driver_, state_, f, {});
            })->first,
            FrameId{0});
}

// The first round unwinds and stores three frames; the second takes a new snapshot, finds them
// there and must not call the unwinder again.
TEST_F(ThreadFramesTest, UnwoundFramesAreKeptSoTheStackIsUnwoundOnce) {
  forgetFrames();
  // Shared, because the unwinder is copied when it is read from the rendezvous, and each copy has
  // to count in the same place.
  auto unwound = std::make_shared<int>(0);
  const std::map<FrameId, Frame> three = framesOf({"a", "b", "c"});
  atomically([&](Transaction& tx) {
    driver_.rendezvous->unwindStack.write(
        tx, target::StackUnwinder([unwound, three](const DebuggerConfig&, const ProgramDebugInfo&,
                                                   const frame::ViewFunction&, const target::Core&,
                                                   const Location&) {
          ++*unwound;
          return three;
        }));
  });
  // The fake unwinder ignores its debug information, but determineFrameContext calls an unwinder
  // only when the pointer is set.
  state_._debugInfo = placeholder<ProgramDebugInfo>();
  for (int round = 0; round < 2; ++round) {
    const auto context = onThread(
        [&](const ThreadFrames& f) { return determineFrameContext(config_, driver_, state_, f); });
    ASSERT_TRUE(context);
    EXPECT_EQ(context->_frames.size(), 3u);
  }
  EXPECT_EQ(*unwound, 1);
  EXPECT_TRUE(thread()._frameContext);
}

// An unwinder that answers with no frames yields the error, and the empty map must not be stored,
// since a kept context would be returned by later calls without unwinding.
TEST_F(ThreadFramesTest, AFailedUnwindingKeepsNothing) {
  forgetFrames();
  atomically([&](Transaction& tx) {
    driver_.rendezvous->unwindStack.write(
        tx, target::StackUnwinder([](const DebuggerConfig&, const ProgramDebugInfo&,
                                     const frame::ViewFunction&, const target::Core&,
                                     const Location&) { return std::map<FrameId, Frame>{}; }));
  });
  state_._debugInfo = placeholder<ProgramDebugInfo>();
  EXPECT_EQ(onThread([&](const ThreadFrames& f) {
              return determineFrameContext(config_, driver_, state_, f);
            }),
            std::unexpected(std::string("cannot determine frame context")));
  EXPECT_FALSE(thread()._frameContext);
}

} // namespace
} // namespace state_frames_test
} // namespace vornale::debugger::kernel
