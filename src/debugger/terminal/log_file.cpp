/*
 * Copies text to a stream in whole lines. write collects text in pending_ and hands emit
 * everything up to the last line end; close sends the rest. closed_ turns later writes and closes
 * into EBADF failures, and keeps the destructor and abandon from closing twice.
 */
#include "debugger/terminal/log_file.hpp"

#include "common/io_failure.hpp"

#include <cerrno>
#include <fstream>
#include <optional>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

TerminalLog::TerminalLog(std::string path, std::shared_ptr<std::ostream> stream,
                         std::function<void()> abandoned)
    : path_(std::move(path)), stream_(std::move(stream)), abandoned_(std::move(abandoned)) {}

TerminalLog::~TerminalLog() {
  if (closed_)
    return;
  try {
    close();
  } catch (...) {
    // Nothing is left to tell a failure to.
  }
}

void TerminalLog::emit(std::string_view text, const char* operation) {
  // Streams need not set errno: clearing it keeps an older error out of the report, and EIO stands
  // in when none was set.
  errno = 0;
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  stream_->flush();
  if (!*stream_)
    throw common::IOFailure(std::nullopt, operation, errno != 0 ? errno : EIO);
}

void TerminalLog::write(std::string_view text) {
  if (closed_)
    throw common::IOFailure(std::nullopt, "hPutStr", EBADF);
  pending_ += text;
  const std::size_t lineEnd = pending_.rfind('\n');
  if (lineEnd == std::string::npos)
    return;
  const std::string lines = pending_.substr(0, lineEnd + 1);
  // Removed before emit, so that lines whose write failed are not sent again by close. After
  // "a\nb" only "b" waits.
  pending_.erase(0, lineEnd + 1);
  emit(lines, "hPutStr");
}

void TerminalLog::close() {
  if (closed_)
    throw common::IOFailure(std::nullopt, "hClose", EBADF);
  // Set before anything can throw, so that a failed close is not tried again.
  closed_ = true;
  const std::string rest = std::exchange(pending_, {});
  emit(rest, "hClose");
  // Only a file stream has a close to call; any other stream has just been flushed by emit.
  if (auto* file = dynamic_cast<std::ofstream*>(stream_.get())) {
    errno = 0;
    file->close();
    if (file->fail())
      throw common::IOFailure(std::nullopt, "hClose", errno != 0 ? errno : EIO);
  }
}

void TerminalLog::abandon() {
  if (!closed_) {
    try {
      close();
    } catch (const std::exception&) {
      // The failure that ends logging has been told; the file is given up.
    }
  }
  if (abandoned_)
    abandoned_();
}

} // namespace vornale::debugger::kernel::interaction::terminal
