/*
 * Builds small objects in memory, runs them through the name map and the section map, and checks
 * which definition survives each conflict. The section cases go through definitionsByName first,
 * so firstSymbolBySection sees only definitions that won their name. An object's index and the
 * unit inside a symbol's section key are set separately, so a case has to give both the same
 * number.
 */
#include "linker/list/first_symbols.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace first_symbols_test {
namespace {

using namespace testing;
using file::elf::ELFObject;
using file::elf::ObjectSymbol;
using file::elf::TUIndex;

// The unit goes into both the section key and the file path, so symbols of equal name, binding and
// value from different units still differ in those two fields.
ObjectSymbol symbol(const std::string& name, SymbolBinding binding, std::uint64_t value,
                    std::int64_t unit = 1, std::uint16_t section = 1) {
  return {name,
          value,
          0,
          binding,
          std::nullopt,
          fragmentKey(unit, section),
          "o" + std::to_string(unit) + ".o"};
}

ELFObject object(std::int64_t unit, const std::vector<ObjectSymbol>& definitions) {
  ELFObject o{};
  o.eo_tuIndex = TUIndex{unit};
  o.eo_filepath = "o" + std::to_string(unit) + ".o";
  // A name given twice in one list keeps its last definition, so conflicts over a name have to be
  // spread over several objects.
  for (const ObjectSymbol& definition : definitions)
    o.eo_defs.insert_or_assign(definition.st_name, definition);
  return o;
}

ObjectsByIndex objects(const std::vector<ELFObject>& list) { return objectsByIndex(list); }

std::vector<std::string> keys(const DefinitionsByName& definitions) {
  std::vector<std::string> out;
  for (const auto& [name, entry] : definitions)
    out.push_back(name);
  return out;
}

TEST(DefinitionsByName, EmptyLinkOrNoDefinitionsGiveEmptyMap) {
  EXPECT_TRUE(definitionsByName({}).empty());
  EXPECT_TRUE(definitionsByName(objects({object(0, {}), object(1, {})})).empty());
  EXPECT_TRUE(firstSymbolBySection({}).empty());
}

// As a signed char the byte 0x80 would be negative and sort before the letters; its place at the
// end shows an unsigned comparison. The empty name is a prefix of each other name and so comes
// first.
TEST(DefinitionsByName, NamesOrderByUnsignedBytesPrefixFirst) {
  const DefinitionsByName definitions = definitionsByName(objects(
      {object(1, {symbol("ac", Public{}, 0), symbol("\x80", Public{}, 0),
                  symbol("abc", Public{}, 0), symbol("a", Public{}, 0), symbol("Z", Public{}, 0),
                  symbol("ab", Public{}, 0), symbol("", Public{}, 0)})}));
  EXPECT_EQ(keys(definitions), (std::vector<std::string>{"", "Z", "a", "ab", "abc", "ac", "\x80"}));
}

TEST(DefinitionsByName, LowestObjectIndexWinsWhateverTheBinding) {
  struct Case {
    std::int64_t lowUnit;
    SymbolBinding lowBinding;
    std::int64_t highUnit;
    SymbolBinding highBinding;
  };
  // The pair -1 and 0 shows that indexes order as signed numbers: read as unsigned, -1 would be
  // the highest index and lose.
  for (const Case& c : {Case{2, Weak{}, 7, Public{}}, Case{-1, Local{}, 0, Public{}},
                        Case{0, Extern{}, 3, Weak{}}}) {
    // The losing definition has the lower value, 4 against 8, so a choice by value would fail here
    // too.
    const ObjectSymbol low = symbol("name", c.lowBinding, 8, c.lowUnit);
    // The objects are given higher index first: the index decides, not the order.
    const DefinitionsByName definitions = definitionsByName(
        objects({object(c.highUnit, {symbol("name", c.highBinding, 4, c.highUnit)}),
                 object(c.lowUnit, {low})}));
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions.at("name"), low) << "units " << c.lowUnit << " and " << c.highUnit;
  }
}

TEST(NameMaps, UnionKeepsTheEntryOfTheFirstMapThatHoldsAName) {
  const NameMap<int> a{{"x", 1}, {"y", 2}};
  const NameMap<int> b{{"y", 20}, {"z", 30}};
  const NameMap<int> c{{"z", 300}, {"w", 400}};
  EXPECT_EQ(unionNameMaps(a, b), (NameMap<int>{{"x", 1}, {"y", 2}, {"z", 30}}));
  EXPECT_EQ(unionNameMaps(a, a), a);
  EXPECT_EQ(unionsNameMaps<int>({}), NameMap<int>{});
  // The name z is in both b and c and keeps 30 from b, while w comes from c alone. An empty list
  // of maps gives an empty map.
  EXPECT_EQ(unionsNameMaps<int>({a, b, c}),
            (NameMap<int>{{"w", 400}, {"x", 1}, {"y", 2}, {"z", 30}}));
}

TEST(LowerValueSymbol, TheNewEntryWinsOnlyWhenStrictlyLower) {
  const ObjectSymbol stored = symbol("stored", Public{}, 0x10);
  EXPECT_EQ(lowerValueSymbol(symbol("new", Public{}, 0x0F), stored).st_name, "new");
  EXPECT_EQ(lowerValueSymbol(symbol("new", Public{}, 0x10), stored).st_name, "stored");
  // Cut to a signed 32-bit number, 0xFFFFFFF0 would be -16 and would wrongly win over 0x10.
  EXPECT_EQ(lowerValueSymbol(symbol("new", Public{}, 0xFFFFFFF0), stored).st_name, "stored");
}

TEST(FirstSymbolBySection, TheLowestValuedGlobalSymbolOfEachSectionNamesIt) {
  struct Case {
    const char* what;
    std::vector<ObjectSymbol> definitions;
    const char* expected; // nullptr: the section has no entry
  };
  // In the first case alpha is given last, but the name map yields it first, and beta's equal
  // value 4 is not strictly lower, so alpha stays. Beta precedes alpha because 'B' is 0x42 and 'a'
  // is 0x61. In the case above 32 bits, a value cut to its low half would turn 0x100000000 into 0
  // and let a win over b.
  const std::vector<Case> cases{
      {"equal values: the first name byte-wise",
       {symbol("beta", Public{}, 4), symbol("alpha", Public{}, 4)},
       "alpha"},
      {"upper case before lower case",
       {symbol("alpha", Public{}, 4), symbol("Beta", Public{}, 4)},
       "Beta"},
      {"a lower weak symbol", {symbol("pub", Public{}, 8), symbol("weak", Weak{}, 4)}, "weak"},
      {"an extern symbol counts", {symbol("pub", Public{}, 8), symbol("ext", Extern{}, 6)}, "ext"},
      {"locals never name", {symbol("local", Local{}, 0), symbol("pub", Public{}, 16)}, "pub"},
      {"only locals", {symbol("a", Local{}, 0), symbol("b", Local{}, 1)}, nullptr},
      {"other bindings never name",
       {symbol("dyn", DynamicInitializer{0}, 0), symbol("hidden", HiddenRefReturn{}, 0)},
       nullptr},
      {"unsigned values",
       {symbol("high", Public{}, 0xFFFFFFF0), symbol("low", Public{}, 0x10)},
       "low"},
      {"values above 32 bits",
       {symbol("a", Public{}, 0x1'0000'0000), symbol("b", Public{}, 0xFFFFFFFF)},
       "b"},
      {"the empty name never names", {symbol("", Public{}, 0), symbol("s", Public{}, 2)}, "s"},
  };
  for (const Case& c : cases) {
    const FirstSymbolBySection first =
        firstSymbolBySection(definitionsByName(objects({object(1, c.definitions)})));
    // The symbols of these cases all take the default unit 1 and section 1, so one key finds the
    // result.
    const auto found = first.find(fragmentKey(1, 1));
    if (!c.expected) {
      EXPECT_EQ(found, first.end()) << c.what;
      continue;
    }
    // The fatal form ends the test here, before found is dereferenced below.
    ASSERT_NE(found, first.end()) << c.what;
    EXPECT_EQ(found->second.st_name, c.expected) << c.what;
    EXPECT_EQ(first.size(), 1u) << c.what;
  }
}

// The name map keeps shared from unit 2 alone. In unit 7 the dropped definition had the lower
// value, 0 against 8, yet own names the section; unit 8 loses its one definition and so its
// section has no entry.
TEST(FirstSymbolBySection, ANameDefinedTwiceNamesOnlyTheSectionOfTheLowerObject) {
  const FirstSymbolBySection first = firstSymbolBySection(definitionsByName(
      objects({object(2, {symbol("shared", Weak{}, 0, 2)}),
               object(7, {symbol("shared", Weak{}, 0, 7), symbol("own", Public{}, 8, 7)}),
               object(8, {symbol("shared", Public{}, 0, 8)})})));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first.at(fragmentKey(2, 1)).st_name, "shared");
  EXPECT_EQ(first.at(fragmentKey(7, 1)).st_name, "own");
  EXPECT_EQ(first.at(fragmentKey(7, 1)).st_shndx, fragmentKey(7, 1));
  EXPECT_FALSE(first.contains(fragmentKey(8, 1)));
}

// The value 2 of b is below the 9 of a, but it lies under another section key and so does not
// displace a.
TEST(FirstSymbolBySection, SectionsAreKeptApart) {
  const FirstSymbolBySection first = firstSymbolBySection(definitionsByName(
      objects({object(1, {symbol("a", Public{}, 9, 1, 1), symbol("b", Public{}, 2, 1, 2)})})));
  EXPECT_EQ(first.at(fragmentKey(1, 1)).st_name, "a");
  EXPECT_EQ(first.at(fragmentKey(1, 2)).st_name, "b");
}

} // namespace
} // namespace first_symbols_test
} // namespace vornale::translator::linker
