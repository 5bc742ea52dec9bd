#pragma once
// A fresh directory of a test's own under the system's temporary directory,
// removed with everything in it when the value goes: at the end of the
// scope or the fixture that holds it, also when the test fails (a failed
// assertion leaves the test by a return or an exception). For a process
// that ends by abort (a fuzz target's finding), nothing is removed.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vornale::common::testing {

class TemporaryDirectory {
public:
  // The directory's name is `prefix` followed by six random characters.
  explicit TemporaryDirectory(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

} // namespace vornale::common::testing
