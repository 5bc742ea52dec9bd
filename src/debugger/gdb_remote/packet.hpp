#pragma once
// The packet codec of the GDB remote serial protocol, for a driver that
// reaches its target over a connection: the requests it sends, the replies it
// understands, the payload of a request and the reading of a reply payload.
// Framing (start and end characters, checksum) and the connection belong to
// the transport, not here.

#include "common/address.hpp"
#include "common/bytes.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::driver::gdb_server {

struct QueryTarget {};
struct ReadRegisters {};
struct WriteRegisters {
  common::Bytes registers;
};
struct ReadMemory {
  FullAddress address;
  std::int64_t count = 0;
};
struct ReadMemoryBinary {
  FullAddress address;
  std::int64_t count = 0;
};
// One value per byte to write; only its low 8 bits are sent.
struct WriteMemory {
  FullAddress address;
  std::vector<std::uint64_t> values;
};
struct WriteMemoryBinary {
  FullAddress address;
  common::Bytes bytes;
};
struct Step {
  std::optional<FullAddress> address;
  std::optional<FullAddress> secondAddress;
};
struct Continue {
  std::optional<FullAddress> address;
};
struct KillProgram {};
struct InsertBreakpoint {
  FullAddress address;
};
struct RemoveBreakpoint {
  FullAddress address;
};
struct ExtendedMode {};
struct Reset {};

// The requests in their fixed order.
struct Packet : std::variant<QueryTarget, ReadRegisters, WriteRegisters, ReadMemory,
                             ReadMemoryBinary, WriteMemory, WriteMemoryBinary, Step, Continue,
                             KillProgram, InsertBreakpoint, RemoveBreakpoint, ExtendedMode, Reset> {
  using variant::variant;
};

struct ReplySignal {
  std::int64_t signal = 0;
  friend bool operator==(const ReplySignal&, const ReplySignal&) = default;
};
struct ReplyBytes {
  common::Bytes bytes;
  friend bool operator==(const ReplyBytes&, const ReplyBytes&) = default;
};
struct ReplyOK {
  friend bool operator==(const ReplyOK&, const ReplyOK&) = default;
};
struct ReplyBreakpointsUpdated {
  std::vector<std::pair<FullAddress, std::uint64_t>> breakpoints;
  friend bool operator==(const ReplyBreakpointsUpdated&, const ReplyBreakpointsUpdated&) = default;
};
// An address with its decoded instruction, of the driver's instruction type.
template <typename Instruction> struct ReplyInstruction {
  FullAddress address;
  std::optional<Instruction> instruction;
  friend bool operator==(const ReplyInstruction&, const ReplyInstruction&) = default;
};
struct ReplyError {
  std::string message;
  friend bool operator==(const ReplyError&, const ReplyError&) = default;
};

// The replies in their fixed order. Two replies are equal when they are the
// same alternative with equal fields.
template <typename Instruction>
struct ReplyPacket : std::variant<ReplySignal, ReplyBytes, ReplyOK, ReplyBreakpointsUpdated,
                                  ReplyInstruction<Instruction>, ReplyError> {
  using std::variant<ReplySignal, ReplyBytes, ReplyOK, ReplyBreakpointsUpdated,
                     ReplyInstruction<Instruction>, ReplyError>::variant;
};

// The payload of a request. `ReadMemoryBinary` and a `Step` with only a
// second address have none: encoding them is an internal error.
std::string encodePacket(const Packet& request);

// The replies a payload can decode to.
using DecodedReply = std::variant<ReplySignal, ReplyBytes, ReplyOK>;

// The reply a payload from the peer stands for, or the error text that says
// why it stands for none. Any bytes are safe: this never raises.
std::expected<DecodedReply, std::string> decodeReply(std::string_view payload);

template <typename Instruction>
std::expected<ReplyPacket<Instruction>, std::string> decodePacket(std::string_view payload) {
  std::expected<DecodedReply, std::string> decoded = decodeReply(payload);
  if (!decoded)
    return std::unexpected(std::move(decoded.error()));
  return std::visit(
      [](auto& alternative) { return ReplyPacket<Instruction>{std::move(alternative)}; }, *decoded);
}

// Whether the target answers the request: it does not answer a kill or a
// reset.
bool expectReplyTo(const Packet& request);

template <typename Instruction> bool ok(const ReplyPacket<Instruction>& reply) {
  return std::holds_alternative<ReplyOK>(reply);
}

// The address number, all that travels of an address.
constexpr std::uint64_t flatAddress(const FullAddress& address) {
  return address._address._unAddress;
}

// The value of one hexadecimal digit (either case); nothing for any other
// character.
std::optional<std::uint8_t> unhex(char digit);
// The byte of two hexadecimal digits, high digit first.
std::optional<std::uint8_t> unhex2(char high, char low);

// "read memory 4096", "write memory (8,2)" and so on: addresses as decimal
// numbers, never in parentheses.
void showsPrec(std::string& out, int prec, const Packet& request);

void showReply(std::string& out, const ReplySignal& reply);
void showReply(std::string& out, const ReplyBytes& reply);
void showReply(std::string& out, const ReplyOK& reply);
void showReply(std::string& out, const ReplyBreakpointsUpdated& reply);
void showReply(std::string& out, const ReplyError& reply);
template <typename Instruction>
void showReply(std::string& out, const ReplyInstruction<Instruction>&) {
  out += "disassemble";
}

// "signal 5", "bytes", "ok", "breakpoints updated", "disassemble" or
// "error: " and the message; never in parentheses.
template <typename Instruction>
void showsPrec(std::string& out, int, const ReplyPacket<Instruction>& reply) {
  std::visit([&out](const auto& alternative) { showReply(out, alternative); }, reply);
}

} // namespace vornale::debugger::driver::gdb_server
