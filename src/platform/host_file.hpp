#pragma once
// Character streams over POSIX descriptors: a host file or terminal read
// and written as UTF-8 text, one character being one Unicode scalar value.
// Reading decodes what it reads ahead from the descriptor (a malformed byte
// gives U+FFFD) and may wait on a `ReadInterrupt` beside the descriptor, so
// that another thread can end a read that waits for input; the standard
// streams offer no such read. Writing encodes a request's characters and
// hands them to the system in one `write(2)`, with no buffer of its own, so
// nothing written sits unseen or is lost when the process ends. Every
// failure raises `common::IOFailure`, naming the file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vornale::platform {

// How a file is opened for a program: Read needs the file; Write creates or
// truncates it; Append creates it and writes at its end; ReadWrite creates
// it and keeps its contents.
enum class HostOpenMode : std::uint8_t { Read, Write, Append, ReadWrite };

// A flag that wakes reads waiting for input (an eventfd): once raised,
// every read that is given it fails as "interrupted" instead of waiting,
// until it is cleared.
class ReadInterrupt {
public:
  ReadInterrupt();
  ~ReadInterrupt();
  ReadInterrupt(const ReadInterrupt&) = delete;
  ReadInterrupt& operator=(const ReadInterrupt&) = delete;

  void raise();
  void clear();
  // The descriptor that polls readable while the flag is raised.
  int descriptor() const { return descriptor_; }

private:
  int descriptor_;
};

class HostFile {
public:
  // Takes over the open descriptor; `name` names the file in failures.
  HostFile(int descriptor, std::string name);
  // Closes the descriptor if it is still open, ignoring a failure.
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens the path with the `open(2)` flags (close-on-exec added).
  static std::shared_ptr<HostFile> open(const std::string& path, int flags);
  // Opens the path inside the root directory, which acts as "/" for it: a
  // leading "/" starts at the root, ".." stops there and symbolic links
  // resolve inside it. Only a regular file opens; a FIFO, device, socket or
  // directory fails at once, without waiting. Without the system's confined
  // open (Linux 5.6 and later) every open fails, rather than opening
  // unconfined.
  static std::shared_ptr<HostFile> openUnder(const std::string& root, const std::string& path,
                                             HostOpenMode mode);

  const std::string& name() const { return name_; }
  bool isOpen() const { return descriptor_ >= 0; }

  // Reads up to `count` characters, waiting for each one until it arrives;
  // fewer at the end of the file, none there. With an interrupt, a read
  // that would wait fails as interrupted once the interrupt is raised.
  std::u32string read(std::int64_t count, const ReadInterrupt* interrupt = nullptr);

  // Writes the characters; a code above U+10FFFF or a surrogate fails
  // before anything is written.
  void write(std::u32string_view characters);
  // Writes the UTF-8 text as it is.
  void writeText(std::string_view text);

  // Moves to the offset from the start (`SEEK_SET`), the current position
  // (`SEEK_CUR`) or the end (`SEEK_END`), dropping what was read ahead;
  // gives the new position in bytes.
  std::int64_t seek(std::int64_t offset, int whence);
  // The position in bytes of the next character to read: the descriptor's
  // offset less what was read ahead and not yet given out.
  std::int64_t position() const;

  // Closes the descriptor; the file is closed afterwards also when the
  // system reports a failure.
  void close();

private:
  // Reads more bytes ahead, waiting (or failing on the raised interrupt);
  // false at the end of the file.
  bool fill(const ReadInterrupt* interrupt);
  // Decodes the next character, reading ahead as far as it needs; false at
  // the end of the file.
  bool next(char32_t& character, const ReadInterrupt* interrupt);
  void writeBytes(std::string_view bytes);
  int openDescriptor(const char* operation) const;

  int descriptor_;
  std::string name_;
  // Bytes read from the descriptor; those from `readOffset_` on are not yet
  // given out.
  std::string readAhead_;
  std::size_t readOffset_ = 0;
};

} // namespace vornale::platform
