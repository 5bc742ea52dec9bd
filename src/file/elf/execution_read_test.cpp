// The program image of executables that the executable writer builds.

#include "file/elf/execution_read.hpp"

#include "common/file_io.hpp"
#include "file/elf/execution_write.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vornale::file::elf {
namespace execution_read_test {
namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::Pair;
using translator::clang::Arch;
using translator::clang::Endian;

CallerSection callerSection(const Bytes& name, Bytes contents,
                            ELFSectionType type = ELFSectionType::SHT_PROGBITS) {
  const std::uint64_t size = contents.size();
  return {name, type, {}, 0, 0, size, 0, 0, translator::noAlign, 0, std::move(contents)};
}

Segment segment(std::uint32_t type, Bytes contents) {
  const auto size = static_cast<std::uint32_t>(contents.size());
  return {type, 0, 0x4000, 0x4000, size, size, 5, 0, std::move(contents)};
}

ExecutableSymbolTableEntry symbol(const Bytes& name, std::uint64_t value,
                                  std::optional<translator::SymbolType> type,
                                  SectionIndex section = absoluteSI) {
  return SymbolEntry<Bytes, SectionIndex>{name, value,   2,    translator::Public{},
                                          type, section, "a.o"};
}

const translator::assembler::AsConfig<translator::target::nut::Reg>& nutConfig() {
  static const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  return config;
}

class ProgramImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornale-image-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string path = (dir_ / name).string();
    common::replaceFile(path, bytes);
    return path;
  }

  std::filesystem::path dir_;
};

// An executable with every kind of section and symbol the image sorts.
Bytes sampleExecutable() {
  const ExecutableNames names{".debug_info",          ".debug_line", ".debug_str", ".text", ".dbg",
                              ".vornale_config_info", "f",           "abs",        "label"};
  const ExecutableSymbolMap symbols{
      {"f", symbol("f", 0x4010, translator::SymbolType{translator::SymFunc{}})},
      {"abs", symbol("abs", 0xFFFFFFFF, std::nullopt)},
      {"label", symbol("label", 0x4012, std::nullopt, SectionIndexNumber{2})}};
  const std::vector<Segment> segments{segment(1, "aa"), segment(0x70000000, "module"),
                                      segment(1, "bbbb")};
  const std::vector<CallerSection> sections{
      callerSection(".debug_info", "info"),
      callerSection(".text", "code"),
      callerSection(".dbg", "short"),
      callerSection(".debug_str", "first"),
      callerSection(".debug_line", "", ELFSectionType::SHT_NOBITS),
      callerSection(".vornale_config_info", "config", ELFSectionType::SHT_VENDOR_CONFIG_INFO),
      callerSection(".debug_str", "second")};
  return executableBytes({Arch::ArchNut, Endian::BigEndian, "__program_start", false}, names,
                         symbols, segments, sections);
}

TEST_F(ProgramImageTest, SortsSectionsSegmentsAndSymbols) {
  const auto image = readProgram(nutConfig(), write("a.elf", sampleExecutable()));
  ASSERT_TRUE(image.has_value()) << image.error();

  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  for (const auto& [name, headers] : image->debugSections) {
    std::vector<std::string> contents;
    for (const auto& h : headers)
      contents.push_back(h.sh_data);
    sections.emplace_back(name, contents);
  }
  EXPECT_THAT(sections, ElementsAre(Pair(".debug_info", ElementsAre("info")),
                                    Pair(".debug_str", ElementsAre("first", "second")),
                                    Pair(".vornale_config_info", ElementsAre("config"))));

  std::vector<std::pair<std::uint32_t, std::vector<std::string>>> segments;
  for (const auto& [type, list] : image->segmentMap) {
    std::vector<std::string> contents;
    for (const auto& s : list)
      contents.push_back(s.p_contents);
    segments.emplace_back(type, contents);
  }
  EXPECT_THAT(segments, ElementsAre(Pair(1U, ElementsAre("aa", "bbbb")),
                                    Pair(0x70000000U, ElementsAre("module"))));

  // An untyped symbol of a section is a label and names an address; an
  // untyped absolute symbol is a value.
  const TypedSymbol function{0x4010, translator::Public{}, translator::SymFunc{}};
  const TypedSymbol label{0x4012, translator::Public{}, std::nullopt};
  EXPECT_THAT(image->symbolTable, ElementsAre(Pair("f", function), Pair("label", label)));
  EXPECT_THAT(image->absSymbolTable, ElementsAre(Pair("abs", 4294967295)));
  EXPECT_EQ(image->programHeader.e_phnum, 3U);
}

// Two objects' local labels of one name are two symbols of the file: the
// image keeps both, in the order of the file's table.
TEST_F(ProgramImageTest, KeepsEverySymbolOfANameThatSeveralLocalsBear) {
  const auto local = [](std::uint64_t value) {
    ExecutableSymbolTableEntry entry = symbol("clear", value, translator::SymFunc{});
    std::get<SymbolEntry<Bytes, SectionIndex>>(entry).st_bind = translator::Local{};
    return entry;
  };
  const ExecutableSymbolMap symbols{{"clear", local(0x4007)},
                                    {"clear 2", local(0x400c)},
                                    {"main", symbol("main", 0x4002, translator::SymFunc{})}};
  const auto image = readProgram(
      nutConfig(),
      write("a.elf", executableBytes({Arch::ArchNut, Endian::BigEndian, "__program_start", false},
                                     {"clear", "main"}, symbols, {}, {})));
  ASSERT_TRUE(image.has_value()) << image.error();
  const auto function = [](std::uint64_t value, translator::SymbolBinding binding) {
    return TypedSymbol{value, binding, translator::SymFunc{}};
  };
  EXPECT_THAT(image->symbolTable,
              ElementsAre(Pair("clear", function(0x4007, translator::Local{})),
                          Pair("clear", function(0x400c, translator::Local{})),
                          Pair("main", function(0x4002, translator::Public{}))));
}

TEST_F(ProgramImageTest, ReturnsTheReaderTextForAFileThatIsNotELF) {
  const std::string path = write("x.elf", "not an executable at all, not even close to one");
  const auto image = readProgram(nutConfig(), path);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error(), path + ": not an ELF file");
}

TEST_F(ProgramImageTest, ReturnsThePlatformTextForAMissingFile) {
  const std::string path = (dir_ / "x.elf").string();
  const auto image = readProgram(nutConfig(), path);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error(), path + ": openFile: does not exist (No such file or directory)");
}

} // namespace
} // namespace execution_read_test
} // namespace vornale::file::elf
