/*
 * Runs whole sections through runLineNumberPrograms and compares the units or the error text. Two
 * literal units, one per version and byte order, cover the complete path. The later tests build
 * little-endian units from UnitParts, where unit works out the true lengths and a case may then
 * shift them or swap the header. Offsets in the expected errors therefore follow from the sizes of
 * those parts.
 */
#include "common/exception.hpp"
#include "file/dwarf/line_number_read.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vornale::file::dwarf {
namespace line_number_read_units_test {
namespace {

using debugger::FullAddress;
using debugger::MemoryKind;
using test_bytes::unhex;
using translator::IAttr;
using translator::clang::Endian;
using Units = std::vector<LineUnit>;
using Result = std::expected<Units, std::string>;

// Serves both as the MakeAddress given to the reader and as the way to write expected addresses.
FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, MemoryKind::Code, {}};
}

Result read(std::string_view hexBytes, Endian endian = Endian::LittleEndian,
            std::uint64_t addressSize = 2) {
  return runLineNumberPrograms(endian, common::StorageSize{addressSize}, code, unhex(hexBytes));
}

// Starts from newLNState, so registers not named here hold the same defaults as in a real run.
LineRow row(std::uint64_t address, std::int64_t line, bool isStmt, IAttr attr = IAttr::IA_Empty,
            bool end = false) {
  LineRow r = newLNState(code(address), isStmt);
  r._smLine = line;
  r._smIAttr = attr;
  r._smEndSequence = end;
  return r;
}

FileEntry file(std::string path, std::int64_t directory) {
  return FileEntry{std::move(path), PathIndex{directory}, 0, 0};
}

// A version-5 unit, little-endian, address size 2: directories /proj and
// inc, the file a.s in inc, and a program that sets the address 0x100, the
// attribute IA_Data1, copies, advances by a special opcode and ends its
// sequence at 0x103.
const std::string unitA =
    "49 00 00 00 05 00 02 00 31 00 00 00 01 01 01 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 "
    "01 01 08 02 2f 70 72 6f 6a 00 69 6e 63 00 04 01 08 02 0f 03 0f 04 0f 01 61 2e 73 00 01 00 00 "
    "00 03 02 00 01 00 02 85 03 01 21 02 02 00 01 01";
// A version-4 unit, big-endian, address size 3; its table names no
// compilation directory.
const std::string unitB =
    "00 00 00 34 00 04 00 00 00 1f 01 01 00 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 69 6e 63 "
    "00 00 61 2e 73 00 01 00 00 00 00 04 02 01 02 03 03 7f 01 09 00 10 00 01 01";

// Changes the first match only and does not adjust unit_length or header_length. When the text is
// not found, the expectation reports it and the replace then throws out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Directory 0, /proj, is the unit's compilation directory.
Units unitAResult() {
  return {LineUnit{
      {{0, file("inc/a.s", 1)}},
      {LineSequence{code(0x100),
                    code(0x103),
                    {row(0x100, 1, true, IAttr::IA_Data1), row(0x101, 2, true, IAttr::IA_Data1),
                     row(0x103, 2, true, IAttr::IA_Data1, true)}}},
      "/proj"}};
}

// A2 grows by two bytes without a new unit_length, which does not matter because the formats are
// refused before the length is used. A3 reads a little-endian unit as big-endian, so its version
// becomes 0x0500. In A4 unit A takes 4 + 73 = 77 bytes, and the two bytes after it are too few for
// another length. A5 sets line_range to 0, which the special opcode would divide by. The other
// address_size byte changes nothing, because the configured size is used.
TEST(RunLineNumberPrograms, ReadsTheSectionVectors) {
  const struct {
    std::string name;
    std::string bytes;
    Endian endian;
    std::uint64_t addressSize;
    Result result;
  } cases[] = {
      {"A", unitA, Endian::LittleEndian, 2, unitAResult()},
      {"A1", replaced(unitA, "01 01 08 02 2f", "01 01 1f 02 2f"), Endian::LittleEndian, 2,
       std::unexpected("unsupported directory entry forms [(DW_LNCT_path,DW_FORM_line_strp)]")},
      {"A2", replaced(unitA, "04 01 08 02 0f 03 0f 04 0f", "05 01 08 02 0f 03 0f 04 0f 05 1e"),
       Endian::LittleEndian, 2,
       std::unexpected("unsupported file entry forms "
                       "[(DW_LNCT_path,DW_FORM_string),(DW_LNCT_directory_index,DW_FORM_udata),"
                       "(DW_LNCT_timestamp,DW_FORM_udata),(DW_LNCT_size,DW_FORM_udata),"
                       "(DW_LNCT_MD5,DW_FORM_data16)]")},
      {"A3", unitA, Endian::BigEndian, 2, std::unexpected("incorrect .debug_line section version")},
      {"A4", unitA + " 00 00", Endian::LittleEndian, 2,
       std::unexpected("not enough bytes at offset 77 of .debug_line")},
      {"A5", replaced(unitA, "fb 0e 0d", "fb 00 0d"), Endian::LittleEndian, 2,
       std::unexpected(std::string(lineRangeZeroText))},
      {"A with another address_size byte", replaced(unitA, "05 00 02 00", "05 00 04 00"),
       Endian::LittleEndian, 2, unitAResult()},
      {"B", unitB, Endian::BigEndian, 3,
       Units{
           LineUnit{{{1, file("inc/a.s", 1)}},
                    {LineSequence{code(0x010203),
                                  code(0x010213),
                                  {row(0x010203, 0, false), row(0x010213, 0, false, {}, true)}}}}}},
      {"C", "", Endian::LittleEndian, 2, Units{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read(c.bytes, c.endian, c.addressSize), c.result) << c.name;
}

// Addresses of 8 bytes have no readers here. The empty section never asks for them, while unit B
// does.
TEST(RunLineNumberPrograms, ReadsAnEmptySectionUnderAnyConfiguration) {
  EXPECT_EQ(runLineNumberPrograms(Endian::BigEndian, common::StorageSize{8}, code, ""), Units{});
  // An unsupported configuration is an internal error, so it leaves as an exception rather than as
  // the error text of the result.
  EXPECT_THROW(runLineNumberPrograms(Endian::BigEndian, common::StorageSize{8}, code, unhex(unitB)),
               common::MyException);
}

// ---- Units built from their parts (little-endian, address size 2) ----

std::string le(std::uint64_t value, unsigned bytes) {
  // Lowest byte first: le(0x0102, 2) gives the bytes 02 01.
  std::string out;
  for (unsigned i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// Describes a plain version 4 unit with the single file a.s in directory 0. Its default header
// takes 27 bytes, so the program starts at 4 + 2 + 4 + 27 = 37.
struct UnitParts {
  std::uint16_t version = 4;
  // From minimum_instruction_length to the end of the tables.
  std::string header = unhex("01 01 01 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 00 "
                             "61 2e 73 00 00 00 00 00");
  // Bytes between the tables and the program, covered by header_length.
  std::string padding;
  // Added to the true header_length, so that a unit can declare its program start too early or too
  // late.
  std::int64_t headerLengthChange = 0;
  std::string program;
  // Added to the true unit_length in the same way; the bytes themselves stay as they are.
  std::int64_t unitLengthChange = 0;
};

// A unit with the program, after a change of its other parts.
std::string unit(
    std::string program = "", const std::function<void(UnitParts&)>& change = [](UnitParts&) {}) {
  UnitParts p;
  p.program = std::move(program);
  // Runs after the program is set and before any length is worked out, so changes to the header or
  // padding are counted.
  change(p);
  const std::string afterLength = p.header + p.padding;
  // Version 5 has two more bytes, address_size and segment_selector_size, ahead of header_length.
  const std::string fromVersion = le(p.version, 2) + (p.version == 5 ? unhex("02 00") : "") +
                                  le(afterLength.size() + p.headerLengthChange, 4) + afterLength +
                                  p.program;
  // The length covers everything after its own four bytes.
  return le(fromVersion.size() + p.unitLengthChange, 4) + fromVersion;
}

Result readBytes(const std::string& bytes) {
  return runLineNumberPrograms(Endian::LittleEndian, common::StorageSize{2}, code, bytes);
}

// SetAddress n, Copy, EndSequence.
std::string oneRowAt(std::uint16_t n) {
  // Nine bytes, which makes a default unit with this program 37 + 9 = 46 bytes long; the next unit
  // or stray byte in the cases below is at offset 46.
  return unhex("00 03 02") + le(n, 2) + unhex("01 00 01 01");
}

// Nothing moves the address after the copy, so the sequence starts and ends at n and its end row
// repeats the first.
LineSequence oneRowSequence(std::uint64_t n) {
  return LineSequence{code(n), code(n), {row(n, 1, true), row(n, 1, true, {}, true)}};
}

const std::map<std::int64_t, FileEntry> onlyAS = {{1, file("a.s", 0)}};

// A header_length 6 too small asks for a skip of -6, which moves nothing, and the program is still
// read after the tables. One 100 too large runs out at 37. With opcode_base 1, byte 0x14 is a
// special opcode: 20 - 1 = 19 moves the address by 19 / 14 = 1 and the line by -5 + 5 = 0. The
// sequence still starts at 7, the address that was set, though its first row is at 8.
TEST(RunLineNumberPrograms, ReadsUnitsInSectionOrderAndEachHeaderAsItsLengthsSay) {
  // The declared 22 bytes are 33 for the header plus 9 for the program, less 20. Four stray zero
  // bytes pass as a unit_length of 0, so the failure moves to the version at offset 50; six also
  // supply a version, which is 2 and is refused. Fewer than four fail at 46, where the length
  // begins.
  const struct {
    std::string name;
    std::string bytes;
    Result result;
  } cases[] = {
      {"three units", unit(oneRowAt(1)) + unit(oneRowAt(2)) + unit(oneRowAt(3)),
       Units{{onlyAS, {oneRowSequence(1)}},
             {onlyAS, {oneRowSequence(2)}},
             {onlyAS, {oneRowSequence(3)}}}},
      {"program start beyond the tables",
       unit(oneRowAt(1), [](UnitParts& p) { p.padding = unhex("01 02 03"); }),
       Units{{onlyAS, {oneRowSequence(1)}}}},
      {"program start inside the tables",
       unit(oneRowAt(1), [](UnitParts& p) { p.headerLengthChange = -6; }),
       Units{{onlyAS, {oneRowSequence(1)}}}},
      {"program start beyond the section",
       unit("", [](UnitParts& p) { p.headerLengthChange = 100; }),
       std::unexpected("not enough bytes at offset 37 of .debug_line")},
      {"no program", unit(), Units{{onlyAS, {}}}},
      // The program starts at 37; DW_LNE_set_address has one byte of its
      // two-byte address, at 40.
      {"program cut inside an opcode", unit(unhex("00 03 02 01")),
       std::unexpected("not enough bytes at offset 40 of .debug_line")},
      {"open rows dropped", unit(oneRowAt(1) + unhex("01 21")),
       Units{{onlyAS, {oneRowSequence(1)}}}},
      {"opcode_base 1",
       unit(unhex("00 03 02 07 00 14 00 01 01"),
            [](UnitParts& p) { p.header = unhex("01 01 01 fb 0e 01 00 61 2e 73 00 00 00 00 00"); }),
       Units{{onlyAS,
              {LineSequence{code(7), code(8), {row(8, 1, true), row(8, 1, true, {}, true)}}}}}},
      {"unit_length short of the header",
       unit(oneRowAt(1), [](UnitParts& p) { p.unitLengthChange = -20; }),
       std::unexpected(
           "the unit at offset 0 of .debug_line declares 22 bytes, fewer than its header's 33")},
      {"unit_length past the section",
       unit(oneRowAt(1), [](UnitParts& p) { p.unitLengthChange = 5; }),
       std::unexpected("the unit at offset 0 of .debug_line runs 5 bytes past the end of the "
                       "section")},
      {"unit_length 0xFFFFFFFF", unit(oneRowAt(1)).replace(0, 4, le(0xffffffff, 4)),
       std::unexpected("the unit at offset 0 of .debug_line is 64-bit DWARF, which is not "
                       "supported")},
      {"second unit 64-bit", unit(oneRowAt(1)) + unit(oneRowAt(2)).replace(0, 4, le(0xffffffff, 4)),
       std::unexpected("the unit at offset 46 of .debug_line is 64-bit DWARF, which is not "
                       "supported")},
      {"1 stray byte", unit(oneRowAt(1)) + unhex("00"),
       std::unexpected("not enough bytes at offset 46 of .debug_line")},
      {"3 stray bytes", unit(oneRowAt(1)) + unhex("00 00 00"),
       std::unexpected("not enough bytes at offset 46 of .debug_line")},
      {"4 stray bytes", unit(oneRowAt(1)) + unhex("00 00 00 00"),
       std::unexpected("not enough bytes at offset 50 of .debug_line")},
      {"6 stray bytes read as a unit", unit(oneRowAt(1)) + unhex("00 00 00 00 02 00"),
       std::unexpected("incorrect .debug_line section version")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readBytes(c.bytes), c.result) << c.name;
}

// The good first unit is not returned either: one refused version turns the whole result into the
// error.
TEST(RunLineNumberPrograms, FailsAtAVersionOtherThan4Or5AfterGoodUnits) {
  for (const std::uint16_t version : {2, 3, 6})
    EXPECT_EQ(readBytes(unit(oneRowAt(1)) + unit("", [&](UnitParts& p) { p.version = version; })),
              Result(std::unexpected("incorrect .debug_line section version")))
        << version;
}

// A header without files, with the include directory inc.
const std::string noFilesHeader =
    unhex("01 01 01 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 69 6e 63 00 00 00");

// The same defining opcodes run under two headers. They fill the table when the header lists no
// files, and are ignored when it does.
TEST(RunLineNumberPrograms, TakesTheFileTableFromTheHeaderOrElseFromDefineFile) {
  // DW_LNE_define_file: b.s in directory 1, then c.s in directory 0.
  const std::string defines = unhex("00 08 03 62 2e 73 00 01 00 00 00 08 03 63 2e 73 00 00 00 00");
  // Defined files are joined to the header's directories too, so b.s gains inc/, while directory 0
  // leaves c.s bare.
  const std::map<std::int64_t, FileEntry> defined = {{1, file("inc/b.s", 1)}, {2, file("c.s", 0)}};
  EXPECT_EQ(readBytes(unit(defines + oneRowAt(1), [](UnitParts& p) { p.header = noFilesHeader; })),
            Result(Units{{defined, {oneRowSequence(1)}}}));
  // The default header already lists a.s, which wins; with no row opcodes in the program there are
  // no sequences.
  EXPECT_EQ(readBytes(unit(defines)), Result(Units{{onlyAS, {}}}));
}

// Rows as "address file:line", each row's file looked up in its unit's table
// ("?" for a number the table does not list).
std::vector<std::string> rowsWithFiles(const Result& units) {
  // A failed read yields its error text as the only row, so a failing comparison shows the reason.
  std::vector<std::string> rows;
  if (!units)
    return {units.error()};
  for (const LineUnit& u : *units)
    for (const LineSequence& sequence : u.sequences)
      for (const LineRow& r : sequence.rows) {
        // Looks the register up directly, without any shift by version, so the table's own
        // numbering is what gets tested.
        const auto at = u.files.find(r._smFile.unFileNo);
        rows.push_back(std::to_string(r._smAddress._address._unAddress) + " " +
                       (at == u.files.end() ? "?" : at->second.feFilePath) + ":" +
                       std::to_string(r._smLine));
      }
  return rows;
}

// Both units must give the same rows although their programs name the files by different numbers,
// 1 and 2 in version 4 but 0 and 1 in version 5.
TEST(RunLineNumberPrograms, ResolvesTheFileRegisterFrom0InVersion5AndFrom1InVersion4) {
  const std::string opcodes = "01 01 01 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 ";
  const std::string files = "61 2e 73 00 00 00 00 62 2e 73 00 00 00 00 ";
  // The same rows in both: a.s line 1 at 1, then b.s line 3 at 2.
  const auto program = [](int firstFile) {
    // The file register is set before each copy, so no row relies on its start value.
    return unhex("00 03 02 01 00 04") + le(firstFile, 1) + unhex("01 04") + le(firstFile + 1, 1) +
           unhex("03 02 02 01 01 00 01 01");
  };
  const struct {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"version 4",
       unit(program(1), [&](UnitParts& p) { p.header = unhex(opcodes + "00 " + files + "00"); })},
      {"version 5", unit(program(0),
                         [&](UnitParts& p) {
                           p.version = 5;
                           p.header = unhex(opcodes +
                                            "01 01 08 01 2f 70 00 04 01 08 02 0f 03 0f "
                                            "04 0f 02 " +
                                            files);
                         })},
  };
  // The third entry is the end row, which repeats the registers of the second.
  const std::vector<std::string> expected = {"1 a.s:1", "2 b.s:3", "2 b.s:3"};
  for (const auto& c : cases)
    EXPECT_EQ(rowsWithFiles(readBytes(c.bytes)), expected) << c.name;
}

// A header whose maximum_operations_per_instruction is 0 or whose line_range
// is 0, and a program.
std::string unitWith(const std::string& change, const std::string& program) {
  // Replaces the first six header bytes, from minimum_instruction_length to opcode_base. The
  // change has to be six bytes too and keep opcode_base at 13, or the opcode lengths and tables
  // behind it would be misread.
  return unit(unhex(program), [&](UnitParts& p) { p.header.replace(0, 6, unhex(change)); });
}

// Zero divisors are refused only when an opcode divides by them, not when the header is read. The
// last case has both values at 0 and still succeeds: it sets address 5, and the advance by a plain
// two-byte operand adds 2 without dividing, so the row is at 7.
TEST(RunLineNumberPrograms, ReportsADivisionByZeroAsAnErrorText) {
  // Shared by three opcodes that advance the address by an operation count and so need this
  // divisor.
  const std::string noOperations = "maximum_operations_per_instruction of 0 in a .debug_line unit";
  const struct {
    std::string name;
    std::string bytes;
    Result result;
  } cases[] = {
      {"AdvancePC with k 0", unitWith("01 00 01 fb 0e 0d", "02 01"), std::unexpected(noOperations)},
      {"special with k 0", unitWith("01 00 01 fb 0e 0d", "21"), std::unexpected(noOperations)},
      {"ConstAddPC with k 0", unitWith("01 00 01 fb 0e 0d", "08"), std::unexpected(noOperations)},
      {"ConstAddPC with line_range 0", unitWith("01 01 01 fb 00 0d", "08"),
       std::unexpected(std::string(lineRangeZeroText))},
      {"k 0 without a division",
       unitWith("01 00 01 fb 00 0d", "00 03 02 05 00 09 02 00 01 00 01 01"),
       Units{{onlyAS,
              {LineSequence{code(5), code(7), {row(7, 1, true), row(7, 1, true, {}, true)}}}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readBytes(c.bytes), c.result) << c.name;
}

} // namespace
} // namespace line_number_read_units_test
} // namespace vornale::file::dwarf
