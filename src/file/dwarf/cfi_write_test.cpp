/*
 * Checks the bytes of call-frame instructions and the step before them, which turns a register
 * rule into an instruction. The encode helper runs encodeCFI on a list in a test writer and
 * returns the output as hex text together with the relocations recorded on the way. The tests
 * compare that text in both byte orders, and the failure tests compare the message of the internal
 * error. Rules go through baseEncodeRegister, whose result is compared as a value and, in one
 * case, encoded as well.
 */
#include "file/dwarf/cfi_write.hpp"

#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace {

using cfi_testing::internalErrorOf;
using cfi_testing::reg;
using cfi_testing::runner;
using cfi_testing::TestReg;
using test_bytes::hex;
using translator::RelSymbol;
using translator::clang::Endian;
using Expr = XDwarfExpr<std::uint64_t>;
using Instruction = DW_CFA<std::uint64_t, TestReg, RelSymbol>;
using Rule = RegisterRule<TestReg, Expr>;

// Stands in for the expression encoder: each operation is its opcode byte.
common::Bytes opcodeBytes(const Expr& e) {
  // Operands are dropped, so expressions here should hold operations without any; otherwise two
  // different expressions could give the same bytes.
  common::Bytes out;
  for (const auto& o : e.ops)
    out += static_cast<char>(opcodeOf(o.kind));
  return out;
}

struct Encoded {
  std::string bytes;
  std::vector<cfi_testing::TestRelocation> relocations;
};

Encoded encode(const std::vector<Instruction>& list, Endian endian = Endian::BigEndian) {
  // The 4 is the width of an address, visible in the four bytes that DW_CFA_set_loc writes. The
  // writer's final offset is returned so that each call can check it against the number of bytes
  // produced.
  auto r = runner(endian, 4)(cfi_testing::TestRecord{}, [&](cfi_testing::TestState& s) {
    encodeCFI(s, CFIExprEncoder<std::uint64_t>(opcodeBytes), list);
    return s.getOffset();
  });
  EXPECT_EQ(r.result, r.bytes.size());
  return {hex(r.bytes), r.relocations};
}

// Encodes as 31 32, so an instruction holding it shows the length 02 before these two bytes.
const Expr lit1lit2 = DwarfExpr<std::uint64_t>(
    {op<std::uint64_t>(OpKind::DW_OP_lit1), op<std::uint64_t>(OpKind::DW_OP_lit2)});

// The two texts differ just where a delta takes two or four bytes; LEB128 numbers and single bytes
// do not depend on the byte order.
struct ByteCase {
  Instruction instruction;
  std::string big;
  std::string little;
};

TEST(CallFrameInstructionBytes, EveryInstructionHasItsBytes) {
  // The rows sit on the limits between forms. A delta up to 63 is packed into the opcode (0x40 +
  // 63 = 7f); 64, 256 and 65536 are the first to need one, two and four bytes. Registers up to 63
  // are packed for offset (0x80 + 63 = bf) and restore (0xc0 + 63 = ff), and larger ones take the
  // extended opcodes 05 and 06. In LEB128, 130 = 2 + 128 becomes 82 01, and -64 is the lowest
  // signed value that fits one byte, 40.
  const std::vector<ByteCase> cases = {
      {DW_CFA_advance_loc{0}, "40", "40"},
      {DW_CFA_advance_loc{63}, "7f", "7f"},
      {DW_CFA_advance_loc{64}, "02 40", "02 40"},
      {DW_CFA_advance_loc{255}, "02 ff", "02 ff"},
      {DW_CFA_advance_loc{256}, "03 01 00", "03 00 01"},
      {DW_CFA_advance_loc{65535}, "03 ff ff", "03 ff ff"},
      {DW_CFA_advance_loc{65536}, "04 00 01 00 00", "04 00 00 01 00"},
      {DW_CFA_advance_loc{0xFFFFFFFF}, "04 ff ff ff ff", "04 ff ff ff ff"},
      {DW_CFA_def_cfa<TestReg>{reg(3), 130}, "0c 03 82 01", "0c 03 82 01"},
      {DW_CFA_def_cfa_sf<TestReg>{reg(3), -2}, "12 03 7e", "12 03 7e"},
      {DW_CFA_def_cfa_register<TestReg>{reg(200)}, "0d c8 01", "0d c8 01"},
      {DW_CFA_def_cfa_offset{5}, "0e 05", "0e 05"},
      {DW_CFA_def_cfa_offset_sf{-4}, "13 7c", "13 7c"},
      {DW_CFA_def_cfa_expression<std::uint64_t>{lit1lit2}, "0f 02 31 32", "0f 02 31 32"},
      {DW_CFA_def_cfa_expression<std::uint64_t>{Expr{}}, "0f 00", "0f 00"},
      {DW_CFA_undefined<TestReg>{reg(9)}, "07 09", "07 09"},
      {DW_CFA_same_value<TestReg>{reg(9)}, "08 09", "08 09"},
      {DW_CFA_offset<TestReg>{reg(0), 0}, "80 00", "80 00"},
      {DW_CFA_offset<TestReg>{reg(63), 8}, "bf 08", "bf 08"},
      {DW_CFA_offset<TestReg>{reg(64), 8}, "05 40 08", "05 40 08"},
      {DW_CFA_offset_extended_sf<TestReg>{reg(4), -3}, "11 04 7d", "11 04 7d"},
      {DW_CFA_val_offset<TestReg>{reg(4), 3}, "14 04 03", "14 04 03"},
      {DW_CFA_val_offset_sf<TestReg>{reg(4), -64}, "15 04 40", "15 04 40"},
      {DW_CFA_register<TestReg>{reg(1), reg(128)}, "09 01 80 01", "09 01 80 01"},
      {DW_CFA_expression<std::uint64_t, TestReg>{reg(2), lit1lit2}, "10 02 02 31 32",
       "10 02 02 31 32"},
      {DW_CFA_val_expression<std::uint64_t, TestReg>{reg(2), Expr{}}, "16 02 00", "16 02 00"},
      {DW_CFA_restore<TestReg>{reg(5)}, "c5", "c5"},
      {DW_CFA_restore<TestReg>{reg(63)}, "ff", "ff"},
      {DW_CFA_restore<TestReg>{reg(200)}, "06 c8 01", "06 c8 01"},
      {DW_CFA_remember_state{}, "0a", "0a"},
      {DW_CFA_restore_state{}, "0b", "0b"},
      {DW_CFA_nop{}, "00", "00"},
      {DW_CFA_offset_extended_sf_inc<TestReg>{reg(2), -1}, "1c 02 7f", "1c 02 7f"},
  };
  for (const auto& c : cases) {
    // The index names the kind of instruction, not the row, so the eight advance rows report the
    // same number and have to be told apart by their bytes.
    EXPECT_EQ(encode({c.instruction}).bytes, c.big) << "index " << c.instruction.index();
    EXPECT_EQ(encode({c.instruction}, Endian::LittleEndian).bytes, c.little)
        << "index " << c.instruction.index();
  }
}

// The address itself is written as zeros and the symbol goes into the relocation. Its offset is 2,
// after the nop and the opcode 01, since it must point at the address and not at the instruction.
TEST(CallFrameInstructionBytes, SetLocWritesAnAddressWithItsRelocation) {
  const RelSymbol f = translator::RelNamedSymbol{common::Symbol("f")};
  const Encoded e = encode({DW_CFA_nop{}, DW_CFA_set_loc<RelSymbol>{f}});
  EXPECT_EQ(e.bytes, "00 01 00 00 00 00");
  ASSERT_EQ(e.relocations.size(), 1u);
  EXPECT_EQ(e.relocations[0], (cfi_testing::TestRelocation{2, f}));
}

// The bytes are 0x40 + 1 = 41, then 0c with register 20 as 14 and offset 2, then 0xc0 + 1 = c1. No
// length and no padding is added, so a caller that needs either has to supply it.
TEST(CallFrameInstructionBytes, ListsAreWrittenInOrderWithNothingAdded) {
  EXPECT_EQ(encode({}).bytes, "");
  EXPECT_EQ(encode({DW_CFA_advance_loc{1}, DW_CFA_def_cfa<TestReg>{reg(20), 2},
                    DW_CFA_restore<TestReg>{reg(1)}})
                .bytes,
            "41 0c 14 02 c1");
}

// A restore of a large register is requested as DW_CFA_restore, which picks the extended opcode
// itself. The delta 0x100000000 is one more than four bytes can hold. The unsigned forms reject a
// negative offset in the ULEB128 writer, so such offsets need the _sf instructions.
TEST(CallFrameInstructionBytes, InstructionsWithoutEncodingAreInternalErrors) {
  EXPECT_EQ(internalErrorOf([] { encode({DW_CFA_restore_extended<TestReg>{reg(70)}}); }),
            "DW_CFA_restore_extended has no encoding: a restore is written as DW_CFA_restore");
  EXPECT_EQ(internalErrorOf([] { encode({DW_CFA_advance_loc{0x100000000}}); }),
            "DW_CFA_advance_loc: no encoding for the delta 4294967296");
  EXPECT_EQ(internalErrorOf([] { encode({DW_CFA_advance_loc{-1}}); }),
            "DW_CFA_advance_loc: negative delta -1");
  EXPECT_EQ(internalErrorOf([] {
              encode({DW_CFA_def_cfa<TestReg>{reg(1), -1}});
            }),
            "encodeULEB128 with: -1");
  EXPECT_EQ(internalErrorOf([] {
              encode({DW_CFA_offset<TestReg>{reg(1), -8}});
            }),
            "encodeULEB128 with: -8");
}

// The result is compared as an instruction, which keeps the rule conversion apart from the byte
// encoding.
TEST(CallFrameInstructionBytes, StandardRulesBecomeTheirInstructions) {
  const TestReg r = reg(6);
  const std::vector<std::pair<Rule, Instruction>> cases = {
      {RR_Undefined{}, DW_CFA_undefined<TestReg>{r}},
      {RR_SameValue{}, DW_CFA_same_value<TestReg>{r}},
      {RR_Offset{4}, DW_CFA_offset<TestReg>{r, 4}},
      {RR_ValOffset{-4}, DW_CFA_val_offset<TestReg>{r, -4}},
      {RR_Register<TestReg>{reg(7)}, DW_CFA_register<TestReg>{r, reg(7)}},
      {RR_Expr<Expr>{lit1lit2}, DW_CFA_expression<std::uint64_t, TestReg>{r, lit1lit2}},
      {RR_ValExpr<Expr>{lit1lit2}, DW_CFA_val_expression<std::uint64_t, TestReg>{r, lit1lit2}},
  };
  for (const auto& [rule, instruction] : cases)
    EXPECT_EQ(baseEncodeRegister<RelSymbol>(std::pair{r, rule}), instruction) << ruleName(rule);
  // Joins both steps: register 5 is packed as 0x80 + 5 = 85, followed by the offset 4.
  EXPECT_EQ(encode({baseEncodeRegister<RelSymbol>(std::pair{reg(5), Rule{RR_Offset{4}}})}).bytes,
            "85 04");
}

// These rules are refused because baseEncodeRegister receives just a register and a rule, without
// the frame that holds save slots and the place of the return address. writeCFI resolves the first
// three against a frame; RR_OffsetInc is an error there too.
TEST(CallFrameInstructionBytes, FrameLayoutRulesHaveNoStandardInstruction) {
  for (const Rule& rule : {Rule{RR_SavedRegisters{}}, Rule{RR_SavedReturn{2}},
                           Rule{RR_SavedReturnInc{}}, Rule{RR_OffsetInc{1}}})
    EXPECT_EQ(internalErrorOf([&] {
                baseEncodeRegister<RelSymbol>(std::pair{reg(3), rule});
              }),
              "baseEncodeRegister: no call-frame instruction for the rule " +
                  std::string(ruleName(rule)) + " of register 3");
}

} // namespace
} // namespace vornale::file::dwarf
