/*
 * Builds the text of a platform failure from the file, the operation and the errno value, and
 * keeps that value as a number beside the text.
 */
#include "common/io_failure.hpp"

#include <cerrno>
#include <cstring>

namespace vornale::common {

namespace {

std::string describe(const std::optional<std::string>& file, const std::string& operation,
                     int error) {
  std::string text;
  if (file)
    text += *file + ": ";
  text += operation + ": " + ioFailureKind(error);
  // With 0 there is no system error to describe, so the text ends with the kind, which is then
  // "failed".
  if (error != 0)
    text += std::string(" (") + std::strerror(error) + ")";
  return text;
}

} // namespace

std::string ioFailureKind(int error) {
  switch (error) {
  case ENOENT:
  case ENXIO:
  case ESRCH: return "does not exist";
  case EACCES:
  case EPERM:
  case EROFS: return "permission denied";
  case EEXIST: return "already exists";
  case EBUSY:
  case ETXTBSY: return "resource busy";
  case ENOSPC:
  case EMFILE:
  case ENFILE:
  case ENOMEM:
  case EDQUOT: return "resource exhausted";
  case EISDIR:
  case ENOTDIR: return "inappropriate type";
  case EINVAL:
  case ENAMETOOLONG:
  case ELOOP: return "invalid argument";
  case EIO: return "hardware fault";
  case EPIPE:
  case ECONNRESET: return "resource vanished";
  case EINTR: return "interrupted";
  default: return "failed";
  }
}

// The base class takes the finished text, so describe has to run before `error_` is set and gets
// the parameter instead.
IOFailure::IOFailure(std::optional<std::string> file, const std::string& operation, int error)
    : std::runtime_error(describe(file, operation, error)), error_(error) {}

} // namespace vornale::common
