#include "common/configuration.hpp"

#include "common/io_failure.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits.h>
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

std::string executablePath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0)
    throw IOFailure("/proc/self/exe", "getExecutablePath", errno);
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

std::string workingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr)
    throw IOFailure(std::nullopt, "getCurrentDirectory", errno);
  buffer.resize(buffer.find('\0'));
  return buffer;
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
