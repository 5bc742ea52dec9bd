#include "linker/relocation/base_address_symbols.hpp"

#include "linker/placement/placement_test_records.hpp"
#include "object/special_symbol.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace base_address_symbols_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testing;
using Entry = file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>;

const file::elf::TUIndex linkerUnit{7};
const file::elf::SectionIndexPlus absoluteInLinker{linkerUnit, file::elf::absoluteSI};

Mem placed(const std::string& name, AddressRange range, std::vector<Section> sections = {}) {
  Mem m = memoryOf(name);
  m.m_range = range;
  m.m_originalRange = range;
  m.m_sections = std::move(sections);
  return m;
}

Section at(std::uint64_t location, std::uint16_t index) {
  Section s = fragment("s", 1, index);
  s.s_location = location;
  return s;
}

Entry objectSymbol(const Bytes& name, std::uint64_t value) {
  return Entry{name, value, 0, Public{}, SymObject{}, fragmentKey(1, 1), "a.o"};
}

BaseAddressResolution resolve(const std::vector<BaseAddress>& bases,
                              const std::vector<Mem>& memories,
                              std::optional<OutputFormat> format = std::nullopt,
                              const GlobalSymbolTable& globals = {}) {
  Desc rules = description(memories);
  rules.bases = bases;
  return resolveBaseAddresses(linkerUnit, format, rules, globals, memories);
}

const Entry& entryOf(const GlobalSymbolTable& table, const Bytes& name) {
  return std::get<Entry>(table.at(name));
}

TEST(BaseAddressSymbols, DefinesTheSymbolAtTheMemoryStartPlusTheOffset) {
  const auto resolution =
      resolve({BaseAddress{"_NearBaseAddress", "ram", 0x10}}, {placed("ram", {0x4000, 0x4fff})});
  EXPECT_THAT(resolution.errors, IsEmpty());
  const Entry expected{"_NearBaseAddress",   0x4010, 0, Public{}, SymObject{}, absoluteInLinker,
                       "<<linker-internal>>"};
  EXPECT_EQ(entryOf(resolution.symbols, "_NearBaseAddress"), expected);
  EXPECT_EQ(entryOf(resolution.baseSymbols, "_NearBaseAddress"), expected);
  ASSERT_EQ(resolution.context.size(), 1u);
  EXPECT_EQ(
      resolution.context.at(translator::BaseAddress::NearBaseAddress).get<expr::Value>()->value,
      0x4010);
}

TEST(BaseAddressSymbols, WithoutBaseAddressesNothingChanges) {
  const GlobalSymbolTable globals{{"main", objectSymbol("main", 4)}};
  const auto resolution = resolve({}, {placed("ram", {0, 0xff})}, std::nullopt, globals);
  EXPECT_EQ(resolution.symbols.size(), 1u);
  EXPECT_THAT(resolution.errors, IsEmpty());
  EXPECT_TRUE(resolution.context.empty());
  EXPECT_TRUE(resolution.baseSymbols.empty());
}

struct RejectRow {
  const char* what;
  BaseAddress base;
  std::optional<OutputFormat> format;
  std::string error;
};

TEST(BaseAddressSymbols, RejectsEachEntryWithTheFirstErrorThatApplies) {
  Mem group = placed("fast", {0x100, 0x1ff});
  group.m_placementParent = key("ram");
  const std::vector<Mem> memories = {placed("ram", {0, 0xfff}), group, placed("dup", {0, 0xff}),
                                     placed("dup", {0x100, 0x1ff}),
                                     placed("rom", {0x2000, 0x20ff})};
  const GlobalSymbolTable globals{{"_DirectPageStart", objectSymbol("_DirectPageStart", 4)}};
  const std::vector<RejectRow> rows = {
      {"unknown kind",
       {"_nearBaseAddress", "ram", 0},
       std::nullopt,
       "unknown base address '_nearBaseAddress'"},
      {"kind without underscore",
       {"NearBaseAddress", "ram", 0},
       std::nullopt,
       "unknown base address 'NearBaseAddress'"},
      {"undefined memory",
       {"_NearBaseAddress", "nowhere", 0},
       std::nullopt,
       "base address '_NearBaseAddress' refers to memory 'nowhere' which is undefined"},
      {"defined by an object",
       {"_DirectPageStart", "ram", 0},
       std::nullopt,
       "base address '_DirectPageStart' already defined in object file,  this is intended to be a "
       "linker generated symbol"},
      {"placement group",
       {"_NearBaseAddress", "fast", 0},
       OutputFormat::Hunk,
       "base address '_NearBaseAddress' tied to placement group 'fast', must be tied to a top "
       "level memory"},
      {"name of two memories",
       {"_NearBaseAddress", "dup", 0},
       std::nullopt,
       "base address '_NearBaseAddress' refers to memory 'dup' which is not unique"},
      {"offset past the end",
       {"_NearBaseAddress", "rom", 0x100},
       std::nullopt,
       "base address '_NearBaseAddress' offset 0x100 lies outside memory 'rom'"},
      {"offset that would wrap",
       {"_NearBaseAddress", "rom", ~std::uint64_t{0}},
       std::nullopt,
       "base address '_NearBaseAddress' offset 0xffffffffffffffff lies outside memory 'rom'"},
  };
  for (const RejectRow& row : rows) {
    const auto resolution = resolve({row.base}, memories, row.format, globals);
    EXPECT_THAT(resolution.errors, ElementsAre(row.error)) << row.what;
    EXPECT_TRUE(resolution.baseSymbols.empty()) << row.what;
    EXPECT_TRUE(resolution.context.empty()) << row.what;
  }
  // The object's definition stays.
  EXPECT_EQ(
      entryOf(resolve({rows[3].base}, memories, std::nullopt, globals).symbols, "_DirectPageStart")
          .st_filepath,
      "a.o");
}

TEST(BaseAddressSymbols, TOSOutputAllowsAPlacementGroupMemory) {
  Mem group = placed("fast", {0x100, 0x1ff});
  group.m_placementParent = key("ram");
  const auto resolution =
      resolve({BaseAddress{"_NearBaseAddress", "fast", 4}}, {group}, OutputFormat::TOS);
  EXPECT_THAT(resolution.errors, IsEmpty());
  EXPECT_EQ(entryOf(resolution.symbols, "_NearBaseAddress").st_value, 0x104u);
}

TEST(BaseAddressSymbols, TheLaterOfTwoEntriesOfOneKindWinsAndTheEarlierIsReported) {
  const auto resolution = resolve({BaseAddress{"_NearBaseAddress", "ram", 1},
                                   BaseAddress{"_DirectPageStart", "nowhere", 0},
                                   BaseAddress{"_NearBaseAddress", "ram", 2}},
                                  {placed("ram", {0x100, 0x1ff})});
  EXPECT_THAT(resolution.errors,
              ElementsAre("base address '_NearBaseAddress' already defined in object file,  this "
                          "is intended to be a linker generated symbol",
                          "base address '_DirectPageStart' refers to memory 'nowhere' which is "
                          "undefined"));
  EXPECT_EQ(entryOf(resolution.symbols, "_NearBaseAddress").st_value, 0x102u);
}

struct SectionIndexRow {
  std::optional<OutputFormat> format;
  std::vector<Section> sections;
  file::elf::SectionIndexPlus expected;
};

TEST(BaseAddressSymbols, HunkAndTOSTieTheSymbolToTheLowestPlacedSection) {
  const std::vector<Section> sections = {at(0x180, 3), at(0x120, 4), at(0x120, 5)};
  const std::vector<SectionIndexRow> rows = {
      {OutputFormat::Hunk, sections, fragmentKey(1, 4)},
      {OutputFormat::TOS, sections, fragmentKey(1, 4)},
      {OutputFormat::Hunk, {}, absoluteInLinker},
      {OutputFormat::Raw, sections, absoluteInLinker},
      {std::nullopt, sections, absoluteInLinker},
  };
  for (const SectionIndexRow& row : rows) {
    const auto resolution = resolve({BaseAddress{"_DirectPageStart", "ram", 0}},
                                    {placed("ram", {0x100, 0x1ff}, row.sections)}, row.format);
    EXPECT_EQ(entryOf(resolution.symbols, "_DirectPageStart").st_shndx, row.expected);
  }
}

TEST(LinkSymbolTable, GlobalsFirstThenFirstDefinitionsWithoutSpecialNamesThenBaseSymbols) {
  const Bytes special = std::string(specialSymbolPrefix) + "x";
  const GlobalSymbolTable globals{{"f", objectSymbol("f", 1)}, {special, objectSymbol(special, 9)}};
  const SymbolDefinitionTable definitions{{"f", {objectSymbol("f", 2)}},
                                          {"g", {objectSymbol("g", 3), objectSymbol("g", 4)}},
                                          {"_", {objectSymbol("_", 5)}}};
  const GlobalSymbolTable base{{"g", objectSymbol("g", 6)},
                               {"_NearBaseAddress", objectSymbol("_NearBaseAddress", 7)}};
  const GlobalSymbolTable table = linkSymbolTable(globals, definitions, base);
  std::vector<std::pair<Bytes, std::uint64_t>> values;
  for (const auto& [name, entry] : table)
    values.emplace_back(name, std::get<Entry>(entry).st_value);
  EXPECT_THAT(values, ElementsAre(std::pair<Bytes, std::uint64_t>{"_", 5},
                                  std::pair<Bytes, std::uint64_t>{"_NearBaseAddress", 7},
                                  std::pair<Bytes, std::uint64_t>{"f", 1},
                                  std::pair<Bytes, std::uint64_t>{"g", 3}));
}

} // namespace
} // namespace base_address_symbols_test
} // namespace vornale::translator::linker
