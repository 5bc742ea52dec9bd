/*
 * Tests the debug information queries on small hand-built records instead of a real executable.
 * The helpers supply a two-row line table, a source file table and a symbol lookup that knows at
 * most "main", and program() joins them into a record. Tests that need types or address tables
 * replace that field of the record before querying it.
 */
#include "debugger/symbols/debug_info_queries.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "object/symbol.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vornale::debugger::kernel::debug_info_queries_test {
namespace {

using file::dwarf::RefDIE;
using translator::IAttr;
using translator::target::nut::Reg;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

info::SourceFileInfo file(std::string name) {
  info::SourceFileInfo f{};
  f._sourceFilename = std::move(name);
  return f;
}

// One sequence over 0x10 to 0x1f: main.c line 7 column 3, a conditional
// jump, from 0x10; line 8 from 0x18.
info::SourceLineInfo lines() {
  info::SubRange range{};
  range._addressRange = FullAddressRange{code(0x10), Address{0x1f}};
  range._matrix = {
      {Address{0x10}, {{file("main.c"), 7, 3}, IAttr::IA_Cond}},
      {Address{0x18}, {{file("main.c"), 8, 1}, IAttr::IA_Empty}},
  };
  return {{range}};
}

// The table is keyed by name, so the order of the arguments does not decide which file comes
// first.
info::SourceFiles files(std::initializer_list<std::string> names) {
  info::SourceFiles table;
  for (const auto& name : names)
    table._fileInfo.emplace(name, file(name));
  return table;
}

struct Symbol {
  std::uint64_t address;
  translator::SymbolBinding binding;
  std::optional<translator::SymbolType> type;
};

// The queries dereference the line, file, address and type pointers without a null check, so each
// points to a value here, even if an empty one. Fields not set here stay null or empty, and a test
// that needs one must fill it in.
DebugInfo<Reg> program(std::optional<info::SourceLineInfo> lineInfo,
                       const info::SourceFiles& sourceFiles, std::optional<Symbol> main) {
  DebugInfo<Reg> info;
  info._sourceLineInfo = std::make_shared<const std::optional<info::SourceLineInfo>>(lineInfo);
  info._sourceFiles = std::make_shared<const info::SourceFiles>(sourceFiles);
  // Captures main by value, because the closure lives on in the returned record after the
  // parameter is gone.
  info._symbolAddress = [main](const common::Symbol& name) -> std::optional<SymbolEntry> {
    if (!main || name.text() != "main")
      return std::nullopt;
    return SymbolEntry{code(main->address), main->binding, main->type};
  };
  info._addressTables = std::make_shared<const file::dwarf::AddressTables>();
  info._typeMap = std::make_shared<const TypeMap>();
  return info;
}

// Address 0x12 starts no row itself; it lies inside the one from 0x10, which gives main.c:7:3.
const Symbol publicMain{0x12, translator::Public{}, translator::SymFunc{}};

// Writes a position as file:line:column, so that a failed comparison prints readable text, and
// keeps an absent position distinct from any string.
std::optional<std::string> shown(const std::optional<common::Pos<info::SourceFileInfo>>& pos) {
  if (!pos)
    return std::nullopt;
  return pos->posFile._sourceFilename + ":" + std::to_string(pos->posLine) + ":" +
         std::to_string(pos->posCol);
}

TEST(InitialSourceFile, ThePositionOfAPublicMainThatALineCovers) {
  EXPECT_EQ(shown(initialSourceFile(program(lines(), files({"a.s"}), publicMain))), "main.c:7:3");
}

TEST(InitialSourceFile, APublicMainNoLineCoversHasNone) {
  Symbol uncovered = publicMain;
  // Past the sequence's last address, 0x1f. The file table still holds a.s, so an absent result
  // shows that the fallback was not used.
  uncovered.address = 0x40;
  EXPECT_EQ(shown(initialSourceFile(program(lines(), files({"a.s"}), uncovered))), std::nullopt);
}

// Each case fails a different condition for using main: binding, symbol type, presence of the
// symbol, or presence of line information.
TEST(InitialSourceFile, OtherwiseTheFirstFileByName) {
  const struct {
    const char* what;
    std::optional<info::SourceLineInfo> lineInfo;
    std::optional<Symbol> main;
  } cases[] = {
      {"local main", lines(), Symbol{0x12, translator::Local{}, translator::SymFunc{}}},
      {"weak main", lines(), Symbol{0x12, translator::Weak{}, translator::SymFunc{}}},
      {"data main", lines(), Symbol{0x12, translator::Public{}, translator::SymObject{}}},
      {"label main", lines(), Symbol{0x12, translator::Public{}, std::nullopt}},
      {"no main", lines(), std::nullopt},
      {"no line information", std::nullopt, publicMain},
  };
  for (const auto& c : cases) {
    // b.c is listed first, yet a.s is expected, since the choice goes by sorted name.
    EXPECT_EQ(shown(initialSourceFile(program(c.lineInfo, files({"b.c", "a.s"}), c.main))),
              "a.s:1:1")
        << c.what;
    // With no files either, the fallback has nothing to offer.
    EXPECT_EQ(shown(initialSourceFile(program(c.lineInfo, files({}), c.main))), std::nullopt)
        << c.what;
  }
}

TEST(IAttr, TheAttributeOfTheLineAtTheAddress) {
  const auto withLines = program(lines(), files({}), std::nullopt);
  EXPECT_EQ(iAttr(withLines, code(0x11)), IAttr::IA_Cond);
  EXPECT_EQ(iAttr(withLines, code(0x18)), IAttr::IA_Empty);
  // One past the inclusive end of the range, so no row covers it.
  EXPECT_EQ(iAttr(withLines, code(0x20)), std::nullopt);
  EXPECT_EQ(iAttr(program(std::nullopt, files({}), std::nullopt), code(0x11)), std::nullopt);
}

TEST(TypeByName, TheExactNameOnly) {
  auto info = program(std::nullopt, files({}), std::nullopt);
  auto dies = std::make_shared<file::dwarf::DIEGraph>();
  file::dwarf::DIE_BaseType integer{};
  integer._type_name = "Word";
  integer._type_encoding = file::dwarf::TypeEncoding(file::dwarf::TypeEncoding::DW_ATE_signed);
  // The same entry goes into the graph and, under its tag's code, into the index, both times as
  // node 1; newTypeMap is given both.
  dies->insertNode(1, integer);
  const file::dwarf::TagIndex index{
      {file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_base_type).code(), {{1, integer}}}};
  info._typeMap = newTypeMap(dies, common::Language::C, index, indexedEntryTags());
  const auto found = typeByName(info, "Word");
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::holds_alternative<translator::compiler::Signed>(found->rawTypePart));
  // A difference in case and a mere prefix both miss.
  EXPECT_FALSE(typeByName(info, "word"));
  EXPECT_FALSE(typeByName(info, "Wor"));
}

TEST(MachineAddress, AnIndexWithinTheUnitsTable) {
  auto info = program(std::nullopt, files({}), std::nullopt);
  // One table at base 8 with inclusive bounds 0 to 2, matching its three addresses.
  info._addressTables = std::make_shared<const file::dwarf::AddressTables>(
      file::dwarf::AddressTables{{8, {0, 2, {code(0x100), code(0x200), code(0x300)}}}});
  file::dwarf::DIE_CompileUnit<RefDIE> unit{};
  unit._cu_addr_base = 8;
  EXPECT_EQ(machineAddress(info, unit, 0), code(0x100));
  EXPECT_EQ(machineAddress(info, unit, 2), code(0x300));
  // One above the upper bound, then one below the lower; the negative index must be rejected
  // before it is turned into an unsigned position.
  EXPECT_EQ(machineAddress(info, unit, 3), std::nullopt);
  EXPECT_EQ(machineAddress(info, unit, -1), std::nullopt);

  file::dwarf::DIE_CompileUnit<RefDIE> otherBase{};
  otherBase._cu_addr_base = 16;
  // No table is filed under base 16.
  EXPECT_EQ(machineAddress(info, otherBase, 0), std::nullopt);
  // A unit without an address base, then an entry that is not a compile unit.
  EXPECT_EQ(machineAddress(info, file::dwarf::DIE_CompileUnit<RefDIE>{}, 0), std::nullopt);
  EXPECT_EQ(machineAddress(info, file::dwarf::DIE_SubProgram<RefDIE>{}, 0), std::nullopt);
}

} // namespace
} // namespace vornale::debugger::kernel::debug_info_queries_test
