/*
 * Reads and writes UTF-8 characters over one file descriptor, with a read-ahead buffer between the
 * reader and the kernel. fill appends bytes to readAhead_, next decodes from readOffset_ on, and
 * read repeats next. The kernel's offset is therefore ahead of the reader by the unread bytes,
 * which writeBytes, seek and position each make up for. A ReadInterrupt ends a waiting fill, and
 * once raised it stays raised until clear. Failures are thrown as common::IOFailure with an errno
 * value.
 */
#include "platform/host_file.hpp"

#include "common/io_failure.hpp"
#include "common/utf8.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace vornale::platform {

namespace {

// How many bytes one read from the descriptor asks for.
constexpr std::size_t readAheadSize = 4096;

int openFlags(HostOpenMode mode) {
  switch (mode) {
  case HostOpenMode::Read: return O_RDONLY;
  case HostOpenMode::Write: return O_WRONLY | O_CREAT | O_TRUNC;
  case HostOpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
  case HostOpenMode::ReadWrite: return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

// A descriptor closed when it goes out of scope, unless released.
class OwnedDescriptor {
public:
  explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~OwnedDescriptor() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

private:
  int descriptor_;
};

bool scalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

} // namespace

ReadInterrupt::ReadInterrupt() : descriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (descriptor_ < 0)
    throw common::IOFailure(std::nullopt, "eventfd", errno);
}

ReadInterrupt::~ReadInterrupt() { ::close(descriptor_); }

void ReadInterrupt::raise() {
  const std::uint64_t one = 1;
  // A counter that cannot grow (EAGAIN) is raised already.
  while (::write(descriptor_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ReadInterrupt::clear() {
  std::uint64_t count = 0;
  // Nothing to read (EAGAIN) means not raised.
  while (::read(descriptor_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

HostFile::HostFile(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)) {}

HostFile::~HostFile() {
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

std::shared_ptr<HostFile> HostFile::open(const std::string& path, int flags) {
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0)
    throw common::IOFailure(path, "openFile", errno);
  return std::make_shared<HostFile>(descriptor, path);
}

std::shared_ptr<HostFile> HostFile::openUnder(const std::string& root, const std::string& path,
                                              HostOpenMode mode) {
  const OwnedDescriptor directory(
      ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0)
    throw common::IOFailure(root, "openFile", errno);
  open_how how{};
  // Non-blocking, so that a FIFO without a writer cannot hold the open.
  how.flags = static_cast<std::uint64_t>(openFlags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // openat2 refuses a mode when nothing can be created, so it is zero without O_CREAT.
  how.mode = (how.flags & O_CREAT) ? 0666 : 0;
  // An absolute path, a ".." or a symbolic link is resolved as if the root were "/", so none of
  // them leads outside it.
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  // openat2 takes "" for no name; the root itself is named ".".
  const std::string name = path.empty() ? "." : path;
  // The kernel answers EAGAIN when a rename anywhere on the machine meets
  // the resolution of a "..": it cannot then tell that the name stayed
  // inside the root, and asks to be tried again. Tried a bounded number of
  // times, so that renames without end cannot hold the open.
  long opened;
  // Counts only EAGAIN: after the first try come at most 1000 more, and then the error is thrown.
  // EINTR is retried without limit.
  int racesLeft = 1000;
  do
    opened = ::syscall(SYS_openat2, directory.get(), name.c_str(), &how, sizeof how);
  while (opened < 0 && (errno == EINTR || (errno == EAGAIN && racesLeft-- > 0)));
  if (opened < 0)
    throw common::IOFailure(path, "openFile", errno);
  OwnedDescriptor file(static_cast<int>(opened));
  struct stat status {};
  if (::fstat(file.get(), &status) < 0)
    throw common::IOFailure(path, "openFile", errno);
  // Tested on the open descriptor and not on the path, so the answer holds for the very file that
  // is handed out.
  if (!S_ISREG(status.st_mode))
    throw common::IOFailure(path, "openFile", S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
    throw common::IOFailure(path, "openFile", errno);
  return std::make_shared<HostFile>(file.release(), path);
}

int HostFile::openDescriptor(const char* operation) const {
  if (descriptor_ < 0)
    throw common::IOFailure(name_, operation, EBADF);
  return descriptor_;
}

// Appends the bytes of one read to the unread ones and returns false at the end of input. A raised
// interrupt wins over ready data and throws EINTR before this call touches the buffer or reads the
// file, so no input is lost.
bool HostFile::fill(const ReadInterrupt* interrupt) {
  const int descriptor = openDescriptor("read");
  if (interrupt) {
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {interrupt->descriptor(), POLLIN, 0}};
    for (;;) {
      if (::poll(watched, 2, -1) >= 0)
        break;
      if (errno != EINTR)
        throw common::IOFailure(name_, "read", errno);
    }
    if ((watched[1].revents & POLLIN) != 0)
      throw common::IOFailure(name_, "read", EINTR);
  }
  // Drops the bytes already decoded and moves the rest to the front: with 4096 bytes and
  // readOffset_ at 4094, 2 are kept and the new ones follow them.
  readAhead_.erase(0, readOffset_);
  readOffset_ = 0;
  const std::size_t kept = readAhead_.size();
  readAhead_.resize(kept + readAheadSize);
  ssize_t n = 0;
  do
    n = ::read(descriptor, readAhead_.data() + kept, readAheadSize);
  while (n < 0 && errno == EINTR);
  // Saved at once, since the resize may change errno.
  const int error = errno;
  readAhead_.resize(kept + static_cast<std::size_t>(n > 0 ? n : 0));
  if (n < 0)
    throw common::IOFailure(name_, "read", error);
  return n > 0;
}

bool HostFile::next(char32_t& character, const ReadInterrupt* interrupt) {
  if (readOffset_ == readAhead_.size() && !fill(interrupt))
    return false;
  // The end of a read can cut a character, such as c3 with its a9 still to come, so more is
  // fetched until it is whole. At the end of input the cut sequence is decoded as it stands.
  while (common::truncatedUtf8(std::string_view(readAhead_).substr(readOffset_)) &&
         fill(interrupt)) {
  }
  character = common::decodeUtf8At(readAhead_, readOffset_);
  return true;
}

std::u32string HostFile::read(std::int64_t count, const ReadInterrupt* interrupt) {
  std::u32string characters;
  char32_t c = 0;
  // The count is tested before next, so no character beyond it is taken; a count of zero or less
  // reads nothing.
  while (static_cast<std::int64_t>(characters.size()) < count && next(c, interrupt))
    characters.push_back(c);
  return characters;
}

void HostFile::writeBytes(std::string_view bytes) {
  const int descriptor = openDescriptor("write");
  // A file read ahead is written where its reader stands; a terminal,
  // which cannot seek, keeps what was typed ahead.
  const auto ahead = static_cast<off_t>(readAhead_.size() - readOffset_);
  // With 4096 bytes read and 10 of them decoded, the offset goes back by 4086 to 10.
  if (ahead > 0 && ::lseek(descriptor, -ahead, SEEK_CUR) >= 0) {
    readAhead_.clear();
    readOffset_ = 0;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw common::IOFailure(name_, "write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void HostFile::write(std::u32string_view characters) {
  std::string bytes;
  // All characters are encoded before the first byte goes out, so a surrogate anywhere in the text
  // means that nothing is written.
  for (const char32_t c : characters) {
    if (!scalarValue(c))
      throw common::IOFailure(name_, "write", EILSEQ);
    common::appendUtf8(bytes, c);
  }
  writeBytes(bytes);
}

void HostFile::writeText(std::string_view text) { writeBytes(text); }

std::int64_t HostFile::seek(std::int64_t offset, int whence) {
  const int descriptor = openDescriptor("seek");
  const auto ahead = static_cast<std::int64_t>(readAhead_.size() - readOffset_);
  // The caller counts from the reader, the kernel from the end of the read-ahead: with 100 bytes
  // unread, an offset of 5 becomes -95. The test keeps the subtraction from overflowing.
  if (whence == SEEK_CUR) {
    if (offset < std::numeric_limits<std::int64_t>::min() + ahead)
      throw common::IOFailure(name_, "seek", EINVAL);
    offset -= ahead;
  }
  const off_t moved = ::lseek(descriptor, offset, whence);
  if (moved < 0)
    throw common::IOFailure(name_, "seek", errno);
  // Dropped only after a successful move, so a failed seek leaves the reader where it was.
  readAhead_.clear();
  readOffset_ = 0;
  return moved;
}

std::int64_t HostFile::position() const {
  const off_t offset = ::lseek(openDescriptor("position"), 0, SEEK_CUR);
  if (offset < 0)
    throw common::IOFailure(name_, "position", errno);
  return offset - static_cast<std::int64_t>(readAhead_.size() - readOffset_);
}

void HostFile::close() {
  const int descriptor = openDescriptor("close");
  // Reset before the call, so that even when close fails the destructor does not close the number
  // again, which may by then belong to another file.
  descriptor_ = -1;
  readAhead_.clear();
  readOffset_ = 0;
  // The descriptor is released whatever close reports (EINTR included).
  if (::close(descriptor) != 0 && errno != EINTR)
    throw common::IOFailure(name_, "close", errno);
}

} // namespace vornale::platform
