#pragma once
// The cells of the terminal front end: its state, the reconnect times, and
// the scripting layer's lookups. A cell is read and changed only by the
// three locked operations below, each of which takes the value out, runs a
// state function on it and puts the value back: the new one when the
// function completed, the one taken when it failed. So no change is lost
// and no state is seen half made.
//
// Lock order where more than one is held: the reconnects cell, then the
// console lock, then the state cell. A cell is not re-entrant: a thread that
// holds a cell and takes it again is an internal error.
//
// A wait for a cell and a running state function are never points where the
// main thread sees a Ctrl-C or an exit request (main_thread.hpp): those
// arrive only at its input waits, so a cell is never left empty.

#include "common/exception.hpp"
#include "debugger/locked_cell.hpp"

#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

template <typename T> class Cell {
public:
  explicit Cell(T value) : cell_(std::move(value)) {}
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  // The value taken out of the cell for as long as it lives; it puts back
  // the value taken unless `putBack` gave it another.
  class Held {
  public:
    explicit Held(Cell& cell) : cell_(cell), value_(cell.take()) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (!returned_)
        cell_.put(std::move(value_));
    }

    const T& value() const { return value_; }
    void putBack(T value) {
      returned_ = true;
      cell_.put(std::move(value));
    }

  private:
    Cell& cell_;
    T value_;
    bool returned_ = false;
  };

private:
  T take() {
    if (holder_.load() == std::this_thread::get_id())
      common::internalError("front-end cell taken twice by one thread");
    T value = cell_.take();
    holder_.store(std::this_thread::get_id());
    return value;
  }
  void put(T value) {
    holder_.store(std::thread::id());
    cell_.put(std::move(value));
  }

  LockedCell<T> cell_;
  std::atomic<std::thread::id> holder_;
};

// Replaces the value by f(value).
template <typename T, typename F> void lockedUpdate(Cell<T>& cell, F&& f) {
  typename Cell<T>::Held held(cell);
  T next = std::invoke(std::forward<F>(f), held.value());
  held.putBack(std::move(next));
}

// f(value) gives the new value and a result; the result is returned.
template <typename T, typename F>
auto lockedUpdateWithResult(Cell<T>& cell, F&& f) ->
    typename std::invoke_result_t<F&, const T&>::second_type {
  typename Cell<T>::Held held(cell);
  auto [next, result] = std::invoke(f, held.value());
  held.putBack(std::move(next));
  return std::move(result);
}

// The result of f(value); the cell gets back the very value taken.
template <typename T, typename F>
auto lockedRead(Cell<T>& cell, F&& f) -> std::invoke_result_t<F&, const T&> {
  const typename Cell<T>::Held held(cell);
  return std::invoke(f, held.value());
}

} // namespace vornale::debugger::kernel::interaction::terminal
