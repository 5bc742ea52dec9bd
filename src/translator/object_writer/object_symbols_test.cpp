/*
 * Checks the symbol table and relocation code on small hand-built symbol values. Most tests take
 * one path: the fixture turns a map of values into ObjectSymbols, relocate turns requests into
 * entries while growing an ExtensionSymTab, and symbolTableEntries lays out both for checks by
 * table position. The extension table has to be carried from call to call, because its symbols are
 * numbered after the locals in creation order and relocations already made refer to those numbers.
 * Symbol order follows interning order, so the order of the intern calls in a test decides the
 * numbers it expects. Expected failures are caught through test_failure and mostly compared by
 * message.
 */
#include "translator/object_writer/object_symbols.hpp"

#include "file/dwarf/test_hex.hpp"
#include "file/elf/test_failure.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace vornale::file::elf {
namespace {

using dwarf::test_bytes::hex;
using translator::RelocationExpr;
using translator::RelSymbol;
using translator::assembler::FragmentID;
using translator::assembler::SymbolValue;
using translator::clang::Arch;
using translator::expr::Expr;

namespace expr = translator::expr;

// The expression of a place in a fragment. The section ID is fixed at 1, while the tests expect
// section index 2 for fragment 10, so the index comes from the fragment map and not from this ID.
Expr at(std::int64_t fragment, std::uint64_t offset) {
  return expr::Reloc{expr::SectionID{1}, FragmentID{fragment}, offset};
}

// The line lands in the source position a.s:line:1, which lets a test tell which symbol a
// diagnostic belongs to. The type is left empty; a test that needs a label sets svType itself.
SymbolValue value(std::optional<Expr> e, translator::SymbolBinding binding, int line = 1) {
  return SymbolValue{std::move(e), binding, std::nullopt, common::SourcePos{{"a.s", line, 1}, {}}};
}

// The offset counts from the start of the node, not of the section, and the addend is added to
// whatever constant part the target expression has.
RelocationExpr request(Expr e, std::uint64_t offset = 0, std::int64_t addend = 0,
                       std::uint8_t type = 4) {
  return RelocationExpr{std::nullopt, translator::unusedRelocation(translator::RelID{type}), offset,
                        std::move(e), addend};
}

// One program section (index 2) for fragment 10, and section names for
// debug relocations.
struct ObjectFixture : testing::Test {
  // Fragment 10 is the one fragment known here, so a value in any other, such as fragment 11, ends
  // in the lookup error.
  FragmentMap fragments{{FragmentID{10}, SectionIndexNumber{2}}};
  // The position in this list is the section index: .debug_line is found at 3, and a name that is
  // not listed cannot be resolved.
  std::vector<common::Bytes> names{"", ".strtab", "code", ".debug_line"};

  // The context keeps a reference to the symbols, so they must outlive it; the fragments and names
  // it refers to belong to the fixture.
  TargetContext context(const ObjectSymbols& symbols, Arch arch = Arch::ArchNut) const {
    return TargetContext{symbols, fragments, names, arch};
  }
  // The entries read the values where the fixture keeps them.
  ObjectSymbols symbols(const std::map<common::Symbol, SymbolValue>& map, bool weak = false) {
    // The list refers to the values instead of holding them, so the map is first copied into the
    // fixture; a map passed as a temporary would otherwise leave dangling references. Walking a
    // std::map also gives the names in ascending order and each once, as SymbolList requires.
    SymbolList list;
    for (const auto& [name, value] : values.emplace_back(map))
      list.push_back({name, value});
    // With 16 address bits, labels may lie from 0 to 65535.
    return objectSymbols(list, fragments, weak, 16);
  }
  // Growing a deque at its end keeps references to its earlier elements valid, so the result of
  // one symbols call stays usable after the next. Nothing may be removed while such a result is in
  // use.
  std::deque<std::map<common::Symbol, SymbolValue>> values;
  // Runs nodeRelocations for a node at 0x20, so a request at offset 1 gives r_offset 0x21. Fatal
  // errors carry the position a.s:7:3. The caller's table is passed as a copy and replaced at the
  // end, so it stays as it was when the call throws.
  std::vector<ObjectRelocation> relocate(const ObjectSymbols& s, ExtensionSymTab& table,
                                         std::vector<RelocationExpr> requests,
                                         Arch arch = Arch::ArchNut) const {
    auto [next, relocs] = nodeRelocations(context(s, arch), table, 0x20, 1, std::move(requests),
                                          common::Pos<>{"a.s", 7, 3});
    table = std::move(next);
    return relocs;
  }
};

// An index past the end of the table throws through at, so a table that is too short fails the
// test.
const ObjectSymbolEntry& entry(const std::vector<ObjectSymbolTableEntry>& table, std::size_t i) {
  return std::get<ObjectSymbolEntry>(table.at(i));
}

// Every entry's name at offset 0.
std::vector<std::uint32_t> noNames(const ObjectSymbols& s, const ExtensionSymTab& table) {
  // The table takes exactly one name offset per entry, the null entry and the extension symbols
  // included, so the count has to come from symbolTableSize after relocation has finished.
  return std::vector<std::uint32_t>(symbolTableSize(s, table), 0);
}

// The named symbols are read in place, in interning order, whatever labels
// sort before them; a tree of labels alone has none.
TEST(NamedSymbols, TakesThePlainKeysInPlaceAndLeavesLabelsOut) {
  using translator::LocalSymbolKey;
  using translator::PlainSymbolKey;
  using translator::PlusMinusSymbolKey;
  // The order of these calls sets the symbol order, which puts named_early before named_late
  // below.
  const common::Symbol early = common::intern("named_early");
  const common::Symbol scope = common::intern("named_scope");
  const common::Symbol label = common::intern("named_1$");
  const common::Symbol late = common::intern("named_late");
  translator::assembler::Environment env;
  EXPECT_TRUE(namedSymbols(env).empty());
  env.symbolTree.emplace(LocalSymbolKey{scope, label}, value(at(10, 1), translator::Local{}));
  env.symbolTree.emplace(PlusMinusSymbolKey{std::nullopt, common::intern("+")},
                         value(at(10, 2), translator::Local{}));
  EXPECT_TRUE(namedSymbols(env).empty());
  // The later name goes in first, so the order expected below has to come from the symbols and not
  // from insertion.
  env.symbolTree.emplace(PlainSymbolKey{late}, value(at(10, 3), translator::Public{}));
  env.symbolTree.emplace(PlainSymbolKey{early}, value(expr::Value{4}, translator::Local{}));

  const SymbolList named = namedSymbols(env);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].name, early);
  // Comparing addresses shows that the list refers to the tree's own values; the environment must
  // therefore outlive the list.
  EXPECT_EQ(&named[0].value, &env.symbolTree.at(PlainSymbolKey{early}));
  EXPECT_EQ(named[1].name, late);
  EXPECT_EQ(&named[1].value, &env.symbolTree.at(PlainSymbolKey{late}));
}

// The table finds each key's value whatever order the pairs came in; of
// pairs with one key the later counts.
TEST(SortedTables, FindTheLastValueOfEachKey) {
  // The pairs in `found` are the ones that survive, so their number is also the expected table
  // size.
  struct Case {
    std::vector<std::pair<int, char>> pairs;
    std::vector<std::pair<int, char>> found;
    std::vector<int> missing;
  };
  // The fourth case sorts to 1a, 2x, 2y, 2z and keeps the last pair of each run, leaving 1a and
  // 2z. This needs a stable sort, or x or y could end up last. In the fifth case the pairs are
  // already in order, so no sort runs; a search for 4 stops at key 5, which differs, and one for 6
  // reaches the end, and both must give null.
  const std::vector<Case> cases{
      {{}, {}, {0}},
      {{{1, 'a'}, {2, 'b'}, {3, 'c'}}, {{1, 'a'}, {2, 'b'}, {3, 'c'}}, {0, 4}},
      {{{3, 'c'}, {1, 'a'}, {2, 'b'}}, {{1, 'a'}, {2, 'b'}, {3, 'c'}}, {0, 4}},
      {{{2, 'x'}, {1, 'a'}, {2, 'y'}, {2, 'z'}}, {{1, 'a'}, {2, 'z'}}, {3}},
      {{{5, 'p'}, {5, 'q'}}, {{5, 'q'}}, {4, 6}},
  };
  for (const Case& c : cases) {
    const SortedTable<int, char> table(c.pairs);
    EXPECT_EQ(table.size(), c.found.size());
    for (const auto& [key, value] : c.found) {
      ASSERT_NE(table.find(key), nullptr) << key;
      EXPECT_EQ(*table.find(key), value) << key;
      EXPECT_EQ(table.at(key), value) << key;
    }
    for (const int key : c.missing) {
      EXPECT_EQ(table.find(key), nullptr) << key;
      EXPECT_THROW(table.at(key), std::out_of_range) << key;
    }
  }
}

TEST_F(ObjectFixture, AnObjectWithoutSymbolsHasOnlyTheNullEntry) {
  const auto s = symbols({});
  const auto table = symbolTableEntries(s, {}, noNames(s, {}), "a.o");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(entry(table, 0).st_shndx, undefSI);
  // 1 for the null entry, with no locals and no extension symbols.
  EXPECT_EQ(firstGlobalIndex(s, {}), 1u);
  // The null entry is written as 16 zero bytes, the size of one 32-bit ELF symbol. The file path
  // does not show in the bytes.
  EXPECT_EQ(hex(putSymbolTable(false, putRecord(translator::clang::Endian::BigEndian), table)),
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(ObjectFixture, LocalsFollowInterningOrderAndConstantsAndExternsAreGlobal) {
  // The second label is interned first and so becomes local 1, although its offset, 4, is higher:
  // neither the offset nor the order in the map literal below counts.
  const auto second = common::intern("objsym_second_label");
  const auto first = common::intern("objsym_first_label");
  const auto five = common::intern("objsym_five");
  const auto ext = common::intern("objsym_external");
  const auto s = symbols({{first, value(at(10, 0), translator::Local{})},
                          {second, value(at(10, 4), translator::Local{})},
                          {five, value(expr::Value{5}, translator::Public{})},
                          {ext, value(at(10, 2), translator::Extern{})}});
  ASSERT_EQ(s.locals.size(), 2u);
  EXPECT_EQ(s.locals[0].st_name, second);
  EXPECT_EQ(s.locals[0].st_value, 4u);
  EXPECT_EQ(s.locals[0].st_shndx, (SectionIndex{SectionIndexNumber{2}}));
  EXPECT_EQ(s.locals[1].st_name, first);
  // Numbers start at 1 in each part, so the entry at index 1 of the locals is SymbolLocal 2.
  EXPECT_EQ(namedSymbolIdent(s, first), (SymbolIdent{SymbolLocal{2}}));
  ASSERT_EQ(s.globals.size(), 2u);
  EXPECT_EQ(s.globals[0].st_name, five);
  EXPECT_EQ(s.globals[0].st_value, 5u);
  // A constant belongs to no section, so it is marked absolute.
  EXPECT_EQ(s.globals[0].st_shndx, absoluteSI);
  // An external symbol is undefined here whatever its expression says: the offset 2 in fragment 10
  // is dropped for value 0 and no section.
  EXPECT_EQ(s.globals[1].st_value, 0u);
  EXPECT_EQ(s.globals[1].st_shndx, undefSI);
  EXPECT_EQ(s.globals[1].symbol->svBinding, translator::SymbolBinding{translator::Extern{}});
  EXPECT_EQ(namedSymbolIdent(s, ext), (SymbolIdent{SymbolGlobal{2}}));
  EXPECT_EQ(namedSymbolIdent(s, common::intern("objsym_not_named")), std::nullopt);
}

// A public value is read back by the linker from 32 signed bits; a label
// is an address of the 16-bit address space.
TEST_F(ObjectFixture, PublicValuesTheTableCannotHoldAreReportedNamingTheSymbol) {
  // An empty refusal means the value is accepted and must reach the table unchanged.
  struct Row {
    std::int64_t value;
    bool label;
    std::string refusal;
  };
  // The rows sit at the edges of both ranges. 0x100000005 has 5 as its low 32 bits, so cutting it
  // down would give a plausible but wrong symbol. 0x10000 fits 32 bits easily and is refused only
  // as a label, one past the last 16-bit address.
  const Row rows[] = {
      {5, false, ""},
      {-3, false, ""},
      {-2147483648, false, ""},
      {2147483647, false, ""},
      {0x100000005, false,
       "value 4294967301 of symbol 'objsym_big' does not fit an object file's symbol, allowed "
       "range is -2147483648 to 2147483647"},
      {-2147483649, false,
       "value -2147483649 of symbol 'objsym_big' does not fit an object file's symbol, allowed "
       "range is -2147483648 to 2147483647"},
      {0xFFFF, true, ""},
      {0x10000, true, "label 'objsym_big' at 65536 is outside the address space 0 to 65535"},
      {-1, true, "label 'objsym_big' at -1 is outside the address space 0 to 65535"},
  };
  const auto name = common::intern("objsym_big");
  for (const Row& row : rows) {
    SymbolValue symbol = value(expr::Value{row.value}, translator::Public{}, 7);
    // The function type is what makes the value a label, so that the address range applies in
    // place of the 32-bit one.
    if (row.label)
      symbol.svType = translator::SymbolType{translator::SymFunc{}};
    const auto s = symbols({{name, symbol}});
    if (row.refusal.empty()) {
      EXPECT_TRUE(s.diagnostics.empty()) << row.value;
      ASSERT_EQ(s.globals.size(), 1u);
      // Negative values are kept sign-extended to 64 bits: -3 is held as 0xFFFFFFFFFFFFFFFD.
      EXPECT_EQ(s.globals[0].st_value, static_cast<std::uint64_t>(row.value));
      continue;
    }
    EXPECT_TRUE(s.globals.empty()) << row.value;
    ASSERT_EQ(s.diagnostics.size(), 1u) << row.value;
    EXPECT_EQ(s.diagnostics[0].position.sourcePosition, (common::Pos<>{"a.s", 7, 1}));
    EXPECT_EQ(s.diagnostics[0].message, row.refusal);
  }
}

TEST_F(ObjectFixture, UnrepresentableValuesAreLeftOutAndReportedUnlessLocal) {
  const auto local = common::intern("objsym_local_sum");
  const auto global = common::intern("objsym_public_sum");
  // A reference to another symbol is neither a constant nor a place in a fragment, so no table
  // entry can express it.
  const Expr sum = expr::Identifier{common::intern("objsym_other")};
  const auto s = symbols(
      {{local, value(sum, translator::Local{}, 3)}, {global, value(sum, translator::Public{}, 4)}});
  EXPECT_TRUE(s.locals.empty());
  EXPECT_TRUE(s.globals.empty());
  EXPECT_EQ(s.omitted, (std::vector<common::Symbol>{local, global}));
  EXPECT_EQ(namedSymbolIdent(s, local), std::nullopt);
  ASSERT_EQ(s.diagnostics.size(), 1u);
  EXPECT_EQ(s.diagnostics[0].position.sourcePosition, (common::Pos<>{"a.s", 4, 1}));
  EXPECT_EQ(s.diagnostics[0].message,
            "expression cannot be represented in object file format: " + common::show(sum));
  ExtensionSymTab table;
  // An omitted symbol has no number, so a relocation that names it cannot be written and ends in
  // an internal error.
  EXPECT_EQ(test_failure::internalMessage(
                [&] { relocate(s, table, {request(expr::Identifier{global}, 0, 1)}); }),
            "symbol not found during object file pass: objsym_public_sum");
  // A public symbol must have an expression; having none is an internal error and not a
  // diagnostic.
  EXPECT_EQ(test_failure::internalMessage([&] {
              symbols({{global, value(std::nullopt, translator::Public{})}});
            }),
            "empty non-external expression cannot be represented in ELF \"objsym_public_sum\"");
  EXPECT_EQ(test_failure::internalMessage([&] {
              symbols({{global, value(at(11, 0), translator::Public{})}});
            }),
            "unable to look up fragment id 11");
}

// For this target the section symbol is made at the exact place, with value 6 and addend 0. Both
// requests have the same key, so the second reuses the symbol. It is SymbolLocal 2 because one
// named local comes first, and that local is not used itself since it lies at offset 0.
TEST_F(ObjectFixture, NutRelocationsToOnePlaceShareOneSectionSymbol) {
  const auto s = symbols({{common::intern("objsym_l1"), value(at(10, 0), translator::Local{})}});
  ExtensionSymTab table;
  const auto relocs = relocate(s, table, {request(at(10, 6), 1), request(at(10, 6), 3)});
  ASSERT_EQ(relocs.size(), 2u);
  EXPECT_EQ(relocs[0].r_symtab_index, (SymbolIdent{SymbolLocal{2}}));
  EXPECT_EQ(relocs[1].r_symtab_index, (SymbolIdent{SymbolLocal{2}}));
  EXPECT_EQ(relocs[0].r_addend, 0);
  EXPECT_EQ(relocs[0].r_offset, 0x21u);
  EXPECT_EQ(relocs[1].r_offset, 0x23u);
  const auto entries = symbolTableEntries(s, table, noNames(s, table), "a.o");
  // The null entry, the named local and the shared section symbol; the first global would follow
  // at index 3.
  ASSERT_EQ(entries.size(), 3u);
  const auto& section = entry(entries, 2);
  EXPECT_EQ(section.st_name, 0u);
  EXPECT_EQ(section.st_value, 6u);
  EXPECT_EQ(section.st_type, (std::optional<translator::SymbolType>{translator::SymSection{}}));
  EXPECT_EQ(section.st_shndx, (SectionIndex{SectionIndexNumber{2}}));
  EXPECT_EQ(firstGlobalIndex(s, table), 3u);
}

// Here the section symbol stands at value 0 and the offset 6 moves into the addend, so one symbol
// can serve every place in the section.
TEST_F(ObjectFixture, OtherTargetsRelocateAgainstTheSectionStart) {
  const auto s = symbols({});
  ExtensionSymTab table;
  const auto relocs = relocate(s, table, {request(at(10, 6)), request(at(10, 6))}, Arch::ArchM68K);
  ASSERT_EQ(relocs.size(), 2u);
  EXPECT_EQ(relocs[0].r_symtab_index, (SymbolIdent{SymbolLocal{1}}));
  EXPECT_EQ(relocs[1].r_symtab_index, (SymbolIdent{SymbolLocal{1}}));
  EXPECT_EQ(relocs[0].r_addend, 6);
  EXPECT_EQ(table.symtabList, (std::vector<ExtSymKey>{ExtSymKeyLoc{SectionIndexNumber{2}, 0}}));
}

TEST_F(ObjectFixture, APlaceWithAGlobalSymbolRefersToItButNeverToAWeakOne) {
  const auto strong = common::intern("objsym_strong");
  const auto weak = common::intern("objsym_weak");
  const auto s = symbols({{strong, value(at(10, 8), translator::Public{})},
                          {weak, value(at(10, 12), translator::Weak{})}});
  ExtensionSymTab table;
  // Offset 8 is found in `locations` as the strong symbol, so no extension symbol is made for it.
  // Offset 12 holds just a weak definition, which `locations` leaves out, so it gets the first
  // extension symbol, SymbolLocal 1 as there are no named locals.
  const auto relocs = relocate(s, table, {request(at(10, 8)), request(at(10, 12))});
  EXPECT_EQ(relocs[0].r_symtab_index, (SymbolIdent{SymbolGlobal{1}}));
  EXPECT_EQ(relocs[0].r_addend, 0);
  EXPECT_EQ(relocs[1].r_symtab_index, (SymbolIdent{SymbolLocal{1}}));
  EXPECT_EQ(relocs[1].r_addend, 0);
  // Public symbols written as weak are not relocation anchors either.
  const auto weakened = symbols({{strong, value(at(10, 8), translator::Public{})}}, true);
  ExtensionSymTab other;
  EXPECT_EQ(relocate(weakened, other, {request(at(10, 8))})[0].r_symtab_index,
            (SymbolIdent{SymbolLocal{1}}));
}

TEST_F(ObjectFixture, SpecialSymbolsBecomeUndefinedExternEntriesBeforeTheGlobals) {
  const auto special = common::intern("objsym_special");
  const auto global = common::intern("objsym_global");
  const auto s = symbols({{global, value(expr::Value{1}, translator::Public{})}});
  ExtensionSymTab table;
  const auto relocs =
      relocate(s, table, {request(expr::SpecialIdentifier{special, common::intern("objsym_sec")})});
  // The symbol is bound as external, yet it is numbered in the local part, so the relocation
  // refers to it as a SymbolLocal and the globals start one index later.
  EXPECT_EQ(relocs[0].r_symtab_index, (SymbolIdent{SymbolLocal{1}}));
  // Each entry's name offset is the length of the name it has in table order.
  std::vector<std::uint32_t> lengths;
  for (const std::string_view name : symbolTableNames(s, table))
    lengths.push_back(static_cast<std::uint32_t>(name.size()));
  const auto entries = symbolTableEntries(s, table, lengths, "a.o");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entry(entries, 1).st_name, std::string("objsym_special").size());
  EXPECT_EQ(entry(entries, 1).st_bind, translator::SymbolBinding{translator::Extern{}});
  EXPECT_EQ(entry(entries, 1).st_shndx, undefSI);
  EXPECT_EQ(entry(entries, 2).st_value, 1u);
  EXPECT_EQ(firstGlobalIndex(s, table), 2u);
}

// The names and the offsets go by table position: the null entry, the
// locals, the extension symbols (a section symbol has no name), the globals.
TEST_F(ObjectFixture, EachEntryTakesTheNameOffsetOfItsTablePosition) {
  const auto local = common::intern("objsym_pos_local");
  const auto special = common::intern("objsym_pos_special");
  const auto global = common::intern("objsym_pos_global");
  const auto s = symbols({{local, value(at(10, 0), translator::Local{})},
                          {global, value(expr::Value{7}, translator::Public{})}});
  ExtensionSymTab table;
  // The entries are not needed, only the table the call fills. Both requests have offset 0, so
  // they keep their order and the section symbol is made before the special one.
  relocate(s, table,
           {request(at(10, 4)), request(expr::SpecialIdentifier{special, common::intern("s")})});
  EXPECT_EQ(symbolTableNames(s, table),
            (std::vector<std::string_view>{"", "objsym_pos_local", "", "objsym_pos_special",
                                           "objsym_pos_global"}));
  // Each named entry has an offset of its own, so a shift by one position would show; the null
  // entry and the section symbol have 0 for their empty names.
  const std::vector<std::uint32_t> offsets{0, 11, 0, 33, 44};
  const auto entries = symbolTableEntries(s, table, offsets, "a.o");
  ASSERT_EQ(entries.size(), offsets.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entry(entries, i).st_name, offsets[i]) << i;
    EXPECT_EQ(entry(entries, i).st_filepath, "a.o") << i;
  }
  EXPECT_EQ(entry(entries, 2).st_shndx, (SectionIndex{SectionIndexNumber{2}}));
  EXPECT_EQ(entry(entries, 4).st_value, 7u);
  // Four offsets for five entries: a count that does not match the table is an internal error.
  EXPECT_TRUE(test_failure::internalMessage(
      [&] { symbolTableEntries(s, table, std::vector<std::uint32_t>(4, 0), "a.o"); }));
}

TEST_F(ObjectFixture, RequestsAreSortedByOffsetKeepingTheGivenOrderAmongEquals) {
  const auto a = common::intern("objsym_a");
  const auto b = common::intern("objsym_b");
  const auto c = common::intern("objsym_c");
  const auto s = symbols({{a, value(expr::Value{1}, translator::Public{})},
                          {b, value(expr::Value{2}, translator::Public{})},
                          {c, value(expr::Value{3}, translator::Public{})}});
  ExtensionSymTab table;
  // Sorting gives b, c, a at 0x21, 0x21 and 0x23. As b and c have the same offset, a sort that is
  // not stable could swap them.
  const auto relocs = relocate(s, table,
                               {request(expr::Identifier{a}, 3), request(expr::Identifier{b}, 1),
                                request(expr::Identifier{c}, 1)});
  ASSERT_EQ(relocs.size(), 3u);
  EXPECT_EQ(relocs[0].r_offset, 0x21u);
  EXPECT_EQ(relocs[0].r_symtab_index, (SymbolIdent{SymbolGlobal{2}}));
  EXPECT_EQ(relocs[1].r_symtab_index, (SymbolIdent{SymbolGlobal{3}}));
  EXPECT_EQ(relocs[2].r_offset, 0x23u);
}

TEST_F(ObjectFixture, ConstantPartsBecomeTheAddendAndMustFitThirtyTwoBits) {
  const auto a = common::intern("objsym_addend");
  const auto s = symbols({{a, value(expr::Value{1}, translator::Public{})}});
  ExtensionSymTab table;
  EXPECT_EQ(relocate(s, table, {request(expr::Identifier{a}, 0, -7)})[0].r_addend, -7);
  // 0x80000000 is 2147483648, one more than the largest signed 32-bit value. This counts as an
  // input error, so it is reported at the node's position.
  const auto tooLarge = test_failure::fatalError(
      [&] { relocate(s, table, {request(expr::Identifier{a}, 0, 0x80000000)}); });
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->position, (common::Pos<>{"a.s", 7, 3}));
  EXPECT_EQ(tooLarge->message,
            "relocation addend 2147483648 does not fit the object file's 32-bit addend");
  // A bare constant leaves no symbol for the relocation to refer to.
  const auto complex =
      test_failure::fatalError([&] { relocate(s, table, {request(expr::Value{5})}); });
  ASSERT_TRUE(complex);
  EXPECT_EQ(complex->message, "too complex expression, cannot be represented in object format: 5");
}

TEST_F(ObjectFixture, DebugSectionTargetsAndAddressRelocations) {
  const auto s = symbols({});
  // The section name is looked up in `names`, which gives index 3. The offset 4 becomes the value
  // of the extension symbol, as with code places on this target, so the addend stays 0.
  const auto [table, reloc] = addressRelocation(context(s), translator::RelID{14}, 9,
                                                translator::RelDebugSection{".debug_line", 4}, {});
  EXPECT_EQ(reloc.r_offset, 9u);
  EXPECT_EQ(reloc.r_reloc_type, translator::RelID{14});
  EXPECT_EQ(reloc.r_addend, 0);
  EXPECT_EQ(table.symtabList, (std::vector<ExtSymKey>{ExtSymKeyLoc{SectionIndexNumber{3}, 4}}));
  // .debug_frame is not among the fixture's section names, so there is no index to make a symbol
  // with.
  EXPECT_TRUE(test_failure::internalMessage([&] {
    resolveTarget(context(s), {}, translator::RelDebugSection{".debug_frame", 0});
  }));
}

TEST(ShadowRequests, NeedTheTargetsShadowRelocation) {
  const translator::RelocationTable relocations{
      {translator::RelID{15}, translator::unusedRelocation(translator::RelID{15})}};
  const Expr e = expr::Value{0};
  EXPECT_EQ(shadowRequest(translator::RelID{15}, relocations, e).relDesc->relID,
            translator::RelID{15});
  // A target without a shadow relocation and one whose relocation is not in the table fail with
  // the same message.
  EXPECT_EQ(test_failure::internalMessage([&] { shadowRequest(std::nullopt, relocations, e); }),
            "unable to find shadow relocation");
  EXPECT_EQ(
      test_failure::internalMessage([&] { shadowRequest(translator::RelID{3}, relocations, e); }),
      "unable to find shadow relocation");
}

TEST(RelaEntries, GlobalsCountPastLocalsAndExtensionSymbols) {
  // With 5 locals, global 1 has index 6, and index and type share one word: 6 * 256 + 4 = 0x604.
  // Local 2 keeps its own number, giving 0x20e with type 14. The offset 0x100000003 is written as
  // its low 32 bits, 3, and the addend -2 as ff ff ff fe.
  const std::vector<ObjectRelocation> relocs = {
      {0x10, SymbolGlobal{1}, translator::RelID{4}, -2},
      {0x100000003, SymbolLocal{2}, translator::RelID{14}, 0x1234}};
  EXPECT_EQ(hex(encodeRelocations(putRecord(translator::clang::Endian::BigEndian), 5, relocs)),
            "00 00 00 10 00 00 06 04 ff ff ff fe 00 00 00 03 00 00 02 0e 00 00 12 34");
  // Each of the three words is reversed as a whole, so the type byte comes first in the middle
  // word.
  EXPECT_EQ(hex(encodeRelocations(putRecord(translator::clang::Endian::LittleEndian), 5, relocs)),
            "10 00 00 00 04 06 00 00 fe ff ff ff 03 00 00 00 0e 02 00 00 34 12 00 00");
  // The type takes 8 bits of the word, which leaves 24 for the index; 0x1000000 is the first index
  // that no longer fits.
  EXPECT_TRUE(test_failure::internalMessage([] {
    encodeRelocations(putRecord(translator::clang::Endian::BigEndian), 0,
                      {{0, SymbolLocal{0x1000000}, translator::RelID{1}, 0}});
  }));
}

} // namespace
} // namespace vornale::file::elf
