#pragma once
// What the program under test asks of the host through the semihosting
// breakpoint, as run control sees it: the handler that serves one request
// on the stopped core, what the served request tells run control to do
// next, and the rendezvous slot that holds the loaded program's handler;
// and what the service keeps between requests: the program's terminal and
// its table of open host files. The kernel holds that state in a locked
// cell that the target's semihosting handler takes as well.
//
// Host files and the terminal are UTF-8 character streams
// (platform/host_file.hpp). The standard streams, descriptors 0 and 1, use
// the terminal the state holds when they are called: a terminal the kernel
// replaced or closed is never used again. A read from the terminal holds
// the state's cell while it waits for input, so whoever must take the cell
// meanwhile (closing the host files, killing the program, ending the
// session) first raises the semihosting interrupt, which fails the read.

#include "debugger/expression/data.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/location.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/types.hpp"
#include "debugger/transaction.hpp"
#include "platform/host_file.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {
struct TypeSystem;
} // namespace vornale::debugger::expression

namespace vornale::debugger::target {

// The request was served: the program runs on.
struct Resume {};
// Where a failed assertion sits in the program's source.
struct AssertInfo {
  std::string assertFilename;
  std::int64_t assertLine = 0;
};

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

// An open host file or terminal; closed when the last holder lets it go.
using HostHandle = std::shared_ptr<platform::HostFile>;

// The values that the program's requests carry and their results.
using SemiValue = expression::Value<TargetRegister, expression::DQT>;

// One descriptor of the program's host file table. An empty operation is
// one the descriptor does not offer. Each operation is given the type
// system of the request (the writers count in its `int` type) and the
// state's current terminal (null: none), which only the standard streams
// use. A host I/O failure gives its text; every other failure passes on.
struct FileDescriptor {
  // Writes the characters whose codes are the values' raw bits; the count
  // written.
  std::function<std::expected<SemiValue, std::string>(
      const expression::TypeSystem&, const HostHandle&, const std::vector<SemiValue>&)>
      writeFunction;
  // Writes the text; the count of its characters.
  std::function<std::expected<SemiValue, std::string>(const expression::TypeSystem&,
                                                      const HostHandle&, const std::string&)>
      putString;
  // Reads up to the count of characters: their codes, fewer at the end of
  // the file, none there.
  std::function<std::expected<std::vector<std::uint64_t>, std::string>(
      const expression::TypeSystem&, const HostHandle&, std::int64_t)>
      readFunction;
  // The host file; null for the standard streams.
  HostHandle getHandle;
};

// The program's standard input and output.
inline constexpr std::int64_t stdinDescriptor = 0;
inline constexpr std::int64_t stdoutDescriptor = 1;

struct SemiHostingState {
  // The terminal of the program under test; null when it has none.
  HostHandle mTty;
  // The open host files by descriptor number, in ascending order.
  std::map<std::int64_t, std::shared_ptr<const FileDescriptor>> _fileDescriptors;
};

// Delivers a text as output of the program, when it has no terminal.
using OutputSink = std::function<void(const std::string&)>;

// The state with the terminal (null: none) and the table of the standard
// streams: 0 reads the terminal (without one: "read from stdin only
// supported on proper tty"), waiting on the interrupt; 1 writes to the
// terminal, or without one hands each request's text to the sink in one
// call. Nothing is opened, read or written.
SemiHostingState newSemiHostingState(HostHandle terminal, OutputSink sink,
                                     std::shared_ptr<platform::ReadInterrupt> interrupt);

// The operations of an open host file (all three bound to it, and the
// handle).
FileDescriptor hostFileDescriptor(HostHandle file);

// Up to `count` characters of the file (none for a count of 0 or below,
// which leaves the file alone); fewer at its end.
std::expected<std::vector<std::uint64_t>, std::string>
hostFileReader(platform::HostFile& file, std::int64_t count,
               const platform::ReadInterrupt* interrupt = nullptr);
// Writes the values' characters in one write; a code above U+10FFFF, a
// surrogate or a value without raw bits fails before anything is written.
std::expected<SemiValue, std::string> hostFileWriter(platform::HostFile& file,
                                                     const expression::TypeSystem& types,
                                                     const std::vector<SemiValue>& values);
std::expected<SemiValue, std::string> hostFileStringWriter(platform::HostFile& file,
                                                           const expression::TypeSystem& types,
                                                           const std::string& text);

// Closes every entry with a host file, the one numbered 2 included, in
// ascending order, and gives the state without them; a host I/O failure of
// a close drops the entry all the same. Any other failure passes on at once.
SemiHostingState closeAllOpenHostedFiles(const SemiHostingState& state);

// Fails the semihosted terminal read that waits for input, and every one
// after it, until the interrupt is cleared.
void raiseSemiHostingInterrupt(const Driver& driver);
// Lets terminal reads wait again; called with the state's cell held, so
// that no read waits meanwhile.
void clearSemiHostingInterrupt(const Driver& driver);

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
