#include "common/bounded_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace vornale::common {
namespace {

TEST(BoundedQueue, HandsEveryValueOverInOrderThroughASmallQueue) {
  BoundedQueue<int> queue(2);
  std::atomic<int> inFlight = 0;
  int mostInFlight = 0;
  std::jthread producer([&] {
    for (int i = 0; i < 10000; ++i) {
      queue.push(i);
      ++inFlight;
    }
    queue.finish();
  });
  std::vector<int> taken;
  while (const std::optional<int> value = queue.pop()) {
    // The producer counts a value after queuing it: at most the capacity,
    // plus the one it is counting and the one just taken, are ahead.
    mostInFlight = std::max(mostInFlight, inFlight.load() - static_cast<int>(taken.size()));
    taken.push_back(*value);
  }
  ASSERT_EQ(taken.size(), 10000U);
  for (int i = 0; i < 10000; ++i)
    ASSERT_EQ(taken[static_cast<std::size_t>(i)], i);
  EXPECT_LE(mostInFlight, 3);
}

TEST(BoundedQueue, GivesQueuedValuesAfterTheProducerFinishedThenNone) {
  BoundedQueue<int> queue(4);
  queue.push(1);
  queue.push(2);
  queue.finish();
  EXPECT_EQ(queue.pop(), 1);
  EXPECT_EQ(queue.pop(), 2);
  EXPECT_EQ(queue.pop(), std::nullopt);
  EXPECT_EQ(queue.pop(), std::nullopt);
}

// A consumer that stops early must not leave the producer waiting for room
// for ever: its remaining values are dropped.
TEST(BoundedQueue, CloseReleasesAProducerWaitingForRoom) {
  BoundedQueue<int> queue(1);
  std::atomic<int> kept = 0;
  std::jthread producer([&] {
    for (int i = 0; i < 1000; ++i)
      kept += queue.push(i) ? 1 : 0;
  });
  EXPECT_EQ(queue.pop(), 0);
  queue.close();
  producer.join();
  // The value taken, and at most the one that waited in the queue.
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, 2);
}

} // namespace
} // namespace vornale::common
