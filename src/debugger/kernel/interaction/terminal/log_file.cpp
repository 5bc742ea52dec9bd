#include "debugger/kernel/interaction/terminal/log_file.hpp"

#include "common/io_failure.hpp"

#include <cerrno>

namespace vornale::debugger::kernel::interaction::terminal {

std::shared_ptr<TerminalLog> TerminalLog::open(const std::string& path, bool overwrite) {
  std::FILE* file = std::fopen(path.c_str(), overwrite ? "w" : "a");
  if (!file)
    throw common::IOFailure(path, "openFile", errno);
  // By line: a text without a line end waits for the next one, or for the
  // close.
  std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
  return std::shared_ptr<TerminalLog>(new TerminalLog(path, file));
}

TerminalLog::~TerminalLog() {
  if (file_)
    std::fclose(file_);
}

void TerminalLog::write(std::string_view text) {
  if (!file_)
    throw common::IOFailure(path_, "hPutStr", EBADF);
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::ferror(file_))
    throw common::IOFailure(path_, "hPutStr", errno);
}

void TerminalLog::close() {
  if (!file_)
    throw common::IOFailure(path_, "hClose", EBADF);
  // The stream is gone whether or not its last bytes could be written.
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0)
    throw common::IOFailure(path_, "hClose", errno);
}

} // namespace vornale::debugger::kernel::interaction::terminal
