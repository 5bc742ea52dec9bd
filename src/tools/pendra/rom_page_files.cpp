#include "tools/pendra/rom_page_files.hpp"

#include "common/exception.hpp"
#include "common/io_failure.hpp"
#include "common/util.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornale::tools::pendra {

namespace {

constexpr std::uint16_t romWordLimit = 1u << 10;

// At most `limit` bytes of the file: enough to tell a page from a longer
// file without reading all of a large one.
std::string readAtMost(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw common::IOFailure(path, "openBinaryFile", errno);
  const auto fail = [&](const char* operation) {
    const int error = errno;
    ::close(fd);
    throw common::IOFailure(path, operation, error);
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    fail("openBinaryFile");
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    fail("openBinaryFile");
  }
  std::string out(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(fd, out.data() + done, limit - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail("hGetContents");
    }
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return out;
}

} // namespace

std::expected<file::nut::PageImage, std::string> getROMPage(std::string_view bytes) {
  file::nut::PageImage words;
  words.reserve(file::nut::pageWords);
  for (std::size_t k = 0; k < file::nut::pageWords; ++k) {
    if (bytes.size() < 2 * k + 2)
      return std::unexpected("offset " + std::to_string(2 * k) + ": not enough bytes");
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * k]) << 8 |
                                                 static_cast<unsigned char>(bytes[2 * k + 1]));
    if (word >= romWordLimit)
      return std::unexpected("word " + std::to_string(k) + " = 0x" + common::hex(4, word) +
                             " is not a 10-bit ROM word");
    words.push_back(word);
  }
  if (bytes.size() > romPageFileSize)
    return std::unexpected("offset " + std::to_string(romPageFileSize) +
                           ": more bytes than one ROM page");
  return words;
}

std::vector<NumberedPage> readROMPages(const std::string& first,
                                       const std::vector<std::string>& rest,
                                       std::int64_t firstNumber) {
  std::vector<std::string> paths{first};
  paths.insert(paths.end(), rest.begin(), rest.end());
  std::vector<std::string> contents;
  for (const std::string& path : paths)
    contents.push_back(readAtMost(path, romPageFileSize + 1));
  std::vector<NumberedPage> out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto page = getROMPage(contents[i]);
    if (!page)
      common::fatalError(std::nullopt, paths[i] + ": " + page.error());
    out.emplace_back(firstNumber + static_cast<std::int64_t>(i), std::move(*page));
  }
  return out;
}

} // namespace vornale::tools::pendra
