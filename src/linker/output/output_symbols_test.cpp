#include "linker/output/output_symbols.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace output_symbols_test {
namespace {

using namespace testing;
using OutSymbol = file::elf::SymbolEntry<Bytes, file::elf::SectionIndex>;

// Bank in bits 20 and up, the number below.
std::uint64_t pack(const Address& address) {
  const auto& placed = std::get<PlacedAddress>(address);
  return (static_cast<std::uint64_t>(placed.prefix.adrBank.value_or(0)) << 20) | placed.number;
}

struct Placed {
  std::vector<Mem> memories = [] {
    Mem rom = placedMemory("ROM", {0x2000, 0x2FFF},
                           {placedAt(fragment(".text", 1, 1), 0x2000, 8),
                            placedAt(dataFragment(".rodata", 1, 2), 0x2008, 8),
                            placedAt(bssFragment(".bss", 1, 3), 0x2010, 8)});
    rom.m_prefix.adrBank = 3;
    return std::vector<Mem>{rom};
  }();

  OutSymbol out(const LinkSymbol& symbol) const {
    const auto entry = outputSymbols(pack, memories, LinkSymbolMap{{symbol.st_name, symbol}});
    return std::get<OutSymbol>(entry.at(symbol.st_name));
  }
};

TEST(OutputSymbols, APlacedSymbolTakesItsPackedAddressAndItsSectionsType) {
  struct Row {
    std::uint16_t section;
    std::optional<SymbolType> incoming;
    std::uint64_t value;
    SymbolType type;
  };
  const Placed placed;
  for (const Row& row : {Row{1, SymObject{}, (3u << 20) | 0x2004, SymFunc{}},
                         Row{2, SymFunc{}, (3u << 20) | 0x200c, SymObject{}},
                         Row{3, std::nullopt, (3u << 20) | 0x2014, SymObject{}}}) {
    LinkSymbol symbol = symbolIn("s", fragmentKey(1, row.section), 4);
    symbol.st_type = row.incoming;
    const OutSymbol out = placed.out(symbol);
    EXPECT_EQ(out.st_value, row.value) << row.section;
    EXPECT_EQ(out.st_type, row.type) << row.section;
    EXPECT_EQ(out.st_shndx, file::elf::absoluteSI);
    EXPECT_EQ(out.st_name, "s");
    EXPECT_EQ(out.st_filepath, "a.o");
  }
}

TEST(OutputSymbols, AnAbsoluteSymbolKeepsValueAndType) {
  LinkSymbol symbol = symbolIn("limit", {{9}, file::elf::absoluteSI}, 0x40);
  symbol.st_type = SymObject{};
  const OutSymbol out = Placed{}.out(symbol);
  EXPECT_EQ(out.st_value, 0x40u);
  EXPECT_EQ(out.st_type, SymbolType{SymObject{}});
  EXPECT_EQ(out.st_shndx, file::elf::absoluteSI);
}

TEST(OutputSymbols, ASectionOperatorPassesUnchanged) {
  const file::elf::SectionOperatorEntry<Bytes> op{SectionOperator<Bytes>{}};
  const auto out = outputSymbols(pack, Placed{}.memories, LinkSymbolMap{{"op", op}});
  EXPECT_EQ(std::get<file::elf::SectionOperatorEntry<Bytes>>(out.at("op")), op);
}

TEST(OutputSymbols, ASymbolOutsideThePlacedSectionsIsAnInternalError) {
  EXPECT_THROW((void)Placed{}.out(symbolIn("lost", fragmentKey(2, 1))), common::MyException);
}

TEST(OutputNameSet, HoldsEachInfoSectionAndSymbolNameOnce) {
  LinkSectionHeader info{};
  info.sh_name = "shared";
  LinkSectionHeader other{};
  other.sh_name = ".debug_info";
  const LinkSymbolMap symbols{{"shared", symbolIn("shared", fragmentKey(1, 1))},
                              {"main", symbolIn("main", fragmentKey(1, 1))}};
  EXPECT_EQ(outputNameSet(symbols, {info, other, info}),
            (std::set<Bytes>{".debug_info", "main", "shared"}));
}

} // namespace
} // namespace output_symbols_test
} // namespace vornale::translator::linker
