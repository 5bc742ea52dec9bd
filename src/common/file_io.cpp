#include "common/file_io.hpp"

#include "common/io_failure.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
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

// A new file beside `path` that no one else has opened, created with the
// mode of an ordinary new file (0666 less the umask).
std::pair<std::string, int> createTemporaryBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name =
        path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return {std::move(name), fd};
    if (errno != EEXIST)
      throw IOFailure(path, "openFile", errno);
  }
  throw IOFailure(path, "openFile", EEXIST);
}

// Writes the bytes to a new temporary file beside `path` and gives its name;
// on failure the temporary file is removed and IOFailure names `path`.
std::string writeTemporaryBeside(const std::string& path, std::string_view bytes) {
  auto [temporary, raw] = createTemporaryBeside(path);
  Descriptor fd(raw);
  const auto fail = [&, temporary = temporary](const char* operation) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw IOFailure(path, operation, error);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail("hPut");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0 && errno != EINVAL)
    fail("hFlush");
  if (!fd.close())
    fail("hClose");
  return std::move(temporary);
}

void renameInto(const std::string& temporary, const std::string& path) {
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw IOFailure(path, "renameFile", error);
  }
}

} // namespace

Bytes readFileBytes(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    throw IOFailure(path, "openFile", errno);
  Bytes out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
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

void replaceFile(const std::string& path, std::string_view bytes) {
  renameInto(writeTemporaryBeside(path, bytes), path);
}

StagedFiles::~StagedFiles() {
  for (const Staged& file : staged_)
    ::unlink(file.temporary.c_str());
}

void StagedFiles::stage(const std::string& path, std::string_view bytes) {
  staged_.push_back({path, writeTemporaryBeside(path, bytes)});
}

void StagedFiles::commit() {
  while (!staged_.empty()) {
    const Staged file = staged_.front();
    staged_.erase(staged_.begin());
    renameInto(file.temporary, file.path);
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
