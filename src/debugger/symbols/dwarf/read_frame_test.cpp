/*
 * Checks the .debug_frame reader on hand-written sections and on one that writeFrameInfo produced.
 * The hand-written bytes go through bytesOf and mostly through readLE, which fixes the byte order,
 * the register numbering and a conversion that keeps the address numbers. The expected tables and
 * messages therefore follow directly from the hex digits. The last test patches symbol values into
 * the writer's output before reading it back.
 */
#include "debugger/symbols/dwarf/read.hpp"

#include "file/dwarf/cfi_test_types.hpp"
#include "file/dwarf/frame_info.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace {

using cfi_testing::reg;
using cfi_testing::TestReg;
using debugger::FullAddress;
using debugger::MemoryKind;
using test_bytes::unhex;
using translator::clang::Endian;
using Read = std::vector<DW_CFA<CfiEntryRef, TestReg, FullAddress>>;
using Cie = CIE<CfiEntryRef, TestReg, FullAddress>;
using Fde = FDE<CfiEntryRef, TestReg, FullAddress>;
using Cies = CfiLookup<TestReg>::Table::CIEs;

// A code address without a bank whose number is the one in the section, so expected keys can be
// read off the bytes.
FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, MemoryKind::Code, {}};
}

// Sets the byte order only; the other settings keep their value-initialized state, and a test that
// needs more sets it on the copy it gets.
translator::assembler::AsConfig<TestReg> configOf(Endian endian) {
  translator::assembler::AsConfig<TestReg> config{};
  config.endian = endian;
  return config;
}

// Hex digits with blanks anywhere, as the entries' fields are grouped.
std::string bytesOf(std::string text) {
  // Drops the blanks that group the fields and puts one between each pair of digits, the form in
  // which unhex gets its input. The pairs are cut from the front, so an odd digit would shift the
  // meaning of the digits after it.
  std::erase(text, ' ');
  std::string spaced;
  for (std::size_t i = 0; i < text.size(); i += 2)
    spaced += (i == 0 ? "" : " ") + text.substr(i, 2);
  return unhex(spaced);
}

std::expected<CfiLookup<TestReg>, std::string> readLE(const std::string& hexBytes) {
  return readDebugFrame<TestReg>(registerOfOrdinal<TestReg>, configOf(Endian::LittleEndian), code,
                                 bytesOf(hexBytes));
}

// Length 12, the CIE mark, version 4, no augmentation, address size 4, segment size 0, code factor
// 1, data factor -4, return register 0 and one DW_CFA_nop. The factor is a signed LEB128: 7c is
// 124 with the sign bit 40 set, and 124 - 128 is -4. With its length field the entry takes 16
// bytes, so an entry behind it starts at offset 16.
const std::string cieAt0 = "0c000000 ffffffff 04 00 04 00 01 7c 00 00";

TEST(DebugFrameReader, ReadsACommonInformationEntry) {
  const auto r = readLE(cieAt0);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->table().cies(), (Cies{{0, Cie{1, -4, reg(0), Read{DW_CFA_nop{}}}}}));
  EXPECT_TRUE(r->table().fdes().empty());

  // In 01 the sign bit of the LEB128 byte is clear, so the factor stays positive.
  const auto one = readLE("0c000000 ffffffff 04 00 04 00 01 01 00 00");
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->table().cies().at(0).dataFactor, 1);
}

// The first three cases have one wrong field each. The later ones have several, and the message
// must name the earliest in the section.
TEST(DebugFrameReader, TheCieChecksComeInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0c000000 ffffffff 03 00 04 00 01 7c 00 00", "unexpected version of CIE: 3"},
      {"0c000000 ffffffff 04 00 02 00 01 7c 00 00", "CIE with unexpected address size: 2"},
      {"0c000000 ffffffff 04 00 04 01 01 7c 00 00", "CIE with unexpected segment size: 1"},
      {"0c000000 ffffffff 03 00 02 01 01 7c 00 00", "unexpected version of CIE: 3"},
      {"0c000000 ffffffff 04 00 02 01 01 7c 00 00", "CIE with unexpected address size: 2"},
      // The version goes before the augmentation.
      {"0c000000 ffffffff 05 7a 52 00 01 7c 00 00", "unexpected version of CIE: 5"},
  };
  for (const auto& [bytes, message] : cases) {
    const auto r = readLE(bytes);
    ASSERT_FALSE(r) << bytes;
    EXPECT_EQ(r.error(), message) << bytes;
  }
}

TEST(DebugFrameReader, AnAugmentedCieIsSkippedAndTheDefaultEntered) {
  const Cie defaultCie{1, 1, {}, {}};
  // "zR", then fields that would fail a parse (address size 2).
  const auto r = readLE("0c000000 ffffffff 04 7a 52 00 02 00 01 7c " + cieAt0);
  ASSERT_TRUE(r) << r.error();
  // The second CIE at 16 is read in full, which shows that the skip ended exactly at the end of
  // the first.
  EXPECT_EQ(r->table().cies(),
            (Cies{{0, defaultCie}, {16, Cie{1, -4, reg(0), Read{DW_CFA_nop{}}}}}));

  // A length below the 6 bytes read up to the augmentation is refused.
  EXPECT_EQ(readLE("05000000 ffffffff 04 7a " + cieAt0).error(),
            "the entry at offset 0 of .debug_frame declares 5 bytes, fewer than its header's 6");

  // The length is 32, but only 8 bytes follow the length field, so 24 are missing.
  EXPECT_EQ(readLE("20000000 ffffffff 04 7a 52 00").error(),
            "the entry at offset 0 of .debug_frame runs 24 bytes past the end of the section");
}

TEST(DebugFrameReader, ReadsFrameDescriptionEntries) {
  // Length 16, CIE pointer 0, start 0x100 and range 0x20, so the end is 0x120. The byte 44 is an
  // advance with its delta 4 in the low six bits, and three DW_CFA_nop fill the entry.
  const auto r = readLE("10000000 00000000 00010000 20000000 44 000000");
  ASSERT_TRUE(r) << r.error();
  const Read advance = {DW_CFA_advance_loc{4}, DW_CFA_nop{}, DW_CFA_nop{}, DW_CFA_nop{}};
  EXPECT_EQ(r->table().fdes(), (CfiLookup<TestReg>::Table::FDEs{
                                   {code(0x100), Fde{0, code(0x100), code(0x120), advance}}}));
  EXPECT_TRUE(r->table().cies().empty());

  // A CIE behind an entry of length 20 is filed at 24; the FDE's pointer
  // names no CIE and is kept as read.
  const auto behind = readLE("14000000 99000000 00020000 08000000 0000000000000000 " + cieAt0);
  ASSERT_TRUE(behind) << behind.error();
  EXPECT_EQ(behind->table().cies().begin()->first, 24u);
  EXPECT_EQ(behind->table().fdes().at(code(0x200)).ciePointer, 0x99u);

  // The start is 0xFFFFFFF0 and the range 0x20. The sum is made in 64 bits, so the end passes the
  // 4-byte limit instead of wrapping to 0x10.
  const auto wide = readLE("0c000000 00000000 f0ffffff 20000000");
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide->table().fdes().at(code(0xFFFFFFF0)).endAddress, code(0x100000010));

  // Both entries start at 0x100, with ranges 4 and 8. The table has one FDE for each start
  // address, and the end 0x108 shows that the later one stays.
  const auto twice = readLE("0c000000 00000000 00010000 04000000 "
                            "10000000 00000000 00010000 08000000 41 000000");
  ASSERT_TRUE(twice) << twice.error();
  ASSERT_EQ(twice->table().fdes().size(), 1u);
  EXPECT_EQ(twice->table().fdes().at(code(0x100)).endAddress, code(0x108));
}

TEST(DebugFrameReader, AddressesGoThroughTheConversion) {
  // Doubling the number tells apart two ways of making the end address. The start 0x100 becomes
  // 0x200, and the range 0x10 added afterwards, unconverted, gives 0x210; converting the sum
  // instead would give 0x220. The kind and the bank show that the whole converted address is kept,
  // not just its number.
  const auto inData = [](std::uint64_t n) {
    return FullAddress{debugger::Address{n * 2}, MemoryKind::Data, debugger::Bank{1}};
  };
  const auto r =
      readDebugFrame<TestReg>(registerOfOrdinal<TestReg>, configOf(Endian::BigEndian), inData,
                              bytesOf("00000014 00000000 00000100 00000010 01 00000180 000000"));
  ASSERT_TRUE(r) << r.error();
  const Fde& f = r->table().fdes().at(inData(0x100));
  EXPECT_EQ(f.endAddress,
            (FullAddress{debugger::Address{0x210}, MemoryKind::Data, debugger::Bank{1}}));
  // The operand of a set_loc is an address too, so it passes through the same conversion as the
  // start.
  EXPECT_EQ(f.instructions.instructions, (Read{DW_CFA_set_loc<FullAddress>{inData(0x180)},
                                               DW_CFA_nop{}, DW_CFA_nop{}, DW_CFA_nop{}}));
}

TEST(DebugFrameReader, AReturnAddressRegisterThatNamesNoRegisterIsLeftAbsent) {
  // The bytes ac 02 are an unsigned LEB128: 0x2c + 2 * 128 = 300. They end the 12 bytes of the
  // entry, so the instruction list is empty, without even padding.
  const auto r = readLE("0c000000 ffffffff 04 00 04 00 01 7c ac02");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->table().cies().at(0), (Cie{1, -4, std::nullopt, {}}));
  // The same number as the operand of an instruction, here 07 for DW_CFA_undefined, fails the read
  // instead of being left out.
  EXPECT_EQ(readLE("0e000000 ffffffff 04 00 04 00 01 7c 00 07ac02").error(),
            "DWARF register number 300 names no register");
}

TEST(DebugFrameReader, CutAndMalformedEntriesFail) {
  // A first word of 0 is a length of 0, and a second word of 0 makes the entry an FDE. Its three
  // header words are read before the length is held against them, so 8 zero bytes run out of input
  // while 16 reach the complaint about the length. The length 0x34 is 52, but 12 header bytes and
  // 30 more are there, so 10 are missing. In the two last cases 2e is the only instruction byte,
  // in an FDE and in a CIE behind a good one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // An FDE that ends before its initial location.
      {"0000000000000000", "not enough bytes at offset 8 of .debug_frame"},
      {"00000000000000000000000000000000",
       "the entry at offset 0 of .debug_frame declares 0 bytes, fewer than its header's 12"},
      {cieAt0 + " 000000", "not enough bytes at offset 16 of .debug_frame"},
      {"ffffffff ffffffff 04 00 04 00 01 7c 00",
       "the entry at offset 0 of .debug_frame is 64-bit DWARF, which is not supported"},
      {cieAt0 + " ffffffff ffffffff 04 00 04 00 01 7c 00",
       "the entry at offset 16 of .debug_frame is 64-bit DWARF, which is not supported"},
      // The instruction runs past its entry though the section goes on.
      {"0c000000 ffffffff 04 00 04 00 01 7c 00 0c " + cieAt0,
       "not enough bytes at offset 16 of .debug_frame"},
      {"34000000 00000000 00010000 20000000 " + std::string(60, '0'),
       "the entry at offset 0 of .debug_frame runs 10 bytes past the end of the section"},
      {"0d000000 00000000 00010000 20000000 2e", "unknown CFA tag: 46"},
      {cieAt0 + " 0c000000 ffffffff 04 00 04 00 01 7c 00 2e", "unknown CFA tag: 46"},
  };
  for (const auto& [bytes, message] : cases) {
    const auto r = readLE(bytes);
    ASSERT_FALSE(r) << bytes;
    EXPECT_EQ(r.error(), message) << bytes;
  }
  // An empty section is a valid one: the walk makes no pass, and the result equals the default
  // lookup.
  EXPECT_EQ(readLE("")->table(), CfiLookup<TestReg>::Table{});
  // What a program without .debug_frame gets.
  EXPECT_EQ(CfiLookup<TestReg>().table(), CfiLookup<TestReg>::Table{});
}

// Every instruction kind that the writer encodes, over the writer's or the
// reader's reference and address types.
template <typename Ref, typename A> std::vector<DW_CFA<Ref, TestReg, A>> everyKind(A location) {
  // One expression serves the three kinds of instruction that carry one, so the same operands are
  // read back in each place.
  const XDwarfExpr<Ref> e =
      DwarfExpr<Ref>({op<Ref>(OpKind::DW_OP_breg1, OpInt{-2}), op<Ref>(OpKind::DW_OP_deref)});
  // The repeated kinds differ in the size of their operands. An advance of 1 fits the six bits
  // beside the opcode, 200 needs a byte of its own, and 70000 is more than two bytes hold.
  // Registers 5 and 13 fit those six bits as well, while 70 and 130 do not. The reader must give
  // back the same instruction type whichever encoding was used.
  return {DW_CFA_set_loc<A>{location},
          DW_CFA_advance_loc{1},
          DW_CFA_advance_loc{200},
          DW_CFA_advance_loc{70000},
          DW_CFA_def_cfa<TestReg>{reg(1), 300},
          DW_CFA_def_cfa_sf<TestReg>{reg(2), -8},
          DW_CFA_def_cfa_register<TestReg>{reg(100)},
          DW_CFA_def_cfa_offset{16},
          DW_CFA_def_cfa_offset_sf{-16},
          DW_CFA_def_cfa_expression<Ref>{e},
          DW_CFA_undefined<TestReg>{reg(3)},
          DW_CFA_same_value<TestReg>{reg(4)},
          DW_CFA_offset<TestReg>{reg(5), 2},
          DW_CFA_offset<TestReg>{reg(70), 2},
          DW_CFA_offset_extended_sf<TestReg>{reg(6), -3},
          DW_CFA_val_offset<TestReg>{reg(7), 4},
          DW_CFA_val_offset_sf<TestReg>{reg(8), -5},
          DW_CFA_register<TestReg>{reg(9), reg(10)},
          DW_CFA_expression<Ref, TestReg>{reg(11), e},
          DW_CFA_val_expression<Ref, TestReg>{reg(12), e},
          DW_CFA_restore<TestReg>{reg(13)},
          DW_CFA_restore<TestReg>{reg(130)},
          DW_CFA_remember_state{},
          DW_CFA_restore_state{},
          DW_CFA_nop{},
          DW_CFA_offset_extended_sf_inc<TestReg>{reg(14), -1}};
}

// The instructions up to the entry's padding, which must be DW_CFA_nop only.
Read withoutPadding(Read list, std::size_t length) {
  // A failed EXPECT does not leave the function, so the lines below must cope with a list that is
  // too short.
  EXPECT_GE(list.size(), length);
  // Fewer than four padding instructions are accepted, as many as it takes to fill up to a
  // multiple of 4 bytes.
  EXPECT_LT(list.size(), length + 4);
  for (std::size_t i = length; i < list.size(); ++i)
    EXPECT_EQ(list[i], (Read::value_type{DW_CFA_nop{}}));
  // The minimum keeps a short list at its size. Resizing it to the full length would add default
  // instructions and blur the comparison that follows.
  list.resize(std::min(list.size(), length));
  return list;
}

// Writes two frame entries, fills in the addresses a linker would supply, and reads the bytes back
// to the same instructions. Entry f carries the list of all kinds from everyKind, and g a short
// list, so the FDE behind a long one is checked too.
TEST(DebugFrameReader, TheWritersSectionReadsBack) {
  using translator::RelNamedSymbol;
  using translator::RelSymbol;
  const auto symbol = [](const char* name) {
    return RelSymbol{RelNamedSymbol{common::Symbol(name)}};
  };
  // f and g are the start addresses, and f_loc and g_loc the operands of the set_loc instructions.
  // All four values differ, so a relocation applied to the wrong field shows up as a wrong
  // address.
  const std::vector<std::pair<RelSymbol, std::uint32_t>> values = {{symbol("f"), 0x100},
                                                                   {symbol("g"), 0x200},
                                                                   {symbol("f_loc"), 0x104},
                                                                   {symbol("g_loc"), 0x208}};
  const std::vector<CFIWriterEntry<std::uint64_t, TestReg>> entries = {
      {symbol("f"), 0x40, {everyKind<std::uint64_t, RelSymbol>(symbol("f_loc"))}},
      {symbol("g"), 0x30, {{DW_CFA_set_loc<RelSymbol>{symbol("g_loc")}, DW_CFA_advance_loc{3}}}}};
  // These become the first instructions of the CIE, which the test expects back in the order given
  // here: same value, offset, undefined.
  const InitialRegisterCFI<TestReg, std::uint64_t> initial = {
      {reg(9), RR_SameValue{}}, {reg(2), RR_Offset{3}}, {reg(4), RR_Undefined{}}};
  translator::assembler::AsConfig<TestReg> config = configOf(Endian::LittleEndian);
  // The writer takes the return-address register from the configuration, and the CIE read back
  // must name it.
  config.dwarfConfig.dwReturnAddressRegister = reg(9);
  const auto written =
      writeFrameInfo(entries, initial, config, cfi_testing::runner(Endian::LittleEndian, 4),
                     cfi_testing::TestRecord{});
  // The linker's work: the relocated fields get their symbols' values; the
  // CIE pointers stay 0, the CIE's offset.
  std::string bytes = written.bytes;
  // Each relocated field gets 4 bytes, the lowest first, to match the little-endian configuration:
  // 0x104 is stored as 04 01 00 00.
  for (const auto& relocation : written.relocations)
    for (const auto& [target, value] : values)
      if (relocation.target == target)
        for (std::uint64_t i = 0; i < 4; ++i)
          bytes[relocation.offset + i] = static_cast<char>(value >> (8 * i));

  const auto r = readDebugFrame<TestReg>(registerOfOrdinal<TestReg>, config, code, bytes);
  ASSERT_TRUE(r) << r.error();
  const auto& cie = r->table().cies().at(0);
  EXPECT_EQ(cie.returnAddressRegister, reg(9));
  // Only the three instructions given to the writer count; what comes after them must be padding.
  EXPECT_EQ(withoutPadding(cie.initialInstructions.instructions, 3),
            (Read{DW_CFA_same_value<TestReg>{reg(9)}, DW_CFA_offset<TestReg>{reg(2), 3},
                  DW_CFA_undefined<TestReg>{reg(4)}}));
  ASSERT_EQ(r->table().fdes().size(), 2u);
  const Fde& f = r->table().fdes().at(code(0x100));
  // The start 0x100 plus the length 0x40 given for f.
  EXPECT_EQ(f.endAddress, code(0x140));
  EXPECT_EQ(f.ciePointer, 0u);
  // The same list built with the reader's types: the set_loc operand is now the address 0x104
  // where the writer had the symbol f_loc.
  const Read fExpected = everyKind<CfiEntryRef, FullAddress>(code(0x104));
  EXPECT_EQ(withoutPadding(f.instructions.instructions, fExpected.size()), fExpected);
  const Fde& g = r->table().fdes().at(code(0x200));
  // The start 0x200 plus the length 0x30. Finding this entry at all shows that the long one before
  // it ended where its length says.
  EXPECT_EQ(g.endAddress, code(0x230));
  EXPECT_EQ(withoutPadding(g.instructions.instructions, 2),
            (Read{DW_CFA_set_loc<FullAddress>{code(0x208)}, DW_CFA_advance_loc{3}}));
}

} // namespace
} // namespace vornale::file::dwarf
