#pragma once
// A failure of the platform: a file or process service that did not work.
// Its text names the file (when there is one), the failed operation, the
// kind of failure and the system's own description:
//   "a.s: openFile: does not exist (No such file or directory)".

#include <optional>
#include <stdexcept>
#include <string>

namespace vornale::common {

class IOFailure : public std::runtime_error {
public:
  // `error` is the errno value of the failed call.
  IOFailure(std::optional<std::string> file, const std::string& operation, int error);

  // The errno value it was made with.
  int error() const noexcept { return error_; }

private:
  int error_;
};

// The kind of failure that an errno value stands for ("does not exist",
// "permission denied", ...).
std::string ioFailureKind(int error);

} // namespace vornale::common
