#pragma once
// A queue between one producing and one consuming thread that holds at
// most a fixed number of values: a producer that runs ahead waits until
// the consumer has taken some, so the values in flight stay bounded.
//
// Either side may end the hand-over: the producer by `finish` (the consumer
// takes what is queued, then learns the end), the consumer by `close`
// (the producer's later values are dropped at once, so a producer that
// must run to its end is never left waiting for room). Each side signals
// the other while it holds the lock.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vornale::common {

template <typename T> class BoundedQueue {
public:
  // `capacity` >= 1.
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Queues the value, waiting while the queue is full; after `close` the
  // value is dropped. Whether the consumer still takes values.
  bool push(T value) {
    std::unique_lock lock(mutex_);
    roomOrClosed_.wait(lock, [&] { return closed_ || values_.size() < capacity_; });
    if (closed_)
      return false;
    values_.push_back(std::move(value));
    valueOrEnd_.notify_one();
    return true;
  }

  // No value follows the ones queued.
  void finish() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    valueOrEnd_.notify_one();
  }

  // The next value, waiting for one; none once the producer has finished
  // and every queued value is taken.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    valueOrEnd_.wait(lock, [&] { return finished_ || !values_.empty(); });
    if (values_.empty())
      return std::nullopt;
    T value = std::move(values_.front());
    values_.pop_front();
    roomOrClosed_.notify_one();
    return value;
  }

  // The consumer takes nothing more: queued values go, later ones are
  // dropped.
  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    values_.clear();
    roomOrClosed_.notify_one();
  }

private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable roomOrClosed_;
  std::condition_variable valueOrEnd_;
  std::deque<T> values_;
  bool finished_ = false;
  bool closed_ = false;
};

} // namespace vornale::common
