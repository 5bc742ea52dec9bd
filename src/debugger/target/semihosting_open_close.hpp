#pragma once
// The semihosting requests that open a host file by name and close it.
// Every name resolves inside the semihosting root (the given root, else the
// debugger's current directory): the root acts as "/", so no name reaches a
// file outside it. A new entry gets the largest descriptor number plus one.
// A program holds at most `maxHostFiles` host files at once, so that it
// cannot take the debugger's own descriptors (its web server's among them).

#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_handler.hpp"
#include "platform/host_file.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target {

// The host files a program may hold open; an open beyond them stores minus
// the target number of EMFILE ("too many open files") and opens nothing.
inline constexpr std::size_t maxHostFiles = 16;

// The mode the program's open flags ask for: bit 0x10 appends; else bits
// 0x02 and 0x01 both set read and write, 0x02 alone writes, and without
// 0x02 the file is read. No other bit counts.
platform::HostOpenMode openModeFromFlags(std::int64_t flags);
// The largest number in the table plus one; 0 for an empty table.
std::int64_t
nextDescriptorNumber(const std::map<std::int64_t, std::shared_ptr<const FileDescriptor>>& table);
// The entry of a file opened in the mode: a reader for Read and ReadWrite,
// the writers for the others.
FileDescriptor openedFileDescriptor(platform::HostOpenMode mode, HostHandle file);

// The services of the actions open (3) and close (4).
std::expected<SemiAction, std::string> openService(const SemiHostingService& service,
                                                   const Core& core, std::int64_t code,
                                                   const std::vector<PreparedExpression>& fields);
std::expected<SemiAction, std::string> closeService(const SemiHostingService& service,
                                                    const Core& core, std::int64_t code,
                                                    const std::vector<PreparedExpression>& fields);

} // namespace vornale::debugger::target
