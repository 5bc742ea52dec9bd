#pragma once
// A one-slot mailbox that serves as the lock around a value: whoever reads
// or changes the value takes it out, leaving the slot empty so that everyone
// else waits, and puts the (possibly new) value back. The operations that
// give the value back themselves (with, update, modify) lend it in place
// instead: everyone else waits as for a taken value, and the value is
// neither moved out nor back. Beside it, a shared cell: a value that
// several threads read and replace, one step at a time.
//
// Lock order: a transaction may run while a cell is taken, but no
// transaction ever takes a cell (it would hold the transaction mutex while
// waiting).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vornale::debugger {

template <typename T> class LockedCell {
public:
  explicit LockedCell(T value) : slot_(std::move(value)) {}
  LockedCell(const LockedCell&) = delete;
  LockedCell& operator=(const LockedCell&) = delete;

  // Waits until the slot is full, then empties it.
  T take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full(); });
    T value = std::move(*slot_);
    slot_.reset();
    changed_.notify_all();
    return value;
  }

  // Waits until the slot is empty, then fills it.
  void put(T value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !slot_.has_value(); });
    slot_.emplace(std::move(value));
    changed_.notify_all();
  }

  // Replaces the value by f(value); when f throws, the old value stays.
  template <typename F> void modify(F&& f) {
    modifyYielding([&f](const T& old) {
      return std::pair<T, std::monostate>(std::invoke(f, old), std::monostate{});
    });
  }

  // f(value) gives the new value and a result: the value is replaced and
  // the result yielded; when f throws, the old value stays.
  template <typename F>
  auto modifyYielding(F&& f) -> typename std::invoke_result_t<F&, const T&>::second_type {
    const Lent lent(*this);
    auto updated = std::invoke(f, std::as_const(*slot_));
    *slot_ = std::move(updated.first);
    return std::move(updated.second);
  }

  // f(value) with the value lent to it in place: f changes it where it
  // stands and its result is yielded. When f throws, the value stays as f
  // left it.
  template <typename F> auto update(F&& f) -> std::invoke_result_t<F&, T&> {
    const Lent lent(*this);
    return std::invoke(f, *slot_);
  }

  // f(value) with the value lent; the value stays unchanged, also when f
  // throws.
  template <typename F> auto with(F&& f) -> std::invoke_result_t<F&, const T&> {
    const Lent lent(*this);
    return std::invoke(f, std::as_const(*slot_));
  }

private:
  // The value lent from the time it is constructed to the time it is
  // destroyed.
  class Lent {
  public:
    explicit Lent(LockedCell& cell) : cell_(cell) {
      std::unique_lock lock(cell_.mutex_);
      cell_.changed_.wait(lock, [this] { return cell_.full(); });
      cell_.lent_ = true;
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() {
      {
        const std::lock_guard lock(cell_.mutex_);
        cell_.lent_ = false;
      }
      cell_.changed_.notify_all();
    }

  private:
    LockedCell& cell_;
  };

  // Whether the value is there to take or lend. The caller holds the mutex.
  bool full() const { return slot_.has_value() && !lent_; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
  // A lent value stays in the slot; no one takes or borrows it meanwhile.
  bool lent_ = false;
};

// A value that is never absent: each read, write and modification is one
// step under the cell's mutex, so a modification is an atomic
// read-modify-write with respect to every other user of the cell.
template <typename T> class SharedCell {
public:
  explicit SharedCell(T value) : value_(std::move(value)) {}
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  T read() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void write(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  // Replaces the value by f(value) with the mutex held throughout; when f
  // throws, the value stays as it was.
  template <typename F> void modify(F&& f) {
    std::lock_guard lock(mutex_);
    value_ = std::invoke(std::forward<F>(f), std::as_const(value_));
  }

private:
  mutable std::mutex mutex_;
  T value_;
};

} // namespace vornale::debugger
