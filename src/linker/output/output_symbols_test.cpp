/*
 * Checks how symbols are made absolute and how same-named locals are found, keyed and ordered.
 * Most tests build a symbol, run it through outputSymbols with the local pack function and one
 * banked memory from Placed, and compare the entry that comes out. The tests of same-named locals
 * use absolute symbols instead, whose values pass through unpacked, so each value tells which
 * definition was written. Errors come in two kinds: an address that cannot be packed is collected
 * in the result, while a symbol in no placed section throws.
 */
#include "linker/output/output_symbols.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace output_symbols_test {
namespace {

using namespace testing;
using OutSymbol = file::elf::SymbolEntry<Bytes, file::elf::SectionIndex>;

// Bank in bits 20 and up, the number below; bank 7 cannot be packed.
std::expected<std::uint64_t, std::string> pack(const Address& address) {
  const auto& placed = std::get<PlacedAddress>(address);
  if (placed.prefix.adrBank == 7)
    return std::unexpected(std::string("memory '" + placed.prefix.adrMemory + "' is in bank 7"));
  // Bank 3 and number 0x2004 give 0x302004; a memory without a bank packs as bank 0.
  return (static_cast<std::uint64_t>(placed.prefix.adrBank.value_or(0)) << 20) | placed.number;
}

// One memory with a code, a data and a bss section of 8 words each, in bank 3, so that a packed
// address differs from the plain one and a missing prefix would show.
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
    // A map of one symbol and no locals, so that the result can hold only this symbol or its
    // error.
    const auto entry = outputSymbols(pack, memories, LinkSymbolMap{{symbol.st_name, symbol}}, {});
    EXPECT_EQ(entry.errors, std::vector<std::string>{});
    return std::get<OutSymbol>(entry.symbols.at(symbol.st_name));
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
  // Each incoming type is wrong or absent, so the expected type can come only from the section.
  // The values are the section start plus 4, in bank 3: 0x2000 gives 0x2004, 0x2008 gives 0x200c
  // and 0x2010 gives 0x2014.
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

// The sections are 8 words each; the symbols sit at word 4.
TEST(OutputSymbols, ACodeSymbolWithoutASizeReachesToTheEndOfItsSection) {
  struct Row {
    std::uint16_t section;
    std::uint32_t incoming;
    std::uint32_t size;
  };
  const Placed placed;
  // Only the first row is filled in, with 8 - 4 = 4. A size the object gave stays, and data and
  // bss symbols keep their 0.
  for (const Row& row : {Row{1, 0, 4}, Row{1, 2, 2}, Row{2, 0, 0}, Row{3, 0, 0}}) {
    LinkSymbol symbol = symbolIn("s", fragmentKey(1, row.section), 4);
    symbol.st_size = row.incoming;
    EXPECT_EQ(placed.out(symbol).st_size, row.size) << row.section << " " << row.incoming;
  }
}

TEST(OutputSymbols, AnAbsoluteSymbolKeepsValueAndType) {
  // No memory holds a section of this key; the symbol passes because an absolute index is handled
  // before the lookup.
  LinkSymbol symbol = symbolIn("limit", {{9}, file::elf::absoluteSI}, 0x40);
  symbol.st_type = SymObject{};
  const OutSymbol out = Placed{}.out(symbol);
  EXPECT_EQ(out.st_value, 0x40u);
  EXPECT_EQ(out.st_type, SymbolType{SymObject{}});
  EXPECT_EQ(out.st_shndx, file::elf::absoluteSI);
}

TEST(OutputSymbols, ASectionOperatorPassesUnchanged) {
  const file::elf::SectionOperatorEntry<Bytes> op{SectionOperator<Bytes>{}};
  const auto out = outputSymbols(pack, Placed{}.memories, LinkSymbolMap{{"op", op}}, {});
  EXPECT_EQ(std::get<file::elf::SectionOperatorEntry<Bytes>>(out.symbols.at("op")), op);
}

// The error names the symbol, its section and object; the symbols that
// pack are written.
TEST(OutputSymbols, ASymbolWhoseAddressCannotBePackedIsAnErrorOfItsOwn) {
  Placed placed;
  // Bank 7 is the one pack refuses, so every symbol placed in this memory fails.
  placed.memories.front().m_prefix.adrBank = 7;
  const LinkSymbolMap symbols{{"limit", symbolIn("limit", {{9}, file::elf::absoluteSI}, 0x40)},
                              {"s", symbolIn("s", fragmentKey(1, 2), 4)}};
  const auto out = outputSymbols(pack, placed.memories, symbols, {});
  EXPECT_EQ(out.errors, (std::vector<std::string>{
                            "symbol 's' in section '.rodata' of a.o: memory 'ROM' is in bank 7"}));
  // The absolute symbol never reaches pack, so it is written although the memory's bank is
  // refused.
  EXPECT_EQ(out.symbols.size(), 1u);
  EXPECT_TRUE(out.symbols.contains("limit"));
}

TEST(OutputSymbols, ASymbolOutsideThePlacedSectionsIsAnInternalError) {
  // The placed fragments all have 1 as the first part of their key, so the lookup of (2, 1) finds
  // nothing.
  EXPECT_THROW((void)Placed{}.out(symbolIn("lost", fragmentKey(2, 1))), common::MyException);
}

// An absolute symbol of object `object`, so that no placement is needed.
LinkSymbol absoluteIn(const Bytes& name, std::int64_t object, std::uint64_t value,
                      SymbolBinding bind) {
  LinkSymbol symbol = symbolIn(name, {{object}, file::elf::absoluteSI}, value, bind);
  // Each object gets a path of its own, so that entries of one name differ in more than their
  // value.
  symbol.st_filepath = std::to_string(object) + ".o";
  return symbol;
}

// Three objects with a local `clear` each, a public `wipe`, an `x` local in
// one object and public in another, and a local special symbol, which the
// map leaves out.
struct SameNames {
  LinkSymbol clear1 = absoluteIn("clear", 1, 0x10, Local{});
  LinkSymbol clear2 = absoluteIn("clear", 2, 0x20, Local{});
  LinkSymbol clear3 = absoluteIn("clear", 3, 0x30, Local{});
  LinkSymbol wipe = absoluteIn("wipe", 2, 0x40, Public{});
  LinkSymbol xLocal = absoluteIn("x", 1, 0x50, Local{});
  LinkSymbol xPublic = absoluteIn("x", 2, 0x60, Public{});
  Bytes special = Bytes("_O\x03s", 4);
  // The lists are in object order, which decides the index each dropped local receives.
  SymbolDefinitionTable definitions{{"clear", {clear1, clear2, clear3}},
                                    {"wipe", {wipe}},
                                    {"x", {xLocal, xPublic}},
                                    {special, {absoluteIn(special, 1, 0x70, Local{})}}};
  // For `clear` the first local is held, for `x` the public symbol, though the local one comes
  // earlier in the definitions.
  LinkSymbolMap symbolMap{{"clear", clear1}, {"wipe", wipe}, {"x", xPublic}};
};

TEST(SameNamedLocals, AreTheLocalDefinitionsTheMapDoesNotHold) {
  const SameNames names;
  // `wipe` adds nothing, since its one definition is in the map, and the special name adds nothing
  // because the map has no entry for it.
  EXPECT_EQ(sameNamedLocals(names.symbolMap, names.definitions),
            (std::vector<LinkSymbolTableEntry>{names.clear2, names.clear3, names.xLocal}));
}

TEST(SameNamedLocals, EachFollowsTheSymbolOfItsNameUnderAKeyOfItsOwn) {
  const SameNames names;
  const auto out = outputSymbols(pack, Placed{}.memories, names.symbolMap,
                                 sameNamedLocals(names.symbolMap, names.definitions));
  std::vector<std::pair<Bytes, std::uint64_t>> written;
  for (const auto& [key, entry] : out.symbols) {
    const auto& symbol = std::get<OutSymbol>(entry);
    written.emplace_back(symbol.st_name, symbol.st_value);
  }
  // The index runs on across names: the second and third `clear` have 0 and 1, the local `x` has
  // 2. The public `x` comes first because its key is the bare name.
  EXPECT_EQ(written, (std::vector<std::pair<Bytes, std::uint64_t>>{{"clear", 0x10},
                                                                   {"clear", 0x20},
                                                                   {"clear", 0x30},
                                                                   {"wipe", 0x40},
                                                                   {"x", 0x60},
                                                                   {"x", 0x50}}));
  EXPECT_EQ(out.symbols.size(), 6u);
}

TEST(SameNamedLocals, KeyIsTheNameANulAndTheIndexInFourBytes) {
  // The length is given because the literal holds a NUL, at which it would otherwise end: 5
  // letters, the NUL and 4 index bytes make 10.
  EXPECT_EQ(sameNamedLocalKey("clear", 0x01020304), Bytes("clear\0\x01\x02\x03\x04", 10));
  EXPECT_LT("clear", sameNamedLocalKey("clear", 0));
  EXPECT_LT(sameNamedLocalKey("clear", 0xFF), sameNamedLocalKey("clear", 0x100));
  // The NUL is compared with the character 0 right after the shared letters, so even the largest
  // index sorts before a longer name.
  EXPECT_LT(sameNamedLocalKey("clear", 0xFFFFFFFF), "clear0");
}

TEST(OutputNameSet, HoldsEachInfoSectionAndSymbolNameOnce) {
  LinkSectionHeader info{};
  info.sh_name = "shared";
  LinkSectionHeader other{};
  other.sh_name = ".debug_info";
  const LinkSymbolMap symbols{{"shared", symbolIn("shared", fragmentKey(1, 1))},
                              {"main", symbolIn("main", fragmentKey(1, 1))}};
  // `shared` is both a section and a symbol, and its header is given twice, yet it appears once.
  EXPECT_EQ(outputNameSet(symbols, {info, other, info}),
            (std::set<Bytes>{".debug_info", "main", "shared"}));
}

} // namespace
} // namespace output_symbols_test
} // namespace vornale::translator::linker
