#pragma once
// What the program under test asks of the host through the semihosting
// breakpoint, as run control sees it: the handler that serves one request
// on the stopped core, what the served request tells run control to do
// next, and the rendezvous slot that holds the loaded program's handler;
// and what the service keeps between requests: the program's terminal and
// its table of open host files. The kernel holds that state in a locked
// cell that the target's semihosting handler takes as well.

#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/location.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <expected>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vornale::debugger::target {

// The request was served: the program runs on.
struct Resume {};
// The program's assertion failed.
struct Assert {
  // Null when the program named no file and line.
  std::shared_ptr<const AssertInfo> assertInfo;
};
// The program raised a signal.
struct RaiseSignal {
  kernel::Signal signal;
};
// The program ended with this exit code.
struct Exit {
  std::int64_t exitCode = 0;
};

using SemiAction = std::variant<Resume, Assert, RaiseSignal, Exit>;

// The semihosting handler of a loaded program.
struct SemiHosting {
  // Serves the request the program made on the core: what to do next, or
  // the text that says why the request could not be served.
  std::function<std::expected<SemiAction, std::string>(const Core&)> serve;
};

// Puts the handler (null: none) in the rendezvous' slot for the stop
// analysis to find.
void setVisitSemiHostingBreakpoint(Transaction& tx, const Driver& driver,
                                   std::shared_ptr<const SemiHosting> handler);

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

// Builds the semihosting handler of a newly loaded program: from the
// semihosting root directory (absent: none given), the target's
// configuration, the driver, the program's debug information, the location
// of its `_DebugBreak` address (without source) and the session's
// semihosting state; or the text that says why it cannot be built.
using SemiHostingConstructor = std::function<std::expected<SemiHosting, std::string>(
    const std::optional<std::string>&, const DebuggerConfig&, const Driver&,
    const kernel::ProgramDebugInfo&, const Location&,
    const std::shared_ptr<LockedCell<SemiHostingState>>&)>;

} // namespace vornale::debugger::target
