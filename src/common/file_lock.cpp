#include "common/file_lock.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vornale::common {

FileLock::FileLock(const std::string& path) {
  std::string file;
  try {
    file = writtenFile(path);
  } catch (const IOFailure&) {
    return;
  }
  // Read-only is enough for flock; without blocking, so that a FIFO in the
  // lock file's place is no wait.
  descriptor_ = ::open((file + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor_ < 0)
    return;
  int locked = 0;
  do
    locked = ::flock(descriptor_, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    state_ = LockState::Held;
    return;
  }
  state_ = errno == EWOULDBLOCK ? LockState::InUse : LockState::Unavailable;
  ::close(descriptor_);
  descriptor_ = -1;
}

FileLock::~FileLock() {
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

} // namespace vornale::common
