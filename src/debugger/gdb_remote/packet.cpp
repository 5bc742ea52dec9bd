/*
 * Translates between typed requests and replies and the payload text of the GDB remote protocol.
 * encodePacket picks the text for a request through small append helpers that share one output
 * string, and decodeReply sorts a received payload into a signal, an acknowledgement, bytes or an
 * error text. The payloads carry no packet frame or checksum. showsPrec and showReply give
 * readable names that are separate from the wire format. The functions keep no state between
 * calls, so pairing a reply with its request is up to the caller, with expectReplyTo telling
 * whether to wait for one.
 */
#include "debugger/gdb_remote/packet.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace vornale::debugger::driver::gdb_server {
namespace {

using common::overloaded;

// The address is flattened to one number and written in lowercase hexadecimal without prefix or
// leading zeros, so 42 becomes "2a".
void appendAddress(std::string& out, const FullAddress& address) {
  fmt::format_to(std::back_inserter(out), "{:x}", flatAddress(address));
}

// Counts travel as their low 32 bits.
void appendCount(std::string& out, std::int64_t count) {
  // The cast also settles negative counts: -1 is written as "ffffffff", not with a minus sign.
  fmt::format_to(std::back_inserter(out), "{:x}", static_cast<std::uint32_t>(count));
}

// The leading zero matters, because bytes follow each other without a separator: 5 must be "05"
// for the reader to pair the digits. Callers cast to an unsigned byte first, so that a negative
// char does not print a sign.
void appendHexByte(std::string& out, std::uint8_t byte) {
  fmt::format_to(std::back_inserter(out), "{:02x}", byte);
}

// Raw data escapes the bytes that frame a packet ("#", "$") and the escape
// character itself ("}") as "}" and the byte XOR 0x20.
void appendEscaped(std::string& out, const common::Bytes& bytes) {
  for (const char byte : bytes) {
    if (byte == '#' || byte == '$' || byte == '}') {
      out += '}';
      // "#" (0x23) goes out as "}" and 0x03, and "}" itself (0x7D) as "}" and "]" (0x5D).
      out += static_cast<char>(byte ^ 0x20);
    } else {
      out += byte;
    }
  }
}

// "X10,2:": a memory write's kind, start and byte count, before the data.
std::string memoryWriteHead(char kind, const FullAddress& address, std::size_t count) {
  std::string out(1, kind);
  appendAddress(out, address);
  out += ',';
  appendCount(out, static_cast<std::int64_t>(count));
  out += ':';
  return out;
}

// "Z0,2a,0": a software breakpoint of one word, planted ("Z") or removed ("z").
std::string breakpointPayload(char kind, const FullAddress& address) {
  // Planting and removing share this text, so that both name the same breakpoint type, address and
  // trailing field.
  std::string out = {kind, '0', ','};
  appendAddress(out, address);
  out += ",0";
  return out;
}

// Gives "s", "s10" or "s10,20", depending on which addresses are set. The second address is told
// apart only by its place after the comma, so it cannot be sent without the first.
std::string encodeStep(const Step& step) {
  std::string out = "s";
  if (!step.address) {
    if (step.secondAddress)
      common::internalError("encodePacket: a step with a second address but no first address");
    return out;
  }
  appendAddress(out, *step.address);
  if (step.secondAddress) {
    out += ',';
    appendAddress(out, *step.secondAddress);
  }
  return out;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Two hexadecimal digits pair by pair into bytes; an unpaired last digit is
// dropped. Every character must be a digit: the peer's text is never
// guessed into bytes.
std::expected<DecodedReply, std::string> decodeBytes(std::string_view payload) {
  // Checking the whole text first lets the loop dereference each unhex2() result. It also covers
  // the unpaired last digit: "12g" is refused, although its last character would be dropped.
  if (!std::ranges::all_of(payload, [](char c) { return unhex(c).has_value(); }))
    return std::unexpected("invalid hexadecimal digit in reply packet");
  common::Bytes bytes;
  bytes.reserve(payload.size() / 2);
  // Written as i + 1 < size() because size() - 1 would wrap around on an empty payload. "abc"
  // gives the single byte 0xAB.
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2)
    bytes += static_cast<char>(*unhex2(payload[i], payload[i + 1]));
  return ReplyBytes{std::move(bytes)};
}

// A hexadecimal digit or "x" starts a byte reply.
bool startsByteReply(char first) { return unhex(first).has_value() || first == 'x'; }

} // namespace

// The visit names each request type without a catch-all, so a new type in Packet does not compile
// until it has a payload here.
std::string encodePacket(const Packet& request) {
  return std::visit(
      overloaded{
          [](const QueryTarget&) -> std::string { return "?"; },
          [](const ReadRegisters&) -> std::string { return "g"; },
          [](const WriteRegisters& write) {
            std::string out = "G";
            for (const char byte : write.registers)
              appendHexByte(out, static_cast<std::uint8_t>(byte));
            return out;
          },
          [](const ReadMemory& read) {
            std::string out = "m";
            appendAddress(out, read.address);
            out += ',';
            appendCount(out, read.count);
            return out;
          },
          [](const ReadMemoryBinary&) -> std::string {
            // This request can be named by showsPrec, but it must not reach the encoder.
            common::internalError("encodePacket: a binary memory read has no payload");
          },
          [](const WriteMemory& write) {
            std::string out = memoryWriteHead('M', write.address, write.values.size());
            // One value makes one byte, of which only the low 8 bits are sent, so the count in the
            // head is the number of values.
            for (const std::uint64_t value : write.values)
              appendHexByte(out, static_cast<std::uint8_t>(value));
            return out;
          },
          [](const WriteMemoryBinary& write) {
            // The count is taken before escaping: a lone "#" counts as one byte although two are
            // sent.
            std::string out = memoryWriteHead('X', write.address, write.bytes.size());
            appendEscaped(out, write.bytes);
            return out;
          },
          [](const Step& step) { return encodeStep(step); },
          [](const Continue& resume) {
            std::string out = "c";
            if (resume.address)
              appendAddress(out, *resume.address);
            return out;
          },
          [](const KillProgram&) -> std::string { return "k"; },
          [](const InsertBreakpoint& insert) { return breakpointPayload('Z', insert.address); },
          [](const RemoveBreakpoint& remove) { return breakpointPayload('z', remove.address); },
          [](const ExtendedMode&) -> std::string { return "!"; },
          [](const Reset&) -> std::string { return "R00"; },
      },
      request);
}

// The rules are tried in order: a signal, "OK", the empty payload, a target
// error, hexadecimal bytes. A signal needs two hexadecimal digits; other
// replies starting with "S" are of no kind we know.
std::expected<DecodedReply, std::string> decodeReply(std::string_view payload) {
  // "S05" becomes signal 5. The length is tested before the characters are indexed, which also
  // lets an empty payload pass through to its own rule.
  if (payload.size() == 3 && payload[0] == 'S')
    if (const std::optional<std::uint8_t> signal = unhex2(payload[1], payload[2]))
      return ReplySignal{*signal};
  if (payload == "OK")
    return ReplyOK{};
  // Must come before the rules below that look at payload[0].
  if (payload.empty())
    return std::unexpected("empty reply packet");
  // "E" is also a hexadecimal digit, so this has to be tried before the byte rule, or "E01" would
  // be decoded as the byte 0xE0. Here it gives "target error 01".
  if (payload.size() == 3 && payload[0] == 'E' && isDecimalDigit(payload[2]))
    return std::unexpected("target error " + std::string(payload.substr(1)));
  if (startsByteReply(payload[0]))
    return decodeBytes(payload);
  return std::unexpected(fmt::format("unable to decode package of kind '{}'", payload[0]));
}

// Killing or resetting the target brings no answer, so a caller that waited for one after these
// two would wait in vain.
bool expectReplyTo(const Packet& request) {
  return !std::holds_alternative<KillProgram>(request) && !std::holds_alternative<Reset>(request);
}

// Takes both letter cases, so "c" and "C" are both 12. Any other character gives nullopt, which
// keeps it distinct from the digit 0.
std::optional<std::uint8_t> unhex(char digit) {
  if (digit >= '0' && digit <= '9')
    return static_cast<std::uint8_t>(digit - '0');
  if (digit >= 'a' && digit <= 'f')
    return static_cast<std::uint8_t>(digit - 'a' + 10);
  if (digit >= 'A' && digit <= 'F')
    return static_cast<std::uint8_t>(digit - 'A' + 10);
  return std::nullopt;
}

// The high digit comes first: "2a" gives 2 * 16 + 10 = 42. The largest result, 255 for "ff", still
// fits the byte.
std::optional<std::uint8_t> unhex2(char high, char low) {
  const std::optional<std::uint8_t> h = unhex(high);
  const std::optional<std::uint8_t> l = unhex(low);
  if (!h || !l)
    return std::nullopt;
  return static_cast<std::uint8_t>(*h * 16 + *l);
}

// The unnamed precedence argument has no effect on the text. Addresses appear here in decimal,
// unlike in the payload: flat address 16 reads "read memory 16" but is sent as "10".
void showsPrec(std::string& out, int, const Packet& request) {
  const auto named = [&out](std::string_view name, const FullAddress& address) {
    fmt::format_to(std::back_inserter(out), "{} {}", name, flatAddress(address));
  };
  std::visit(
      overloaded{
          [&](const QueryTarget&) { out += "query target"; },
          [&](const ReadRegisters&) { out += "read registers"; },
          [&](const WriteRegisters&) { out += "write registers"; },
          [&](const ReadMemory& read) { named("read memory", read.address); },
          [&](const ReadMemoryBinary& read) { named("read memory binary", read.address); },
          [&](const WriteMemory& write) {
            // Shows the number of values next to the start, as in "write memory (16,2)"; the
            // values themselves are left out.
            fmt::format_to(std::back_inserter(out), "write memory ({},{})",
                           flatAddress(write.address), write.values.size());
          },
          [&](const WriteMemoryBinary& write) { named("write memory binary", write.address); },
          [&](const Step&) { out += "step"; },
          [&](const Continue&) { out += "continue"; },
          [&](const KillProgram&) { out += "kill program"; },
          [&](const InsertBreakpoint& insert) { named("insert breakpoint", insert.address); },
          [&](const RemoveBreakpoint& remove) { named("remove breakpoint", remove.address); },
          [&](const ExtendedMode&) { out += "extended mode"; },
          [&](const Reset&) { out += "reset"; },
      },
      request);
}

void showReply(std::string& out, const ReplySignal& reply) {
  fmt::format_to(std::back_inserter(out), "signal {}", reply.signal);
}
// Only the kind of reply is shown, not its content, so the text stays short however much memory
// was read.
void showReply(std::string& out, const ReplyBytes&) { out += "bytes"; }
void showReply(std::string& out, const ReplyOK&) { out += "ok"; }
// decodeReply does not produce this reply or ReplyError; it reports its own failures through the
// error side of its result.
void showReply(std::string& out, const ReplyBreakpointsUpdated&) { out += "breakpoints updated"; }
void showReply(std::string& out, const ReplyError& reply) { out += "error: " + reply.message; }

} // namespace vornale::debugger::driver::gdb_server
