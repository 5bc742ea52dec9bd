/*
 * Splits the bytes of a descriptor into lines. readLine shows the prompt, then looks for a line
 * end in pending_ and calls fill only while there is none. One read can bring several lines; what
 * follows the first line end stays in pending_, so the next call may return without a read or a
 * wait.
 */
#include "debugger/terminal/line_source.hpp"

#include "common/io_failure.hpp"
#include "debugger/terminal/main_thread.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

bool holdsOnlyWhiteSpace(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

} // namespace

FdLineSource::FdLineSource(int fd, std::FILE* promptOut, MainThreadGate* gate)
    : fd_(fd), promptOut_(promptOut), gate_(gate), terminal_(::isatty(fd) == 1) {}

bool FdLineSource::fill() {
  char buffer[4096];
  for (;;) {
    if (gate_)
      gate_->awaitReadable(fd_);
    const ssize_t count = ::read(fd_, buffer, sizeof buffer);
    // Copied at once, because the terminalHungUp call below may change errno before it is tested
    // or reported.
    const int error = errno;
    if (count > 0) {
      pending_.append(buffer, static_cast<std::size_t>(count));
      return true;
    }
    if (count < 0 && error == EINTR)
      continue;
    // A terminal that hung up ends the session as its SIGHUP does, also
    // one that hung up before this source was made.
    if (gate_ && terminalHungUp(fd_))
      gate_->endByHangUp();
    if (count == 0)
      return false;
    throw common::IOFailure(std::nullopt, "hGetLine", error);
  }
}

std::optional<std::string> FdLineSource::readLine(std::string_view prompt) {
  std::fwrite(prompt.data(), 1, prompt.size(), promptOut_);
  std::fflush(promptOut_);
  std::size_t searched = 0;
  std::size_t end;
  while ((end = pending_.find('\n', searched)) == std::string::npos) {
    // Bytes already searched hold no line end, so the next search starts at the newly read ones.
    searched = pending_.size();
    if (!fill()) {
      // The end of input: what is left is the last line.
      if (pending_.empty())
        return std::nullopt;
      end = pending_.size();
      break;
    }
  }
  std::string line = pending_.substr(0, end);
  // The line end goes too: for "one\ntwo", end is 3 and four bytes are dropped, leaving "two".
  pending_.erase(0, std::min(end + 1, pending_.size()));
  if (!holdsOnlyWhiteSpace(line))
    history_.push_back(line);
  return line;
}

} // namespace vornale::debugger::kernel::interaction::terminal
