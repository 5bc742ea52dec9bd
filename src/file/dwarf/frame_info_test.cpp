/*
 * Checks the bytes, relocations and section record that writeFrameInfo produces, with gtest. All
 * tests but the first go through frameInfo, which adds a small config, a section runner and a
 * starting record to the entries and initial rules under test. Bytes are compared as spaced hex
 * text, so a changed field, length or padding byte shows up at its place. Rejected input is
 * checked by the message that internalErrorOf hands back.
 */
#include "file/dwarf/frame_info.hpp"

#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/test_hex.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace frame_info_test {
namespace {

using cfi_testing::internalErrorOf;
using cfi_testing::reg;
using cfi_testing::runner;
using cfi_testing::TestRecord;
using cfi_testing::TestReg;
using cfi_testing::TestRelocation;
using test_bytes::hex;
using translator::RelDebugSection;
using translator::RelNamedSymbol;
using translator::RelSymbol;
using translator::clang::Endian;
using Expr = XDwarfExpr<std::uint64_t>;
using Rule = RegisterRule<TestReg, Expr>;
using Entry = CFIWriterEntry<std::uint64_t, TestReg>;
using List = CFA<std::uint64_t, TestReg, RelSymbol>;

// Sets just the return address column. writeFrameInfo takes the byte order and address size from
// the runner, so these tests vary them there and not in the config.
translator::assembler::AsConfig<TestReg> configWithReturnAddress(int n) {
  translator::assembler::AsConfig<TestReg> config{};
  config.dwarfConfig.dwReturnAddressRegister = reg(n);
  return config;
}

// The target of every CIE pointer: the section has a single common information entry and it lies
// at offset 0.
const RelSymbol frameSection = RelDebugSection{".debug_frame", 0};
RelSymbol symbol(const char* name) { return RelNamedSymbol{common::Symbol(name)}; }

// The starting record already holds a symbol and a line program offset, so a test can tell whether
// the writer extends the record it is given or replaces it.
auto frameInfo(std::uint64_t addressSize, const std::vector<Entry>& entries,
               const InitialRegisterCFI<TestReg, std::uint64_t>& initial = {},
               int returnAddress = 9, Endian endian = Endian::BigEndian) {
  return writeFrameInfo(entries, initial, configWithReturnAddress(returnAddress),
                        runner(endian, addressSize), TestRecord{{symbol("x")}, {7}});
}

// Here the config comes from a target's record, whose return address column appears as the 09 near
// the end. The fields take 15 bytes and one nop pads them to 16; the length reads 12 because it
// leaves out its own four bytes.
TEST(DebugFrameSection, TheAssemblersSectionIsALoneCommonInformationEntry) {
  using translator::target::nut::Reg;
  const auto config = translator::assembler::testing::configFor(
      translator::assembler::testing::nutRecord(translator::target::nut::CPU::Nut));
  const auto r = writeFrameInfo(std::vector<CFIWriterEntry<std::uint64_t, Reg>>{},
                                InitialRegisterCFI<Reg, std::uint64_t>{}, config,
                                runner(config.endian, 4), TestRecord{});
  EXPECT_EQ(hex(r.bytes), "00 00 00 0c ff ff ff ff 04 00 04 00 01 01 09 00");
  EXPECT_TRUE(r.relocations.empty());
  EXPECT_EQ(r.finisher("abc"), "abc");
}

TEST(DebugFrameSection, TheEntryIsPaddedToTheAddressSize) {
  struct Case {
    std::uint64_t addressSize;
    int returnAddress;
    std::string bytes;
  };
  // The fields take 15 bytes when the return address column fits one LEB128 byte, so sizes 2, 4
  // and 8 add one nop and size 1 adds none (length 0x0b). Column 200 needs two bytes, c8 01, which
  // fills 16 exactly and leaves nothing to pad.
  const std::vector<Case> cases = {
      {4, 9, "00 00 00 0c ff ff ff ff 04 00 04 00 01 01 09 00"},
      {2, 9, "00 00 00 0c ff ff ff ff 04 00 02 00 01 01 09 00"},
      {1, 9, "00 00 00 0b ff ff ff ff 04 00 01 00 01 01 09"},
      {4, 200, "00 00 00 0c ff ff ff ff 04 00 04 00 01 01 c8 01"},
      {2, 200, "00 00 00 0c ff ff ff ff 04 00 02 00 01 01 c8 01"},
      {8, 200, "00 00 00 0c ff ff ff ff 04 00 08 00 01 01 c8 01"},
      {8, 1, "00 00 00 0c ff ff ff ff 04 00 08 00 01 01 01 00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(frameInfo(c.addressSize, {}, {}, c.returnAddress).bytes), c.bytes)
        << c.addressSize << " " << c.returnAddress;
}

// The rules keep their list order: 08 09 is same-value for register 9, and 82 03 packs register 2
// into the opcode byte with offset 3 behind it. That makes 19 bytes, padded to 20, hence the
// length 0x10.
TEST(DebugFrameSection, InitialRulesBecomeTheEntrysInitialInstructions) {
  const auto r = frameInfo(4, {}, {{reg(9), Rule{RR_SameValue{}}}, {reg(2), Rule{RR_Offset{3}}}});
  EXPECT_EQ(hex(r.bytes), "00 00 00 10 ff ff ff ff 04 00 04 00 01 01 09 08 09 82 03 00");
}

// The first description entry starts at 16, behind the common entry, so its CIE pointer is at 20
// and its function address at 24. The one-byte advance 43 is padded by three nops to offset 36,
// which puts the second entry's address fields at 40 and 44. These fields hold zeros in the bytes;
// their targets appear only in the relocations.
TEST(DebugFrameSection, FrameDescriptionEntriesFollowWithTheirRelocations) {
  const List instructions{{DW_CFA_advance_loc{3}}};
  const auto r = frameInfo(4, {Entry{symbol("f"), 10, instructions}, Entry{symbol("g"), 300, {}}});
  EXPECT_EQ(hex(r.bytes), "00 00 00 0c ff ff ff ff 04 00 04 00 01 01 09 00 "
                          "00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 0a 43 00 00 00 "
                          "00 00 00 0c 00 00 00 00 00 00 00 00 00 00 01 2c");
  EXPECT_EQ(r.relocations,
            (std::vector<TestRelocation>{
                {20, frameSection}, {24, symbol("f")}, {40, frameSection}, {44, symbol("g")}}));
  // One symbol is appended per address field, in writing order and without merging repeats, so the
  // section symbol appears once for each function.
  EXPECT_EQ(
      r.sectionRecord._extSymTab,
      (std::vector<RelSymbol>{symbol("x"), frameSection, symbol("f"), frameSection, symbol("g")}));
  EXPECT_EQ(r.sectionRecord._lineProgramOffsets, std::vector<std::uint64_t>{7});
}

// With two-byte addresses the CIE pointer and the start shrink to two bytes, at 20 and 22, while
// the range 05 00 00 00 stays a full word. The entry ends at 28, already even, so no padding
// follows.
TEST(DebugFrameSection, NarrowAddressesKeepAFourByteRange) {
  const auto r = frameInfo(2, {Entry{symbol("f"), 5, {}}}, {}, 9, Endian::LittleEndian);
  EXPECT_EQ(hex(r.bytes), "0c 00 00 00 ff ff ff ff 04 00 02 00 01 01 09 00 "
                          "08 00 00 00 00 00 00 00 05 00 00 00");
  EXPECT_EQ(r.relocations, (std::vector<TestRelocation>{{20, frameSection}, {22, symbol("f")}}));
}

// The expression becomes 71 7e 06 (breg1 with -2, then deref), written behind the opcode 0f and
// its byte count 03. Address size 1 rules out padding, so the last byte shown belongs to the
// expression.
TEST(DebugFrameSection, ExpressionsAreEncodedInTheirOwnRuns) {
  const Expr e = DwarfExpr<std::uint64_t>(
      {op<std::uint64_t>(OpKind::DW_OP_breg1, OpInt{-2}), op<std::uint64_t>(OpKind::DW_OP_deref)});
  const auto r =
      frameInfo(1, {Entry{symbol("f"), 1, {{DW_CFA_def_cfa_expression<std::uint64_t>{e}}}}});
  EXPECT_EQ(hex(r.bytes), "00 00 00 0b ff ff ff ff 04 00 01 00 01 01 09 "
                          "00 00 00 0b 00 00 00 00 00 01 0f 03 71 7e 06");
}

// An unencodable expression, an initial rule without an instruction and a length outside the range
// each end in an internal error. The last case is the largest accepted length, for which
// internalErrorOf reports that nothing failed.
TEST(DebugFrameSection, FailuresProduceNoSection) {
  const Expr call =
      DwarfExpr<std::uint64_t>({op<std::uint64_t>(OpKind::DW_OP_call4, OpRef<std::uint64_t>{12})});
  EXPECT_EQ(
      internalErrorOf([&] {
        frameInfo(4, {Entry{symbol("f"), 1, {{DW_CFA_def_cfa_expression<std::uint64_t>{call}}}}});
      }),
      "DIE offset lookup in contexts not possible for cfi");
  EXPECT_EQ(internalErrorOf([] {
              frameInfo(4, {}, {{reg(1), Rule{RR_SavedRegisters{}}}});
            }),
            "baseEncodeRegister: no call-frame instruction for the rule RR_SavedRegisters of "
            "register 1");
  EXPECT_EQ(internalErrorOf([] {
              frameInfo(4, {Entry{symbol("f"), 0x100000000, {}}});
            }),
            ".debug_frame: the code length 4294967296 does not fit the 32-bit address range");
  EXPECT_EQ(internalErrorOf([] {
              frameInfo(4, {Entry{symbol("f"), -1, {}}});
            }),
            ".debug_frame: the code length -1 does not fit the 32-bit address range");
  EXPECT_EQ(internalErrorOf([] {
              frameInfo(4, {Entry{symbol("f"), 0xFFFFFFFF, {}}});
            }),
            "no failure");
}

} // namespace
} // namespace frame_info_test
} // namespace vornale::file::dwarf
