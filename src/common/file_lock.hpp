#pragma once
// A lock that one process at a time holds on a file it keeps, for as long
// as it keeps it: an advisory lock (flock) on the lock file "FILE.lock"
// beside the file that writing the path writes (`writtenFile`), so that
// every name of one file, through symbolic links to it or to a directory
// on its way, finds the same lock. The lock file is created when missing and never
// removed: removing it while another process waits for its lock would let
// two processes hold locks on two different files of one name. The system
// lets go of the lock when the process ends, however it ends.

#include <cstdint>
#include <string>

namespace vornale::common {

enum class LockState : std::uint8_t {
  // This lock holds it.
  Held,
  // Another holds it: another process, or another lock of this one.
  InUse,
  // No lock file can be opened beside the file (its directory is missing
  // or not writable, its links loop): nobody can hold the lock.
  Unavailable,
};

class FileLock {
public:
  // Tries the lock of the file at `path` once, without waiting.
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  LockState state() const { return state_; }

private:
  int descriptor_ = -1;
  LockState state_ = LockState::Unavailable;
};

} // namespace vornale::common
