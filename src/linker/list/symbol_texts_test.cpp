/*
 * Checks how names print and which symbol heads a section. The heading tests fill a fixture that
 * keeps two views of the same symbols, the object's definitions and the link's table, so that a
 * symbol can be missing from the link or have another value there. The section reference is built
 * from the object through the real index functions, which means the order of the candidates is the
 * one the cross reference produces.
 */
#include "linker/list/symbol_texts.hpp"

#include "linker/list/first_symbols.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/special_symbol.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace symbol_texts_test {
namespace {

using namespace testing;
using file::elf::ELFObject;
using file::elf::ObjectSymbol;
using file::elf::TUIndex;

// Builds a generated name from the prefix constant, so the cases hold whatever the prefix is.
std::string special(const std::string& rest) { return std::string(specialSymbolPrefix) + rest; }

TEST(SymbolText, PrintsIdentifiersPlainOthersBackQuotedAndDirectivesAsCalls) {
  struct Case {
    std::string name;
    std::string text;
  };
  // The cases cover a missing "_" ("align"), an empty argument after one ("start_") and a second
  // "_" that stays in the argument. Control bytes come out as visible escapes, and a stray 0xff
  // byte becomes the three bytes of U+FFFD.
  const std::vector<Case> cases{
      {"main", "main"},
      {"_start2", "_start2"},
      {"foo.bar", "`foo.bar`"},
      {"9lives", "`9lives`"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff", "`a\xef\xbf\xbd`"},
      {"tab\there", "`tab\\there`"},
      {"", ""},
      {special("section_.text"), "section(.text)"},
      {special("align"), "align()"},
      {special("start_"), "start()"},
      {special("section_.a_b"), "section(.a_b)"},
      {special("section_.te\nxt"), "section(.te\\x0axt)"},
      {special("section_\x7f\x1f"), "section(\\x7f\\x1f)"},
      {special("size_\xff"), "size(\xef\xbf\xbd)"},
      // Only the whole prefix makes a directive.
      {"_O", "_O"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(symbolText(c.name), c.text) << c.name;
}

// Every definition sits in the fragment with key (1, 1), the one that the fixture's reference and
// the label lookup ask for; another key would leave the section without symbols.
ObjectSymbol definition(const std::string& name, SymbolBinding binding, std::uint64_t value) {
  return {name, value, 0, binding, std::nullopt, fragmentKey(1, 1), "a.o"};
}

NamingCandidate candidate(const std::string& name, std::uint64_t value) {
  return {name, definition(name, Public{}, value)};
}

TEST(LowestValueSymbol, TakesTheEarliestOfTheSmallestValues) {
  // Of 0x100, 0x80 and 0x80 the smallest value occurs twice, so "second" must win over "third".
  const std::vector<NamingCandidate> rest{candidate("second", 0x80), candidate("third", 0x80)};
  // The first candidate is a temporary that lives to the end of the statement, so the returned
  // reference may be read here but not kept.
  EXPECT_EQ(lowestValueSymbol(candidate("first", 0x100), rest).first, "second");
  EXPECT_EQ(lowestValueSymbol(candidate("only", 7), {}).first, "only");
  // Read as a signed 32-bit number, 0xFFFFFFF0 would be -16 and would beat 0x10; the unsigned
  // comparison lets "low" win.
  const std::vector<NamingCandidate> high{candidate("high", 0xFFFFFFF0)};
  EXPECT_EQ(lowestValueSymbol(candidate("low", 0x10), high).first, "low");
}

// The section 1 of object 1 with its symbols as the cross reference lists them.
struct Fixture {
  ELFObject object;
  LinkSymbolsByName linked;

  // The object gets the symbol in either case; with inLink false the section still lists it, but
  // the lookup in the link fails. A repeated name replaces the earlier symbol.
  void define(const ObjectSymbol& symbol, bool inLink = true) {
    object.eo_defs.insert_or_assign(symbol.st_name, symbol);
    if (inLink)
      linked.insert_or_assign(symbol.st_name, LinkSymbolTableEntry{symbol});
  }
  // Built anew from the object on each call, so symbols defined since the last call are seen.
  SectionReference reference() const {
    const ObjectsByIndex objects = objectsByIndex({object});
    const ObjectIndexes indexes{objects, symbolReferenceMap({object}),
                                globalDefinitionsBySection({object}),
                                localDefinitionsBySection({object})};
    return sectionReference(indexes, fragment(".text", 1, 1), std::nullopt);
  }
  std::optional<std::string> heading() const {
    const auto symbol = headingSymbol(reference(), linked);
    return symbol ? std::optional(symbolText(symbol->first)) : std::nullopt;
  }
};

Fixture fixture() {
  Fixture f;
  // The index must match the first number of the key in definition(), or the section's symbols
  // would not be found.
  f.object.eo_tuIndex = TUIndex{1};
  f.object.eo_filepath = "a.o";
  return f;
}

TEST(HeadingSymbol, HeadsWithTheLastNameOfEqualValuesWhereTheLabelTakesTheFirst) {
  Fixture f = fixture();
  // The section lists gamma, beta, alpha. Beta and alpha share the lowest value 4, and beta comes
  // first in that order, whereas firstSymbolBySection settles the same tie for alpha.
  f.define(definition("alpha", Public{}, 4));
  f.define(definition("beta", Public{}, 4));
  f.define(definition("gamma", Public{}, 9));
  EXPECT_EQ(f.heading(), "beta");
  const FirstSymbolBySection labels =
      firstSymbolBySection(definitionsByName({{TUIndex{1}, f.object}}));
  EXPECT_EQ(labels.at(fragmentKey(1, 1)).st_name, "alpha");
}

TEST(HeadingSymbol, FallsBackToLinkedLocalsThenToNone) {
  Fixture f = fixture();
  // The unlinked global has the lowest value but is dropped, which leaves no global and lets the
  // locals in. Of those "gone" is dropped too, and "near" with 2 beats "far" with 8.
  f.define(definition("unlinked", Public{}, 0), false);
  f.define(definition("far", Local{}, 8));
  f.define(definition("near", Local{}, 2));
  f.define(definition("gone", Local{}, 0), false);
  EXPECT_EQ(f.heading(), "near");

  Fixture none = fixture();
  none.define(definition("unlinked", Public{}, 0), false);
  none.define(definition("alsoUnlinked", Local{}, 0), false);
  EXPECT_EQ(none.heading(), std::nullopt);
}

TEST(HeadingSymbol, ComparesTheValuesTheLinkGaveAndSkipsSectionOperators) {
  Fixture f = fixture();
  f.define(definition("a", Public{}, 1));
  f.define(definition("b", Public{}, 5));
  f.define(definition("op", Public{}, 0), false);
  // The object's values 1 and 5 would choose "a"; the link's 0x4010 and 0x4000 reverse that. "op"
  // has value 0 in the object and would win if its operator entry were taken for a symbol.
  f.linked.insert_or_assign("b", LinkSymbolTableEntry{definition("b", Public{}, 0x4000)});
  f.linked.insert_or_assign("a", LinkSymbolTableEntry{definition("a", Public{}, 0x4010)});
  f.linked.insert_or_assign(
      "op", LinkSymbolTableEntry{file::elf::SectionOperatorEntry<Bytes>{
                SectionOperator<Bytes>{SectionOperatorKind::SectionStart, ".text"}}});
  const auto symbol = headingSymbol(f.reference(), f.linked);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->first, "b");
  EXPECT_EQ(symbol->second.st_value, 0x4000u);
}

TEST(SymbolEntryByName, PairsTheNameWithTheLinksEntry) {
  LinkSymbolsByName linked{
      {"main", LinkSymbolTableEntry{definition("main", Public{}, 0x4000)}},
      {"op", LinkSymbolTableEntry{file::elf::SectionOperatorEntry<Bytes>{
                 SectionOperator<Bytes>{SectionOperatorKind::SectionEnd, ".text"}}}},
  };
  // The symbol passed in has value 2, but only its name is used: the result carries 0x4000 from
  // the table.
  const auto found = symbolEntryByName(linked, definition("main", Public{}, 2));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, "main");
  EXPECT_EQ(found->second.st_value, 0x4000u);
  EXPECT_EQ(symbolEntryByName(linked, definition("absent", Public{}, 2)), std::nullopt);
  EXPECT_EQ(symbolEntryByName(linked, definition("op", Public{}, 2)), std::nullopt);
  // Neither the Local binding nor the value 0 matters to the lookup, so the result equals the one
  // found above.
  const XRefSectionSymbol symbol{definition("main", Local{}, 0), {}};
  EXPECT_EQ(sectionSymbolEntry(linked, symbol), found);
}

} // namespace
} // namespace symbol_texts_test
} // namespace vornale::translator::linker
