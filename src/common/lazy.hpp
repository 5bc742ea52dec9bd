#pragma once
// A value computed when it is first needed and kept: later uses get the
// same value, or, when the computation failed, the same failure again.
// Copies share one state, so whoever forces the value first decides for
// all of them. This keeps an order of messages that depends on which step
// needs a value first without reordering the work.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornale::common {

template <typename T> class Lazy {
public:
  explicit Lazy(std::function<T()> compute)
      : state_(std::make_shared<State>(State{std::move(compute), std::nullopt, nullptr})) {}

  // The value, computed on the first call; a failure of the computation is
  // raised on this call and on every later one.
  const T& get() const {
    State& state = *state_;
    if (state.failure)
      std::rethrow_exception(state.failure);
    if (!state.value) {
      try {
        state.value.emplace(state.compute());
      } catch (...) {
        state.failure = std::current_exception();
        throw;
      }
      state.compute = nullptr;
    }
    return *state.value;
  }

private:
  struct State {
    std::function<T()> compute;
    std::optional<T> value;
    std::exception_ptr failure;
  };
  std::shared_ptr<State> state_;
};

} // namespace vornale::common
