#include "common/file_io.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "common/io_failure.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vornale::common {

namespace {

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

// A unique name beside `path` for a temporary or a backup.
std::string nameBeside(const std::string& path, std::string_view kind) {
  static std::atomic<unsigned> counter{0};
  return path + "." + std::string(kind) + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1));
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

// Writes what `produce` gives to a new temporary file beside `target`, each
// part as it comes, with the permission bits `mode` when given (else those
// of a newly created file), and gives its name; on failure the temporary
// file is removed and IOFailure names `path`.
std::string writeTemporaryBeside(const std::string& path, const std::string& target,
                                 const ByteProducer& produce, std::optional<mode_t> mode) {
  std::string temporary;
  int raw = -1;
  for (int attempt = 0; raw < 0; ++attempt) {
    temporary = nameBeside(target, "tmp");
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && (errno != EEXIST || attempt == 100))
      throw IOFailure(path, "openFile", errno);
  }
  Descriptor fd(raw);
  try {
    produce([&](std::string_view part) { writeAll(fd.get(), part, path); });
    if (mode && ::fchmod(fd.get(), *mode) != 0)
      throw IOFailure(path, "setPermissions", errno);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
      throw IOFailure(path, "hFlush", errno);
    if (!fd.close())
      throw IOFailure(path, "hClose", errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  return temporary;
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

void replaceFile(const std::string& path, std::string_view bytes) {
  StagedFiles file;
  file.stage(path, bytes);
  file.commit();
}

StagedFiles::~StagedFiles() {
  for (const Staged& file : staged_)
    if (!file.temporary.empty())
      ::unlink(file.temporary.c_str());
}

void StagedFiles::stage(const std::string& path, std::string_view bytes) {
  stage(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

void StagedFiles::stage(const std::string& path, const ByteProducer& produce) {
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
    staged_.push_back({Action::WriteThrough, path, path, {}, std::move(bytes), {}, false});
    return;
  }
  if (exists && !S_ISREG(named.st_mode))
    fatalError(std::nullopt,
               path + ": neither a regular file nor a character device or FIFO to write");
  Staged file{Action::Replace, path, resolveLinks(path), {}, {}, {}, false};
  std::optional<mode_t> mode;
  if (exists)
    mode = named.st_mode & 07777;
  file.temporary = writeTemporaryBeside(path, file.target, produce, mode);
  staged_.push_back(std::move(file));
}

void StagedFiles::stageRemoval(const std::string& path) {
  staged_.push_back({Action::Remove, path, path, {}, {}, {}, false});
}

void StagedFiles::checkTarget(const Staged& file) const {
  if (file.action != Action::Replace)
    return;
  const std::optional<struct stat> status = linkStatus(file.target, file.path);
  if (status && !S_ISREG(status->st_mode))
    throw IOFailure(file.path, "renameFile", S_ISDIR(status->st_mode) ? EISDIR : EINVAL);
}

void StagedFiles::commit() {
  for (const Staged& file : staged_)
    checkTarget(file);
  try {
    for (Staged& file : staged_) {
      if (file.action == Action::WriteThrough)
        continue;
      // A lone file needs no backup to be restored from: renaming the new
      // file over the old one replaces it in one step, so that the path
      // names the old or the new contents at every moment.
      const bool renamedOver = staged_.size() == 1 && file.action == Action::Replace;
      const std::optional<struct stat> status = linkStatus(file.target, file.path);
      if (!renamedOver && status && S_ISREG(status->st_mode))
        file.backup = moveAside(file.path, file.target);
      if (file.action == Action::Remove)
        continue;
      if (::rename(file.temporary.c_str(), file.target.c_str()) != 0)
        throw IOFailure(file.path, "renameFile", errno);
      file.temporary.clear();
      file.placed = true;
    }
    for (const Staged& file : staged_)
      if (file.action == Action::WriteThrough)
        writeThrough(file.path, file.target, file.bytes);
  } catch (...) {
    rollBack();
    throw;
  }
  for (const Staged& file : staged_)
    if (!file.backup.empty())
      ::unlink(file.backup.c_str());
  staged_.clear();
}

void StagedFiles::rollBack() {
  for (auto file = staged_.rbegin(); file != staged_.rend(); ++file) {
    if (file->placed)
      ::unlink(file->target.c_str());
    file->placed = false;
    if (file->backup.empty())
      continue;
    if (::rename(file->backup.c_str(), file->target.c_str()) != 0)
      reportDiagnostic(file->path + ": could not be restored; its earlier contents are in " +
                       file->backup);
    file->backup.clear();
  }
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
