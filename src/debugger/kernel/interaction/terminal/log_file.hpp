#pragma once
// The log file of the terminal front end: while logging is on, every text
// written to the terminal is copied into it. The file is buffered by line:
// a text without a line end is written out with the next line end, or when
// the file is closed.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::terminal {

class TerminalLog {
public:
  // Opens `path` for appending, or emptied first with `overwrite`; raises
  // `common::IOFailure` ("PATH: openFile: ...") when it cannot.
  static std::shared_ptr<TerminalLog> open(const std::string& path, bool overwrite);
  // Closes quietly when still open.
  ~TerminalLog();
  TerminalLog(const TerminalLog&) = delete;
  TerminalLog& operator=(const TerminalLog&) = delete;

  const std::string& path() const { return path_; }
  // Raise `common::IOFailure` on a failed write, and on a write or close
  // after the file was closed.
  void write(std::string_view text);
  void close();

private:
  TerminalLog(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}

  std::string path_;
  std::FILE* file_;
};

} // namespace vornale::debugger::kernel::interaction::terminal
