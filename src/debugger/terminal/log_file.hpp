#pragma once
// The log file of the terminal front end: while logging is on, every text
// written to the terminal is copied into it. It is buffered by line: a text
// without a line end is written out with the next line end, or when the
// file is closed.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::terminal {

class TerminalLog {
public:
  // `stream` is the open file of that name; `abandoned` is what ending
  // logging after a failed write must do besides closing the file.
  TerminalLog(std::string path, std::shared_ptr<std::ostream> stream,
              std::function<void()> abandoned = {});
  // Writes what waits and closes, quietly, when still open.
  ~TerminalLog();
  TerminalLog(const TerminalLog&) = delete;
  TerminalLog& operator=(const TerminalLog&) = delete;

  const std::string& path() const { return path_; }
  // Raise `common::IOFailure` (without the file's name) when the file
  // cannot take the text, and for a write or close after the close. A
  // close that fails leaves the file closed.
  void write(std::string_view text);
  void close();
  // Gives the file up after a failed write: closes it when still open,
  // ignoring a failure, and runs the abandon action.
  void abandon();

private:
  // Writes and flushes `text`; `operation` names the failure.
  void emit(std::string_view text, const char* operation);

  std::string path_;
  std::shared_ptr<std::ostream> stream_;
  std::function<void()> abandoned_;
  // The text after the last line end written.
  std::string pending_;
  bool closed_ = false;
};

} // namespace vornale::debugger::kernel::interaction::terminal
