/*
 * Holds the packet codec to literal tables: requests against their exact payload bytes, payloads
 * against the reply or exact error text they decode to, and requests and replies against their
 * display text. The two directions are checked separately, with no round trip, because a payload
 * such as "OK" or "1234" does not tell which request it answers. Further tests cover the hex digit
 * helpers, which requests expect an answer, and the equality of replies, on which the decoding
 * table itself relies when it compares results.
 */
#include "debugger/gdb_remote/packet.hpp"

#include "common/show.hpp"
#include "debugger/internal_error_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::driver::gdb_server {
namespace {

using namespace std::string_literals;

// The instruction type of a driver: any type with equality.
using Reply = ReplyPacket<int>;

// Code memory without a bank is the default, so a case names a memory kind only where the kind
// matters to it.
FullAddress at(std::uint64_t number, MemoryKind memory = MemoryKind::Code) {
  return FullAddress{Address{number}, memory, std::nullopt};
}

TEST(EncodePacket, PayloadOfEveryRequest) {
  // Numbers travel in lowercase hex without leading zeros, and a read count as its low 32 bits: -1
  // gives ffffffff and 0x100000001 gives 1. In a binary write, '#', '$' and '}' become '}'
  // followed by the byte xor 0x20, so 0x23 is sent as 7d 03. The length before the colon counts
  // the bytes before this escaping, hence 2 for a body of three characters. The s suffix keeps the
  // zero byte inside a literal, which would otherwise end the string there.
  const std::vector<std::pair<Packet, std::string>> cases = {
      {ReadMemory{at(0x1000), 16}, "m1000,10"},
      {ReadMemory{at(0), 16}, "m0,10"},
      {ReadMemory{at(0x20), -1}, "m20,ffffffff"},
      {ReadMemory{at(0x20), 0x100000001}, "m20,1"},
      {WriteMemory{at(8), {1, 0x1FF}}, "M8,2:01ff"},
      {WriteMemory{at(8), {}}, "M8,0:"},
      {WriteMemoryBinary{at(0x10), "\x23\x41"s}, "X10,2:\x7d\x03\x41"s},
      {WriteMemoryBinary{at(0x10), "$}\0#"s}, "X10,4:}\x04}\x5d\0}\x03"s},
      {WriteRegisters{"\x00\xab\x7f"s}, "G00ab7f"},
      {InsertBreakpoint{at(0x2A)}, "Z0,2a,0"},
      {RemoveBreakpoint{at(0x2A)}, "z0,2a,0"},
      {QueryTarget{}, "?"},
      {ReadRegisters{}, "g"},
      {Step{}, "s"},
      {Continue{}, "c"},
      {KillProgram{}, "k"},
      {ExtendedMode{}, "!"},
      {Reset{}, "R00"},
      {Step{at(0x1A), std::nullopt}, "s1a"},
      {Step{at(0x1A), at(0x2B)}, "s1a,2b"},
      {Continue{at(0xFFFF)}, "cffff"},
  };
  for (const auto& [request, payload] : cases)
    EXPECT_EQ(encodePacket(request), payload) << common::show(request);
}

TEST(EncodePacket, OnlyTheAddressNumberTravels) {
  // Memory kind and bank are both set to values that `at` does not give by default, so either one
  // leaking into the payload would show.
  const FullAddress banked{Address{0x42}, MemoryKind::Data, Bank{3}};
  EXPECT_EQ(encodePacket(InsertBreakpoint{banked}), "Z0,42,0");
  EXPECT_EQ(flatAddress(banked), 0x42u);
}

TEST(EncodePacket, RequestsWithoutPayloadAreInternalErrors) {
  // Only the presence of an internal error is checked, not its message; an exception of another
  // kind is rethrown by the helper and fails the test.
  EXPECT_TRUE(internalErrorOf([] { encodePacket(ReadMemoryBinary{at(0), 4}); }));
  EXPECT_TRUE(internalErrorOf([] { encodePacket(Step{std::nullopt, at(4)}); }));
}

TEST(DecodePacket, RepliesAndErrorTexts) {
  // The first letter alone does not settle the kind. "E01" is a target error, but "E0a" is read as
  // hex data: e0 makes one byte and the unpaired last digit is dropped, just as "123" gives 0x12
  // and "1" gives no bytes. A dropped digit must still be valid, so "12g" is an error. "Sab" is 10
  // * 16 + 11 = 171.
  const std::vector<std::pair<std::string, std::expected<Reply, std::string>>> cases = {
      {"S05", ReplySignal{5}},
      {"Sab", ReplySignal{171}},
      {"SFF", ReplySignal{255}},
      {"S", std::unexpected("unable to decode package of kind 'S'")},
      {"S123", std::unexpected("unable to decode package of kind 'S'")},
      {"Sx1", std::unexpected("unable to decode package of kind 'S'")},
      {"E01", std::unexpected("target error 01")},
      {"E0a", ReplyBytes{"\xe0"s}},
      {"", std::unexpected("empty reply packet")},
      {"T05", std::unexpected("unable to decode package of kind 'T'")},
      {"OK", ReplyOK{}},
      {"OKx", std::unexpected("unable to decode package of kind 'O'")},
      {"1234", ReplyBytes{"\x12\x34"s}},
      {"123", ReplyBytes{"\x12"s}},
      {"1", ReplyBytes{""}},
      {"aBcD", ReplyBytes{"\xab\xcd"s}},
      {"x12", std::unexpected("invalid hexadecimal digit in reply packet")},
      {"12x4", std::unexpected("invalid hexadecimal digit in reply packet")},
      {"12g", std::unexpected("invalid hexadecimal digit in reply packet")},
      {"12\0"s, std::unexpected("invalid hexadecimal digit in reply packet")},
  };
  for (const auto& [payload, result] : cases)
    EXPECT_EQ(decodePacket<int>(payload), result) << common::show(payload);
}

TEST(ExpectReplyTo, NoAnswerToKillOrReset) {
  // A binary read expects a reply although encodePacket refuses it: the two functions judge a
  // request independently.
  const std::vector<std::pair<Packet, bool>> cases = {
      {KillProgram{}, false}, {Reset{}, false},   {ExtendedMode{}, true},
      {QueryTarget{}, true},  {Continue{}, true}, {ReadMemoryBinary{at(0), 1}, true},
  };
  for (const auto& [request, expected] : cases)
    EXPECT_EQ(expectReplyTo(request), expected) << common::show(request);
}

TEST(Unhex, DigitsOfEitherCase) {
  // A zero digit yields an optional that holds 0, which differs from the empty optional of a bad
  // character; callers must test for presence, not for a nonzero value.
  EXPECT_EQ(unhex('0'), 0);
  EXPECT_EQ(unhex('9'), 9);
  EXPECT_EQ(unhex('a'), 10);
  EXPECT_EQ(unhex('F'), 15);
  EXPECT_EQ(unhex('g'), std::nullopt);
  EXPECT_EQ(unhex('x'), std::nullopt);
  EXPECT_EQ(unhex2('f', 'E'), 0xFE);
  EXPECT_EQ(unhex2('1', 'G'), std::nullopt);
}

TEST(PacketText, RequestsWithDecimalAddresses) {
  // In "(8,2)" the parentheses belong to the text itself, and 2 is the number of values written. A
  // step shows neither of its addresses.
  const std::vector<std::pair<Packet, std::string>> cases = {
      {ReadMemory{at(0x1000), 16}, "read memory 4096"},
      {ReadMemoryBinary{at(16), 2}, "read memory binary 16"},
      {WriteMemory{at(8), {1, 0x1FF}}, "write memory (8,2)"},
      {WriteMemoryBinary{at(8), "ab"}, "write memory binary 8"},
      {InsertBreakpoint{at(0x2A)}, "insert breakpoint 42"},
      {RemoveBreakpoint{at(0x2A)}, "remove breakpoint 42"},
      {Step{at(1), at(2)}, "step"},
      {QueryTarget{}, "query target"},
      {WriteRegisters{"x"}, "write registers"},
      {Reset{}, "reset"},
  };
  // Precedence 11 is the tightest context, where a compound text would normally be wrapped in
  // parentheses; the plain results prove that none are added.
  for (const auto& [request, text] : cases)
    EXPECT_EQ(common::showPrec(11, request), text);
}

TEST(ReplyText, EveryReply) {
  const std::vector<std::pair<Reply, std::string>> cases = {
      {ReplySignal{5}, "signal 5"},
      {ReplyBytes{"ab"}, "bytes"},
      {ReplyOK{}, "ok"},
      {ReplyBreakpointsUpdated{{{at(1), 2}}}, "breakpoints updated"},
      {ReplyInstruction<int>{at(1), 7}, "disassemble"},
      {ReplyError{"m"}, "error: m"},
  };
  for (const auto& [reply, text] : cases)
    EXPECT_EQ(common::showPrec(11, reply), text);
}

TEST(ReplyEquality, SameAlternativeWithEqualFields) {
  using Updated = ReplyBreakpointsUpdated;
  using Instruction = ReplyInstruction<int>;
  struct Case {
    Reply left;
    Reply right;
    bool equal;
  };
  // Equality looks at the whole address, so code and data address 1 differ although their flat
  // numbers agree. An error whose message is "5" never equals signal 5, because the alternatives
  // differ before any field is compared.
  const std::vector<Case> cases = {
      {ReplySignal{5}, ReplySignal{5}, true},
      {ReplySignal{5}, ReplySignal{6}, false},
      {ReplyOK{}, ReplyOK{}, true},
      {ReplyOK{}, ReplyBytes{}, false},
      {ReplyBytes{"a"}, ReplyBytes{"a"}, true},
      {ReplyBytes{"a"}, ReplyBytes{"b"}, false},
      {Updated{{{at(1), 2}}}, Updated{{{at(1), 2}}}, true},
      {Updated{{{at(1), 2}}}, Updated{{{at(1, MemoryKind::Data), 2}}}, false},
      {Updated{{{at(1), 2}}}, Updated{{{at(1), 3}}}, false},
      {Updated{{{at(1), 2}}}, Updated{}, false},
      {Instruction{at(1), 7}, Instruction{at(1), 7}, true},
      {Instruction{at(1), 7}, Instruction{at(1), std::nullopt}, false},
      {Instruction{at(1), 7}, Instruction{at(2), 7}, false},
      {ReplyError{"m"}, ReplyError{"m"}, true},
      {ReplyError{"m"}, ReplyError{"n"}, false},
      {ReplyError{"5"}, ReplySignal{5}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << common::show(c.left) << " / " << common::show(c.right);
    // The variant has its own inequality operator, so it is checked beside equality.
    EXPECT_EQ(c.left != c.right, !c.equal);
  }
}

TEST(ReplyOk, OnlyForReplyOK) {
  EXPECT_TRUE(ok(Reply{ReplyOK{}}));
  EXPECT_FALSE(ok(Reply{ReplySignal{0}}));
  // The alternative decides, not the text: an error that reads "OK" is still an error.
  EXPECT_FALSE(ok(Reply{ReplyError{"OK"}}));
}

} // namespace
} // namespace vornale::debugger::driver::gdb_server
