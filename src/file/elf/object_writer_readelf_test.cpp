// Objects the writer makes, as binutils' readelf sees them.

#include "file/elf/object_writer.hpp"

#include "translator/assembler/test_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <unistd.h>

namespace vornale::file::elf {
namespace {

namespace a = translator::assembler;
namespace expr = translator::expr;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using translator::target::nut::CPU;
using translator::target::nut::Reg;

// A name with equality is enough: the fragments hold words, relocations and space, so no
// instruction is ever encoded.
struct Instr {
  std::string name;
  friend bool operator==(const Instr&, const Instr&) = default;
};
using Op = a::OpCode<Instr>;
using Section = a::Section<Op>;

const a::Node<Instr> line =
    a::INode<Instr>{Instr{"nop"}, a::SourceContext{{common::SourcePos{{"r.s", 1, 1}, " nop"}}}};

Op words(std::vector<std::int64_t> values) {
  std::vector<expr::Expr> exprs;
  for (const std::int64_t v : values)
    exprs.push_back(expr::Value{v});
  return a::OpWords<Instr>{exprs, line};
}

// The caller states the size, which has to match the nodes at two bytes a word. The alignment of 2
// comes back as the last column of readelf's section lines.
a::Fragment<Op> fragment(std::int64_t id, std::vector<Op> nodes, std::uint64_t size) {
  return a::Fragment<Op>{a::FragmentID{id},
                         {a::FragmentAttribute::Root},
                         translator::Alignment{2},
                         std::nullopt,
                         std::nullopt,
                         size,
                         std::move(nodes)};
}

Section section(std::int64_t id, std::string name, common::SectionType type,
                std::vector<a::Fragment<Op>> fragments) {
  return Section{a::SectionID{id}, a::sectionName(name), type,
                 std::nullopt,     std::move(fragments), 0};
}

// Writes the object into a fresh directory and gives readelf's report,
// standard error included.
class ReadelfFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    // The directory is recorded only on success, because TearDown deletes it with its contents.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornale-readelf-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string readelf(const std::string& name, const std::vector<Section>& units) {
    const std::string path = (dir_ / name).string();
    const auto diagnostics = writeObjectCode<Reg, CPU, Instr>(
        [](CPU core) { return common::show(core); }, [](const auto&) { return std::nullopt; },
        [](const auto&) { return std::nullopt; }, config, common::Language::Assembly, options,
        dwarf::ToolSpecificDebugInfo{}, path, units, environment, {}, {}, {});
    EXPECT_TRUE(diagnostics.empty());
    // The -W option keeps each section header on one line, which the patterns in the tests rely
    // on. Joining standard error to the output lets expectClean see readelf's complaints.
    const std::string command = "readelf -h -S -s -r -W '" + path + "' 2>&1";
    // The pointer's deleter is pclose, so the pipe is closed on return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
      out.append(buffer, n);
    return out;
  }

  // A later definition of the same name replaces the earlier one.
  void define(const std::string& name, expr::Expr value, translator::SymbolBinding binding) {
    environment.symbolTree.insert_or_assign(
        translator::PlainSymbolKey{common::intern(name)},
        a::SymbolValue{std::move(value), binding, std::nullopt, common::Pos<>{"r.s", 1, 1}});
  }

  // GoogleTest makes a new fixture object for each test, so symbols defined in one test do not
  // reach another.
  a::AsConfig<Reg> config = a::testing::configFor(a::testing::nutRecord(CPU::Nut));
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  a::Environment environment;

private:
  std::filesystem::path dir_;
};

void expectClean(const std::string& report) {
  // Leaving out the first letter matches the words with and without a capital.
  EXPECT_THAT(report, Not(HasSubstr("arning")));
  EXPECT_THAT(report, Not(HasSubstr("rror")));
  EXPECT_THAT(report, Not(HasSubstr("readelf:")));
  EXPECT_THAT(report, ContainsRegex("Class: +ELF32"));
  EXPECT_THAT(report, ContainsRegex("Data: +2's complement, big endian"));
  EXPECT_THAT(report, ContainsRegex("Type: +REL \\(Relocatable file\\)"));
  // 0x4159 is the toolchain's own code for the Nut, which readelf does not know and so prints as a
  // number.
  EXPECT_THAT(report, ContainsRegex("Machine: +<unknown>: 0x4159"));
  EXPECT_THAT(report, ContainsRegex("Section header string table index: 1"));
  EXPECT_THAT(report, ContainsRegex("\\] \\.strtab +STRTAB "));
  // Two spellings are accepted for a section type in the user range; the offset from its start is
  // the part that matters.
  EXPECT_THAT(report, ContainsRegex("\\] \\.vornale_info +(LOUSER|<unknown>)\\+0xa "));
  EXPECT_THAT(report, ContainsRegex("\\] \\.vornale_config_info +(LOUSER|<unknown>)\\+0xb "));
  // The entry size is in hexadecimal: 10 is the 16 bytes of an ELF32 symbol. The 1 after it links
  // to the string table in section 1.
  EXPECT_THAT(report, ContainsRegex("\\] \\.symtab +SYMTAB .* 10 +1 +"));
}

TEST_F(ReadelfFixture, TextOnly) {
  const auto report = readelf("text.o", {section(1, "code", common::SectionType::TEXT,
                                                 {fragment(10, {words({0x130, 0x3E0})}, 4)})});
  expectClean(report);
  EXPECT_THAT(report, ContainsRegex("Number of section headers: +6"));
  // The null section's offset is where the headers end: 52 bytes of ELF header and 6 section
  // headers of 40 make 292, 0x124. Adding a section moves it.
  EXPECT_THAT(report, ContainsRegex("\\[ 0\\] +NULL +00000000 000124 000000 00 +0 +0 +1"));
  EXPECT_THAT(report,
              ContainsRegex("\\[ 2\\] code +PROGBITS +00000000 0001d2 000004 00 +AX +0 +0 +2"));
}

TEST_F(ReadelfFixture, TextDataAndBss) {
  define("counter", expr::Reloc{expr::SectionID{2}, a::FragmentID{20}, 0}, translator::Public{});
  const auto report = readelf(
      "tdb.o", {section(1, "code", common::SectionType::TEXT, {fragment(10, {words({1})}, 2)}),
                section(2, "data", common::SectionType::DATA, {fragment(20, {words({2, 3})}, 4)}),
                section(3, "bss", common::SectionType::BSS,
                        {fragment(30, {a::SpaceNode<Instr>{8, line}}, 8)})});
  expectClean(report);
  EXPECT_THAT(report, ContainsRegex("\\[ 2\\] code +PROGBITS .* AX "));
  EXPECT_THAT(report, ContainsRegex("\\[ 3\\] data +PROGBITS .* 000004 00 +WA "));
  EXPECT_THAT(report, ContainsRegex("\\[ 4\\] bss +NOBITS .* 000008 00 +WA "));
  // The symbol's section column must name the ELF section that holds fragment 20, which is 3.
  EXPECT_THAT(report, ContainsRegex("GLOBAL +DEFAULT +3 counter"));
}

// Each fragment becomes an ELF section of its own, so the name code appears twice, with the sizes
// 2 and 4.
TEST_F(ReadelfFixture, TwoFragmentsOfOneSection) {
  const auto report = readelf(
      "two.o", {section(1, "code", common::SectionType::TEXT,
                        {fragment(10, {words({1})}, 2), fragment(11, {words({2, 3})}, 4)})});
  expectClean(report);
  EXPECT_THAT(report, ContainsRegex("\\[ 2\\] code +PROGBITS .* 000002 00 +AX "));
  EXPECT_THAT(report, ContainsRegex("\\[ 3\\] code +PROGBITS .* 000004 00 +AX "));
}

TEST_F(ReadelfFixture, RelocationsSection) {
  define("entry", expr::Reloc{expr::SectionID{1}, a::FragmentID{10}, 0}, translator::Public{});
  define("external", expr::Value{0}, translator::Extern{});
  const translator::RelocationExpr call{std::nullopt,
                                        translator::unusedRelocation(translator::RelID{4}), 0,
                                        expr::Identifier{common::intern("external")}, 0};
  // The target is a place in the same fragment that has no name, so the writer must supply a
  // symbol for it.
  const translator::RelocationExpr jump{std::nullopt,
                                        translator::unusedRelocation(translator::RelID{4}), 0,
                                        expr::Reloc{expr::SectionID{1}, a::FragmentID{10}, 4}, 0};
  const Op relocated =
      a::RelocationNode<Instr>{std::nullopt, {call}, std::make_shared<const Op>(words({0, 0}))};
  const Op local =
      a::RelocationNode<Instr>{std::nullopt, {jump}, std::make_shared<const Op>(words({0}))};
  // The first word fills bytes 0 and 1, the call bytes 2 to 5 and the jump bytes 6 and 7, which
  // gives the relocation offsets 2 and 6 below.
  const auto report =
      readelf("rel.o", {section(1, "code", common::SectionType::TEXT,
                                {fragment(10, {words({1}), relocated, local}, 8)})});
  expectClean(report);
  // 0x18 bytes hold two entries of 12. The link 6 is the symbol table, and the 2 is the section
  // that the relocations apply to.
  EXPECT_THAT(report, ContainsRegex("\\[ 5\\] \\.relocations +RELA .* 000018 0c +6 +2 +1"));
  EXPECT_THAT(report, ContainsRegex("Relocation section '\\.relocations' at offset 0x[0-9a-f]+ "
                                    "contains 2 entries"));
  // In ELF32 the info word holds the symbol index above its low eight bits and the type in them:
  // 0x304 is symbol 3 with type 4.
  EXPECT_THAT(report, ContainsRegex("00000002 +00000304 .* external \\+ 0"));
  EXPECT_THAT(report, ContainsRegex("00000006 +00000104 "));
  // The jump refers to symbol 1, a local section symbol whose value 4 carries the target's offset
  // within the code.
  EXPECT_THAT(report, ContainsRegex("1: 00000004 +0 SECTION +LOCAL +DEFAULT +2 code"));
  EXPECT_THAT(report, ContainsRegex("NOTYPE +GLOBAL +DEFAULT +UND external"));
}

} // namespace
} // namespace vornale::file::elf
