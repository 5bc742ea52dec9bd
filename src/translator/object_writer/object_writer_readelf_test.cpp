// Objects the writer makes, as binutils' readelf sees them.

#include "translator/object_writer/object_writer.hpp"

#include "common/file_io.hpp"
#include "translator/object_writer/test_object.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <unistd.h>

namespace vornale::file::elf {
namespace object_writer_readelf_test {
namespace {

using namespace test_object;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives the space nodes of the bss fragments a source position. The line program test declares a
// local string of the same name, which hides this node there.
const a::Node<Instr> line = nopAt("r.s", 1);

Op wordsAt(const std::vector<std::int64_t>& values, std::int64_t lineNumber) {
  return words(values, nopAt("r.s", lineNumber));
}

// Writes the object into a fresh directory and gives readelf's report,
// standard error included.
class ReadelfFixture : public ::testing::Test, public WriterInputs {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // directory's name is known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornale-readelf-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The -W option stops readelf from fitting its output to 80 columns, since the tests match rows
  // by their columns.
  std::string readelf(const std::string& name, const std::vector<Section>& units) {
    return report("readelf -h -S -s -r -W", name, units);
  }

  // Writes the object of the units to a file of the name; gives its path.
  std::string write(const std::string& name, const std::vector<Section>& units) {
    const std::string path = (dir_ / name).string();
    // The directory /w and the include directory inc end up in the line table, where the line
    // program test expects them as directories 0 and 1.
    const auto diagnostics = writeObjectCode<Reg, CPU, Instr>(
        [](CPU core) { return common::show(core); }, [](const auto&) { return std::nullopt; },
        [](const auto&) { return std::nullopt; }, config, common::Language::Assembly, options,
        debugInfo, "/w", {"inc"}, path, units, environment, {}, {}, {});
    // Units passed here must give no diagnostics, so symbols the format cannot represent are
    // tested on the in-memory object instead.
    EXPECT_TRUE(diagnostics.empty());
    return path;
  }

  // The file written from the units holds their object as one text.
  void expectWrittenAsObject(const std::string& name, const std::vector<Section>& units) {
    const std::string path = write(name, units);
    // The include directories must be the ones that write passes, because the line section holds
    // them and the two texts would differ otherwise.
    EXPECT_EQ(common::readFileBytes(path), object(path, units, {"inc"}).bytes);
  }

  // The report of the command on the object written from the units.
  std::string report(const std::string& tool, const std::string& name,
                     const std::vector<Section>& units) {
    const std::string path = write(name, units);
    // The quotes keep the path one shell word, and the redirection brings readelf's complaints
    // into the text that expectClean searches.
    const std::string command = tool + " '" + path + "' 2>&1";
    // With pclose as the deleter, the pipe is closed and the child process waited for when the
    // function returns.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    // A read of zero bytes ends the loop. The last block is usually short, so just the n bytes
    // read are appended.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
      out.append(buffer, n);
    return out;
  }

  void define(const std::string& name, expr::Expr value, translator::SymbolBinding binding) {
    WriterInputs::define(name, std::move(value), binding, common::SourcePos{{"r.s", 1, 1}, {}});
  }

private:
  std::filesystem::path dir_;
};

// Leaving out the first letter lets one pattern match both "Warning" and "warning", or "Error" and
// "error". The line program test cannot use this check, because readelf does report an error
// there.
void expectClean(const std::string& report) {
  EXPECT_THAT(report, Not(HasSubstr("arning")));
  EXPECT_THAT(report, Not(HasSubstr("rror")));
  EXPECT_THAT(report, Not(HasSubstr("readelf:")));
  EXPECT_THAT(report, ContainsRegex("Class: +ELF32"));
  EXPECT_THAT(report, ContainsRegex("Data: +2's complement, big endian"));
  EXPECT_THAT(report, ContainsRegex("Type: +REL \\(Relocatable file\\)"));
  // readelf has no name for this machine number. It is 16729 in decimal, the form in which the
  // line program test meets it again.
  EXPECT_THAT(report, ContainsRegex("Machine: +<unknown>: 0x4159"));
  EXPECT_THAT(report, ContainsRegex("Section header string table index: 1"));
  EXPECT_THAT(report, ContainsRegex("\\] \\.strtab +STRTAB "));
  // Either spelling of the type is accepted. LOUSER stands for 0x80000000, so the full type is
  // 0x8000000a.
  EXPECT_THAT(report, ContainsRegex("\\] \\.vornale_info +(LOUSER|<unknown>)\\+0xa "));
  EXPECT_THAT(report, ContainsRegex("\\] \\.vornale_config_info +(LOUSER|<unknown>)\\+0xb "));
  // The 10 is the entry size in hexadecimal, 16 bytes, and the 1 after it is the link to .strtab.
  // Section names and symbol names thus share one string table.
  EXPECT_THAT(report, ContainsRegex("\\] \\.symtab +SYMTAB .* 10 +1 +"));
}

TEST_F(ReadelfFixture, TextOnly) {
  const auto report = readelf("text.o", {section(1, "code", common::SectionType::TEXT,
                                                 {rootFragment(10, {words({0x130, 0x3E0})}, 4)})});
  expectClean(report);
  EXPECT_THAT(report, ContainsRegex("Number of section headers: +6"));
  // Contents start after the file header and the section headers: 52 + 6 * 40 = 292 = 0x124. One
  // more section moves every offset by 40.
  EXPECT_THAT(report, ContainsRegex("\\[ 0\\] +NULL +00000000 000124 000000 00 +0 +0 +1"));
  // The code follows .strtab, which fills the 0x1d2 - 0x124 = 174 bytes before it. A change to the
  // names in that table therefore changes this offset too.
  EXPECT_THAT(report,
              ContainsRegex("\\[ 2\\] code +PROGBITS +00000000 0001d2 000004 00 +AX +0 +0 +2"));
}

TEST_F(ReadelfFixture, TextDataAndBss) {
  // The symbol names section 2 of the units, but its table entry shows 3: header 0 is the null
  // section and header 1 is .strtab, so the units' sections start at 2.
  define("counter", expr::Reloc{expr::SectionID{2}, a::FragmentID{20}, 0}, translator::Public{});
  const auto report = readelf(
      "tdb.o",
      {section(1, "code", common::SectionType::TEXT, {rootFragment(10, {words({1})}, 2)}),
       section(2, "data", common::SectionType::DATA, {rootFragment(20, {words({2, 3})}, 4)}),
       section(3, "bss", common::SectionType::BSS,
               {rootFragment(30, {a::SpaceNode<Instr>{8, line}}, 8)})});
  expectClean(report);
  EXPECT_THAT(report, ContainsRegex("\\[ 2\\] code +PROGBITS .* AX "));
  EXPECT_THAT(report, ContainsRegex("\\[ 3\\] data +PROGBITS .* 000004 00 +WA "));
  // NOBITS gives the section its 8 bytes in the header while the file holds none for it.
  EXPECT_THAT(report, ContainsRegex("\\[ 4\\] bss +NOBITS .* 000008 00 +WA "));
  EXPECT_THAT(report, ContainsRegex("GLOBAL +DEFAULT +3 counter"));
}

// A section header is written per fragment, not per unit section, so the name "code" appears twice
// with the sizes 2 and 4.
TEST_F(ReadelfFixture, TwoFragmentsOfOneSection) {
  const auto report =
      readelf("two.o",
              {section(1, "code", common::SectionType::TEXT,
                       {rootFragment(10, {words({1})}, 2), rootFragment(11, {words({2, 3})}, 4)})});
  expectClean(report);
  EXPECT_THAT(report, ContainsRegex("\\[ 2\\] code +PROGBITS .* 000002 00 +AX "));
  EXPECT_THAT(report, ContainsRegex("\\[ 3\\] code +PROGBITS .* 000004 00 +AX "));
}

// The file is written from the object's pieces, one after the other.
TEST_F(ReadelfFixture, TheWrittenFileHoldsTheObjectAsOneText) {
  define("external", expr::Value{0}, translator::Extern{});
  const translator::RelocationExpr load{std::nullopt,
                                        translator::unusedRelocation(translator::RelID{4}), 0,
                                        expr::Identifier{common::intern("external")}, 0};
  const std::vector<std::pair<std::string, std::vector<Section>>> cases = {
      {"none.o", {}},
      {"text.o",
       {section(1, "code", common::SectionType::TEXT,
                {rootFragment(10, {words({0x130, 0x3E0})}, 4)})}},
      // An empty section's contents and a relocation section among them.
      {"mixed.o",
       {section(1, "code", common::SectionType::TEXT,
                {rootFragment(10, {words({1}), relocated({load}, words({0, 0}))}, 6)}),
        section(2, "data", common::SectionType::DATA, {rootFragment(20, {words({2, 3})}, 4)}),
        section(3, "bss", common::SectionType::BSS,
                {rootFragment(30, {a::SpaceNode<Instr>{8, line}}, 8)})}},
  };
  for (const auto& [name, units] : cases) {
    // Names the case in a failure message, which would otherwise point at the same line for all
    // three.
    SCOPED_TRACE(name);
    expectWrittenAsObject(name, units);
  }
}

// The symbols are numbered in the order their names were first interned:
// names of this test's own keep its numbering whatever ran before it.
TEST_F(ReadelfFixture, RelocationsSection) {
  // The order of these two definitions fixes the symbol numbers expected below. Symbol 0 is the
  // null entry, 1 the section symbol made for the jump, 2 relocated_entry and 3
  // relocated_external.
  define("relocated_entry", expr::Reloc{expr::SectionID{1}, a::FragmentID{10}, 0}, translator::Public{});
  define("relocated_external", expr::Value{0}, translator::Extern{});
  const translator::RelocationExpr call{std::nullopt,
                                        translator::unusedRelocation(translator::RelID{4}), 0,
                                        expr::Identifier{common::intern("relocated_external")}, 0};
  // This request gives a place and not a name, so it is written against a section symbol whose
  // value is the offset 4, even though relocated_entry lies in the same fragment.
  const translator::RelocationExpr jump{std::nullopt,
                                        translator::unusedRelocation(translator::RelID{4}), 0,
                                        expr::Reloc{expr::SectionID{1}, a::FragmentID{10}, 4}, 0};
  const auto report =
      readelf("rel.o", {section(1, "code", common::SectionType::TEXT,
                                {rootFragment(10,
                                              {words({1}), relocated({call}, words({0, 0})),
                                               relocated({jump}, words({0}))},
                                              8)})});
  expectClean(report);
  // Two entries of 12 bytes make 24 = 0x18. The link 6 is the symbol table and the info 2 is the
  // code section that the entries apply to.
  EXPECT_THAT(report, ContainsRegex("\\[ 5\\] \\.relocations +RELA .* 000018 0c +6 +2 +1"));
  EXPECT_THAT(report, ContainsRegex("Relocation section '\\.relocations' at offset 0x[0-9a-f]+ "
                                    "contains 2 entries"));
  // One word stands before the call, so it applies at byte 2. The info field is the symbol number
  // shifted by 8 plus the relocation type: 3 * 256 + 4 = 0x304.
  EXPECT_THAT(report, ContainsRegex("00000002 +00000304 .* relocated_external \\+ 0"));
  // Three words come before the jump, hence byte 6. Its symbol is number 1, giving 0x104.
  EXPECT_THAT(report, ContainsRegex("00000006 +00000104 "));
  EXPECT_THAT(report, ContainsRegex("1: 00000004 +0 SECTION +LOCAL +DEFAULT +2 code"));
  EXPECT_THAT(report, ContainsRegex("NOTYPE +GLOBAL +DEFAULT +UND relocated_external"));
}

// Sets the debug options in the constructor, which leaves the base's SetUp to create the
// directory. The unit's source is m.s while its code comes from r.s, so the two entries of the
// file table can be told apart.
struct DebugFixture : ReadelfFixture {
  DebugFixture() {
    options._optDebugInfo = true;
    debugInfo = dwarf::unitDebugInfo<Reg>(
        common::newToolArch({translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                            common::Tool::Assembler, "gorvel"),
        common::Language::Assembly, "/w", "m.s");
  }
  std::vector<Section> program() const {
    return {section(
        1, "code", common::SectionType::TEXT,
        {rootFragment(10, {wordsAt({0x130}, 1), wordsAt({0x3E0, 1}, 2), wordsAt({0}, 5)}, 8)})};
  }
};

TEST_F(DebugFixture, TheWrittenFileHoldsTheObjectAsOneText) {
  expectWrittenAsObject("debug.o", program());
}

TEST_F(DebugFixture, ObjdumpDecodesTheCompileUnit) {
  const auto info = report("objdump --dwarf=info", "info.o", program());
  EXPECT_THAT(info, Not(HasSubstr("rror")));
  EXPECT_THAT(info, HasSubstr("Contents of the .debug_info section:"));
  EXPECT_THAT(info, ContainsRegex("Compilation Unit @ offset 0:"));
  // The length leaves out its own 4 bytes: the producer string starts at 0x17 and takes 55 bytes
  // with its terminator, so the unit ends at 78, and 78 - 4 = 0x4a.
  EXPECT_THAT(info, ContainsRegex("Length: +0x4a \\(32-bit\\)"));
  EXPECT_THAT(info, ContainsRegex("Version: +5"));
  EXPECT_THAT(info, ContainsRegex("Unit Type: +DW_UT_compile \\(1\\)"));
  EXPECT_THAT(info, ContainsRegex("Abbrev Offset: +0\n"));
  // The width of the unit's address fields, which the object's relocations
  // fill, not the target's 16-bit addresses.
  EXPECT_THAT(info, ContainsRegex("Pointer Size: +4"));
  // The unit header takes 12 bytes, namely length 4, version 2, unit type 1, address size 1 and
  // abbreviation offset 4, so the first entry is at 0xc.
  EXPECT_THAT(info, ContainsRegex("<0><c>: Abbrev Number: 1 \\(DW_TAG_compile_unit\\)"));
  EXPECT_THAT(info, ContainsRegex("<d> +DW_AT_comp_dir +: /w"));
  // 0x8081 needs three ULEB128 bytes, which is why the name follows at 0x13.
  EXPECT_THAT(
      info, ContainsRegex("<10> +DW_AT_language +: 32897\\s+\\(implementation defined: 0x8081\\)"));
  EXPECT_THAT(info, ContainsRegex("<13> +DW_AT_name +: m\\.s"));
  EXPECT_THAT(info, ContainsRegex("<17> +DW_AT_producer +: Vornale assembler for "
                                  "Hewlett-Packard Nut version 5\\.16"));
  // The unit has no children, so nothing follows the one entry.
  EXPECT_THAT(info, Not(HasSubstr("<1>")));
}

TEST_F(DebugFixture, ReadelfDecodesTheLineProgram) {
  const auto line = report("readelf --debug-dump=rawline", "line.o", program());
  // readelf cannot apply relocations of a machine it does not know; the
  // fields they fill read as zero.
  EXPECT_THAT(line, HasSubstr("readelf: Error: Missing knowledge of 32-bit reloc types used in "
                              "DWARF sections of machine number 16729\n"));
  EXPECT_THAT(line, ContainsRegex("readelf: Warning: unable to apply unsupported reloc type 14 to "
                                  "section .debug_line\nRaw dump"));
  // Counted after the length field: 8 bytes up to and including the prologue length, 53 bytes of
  // prologue and 15 bytes of line program.
  EXPECT_THAT(line, ContainsRegex("Length: +76\n"));
  EXPECT_THAT(line, ContainsRegex("DWARF Version: +5\n"));
  EXPECT_THAT(line, ContainsRegex("Address size \\(bytes\\): +4\n"));
  EXPECT_THAT(line, ContainsRegex("Segment selector \\(bytes\\): +0\n"));
  EXPECT_THAT(line, ContainsRegex("Prologue Length: +53\n"));
  EXPECT_THAT(line, ContainsRegex("Minimum Instruction Length: +1\n"));
  EXPECT_THAT(line, ContainsRegex("Initial value of 'is_stmt': +1\n"));
  EXPECT_THAT(line, ContainsRegex("Line Base: +0\n"));
  EXPECT_THAT(line, ContainsRegex("Line Range: +30\n"));
  EXPECT_THAT(line, ContainsRegex("Opcode Base: +13\n"));
  EXPECT_THAT(line, ContainsRegex("  0\t/w\n"));
  EXPECT_THAT(line, ContainsRegex("  1\tinc\n"));
  // Entry 0 is the unit's primary source, the code's files follow from 1.
  EXPECT_THAT(line, ContainsRegex("  0\t0\t0\t0\tm\\.s\n"));
  EXPECT_THAT(line, ContainsRegex("  1\t0\t0\t0\tr\\.s\n"));
  EXPECT_THAT(line, ContainsRegex("Extended opcode 2: set Address to 0\n"));
  EXPECT_THAT(line, ContainsRegex("Set column to 1\n"));
  // With line base 0 and line range 30, a special opcode advances the address by its quotient by
  // 30 and the line by the remainder. So 31 gives 1 and 1, and 63 gives 2 and 3. readelf prints
  // the number after taking off the opcode base of 13.
  EXPECT_THAT(line, ContainsRegex("Special opcode 0: advance Address by 0 to 0 and Line by 0 "
                                  "to 1\n"));
  EXPECT_THAT(line, ContainsRegex("Special opcode 31: advance Address by 1 to 0x1 and Line by 1 "
                                  "to 2\n"));
  EXPECT_THAT(line, ContainsRegex("Special opcode 63: advance Address by 2 to 0x3 and Line by 3 "
                                  "to 5\n"));
  // The sequence ends at its last row's address: no advance comes first.
  EXPECT_THAT(line, Not(HasSubstr("Advance PC")));
  EXPECT_THAT(line, ContainsRegex("Extended opcode 1: End of Sequence\n"));
}

TEST_F(DebugFixture, DebugSectionsStandBetweenTheProgramAndTheVendorSections) {
  const auto sections = readelf("sections.o", program());
  EXPECT_THAT(sections, ContainsRegex("\\[ 3\\] \\.debug_line +PROGBITS"));
  EXPECT_THAT(sections, ContainsRegex("\\[ 4\\] \\.debug_info +PROGBITS"));
  EXPECT_THAT(sections, ContainsRegex("\\[ 5\\] \\.debug_frame +PROGBITS"));
  // The size 0x0e is the 14 bytes of the single compile unit declaration.
  EXPECT_THAT(sections, ContainsRegex("\\[ 6\\] \\.debug_abbrev +PROGBITS .* 00000e 00 +0 +0 +1"));
}

} // namespace
} // namespace object_writer_readelf_test
} // namespace vornale::file::elf
