/*
 * Checks the writers of .debug_info, .debug_abbrev and .debug_line byte for byte against hex text.
 * A test builds a small entry graph or a list of sections, passes it with a configuration and a
 * Runner to the writer, and compares the finished bytes, the relocations and the updated section
 * record. That record carries state from one writer to the next: the .debug_info writer registers
 * abbreviation codes in it, and writeDebugAbbrev later turns them into the table. The line tests
 * also look at the instruction lists before encoding, where the choice of opcodes is easier to
 * see.
 */
#include "common/shared_variant_printing.hpp"
#include "file/dwarf/debug_info.hpp"
#include "file/dwarf/test_hex.hpp"
#include "file/dwarf/tool_specific_debug_info.hpp"
#include "file/dwarf/write_support.hpp"
#include "file/elf/section_record.hpp"
#include "file/elf/test_failure.hpp"
#include "translator/assembler/test_config.hpp"
#include "translator/object_writer/line_info.hpp"
#include "translator/object_writer/line_program.hpp"

#include <gtest/gtest.h>

namespace vornale::file::dwarf {
namespace {

namespace a = translator::assembler;
using test_bytes::hex;
using test_bytes::unhex;
using translator::clang::Endian;
using translator::target::nut::CPU;
using translator::target::nut::Reg;

// Relocations as (offset, target) pairs.
using TestReloc = std::pair<std::uint64_t, translator::RelSymbol>;
using Record = elf::SectionRecord;
using State = PutState<TestReloc, Record>;

// Runs a writer's action over a copy of the given record with 4-byte address fields. Its byte
// order is separate from the one in AsConfig, so a little-endian test sets both. The relocation
// callback returns the extension symbol table unchanged and keeps the target as it is, so tests
// can compare targets directly.
struct Runner {
  Endian endian = Endian::BigEndian;
  template <typename F> auto operator()(const Record& record, F&& action) const {
    return runPS<TestReloc, Record>(
        endian, common::StorageSize{4},
        [](std::uint64_t offset, const translator::RelSymbol& target,
           const elf::ExtensionSymTab& table) {
          return std::pair<elf::ExtensionSymTab, TestReloc>{table, {offset, target}};
        },
        record, std::forward<F>(action));
  }
};

a::AsConfig<Reg> nutConfig() { return a::testing::configFor(a::testing::nutRecord(CPU::Nut)); }

// The graph has the root node and no edges, so the unit is written as an entry without children.
DIEGraph oneUnit(DIE_CompileUnit<RefDIE> cu) {
  DIEGraph g;
  g.insertNode(rootNode, XDIE<RefDIE>{std::move(cu)});
  return g;
}

// The fields not set here stay value-initialized and add no attribute: the abbreviation expected
// below lists just the four that are set.
DIE_CompileUnit<RefDIE> unit(std::string name, std::string producer) {
  DIE_CompileUnit<RefDIE> cu{};
  cu._cu_comp_dir = "/w";
  cu._cu_language = languageDwarf(common::Language::Assembly);
  cu._cu_name = std::move(name);
  cu._cu_producer = std::move(producer);
  return cu;
}

// Applies the finishing step that comes with the bytes. It patches in place, so relocation offsets
// and line program offsets still fit the result.
template <typename Built> common::Bytes finished(const Built& built) {
  return built.finisher(built.bytes);
}

// ---------------------------------------------------------------------------
// .debug_info and .debug_abbrev

TEST(DebugInfo, CompileUnitAloneIsTheHeaderAndOneEntryWithItsAbbreviation) {
  // The 12 header bytes and 13 entry bytes make 25, less the 4 of the length field itself.
  const auto built =
      writeDebugInfo<State>(nutConfig(), Runner{}, std::pair{oneUnit(unit("a.s", "P")), rootNode},
                            standardEncoders<State>(false), elf::emptySectionRecord);
  // Length 21, version 5, DW_UT_compile, 4-byte address fields (those the
  // object's relocations fill, not the target's 16-bit addresses), the
  // abbreviation offset left to its relocation; code 1, comp_dir, language
  // 0x8081 as ULEB128, name, producer; no null entry after a root without
  // children.
  EXPECT_EQ(hex(finished(built)), "00 00 00 15 00 05 01 04 00 00 00 00 "
                                  "01 2f 77 00 81 81 02 61 2e 73 00 50 00");
  ASSERT_EQ(built.relocations.size(), 1u);
  // Offset 8 comes after the length (4), version (2), unit type (1) and address size (1).
  EXPECT_EQ(built.relocations[0], (TestReloc{8, translator::RelDebugSection{".debug_abbrev", 0}}));
  EXPECT_EQ(built.sectionRecord._abbrevTable,
            (AbbrevRegistry{{test_bytes::unhex("11 00 1b 08 13 0f 03 08 25 08"), 1}}));
  // Uses the record returned by writeDebugInfo, since that is where the codes were assigned. In
  // the bytes, two zeros end the attribute list and a third ends the table.
  const auto abbrev = writeDebugAbbrev(Runner{}, built.sectionRecord);
  EXPECT_EQ(hex(abbrev.first), "01 11 00 1b 08 13 0f 03 08 25 08 00 00 00");
}

TEST(DebugInfo, HeaderFollowsTheByteOrderAndStatesTheWidthOfItsAddressFields) {
  auto config = nutConfig();
  // A 20-bit target address must not show in the header: the eighth byte stays 04, the width of
  // the relocated fields.
  config.addressSize = common::BitSize{20};
  config.endian = Endian::LittleEndian;
  const auto built = writeDebugInfo<State>(config, Runner{Endian::LittleEndian},
                                           std::pair{oneUnit(unit("a.s", "P")), rootNode},
                                           standardEncoders<State>(false), elf::emptySectionRecord);
  EXPECT_EQ(hex(finished(built).substr(0, 12)), "15 00 00 00 05 00 01 04 00 00 00 00");
}

TEST(DebugInfo, KeepsTheCodesOfEarlierUnitsAndAddsItsOwn) {
  Record record = elf::emptySectionRecord;
  // Stands for a unit written earlier. Its entries already use code 1, so renumbering the
  // declaration would make them refer to the wrong one.
  record._abbrevTable = {{unhex("34 00 03 08"), 1}};
  const auto built =
      writeDebugInfo<State>(nutConfig(), Runner{}, std::pair{oneUnit(unit("a.s", "P")), rootNode},
                            standardEncoders<State>(false), record);
  EXPECT_EQ(built.sectionRecord._abbrevTable.size(), 2u);
  EXPECT_EQ(built.sectionRecord._abbrevTable.at(unhex("34 00 03 08")), 1);
  // The new declaration takes code 2.
  EXPECT_EQ(hex(finished(built).substr(12, 1)), "02");
}

TEST(WriteSupport, UnitLengthPatchWritesTheLengthAfterTheFieldInTheByteOrder) {
  // The length leaves out its own four bytes: 40 - 4 = 36, which is 0x24. The first four bytes are
  // overwritten, not pushed back.
  const common::Bytes unit(40, '\x77');
  EXPECT_EQ(hex(unitLengthPatch(wordWriters(Endian::LittleEndian).word32)(unit).substr(0, 5)),
            "24 00 00 00 77");
  EXPECT_EQ(hex(unitLengthPatch(wordWriters(Endian::BigEndian).word32)(unit).substr(0, 5)),
            "00 00 00 24 77");
}

// Declarations come out sorted by their bytes and not by code, so code 2 precedes code 1 in the
// second case. A key that is a prefix of another sorts first, as in the third. An empty table is
// still its closing zero, and code 128 takes two bytes as ULEB128.
TEST(WriteSupport, AbbreviationTablesAreWrittenInKeyOrder) {
  const struct {
    AbbrevRegistry table;
    std::string bytes;
  } cases[] = {
      {{}, "00"},
      {{{unhex("11 01 03 08"), 2}, {unhex("34 00 03 08"), 1}},
       "02 11 01 03 08 00 00 01 34 00 03 08 00 00 00"},
      {{{unhex("34 00"), 1}, {unhex("34 00 03 08"), 2}}, "01 34 00 00 00 02 34 00 03 08 00 00 00"},
      {{{unhex("2e 00"), 128}}, "80 01 2e 00 00 00 00"},
  };
  for (const auto& c : cases) {
    Record record = elf::emptySectionRecord;
    record._abbrevTable = c.table;
    EXPECT_EQ(hex(writeDebugAbbrev(Runner{}, record).first), c.bytes);
  }
}

TEST(WriteSupport, AnEntryIsItsCodeThenItsValues) {
  // Code 128 shows that the entry's code is ULEB128 too: 80 01, then the value byte 42.
  const AbbrevRegistry table{{"k", 128}};
  const auto bytes = Runner{}(elf::emptySectionRecord, [&](State& s) {
                       tackOnAbbrev(s, table, {[](State& t) { t.putWord8(0x42); }, "k"});
                     }).bytes;
  EXPECT_EQ(hex(bytes), "80 01 42");
  // A declaration without a code in the table is an internal error. With no failure, value_or
  // gives an empty text, the search finds nothing and the check fails as well.
  EXPECT_NE(elf::test_failure::internalMessage([&] {
              Runner{}(elf::emptySectionRecord, [&](State& s) {
                tackOnAbbrev(s, table, {[](State&) {}, "missing"});
              });
            })
                .value_or("")
                .find("tackOnAbbrev"),
            std::string::npos);
}

// Both calls share one ToolArch and differ in the Language argument, so producer, name and
// directory must agree while the language attribute follows the argument.
TEST(ToolSpecificDebugInfo, BothToolsWriteOneCompileUnitDifferingInTheLanguage) {
  const common::ToolArch assembler =
      common::newToolArch({translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                          common::Tool::Assembler, "gorvel");
  const auto as = unitDebugInfo<Reg>(assembler, common::Language::Assembly, "/w", "m.s");
  const auto rpn = unitDebugInfo<Reg>(assembler, common::Language::RPN, "/w", "m.s");
  EXPECT_FALSE(as.needDebugAddr);
  EXPECT_TRUE(as.extraDebugSections.empty() && as.cfiWriter.empty() &&
              as.initialRegisterCFI.empty());
  EXPECT_EQ(as.translationUnitDIE.second, rootNode);
  // One node: the unit has no child entries for labels or procedures.
  EXPECT_EQ(as.translationUnitDIE.first.labNodes().size(), 1u);
  const auto& cu = std::get<DIE_CompileUnit<RefDIE>>(*as.translationUnitDIE.first.label(rootNode));
  const auto& rpnCu =
      std::get<DIE_CompileUnit<RefDIE>>(*rpn.translationUnitDIE.first.label(rootNode));
  EXPECT_EQ(cu._cu_producer, "Vornale assembler for Hewlett-Packard Nut version 5.16");
  EXPECT_EQ(cu._cu_name, "m.s");
  EXPECT_EQ(cu._cu_comp_dir, "/w");
  EXPECT_EQ(cu._cu_language, DW_LANG(DW_LANG::DW_LANG_ASSEMBLY));
  EXPECT_EQ(rpnCu._cu_language, DW_LANG(DW_LANG::DW_LANG_RPN));
  EXPECT_EQ(rpnCu._cu_producer, cu._cu_producer);
}

// ---------------------------------------------------------------------------
// .debug_line

struct Instr {
  std::string name;
  friend bool operator==(const Instr&, const Instr&) = default;
};
using Op = a::OpCode<Instr>;

// A context with a single source position, from which the row's file, line and column are taken.
a::Context at(std::string file, std::int64_t line, std::int64_t column) {
  return a::SourceContext{{common::SourcePos{{std::move(file), line, column}, ""}}};
}

// An item of the given number of words. The word count is what moves the address, as a word is one
// address unit here; the zero values play no part in the line program.
Op code(std::size_t words, a::Node<Instr> node) {
  return a::OpWords<Instr>{std::vector<translator::expr::Expr>(words, translator::expr::Value{0}),
                           std::move(node)};
}
Op code(std::size_t words, std::string file, std::int64_t line, std::int64_t column) {
  return code(words, a::INode<Instr>{Instr{"nop"}, at(std::move(file), line, column)});
}
// A label takes no words and gives no row of its own. As the first item of a fragment it can serve
// as the target of the fragment's start address.
Op label(std::string name, std::int64_t line) {
  return a::HLLDirective<Instr>{a::LNode{std::move(name), at("a.s", line, 1)}};
}

struct LineFixture : ::testing::Test {
  a::AsConfig<Reg> config = nutConfig();
  std::vector<a::Section<Op>> sections;

  // Section n, counted from 1, holds one fragment with the ID 10 * n. Relocations against
  // fragments can thus be told apart: 10 is the first section's, 30 the third's.
  void add(common::SectionType type, std::vector<Op> nodes) {
    const auto id = static_cast<std::int64_t>(sections.size() + 1);
    a::Fragment<Op> fragment{a::FragmentID{10 * id}, {}, translator::Alignment{1}, std::nullopt,
                             std::nullopt,           0,  std::move(nodes)};
    sections.push_back(a::Section<Op>{a::SectionID{id},
                                      a::sectionName("s" + std::to_string(id)),
                                      type,
                                      std::nullopt,
                                      {std::move(fragment)},
                                      0});
  }

  // Passes all sections, whatever their type, and leaves the choice to writeLineInfo. The pairs
  // point into the sections member, which must not change while they are in use. The endian
  // argument reaches the Runner alone; config.endian has to be set by the test.
  auto write(std::vector<std::string> dirs = {}, Endian endian = Endian::BigEndian) const {
    std::vector<SectionFragment<Instr>> pairs;
    for (const auto& s : sections)
      pairs.emplace_back(&s, &s.sectionFragments.front());
    return writeLineInfo<State>(config, Runner{endian}, "/w", dirs, "m.s", pairs,
                                elf::emptySectionRecord);
  }
};

// 4-byte addresses as DW_LNE_set_address carries them; the primary source
// m.s is file 0 even without code.
const std::string emptyTables = "00 00 00 32 00 05 04 00 00 00 00 2a "
                                "01 01 01 00 1e 0d 00 01 01 01 01 00 00 00 00 00 00 01 "
                                "01 01 08 01 2f 77 00 "
                                "04 01 08 02 0f 03 0f 04 0f 01 6d 2e 73 00 00 00 00";

TEST_F(LineFixture, UnitWithoutCodeIsTheHeaderAlone) {
  // Code in a DATA section gives neither a line program nor a file entry: d.s is missing from the
  // expected tables.
  add(common::SectionType::DATA, {code(1, "d.s", 1, 1)});
  const auto built = write();
  // The header length 0x2a (42) plus the 8 bytes between the two length fields is the unit length
  // 0x32 (50), so nothing follows the header.
  EXPECT_EQ(hex(finished(built)), emptyTables);
  EXPECT_TRUE(built.sectionRecord._lineProgramOffsets.empty());
  config.endian = Endian::LittleEndian;
  EXPECT_EQ(hex(finished(write({}, Endian::LittleEndian)).substr(0, 12)),
            "32 00 00 00 05 00 04 00 2a 00 00 00");
}

TEST_F(LineFixture, SmallProgramRowsFilesColumnsAndAttributes) {
  add(common::SectionType::TEXT,
      {label("start", 1), code(1, "a.s", 2, 3),
       code(2, a::aNode(translator::IAttr::IA_Cond,
                        a::Node<Instr>{a::INode<Instr>{Instr{"jc"}, at("a.s", 3, 3)}})),
       code(1, "b.s", 1, 1)});
  const auto built = write();
  EXPECT_EQ(hex(finished(built)), "00 00 00 5f 00 05 04 00 00 00 00 38 "
                                  "01 01 01 00 1e 0d 00 01 01 01 01 00 00 00 00 00 00 01 "
                                  "01 01 08 01 2f 77 00 "
                                  // file 0 the primary source, then the code's files from 1
                                  "04 01 08 02 0f 03 0f 04 0f 03 6d 2e 73 00 00 00 00 "
                                  "61 2e 73 00 00 00 00 62 2e 73 00 00 00 00 "
                                  // set_address start; column 3, special opcode line +1
                                  "00 05 02 00 00 00 00 05 03 0e "
                                  // attribute IA_Cond; special opcode line +1, address +1
                                  "00 02 85 02 2c "
                                  // file 2, column 1, attribute cleared; line -2, address +2, copy
                                  "04 02 05 01 00 02 85 00 03 7e 02 02 01 "
                                  // end of sequence at the last row's address
                                  "00 01 01");
  // The program starts after the 12 leading bytes and the header length 0x38 (56): 12 + 56 = 68.
  // The address operand lies 3 bytes further on, at 71.
  EXPECT_EQ(built.sectionRecord._lineProgramOffsets, std::vector<std::uint64_t>{68});
  ASSERT_EQ(built.relocations.size(), 1u);
  EXPECT_EQ(built.relocations[0],
            (TestReloc{71, translator::RelNamedSymbol{common::intern("start")}}));
}

TEST_F(LineFixture, EachFragmentStartsAfreshAtItsOwnStart) {
  add(common::SectionType::TEXT, {});
  add(common::SectionType::BSS, {code(1, "z.s", 1, 1)});
  // This label does not become the relocation's target: the start address below is relative to
  // fragment 30, unlike with "start" above.
  add(common::SectionType::TEXT, {label("local$", 1), code(1, "a.s", 1, 0)});
  const auto built = write({"d"});
  const common::Bytes bytes = finished(built);
  // One file (a.s): the BSS item is not listed.
  EXPECT_EQ(built.sectionRecord._lineProgramOffsets.size(), 2u);
  const std::uint64_t first = built.sectionRecord._lineProgramOffsets[0];
  // The fragment without rows ends where it starts.
  EXPECT_EQ(hex(bytes.substr(first)), "00 05 02 00 00 00 00 00 01 01 "
                                      "00 05 02 00 00 00 00 0d 00 01 01");
  ASSERT_EQ(built.relocations.size(), 2u);
  EXPECT_EQ(built.relocations[0], (TestReloc{first + 3, translator::RelSection{{10}, 0}}));
  EXPECT_EQ(built.relocations[1], (TestReloc{first + 13, translator::RelSection{{30}, 0}}));
}

// The end-of-sequence row stays at the last row's address, even when the
// last item is two words long: the sequence's inclusive end then never
// reaches the first word of the code placed after the fragment.
TEST_F(LineFixture, TheSequenceEndsAtItsLastRowsAddress) {
  add(common::SectionType::TEXT, {code(1, "a.s", 2, 0), code(2, "a.s", 3, 0)});
  // Without a label the start address is relative to the fragment. File 1 and column 0 are the
  // initial values and need no instruction. The last item starts at address 1 and runs to 3, yet
  // no advance precedes EndSequence.
  const std::vector<LineInstruction> expected{
      StartProgramFragment{}, SetAddress<translator::RelSymbol>{translator::RelSection{{10}, 0}},
      Special{{14, 1, 0}}, Special{{44, 1, 1}}, EndSequence{}};
  EXPECT_EQ(fragmentProgram(config, FileMap{{"a.s", 1}}, sections.front().sectionFragments.front()),
            expected);
}

TEST(LineRows, InstructionChoice) {
  const auto config = nutConfig();
  using L = LNState<std::uint64_t>;
  // The previous row is the initial state, so registers other than address and line are equal in
  // both and add no instruction.
  const L p = newLNState<std::uint64_t>(0, true);
  const auto row = [&](std::uint64_t address, std::int64_t line) {
    L r = p;
    r._smAddress = address;
    r._smLine = line;
    return r;
  };
  const struct {
    L r;
    std::vector<LineInstruction> instructions;
  } cases[] = {
      {row(0, 1), {Special{{13, 0, 0}}}},
      {row(2, 2), {Special{{74, 1, 2}}}},
      {row(2, 0), {AdvanceLine{-1}, AdvancePC{2}, Copy{}}},
      {row(9, 1), {AdvancePC{9}, Copy{}}},
      {row(0, 31), {AdvanceLine{30}, Copy{}}},
  };
  for (const auto& c : cases) {
    std::vector<LineInstruction> out;
    rowInstructions(out, config.dwarfConfig, c.r, p);
    EXPECT_EQ(out, c.instructions) << c.r._smAddress << " " << c.r._smLine;
  }
}

// Extended opcodes are a zero byte, a length, then the opcode and its operands. The length counts
// the opcode: the defined file has 1 + 3 + 3 = 7 bytes, its name ending in a zero byte, and
// discriminator 200 has 1 + 2 = 3, as its ULEB128 takes two.
TEST(LineEncoding, ExtendedAndStandardOpcodes) {
  const auto bytes = [](const LineInstruction& i) {
    return hex(Runner{}(elf::emptySectionRecord, [&](State& s) { encodeInstr(s, i); }).bytes);
  };
  EXPECT_EQ(bytes(AdvanceLine{-1}), "03 7f");
  EXPECT_EQ(bytes(SetFile{FileNo{0}}), "04 00");
  EXPECT_EQ(bytes(SetIAttr{translator::IAttr::IA_Char}), "00 02 85 08");
  EXPECT_EQ(bytes(EndSequence{}), "00 01 01");
  EXPECT_EQ(bytes(DefineFile{FileEntry{"\xc3\xa9", PathIndex{1}, 2, 3}}),
            "00 07 03 c3 a9 00 01 02 03");
  EXPECT_EQ(bytes(SetDiscriminator{200}), "00 03 04 c8 01");
  EXPECT_EQ(bytes(SetIsa{5}), "0c 05");
  // This instruction has no encoding here; asking for one is an internal error.
  EXPECT_EQ(elf::test_failure::internalMessage([&] { bytes(FixedAdvancePC{1}); }),
            "fixedAdvancePC not used");
}

} // namespace
} // namespace vornale::file::dwarf
