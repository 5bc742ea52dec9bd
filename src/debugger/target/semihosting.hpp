#pragma once
// What the semihosting service of the program under test keeps between its
// requests: the program's terminal and its table of open host files. The
// kernel holds the state in a locked cell that the target's semihosting
// handler takes as well.

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>

namespace vornale::debugger::target {

// An open host file or terminal, for reading and writing; closed when the
// last holder lets it go.
using HostHandle = std::shared_ptr<std::fstream>;

// One descriptor of the program's host file table; defined with the
// semihosting requests that use it.
struct FileDescriptor;

struct SemiHostingState {
  // The terminal of the program under test; null when it has none.
  HostHandle mTty;
  // The open host files by descriptor number, in ascending order.
  std::map<std::int64_t, std::shared_ptr<const FileDescriptor>> _fileDescriptors;
};

} // namespace vornale::debugger::target
