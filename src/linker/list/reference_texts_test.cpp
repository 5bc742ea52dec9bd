/*
 * Checks the texts for fragments and symbols against exact strings, over one shared set of objects
 * whose indexes have gaps. Each test builds the definition and first-symbol maps it needs, binds
 * them with the shared maps into ReferenceMaps and runs a table of cases. The expected unit
 * numbers are thus the shown ones, not the indexes in the cases.
 */
#include "linker/list/reference_texts.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace reference_texts_test {
namespace {

using namespace testing;
using common::pretty::showPretty;
using file::elf::ELFObject;
using file::elf::ObjectSymbol;
using file::elf::SectionIndex;
using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexNumber;
using file::elf::TUIndex;

ELFObject object(std::int64_t unit, std::string path, std::optional<std::string> archive) {
  ELFObject o;
  o.eo_tuIndex = TUIndex{unit};
  o.eo_filepath = std::move(path);
  o.eo_archive = std::move(archive);
  return o;
}

// Index 0 and the indexes 1 and 2 of an archive and a member left out are
// no objects: the units are shown as numbered 0 to 4.
const ObjectsByIndex objects{{TUIndex{-1}, object(-1, "neg.o", std::nullopt)},
                             {TUIndex{3}, object(3, "start.o", "lib.a")},
                             {TUIndex{4}, object(4, "main.o", std::nullopt)},
                             {TUIndex{5}, object(5, "", std::nullopt)},
                             {TUIndex{6}, object(6, "odd\nname.o", "lib\x1b.a")}};
// Must stay below the objects: variables at namespace scope in one source file are initialized in
// the order of their definitions, and this one reads the map. Index 3 becomes unit 1, index 6 unit
// 4.
const UnitNumbers units = unitNumbers(objects);

TEST(ObjectSectionText, NamesTheObjectArchiveUnitAndSectionIndex) {
  struct Case {
    std::int64_t unit;
    SectionIndex index;
    std::string text;
  };
  // objectSectionText reads neither of these two maps, so they stay empty. They are named
  // variables because ReferenceMaps keeps references to them.
  const DefinitionsByName definitions;
  const FirstSymbolBySection first;
  const ReferenceMaps maps{objects, units, definitions, first};
  // The empty path leaves "( unit 3", as the blank belongs to the unit text and not to the path.
  // Index 9 has no object, so its section index is not shown, whichever kind it is.
  const std::vector<Case> cases{
      {3, SectionIndexNumber{5}, "(start.o (from lib.a) unit 1 section index 5)"},
      {3, SectionIndexInitializer{7},
       "(start.o (from lib.a) unit 1 initializer for section index 7)"},
      {4, SectionIndexNumber{2}, "(main.o unit 2 section index 2)"},
      {4, SectionIndexInitializer{0}, "(main.o unit 2 initializer for section index 0)"},
      {4, SectionIndexNumber{65535}, "(main.o unit 2 section index 65535)"},
      {-1, SectionIndexNumber{1}, "(neg.o unit 0 section index 1)"},
      {5, SectionIndexNumber{1}, "( unit 3 section index 1)"},
      // A path or archive name cannot break the line.
      {6, SectionIndexNumber{1}, "(odd\\x0aname.o (from lib\\x1b.a) unit 4 section index 1)"},
      // A unit that is none of the input objects: made by the linker.
      {9, SectionIndexNumber{5}, "(linker generated)"},
      {9, SectionIndexInitializer{5}, "(linker generated)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(showPretty(objectSectionText(maps, TUIndex{c.unit}, c.index)), c.text);
}

// The file name "a.o" belongs to none of the shared objects, so the expected paths can come only
// from the object map and not from the symbol.
ObjectSymbol definedIn(const std::string& name, file::elf::SectionIndexPlus section,
                       SymbolBinding binding = Public{}, std::uint64_t value = 0) {
  return {name, value, 0, binding, std::nullopt, section, "a.o"};
}

// "made" has a definition in a unit without an object and keeps its " in "; "undefined" has no
// definition and stands alone. The name with a dot comes out in backquotes.
TEST(SymbolWithDefinition, AddsTheDefiningFragmentWhenThereIsOne) {
  const DefinitionsByName definitions{
      {"main", definedIn("main", fragmentKey(4, 2))},
      {"made", definedIn("made", fragmentKey(9, 1))},
      {"foo.bar", definedIn("foo.bar", {{3}, SectionIndexInitializer{7}})},
  };
  const FirstSymbolBySection first;
  const ReferenceMaps maps{objects, units, definitions, first};
  const std::vector<std::pair<std::string, std::string>> cases{
      {"main", "main in (main.o unit 2 section index 2)"},
      {"made", "made in (linker generated)"},
      {"foo.bar", "`foo.bar` in (start.o (from lib.a) unit 1 initializer for section index 7)"},
      {"undefined", "undefined"},
  };
  for (const auto& [name, text] : cases)
    EXPECT_EQ(showPretty(symbolWithDefinition(maps, name)), text);
}

// entry and helper lie in the same fragment, and the label takes entry, the public one at offset
// 0. The extern symbol init can name a fragment, while the local one cannot.
TEST(SectionLabel, PutsTheNamingSymbolBeforeTheIdentity) {
  const DefinitionsByName definitions{
      {"entry", definedIn("entry", fragmentKey(4, 2), Public{}, 0)},
      {"helper", definedIn("helper", fragmentKey(4, 2), Weak{}, 4)},
      {"local", definedIn("local", fragmentKey(4, 3), Local{}, 0)},
      {"init", definedIn("init", {{4}, SectionIndexInitializer{2}}, Extern{}, 0)},
  };
  const FirstSymbolBySection first = firstSymbolBySection(definitions);
  const ReferenceMaps maps{objects, units, definitions, first};
  struct Case {
    file::elf::SectionIndexPlus key;
    std::string text;
  };
  const std::vector<Case> cases{
      {fragmentKey(4, 2), "entry (main.o unit 2 section index 2)"},
      // Only local symbols: the identity alone.
      {fragmentKey(4, 3), "(main.o unit 2 section index 3)"},
      // The initializer of section 2 is a section of its own.
      {{{4}, SectionIndexInitializer{2}}, "init (main.o unit 2 initializer for section index 2)"},
      {fragmentKey(9, 1), "(linker generated)"},
  };
  // Both functions run on the same key, so that the form taking a whole key cannot drift from the
  // one taking its two parts.
  for (const Case& c : cases) {
    EXPECT_EQ(showPretty(sectionKeyLabel(maps, c.key)), c.text);
    EXPECT_EQ(showPretty(sectionLabel(maps, c.key.sip_tuIndex, c.key.sip_index)), c.text);
  }
}

} // namespace
} // namespace reference_texts_test
} // namespace vornale::translator::linker
