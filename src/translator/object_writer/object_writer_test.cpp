/*
 * Writes objects in memory from small hand-made sections and checks their bytes against the
 * big-endian ELF32 layout. The fixture holds the symbols, configuration and options, and its
 * object method turns them and the given units into bytes and diagnostics. The tests then decode
 * the header table from those bytes and cut out section contents by offset and size, so order,
 * links and numbering are read from the file itself. Symbols and settings must be in place before
 * object is called. The last test calls the item writers directly.
 */
#include "translator/object_writer/object_writer.hpp"

#include "file/dwarf/test_hex.hpp"
#include "file/elf/test_failure.hpp"
#include "translator/object_writer/test_object.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vornale::file::elf {
namespace {

using namespace test_object;
using dwarf::test_bytes::hex;

const a::Node<Instr> line = nopAt("m.s", 5);

// One section header as the file holds it (big-endian).
struct Shdr {
  std::string name;
  std::uint32_t type, flags, addr, offset, size, link, info, align, entsize;
};

// The cast matters: a byte of 0x80 or more held in a signed char would extend its sign over the
// higher bits. The bytes 00 00 01 24 give 292.
std::uint32_t be32(const common::Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}
std::uint16_t be16(const common::Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b.at(at)) << 8) |
                                    static_cast<unsigned char>(b.at(at + 1)));
}

// Works in two passes, because a name is an offset into .strtab and that section's own header must
// be decoded first. The count is read at byte 48 of the file header, and the headers of 40 bytes
// each start at byte 52.
std::vector<Shdr> sections(const common::Bytes& file) {
  const std::uint16_t count = be16(file, 48);
  std::vector<Shdr> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t h = 52 + 40 * i;
    out.push_back({"", be32(file, h + 4), be32(file, h + 8), be32(file, h + 12), be32(file, h + 16),
                   be32(file, h + 20), be32(file, h + 24), be32(file, h + 28), be32(file, h + 32),
                   be32(file, h + 36)});
  }
  // The reference stays valid because the vector no longer grows; the loop below just fills in
  // names. It relies on header 1 being the string table.
  const Shdr& strtab = out.at(1);
  for (std::size_t i = 0; i < count; ++i)
    out[i].name = std::string(file.c_str() + strtab.offset + be32(file, 52 + 40 * i));
  return out;
}

// Meant for sections that have bytes in the file. The size of a NOBITS section counts memory, so
// this would return whatever follows it.
common::Bytes contents(const common::Bytes& file, const Shdr& s) {
  return file.substr(s.offset, s.size);
}

struct WriterFixture : ::testing::Test, WriterInputs {
  void define(const std::string& name, std::optional<expr::Expr> value,
              translator::SymbolBinding binding, int lineNumber = 1) {
    WriterInputs::define(name, std::move(value), binding,
                         common::SourcePos{{"m.s", lineNumber, 1}, {}});
  }

  ObjectCode object(const std::vector<Section>& units) const {
    return WriterInputs::object("m.o", units);
  }
};

std::vector<std::string> names(const std::vector<Shdr>& headers) {
  std::vector<std::string> out;
  for (const auto& h : headers)
    out.push_back(h.name);
  return out;
}

TEST_F(WriterFixture, TextOnlyObjectHasSixSections) {
  const auto file = object({section(1, "code", common::SectionType::TEXT,
                                    {fragment(10, {words({0x3FF, 1})}, 4)})})
                        .bytes;
  // After the magic come 01 for 32-bit, 02 for big-endian and 01 for the version. The last four
  // bytes are the type, 1 for a relocatable file, and the machine.
  EXPECT_EQ(hex(file.substr(0, 20)), "7f 45 4c 46 01 02 01 00 00 00 00 00 00 00 00 00 00 01 41 59");
  EXPECT_EQ(be32(file, 32), 52u);
  EXPECT_EQ(be16(file, 46), 40);
  EXPECT_EQ(be16(file, 48), 6);
  EXPECT_EQ(be16(file, 50), 1);
  const auto headers = sections(file);
  EXPECT_EQ(names(headers), (std::vector<std::string>{"", ".strtab", "code", ".vornale_info",
                                                      ".vornale_config_info", ".symtab"}));
  // Six headers of 40 bytes after the 52 bytes of the file header end at 292, where .strtab
  // starts.
  EXPECT_EQ(headers[0].offset, 292u);
  EXPECT_EQ(headers[0].align, 1u);
  EXPECT_EQ(headers[1].offset, 292u);
  EXPECT_EQ(headers[2].type, 1u);
  // Allocated (2) plus executable (4).
  EXPECT_EQ(headers[2].flags, 6u);
  EXPECT_EQ(hex(contents(file, headers[2])), "03 ff 00 01");
  EXPECT_EQ(headers[3].type, 0x8000000Au);
  EXPECT_EQ(headers[4].type, 0x8000000Bu);
  EXPECT_EQ(headers[5].type, 2u);
  EXPECT_EQ(headers[5].link, 1u);
  // For a symbol table, info is the index of the first symbol that is not local. With the null
  // entry alone it is 1, and the size is one entry of 16 bytes.
  EXPECT_EQ(headers[5].info, 1u);
  EXPECT_EQ(headers[5].entsize, 16u);
  EXPECT_EQ(headers[5].size, 16u);
  EXPECT_EQ(headers[5].offset + headers[5].size, file.size());
  // Each section starts where the one before it ends, with no padding. This sum would not hold
  // after a bss section, whose size takes no room in the file.
  for (std::size_t i = 2; i < headers.size(); ++i)
    EXPECT_EQ(headers[i].offset, headers[i - 1].offset + headers[i - 1].size) << i;
  const auto strtab = contents(file, headers[1]);
  EXPECT_EQ(strtab.substr(0, 2), std::string(2, '\0'));
  // These names are in the table although this object has none of the sections they belong to.
  for (const char* fixed :
       {".debug_line", ".debug_info", ".debug_abbrev", ".debug_addr", ".debug_rnglists",
        ".debug_loclists", ".debug_frame", ".rodata", ".relocations"})
    EXPECT_NE(strtab.find(std::string(fixed) + '\0'), std::string::npos) << fixed;
}

TEST_F(WriterFixture, SectionKindsGiveTypesAndFlags) {
  const auto file =
      object({section(1, "code", common::SectionType::TEXT, {fragment(10, {words({1})}, 2)}),
              section(2, "data", common::SectionType::DATA, {fragment(20, {words({2})}, 2)}),
              section(3, "bss", common::SectionType::BSS,
                      {fragment(30, {a::SpaceNode<Instr>{6, line}}, 6)}),
              section(4, "rom", common::SectionType::RODATA, {fragment(40, {words({3})}, 2)}),
              section(5, "keep", common::SectionType::NOINIT, {fragment(50, {words({4})}, 2)})})
          .bytes;
  const auto headers = sections(file);
  // Five program sections and the five that TextOnly also has: the null section, .strtab, the two
  // vendor sections and .symtab.
  ASSERT_EQ(headers.size(), 10u);
  struct Expected {
    std::string name;
    std::uint32_t type, flags;
  };
  // Type 1 is PROGBITS and 8 is NOBITS. The flags add up from write 1, allocate 2 and execute 4.
  const std::vector<Expected> expected = {
      {"code", 1, 6}, {"data", 1, 3}, {"bss", 8, 3}, {"rom", 1, 2}, {"keep", 1, 2}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(headers[i + 2].name, expected[i].name);
    EXPECT_EQ(headers[i + 2].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(headers[i + 2].flags, expected[i].flags) << expected[i].name;
  }
  EXPECT_EQ(headers[4].size, 6u);
}

TEST_F(WriterFixture, FragmentsBecomeSectionsAndEmptyOnesWithoutSymbolsAreDropped) {
  // Fragment 12 is as empty as fragment 11, but this symbol needs a section to refer to, so it
  // keeps its header with size 0.
  define("writer_here", at(12, 0), translator::Local{});
  const auto headers =
      sections(object({section(1, "code", common::SectionType::TEXT,
                               {fragment(10, {words({1})}, 2), fragment(11, {}, 0),
                                fragment(12, {}, 0), fragment(13, {words({2, 3})}, 4)})})
                   .bytes);
  EXPECT_EQ(names(headers),
            (std::vector<std::string>{"", ".strtab", "code", "code", "code", ".vornale_info",
                                      ".vornale_config_info", ".symtab"}));
  EXPECT_EQ(headers[3].size, 0u);
  EXPECT_EQ(headers[4].size, 4u);
  // The null entry and one local symbol come first.
  EXPECT_EQ(headers[7].info, 2u);
}

TEST_F(WriterFixture, RelocatedSectionsGetTheirOwnRelocationSectionAfterTheVendorSections) {
  // at names section 1, yet fragment 20 belongs to section 2, and the symbol is expected in the
  // data section: here the fragment decides the place. The global is defined before the local to
  // show that the table puts locals first.
  define("writer_target", at(20, 2), translator::Public{});
  define("writer_local", at(10, 0), translator::Local{});
  const auto request =
      translator::RelocationExpr{std::nullopt, translator::unusedRelocation(translator::RelID{4}),
                                 1, expr::Identifier{common::intern("writer_target")}, 0};
  const auto file =
      object({section(1, "code", common::SectionType::TEXT,
                      {fragment(10, {words({1}), relocated({request}, words({0, 0}))}, 6)}),
              section(2, "data", common::SectionType::DATA, {fragment(20, {words({7, 8})}, 4)})})
          .bytes;
  const auto headers = sections(file);
  EXPECT_EQ(names(headers),
            (std::vector<std::string>{"", ".strtab", "code", "data", ".vornale_info",
                                      ".vornale_config_info", ".relocations", ".symtab"}));
  const Shdr& rela = headers[6];
  EXPECT_EQ(rela.type, 4u);
  // The link is the index of .symtab and the info that of the code section being relocated.
  EXPECT_EQ(rela.link, 7u);
  EXPECT_EQ(rela.info, 2u);
  EXPECT_EQ(rela.entsize, 12u);
  // At byte 2 + 1 unit of 2 bytes, against the first global: index 1 + 1 local.
  EXPECT_EQ(hex(contents(file, rela)), "00 00 00 04 00 00 02 04 00 00 00 00");
  const Shdr& symtab = headers[7];
  EXPECT_EQ(symtab.info, 2u);
  const auto symbols = contents(file, symtab);
  ASSERT_EQ(symbols.size(), 48u);
  // The comparison skips the first 4 bytes of an entry, the name's offset in .strtab. What remains
  // is value, size, info, other and section index: value 0 in section 2 for the local, value 2 in
  // section 3 for the global, whose info 0x10 marks the binding.
  EXPECT_EQ(hex(symbols.substr(16 + 4, 12)), "00 00 00 00 00 00 00 00 00 00 00 02");
  EXPECT_EQ(hex(symbols.substr(32 + 4, 12)), "00 00 00 02 00 00 00 00 10 00 00 03");
}

TEST_F(WriterFixture, AShadowAddsARelocationAtTheFragmentStart) {
  auto shadowed = fragment(10, {words({1})}, 2);
  shadowed.fragmentShadow = a::ShadowNode<Instr>{a::FragmentID{10}, at(20, 0), line};
  const std::vector<Section> units = {
      section(1, "code", common::SectionType::TEXT, {shadowed}),
      section(2, "data", common::SectionType::DATA, {fragment(20, {words({7})}, 2)})};
  // The configuration does not yet name a relocation for shadows, so the same units fail here and
  // succeed once shadowRelID is set.
  EXPECT_EQ(test_failure::internalMessage([&] { object(units); }),
            "unable to find shadow relocation");
  config.shadowRelID = translator::RelID{4};
  const auto file = object(units).bytes;
  const auto headers = sections(file);
  ASSERT_EQ(headers[6].name, ".relocations");
  // Against a new section symbol at the start of the data section.
  EXPECT_EQ(hex(contents(file, headers[6])), "00 00 00 00 00 00 01 04 00 00 00 00");
  EXPECT_EQ(headers[7].info, 2u);
  // Info 3 is a local section symbol and the last two bytes are the data section's index. The cut
  // runs to the end of the table, so this also shows that no further symbol follows.
  EXPECT_EQ(hex(contents(file, headers[7]).substr(16 + 12)), "03 00 00 03");
}

TEST_F(WriterFixture, DebugSectionsFollowTheProgramSectionsInTheirOrder) {
  options._optDebugInfo = true;
  debugInfo = dwarf::unitDebugInfo<Reg>(
      common::newToolArch({translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"},
                          common::Tool::Assembler, "gorvel"),
      common::Language::Assembly, "/w", "m.s");
  auto builder = [](std::string text) {
    // The text is captured by value, since the builder runs inside object, long after this
    // lambda's parameter is gone.
    return dwarf::ToolSpecificDebugInfo<Reg>::SectionBuilder(
        [text](const a::AsConfig<Reg>&, const SectionRunner& run, const SectionRecord& record) {
          auto result = run(record, [&](ObjectPutState& s) { s.putString(text); });
          return BuiltSection{[](const common::Bytes& b) { return b; }, result.bytes,
                              result.relocations, result.sectionRecord};
        });
  };
  // Has to come after the assignment of debugInfo, which would replace the list.
  debugInfo.extraDebugSections = {{".debug_extra", builder("x")}, {".debug_more", builder("y")}};
  const auto file =
      object({section(1, "code", common::SectionType::TEXT, {fragment(10, {words({1})}, 2)})})
          .bytes;
  const auto headers = sections(file);
  EXPECT_EQ(names(headers),
            (std::vector<std::string>{"", ".strtab", "code", ".debug_extra", ".debug_more",
                                      ".debug_line", ".debug_info", ".debug_frame", ".debug_abbrev",
                                      ".vornale_info", ".vornale_config_info", ".relocations",
                                      ".relocations", ".symtab"}));
  EXPECT_EQ(contents(file, headers[3]), "x");
  EXPECT_EQ(contents(file, headers[4]), "y");
  // The compile unit's declaration: comp_dir, language, name and producer
  // as strings and ULEB128.
  EXPECT_EQ(hex(contents(file, headers[8])), "01 11 00 1b 08 13 0f 03 08 25 08 00 00 00");
}

TEST_F(WriterFixture, UnrepresentableSymbolsAreReportedAndLeftOut) {
  define("writer_sum", expr::Identifier{common::intern("writer_elsewhere")}, translator::Public{},
         9);
  const auto code = object({});
  ASSERT_EQ(code.diagnostics.size(), 1u);
  EXPECT_EQ(code.diagnostics[0].position.sourcePosition, (common::Pos<>{"m.s", 9, 1}));
  // The object is still written, and its last section, .symtab, holds just the null entry.
  EXPECT_EQ(sections(code.bytes).back().size, 16u);
}

TEST_F(WriterFixture, DataItemsUseTheWriterOfTheirSize) {
  // Items of 10 bits take two bytes each, so 0x2AB becomes 02 ab.
  const Op data = a::Data<Instr>{10, {words({0x2AB}), words({0x3FF})}, line};
  const auto file =
      object({section(1, "d", common::SectionType::DATA, {fragment(10, {data}, 4)})}).bytes;
  EXPECT_EQ(hex(contents(file, sections(file)[2])), "02 ab 03 ff");
  const Op odd = a::Data<Instr>{20, {words({1})}, line};
  EXPECT_EQ(test_failure::internalMessage([&] {
              object({section(1, "d", common::SectionType::DATA, {fragment(10, {odd}, 4)})});
            }),
            "unsupported data size in ELF.Write: 20");
  // Opcode words must be plain numbers by the time they are written; a name left in one is an
  // internal failure, not a diagnostic.
  const Op symbolic = a::OpWords<Instr>{{expr::Identifier{common::intern("x")}}, line};
  EXPECT_EQ(test_failure::internalMessage([&] {
              object({section(1, "c", common::SectionType::TEXT, {fragment(10, {symbolic}, 2)})});
            }),
            "ELF encode, not bits: x");
}

TEST(DataItems, WriteEachSupportedWidth) {
  const PutRecord& big = putRecord(translator::clang::Endian::BigEndian);
  common::Bytes out;
  // A negative value is written as its two's complement, so -1 in 8 bits is ff.
  putDataItem(big, out, 8, -1);
  putDataItem(big, out, 24, 0x123456);
  putDataItem(big, out, 64, 1);
  EXPECT_EQ(hex(out), "ff 12 34 56 00 00 00 00 00 00 00 01");
  // 0x400 is one more than 0x3FF, the largest value of 10 bits. Both of these checks ask whether a
  // failure is raised and leave its text open.
  EXPECT_TRUE(test_failure::internalMessage([&] { putDataItem(big, out, 10, 0x400); }));
  EXPECT_TRUE(test_failure::internalMessage([&] { putOpcodeUnit(big, out, 3, 0); }));
}

} // namespace
} // namespace vornale::file::elf
