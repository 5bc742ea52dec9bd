#include "debugger/kernel/debug_info.hpp"

#include "file/dwarf/test_hex.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using file::dwarf::CfiLookup;
using file::elf::NamedSectionHeader;
using file::dwarf::test_bytes::unhex;
using translator::target::nut::Reg;

const std::string program = "P";

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

NamedSectionHeader section(const std::string& name, const std::string& hexBytes) {
  NamedSectionHeader header{};
  header.sh_name = name;
  header.sh_data = unhex(hexBytes);
  return header;
}

// Sections by name, each name with its sections' contents in hex.
DebugSections sectionsOf(const std::vector<std::pair<std::string, std::vector<std::string>>>& spec) {
  DebugSections sections;
  for (const auto& [name, contents] : spec) {
    auto& list = sections[name];
    for (const auto& bytes : contents)
      list.push_back(section(name, bytes));
  }
  return sections;
}

// The vectors are little-endian.
const auto nutConfig = translator::assembler::testing::configFor(
    translator::assembler::testing::nutRecord(translator::target::nut::CPU::Nut),
    translator::clang::Endian::LittleEndian);

// The directories each source-file registration was handed.
struct Recorder {
  std::vector<CompileDirectories> cdirs;
  info::AddSourceFile adder() {
    return [this](const EnvironmentDirectories& env, bool, const std::string&,
                  const info::SourceFiles& files, const std::string&) {
      cdirs.push_back(env.cdir);
      return files;
    };
  }
};

auto load(const DebugSections& sections, Recorder* recorder = nullptr) {
  Recorder fallback;
  const EnvironmentDirectories directories{{{"/old", {}}}, "/cwd", "/home"};
  return createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program, sections,
                              code, {}, {}, (recorder ? recorder : &fallback)->adder(),
                              directories);
}

std::string failure(const std::string& message) {
  return "cannot read debug info for " + program + ": " + message;
}

const std::string mismatch = failure("mismatching .debug_info and .debug_abbrev sections");

// A compile unit with a name (code 1) and one that also names a directory
// (code 2), and DWARF 5 units of them.
const std::string abbrev = "01 11 00 03 08 00 00 02 11 00 03 08 1b 08 00 00 00";
const std::string unitA = "10 00 00 00 05 00 01 04 00 00 00 00 02 61 2e 63 00 2f 64 00";
const std::string unitB = "10 00 00 00 05 00 01 04 00 00 00 00 02 62 2e 63 00 2f 64 00";
const std::string unitE = "0d 00 00 00 05 00 01 04 00 00 00 00 01 65 2e 63 00";
// A unit naming range-list base 12 and address table 8, and a range-list
// section whose one list takes its base from address index 0.
const std::string listAbbrev = "01 11 00 74 17 73 17 00 00 00";
const std::string listUnit = "11 00 00 00 05 00 01 04 00 00 00 00 01 0c 00 00 00 08 00 00 00";
const std::string rangeListAtIndex0 = "0f 00 00 00 05 00 04 00 01 00 00 00 04 00 00 00 01 00 00";
const std::string addrVersion4 = "08 00 00 00 04 00 04 00";
const std::string cieWithOpcode2E = "0c 00 00 00 ff ff ff ff 04 00 04 00 01 7c 00 2e";
const std::string cie = "0c 00 00 00 ff ff ff ff 04 00 04 00 01 7c 00 00";
const std::string emptyVendor = "00 00 00 00 01 00 0a 00 00 00 00";
const std::string badVendor = "00 00 00 00 02 00";

TEST(CreateDebugInfo, NoDebugSectionGivesEmptyTables) {
  const auto info = load({});
  ASSERT_TRUE(info) << info.error().front();
  const DebugInfo<Reg>& r = **info;
  EXPECT_TRUE(r._entries->empty());
  EXPECT_TRUE(r._dies->isEmpty());
  EXPECT_TRUE(r._addressTables->empty());
  EXPECT_TRUE(r.rawLocationLists->empty());
  EXPECT_TRUE(r._cfiLookup->table().cies().empty());
  EXPECT_TRUE(r._cfiLookup->table().fdes().empty());
  EXPECT_TRUE(r._vendorInfo->empty());
  EXPECT_TRUE(r._compileDirectory->empty());
  EXPECT_FALSE(r._sourceLineInfo->has_value());
  EXPECT_EQ(*r._sourceFiles, info::newSourceFiles);
  EXPECT_EQ(*r._debugInfoEndian, nutConfig.endian);
}

TEST(CreateDebugInfo, SectionRulesGiveTheirTexts) {
  const struct {
    std::string name;
    DebugSections sections;
    std::vector<std::string> texts;
  } cases[] = {
      {"InfoAlone", sectionsOf({{".debug_info", {unitE}}}), {mismatch}},
      {"AbbrevAlone", sectionsOf({{".debug_abbrev", {abbrev}}}), {mismatch}},
      {"TwoInfoOneAbbrev", sectionsOf({{".debug_info", {unitE, unitE}}, {".debug_abbrev", {abbrev}}}),
       {mismatch}},
      {"AddrVersion4ThenRangeList",
       sectionsOf({{".debug_info", {listUnit}},
                   {".debug_abbrev", {listAbbrev}},
                   {".debug_addr", {addrVersion4}},
                   {".debug_rnglists", {rangeListAtIndex0}}}),
       {failure("only supports reading DWARF 5 (.debug_addr uses 4)"),
        failure("cannot look up address from .debug_rnglists with index 0")}},
      {"MismatchThenFrame",
       sectionsOf({{".debug_info", {unitE}}, {".debug_frame", {cieWithOpcode2E}}}),
       {mismatch, failure("unknown CFA tag: 46")}},
      {"SecondVendorSectionBad",
       sectionsOf({{".vornale_config_info", {emptyVendor, badVendor, emptyVendor}}}),
       {failure("cannot handle vendor version 2")}},
  };
  for (const auto& c : cases) {
    const auto info = load(c.sections);
    ASSERT_FALSE(info) << c.name;
    EXPECT_EQ(info.error(), c.texts) << c.name;
  }
}

TEST(CreateDebugInfo, RepeatedSingleSectionsAreIgnored) {
  for (const std::string name : {".debug_frame", ".debug_addr", ".debug_rnglists", ".debug_loclists"}) {
    // Contents that would fail, twice: the section is not read at all.
    const auto info = load(sectionsOf({{name, {"ff", "ff"}}}));
    ASSERT_TRUE(info) << name << ": " << info.error().front();
    EXPECT_TRUE((*info)->_addressTables->empty());
    EXPECT_TRUE((*info)->rawLocationLists->empty());
    EXPECT_TRUE((*info)->_cfiLookup->table().cies().empty());
  }
  const auto one = load(sectionsOf({{".debug_frame", {cie}}}));
  ASSERT_TRUE(one) << one.error().front();
  EXPECT_EQ((*one)->_cfiLookup->table().cies().size(), 1U);
}

TEST(CreateDebugInfo, EveryVendorSectionIsKeptInOrder) {
  const auto info = load(sectionsOf({{".vornale_config_info", {emptyVendor, emptyVendor, emptyVendor}}}));
  ASSERT_TRUE(info) << info.error().front();
  EXPECT_EQ((*info)->_vendorInfo->size(), 3U);
}

TEST(CreateDebugInfo, EveryFailingReaderInOrderLineLast) {
  const DebugSections sections = sectionsOf({{".debug_info", {unitE}},
                                              {".debug_addr", {addrVersion4}},
                                              {".debug_rnglists", {"ff"}},
                                              {".debug_loclists", {"ff"}},
                                              {".debug_frame", {cieWithOpcode2E}},
                                              {".vornale_config_info", {badVendor}},
                                              {".debug_line", {"ff"}}});
  const auto lines = info::newSourceLineInfo(nutConfig, code, Recorder{}.adder(), {},
                                             sections.at(".debug_line"));
  ASSERT_FALSE(lines);
  std::vector<std::string> expected{mismatch,
                                    failure("only supports reading DWARF 5 (.debug_addr uses 4)"),
                                    failure("not enough bytes"), failure("not enough bytes"),
                                    failure("unknown CFA tag: 46"),
                                    failure("cannot handle vendor version 2")};
  for (const auto& message : lines.error())
    expected.push_back(failure(message));
  const auto info = load(sections);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), expected);
}

TEST(CreateDebugInfo, CompileDirectoriesGroupUnitNames) {
  const auto info = load(sectionsOf({{".debug_info", {unitA + " " + unitE + " " + unitB}},
                                     {".debug_abbrev", {abbrev}}}));
  ASSERT_TRUE(info) << info.error().front();
  EXPECT_EQ(*(*info)->_compileDirectory, (CompileDirectories{{"/d", {"a.c", "b.c"}}}));
  EXPECT_EQ((*info)->_entries->at(0x11).size(), 3U);
}

TEST(DebugInfoRecord, AssigningOneFieldSharesTheOthers) {
  const auto loaded = load(sectionsOf({{".debug_frame", {cie}}}));
  ASSERT_TRUE(loaded);
  const DebugInfo<Reg>& old = **loaded;
  const auto sameExcept = [&](const DebugInfo<Reg>& copy, const void* replaced) {
    const std::vector<std::pair<const void*, const void*>> fields{
        {copy._sourceLineInfo.get(), old._sourceLineInfo.get()},
        {copy._dies.get(), old._dies.get()},
        {copy._entries.get(), old._entries.get()},
        {copy._vendorInfo.get(), old._vendorInfo.get()},
        {copy._addressTables.get(), old._addressTables.get()},
        {copy._cfiLookup.get(), old._cfiLookup.get()},
        {copy._compileDirectory.get(), old._compileDirectory.get()},
        {copy._sourceFiles.get(), old._sourceFiles.get()},
        {copy._debugInfoEndian.get(), old._debugInfoEndian.get()},
        {copy.rawLocationLists.get(), old.rawLocationLists.get()}};
    int differing = 0;
    for (const auto& [mine, theirs] : fields) {
      if (mine == replaced)
        ++differing;
      else
        EXPECT_EQ(mine, theirs);
    }
    EXPECT_EQ(differing, 1);
  };
  const std::shared_ptr<const CompileDirectories> before = old._compileDirectory;

  DebugInfo<Reg> copy = old;
  copy._compileDirectory = std::make_shared<const CompileDirectories>(
      CompileDirectories{{"/x", {"x.s"}}});
  sameExcept(copy, copy._compileDirectory.get());
  EXPECT_EQ(old._compileDirectory, before);
  EXPECT_TRUE(old._compileDirectory->empty());

  DebugInfo<Reg> other = old;
  other._cfiLookup = std::make_shared<const CfiLookup<Reg>>();
  sameExcept(other, other._cfiLookup.get());
  EXPECT_EQ(old._cfiLookup->table().cies().size(), 1U);

  DebugInfo<Reg> third = old;
  third._debugInfoEndian =
      std::make_shared<const translator::clang::Endian>(translator::clang::Endian::BigEndian);
  sameExcept(third, third._debugInfoEndian.get());
}

} // namespace
} // namespace vornale::debugger::kernel
