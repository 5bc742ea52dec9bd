/*
 * Checks that a lazy value runs its computation once and hands the same result, or the same
 * failure, to later callers, to copies and to other threads. The computations count their runs,
 * and addresses are compared to show that one stored object is shared.
 */
#include "common/lazy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vornale::common {
namespace {

TEST(Lazy, ComputesOnFirstUseOnlyAndSharesTheValueWithCopies) {
  int calls = 0;
  const Lazy<std::string> value([&] {
    ++calls;
    return std::string("plan");
  });
  EXPECT_EQ(calls, 0);
  const Lazy<std::string> copy = value;
  EXPECT_EQ(copy.get(), "plan");
  EXPECT_EQ(value.get(), "plan");
  EXPECT_EQ(calls, 1);
}

TEST(Lazy, KeepsItsFailureAndRaisesTheSameOneAgain) {
  int calls = 0;
  const Lazy<int> value([&]() -> int {
    ++calls;
    throw std::runtime_error("no plan");
  });
  const std::runtime_error* first = nullptr;
  try {
    value.get();
  } catch (const std::runtime_error& e) {
    // The address stays valid after this handler because the state of the lazy value still owns
    // the exception.
    first = &e;
  }
  try {
    value.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(&e, first);
    EXPECT_STREQ(e.what(), "no plan");
  }
  EXPECT_EQ(calls, 1);
}

// Threads that ask together while the first computation runs all wait for
// it: one computation, one value for all, or one failure for all.
TEST(Lazy, ComputesOnceWhenCopiesOnManyThreadsAskAtOnce) {
  for (const bool fails : {false, true}) {
    std::atomic<int> calls = 0;
    const Lazy<std::string> value([&] {
      ++calls;
      // Keeps the first computation running long enough for other threads to arrive while it is
      // still going.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fails)
        throw std::runtime_error("no plan");
      return std::string("plan");
    });
    std::atomic<bool> start = false;
    std::vector<const std::string*> seen(8, nullptr);
    std::atomic<int> failures = 0;
    {
      // The threads are joined when this scope ends, so the checks after it read finished results.
      std::vector<std::jthread> askers;
      for (std::size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&, i, copy = value] {
          // Holds the threads back until all eight are made, so that they ask at about the same
          // time.
          while (!start)
            std::this_thread::yield();
          try {
            seen[i] = &copy.get();
          } catch (const std::runtime_error&) {
            ++failures;
          }
        });
      start = true;
    }
    EXPECT_EQ(calls, 1);
    if (fails) {
      EXPECT_EQ(failures, 8);
    } else {
      EXPECT_EQ(failures, 0);
      for (const std::string* s : seen)
        EXPECT_EQ(s, &value.get());
    }
  }
}

} // namespace
} // namespace vornale::common
