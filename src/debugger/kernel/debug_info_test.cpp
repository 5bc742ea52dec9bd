#include "debugger/kernel/debug_info.hpp"

#include "file/dwarf/test_hex.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using file::dwarf::CfiLookup;
using file::dwarf::test_bytes::unhex;
using file::elf::NamedSectionHeader;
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
DebugSections
sectionsOf(const std::vector<std::pair<std::string, std::vector<std::string>>>& spec) {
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

// Enters nothing: these line tables are never read as far as their files.
const info::AddSourceFile keepFiles = [](const EnvironmentDirectories&, bool, const std::string&,
                                         const info::SourceFiles& files,
                                         const std::string&) { return files; };

auto load(const DebugSections& sections) {
  const EnvironmentDirectories directories{{{"/old", {}}}, "/cwd", "/home"};
  return createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program, sections,
                              code, {}, {}, keepFiles, directories);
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

TEST(CreateDebugInfo, ANameWithoutSectionsCountsAsAbsent) {
  for (const std::string name : {".debug_info", ".debug_abbrev"}) {
    const auto info = load(sectionsOf({{name, {}}}));
    ASSERT_TRUE(info) << name << ": " << info.error().front();
    EXPECT_TRUE((*info)->_entries->empty());
  }
}

TEST(CreateDebugInfo, SectionRulesGiveTheirTexts) {
  const struct {
    std::string name;
    DebugSections sections;
    std::vector<std::string> texts;
  } cases[] = {
      {"InfoAlone", sectionsOf({{".debug_info", {unitE}}}), {mismatch}},
      {"AbbrevAlone", sectionsOf({{".debug_abbrev", {abbrev}}}), {mismatch}},
      {"TwoInfoOneAbbrev",
       sectionsOf({{".debug_info", {unitE, unitE}}, {".debug_abbrev", {abbrev}}}),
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
  for (const std::string name :
       {".debug_frame", ".debug_addr", ".debug_rnglists", ".debug_loclists"}) {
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
  const auto info =
      load(sectionsOf({{".vornale_config_info", {emptyVendor, emptyVendor, emptyVendor}}}));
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
  const auto lines =
      info::newSourceLineInfo(nutConfig, code, keepFiles, {}, sections.at(".debug_line"));
  ASSERT_FALSE(lines);
  std::vector<std::string> expected{mismatch,
                                    failure("only supports reading DWARF 5 (.debug_addr uses 4)"),
                                    failure("not enough bytes"),
                                    failure("not enough bytes"),
                                    failure("unknown CFA tag: 46"),
                                    failure("cannot handle vendor version 2")};
  for (const auto& message : lines.error())
    expected.push_back(failure(message));
  const auto info = load(sections);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), expected);
}

TEST(CreateDebugInfo, CompileDirectoriesGroupUnitNames) {
  const auto info = load(sectionsOf(
      {{".debug_info", {unitA + " " + unitE + " " + unitB}}, {".debug_abbrev", {abbrev}}}));
  ASSERT_TRUE(info) << info.error().front();
  EXPECT_EQ(*(*info)->_compileDirectory, (CompileDirectories{{"/d", {"a.c", "b.c"}}}));
  EXPECT_EQ((*info)->_entries->at(0x11).size(), 3U);
}

// The identity of every field of a record, in declaration order.
std::vector<const void*> fieldIdentities(const DebugInfo<Reg>& r) {
  return {r._sourceLineInfo.get(),   r._dies.get(),           r._entries.get(),
          r._vendorInfo.get(),       r._addressTables.get(),  r._cfiLookup.get(),
          r._compileDirectory.get(), r._sourceFiles.get(),    r._debugInfoEndian.get(),
          r.rawLocationLists.get(),  r._sourceLanguage.get(), r._functionTable.get(),
          r._symbolNames.get(),      r._rangeLists.get(),     r._scopeContext.get()};
}

template <typename T> std::shared_ptr<const T> fresh(T value) {
  return std::make_shared<const T>(std::move(value));
}

TEST(DebugInfoRecord, AssigningOneFieldSharesTheOthers) {
  const auto loaded = load(sectionsOf({{".debug_frame", {cie}}}));
  ASSERT_TRUE(loaded);
  const DebugInfo<Reg>& old = **loaded;
  const std::vector<const void*> before = fieldIdentities(old);
  const std::vector<std::function<void(DebugInfo<Reg>&)>> replacements = {
      [](auto& r) { r._sourceLineInfo = fresh(std::optional<info::SourceLineInfo>{}); },
      [](auto& r) { r._dies = fresh(file::dwarf::DIEGraph{}); },
      [](auto& r) { r._entries = fresh(file::dwarf::TagIndex{}); },
      [](auto& r) { r._vendorInfo = fresh(std::vector<VendorConfiguration>{}); },
      [](auto& r) { r._addressTables = fresh(file::dwarf::AddressTables{}); },
      [](auto& r) { r._cfiLookup = fresh(CfiLookup<Reg>{}); },
      [](auto& r) {
        r._compileDirectory = fresh(CompileDirectories{{"/x", {"x.s"}}});
      },
      [](auto& r) { r._sourceFiles = fresh(info::SourceFiles{}); },
      [](auto& r) { r._debugInfoEndian = fresh(translator::clang::Endian::BigEndian); },
      [](auto& r) {
        r.rawLocationLists = fresh(file::dwarf::ListTables<file::dwarf::LocationListEntry>{});
      },
      [](auto& r) { r._sourceLanguage = fresh(common::Language::CPP); },
      [](auto& r) { r._functionTable = fresh(FunctionTable{}); },
      [](auto& r) { r._symbolNames = fresh(SymbolNames{}); },
      [](auto& r) { r._rangeLists = fresh(file::dwarf::ListTables<file::dwarf::Range>{}); },
      [](auto& r) { r._scopeContext = fresh(LexicalScopes(r._dies, r._rangeLists, {})); }};
  ASSERT_EQ(replacements.size(), before.size());
  for (std::size_t k = 0; k < replacements.size(); ++k) {
    DebugInfo<Reg> copy = old;
    replacements[k](copy);
    const std::vector<const void*> after = fieldIdentities(copy);
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i] == before[i], i != k) << "replacing " << k << ", field " << i;
    EXPECT_EQ(fieldIdentities(old), before);
  }
  EXPECT_EQ(old._cfiLookup->table().cies().size(), 1U);
  EXPECT_TRUE(old._compileDirectory->empty());
}

// A unit with address base 8 and range-list base 12 holding subprograms f and
// g, each with one lexical block naming range list 0 and 1; the address
// table holds 0x100, and the lists are [0x100, 0x110) and [0x120, 0x130)
// from that base.
const std::string functionAbbrev = "01 11 01 74 17 73 17 00 00 "
                                   "02 2e 01 03 08 00 00 "
                                   "03 0b 00 55 23 00 00 00";
const std::string functionUnit = "1e 00 00 00 05 00 01 04 00 00 00 00 "
                                 "01 0c 00 00 00 08 00 00 00 "
                                 "02 66 00 03 00 00 "
                                 "02 67 00 03 01 00 "
                                 "00";
const std::string functionAddresses = "08 00 00 00 05 00 04 00 00 01 00 00";
const std::string functionRanges = "1c 00 00 00 05 00 04 00 02 00 00 00 08 00 00 00 0e 00 00 00 "
                                   "01 00 04 00 10 00 "
                                   "01 00 04 20 30 00";

TEST(CreateDebugInfo, SubprogramRangesNameTheirFunctions) {
  const EnvironmentDirectories directories{{}, "/cwd", "/home"};
  const SymbolTable symbols{{"start", {code(0x100), translator::Public{}, translator::SymFunc{}}}};
  const auto info = createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program,
                                         sectionsOf({{".debug_info", {functionUnit}},
                                                     {".debug_abbrev", {functionAbbrev}},
                                                     {".debug_addr", {functionAddresses}},
                                                     {".debug_rnglists", {functionRanges}}}),
                                         code, symbols, {{"LIMIT", 9}}, keepFiles, directories);
  ASSERT_TRUE(info) << info.error().front();
  const DebugInfo<Reg>& r = **info;
  const auto nameAt = [&r](std::uint64_t address) {
    const auto hit = r._functionTable->functionAt(code(address));
    if (!hit)
      return std::optional<std::pair<std::string, std::uint64_t>>{};
    return std::optional(std::pair{
        *std::get<file::dwarf::DIE_SubProgram<file::dwarf::RefDIE>>(hit->die)._sub_program_name,
        hit->offset});
  };
  EXPECT_EQ(nameAt(0x105), (std::pair{std::string("f"), std::uint64_t{5}}));
  EXPECT_EQ(nameAt(0x12f), (std::pair{std::string("g"), std::uint64_t{0xf}}));
  EXPECT_FALSE(nameAt(0x110));
  const auto named = r._symbolNames->locationSymbolLE(*r._functionTable, code(0x103));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->symbol.text(), "f");
  EXPECT_EQ(named->offset, 3U);
  EXPECT_EQ(r._symbolNames->locationSymbol(code(0x100))->text(), "start");
  EXPECT_EQ(r._symbolNames->symbolValue(translator::mkSymbol("LIMIT")), 9);
  EXPECT_EQ(*r._sourceLanguage, common::Language::C);
}

TEST(CreateDebugInfo, ScopesOpenTheBlockThatHoldsTheLocation) {
  const auto info = createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program,
                                         sectionsOf({{".debug_info", {functionUnit}},
                                                     {".debug_abbrev", {functionAbbrev}},
                                                     {".debug_addr", {functionAddresses}},
                                                     {".debug_rnglists", {functionRanges}}}),
                                         code, {}, {}, keepFiles, {});
  ASSERT_TRUE(info) << info.error().front();
  const DebugInfo<Reg>& r = **info;
  // The entries are numbered in order: the unit 0, f 1 with its block 2, g 3
  // with its block 4.
  const Location location{code(0x125), {}, {}, {}, {}, {}};
  const auto context = (*r._scopeContext)(isVar, location);
  std::vector<std::int64_t> nodes;
  for (const auto& level : context.scopes)
    if (const auto* scope = std::get_if<expression::DIEContext>(&level))
      nodes.push_back(scope->node.refNode);
  EXPECT_EQ(nodes, (std::vector<std::int64_t>{4, 3, 0}));
  EXPECT_EQ(context.scopes.size(), 5U);
  EXPECT_EQ(r._rangeLists->at(12).size(), 2U);
}

} // namespace
} // namespace vornale::debugger::kernel
