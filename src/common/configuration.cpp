#include "common/configuration.hpp"

#include "common/io_failure.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vornale::common {

namespace {

// The words of /proc/self/cmdline, the program name first.
std::vector<std::string> commandLineWords() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in)
    throw IOFailure("/proc/self/cmdline", "getArgs", errno);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos)
      end = all.size();
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Both texts are read into a buffer that doubles until the whole text fits:
// neither a working directory nor a link target is bounded by PATH_MAX.
constexpr std::size_t firstBufferSize = 256;

std::string executablePath() {
  for (std::string buffer(firstBufferSize, '\0');; buffer.resize(buffer.size() * 2)) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
      throw IOFailure("/proc/self/exe", "getExecutablePath", errno);
    // A link target that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
  }
}

std::string workingDirectory() {
  for (std::string buffer(firstBufferSize, '\0');; buffer.resize(buffer.size() * 2)) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE)
      throw IOFailure(std::nullopt, "getCurrentDirectory", errno);
  }
}

} // namespace

std::string takeDirectory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  std::string_view dir = path.substr(0, slash + 1);
  const std::size_t last = dir.find_last_not_of('/');
  if (last == std::string_view::npos)
    return "/";
  return std::string(dir.substr(0, last + 1));
}

std::string dropExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string takeExtension(std::string_view path) {
  return std::string(path.substr(dropExtension(path).size()));
}

std::string installRootOf(std::string_view executable) {
  return takeDirectory(takeDirectory(executable));
}

std::vector<std::string> processArguments() {
  std::vector<std::string> words = commandLineWords();
  if (!words.empty())
    words.erase(words.begin());
  return words;
}

std::string programFileName() {
  std::vector<std::string> words = commandLineWords();
  if (words.empty())
    return {};
  const std::string& name = words.front();
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace configuration_detail {

Surroundings readSurroundings() {
  std::vector<std::string> argv = processArguments();
  std::string executable = executablePath();
  return {std::move(argv), std::move(executable), workingDirectory()};
}

} // namespace configuration_detail

} // namespace vornale::common
