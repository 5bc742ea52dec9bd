#include "debugger/target/semihosting_open_close.hpp"

#include "debugger/target/err_no.hpp"
#include "debugger/target/semihosting_file_io.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace vornale::debugger::target {

using platform::HostOpenMode;

HostOpenMode openModeFromFlags(std::int64_t flags) {
  if (flags & 0x10)
    return HostOpenMode::Append;
  if (flags & 0x02)
    return (flags & 0x01) ? HostOpenMode::ReadWrite : HostOpenMode::Write;
  return HostOpenMode::Read;
}

std::int64_t
nextDescriptorNumber(const std::map<std::int64_t, std::shared_ptr<const FileDescriptor>>& table) {
  return table.empty() ? 0 : table.rbegin()->first + 1;
}

namespace {

// The entries of the table that hold a host file: not the standard streams.
std::size_t hostFilesOf(const SemiHostingState& state) {
  return static_cast<std::size_t>(
      std::count_if(state._fileDescriptors.begin(), state._fileDescriptors.end(),
                    [](const auto& entry) { return entry.second->getHandle != nullptr; }));
}

// A path that cannot be read as a string (a unit that is no character, such
// as a surrogate or U+FFFE, a
// string past the longest, memory that cannot be read) fails to the program
// as a failed host open does, with minus EIO in the result; the reason still
// ends the stop, so that the console says it. A failed store of the result
// ends the stop with its own text instead.
std::expected<SemiAction, std::string> unreadablePath(const SemiHostingService& service,
                                                      const Core& core,
                                                      const PreparedExpression& result,
                                                      std::string reason) {
  auto stored = storeResult(service, core, result, service.requests->fixedResult(semiIOError));
  if (!stored)
    return stored;
  return std::unexpected(std::move(reason));
}

} // namespace

FileDescriptor openedFileDescriptor(HostOpenMode mode, HostHandle file) {
  FileDescriptor descriptor = hostFileDescriptor(std::move(file));
  if (mode == HostOpenMode::Read) {
    descriptor.writeFunction = nullptr;
    descriptor.putString = nullptr;
  }
  if (mode == HostOpenMode::Write || mode == HostOpenMode::Append)
    descriptor.readFunction = nullptr;
  return descriptor;
}

std::expected<SemiAction, std::string> openService(const SemiHostingService& service,
                                                   const Core& core, std::int64_t,
                                                   const std::vector<PreparedExpression>& fields) {
  const SemiHostingRequests& requests = *service.requests;
  const PreparedExpression& result = fields[3];
  auto path = readField(fields[0], core);
  if (!path)
    return std::unexpected(std::move(path.error()));
  const auto* pointer = std::get_if<expression::AddressValue<expression::DQT>>(&*path);
  if (!pointer)
    return badPathInTable(service, core, result);
  auto name = requests.readTargetPath(core, pointer->address);
  if (!name)
    return unreadablePath(service, core, result, std::move(name.error()));
  auto flags = readIntegerField(fields[1], core);
  if (!flags)
    return std::unexpected(std::move(flags.error()));
  // The mode argument is read, as the program passed it, and not used.
  if (auto va = readField(fields[2], core); !va)
    return std::unexpected(std::move(va.error()));
  const HostOpenMode mode = openModeFromFlags(*flags);
  std::expected<SemiAction, std::string> outcome = Resume{};
  updateSemiHostingState(*service.stateCell, [&](const SemiHostingState& state) {
    if (hostFilesOf(state) >= maxHostFiles) {
      outcome = storeResult(service, core, result, requests.fixedResult(semiTooManyFiles));
      return state;
    }
    const auto file = tryHostIO(
        [&] { return platform::HostFile::openUnder(requests.hostRootDirectory(), *name, mode); });
    if (!file) {
      outcome = storeResult(service, core, result, requests.fixedResult(semiIOError));
      return state;
    }
    const std::int64_t number = nextDescriptorNumber(state._fileDescriptors);
    SemiHostingState next = state;
    next._fileDescriptors.emplace(
        number, std::make_shared<const FileDescriptor>(openedFileDescriptor(mode, *file)));
    // The entry stays when the store fails: the next run's closing frees it.
    outcome = storeResult(service, core, result,
                          requests.intResultValue(static_cast<std::uint64_t>(number)));
    return next;
  });
  return outcome;
}

std::expected<SemiAction, std::string> closeService(const SemiHostingService& service,
                                                    const Core& core, std::int64_t,
                                                    const std::vector<PreparedExpression>& fields) {
  const SemiHostingRequests& requests = *service.requests;
  const PreparedExpression& result = fields[1];
  auto fd = readIntegerField(fields[0], core);
  if (!fd)
    return std::unexpected(std::move(fd.error()));
  std::expected<SemiAction, std::string> outcome = Resume{};
  updateSemiHostingState(*service.stateCell, [&](const SemiHostingState& state) {
    const auto found = state._fileDescriptors.find(*fd);
    // The standard streams have no host file and stay.
    if (found == state._fileDescriptors.end() || !found->second->getHandle) {
      outcome = storeResult(service, core, result, requests.fixedResult(semiIOError));
      return state;
    }
    const auto closed = tryHostIO([&] { found->second->getHandle->close(); });
    SemiHostingState next = state;
    next._fileDescriptors.erase(*fd);
    outcome = storeResult(service, core, result, requests.fixedResult(closed ? 0 : semiIOError));
    return next;
  });
  return outcome;
}

} // namespace vornale::debugger::target
