/*
 * Builds small ELF debug sections from hex strings, loads them with createDebugInfo or
 * readDebugInfo, and checks the resulting record or the exact failure texts. The helpers at the
 * top make the section maps and the expected messages, and the hex constants are shared between
 * tests, so changing one can affect several of them. The first tests cover absent, repeated and
 * failing sections and the order of their messages. Later ones query functions, symbols and scopes
 * by address. The last ones check that copies of a record share their tables and that types are
 * converted only when read.
 */
#include "debugger/symbols/debug_info.hpp"

#include "file/dwarf/tag.hpp"
#include "file/dwarf/test_hex.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using file::dwarf::CfiLookup;
using file::dwarf::test_bytes::unhex;
using file::elf::NamedSectionHeader;
using translator::target::nut::Reg;

// The program name given to each load; it shows up in the failure texts that failure() builds.
const std::string program = "P";

// An address in code memory. The tests also pass this function itself to the loader, as the
// conversion from a plain number to a full address.
FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

NamedSectionHeader section(const std::string& name, const std::string& hexBytes) {
  // The value-initialised header gets just a name and its bytes; the tests here set no other
  // field.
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
    // Creates the key even when contents is empty, which is how a test gets a name that is present
    // but has no sections.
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
                                         const info::SourceFiles& files, const std::string&,
                                         const std::string&) { return files; };

// Loads with no symbols and no symbol values, so what the record answers comes from the sections
// alone. The "/old" compile directory is a marker: the loader is expected to put the directories
// of the units in its place.
auto load(const DebugSections& sections) {
  const EnvironmentDirectories directories{{{"/old", {}}}, "/cwd", "/home"};
  return createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program, sections,
                              code, {}, {}, keepFiles, directories);
}

// Must match debugInfoFailureText word for word; it is spelled out here so that a change of that
// text makes the tests fail.
std::string failure(const std::string& message) {
  return "cannot read debug info for " + program + ": " + message;
}

const std::string mismatch = failure("mismatching .debug_info and .debug_abbrev sections");

// A compile unit with a name (code 1) and one that also names a directory
// (code 2), and DWARF 5 units of them.
const std::string abbrev = "01 11 00 03 08 00 00 02 11 00 03 08 1b 08 00 00 00";
const std::string unitA = "10 00 00 00 05 00 01 04 00 00 00 00 02 61 2e 63 00 2f 64 00";
const std::string unitB = "10 00 00 00 05 00 01 04 00 00 00 00 02 62 2e 63 00 2f 64 00";
// The unit without a directory. It is indexed like the others but must add nothing to the compile
// directories.
const std::string unitE = "0d 00 00 00 05 00 01 04 00 00 00 00 01 65 2e 63 00";
// A unit naming range-list base 12 and address table 8, and a range-list
// section whose one list takes its base from address index 0.
const std::string listAbbrev = "01 11 00 74 17 73 17 00 00 00";
const std::string listUnit = "11 00 00 00 05 00 01 04 00 00 00 00 01 0c 00 00 00 08 00 00 00";
// Can be read only when an address table provides index 0, so it fails as soon as .debug_addr has
// failed or is missing.
const std::string rangeListAtIndex0 = "0f 00 00 00 05 00 04 00 01 00 00 00 04 00 00 00 01 00 00";
const std::string addrVersion4 = "08 00 00 00 04 00 04 00";
// Differs from cie below in the last byte alone: 2e is 2 * 16 + 14 = 46, the number named in the
// expected message.
const std::string cieWithOpcode2E = "0c 00 00 00 ff ff ff ff 04 00 04 00 01 7c 00 2e";
const std::string cie = "0c 00 00 00 ff ff ff ff 04 00 04 00 01 7c 00 00";
const std::string emptyVendor = "00 00 00 00 01 00 0a 00 00 00 00";
// Refused for its version, with "cannot handle vendor version 2"; emptyVendor above is accepted
// and holds no entries.
const std::string badVendor = "00 00 00 00 02 00";

// A program without debug sections is no failure. The fields are dereferenced here without a
// check, so a load must fill each of these pointers, with an empty value where there is nothing to
// hold.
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
  // The pointer is set but the optional behind it is empty: that is how a record says it has no
  // line table.
  EXPECT_FALSE(r._sourceLineInfo->has_value());
  // With no line table no file is entered, so the files are still the initial set.
  EXPECT_EQ(*r._sourceFiles, info::newSourceFiles);
  EXPECT_EQ(*r._debugInfoEndian, nutConfig.endian);
}

// Guards the rule that a key with an empty list is not a presence: otherwise either name alone
// would be reported as a mismatch.
TEST(CreateDebugInfo, ANameWithoutSectionsCountsAsAbsent) {
  for (const std::string name : {".debug_info", ".debug_abbrev"}) {
    const auto info = load(sectionsOf({{name, {}}}));
    ASSERT_TRUE(info) << name << ": " << info.error().front();
    EXPECT_TRUE((*info)->_entries->empty());
  }
}

TEST(CreateDebugInfo, SectionRulesGiveTheirTexts) {
  // Each case gives the sections and the full list of messages in order. In TwoInfoOneAbbrev both
  // names are present, but the repeated one is not a single section, hence the mismatch. In
  // AddrVersion4ThenRangeList the failed address section leaves empty tables, so looking up index
  // 0 for the range list fails as well and there are two messages. In SecondVendorSectionBad the
  // good sections on either side add no message.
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
       {failure("in .debug_addr: only supports reading DWARF 5 (.debug_addr uses 4)"),
        failure("in .debug_rnglists: cannot look up address from .debug_rnglists with index 0")}},
      {"MismatchThenFrame",
       sectionsOf({{".debug_info", {unitE}}, {".debug_frame", {cieWithOpcode2E}}}),
       {mismatch, failure("in .debug_frame: unknown CFA tag: 46")}},
      {"SecondVendorSectionBad",
       sectionsOf({{".vornale_config_info", {emptyVendor, badVendor, emptyVendor}}}),
       {failure("in .vornale_config_info: cannot handle vendor version 2")}},
  };
  for (const auto& c : cases) {
    const auto info = load(c.sections);
    // One failing section is enough for createDebugInfo to return the messages and no record.
    ASSERT_FALSE(info) << c.name;
    // The whole vectors are compared, so an extra, missing or reordered message fails the test.
    EXPECT_EQ(info.error(), c.texts) << c.name;
  }
}

// These four sections count only when there is exactly one of each. A repeated one is treated as
// absent, without a message, whereas a repeated .debug_info is a mismatch.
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
  // The counterpart: a single .debug_frame is read, so the empty tables above come from the
  // repetition and not from the name being unknown.
  const auto one = load(sectionsOf({{".debug_frame", {cie}}}));
  ASSERT_TRUE(one) << one.error().front();
  EXPECT_EQ((*one)->_cfiLookup->table().cies().size(), 1U);
}

// Encodes a number as ULEB128: seven bits a byte, lowest first, with the high bit set on each byte
// but the last. For 300 the low seven bits are 0x2c and 2 remains, which gives ac 02.
std::string uleb(std::uint64_t value) {
  std::string out;
  // The loop runs at least once, so that 0 becomes one zero byte and not an empty string.
  do {
    const auto low = static_cast<char>(value & 0x7f);
    value >>= 7;
    // The value has already been shifted, so this asks whether more bytes follow and the high bit
    // is needed.
    out.push_back(value != 0 ? static_cast<char>(low | 0x80) : low);
  } while (value != 0);
  return out;
}

// A vendor configuration section whose one entry, at offset 10, is a
// fragment of that alignment.
NamedSectionHeader vendorFragment(char align) {
  // One abbreviation with code 1: the fragment tag, no children, and an alignment stored in one
  // byte. Two of the closing zeros end the attribute list and the third ends the table. The zero
  // after the tag is added as a character because a "\0" literal would append nothing.
  const std::string abbrevs =
      "\x01" + uleb(file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_fragment).code()) + '\0' +
      uleb(file::dwarf::DW_AT(file::dwarf::DW_AT::DW_AT_align).code()) +
      uleb(file::dwarf::DW_FORM(file::dwarf::DW_FORM::DW_FORM_data1).code()) + std::string(3, '\0');
  NamedSectionHeader header{};
  header.sh_name = ".vornale_config_info";
  // The length 11 is given because the literal starts with a zero byte, and without it the string
  // would come out empty. The entry's code is the last of these bytes, at offset 10; align follows
  // at 11 and the abbreviations start at 12. A change to the number of bytes would move the entry
  // away from the offset the test looks up.
  header.sh_data =
      std::string("\x00\x00\x00\x00\x01\x00\x0c\x00\x00\x00\x01", 11) + align + abbrevs;
  return header;
}

// Three sections that differ only in alignment show both that none is dropped or merged and that
// the order of the sections is kept.
TEST(CreateDebugInfo, EveryVendorSectionIsKeptInOrder) {
  const auto info =
      load({{".vornale_config_info", {vendorFragment(1), vendorFragment(2), vendorFragment(3)}}});
  ASSERT_TRUE(info) << info.error().front();
  const auto fragment = file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_fragment);
  std::vector<std::optional<std::uint64_t>> alignments;
  // Each configuration is keyed by tag and then by the entry's offset in its section, 10 in all
  // three. A missing key or another kind of entry throws and so fails the test.
  for (const VendorConfiguration& configuration : *(*info)->_vendorInfo)
    alignments.push_back(
        std::get<file::dwarf::DIE_Fragment>(configuration.at(fragment).at(10))._fs_align);
  EXPECT_EQ(alignments, (std::vector<std::optional<std::uint64_t>>{1, 2, 3}));
}

// Makes each reader fail in the same load to fix the order of the messages: the steps of
// readSectionContents first, then .debug_frame, the vendor section and the line table.
TEST(CreateDebugInfo, EveryFailingReaderInOrderLineLast) {
  const DebugSections sections = sectionsOf({{".debug_info", {unitE}},
                                             {".debug_addr", {addrVersion4}},
                                             {".debug_rnglists", {"ff"}},
                                             {".debug_loclists", {"ff"}},
                                             {".debug_frame", {cieWithOpcode2E}},
                                             {".vornale_config_info", {badVendor}},
                                             {".debug_line", {"ff"}}});
  // The line reader is called directly to learn its messages, so this test checks where they are
  // placed and how they are wrapped without repeating their wording.
  const auto lines =
      info::newSourceLineInfo(nutConfig, code, keepFiles, {}, sections.at(".debug_line"));
  // Has to hold before lines.error() is used further down.
  ASSERT_FALSE(lines);
  std::vector<std::string> expected{
      mismatch,
      failure("in .debug_addr: only supports reading DWARF 5 (.debug_addr uses 4)"),
      failure("in .debug_rnglists: not enough bytes at offset 0 of .debug_rnglists"),
      failure("in .debug_loclists: not enough bytes at offset 0 of .debug_loclists"),
      failure("in .debug_frame: unknown CFA tag: 46"),
      failure("in .vornale_config_info: cannot handle vendor version 2")};
  // The line reader returns a list, and each of its messages gets both prefixes separately.
  for (const auto& message : lines.error())
    expected.push_back(failure("in .debug_line: " + message));
  const auto info = load(sections);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), expected);
}

// readDebugInfo returns the record and the failures side by side, where createDebugInfo gives one
// or the other. Two bad sections must not cost the caller the good .debug_frame between them.
TEST(ReadDebugInfo, KeepsWhatTheReadersReadBesideTheFailuresOfTheOthers) {
  const DebugSections sections = sectionsOf(
      {{".debug_addr", {addrVersion4}}, {".debug_frame", {cie}}, {".debug_line", {"ff"}}});
  const EnvironmentDirectories directories{{{"/old", {}}}, "/cwd", "/home"};
  const auto read = readDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program,
                                       sections, code, {}, {}, keepFiles, directories);
  // Stops the test before read.info is dereferenced.
  ASSERT_TRUE(read.info);
  ASSERT_EQ(read.failures.size(), 2u);
  EXPECT_EQ(read.failures[0],
            failure("in .debug_addr: only supports reading DWARF 5 (.debug_addr uses 4)"));
  // Only the start is compared, since the rest is the line reader's own wording.
  EXPECT_TRUE(read.failures[1].starts_with(failure("in .debug_line: "))) << read.failures[1];
  // The failed section is represented by an empty table and not by a null pointer.
  EXPECT_TRUE(read.info->_addressTables->empty());
  EXPECT_EQ(read.info->_cfiLookup->table().cies().size(), 1U);
  // The dereferenced value is the optional itself; false means that the failed line table left it
  // empty.
  EXPECT_FALSE(*read.info->_sourceLineInfo);
}

// A line table of the file inc/a.s, with addresses of 2 bytes.
const std::string lineUnit =
    "49 00 00 00 05 00 02 00 31 00 00 00 01 01 01 fb 0e 0d 00 01 01 01 01 00 00 00 01 00 00 01 "
    "01 01 08 02 2f 70 72 6f 6a 00 69 6e 63 00 04 01 08 02 0f 03 0f 04 0f 01 61 2e 73 00 01 00 00 "
    "00 03 02 00 01 00 02 85 03 01 21 02 02 00 01 01";

// Checks the path from the units to the line files: the directories gathered by
// compileDirectoryMap end up in the record and also in the environment handed to the callback that
// enters source files.
TEST(CreateDebugInfo, CompileDirectoriesGroupUnitNamesAndRootTheLineFiles) {
  std::vector<EnvironmentDirectories> seen;
  // The callback notes the directories of each call in seen, by reference, so seen has to outlive
  // the load.
  const info::AddSourceFile recordDirectories =
      [&seen](const EnvironmentDirectories& directories, bool, const std::string&,
              const info::SourceFiles& files, const std::string& name,
              const std::string& directory) {
        seen.push_back(directories);
        info::SourceFiles entered = files;
        // Works on a copy, because the files come in as const, and returns it as the new set. A
        // file already entered under the same name and directory is left as it was.
        entered._fileInfo.try_emplace(info::SourceFileKey{name, directory},
                                      info::SourceFileInfo{name, {}, false, "", directory});
        return entered;
      };
  const EnvironmentDirectories directories{{{"/old", {}}}, "/cwd", "/home"};
  const auto info =
      createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program,
                           sectionsOf({{".debug_info", {unitA + " " + unitE + " " + unitB}},
                                       {".debug_abbrev", {abbrev}},
                                       {".debug_line", {lineUnit}}}),
                           code, {}, {}, recordDirectories, directories);
  ASSERT_TRUE(info) << info.error().front();
  // e.c is missing on purpose: its unit names no directory.
  const CompileDirectories expected{{"/d", {"a.c", "b.c"}}};
  EXPECT_EQ(*(*info)->_compileDirectory, expected);
  // 0x11 is the code of DW_TAG_compile_unit. All three units are indexed, including the one the
  // directories leave out.
  EXPECT_EQ((*info)->_entries->at(0x11).size(), 3U);
  // Without this the loop below would pass when the callback had not run at all.
  ASSERT_FALSE(seen.empty());
  for (const EnvironmentDirectories& given : seen) {
    // The "/old" entry passed in is gone, replaced by the directories of the units, while the
    // working and home directories come through unchanged.
    EXPECT_EQ(given.cdir, expected);
    EXPECT_EQ(given.cwd, "/cwd");
    EXPECT_EQ(given.homePath, "/home");
  }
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
// The two lists leave a gap from 0x110 up to 0x120, which gives the tests addresses that belong to
// neither function.
const std::string functionRanges = "1c 00 00 00 05 00 04 00 02 00 00 00 08 00 00 00 0e 00 00 00 "
                                   "01 00 04 00 10 00 "
                                   "01 00 04 20 30 00";

// The ranges are named by the blocks inside f and g, so finding a function by address takes the
// entry tree, the range lists and the address table together.
TEST(CreateDebugInfo, SubprogramRangesNameTheirFunctions) {
  const EnvironmentDirectories directories{{}, "/cwd", "/home"};
  // Placed at 0x100, where f also starts, so that the symbol table and the function ranges compete
  // for the same address.
  const SymbolTable symbols{{"start", {code(0x100), translator::Public{}, translator::SymFunc{}}}};
  const auto info = createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, nutConfig, program,
                                         sectionsOf({{".debug_info", {functionUnit}},
                                                     {".debug_abbrev", {functionAbbrev}},
                                                     {".debug_addr", {functionAddresses}},
                                                     {".debug_rnglists", {functionRanges}}}),
                                         code, symbols, {{"LIMIT", 9}}, keepFiles, directories);
  ASSERT_TRUE(info) << info.error().front();
  const DebugInfo<Reg>& r = **info;
  // Reduces a hit to the function's name and the offset into it, or to nothing when no function
  // covers the address.
  const auto nameAt = [&r](std::uint64_t address) {
    const auto hit = r._functionAt(code(address));
    if (!hit)
      return std::optional<std::pair<std::string, std::uint64_t>>{};
    return std::optional(std::pair{
        *std::get<file::dwarf::DIE_SubProgram<file::dwarf::RefDIE>>(hit->die)._sub_program_name,
        hit->offset});
  };
  // 0x105 lies in [0x100, 0x110), and 0x105 - 0x100 = 5.
  EXPECT_EQ(nameAt(0x105), (std::pair{std::string("f"), std::uint64_t{5}}));
  // The last address of g: 0x12f - 0x120 = 0xf. The offset counts from the start of g's own range,
  // not from the base 0x100.
  EXPECT_EQ(nameAt(0x12f), (std::pair{std::string("g"), std::uint64_t{0xf}}));
  // The end of a range is exclusive, so 0x110 is no longer in f.
  EXPECT_FALSE(nameAt(0x110));
  // The nearest name below 0x103 could be f or start; the function wins, with offset 0x103 - 0x100
  // = 3.
  const auto named = r._locationSymbolLE(code(0x103));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->symbol.text(), "f");
  EXPECT_EQ(named->offset, 3U);
  // The query for an exact address answers from the symbols, so here the same place is called
  // start.
  EXPECT_EQ(r._locationSymbol(code(0x100))->text(), "start");
  EXPECT_EQ(r._symbolValue(translator::mkSymbol("LIMIT")), 9);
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
  const auto context = r._scopeContext(isVar, location);
  std::vector<std::int64_t> nodes;
  // Only the levels that stand for a debug entry have a node number; the other kinds are passed
  // over here and counted below.
  for (const auto& level : context.scopes)
    if (const auto* scope = std::get_if<expression::DIEContext>(&level))
      nodes.push_back(scope->node.refNode);
  // Innermost first: the block 4, then g 3, then the unit 0. The entries 1 and 2 of f must not
  // appear, as their range does not hold the address.
  EXPECT_EQ(nodes, (std::vector<std::int64_t>{4, 3, 0}));
  // Three levels come from entries, so two of the five are of another kind.
  EXPECT_EQ(context.scopes.size(), 5U);
}

// A load whose every table has something to answer from.
DebugSections functionSections() {
  return sectionsOf({{".debug_info", {functionUnit}},
                     {".debug_abbrev", {functionAbbrev}},
                     {".debug_addr", {functionAddresses}},
                     {".debug_rnglists", {functionRanges}},
                     {".debug_frame", {cie}}});
}

// The tables an operation answers from; null for an operation that is not a
// query of the tables.
template <auto Query, typename F> const void* tablesOf(const std::function<F>& operation) {
  // std::function gives its target only when the stored type matches exactly, so a lambda put in
  // place of a query yields null here. The word template is required because the type of operation
  // depends on F.
  const auto* query = operation.template target<TablesQuery<Query>>();
  return query ? query->tables.get() : nullptr;
}

// What every field of a record is, in declaration order: a value field by
// its pointer, an operation by the tables it answers from.
std::vector<const void*> fieldIdentities(const DebugInfo<Reg>& r) {
  // The positions in this list are the numbers used by the replacements below. Inserting or moving
  // a field shifts them and also changes the expected count of 23.
  return {tablesOf<&DebugTables::symbolAddress>(r._symbolAddress),
          tablesOf<&DebugTables::symbolAddresses>(r._symbolAddresses),
          tablesOf<&DebugTables::symbolValue>(r._symbolValue),
          tablesOf<&DebugTables::locationSymbol>(r._locationSymbol),
          tablesOf<&DebugTables::locationSymbolLE>(r._locationSymbolLE),
          tablesOf<&DebugTables::locationAllSymbolsLE>(r._locationAllSymbolsLE),
          tablesOf<&DebugTables::lookupSymbolFromValue>(r._lookupSymbolFromValue),
          r._sourceLineInfo.get(),
          r._dies.get(),
          r._entries.get(),
          r._vendorInfo.get(),
          r._typeMap.get(),
          r._addressTables.get(),
          r._cfiLookup.get(),
          r._compileDirectory.get(),
          r._sourceFiles.get(),
          r._sourceLanguage.get(),
          r._debugInfoEndian.get(),
          tablesOf<&DebugTables::functionAt>(r._functionAt),
          tablesOf<&DebugTables::sourceLocationFunction>(r._sourceLocationFunction),
          tablesOf<&DebugTables::scopeContext>(r._scopeContext),
          tablesOf<&DebugTables::findLocations>(r._findLocations),
          r.rawLocationLists.get()};
}

// Puts the value in a new allocation, so its pointer differs from the one it replaces even when
// the two values are equal, as with two empty tables.
template <typename T> std::shared_ptr<const T> fresh(T value) {
  return std::make_shared<const T>(std::move(value));
}

// Copies the record, replaces one field and checks that exactly that field changed its identity. A
// table rebuilt or cloned while copying would show up as a second change.
TEST(DebugInfoRecord, ReplacingOneFieldSharesTheOthers) {
  const auto loaded = load(functionSections());
  ASSERT_TRUE(loaded) << loaded.error().front();
  const DebugInfo<Reg>& old = **loaded;
  const std::vector<const void*> before = fieldIdentities(old);
  ASSERT_EQ(before.size(), 23U);
  // A null identity would make the comparison below useless: a query and a lambda replacing it
  // could both be null and look unchanged.
  for (const void* identity : before)
    EXPECT_NE(identity, nullptr);

  // The fields with a replacement, by their place in the record.
  const std::vector<std::pair<std::size_t, std::function<void(DebugInfo<Reg>&)>>> replacements = {
      {0, [](auto& r) { r._symbolAddress = [](const common::Symbol&) { return std::nullopt; }; }},
      {1,
       [](auto& r) {
         r._symbolAddresses = [](const common::Symbol&) { return std::vector<SymbolEntry>{}; };
       }},
      {2, [](auto& r) { r._symbolValue = [](const common::Symbol&) { return std::nullopt; }; }},
      {3, [](auto& r) { r._locationSymbol = [](const FullAddress&) { return std::nullopt; }; }},
      {4, [](auto& r) { r._locationSymbolLE = [](const FullAddress&) { return std::nullopt; }; }},
      {6, [](auto& r) { r._lookupSymbolFromValue = [](std::int64_t) { return std::nullopt; }; }},
      {7, [](auto& r) { r._sourceLineInfo = fresh(std::optional<info::SourceLineInfo>{}); }},
      {8, [](auto& r) { r._dies = fresh(file::dwarf::DIEGraph{}); }},
      {12, [](auto& r) { r._addressTables = fresh(file::dwarf::AddressTables{}); }},
      {13, [](auto& r) { r._cfiLookup = fresh(CfiLookup<Reg>{}); }},
      {14,
       [](auto& r) {
         r._compileDirectory = fresh(CompileDirectories{{"/x", {"x.s"}}});
       }},
      {15, [](auto& r) { r._sourceFiles = fresh(info::SourceFiles{}); }},
      {16, [](auto& r) { r._sourceLanguage = fresh(common::Language::CPP); }},
      {17, [](auto& r) { r._debugInfoEndian = fresh(translator::clang::Endian::BigEndian); }},
      {18, [](auto& r) { r._functionAt = [](const FullAddress&) { return std::nullopt; }; }},
      {19, [](auto& r) { r._sourceLocationFunction = [](const Location& l) { return l; }; }},
      {20,
       [](auto& r) {
         r._scopeContext = [](const EntryPredicate&, const Location&) {
           return expression::globalContext();
         };
       }},
      {21, [](auto& r) {
         r._findLocations = [](const ScopeEntry&, file::dwarf::LocationListIndex) {
           return std::vector<file::dwarf::LocationListEntry>{};
         };
       }}};
  // The 18 replacements and the fields 5, 9, 10, 11 and 22, which have none, make up the 23.
  ASSERT_EQ(replacements.size(), 18U);
  for (const auto& [k, replace] : replacements) {
    // Each round starts from the old record again, so replacements do not add up.
    DebugInfo<Reg> copy = old;
    replace(copy);
    const std::vector<const void*> after = fieldIdentities(copy);
    // Both sides are truth values: the identities must be equal for each field but k, and must
    // differ at k.
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i] == before[i], i != k) << "replacing " << k << ", field " << i;
    // Changing the copy must leave the old record alone, so its identities are taken again after
    // each replacement.
    EXPECT_EQ(fieldIdentities(old), before) << "replacing " << k;
  }
  // The old record still answers as before.
  EXPECT_EQ(old._cfiLookup->table().cies().size(), 1U);
  // Still empty after the replacement that put /x in a copy; the unit loaded here names no
  // directory.
  EXPECT_TRUE(old._compileDirectory->empty());
  EXPECT_EQ(*old._sourceLanguage, common::Language::C);
  EXPECT_TRUE(old._functionAt(code(0x105)));
}

// Copying an operation out of the record copies a handle to the tables and not the tables, so both
// copies answer from the same ones.
TEST(DebugInfoRecord, AnOperationReadTwiceIsTheSameFunction) {
  const auto loaded = load(functionSections());
  ASSERT_TRUE(loaded) << loaded.error().front();
  const DebugInfo<Reg>& r = **loaded;
  const auto first = r._functionAt;
  const auto second = r._functionAt;
  EXPECT_EQ(tablesOf<&DebugTables::functionAt>(first), tablesOf<&DebugTables::functionAt>(second));
  EXPECT_EQ(first(code(0x105)), second(code(0x105)));
  // Rules out that the two results above were equal only because both were empty.
  EXPECT_TRUE(first(code(0x105)));
  const auto scopes = r._scopeContext;
  const Location location{code(0x125), {}, {}, {}, {}, {}};
  EXPECT_EQ(scopes(isVar, location).scopes.size(), r._scopeContext(isVar, location).scopes.size());
}

// A second .debug_rnglists makes singleSection return null, so the range lists are empty. The load
// still succeeds, but the blocks name lists that are not there and no function covers 0x105.
TEST(CreateDebugInfo, RepeatedRangeListsGiveNoFunctionRanges) {
  DebugSections sections = functionSections();
  sections.at(".debug_rnglists").push_back(sections.at(".debug_rnglists").front());
  const auto loaded = load(sections);
  ASSERT_TRUE(loaded) << loaded.error().front();
  EXPECT_FALSE((*loaded)->_functionAt(code(0x105)));
}

// The type map is filled with names at load time, while the conversion of an entry waits until
// type() is called. The warning on stderr serves as the sign of when the conversion happens.
TEST(CreateDebugInfo, TheTypeMapNamesTheEntriesAndConvertsThemWhenRead) {
  ::testing::internal::CaptureStderr();
  const auto loaded = load(functionSections());
  ASSERT_TRUE(loaded) << loaded.error().front();
  const TypeMap& map = *(*loaded)->_typeMap;
  // Nothing was written during the load, so no entry was converted yet. Fetching the captured text
  // also ends the capture, which is why a second one is started below.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Has to hold before map.at("f") is called below.
  ASSERT_TRUE(map.contains("f"));
  EXPECT_TRUE(map.contains("g"));
  ::testing::internal::CaptureStderr();
  // A subprogram is not a type: reading it as one gives Void and writes the warning checked next.
  EXPECT_TRUE(std::holds_alternative<translator::compiler::Void>(map.at("f").type().rawTypePart));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "unexpected DWARF DIE type: DW_TAG_subprogram\n");
}

} // namespace
} // namespace vornale::debugger::kernel
