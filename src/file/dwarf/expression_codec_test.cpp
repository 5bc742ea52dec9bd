/*
 * Checks the byte form of DWARF expressions from both directions. Expressions run through the
 * writer are compared with expected hex, and hex run through the reader is compared with the
 * printed expression. A last test sends one long expression through both and demands the same
 * value and bytes back. The helpers reduce each outcome to text: the writer reports failure by
 * throwing, which encodeFailure turns into its message, while the reader returns an error value,
 * which decodeText prints after "error: ". Each call builds its own state, so cases do not depend
 * on their order.
 */
#include "file/dwarf/expression_read.hpp"
#include "file/dwarf/expression_write.hpp"
#include "file/dwarf/put_state.hpp"

#include "common/exception.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace expression_codec_test {
namespace {

using common::BitSize;
using common::Integer;
using translator::clang::Endian;
using K = OpKind;
using Op = DW_OP<std::uint64_t>;
using Expr = XDwarfExpr<std::uint64_t>;

struct NoRelocation {};
// Fills PutState's record parameter. encode passes a fresh NoRecord{}, so both lists start empty
// for each expression.
struct NoRecord {
  std::vector<int> _extSymTab;
  std::vector<std::uint64_t> _lineProgramOffsets;
};
using State = PutState<NoRelocation, NoRecord, int>;

Op o(K kind) { return op<std::uint64_t>(kind); }
// X is deduced from the argument, so call sites name the operand struct, as in OpU64{5}; a bare 5
// would pass an int instead.
template <typename X> Op o(K kind, X x) { return op<std::uint64_t>(kind, std::move(x)); }
// Wraps the operations as the operand of DW_OP_entry_value. Calls can be nested for deeper levels,
// and an empty list gives an operand of length 0.
Op nested(std::vector<Op> ops) {
  return o(K::DW_OP_entry_value, OpNested<std::uint64_t>{Expr{std::move(ops)}});
}

using test_bytes::hex;
using test_bytes::unhex;

// Maps each reference to itself, so the number given as a reference is the one that shows up in
// the bytes: DW_OP_convert with 0x2a becomes a8 2a.
OffsetLookup<std::uint64_t> identity() {
  return [](const std::uint64_t& r) { return r; };
}

// Returns the encoding as spaced hex. One size governs both references and DW_OP_addr here, so a
// 64-bit size gives DW_OP_addr eight operand bytes.
std::string encode(const Expr& e, Endian endian = Endian::LittleEndian, BitSize size = BitSize{32},
                   OffsetLookup<std::uint64_t> lookup = identity()) {
  const auto r = runPS<NoRelocation, NoRecord, int>(
      endian, common::StorageSize{4},
      [](std::uint64_t, const int&, const std::vector<int>& t) {
        // Hands the table back unchanged with an empty relocation.
        return std::pair{t, NoRelocation{}};
      },
      NoRecord{},
      [&](State& s) {
        encodeDwarfExpr(s, size, lookup, e);
        return s.getOffset();
      });
  // The offset the state reports must match the bytes really produced, or later positions computed
  // from it would drift. The check is not fatal, and an encoding that throws does not get this
  // far.
  EXPECT_EQ(r.result, r.bytes.size());
  return hex(r.bytes);
}

// Returns the exception's message, or "no failure" when encoding succeeds, so a missing throw
// shows up as a text mismatch in the table. Exceptions of other types pass through and fail the
// test.
std::string encodeFailure(const Expr& e, BitSize size = BitSize{32},
                          OffsetLookup<std::uint64_t> lookup = identity()) {
  try {
    // The hex is dropped; only whether the call throws matters.
    encode(e, Endian::LittleEndian, size, lookup);
  } catch (const common::MyException& x) {
    return x.what();
  }
  return "no failure";
}

// size is in bits. bytes must match the format of hex exactly: lower-case pairs with single spaces
// between them.
struct EncodeCase {
  Expr expr;
  Endian endian;
  int size;
  std::string bytes;
};

// Fixed-width operands keep only their low bytes and are not range checked: const1u of 0x1ff gives
// ff, const1s of -129 gives 7f. Byte order applies to these operands, while LEB128 operands have
// one form for both endians. The writer does not check branch targets either; bra of 0x10203 is
// cut to 02 03.
TEST(DwarfExpressionEncoder, WritesOpcodesAndOperands) {
  const auto LE = Endian::LittleEndian;
  const auto BE = Endian::BigEndian;
  // LEB128 stores seven bits per byte, lowest first: 300 is 2 * 128 + 44, so ac 02. Signed 64
  // needs c0 00, because a lone 40 has the sign bit set and means -64. Nested lengths count bytes,
  // not operations: 10 80 01 is three bytes, the entry value around it is a3 03 plus those three,
  // and so the outer length is 5.
  const EncodeCase cases[] = {
      {Expr{}, LE, 32, ""},
      {Expr{{o(K::DW_OP_lit0), o(K::DW_OP_lit31), o(K::DW_OP_reg0), o(K::DW_OP_reg31)}}, LE, 32,
       "30 4f 50 6f"},
      {Expr{{o(K::DW_OP_le), o(K::DW_OP_ge), o(K::DW_OP_eq), o(K::DW_OP_lt), o(K::DW_OP_gt),
             o(K::DW_OP_ne)}},
       BE, 32, "2c 2a 29 2d 2b 2e"},
      {Expr{{o(K::DW_OP_addr, OpU64{0x12345678})}}, LE, 32, "03 78 56 34 12"},
      {Expr{{o(K::DW_OP_addr, OpU64{0x12345678})}}, BE, 32, "03 12 34 56 78"},
      {Expr{{o(K::DW_OP_addr, OpU64{0x12345678})}}, LE, 64, "03 78 56 34 12 00 00 00 00"},
      {Expr{{o(K::DW_OP_addr, OpU64{0x100000010})}}, LE, 32, "03 10 00 00 00"},
      {Expr{{o(K::DW_OP_addr, OpU64{0x100000010})}}, BE, 64, "03 00 00 00 01 00 00 00 10"},
      {Expr{{o(K::DW_OP_const1u, OpU64{0x1ff})}}, LE, 32, "08 ff"},
      {Expr{{o(K::DW_OP_const2u, OpU64{0x12345})}}, LE, 32, "0a 45 23"},
      {Expr{{o(K::DW_OP_const2u, OpU64{0x12345})}}, BE, 32, "0a 23 45"},
      {Expr{{o(K::DW_OP_const1s, OpS64{-1}), o(K::DW_OP_const1s, OpS64{200}),
             o(K::DW_OP_const1s, OpS64{-129})}},
       LE, 32, "09 ff 09 c8 09 7f"},
      {Expr{{o(K::DW_OP_const2s, OpS64{-2})}}, LE, 32, "0b fe ff"},
      {Expr{{o(K::DW_OP_const2s, OpS64{-2})}}, BE, 32, "0b ff fe"},
      {Expr{{o(K::DW_OP_const4s, OpS64{-1})}}, LE, 32, "0d ff ff ff ff"},
      {Expr{{o(K::DW_OP_const8s, OpS64{-2})}}, LE, 32, "0f fe ff ff ff ff ff ff ff"},
      {Expr{{o(K::DW_OP_constu, OpInt{300}), o(K::DW_OP_constu, OpInt{0}),
             o(K::DW_OP_constu, OpInt{128})}},
       LE, 32, "10 ac 02 10 00 10 80 01"},
      {Expr{{o(K::DW_OP_consts, OpInt{-1}), o(K::DW_OP_consts, OpInt{64}),
             o(K::DW_OP_consts, OpInt{-65})}},
       LE, 32, "11 7f 11 c0 00 11 bf 7f"},
      {Expr{{o(K::DW_OP_addrx, OpAddress{{5}}), o(K::DW_OP_constx, OpAddress{{300}})}}, LE, 32,
       "a1 05 a2 ac 02"},
      {Expr{{o(K::DW_OP_const_type, OpRefBytes<std::uint64_t>{0x2a, "\x01\x02"})}}, LE, 32,
       "a4 2a 02 01 02"},
      {Expr{{o(K::DW_OP_fbreg, OpInt{-8}), o(K::DW_OP_breg5, OpInt{16}),
             o(K::DW_OP_regx, OpInt{40})}},
       LE, 32, "91 78 75 10 90 28"},
      {Expr{{o(K::DW_OP_bregx, OpInt2{3, -4}),
             o(K::DW_OP_regval_type, OpIntRef<std::uint64_t>{5, 0x30})}},
       LE, 32, "92 03 7c a5 05 30"},
      {Expr{{o(K::DW_OP_pick, OpU64{0x102}), o(K::DW_OP_deref_size, OpU64{4}),
             o(K::DW_OP_deref_type, OpU64Ref<std::uint64_t>{8, 0x81}),
             o(K::DW_OP_xderef_size, OpU64{2}),
             o(K::DW_OP_xderef_type, OpU64Ref<std::uint64_t>{1, 3})}},
       LE, 32, "15 02 94 04 a6 08 81 01 95 02 a7 01 03"},
      {Expr{{o(K::DW_OP_plus_uconst, OpInt{16}), o(K::DW_OP_skip, OpS64{-3}),
             o(K::DW_OP_bra, OpS64{0x10203})}},
       BE, 32, "23 10 2f ff fd 28 02 03"},
      {Expr{{o(K::DW_OP_call2, OpRef<std::uint64_t>{0x10203}),
             o(K::DW_OP_call4, OpRef<std::uint64_t>{0x0102})}},
       BE, 32, "98 02 03 99 00 00 01 02"},
      {Expr{{o(K::DW_OP_call_ref, OpRef<std::uint64_t>{0x0102})}}, LE, 64,
       "9a 02 01 00 00 00 00 00 00"},
      {Expr{{o(K::DW_OP_convert, OpOptRef<std::uint64_t>{}),
             o(K::DW_OP_reinterpret, OpOptRef<std::uint64_t>{}),
             o(K::DW_OP_convert, OpOptRef<std::uint64_t>{0x2a}),
             o(K::DW_OP_reinterpret, OpOptRef<std::uint64_t>{200})}},
       LE, 32, "a8 00 a9 00 a8 2a a9 c8 01"},
      {Expr{{nested({o(K::DW_OP_reg5)}), nested({}),
             nested({nested({o(K::DW_OP_constu, OpInt{128})})})}},
       LE, 32, "a3 01 55 a3 00 a3 05 a3 03 10 80 01"},
      {Expr{{o(K::DW_OP_piece, OpInt{4}), o(K::DW_OP_bit_piece, OpInt2{32, 8}),
             o(K::DW_OP_implicit_value, OpBytes{std::string(200, 'x').substr(0, 2)}),
             o(K::DW_OP_stack_value)}},
       LE, 32, "93 04 9d 20 08 9e 02 78 78 9f"},
      {Expr{{o(K::DW_OP_implicit_pointer, OpRefInt<std::uint64_t>{0x0102, -1})}}, BE, 32,
       "a0 00 00 01 02 7f"},
      {Expr{{o(K::DW_OP_implicit_pointer, OpRefInt<std::uint64_t>{0x0102, 64})}}, LE, 64,
       "a0 02 01 00 00 00 00 00 00 c0 00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode(c.expr, c.endian, BitSize{c.size}), c.bytes) << common::show(c.expr);
}

TEST(DwarfExpressionEncoder, BlockLengthsAreUleb128) {
  // Any length above 127 needs a second length byte: 200 is 128 + 72, written c8 01.
  const std::string block(200, 'x');
  // Each byte takes two digits and a space, so the first 8 characters cover three bytes: the
  // opcode and the length.
  EXPECT_EQ(encode(Expr{{o(K::DW_OP_implicit_value, OpBytes{block})}}).substr(0, 8), "9e c8 01");
  EXPECT_EQ(
      encode(Expr{{o(K::DW_OP_const_type, OpRefBytes<std::uint64_t>{1, block})}}).substr(0, 11),
      "a4 01 c8 01");
}

// Three causes of failure: a negative number in an unsigned LEB128 field, a DWARF size other than
// 32 or 64 bits where an operand depends on it, and a lookup that cannot resolve references. A
// failure inside a nested expression surfaces with the same text as one at the top.
TEST(DwarfExpressionEncoder, FailuresEndTheEncoding) {
  // This lookup throws as soon as it is asked for an offset, with the given name at the end of its
  // message.
  const auto cfi = badOffsetLookup<std::uint64_t>("cfi");
  const std::string cfiText = "internal error: DIE offset lookup in contexts not possible for cfi";
  // Signedness goes by field, not by operand struct. bit_piece rejects -2 as its second number,
  // while bregx accepts -1 there because that field is a signed offset.
  const std::pair<std::string, std::string> cases[] = {
      {encodeFailure(Expr{{o(K::DW_OP_constu, OpInt{-1})}}),
       "internal error: encodeULEB128 with: -1"},
      {encodeFailure(Expr{{o(K::DW_OP_addrx, OpAddress{{-1}})}}),
       "internal error: encodeULEB128 with: -1"},
      {encodeFailure(Expr{{o(K::DW_OP_regx, OpInt{-2})}}),
       "internal error: encodeULEB128 with: -2"},
      {encodeFailure(Expr{{o(K::DW_OP_plus_uconst, OpInt{-1})}}),
       "internal error: encodeULEB128 with: -1"},
      {encodeFailure(Expr{{o(K::DW_OP_regval_type, OpIntRef<std::uint64_t>{-2, 1})}}),
       "internal error: encodeULEB128 with: -2"},
      {encodeFailure(Expr{{o(K::DW_OP_piece, OpInt{-1})}}),
       "internal error: encodeULEB128 with: -1"},
      {encodeFailure(Expr{{o(K::DW_OP_bit_piece, OpInt2{8, -2})}}),
       "internal error: encodeULEB128 with: -2"},
      {encodeFailure(Expr{{nested({o(K::DW_OP_constu, OpInt{-3})})}}),
       "internal error: encodeULEB128 with: -3"},
      {encodeFailure(Expr{{o(K::DW_OP_addr, OpU64{5})}}, BitSize{16}),
       "internal error: DWARF offsets are 32 or 64 bits wide, not 16"},
      {encodeFailure(Expr{{o(K::DW_OP_call_ref, OpRef<std::uint64_t>{5})}}, BitSize{16}),
       "internal error: DWARF offsets are 32 or 64 bits wide, not 16"},
      {encodeFailure(Expr{{o(K::DW_OP_implicit_pointer, OpRefInt<std::uint64_t>{5, 0})}},
                     BitSize{16}),
       "internal error: DWARF offsets are 32 or 64 bits wide, not 16"},
      {encodeFailure(Expr{{o(K::DW_OP_convert, OpOptRef<std::uint64_t>{1})}}, BitSize{32}, cfi),
       cfiText},
      {encodeFailure(Expr{{nested({o(K::DW_OP_call2, OpRef<std::uint64_t>{1})})}}, BitSize{32},
                     cfi),
       cfiText},
      {encodeFailure(Expr{{o(K::DW_OP_call4, OpRef<std::uint64_t>{1})}}, BitSize{32}, cfi),
       cfiText},
      {encodeFailure(Expr{{o(K::DW_OP_const_type, OpRefBytes<std::uint64_t>{1, ""})}}, BitSize{32},
                     cfi),
       cfiText},
  };
  for (const auto& [got, want] : cases)
    EXPECT_EQ(got, want);
  // What needs neither a reference nor the DWARF size encodes anyway.
  EXPECT_EQ(
      encode(Expr{{o(K::DW_OP_convert, OpOptRef<std::uint64_t>{}), o(K::DW_OP_bregx, OpInt2{1, -1}),
                   o(K::DW_OP_call2, OpRef<std::uint64_t>{1})}},
             Endian::LittleEndian, BitSize{16}),
      "a8 00 92 01 7f 98 01 00");
  // An absent reference is written as 00 without calling the lookup, so even the throwing one does
  // no harm.
  EXPECT_EQ(encode(Expr{{o(K::DW_OP_convert, OpOptRef<std::uint64_t>{})}}, Endian::LittleEndian,
                   BitSize{32}, cfi),
            "a8 00");
}

// Derives the address size from the DWARF size, so both widths agree here; the test that needs
// them to differ calls readDwarfExpr itself.
std::string decodeText(std::string_view h, Endian endian = Endian::LittleEndian, int size = 32) {
  const auto r = readDwarfExpr(endian, BitSize{size}, static_cast<unsigned>(size / 8), unhex(h));
  return r ? common::show(*r) : "error: " + r.error();
}

// The whole input is one expression, with no length in front, so empty input is a valid empty
// expression.
TEST(DwarfExpressionDecoder, DecodesTheOperationThatWasWritten) {
  // For convert and reinterpret a first byte of 00 means no reference, while 80 00, a longer
  // LEB128 form of zero, is read as reference 0. A constx operand of 2^63 wraps to the lowest
  // signed 64-bit address. Branch offsets count from the end of the branch: in 28 01 00 30 31 it
  // ends at byte 3 and the target is byte 4.
  const std::pair<std::string, std::string> cases[] = {
      {decodeText(""), "DwarfExpr []"},
      {decodeText("30 4f 35 11 05 10 05"),
       "DwarfExpr [DW_OP_lit0,DW_OP_lit31,DW_OP_lit5,DW_OP_consts 5,DW_OP_constu 5]"},
      {decodeText("a8 00 a9 00 a8 2a a9 80 00"),
       "DwarfExpr [DW_OP_convert Nothing,DW_OP_reinterpret Nothing,DW_OP_convert (Just 42),"
       "DW_OP_reinterpret (Just 0)]"},
      {decodeText("a4 2a 02 01 02 a5 05 30 a6 08 81 01"),
       "DwarfExpr [DW_OP_const_type 42 \"\\SOH\\STX\",DW_OP_regval_type 5 48,DW_OP_deref_type 8 "
       "129]"},
      {decodeText("70 10 92 05 7f 90 80 01 91 40"),
       "DwarfExpr [DW_OP_breg0 16,DW_OP_bregx 5 (-1),DW_OP_regx 128,DW_OP_fbreg (-64)]"},
      {decodeText("28 01 00 30 31"), "DwarfExpr [DW_OP_bra 1,DW_OP_lit0,DW_OP_lit1]"},
      {decodeText("2f fd ff 30", Endian::LittleEndian), "DwarfExpr [DW_OP_skip (-3),DW_OP_lit0]"},
      {decodeText("98 01 02", Endian::LittleEndian), "DwarfExpr [DW_OP_call2 513]"},
      {decodeText("98 01 02", Endian::BigEndian), "DwarfExpr [DW_OP_call2 258]"},
      {decodeText("03 00 00 01 02", Endian::BigEndian), "DwarfExpr [DW_OP_addr 258]"},
      {decodeText("03 ff ff ff ff"), "DwarfExpr [DW_OP_addr 4294967295]"},
      {decodeText("9a 01 00 00 00 00 00 00 00", Endian::LittleEndian, 64),
       "DwarfExpr [DW_OP_call_ref 1]"},
      {decodeText("09 ff 0b fe ff 0d fe ff ff ff"),
       "DwarfExpr [DW_OP_const1s (-1),DW_OP_const2s (-2),DW_OP_const4s (-2)]"},
      {decodeText("a2 80 80 80 80 80 80 80 80 80 01"),
       "DwarfExpr [DW_OP_constx (MachineAddress {unMachineAddress = -9223372036854775808})]"},
      {decodeText("a0 02 01 00 00 7f"), "DwarfExpr [DW_OP_implicit_pointer 258 (-1)]"},
      {decodeText("9e 00 9e 02 41 42 9f"),
       "DwarfExpr [DW_OP_implicit_value \"\",DW_OP_implicit_value \"AB\",DW_OP_stack_value]"},
      {decodeText("a3 00 a3 02 a3 00 55"),
       "DwarfExpr [DW_OP_entry_value (DwarfExpr []),DW_OP_entry_value (DwarfExpr "
       "[DW_OP_entry_value (DwarfExpr [])]),DW_OP_reg5]"},
      {decodeText("9d 20 08 93 04"), "DwarfExpr [DW_OP_bit_piece 32 8,DW_OP_piece 4]"},
  };
  for (const auto& [got, want] : cases)
    EXPECT_EQ(got, want);
}

// One bad operation fails the whole decoding; operations already read are not returned.
TEST(DwarfExpressionDecoder, FailuresEndTheDecoding) {
  const std::string notEnough = "error: not enough bytes";
  // A nested expression sees only its own bytes: a3 02 10 80 01 fails although the 01 would finish
  // the number. Its body is decoded first and the length compared after, so a3 05 30 10 reports
  // missing bytes, not a short body. Nine 80 bytes and a 02 make 2^64, one past the greatest
  // register number; with a 01 they make 2^63, one past the greatest signed offset. Branch targets
  // are checked against the innermost expression: in a3 03 2f 01 00 30 the target is byte 4 of a
  // three-byte body.
  const std::pair<std::string, std::string> cases[] = {
      {decodeText("a8"), notEnough},
      {decodeText("a9 ff"), notEnough},
      {decodeText("a8 00 04"), "error: unexpected DWARF opcode 4"},
      {decodeText("00"), "error: unexpected DWARF opcode 0"},
      {decodeText("ff"), "error: unexpected DWARF opcode 255"},
      {decodeText("03 00 00 01"), notEnough},
      {decodeText("9a 00 00 00 00", Endian::LittleEndian, 64), notEnough},
      {decodeText("a6"), notEnough},
      {decodeText("a6 08 80"), notEnough},
      {decodeText("a4 2a 05 01 02"), notEnough},
      {decodeText("92 05"), notEnough},
      {decodeText("70 10 91"), notEnough},
      {decodeText("30 11"), notEnough},
      {decodeText("2f 05"), notEnough},
      {decodeText("96 94"), notEnough},
      {decodeText("9d 20"), notEnough},
      {decodeText("a0 02 01 00 00"), notEnough},
      {decodeText("9e 05 01 02"), notEnough},
      {decodeText("2f 01 00 ff"), "error: unexpected DWARF opcode 255"},
      {decodeText("a3 02 10 80 01"), notEnough},
      {decodeText("a3 05 30 31 32"),
       "error: isolate: the decoder consumed 3 bytes which is less than the expected 5 bytes"},
      {decodeText("a3 05 30 10"), notEnough},
      {decodeText("a3 80 80 80 80 80 80 80 80 80 01 30"), "error: isolate: negative size"},
      {decodeText("a3 02 30 04"), "error: unexpected DWARF opcode 4"},
      // Bounds on what a file may say.
      {decodeText("90 80 80 80 80 80 80 80 80 80 02"),
       "error: register number of DW_OP_regx beyond 64 bits: 18446744073709551616"},
      {decodeText("92 80 80 80 80 80 80 80 80 80 02 00"),
       "error: register number of DW_OP_bregx beyond 64 bits: 18446744073709551616"},
      {decodeText("91 80 80 80 80 80 80 80 80 80 01"),
       "error: offset of DW_OP_fbreg beyond 64 bits: 9223372036854775808"},
      {decodeText("9e 80 80 80 80 80 80 80 80 80 01"), notEnough},
      {decodeText("9e 80 80 80 80 80 80 80 80 80 80 01"), notEnough},
      {decodeText("a4 00 ff ff ff ff 0f 41"), notEnough},
      {decodeText("a3 80 80 80 80 80 80 80 80 80 80 01 30"),
       "error: isolate: the decoder consumed 1 bytes which is less than the expected "
       "1180591620717411303424 bytes"},
      {decodeText("2f 00 80"), "error: branch target of DW_OP_skip outside the expression: -32768"},
      {decodeText("28 02 00 30"), "error: branch target of DW_OP_bra outside the expression: 2"},
      {decodeText("30 2f fb ff"), "error: branch target of DW_OP_skip outside the expression: -5"},
      {decodeText("a3 03 2f 01 00 30"),
       "error: branch target of DW_OP_skip outside the expression: 1"},
  };
  for (const auto& [got, want] : cases)
    EXPECT_EQ(got, want);
  // The branch may reach either end of its expression.
  EXPECT_EQ(decodeText("30 2f fc ff"), "DwarfExpr [DW_OP_lit0,DW_OP_skip (-4)]");
  // The branch ends at byte 3 and adds 0, so its target equals the length, just past the last
  // byte. In the case above, skip ends at byte 4 and -4 leads back to byte 0.
  EXPECT_EQ(decodeText("28 00 00"), "DwarfExpr [DW_OP_bra 0]");
}

// The reader takes the address size apart from the DWARF size. With 8-byte addresses and 32-bit
// DWARF, addr takes eight bytes and call_ref still four.
TEST(DwarfExpressionDecoder, AnAddressOperandHasTheAddressSizeAndReferencesTheOffsetSize) {
  // Fixes little-endian, 32-bit DWARF so that only the address size varies between cases.
  const auto decoded = [](unsigned addressBytes, const std::string& h) {
    const auto r = readDwarfExpr(Endian::LittleEndian, BitSize{32}, addressBytes, unhex(h));
    return r ? common::show(*r) : "error: " + r.error();
  };
  // An address size of 0 is an error only once DW_OP_addr is met; an expression without it, such
  // as 30, decodes normally.
  const std::pair<std::string, std::string> cases[] = {
      {decoded(8, "03 08 07 06 05 04 03 02 01 9a 04 03 02 01"),
       "DwarfExpr [DW_OP_addr 72623859790382856,DW_OP_call_ref 16909060]"},
      {decoded(2, "03 02 01 9a 04 03 02 01"), "DwarfExpr [DW_OP_addr 258,DW_OP_call_ref 16909060]"},
      {decoded(8, "03 08 07 06 05"), "error: not enough bytes"},
      {decoded(0, "03"), "error: DW_OP_addr under an address size of 0 bytes"},
      {decoded(0, "30"), "DwarfExpr [DW_OP_lit0]"},
  };
  for (const auto& [got, want] : cases)
    EXPECT_EQ(got, want);
}

// Unlike readDwarfExpr, decodeExpr reads a length first and leaves whatever follows the expression
// in the reader for the next caller.
TEST(DwarfExpressionDecoder, CountedExpressionStopsAtItsLength) {
  const auto r = common::runByteReader(unhex("02 30 31 32"), [](common::ByteReader& in) {
    auto e = decodeExpr(in, Endian::BigEndian, BitSize{32}, 4);
    // One length byte plus the two bytes it announces; the final 32 stays unread.
    EXPECT_EQ(in.bytesRead(), 3u);
    return e;
  });
  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(r);
  EXPECT_EQ(common::show(*r), "DwarfExpr [DW_OP_lit0,DW_OP_lit1]");
  // The length promises two bytes and only one follows. The error is read directly, so it lacks
  // the prefix that decodeText adds.
  EXPECT_EQ(common::runByteReader(unhex("02 10"),
                                  [](common::ByteReader& in) {
                                    return decodeExpr(in, Endian::BigEndian, BitSize{32}, 4);
                                  })
                .error(),
            "not enough bytes");
}

// One operation of every kind, with operands that use their whole fields.
std::vector<Op> everyOperation() {
  std::vector<Op> out;
  for (const OpKind k : common::allValues<OpKind>()) {
    // There is no default case, so a kind whose shape is not handled here would be left out
    // without a sign.
    switch (opShape(k)) {
    case OpShape::None: out.push_back(o(k)); break;
    case OpShape::U64: {
      // Each value must fit its field, since the writer would cut off the rest and the round trip
      // would differ. DW_OP_addr stays within four bytes because the expression is also written
      // with a size of 32 bits.
      const std::uint64_t v = k == K::DW_OP_const8u                         ? UINT64_MAX
                              : k == K::DW_OP_const4u || k == K::DW_OP_addr ? 0xfffffffe
                              : k == K::DW_OP_const2u                       ? 0xfffe
                                                                            : 0xfe;
      out.push_back(o(k, OpU64{v}));
      break;
    }
    case OpShape::S64: {
      // The lowest value of each width comes back right only if the reader extends the sign. The 0
      // is for skip and bra: it targets the byte after the branch, which lies within the
      // expression wherever the branch stands, so the reader accepts it.
      const std::int64_t v = k == K::DW_OP_const8s   ? INT64_MIN
                             : k == K::DW_OP_const4s ? INT32_MIN
                             : k == K::DW_OP_const2s ? INT16_MIN
                             : k == K::DW_OP_const1s ? -128
                                                     : 0;
      out.push_back(o(k, OpS64{v}));
      break;
    }
    case OpShape::Int: {
      // The range test relies on DW_OP_breg0 to DW_OP_breg31 being consecutive enumerators.
      const bool isSigned = k == K::DW_OP_consts || k == K::DW_OP_fbreg ||
                            (k >= K::DW_OP_breg0 && k <= K::DW_OP_breg31);
      // constu and consts carry numbers of any size, hence 2^70 and its negative. The others stay
      // at the 64-bit limits, as the reader refuses larger values for regx and fbreg.
      const Integer v = k == K::DW_OP_constu   ? Integer(1) << 70
                        : k == K::DW_OP_consts ? -(Integer(1) << 70)
                        : isSigned             ? common::integerFromInt64(INT64_MIN)
                                               : common::integerFromUint64(UINT64_MAX);
      out.push_back(o(k, OpInt{v}));
      break;
    }
    case OpShape::Int2:
      // Only bregx has a signed second number; a negative one for bit_piece would make the writer
      // throw.
      out.push_back(o(k, OpInt2{common::integerFromUint64(UINT64_MAX),
                                k == K::DW_OP_bregx ? Integer(-5) : Integer(7)}));
      break;
    // The greatest address that can be written: the field is signed 64-bit, and negative values
    // are refused by the unsigned encoding.
    case OpShape::Address: out.push_back(o(k, OpAddress{{INT64_MAX}})); break;
    case OpShape::Ref:
      // call2 has a two-byte field, so a wider reference would be cut and not come back equal.
      out.push_back(o(k, OpRef<std::uint64_t>{k == K::DW_OP_call2 ? 0xffffu : 0xfffffffeu}));
      break;
    // Takes ten LEB128 bytes. A lone 00 would read back as an absent reference.
    case OpShape::OptRef: out.push_back(o(k, OpOptRef<std::uint64_t>{UINT64_MAX})); break;
    case OpShape::RefBytes:
      // The explicit length 2 keeps both bytes; without it the string would end at the leading
      // zero byte and be empty.
      out.push_back(o(k, OpRefBytes<std::uint64_t>{3, std::string("\0\xff", 2)}));
      break;
    case OpShape::IntRef: out.push_back(o(k, OpIntRef<std::uint64_t>{200, 300})); break;
    case OpShape::U64Ref: out.push_back(o(k, OpU64Ref<std::uint64_t>{0xff, 1})); break;
    case OpShape::RefInt: out.push_back(o(k, OpRefInt<std::uint64_t>{9, -300})); break;
    // 130 bytes push the length past 127, so it is written as 82 01.
    case OpShape::Bytes: out.push_back(o(k, OpBytes{std::string(130, 'v')})); break;
    case OpShape::Nested:
      // The branch takes three bytes at the start of the inner expression, so -3 leads back to
      // that expression's own byte 0, the lowest target the reader accepts.
      out.push_back(nested(
          {o(K::DW_OP_lit3),
           nested({o(K::DW_OP_bra, OpS64{-3}), o(K::DW_OP_call4, OpRef<std::uint64_t>{4})})}));
      break;
    }
  }
  return out;
}

TEST(DwarfExpressionCodec, EveryOperationRoundTrips) {
  const Expr all{everyOperation()};
  // Pins the number of operations, so adding or removing a kind has to be reflected here. It also
  // keeps the loop below from passing on a short list.
  ASSERT_EQ(all.ops.size(), 164u);
  for (const Endian endian : {Endian::LittleEndian, Endian::BigEndian})
    for (const int size : {32, 64}) {
      // encode returns hex text, which has to become raw bytes again for the reader.
      const std::string bytes = unhex(encode(all, endian, BitSize{size}));
      // The address size must be size / 8, because the writer gave DW_OP_addr the width of the
      // DWARF size.
      const auto decoded = readDwarfExpr(endian, BitSize{size}, size / 8, bytes);
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(*decoded, all);
      // Encoding the decoded value again must give identical bytes, which also covers differences
      // that comparing expressions might not show.
      EXPECT_EQ(unhex(encode(*decoded, endian, BitSize{size})), bytes);
    }
}

} // namespace
} // namespace expression_codec_test
} // namespace vornale::file::dwarf
