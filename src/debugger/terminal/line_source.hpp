#pragma once
// Where the terminal front end reads its lines: one line at a time behind a
// prompt, with the history of the lines read so far. The command-block
// reader saves the history before each line and puts it back after, so
// that the lines of a block never stay in it. This module has the plain
// source over a file descriptor, for input that is no terminal and for
// tests; the line editor has its own.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

class MainThreadGate;

// The lines of a history, oldest first.
using LineHistory = std::vector<std::string>;

class LineSource {
public:
  virtual ~LineSource() = default;

  // Shows `prompt` and reads one line, without its line end; none at the
  // end of input. A line that is not white space only joins the history.
  virtual std::optional<std::string> readLine(std::string_view prompt) = 0;
  // Whether the input is a terminal: there the end of input is a key the
  // user pressed, and more lines may follow it.
  virtual bool isTerminal() const = 0;
  virtual LineHistory history() const = 0;
  virtual void setHistory(LineHistory history) = 0;
};

// Lines read from `fd` with `read`, the prompt written to `promptOut` and
// flushed. A last line without a line end is a line too. With a gate, each
// wait for input is a wait of the main thread, which a Ctrl-C or an exit
// request ends (`MainThreadGate::awaitReadable`), and a terminal's hang-up
// ends the session as its SIGHUP does (`MainThreadGate::endByHangUp`). A
// failed read raises `common::IOFailure`. The descriptor stays open.
class FdLineSource final : public LineSource {
public:
  FdLineSource(int fd, std::FILE* promptOut, MainThreadGate* gate = nullptr);

  std::optional<std::string> readLine(std::string_view prompt) override;
  bool isTerminal() const override { return terminal_; }
  LineHistory history() const override { return history_; }
  void setHistory(LineHistory history) override { history_ = std::move(history); }

private:
  // Reads more bytes into `pending_`; false at the end of input.
  bool fill();

  int fd_;
  std::FILE* promptOut_;
  MainThreadGate* gate_;
  bool terminal_;
  // Bytes read and not yet returned as lines.
  std::string pending_;
  LineHistory history_;
};

} // namespace vornale::debugger::kernel::interaction::terminal
