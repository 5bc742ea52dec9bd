/*
 * Feeds hex-written instruction streams to the call-frame decoder and compares the instructions or
 * the error text that come back. The tests reach readCFA through a helper that turns the hex into
 * bytes and builds a configuration from a byte order and a DWARF size; the register-number test
 * calls it directly with the Nut's registers. Decoded expressions may still refer to debug
 * entries, and cfiExprForUse is the later step that refuses those. The tests share only constants,
 * so they can run in any order.
 */
#include "file/dwarf/cfi_read.hpp"

#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/test_hex.hpp"
#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace cfi_read_test {
namespace {

using cfi_testing::reg;
using cfi_testing::TestReg;
using test_bytes::unhex;
using translator::clang::Endian;
using Instruction = DW_CFA<CfiEntryRef, TestReg, std::uint64_t>;
using List = std::vector<Instruction>;
using Expr = XDwarfExpr<CfiEntryRef>;

// The size is in bits and decides how wide a set_loc operand is: 32 reads four bytes, 64 reads
// eight. Fields not set here keep their value-initialised state.
translator::assembler::AsConfig<TestReg> configOf(Endian endian, std::int64_t sizeDWARF = 32) {
  translator::assembler::AsConfig<TestReg> config{};
  config.endian = endian;
  config.dwarfConfig.sizeDWARF = common::BitSize{sizeDWARF};
  return config;
}

std::expected<RawCFA<TestReg>, std::string> decode(const std::string& hexBytes,
                                                   Endian endian = Endian::LittleEndian,
                                                   std::int64_t sizeDWARF = 32) {
  // TestReg has a name for each number from 0 to 255, so the register operands used with this
  // helper all resolve and a failure comes from the bytes themselves.
  return readCFA<TestReg>(registerOfOrdinal<TestReg>, configOf(endian, sizeDWARF), unhex(hexBytes));
}

// In a stream this is the block 02 31 32: the length 2, then one byte per operation.
const Expr lit1lit2 = DwarfExpr<CfiEntryRef>(
    {op<CfiEntryRef>(OpKind::DW_OP_lit1), op<CfiEntryRef>(OpKind::DW_OP_lit2)});

struct DecodeCase {
  std::string bytes;
  List instructions;
};

TEST(CallFrameInstructionDecoder, DecodesEveryOpcodeInFileOrder) {
  // Opcodes from 0x40 up keep an operand in their low six bits: 7f is 0x40 + 63, 8f is 0x80 + 15,
  // c3 is 0xc0 + 3. Short and extended forms decode to the same instruction, as 8f 02 and 05 0f 02
  // show. Other numbers are LEB128: c8 01 is 72 + 128 = 200, and a signed 7d is 125 - 128 = -3. In
  // the last case nine bytes of zero bits put the final 2 at bit 63, which gives 2 to the power
  // 64, one more than 64 bits can hold.
  const std::vector<DecodeCase> cases = {
      {"", {}},
      {"0c 01 04 00 00", {DW_CFA_def_cfa<TestReg>{reg(1), 4}, DW_CFA_nop{}, DW_CFA_nop{}}},
      {"40", {DW_CFA_advance_loc{0}}},
      {"7f", {DW_CFA_advance_loc{63}}},
      {"02 ff", {DW_CFA_advance_loc{255}}},
      {"03 34 12", {DW_CFA_advance_loc{0x1234}}},
      {"04 ff ff ff ff", {DW_CFA_advance_loc{4294967295}}},
      {"01 78 56 34 12", {DW_CFA_set_loc<std::uint64_t>{0x12345678}}},
      {"8f 02", {DW_CFA_offset<TestReg>{reg(15), 2}}},
      {"05 0f 02", {DW_CFA_offset<TestReg>{reg(15), 2}}},
      {"05 c8 01 80 01", {DW_CFA_offset<TestReg>{reg(200), 128}}},
      {"c3", {DW_CFA_restore<TestReg>{reg(3)}}},
      {"06 03", {DW_CFA_restore<TestReg>{reg(3)}}},
      {"07 09", {DW_CFA_undefined<TestReg>{reg(9)}}},
      {"08 09", {DW_CFA_same_value<TestReg>{reg(9)}}},
      {"09 01 02", {DW_CFA_register<TestReg>{reg(1), reg(2)}}},
      {"0a 0b", {DW_CFA_remember_state{}, DW_CFA_restore_state{}}},
      {"0d 05", {DW_CFA_def_cfa_register<TestReg>{reg(5)}}},
      {"0e 7c", {DW_CFA_def_cfa_offset{124}}},
      {"0f 02 31 32", {DW_CFA_def_cfa_expression<CfiEntryRef>{lit1lit2}}},
      {"10 03 02 31 32", {DW_CFA_expression<CfiEntryRef, TestReg>{reg(3), lit1lit2}}},
      {"11 04 7d", {DW_CFA_offset_extended_sf<TestReg>{reg(4), -3}}},
      {"12 03 7e", {DW_CFA_def_cfa_sf<TestReg>{reg(3), -2}}},
      {"13 7c", {DW_CFA_def_cfa_offset_sf{-4}}},
      {"14 04 03", {DW_CFA_val_offset<TestReg>{reg(4), 3}}},
      {"15 04 40", {DW_CFA_val_offset_sf<TestReg>{reg(4), -64}}},
      {"16 06 00", {DW_CFA_val_expression<CfiEntryRef, TestReg>{reg(6), Expr{}}}},
      {"1c 02 7f", {DW_CFA_offset_extended_sf_inc<TestReg>{reg(2), -1}}},
      // Offsets keep their full width.
      {"0e 80 80 80 80 80 80 80 80 80 02", {DW_CFA_def_cfa_offset{common::Integer("1") << 64}}},
  };
  for (const auto& c : cases) {
    const auto r = decode(c.bytes);
    // Must stay an ASSERT: the next line dereferences the result, which is only valid when
    // decoding succeeded.
    ASSERT_TRUE(r) << c.bytes << ": " << r.error();
    EXPECT_EQ(r->instructions, c.instructions) << c.bytes;
  }
}

TEST(CallFrameInstructionDecoder, FixedWidthOperandsFollowTheConfiguration) {
  // The little-endian table writes the same delta as 34 12.
  EXPECT_EQ(decode("03 12 34", Endian::BigEndian)->instructions, List{DW_CFA_advance_loc{0x1234}});
  EXPECT_EQ(decode("01 12 34 56 78", Endian::BigEndian)->instructions,
            List{DW_CFA_set_loc<std::uint64_t>{0x12345678}});
  EXPECT_EQ(decode("01 f0 de bc 9a 78 56 34 12", Endian::LittleEndian, 64)->instructions,
            List{DW_CFA_set_loc<std::uint64_t>{0x123456789ABCDEF0}});
}

TEST(CallFrameInstructionDecoder, FailuresDeliverNoInstruction) {
  // An error replaces the whole result: 0c 01 04 18 starts with a complete def_cfa, yet only the
  // complaint about 0x18 = 24 is returned. The block in 0f 05 31 32 33 announces five bytes and
  // has three, and 05 8f ends on a byte whose continuation bit asks for another. The tags 1b and
  // 1d enclose the accepted 1c; messages give tags in decimal.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"01 00 00 00", "not enough bytes"},    {"0f 05 31 32 33", "not enough bytes"},
      {"05 0f", "not enough bytes"},          {"05 8f", "not enough bytes"},
      {"04 00 00", "not enough bytes"},       {"2e", "unknown CFA tag: 46"},
      {"17", "unknown CFA tag: 23"},          {"1b", "unknown CFA tag: 27"},
      {"1d", "unknown CFA tag: 29"},          {"3f", "unknown CFA tag: 63"},
      {"0c 01 04 18", "unknown CFA tag: 24"},
  };
  for (const auto& [bytes, message] : cases) {
    const auto r = decode(bytes);
    ASSERT_FALSE(r) << bytes;
    EXPECT_EQ(r.error(), message) << bytes;
  }
  // A set_loc of 64-bit DWARF reads eight bytes.
  EXPECT_EQ(decode("01 00 00 00 00", Endian::LittleEndian, 64).error(), "not enough bytes");
}

TEST(CallFrameInstructionDecoder, ARegisterNumberThatNamesNoRegisterFails) {
  using translator::target::nut::Reg;
  // No DWARF size is set, because none of the streams below contains a set_loc.
  translator::assembler::AsConfig<Reg> config{};
  config.endian = Endian::BigEndian;
  const auto nut = [&](const std::string& bytes) {
    return readCFA<Reg>(registerOfOrdinal<Reg>, config, unhex(bytes));
  };
  EXPECT_EQ(nut("07 28").error(), "DWARF register number 40 names no register");
  // The number comes from the opcode byte itself: 0xbf - 0x80 = 63.
  EXPECT_EQ(nut("bf 00").error(), "DWARF register number 63 names no register");
  // The first operand, 1, is accepted; the second, 0x15 = 21, is checked as well and fails.
  EXPECT_EQ(nut("09 01 15").error(), "DWARF register number 21 names no register");
  // Nine ff bytes give 63 one bits and the final 01 adds bit 63, so the operand is 2 to the power
  // 64 less 1. The message shows it as a signed 64-bit number, hence -1.
  EXPECT_EQ(nut("07 ff ff ff ff ff ff ff ff ff 01").error(),
            "DWARF register number -1 names no register");
  // 0x14 = 20 is the stack pointer, directly below the rejected 21.
  EXPECT_EQ(nut("07 14")->instructions, (std::vector<DW_CFA<CfiEntryRef, Reg, std::uint64_t>>{
                                            DW_CFA_undefined<Reg>{Reg::Reg_SP}}));
}

TEST(CallFrameInstructionDecoder, AnExpressionThatNamesAnEntryDecodesAndFailsOnUse) {
  // DW_OP_call4 of the entry at 0x10.
  const auto r = decode("0f 05 99 10 00 00 00 00");
  ASSERT_TRUE(r) << r.error();
  // The block length 5 covers 99 and its four operand bytes; the last 00 lies outside the block
  // and decodes as a nop.
  ASSERT_EQ(r->instructions.size(), 2u);
  const auto& e = std::get<DW_CFA_def_cfa_expression<CfiEntryRef>>(r->instructions[0]).expr;
  EXPECT_EQ(e, DwarfExpr<CfiEntryRef>(
                   {op<CfiEntryRef>(OpKind::DW_OP_call4, OpRef<CfiEntryRef>{CfiEntryRef{16}})}));
  // Decoding keeps the reference, so the refusal comes only when the expression is about to be
  // used.
  EXPECT_EQ(cfiExprForUse(e).error(), "DIE reference(s) where not allowed");

  const auto plain = cfiExprForUse(lit1lit2);
  ASSERT_TRUE(plain);
  // Without references the operations carry over one by one, and only the reference type changes,
  // from CfiEntryRef to RefDIE.
  EXPECT_EQ(*plain,
            DwarfExpr<RefDIE>({op<RefDIE>(OpKind::DW_OP_lit1), op<RefDIE>(OpKind::DW_OP_lit2)}));
}

} // namespace
} // namespace cfi_read_test
} // namespace vornale::file::dwarf
