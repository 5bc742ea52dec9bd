#pragma once
// The program's own error numbers. When a host service that the program
// asked for through semihosting fails, the debugger writes the negated
// target number of an error name into the request's result field; the
// program numbers its errors in its own way, which need not be the host's.
// Only EIO, ENOENT, EFAULT, EMFILE, ESPIPE and EOVERFLOW are ever written; the other names
// complete the target's numbering. `tryHostIO` turns a host I/O failure
// into the text that the services report.
//
// The names are the C library's error macros, which would replace them in
// every source that sees <cerrno>: the enumerators carry a trailing
// underscore, the value names are the names themselves.

#include "common/enum.hpp"
#include "common/io_failure.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

namespace vornale::debugger::target {

enum class ErrNo : std::uint8_t {
  EPERM_,
  ENOENT_,
  ESRCH_,
  EINTR_,
  EIO_,
  ENXIO_,
  E2BIG_,
  ENOEXEC_,
  EBADF_,
  ECHILD_,
  EAGAIN_,
  ENOMEM_,
  EACCES_,
  EFAULT_,
  ENOTBLK_,
  EBUSY_,
  EEXIST_,
  EXDEV_,
  ENODEV_,
  ENOTDIR_,
  EISDIR_,
  EINVAL_,
  ENFILE_,
  EMFILE_,
  ENOTTY_,
  ETXTBSY_,
  EFBIG_,
  ENOSPC_,
  ESPIPE_,
  EROFS_,
  EMLINK_,
  EPIPE_,
  EDOM_,
  ERANGE_,
  ENOMSG_,
  EIDRM_,
  ENOSTR_,
  ENODATA_,
  ETIME_,
  ENOSR_,
  ENOSYS_,
  ENOTEMPTY_,
  ENAMETOOLONG_,
  ELOOP_,
  ECONNRESET_,
  ENOBUFS_,
  EOVERFLOW_,
};

// The target number of every error name, by the name's index.
const std::map<std::int64_t, std::int64_t>& errNoErrors();

// The value written into a request's result for the error: its target
// number, negated (EIO gives -5).
std::int64_t negatedErrNo(ErrNo error);

// The host operation's result, or the text of the host I/O failure it
// raised. Every other failure passes on unchanged.
template <typename F>
auto tryHostIO(F&& operation) -> std::expected<std::invoke_result_t<F&>, std::string> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      std::invoke(operation);
      return {};
    } else {
      return std::invoke(operation);
    }
  } catch (const common::IOFailure& failure) {
    return std::unexpected(std::string(failure.what()));
  }
}

} // namespace vornale::debugger::target

namespace vornale::common {

template <> struct EnumInfo<debugger::target::ErrNo> {
  static constexpr std::string_view typeName = "ErrNo";
  static constexpr std::array<std::string_view, 47> names = {
      "EPERM",        "ENOENT", "ESRCH",      "EINTR",   "EIO",      "ENXIO",   "E2BIG",
      "ENOEXEC",      "EBADF",  "ECHILD",     "EAGAIN",  "ENOMEM",   "EACCES",  "EFAULT",
      "ENOTBLK",      "EBUSY",  "EEXIST",     "EXDEV",   "ENODEV",   "ENOTDIR", "EISDIR",
      "EINVAL",       "ENFILE", "EMFILE",     "ENOTTY",  "ETXTBSY",  "EFBIG",   "ENOSPC",
      "ESPIPE",       "EROFS",  "EMLINK",     "EPIPE",   "EDOM",     "ERANGE",  "ENOMSG",
      "EIDRM",        "ENOSTR", "ENODATA",    "ETIME",   "ENOSR",    "ENOSYS",  "ENOTEMPTY",
      "ENAMETOOLONG", "ELOOP",  "ECONNRESET", "ENOBUFS", "EOVERFLOW"};
  // The program's error names have no printed form.
  static constexpr bool textForm = false;
};

} // namespace vornale::common
