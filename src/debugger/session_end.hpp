#pragma once
// The end of a debugging session or of a part of it: stops and joins the
// threads it started and drops what they shared. It runs once, when asked
// or when its last owner lets it go, so that a session whose owner forgets
// to end it still leaves no thread behind.

#include <functional>
#include <mutex>
#include <utility>

namespace vornale::debugger {

class SessionEnd {
public:
  explicit SessionEnd(std::function<void()> ending) : ending_(std::move(ending)) {}
  ~SessionEnd() { end(); }
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // Runs the ending the first time; later calls wait for it and return.
  void end() {
    std::call_once(once_, [this] { std::exchange(ending_, {})(); });
  }

private:
  std::once_flag once_;
  std::function<void()> ending_;
};

} // namespace vornale::debugger
