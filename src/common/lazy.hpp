#pragma once
// A value computed when it is first needed and kept: later uses get the
// same value, or, when the computation failed, the same failure again.
// Copies share one state, so whoever forces the value first decides for
// all of them. This keeps an order of messages that depends on which step
// needs a value first without reordering the work.
//
// Copies may be used on several threads at once: the first computation runs
// once, and callers that arrive meanwhile wait for its value or failure.
// A flag read without the lock serves every later call; the lock is taken
// only until the value is there (`std::call_once` would also wake waiters
// through a system call each time a value is first computed, and a check
// of a breakpoint condition computes several).

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vornale::common {

template <typename T> class Lazy {
public:
  explicit Lazy(std::function<T()> compute) : state_(std::make_shared<State>(std::move(compute))) {}

  // The value, computed on the first call; a failure of the computation is
  // raised on this call and on every later one.
  const T& get() const {
    State& state = *state_;
    if (!state.done.load(std::memory_order_acquire)) {
      const std::lock_guard lock(state.computing);
      // The failure is caught inside, so that the flag is set by a failing
      // computation too and the computation never runs twice.
      if (!state.done.load(std::memory_order_relaxed)) {
        try {
          state.value.emplace(state.compute());
        } catch (...) {
          state.failure = std::current_exception();
        }
        state.compute = nullptr;
        state.done.store(true, std::memory_order_release);
      }
    }
    if (state.failure)
      std::rethrow_exception(state.failure);
    return *state.value;
  }

private:
  struct State {
    explicit State(std::function<T()> f) : compute(std::move(f)) {}
    std::function<T()> compute;
    std::atomic<bool> done{false};
    std::mutex computing;
    std::optional<T> value;
    std::exception_ptr failure;
  };
  std::shared_ptr<State> state_;
};

} // namespace vornale::common
