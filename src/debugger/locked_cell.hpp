#pragma once
// A one-slot mailbox that serves as the lock around a value: whoever reads
// or changes the value takes it out, leaving the slot empty so that everyone
// else waits, and puts the (possibly new) value back. Beside it, a shared
// cell: a value that several threads read and replace, one step at a time.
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
    changed_.wait(lock, [this] { return slot_.has_value(); });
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

  // Replaces the value by f(value); when f throws, the old value goes back.
  template <typename F> void modify(F&& f) {
    modifyYielding([&f](const T& old) {
      return std::pair<T, std::monostate>(std::invoke(f, old), std::monostate{});
    });
  }

  // f(value) gives the new value and a result: the value is replaced and
  // the result yielded; when f throws, the old value goes back.
  template <typename F>
  auto modifyYielding(F&& f) -> typename std::invoke_result_t<F&, const T&>::second_type {
    T old = take();
    std::optional<std::invoke_result_t<F&, const T&>> updated;
    try {
      updated.emplace(std::invoke(f, std::as_const(old)));
    } catch (...) {
      put(std::move(old));
      throw;
    }
    put(std::move(updated->first));
    return std::move(updated->second);
  }

  // f(value) with the value taken; the value goes back unchanged, also when
  // f throws.
  template <typename F> auto with(F&& f) -> std::invoke_result_t<F&, const T&> {
    struct PutBack {
      LockedCell& cell;
      T value;
      ~PutBack() { cell.put(std::move(value)); }
    } taken{*this, take()};
    return std::invoke(f, std::as_const(taken.value));
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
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
