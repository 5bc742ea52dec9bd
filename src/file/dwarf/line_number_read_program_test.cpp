/*
 * Feeds hex-written line programs to readLineProgram and compares the instructions, or the failure
 * text, with expected values. Parameters start from one default set, which the helpers copy and
 * adjust for byte order, address size, opcode_base or line_range; decode then runs the reader and
 * turns a read failure into the error of a std::expected. Tables cover valid and damaged input,
 * and a last test tries every pair of bytes to show that decoding ends in a program or a failure
 * and never yields the fragment marker.
 */
#include "common/shared_variant_printing.hpp"
#include "file/dwarf/line_number_read.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::file::dwarf {
namespace line_number_read_program_test {
namespace {

using common::ByteReader;
using debugger::FullAddress;
using debugger::MemoryKind;
using test_bytes::unhex;
using translator::IAttr;
using translator::clang::Endian;
using Instr = LineInstr<FullAddress>;
using Program = std::vector<Instr>;

FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, MemoryKind::Code, {}};
}

// opcode_base 13 with DWARF 5's operand counts, line_base -5, line_range 14,
// and the given byte order and address size.
LineProgramParameters parameters(Endian endian = Endian::LittleEndian,
                                 std::uint64_t addressSize = 2) {
  // Entry i of standardOpcodeLengths belongs to opcode i + 1, so opcode_base 13 needs 12 entries.
  // The decoder consults them just for opcodes it does not know, here none.
  return LineProgramParameters{.opcodeBase = 13,
                               .lineBase = -5,
                               .lineRange = 14,
                               .standardOpcodeLengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1},
                               .readers =
                                   selectLineReaders(endian, common::StorageSize{addressSize}),
                               .makeAddress = code};
}

// The parameters are taken by value, so a change made for one case cannot leak into another.
LineProgramParameters with(const std::function<void(LineProgramParameters&)>& change,
                           LineProgramParameters p = parameters()) {
  change(p);
  return p;
}

LineProgramParameters opcodeBase(std::uint8_t base) {
  // The operand counts stay as they are. The decoder compares with opcode_base first, so a base of
  // 10 makes 10 to 12 special, and a base of 0 makes even byte 0 special instead of extended.
  return with([&](auto& p) { p.opcodeBase = base; });
}

// opcode_base 14: standard opcode 13 has the given operand count.
LineProgramParameters withOpcode13(std::uint8_t operands) {
  return with([&](auto& p) {
    // The base and the counts must grow together: opcode 13 looks up entry 12, and without that
    // entry the decoder raises an internal error.
    p.opcodeBase = 14;
    p.standardOpcodeLengths.push_back(operands);
  });
}

std::expected<Program, std::string> decode(std::string_view bytes, const LineProgramParameters& p) {
  return common::runByteReader(bytes, [&](ByteReader& in) { return readLineProgram(in, p); });
}

// The marker has no encoding in a program; the state machine treats it as an internal error, so
// the decoder must not produce it.
bool holdsFragmentStart(const Program& program) {
  for (const Instr& instr : program)
    if (std::holds_alternative<StartProgramFragment>(instr))
      return true;
  return false;
}

// The split is passed in rather than computed, which keeps the expectations independent of the
// decoder. For 0x21 under the defaults, 33 - 13 = 20, so the line advance is -5 + 20 % 14 = 1 and
// the operation advance 20 / 14 = 1.
Instr special(std::uint8_t opcode, std::int64_t line, std::uint64_t advance) {
  return Special{SpecialOpcode{opcode, line, advance}};
}

Instr setAddress(std::uint64_t n) { return SetAddress<FullAddress>{code(n)}; }

// Extended lengths count from the sub-opcode. In "00 03 01 05 05 01" the length 3 covers
// EndSequence and two bytes of padding, so the final 01 is a Copy. Ten length bytes "ff ... 01"
// decode to -1; less the one byte used that is -2, so nothing is skipped and the Copy after 90 is
// still read.
TEST(ReadLineProgram, DecodesOpcodesIntoTheirInstructions) {
  // Nine 80 bytes followed by 01 set bit 63 alone, which read as a signed file number is this
  // value.
  const std::int64_t minInt64 = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::string bytes;
    LineProgramParameters params;
    Program program;
  } cases[] = {
      {"00 03 02 00 01 00 02 85 03 01 21 02 02 00 01 01",
       parameters(),
       {setAddress(0x100), SetIAttr{IAttr::IA_Data1}, Copy{}, special(0x21, 1, 1), AdvancePC{2},
        EndSequence{}}},
      {"", parameters(), {}},
      {"06 07 08 0a 0b",
       parameters(),
       {NegateStmt{}, SetBasicBlock{}, ConstAddPC{}, SetPrologueEnd{}, SetEpilogueBegin{}}},
      {"05 07 0c 03 00 02 04 09", parameters(), {SetColumn{7}, SetIsa{3}, SetDiscriminator{9}}},
      // LEB128 operands keep their low 64 bits; signed fields read them in
      // two's complement.
      {"02 85 80 80 80 80 80 80 80 80 02", parameters(), {AdvancePC{5}}},
      {"03 7f 03 80 7f", parameters(), {AdvanceLine{-1}, AdvanceLine{-128}}},
      {"04 80 80 80 80 80 80 80 80 80 01", parameters(), {SetFile{FileNo{minInt64}}}},
      {"05 ff ff ff ff ff ff ff ff ff 01", parameters(), {SetColumn{-1}}},
      {"09 34 12", parameters(), {FixedAdvancePC{0x1234}}},
      {"09 34 12", parameters(Endian::BigEndian), {FixedAdvancePC{0x3412}}},
      {"00 04 02 01 02 03", parameters(Endian::LittleEndian, 3), {setAddress(0x030201)}},
      {"00 04 02 01 02 03", parameters(Endian::BigEndian, 3), {setAddress(0x010203)}},
      {"00 05 02 ff ff ff ff", parameters(Endian::BigEndian, 4), {setAddress(0xffffffff)}},
      {"00 06 03 61 00 01 02 03", parameters(), {DefineFile{FileEntry{"a", PathIndex{1}, 2, 3}}}},
      {"00 02 85 00 00 02 85 08",
       parameters(),
       {SetIAttr{IAttr::IA_Empty}, SetIAttr{IAttr::IA_Char}}},
      // Special opcodes.
      {"0d", parameters(), {special(13, -5, 0)}},
      {"ff",
       with([](auto& p) {
         // 255 - 13 = 242 = 8 * 30 + 2, so the operation advance is 8 and the line advance 0 + 2.
         // The next case keeps line_base -5 and gets -3.
         p.lineBase = 0;
         p.lineRange = 30;
       }),
       {special(255, 2, 8)}},
      {"ff", with([](auto& p) { p.lineRange = 30; }), {special(255, -3, 8)}},
      {"0a 0b 0c", opcodeBase(10), {special(10, -5, 0), special(11, -4, 0), special(12, -3, 0)}},
      {"01 0c 00 01 01", opcodeBase(1), {special(1, -5, 0), special(12, 6, 0), EndSequence{}}},
      {"00 01", opcodeBase(0), {special(0, -5, 0), special(1, -4, 0)}},
      {"01 08", with([](auto& p) { p.lineRange = 0; }), {Copy{}, ConstAddPC{}}},
      // Unknown extended opcodes skip their body.
      {"00 00 90", parameters(), {Nop{}}},
      {"00 05 90 01 02 03 04 01", parameters(), {Nop{}, Copy{}}},
      {"00 02 00 07 01", parameters(), {Nop{}, Copy{}}},
      {"00 ff ff ff ff ff ff ff ff ff 01 90 01", parameters(), {Nop{}, Copy{}}},
      // A length that covers more than the operand: the rest is padding.
      {"00 07 85 03 01 01 01 01 01 01", parameters(), {SetIAttr{IAttr::IA_Data1}, Copy{}}},
      {"00 03 01 05 05 01", parameters(), {EndSequence{}, Copy{}}},
      {"00 09 02 00 01 00 00 00 00 00 00 01", parameters(), {setAddress(0x100), Copy{}}},
      // An operand longer than the length is read whole.
      {"00 01 02 00 01 01", parameters(), {setAddress(0x100), Copy{}}},
      // Standard opcodes beyond DWARF 5 skip the operands the header gives.
      {"0d 81 01 05 01", withOpcode13(2), {Nop{}, Copy{}}},
      {"0d 01", withOpcode13(0), {Nop{}, Copy{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto program = decode(unhex(c.bytes), c.params);
    // Must stop the test here: dereferencing an expected that holds an error is undefined.
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_EQ(*program, c.program);
  }
}

TEST(ReadLineProgram, AppliesTheAddressConstructorToSetAddress) {
  const auto p = with([](auto& p) {
    p.makeAddress = [](std::uint64_t n) {
      // Adding 1 makes the result differ from the operand 0x1234, so the test fails if the decoder
      // bypasses makeAddress.
      return FullAddress{debugger::Address{n + 1}, MemoryKind::Data, debugger::Bank{3}};
    };
  });
  const auto program = decode(unhex("00 03 02 34 12"), p);
  ASSERT_TRUE(program.has_value()) << program.error();
  EXPECT_EQ(*program, (Program{SetAddress<FullAddress>{FullAddress{
                          debugger::Address{0x1235}, MemoryKind::Data, debugger::Bank{3}}}}));
}

// A failure discards what was already decoded: "01 0d" starts with a valid Copy, yet yields just
// the text. In "00 09 02 00 01 00" the address itself is complete, but the length promises six
// bytes of padding and one is left. Attribute 9 is the first number past the known ones, as 8
// still decodes.
TEST(ReadLineProgram, FailsOnDamagedPrograms) {
  const struct {
    std::string bytes;
    LineProgramParameters params;
    std::string failure;
  } cases[] = {
      {"02 80", parameters(), "not enough bytes"},
      {"09 34", parameters(), "not enough bytes"},
      {"00", parameters(), "not enough bytes"},
      {"00 01", parameters(), "not enough bytes"},
      {"00 03 02 00", parameters(), "not enough bytes"},
      {"00 05 90 01", parameters(), "not enough bytes"},
      {"00 09 02 00 01 00", parameters(), "not enough bytes"},
      {"00 06 03 61 00 01", parameters(), "not enough bytes"},
      {"0d 81", withOpcode13(2), "not enough bytes"},
      {"00 02 85 09", parameters(), "unknown instruction attribute 9"},
      {"00 02 85 ff", parameters(), "unknown instruction attribute 255"},
      {"01 0d", with([](auto& p) { p.lineRange = 0; }), "line_range of 0 in a .debug_line unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto program = decode(unhex(c.bytes), c.params);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), c.failure);
  }
}

// Every short program decodes or fails with a text, and none yields the
// fragment marker, whatever its bytes.
TEST(ReadLineProgram, EveryShortProgramDecodesOrFailsWithAText) {
  // Opcode 13 takes one operand here, so the path that skips unknown standard opcodes is exercised
  // too.
  const LineProgramParameters p = withOpcode13(1);
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b)
      for (const std::string& bytes :
           {std::string{char(a), char(b)}, std::string{'\0', char(a), char(b)}}) {
        // Runs 2 * 65536 programs. The leading zero byte of the second form makes a the start of
        // an extended length, and b the sub-opcode when a is below 128. A failed decode is
        // accepted, since its error is already a text.
        const auto program = decode(bytes, p);
        if (program) {
          ASSERT_FALSE(holdsFragmentStart(*program)) << a << ' ' << b;
        }
      }
}

} // namespace
} // namespace line_number_read_program_test
} // namespace vornale::file::dwarf
