#pragma once
// A mutex that hands itself over in the order it was asked for: each lock
// draws a ticket and waits until that ticket is served. A thread that
// unlocks and locks again in a loop therefore queues behind a thread that is
// already waiting, where std::mutex (which guarantees no order) may let it
// win every time and starve the other.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vornale::debugger {

class FairMutex {
public:
  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    served_.wait(guard, [&] { return nowServing_ == ticket; });
  }

  void unlock() {
    {
      const std::lock_guard guard(mutex_);
      ++nowServing_;
    }
    served_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable served_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t nowServing_ = 0;
};

} // namespace vornale::debugger
