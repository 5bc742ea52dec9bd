#include "common/file_io.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "common/io_failure.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <limits.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace vornale::common {

namespace file_io_detail {

// What one output has changed so far, and so what takes it back: the
// record that a failed commit and a signal that ends the run both undo.
struct Undo {
  // The path as given, for messages, and the file it names (links
  // resolved).
  std::string path;
  std::string target;
  // The name the new file is written under beside the target; it stays
  // the output's own once the file is renamed into place (taking the file
  // away moves it back there). Empty for an output that writes no file.
  std::string temporary = {};
  // The earlier file's second name, once it has one.
  std::string backup = {};
  // Whether the output's name no longer holds the earlier file: the new
  // file is renamed over it, or the stale output removed.
  bool placed = false;
  // Whether its commit has worked: the record is then kept only until the
  // outputs are settled.
  bool committed = false;
  // The new file, by which the undo knows whether the output's name still
  // holds it.
  dev_t device = 0;
  ino_t inode = 0;
  // A descriptor of the new file from its making until the record goes:
  // while it is open, the file's inode number goes to no other file (one
  // that another run renames over the output once this run's file has lost
  // its name), so that the device and inode tell the file.
  int pin = -1;
};

} // namespace file_io_detail

namespace {

using file_io_detail::Undo;

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether that worked.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

// Symbolic links followed before a path counts as a loop, as the kernel
// does.
constexpr int maxLinkHops = 40;

// The longest name of a directory entry.
constexpr std::size_t maxNameBytes = NAME_MAX;

// The name `base` with the suffix, within the bytes a directory entry
// holds: where the two are longer, the end of `base` gives way to a hash of
// all of it, so that names made for different long outputs stay apart. The
// part of `base` kept ends with a whole UTF-8 character.
std::string withSuffix(std::string_view base, std::string_view suffix) {
  if (base.size() + suffix.size() <= maxNameBytes)
    return std::string(base) + std::string(suffix);
  std::uint64_t hash = 0xcbf29ce484222325; // FNV-1a
  for (const char c : base)
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  char mark[18];
  std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
  std::size_t keep = maxNameBytes - suffix.size() - (sizeof mark - 1);
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
    --keep;
  return std::string(base.substr(0, keep)) + mark + std::string(suffix);
}

// A unique name beside `path` for a temporary or a backup: "NAME.KINDPID.N"
// for the output NAME, shortened as withSuffix shortens it.
std::string nameBeside(const std::string& path, std::string_view kind) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string suffix = "." + std::string(kind) + std::to_string(::getpid()) + "." +
                             std::to_string(counter.fetch_add(1));
  return path.substr(0, start) + withSuffix(std::string_view(path).substr(start), suffix);
}

std::optional<struct stat> linkStatus(const std::string& path, const std::string& named) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0)
    return status;
  if (errno != ENOENT)
    throw IOFailure(named, "openFile", errno);
  return std::nullopt;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that writing `path` writes: the end of its chain of symbolic
// links (which need not exist yet), or the path itself.
std::string resolveLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < maxLinkHops; ++hop) {
    const std::optional<struct stat> status = linkStatus(current, path);
    if (!status || !S_ISLNK(status->st_mode))
      return current;
    std::string text(static_cast<std::size_t>(status->st_size) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
    if (n < 0)
      throw IOFailure(path, "readSymbolicLink", errno);
    // A link that grew since lstat: read it again on the next round.
    if (static_cast<std::size_t>(n) == text.size())
      continue;
    text.resize(static_cast<std::size_t>(n));
    current = text.starts_with('/') ? text : directoryOf(current) + "/" + text;
  }
  throw IOFailure(path, "openFile", ELOOP);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw IOFailure(path, "hPut", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Creates a new temporary file beside `target` and gives its name and its
// descriptor; IOFailure names `path`.
std::pair<std::string, int> createTemporaryBeside(const std::string& path,
                                                  const std::string& target) {
  for (int attempt = 0;; ++attempt) {
    std::string temporary = nameBeside(target, "tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return {std::move(temporary), fd};
    if (errno != EEXIST || attempt == 100)
      throw IOFailure(path, "openFile", errno);
  }
}

// Writes what `produce` gives to the temporary file open at `fd`, each part
// as it comes, with the permission bits `mode` when given (else those of a
// newly created file), and closes it; IOFailure names `path`.
void fillTemporary(Descriptor& fd, const std::string& path, const ByteProducer& produce,
                   std::optional<mode_t> mode) {
  produce([&](std::string_view part) { writeAll(fd.get(), part, path); });
  if (mode && ::fchmod(fd.get(), *mode) != 0)
    throw IOFailure(path, "setPermissions", errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL)
    throw IOFailure(path, "hFlush", errno);
  if (!fd.close())
    throw IOFailure(path, "hClose", errno);
}

// Moves the file at `target` to a fresh backup name beside it and gives
// that name.
std::string moveAside(const std::string& path, const std::string& target) {
  for (int attempt = 0;; ++attempt) {
    std::string backup = nameBeside(target, "bak");
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
      return backup;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the no-replace rename: the name is fresh
      // unless someone made it since the check.
      if (::access(backup.c_str(), F_OK) == 0)
        continue;
      if (::rename(target.c_str(), backup.c_str()) == 0)
        return backup;
    }
    if (errno != EEXIST || attempt == 100)
      throw IOFailure(path, "renameFile", errno);
  }
}

// Gives the file at `target` a second name, a fresh backup name beside it,
// and gives that name: the file stays under its own name until the new one
// is renamed over it, so that the name never goes missing, not even when
// the run is killed in between. On a file system without hard links the
// file is moved aside instead. Empty when the target went meanwhile: there
// is no earlier file to keep then.
std::string keepAside(const std::string& path, const std::string& target) {
  for (int attempt = 0;; ++attempt) {
    std::string backup = nameBeside(target, "bak");
    if (::link(target.c_str(), backup.c_str()) == 0)
      return backup;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS)
      return moveAside(path, target);
    // Another process that renames its file over the target between the
    // link's lookup and the link itself fails the link with ENOENT, though
    // the name holds a file all the time: the newer file is kept instead.
    if (errno == ENOENT && attempt < 100) {
      if (!linkStatus(target, path))
        return {};
      continue;
    }
    if (errno != EEXIST || attempt == 100)
      throw IOFailure(path, "renameFile", errno);
  }
}

// The id of the process that made `name`, when it is a temporary or a
// backup of the output `base` ("BASE.tmpPID.N" or "BASE.bakPID.N", as
// nameBeside makes them), and whether it is a backup.
std::optional<std::pair<pid_t, bool>> leftoverOf(std::string_view name, std::string_view base) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto digits = [&](std::string_view text) {
    return !text.empty() && text.size() <= 10 && std::all_of(text.begin(), text.end(), isDigit);
  };
  // The suffix, read from the end: ".", the kind, the id, ".", the number.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !digits(name.substr(dot + 1)))
    return std::nullopt;
  std::size_t idStart = dot;
  while (idStart > 0 && isDigit(name[idStart - 1]))
    --idStart;
  const std::string_view id = name.substr(idStart, dot - idStart);
  if (!digits(id) || idStart < 4 || name[idStart - 4] != '.')
    return std::nullopt;
  const std::string_view kind = name.substr(idStart - 3, 3);
  const bool backup = kind == "bak";
  if ((!backup && kind != "tmp") || withSuffix(base, name.substr(idStart - 4)) != name)
    return std::nullopt;
  long long pid = 0;
  std::from_chars(id.data(), id.data() + id.size(), pid);
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
    return std::nullopt;
  return std::pair{static_cast<pid_t>(pid), backup};
}

// Whether the process that made a leftover has ended.
bool hasEnded(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

// Whether `name` is a regular file of ours.
bool isOwnRegularFile(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_uid == ::geteuid();
}

// What earlier runs that were killed left beside `target`: the temporaries
// and backups of this output, made by processes that no longer run, that
// are regular files of ours, with the processes that made them. A backup
// is not among them when the output name is missing: it is then the only
// copy of the earlier output. Anything else in the directory, and whatever
// cannot be read, is not.
std::vector<std::pair<std::string, pid_t>> leftoversBeside(const std::string& target) {
  std::vector<std::pair<std::string, pid_t>> out;
  const std::string directory = directoryOf(target);
  const std::size_t slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(directory.c_str()), ::closedir);
  if (!entries)
    return out;
  struct stat output {};
  const bool outputThere = ::lstat(target.c_str(), &output) == 0;
  while (const struct dirent* entry = ::readdir(entries.get())) {
    const auto leftover = leftoverOf(entry->d_name, base);
    if (!leftover || leftover->first == ::getpid() || (leftover->second && !outputThere))
      continue;
    std::string name = directory + "/" + entry->d_name;
    if (hasEnded(leftover->first) && isOwnRegularFile(name))
      out.emplace_back(std::move(name), leftover->first);
  }
  return out;
}

// Writes the bytes through a character device or FIFO. A FIFO that no
// process reads is refused rather than waited for.
void writeThrough(const std::string& path, const std::string& target, std::string_view bytes) {
  Descriptor fd(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENXIO)
      fatalError(std::nullopt, path + ": no process reads this FIFO");
    throw IOFailure(path, "openFile", errno);
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw IOFailure(path, "openFile", errno);
  writeAll(fd.get(), bytes, path);
  if (!fd.close())
    throw IOFailure(path, "hClose", errno);
}

Bytes readAll(int fd, const std::string& path, std::size_t limit) {
  Bytes out;
  // A regular file's size is known: the bytes get their room at once, not
  // twice their size by doubling (the file may still change while read).
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
    out.reserve(std::min(static_cast<std::size_t>(status.st_size), limit));
  char buffer[65536];
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw IOFailure(path, "hGetContents", errno);
    }
    if (n == 0)
      break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// The sets of outputs that write now, and whether the process ends, after
// which none starts.
struct OutputsGate {
  std::mutex lock;
  std::condition_variable changed;
  int writing = 0;
  bool closed = false;
};

OutputsGate& outputsGate() {
  static OutputsGate gate;
  return gate;
}

// The files that commits of this process created where no file was: their
// names, and what they were when the commit left them.
struct CreatedFile {
  std::string target;
  struct stat status;
};
std::mutex createdFilesLock;
std::vector<CreatedFile> createdFiles;

// Whether the two are one file, unchanged between them.
bool sameUnchangedFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The name is kept whole, so that it names the file wherever the process
// goes afterwards.
void recordCreated(const std::string& target) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0)
    return;
  std::string name = target;
  if (!name.starts_with('/')) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error)
      return;
    name = (here / name).string();
  }
  const std::lock_guard lock(createdFilesLock);
  createdFiles.push_back({std::move(name), status});
}

// Whether `target` is a regular file whose bytes differ from those of the
// file `temporary`; IOFailure names `path` when it cannot be read.
bool holdsOtherBytes(const std::string& target, const std::string& temporary,
                     const std::string& path) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  const Descriptor earlier(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (earlier.get() < 0)
    throw IOFailure(path, "openFile", errno);
  const Descriptor staged(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
  if (staged.get() < 0)
    throw IOFailure(path, "openFile", errno);
  struct stat stagedStatus {};
  if (::fstat(staged.get(), &stagedStatus) == 0 && stagedStatus.st_size != status.st_size)
    return true;
  constexpr std::size_t piece = 65536;
  for (;;) {
    const Bytes first = readAll(earlier.get(), path, piece);
    if (first != readAll(staged.get(), path, piece))
      return true;
    if (first.empty())
      return false;
  }
}

// Whether the two names hold one file; async-signal-safe.
bool oneFile(const char* a, const char* b) noexcept {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the name itself (not followed) holds that file; async-signal-safe.
bool holds(const char* name, dev_t device, ino_t inode) noexcept {
  struct stat status {};
  return ::lstat(name, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// How often the undo of one output swaps a file back in over another run's
// that came in over it meanwhile, before it gives up.
constexpr int maxSwapsBack = 16;

// Gives the file at `from` the name `to` where no file holds that name; where
// one does, it keeps it and `from` goes. False when neither could be done.
// Async-signal-safe.
bool renameUnlessTaken(const char* from, const char* to) noexcept {
  int done = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a hard link replaces
    // nothing either; without those, the name is looked at first.
    done = ::link(from, to);
    if (done == 0) {
      ::unlink(from);
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) {
      struct stat status {};
      if (::lstat(to, &status) == 0)
        errno = EEXIST;
      else
        done = ::rename(from, to);
    }
  }
  if (done == 0)
    return true;
  if (errno != EEXIST)
    return false;
  return ::unlink(from) == 0 || errno == ENOENT;
}

// Puts the earlier file (at `backup`) back at `target` while the target
// holds the file this run placed there; otherwise the backup goes and the
// target keeps what it holds (another run's output, say). The look and the
// putting back are two calls, so the putting back swaps the two files
// (atomically: the name never goes missing) and looks at what it took out:
// the file this run placed goes; one that another run renamed over the
// target between the look and the swap is swapped back in, and what that
// takes out is looked at alike. Async-signal-safe.
bool restoreOverPlaced(const char* backup, const char* target, dev_t device, ino_t inode) noexcept {
  if (!holds(target, device, inode))
    return ::unlink(backup) == 0 || errno == ENOENT;
  // What the next swap should take out of the target.
  struct stat expected {};
  expected.st_dev = device;
  expected.st_ino = inode;
  for (int swap = 0; swap < maxSwapsBack; ++swap) {
    struct stat putIn {};
    if (::lstat(backup, &putIn) != 0)
      return false;
    if (::renameat2(AT_FDCWD, backup, AT_FDCWD, target, RENAME_EXCHANGE) != 0) {
      // The target went meanwhile: the name keeps holding nothing.
      if (errno == ENOENT)
        return ::unlink(backup) == 0 || errno == ENOENT;
      // A file system without the swap: the look has to do.
      return swap == 0 && ::rename(backup, target) == 0;
    }
    if (holds(backup, expected.st_dev, expected.st_ino))
      return ::unlink(backup) == 0 || errno == ENOENT;
    expected = putIn;
  }
  return false;
}

enum class Removal : std::uint8_t { Removed, Kept, Failed };

// Takes away the file that this run placed at `target` where no file was,
// while the target still holds it: it is renamed to a name of this run's
// own (`aside`) and removed there. A file that another run renamed over
// the target between the look and that rename is given the name back,
// unless yet another took it meanwhile. Failed, with errno, when the name
// could not be moved. Async-signal-safe.
Removal removePlaced(const char* target, const char* aside, dev_t device, ino_t inode) noexcept {
  if (!holds(target, device, inode))
    return Removal::Kept;
  if (::rename(target, aside) != 0)
    return Removal::Failed;
  if (holds(aside, device, inode)) {
    ::unlink(aside);
    return Removal::Removed;
  }
  renameUnlessTaken(aside, target);
  return Removal::Kept;
}

// Takes back what `undo` records, as far as it can, with nothing but calls
// that a signal handler may make: the temporary goes, and the output's name
// gets back what it held before while it holds what this run left there (a
// new file placed where none was goes, the earlier file comes back); where
// another run has placed its own file there since, the name keeps that one
// and the backup goes. False when the earlier file could not get its name
// back (its bytes stay under the backup name).
bool takeBack(const Undo& undo) noexcept {
  const char* target = undo.target.c_str();
  const char* backup = undo.backup.c_str();
  const bool writesFile = !undo.temporary.empty();
  if (!undo.placed) {
    if (writesFile)
      ::unlink(undo.temporary.c_str());
    if (undo.backup.empty())
      return true;
    // Before its change the output still holds the earlier file under both
    // names (a rename between two names of one file would do nothing); one
    // moved aside comes back unless another file took its name.
    if (oneFile(backup, target))
      return ::unlink(backup) == 0 || errno == ENOENT;
    return renameUnlessTaken(backup, target);
  }
  // A stale output that was removed comes back unless another file took its
  // name since.
  if (!writesFile)
    return undo.backup.empty() || renameUnlessTaken(backup, target);
  if (undo.backup.empty()) {
    removePlaced(target, undo.temporary.c_str(), undo.device, undo.inode);
    return true;
  }
  return restoreOverPlaced(backup, target, undo.device, undo.inode);
}

// Renames the new file over the target. Over an earlier file the two are
// swapped, so that the commit knows what the rename displaced: the earlier
// file that the backup keeps, or a file that another run renamed over the
// target since the backup was made, which then becomes the backup (taking
// the output back puts that run's file back). Where no file was, a file
// that another run placed there since the look is kept aside like an
// earlier one.
void placeNewFile(Undo& undo, const std::string& path) {
  const char* temporary = undo.temporary.c_str();
  const char* target = undo.target.c_str();
  if (undo.backup.empty()) {
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
      undo.placed = true;
      return;
    }
    if (errno == EEXIST)
      undo.backup = keepAside(path, undo.target);
    else if (errno != EINVAL && errno != ENOSYS)
      throw IOFailure(path, "renameFile", errno);
  }
  if (!undo.backup.empty() &&
      ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
    undo.placed = true;
    struct stat kept {};
    if (::lstat(undo.backup.c_str(), &kept) == 0 && holds(temporary, kept.st_dev, kept.st_ino))
      ::unlink(temporary);
    else if (::rename(temporary, undo.backup.c_str()) != 0)
      throw IOFailure(path, "renameFile", errno);
    return;
  }
  // A file system without the swap, or a target that went meanwhile.
  if (::rename(temporary, target) != 0)
    throw IOFailure(path, "renameFile", errno);
  undo.placed = true;
}

// What is said of an earlier file that could not get its name back.
constexpr std::string_view unrestored = ": could not be restored; its earlier contents are in ";

// The records of every output of this process that a signal would still
// take back. The handlers that read them run on any thread at any moment:
// a thread changes them only while it holds them (JournalHold) with those
// signals blocked on it, so that no handler interrupts a change, and one on
// another thread waits until the change is whole.
struct Journal {
  std::atomic_flag busy;
  // Set by a handler that waits for the records: no thread takes them
  // before it, so that a signal that comes before the outputs are settled
  // takes them back.
  std::atomic<bool> seized{false};
  // Set once, before anything is staged.
  sigset_t undoingSignals{};
  bool holdingOutputs = false;
  bool settled = false;
  std::vector<std::unique_ptr<Undo>> records;
};

// Never destroyed: a handler may read it while the process ends.
Journal& journal = *new Journal;

class JournalHold {
public:
  JournalHold() : blocked_(journal.holdingOutputs) {
    if (blocked_)
      ::pthread_sigmask(SIG_BLOCK, &journal.undoingSignals, &previous_);
    while (journal.seized.load() || journal.busy.test_and_set(std::memory_order_acquire))
      std::this_thread::yield();
  }
  ~JournalHold() {
    journal.busy.clear(std::memory_order_release);
    if (blocked_)
      ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  JournalHold(const JournalHold&) = delete;
  JournalHold& operator=(const JournalHold&) = delete;

private:
  bool blocked_;
  sigset_t previous_{};
};

// The caller holds the journal.
Undo* addRecord(Undo undo) {
  journal.records.push_back(std::make_unique<Undo>(std::move(undo)));
  return journal.records.back().get();
}

// Lets the new file's inode number go; the caller holds the journal.
void unpin(Undo& undo) {
  if (undo.pin >= 0)
    ::close(undo.pin);
  undo.pin = -1;
}

void dropRecord(Undo* undo) {
  unpin(*undo);
  std::erase_if(journal.records, [undo](const auto& record) { return record.get() == undo; });
}

// Writes on standard error from a signal handler.
void writeError(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0 && errno != EINTR)
      return;
    if (n > 0)
      text.remove_prefix(static_cast<std::size_t>(n));
  }
}

} // namespace

Bytes readFileBytes(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    throw IOFailure(path, "openFile", errno);
  return readAll(fd.get(), path, std::numeric_limits<std::size_t>::max());
}

Bytes readRegularFileBytes(const std::string& path, std::size_t limit) {
  // Opening a FIFO without O_NONBLOCK waits for a writer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0)
    throw IOFailure(path, "openFile", errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0)
    throw IOFailure(path, "openFile", errno);
  if (!S_ISREG(status.st_mode))
    fatalError(std::nullopt, path + ": not a regular file");
  return readAll(fd.get(), path, limit);
}

std::string writtenFile(const std::string& path) {
  const std::string target = resolveLinks(path);
  const std::size_t slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  char* directory = ::realpath(directoryOf(target).c_str(), nullptr);
  if (directory == nullptr)
    return target;
  std::string resolved(directory);
  std::free(directory);
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

void replaceFile(const std::string& path, std::string_view bytes) {
  StagedFiles file;
  file.stage(path, bytes);
  file.commit();
}

StagedFiles::~StagedFiles() {
  if (!staged_.empty()) {
    const JournalHold hold;
    for (const Staged& file : staged_) {
      if (!file.undo->temporary.empty() && !file.undo->placed)
        ::unlink(file.undo->temporary.c_str());
      dropRecord(file.undo);
    }
  }
  endWriting();
}

void StagedFiles::startWriting() {
  if (writing_)
    return;
  OutputsGate& gate = outputsGate();
  std::unique_lock hold(gate.lock);
  // The process ends: this thread waits for it.
  gate.changed.wait(hold, [&] { return !gate.closed; });
  ++gate.writing;
  writing_ = true;
}

void StagedFiles::endWriting() {
  if (!writing_)
    return;
  OutputsGate& gate = outputsGate();
  {
    const std::lock_guard hold(gate.lock);
    --gate.writing;
  }
  gate.changed.notify_all();
  writing_ = false;
}

void StagedFiles::add(Action action, const std::string& path, const std::string& target,
                      Bytes bytes) {
  staged_.reserve(staged_.size() + 1);
  const JournalHold hold;
  staged_.push_back({action, path, std::move(bytes), addRecord({.path = path, .target = target})});
}

void StagedFiles::stage(const std::string& path, std::string_view bytes) {
  stage(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

void StagedFiles::stage(const std::string& path, const ByteProducer& produce) {
  startWriting();
  // What the path names with its links followed as opening follows them,
  // /dev/fd/N and /dev/stdout included.
  struct stat named {};
  const bool exists = ::stat(path.c_str(), &named) == 0;
  if (!exists && errno != ENOENT)
    throw IOFailure(path, "openFile", errno);
  if (exists && S_ISDIR(named.st_mode))
    throw IOFailure(path, "openFile", EISDIR);
  if (exists && (S_ISCHR(named.st_mode) || S_ISFIFO(named.st_mode))) {
    // Nothing reaches a device or a FIFO before the commit: the bytes wait
    // in memory.
    Bytes bytes;
    produce([&](std::string_view part) { bytes += part; });
    add(Action::WriteThrough, path, path, std::move(bytes));
    return;
  }
  if (exists && !S_ISREG(named.st_mode))
    fatalError(std::nullopt,
               path + ": neither a regular file nor a character device or FIFO to write");
  const std::string target = resolveLinks(path);
  std::ranges::move(leftoversBeside(target), std::back_inserter(leftovers_));
  std::optional<mode_t> mode;
  if (exists)
    mode = named.st_mode & 07777;
  // The temporary file is recorded as it is made, so that a signal that
  // ends the run from now on removes it.
  auto record = std::make_unique<Undo>(Undo{.path = path, .target = target});
  staged_.reserve(staged_.size() + 1);
  int raw = -1;
  {
    const JournalHold hold;
    journal.records.reserve(journal.records.size() + 1);
    std::tie(record->temporary, raw) = createTemporaryBeside(path, target);
    struct stat made {};
    if (::fstat(raw, &made) == 0) {
      record->device = made.st_dev;
      record->inode = made.st_ino;
    }
    record->pin = ::open(record->temporary.c_str(), O_PATH | O_CLOEXEC);
    journal.records.push_back(std::move(record));
    staged_.push_back({Action::Replace, path, {}, journal.records.back().get()});
  }
  Descriptor fd(raw);
  try {
    fillTemporary(fd, path, produce, mode);
  } catch (...) {
    {
      const JournalHold hold;
      ::unlink(staged_.back().undo->temporary.c_str());
      dropRecord(staged_.back().undo);
    }
    staged_.pop_back();
    throw;
  }
}

void StagedFiles::stageRemoval(const std::string& path) {
  startWriting();
  add(Action::Remove, path, path, {});
}

void StagedFiles::checkTarget(const Staged& file) const {
  if (file.action != Action::Replace)
    return;
  const std::optional<struct stat> status = linkStatus(file.undo->target, file.path);
  if (status && !S_ISREG(status->st_mode))
    throw IOFailure(file.path, "renameFile", S_ISDIR(status->st_mode) ? EISDIR : EINVAL);
}

void StagedFiles::commit() {
  for (const Staged& file : staged_)
    checkTarget(file);
  try {
    // A signal that comes while the names change waits until they are
    // all changed; it then takes them all back.
    const JournalHold hold;
    for (Staged& file : staged_) {
      if (file.action == Action::WriteThrough)
        continue;
      Undo& undo = *file.undo;
      const std::optional<struct stat> status = linkStatus(undo.target, file.path);
      if (status && S_ISREG(status->st_mode))
        undo.backup = keepAside(file.path, undo.target);
      if (file.action == Action::Remove) {
        if (!undo.backup.empty() && ::unlink(undo.target.c_str()) != 0 && errno != ENOENT)
          throw IOFailure(file.path, "removeFile", errno);
        undo.placed = !undo.backup.empty();
        continue;
      }
      placeNewFile(undo, file.path);
    }
  } catch (...) {
    rollBack();
    throw;
  }
  try {
    for (const Staged& file : staged_)
      if (file.action == Action::WriteThrough)
        writeThrough(file.path, file.undo->target, file.bytes);
  } catch (...) {
    rollBack();
    throw;
  }
  for (const Staged& file : staged_)
    if (file.action == Action::Replace && file.undo->backup.empty())
      recordCreated(file.undo->target);
  {
    const JournalHold hold;
    const bool held = journal.holdingOutputs && !journal.settled;
    for (const Staged& file : staged_) {
      if (held) {
        file.undo->committed = true;
        continue;
      }
      if (!file.undo->backup.empty())
        ::unlink(file.undo->backup.c_str());
      dropRecord(file.undo);
    }
  }
  // A name that another run took over since staging is no longer a
  // leftover.
  for (const auto& [name, process] : leftovers_)
    if (hasEnded(process) && isOwnRegularFile(name))
      ::unlink(name.c_str());
  staged_.clear();
  leftovers_.clear();
  endWriting();
}

std::vector<std::string> StagedFiles::replacedFilesThatDiffer() const {
  std::vector<std::string> out;
  for (const Staged& file : staged_)
    if (file.action == Action::Replace &&
        holdsOtherBytes(file.undo->target, file.undo->temporary, file.path))
      out.push_back(file.path);
  return out;
}

void StagedFiles::rollBack() {
  // Newest first; a backup is renamed over the new file, so that the name
  // never goes missing.
  std::vector<std::string> failures;
  {
    const JournalHold hold;
    for (auto file = staged_.rbegin(); file != staged_.rend(); ++file) {
      if (!takeBack(*file->undo))
        failures.push_back(file->undo->path + std::string(unrestored) + file->undo->backup);
      dropRecord(file->undo);
    }
  }
  staged_.clear();
  for (const std::string& line : failures)
    reportDiagnostic(line);
}

void holdOutputsUntilSettled(const sigset_t& undoingSignals) {
  const JournalHold hold;
  journal.undoingSignals = undoingSignals;
  journal.holdingOutputs = true;
}

void settleOutputs() {
  const JournalHold hold;
  std::erase_if(journal.records, [](const std::unique_ptr<Undo>& record) {
    if (!record->committed)
      return false;
    if (!record->backup.empty())
      ::unlink(record->backup.c_str());
    unpin(*record);
    return true;
  });
  journal.settled = true;
}

bool undoUnsettledOutputs() noexcept {
  // Taken for good: the process ends after the handler.
  journal.seized.store(true);
  while (journal.busy.test_and_set(std::memory_order_acquire))
    ::poll(nullptr, 0, 1);
  if (journal.settled)
    return false;
  for (auto record = journal.records.rbegin(); record != journal.records.rend(); ++record)
    if (!takeBack(**record)) {
      writeError((*record)->path);
      writeError(unrestored);
      writeError((*record)->backup);
      writeError("\n");
    }
  return true;
}

void finishOutputsForExit() {
  OutputsGate& gate = outputsGate();
  std::unique_lock hold(gate.lock);
  gate.closed = true;
  gate.changed.wait(hold, [&] { return gate.writing == 0; });
}

bool removeIfCreatedByThisProcess(const std::string& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0)
    return false;
  const std::lock_guard lock(createdFilesLock);
  for (auto created = createdFiles.begin(); created != createdFiles.end(); ++created) {
    // The name the commit gave it must still hold it as the commit left it.
    struct stat status {};
    if (!sameUnchangedFile(created->status, named) ||
        ::lstat(created->target.c_str(), &status) != 0 ||
        !sameUnchangedFile(created->status, status))
      continue;
    const Removal removal =
        removePlaced(created->target.c_str(), nameBeside(created->target, "tmp").c_str(),
                     status.st_dev, status.st_ino);
    if (removal == Removal::Failed)
      throw IOFailure(path, "removeLink", errno);
    if (removal == Removal::Kept)
      continue;
    createdFiles.erase(created);
    return true;
  }
  return false;
}

bool sameFile(const std::string& a, const std::string& b) { return oneFile(a.c_str(), b.c_str()); }

std::string baseOutputName(const std::string& source, std::string_view extension) {
  const std::size_t slash = source.find_last_of('/');
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos)
    name.erase(dot);
  name += '.';
  name += extension;
  return name;
}

} // namespace vornale::common
