/*
 * Serves a stopped program's requests to seek, write and read through the table of open
 * descriptors. Each service reads its arguments off the core before it takes the state's cell, so
 * an argument that cannot be read ends the stop with an error text and leaves the result field
 * alone. Once the arguments are known, a missing descriptor, a failing host file or an unreadable
 * buffer becomes an error number stored through storeResult, and the program runs on. Reads and
 * writes share heldTransfer for decoding and bounds, while a seek takes the cell itself.
 */
#include "debugger/target/semihosting_file_io.hpp"

#include "common/io_failure.hpp"
#include "debugger/target/err_no.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::target {

namespace semihosting_file_io {
namespace {

// Null for a number that the table lacks. The pointer is borrowed from the entry in the state, so
// use it only while the cell is held.
const FileDescriptor* descriptorOf(const SemiHostingState& state, std::int64_t number) {
  const auto found = state._fileDescriptors.find(number);
  return found == state._fileDescriptors.end() ? nullptr : found->second.get();
}

// The result of an lseek is a long, 32 bits wide: a position past its
// range cannot be told to the program.
constexpr std::int64_t largestSeekResult = std::numeric_limits<std::int32_t>::max();

// The host's constants are reached only through this switch: a whence such as 3 or -1 gives
// nothing and never gets as far as the host file.
std::optional<int> seekMode(std::int64_t whence) {
  switch (whence) {
  case 0: return SEEK_SET;
  case 1: return SEEK_CUR;
  case 2: return SEEK_END;
  default: return std::nullopt;
  }
}

// The arguments of a read or a write, read in field order.
struct Transfer {
  std::int64_t fd = 0;
  FullAddress buffer;
  std::int64_t count = 0;
};

std::expected<Transfer, std::string>
transferArguments(const SemiHostingService& service, const Core& core,
                  const std::vector<PreparedExpression>& fields) {
  auto fd = readIntegerField(fields[0], core);
  if (!fd)
    return std::unexpected(std::move(fd.error()));
  auto buf = readField(fields[1], core);
  if (!buf)
    return std::unexpected(std::move(buf.error()));
  auto count = readIntegerField(fields[2], core);
  if (!count)
    return std::unexpected(std::move(count.error()));
  // Converted last, after the count was read: when both the count and the buffer are bad, the
  // count's error is the one reported.
  auto buffer = service.requests->valueToDataAddress(*buf, fields[1]);
  if (!buffer)
    return std::unexpected(std::move(buffer.error()));
  return Transfer{*fd, *buffer, *count};
}

// Both ends are allowed: 0 and 65536 pass, -1 and 65537 do not.
bool countInBounds(std::int64_t count) { return count >= 0 && count <= maxSemiHostedTransfer; }

// Reads the arguments of a read or a write, refuses an unbounded count and
// runs the body with the table held.
template <typename Body>
std::expected<SemiAction, std::string>
heldTransfer(const SemiHostingService& service, const Core& core,
             const std::vector<PreparedExpression>& fields, Body&& body) {
  auto transfer = transferArguments(service, core, fields);
  if (!transfer)
    return std::unexpected(std::move(transfer.error()));
  // Answered before the cell is taken and the descriptor looked up, so a count of 70000 gives
  // semiIOError even for a number that is not in the table.
  if (!countInBounds(transfer->count))
    return storeResult(service, core, fields[3], service.requests->fixedResult(semiIOError));
  return withFileTable(*service.stateCell,
                       [&](const SemiHostingState& state) { return body(state, *transfer); });
}

// Either failure form of a memory access as a failed outcome.
template <typename F> auto memoryAccess(F&& access) -> std::invoke_result_t<F&> {
  // An access can fail by its returned outcome or by throwing IOFailure. Both leave here as an
  // unexpected text, so callers have one test to make; other exceptions pass through.
  try {
    return std::invoke(access);
  } catch (const common::IOFailure& failure) {
    return std::unexpected(std::string(failure.what()));
  }
}

} // namespace
} // namespace semihosting_file_io

using namespace semihosting_file_io;

std::expected<SemiAction, std::string> storeResult(const SemiHostingService& service,
                                                   const Core& core,
                                                   const PreparedExpression& result,
                                                   const SemiValue& value) {
  // An error number is a value like any other here: once it is stored, the request counts as
  // served and the program resumes. Only a failing store gives an error.
  auto stored = service.requests->writeResultField(core, result, value);
  if (!stored)
    return std::unexpected(std::move(stored.error()));
  return Resume{};
}

std::expected<SemiAction, std::string> seekService(const SemiHostingService& service,
                                                   const Core& core, std::int64_t,
                                                   const std::vector<PreparedExpression>& fields) {
  auto fd = readIntegerField(fields[0], core);
  if (!fd)
    return std::unexpected(std::move(fd.error()));
  auto offset = readIntegerField(fields[1], core);
  if (!offset)
    return std::unexpected(std::move(offset.error()));
  auto whence = readIntegerField(fields[2], core);
  if (!whence)
    return std::unexpected(std::move(whence.error()));
  const PreparedExpression& result = fields[3];
  const SemiHostingRequests& requests = *service.requests;
  // Judged before the table is touched: descriptor 7 with whence 3 gives semiIllegalSeek whether
  // or not 7 is open, and the answer does not wait for another holder of the cell.
  const std::optional<int> mode = seekMode(*whence);
  if (!mode)
    return storeResult(service, core, result, requests.fixedResult(semiIllegalSeek));
  return withFileTable(*service.stateCell, [&](const SemiHostingState& state) {
    // A descriptor without a host file has no position to move and gets the same answer as an
    // absent one.
    const FileDescriptor* descriptor = descriptorOf(state, *fd);
    if (!descriptor || !descriptor->getHandle)
      return storeResult(service, core, result, requests.fixedResult(semiIOError));
    platform::HostFile& file = *descriptor->getHandle;
    // A position that the result cannot hold is refused, and the file goes
    // back to where it stood.
    const auto position = tryHostIO([&]() -> std::optional<std::int64_t> {
      // Taken first because the target is known only after the move. From 2147483647, a relative
      // seek by 2147483647 lands on 4294967294, which is above the limit, so the file returns to
      // 2147483647.
      const std::int64_t before = file.position();
      file.seek(*offset, *mode);
      const std::int64_t after = file.position();
      if (after <= largestSeekResult)
        return after;
      file.seek(before, SEEK_SET);
      return std::nullopt;
    });
    if (!position)
      return storeResult(service, core, result, requests.fixedResult(semiIOError));
    if (!*position)
      return storeResult(service, core, result, requests.fixedResult(semiOverflow));
    return storeResult(service, core, result,
                       expression::IntegralValue<TargetRegister, expression::DQT>{
                           std::nullopt, requests.semiHostingTypeSystem().long_, **position});
  });
}

std::expected<SemiAction, std::string> writeService(const SemiHostingService& service,
                                                    const Core& core, std::int64_t,
                                                    const std::vector<PreparedExpression>& fields) {
  const PreparedExpression& result = fields[3];
  const SemiHostingRequests& requests = *service.requests;
  return heldTransfer(
      service, core, fields, [&](const SemiHostingState& state, const Transfer& transfer) {
        const FileDescriptor* descriptor = descriptorOf(state, transfer.fd);
        if (!descriptor || !descriptor->writeFunction)
          return storeResult(service, core, result, requests.fixedResult(semiNoSuchFile));
        // Checked after the writer, so an empty write to a descriptor that cannot be written still
        // gives semiNoSuchFile. With a writer it stores 0 and leaves the program's memory unread.
        if (transfer.count == 0)
          return storeResult(service, core, result, requests.fixedResult(0));
        const frame::TargetView view = requests.targetView()(core);
        // The whole buffer is fetched before the writer sees a character, so a buffer that is only
        // partly readable writes nothing.
        const auto units =
            memoryAccess([&] { return view.readMemory(transfer.buffer, transfer.count); });
        if (!units)
          return storeResult(service, core, result, requests.fixedResult(semiIOError));
        std::vector<SemiValue> characters;
        characters.reserve(units->size());
        for (const std::uint64_t unit : *units)
          characters.push_back(requests.intResultValue(unit));
        const auto written =
            descriptor->writeFunction(requests.semiHostingTypeSystem(), state.mTty, characters);
        if (!written)
          return storeResult(service, core, result, requests.fixedResult(semiIOError));
        // The writer's own answer is stored, not the count that was asked for.
        return storeResult(service, core, result, *written);
      });
}

std::expected<SemiAction, std::string> readService(const SemiHostingService& service,
                                                   const Core& core, std::int64_t,
                                                   const std::vector<PreparedExpression>& fields) {
  const PreparedExpression& result = fields[3];
  const SemiHostingRequests& requests = *service.requests;
  return heldTransfer(
      service, core, fields, [&](const SemiHostingState& state, const Transfer& transfer) {
        const FileDescriptor* descriptor = descriptorOf(state, transfer.fd);
        if (!descriptor || !descriptor->readFunction)
          return storeResult(service, core, result, requests.fixedResult(semiIOError));
        // The characters are taken from the descriptor before the program's memory is touched, so
        // a failed or interrupted read leaves the buffer as it was.
        const auto characters =
            descriptor->readFunction(requests.semiHostingTypeSystem(), state.mTty, transfer.count);
        if (!characters)
          return storeResult(service, core, result, requests.fixedResult(semiIOError));
        // At the end of a file there is nothing to store: the memory access is skipped and the
        // size, 0, becomes the result.
        if (!characters->empty()) {
          const frame::TargetView view = requests.targetView()(core);
          const auto stored =
              memoryAccess([&] { return view.writeMemory(transfer.buffer, *characters); });
          if (!stored)
            return storeResult(service, core, result, requests.fixedResult(semiIOError));
        }
        return storeResult(service, core, result,
                           requests.intResultValue(static_cast<std::uint64_t>(characters->size())));
      });
}

std::expected<SemiAction, std::string> badPathInTable(const SemiHostingService& service,
                                                      const Core& core,
                                                      const PreparedExpression& result) {
  // The update's body has to return a state, so the store's outcome leaves through this captured
  // variable; the Resume is a placeholder that the body overwrites.
  std::expected<SemiAction, std::string> outcome = Resume{};
  updateSemiHostingState(*service.stateCell, [&](const SemiHostingState& state) {
    outcome = storeResult(service, core, result, service.requests->fixedResult(semiBadAddress));
    return state;
  });
  return outcome;
}

} // namespace vornale::debugger::target
