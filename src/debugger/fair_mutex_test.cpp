#include "debugger/fair_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vornale::debugger {
namespace {

// A holder that unlocks and at once locks again, over and over, lets in a
// thread that waits: once the waiter has drawn its ticket, the holder's next
// lock is served after it. (With std::mutex the holder may win every time.)
TEST(FairMutex, AHolderThatLocksAgainAtOnceLetsTheWaiterIn) {
  FairMutex mutex;
  std::atomic<bool> waiterHadIt = false;
  mutex.lock();
  std::jthread waiter([&] {
    const std::lock_guard held(mutex);
    waiterHadIt = true;
  });
  constexpr int bound = 1'000'000;
  int relocks = 0;
  while (!waiterHadIt && relocks < bound) {
    mutex.unlock();
    mutex.lock();
    ++relocks;
  }
  mutex.unlock();
  EXPECT_TRUE(waiterHadIt);
  EXPECT_LT(relocks, bound);
}

// Two threads that each lock and unlock in a tight loop alternate: neither
// takes it twice in a row while the other waits, so both finish.
TEST(FairMutex, TwoLoopingThreadsBothProgress) {
  FairMutex mutex;
  constexpr int rounds = 2000;
  int shared = 0;
  const auto loop = [&] {
    for (int i = 0; i < rounds; ++i) {
      const std::lock_guard held(mutex);
      ++shared;
    }
  };
  std::jthread first(loop);
  std::jthread second(loop);
  first.join();
  second.join();
  EXPECT_EQ(shared, 2 * rounds);
}

} // namespace
} // namespace vornale::debugger
