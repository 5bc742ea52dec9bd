#pragma once
// An unbounded first-in first-out queue between threads, outside the
// transactions: any thread may write, and a reader waits until an element is
// there. The kernel's command channel is one.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vornale::debugger {

template <typename T> class Channel {
public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void write(T value) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(value));
    }
    written_.notify_one();
  }

  // Puts `values`, in their order, before every element waiting: for
  // elements taken earlier and set aside, which go back ahead of those
  // written since.
  void writeFront(const std::vector<T>& values) {
    {
      std::lock_guard lock(mutex_);
      queue_.insert(queue_.begin(), values.begin(), values.end());
    }
    written_.notify_one();
  }

  // Waits until the channel holds an element, then takes the oldest.
  T read() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !queue_.empty(); });
    T front = std::move(queue_.front());
    queue_.pop_front();
    return front;
  }

  // Waits until the channel holds an element or a stop is requested; takes
  // the oldest element, or gives nothing once stopped (what is still queued
  // then stays unread).
  std::optional<T> read(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, stop, [this] { return !queue_.empty(); });
    if (stop.stop_requested())
      return std::nullopt;
    T front = std::move(queue_.front());
    queue_.pop_front();
    return front;
  }

  // Whether an element that waits now satisfies `test`; none is taken.
  template <typename Test> bool holdsAny(Test test) {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(queue_, test);
  }

private:
  std::mutex mutex_;
  std::condition_variable_any written_;
  std::deque<T> queue_;
};

} // namespace vornale::debugger
