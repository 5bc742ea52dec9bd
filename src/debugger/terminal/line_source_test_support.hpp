#pragma once
// For the tests that read lines: an input given in full through a pipe, and
// a terminal that replays a script of lines and ends of input.

#include "debugger/terminal/line_source.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::testing {

// The read end of a pipe that has carried `input` and is closed: its
// reader sees `input` and then the end of input.
class PipedInput {
public:
  // `input` must fit into the pipe's buffer (64 KiB on Linux).
  explicit PipedInput(const std::string& input) {
    if (::pipe(fds_) != 0)
      throw std::runtime_error("pipe");
    const ssize_t written = ::write(fds_[1], input.data(), input.size());
    ::close(fds_[1]);
    if (written != static_cast<ssize_t>(input.size()))
      throw std::runtime_error("input too long for a pipe");
  }
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;
  ~PipedInput() { ::close(fds_[0]); }

  int fd() const { return fds_[0]; }

private:
  int fds_[2] = {-1, -1};
};

// A terminal: each read takes the next entry of the script, none standing
// for the end-of-input key; after the script every read is an end of
// input. Like a line editor it adds the lines it reads to its history, and
// it records the prompts it showed.
class ScriptedTerminal final : public LineSource {
public:
  explicit ScriptedTerminal(std::vector<std::optional<std::string>> script)
      : script_(std::move(script)) {}

  std::optional<std::string> readLine(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (next_ == script_.size())
      return std::nullopt;
    std::optional<std::string> line = script_[next_++];
    if (line)
      history_.push_back(*line);
    return line;
  }
  bool isTerminal() const override { return true; }
  LineHistory history() const override { return history_; }
  void setHistory(LineHistory history) override { history_ = std::move(history); }

  std::vector<std::string> prompts;

private:
  std::vector<std::optional<std::string>> script_;
  std::size_t next_ = 0;
  LineHistory history_;
};

} // namespace vornale::debugger::kernel::interaction::terminal::testing
