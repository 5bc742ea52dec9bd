/*
 * Follows symbol definitions from their gathering to the duplicate report and the second object
 * pass. Small builders make symbols, objects and memories, and duplicateErrors chains the calls in
 * the order they need: gather, keep the global ones, then report. The file path of a definition
 * serves as its mark, showing which of several equal-looking definitions was kept or chosen. Both
 * sources of definitions, the memories' section names and the objects, are used alone and
 * together.
 */
#include "linker/binding/symbol_definitions.hpp"

#include "common/exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace symbol_definitions_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fills the template parameter of Memory; no test here depends on its content.
struct NoReloc {};
using Mem = Memory<NoReloc>;
using Definition = file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>;
using Operator = file::elf::SectionOperatorEntry<Bytes>;

// The two keys share their first part and differ only in the section number, the part that decides
// whether a symbol is absolute.
const file::elf::SectionIndexPlus absolute{{1}, file::elf::absoluteSI};
const file::elf::SectionIndexPlus code{{1}, file::elf::SectionIndexNumber{3}};

// The defaults describe an absolute public symbol of size 0 and without a type in a.o, so a test
// spells out only what it varies.
Definition symbol(const Bytes& name, std::uint64_t value, SymbolBinding binding = Public{},
                  const std::string& path = "a.o", file::elf::SectionIndexPlus section = absolute,
                  std::optional<SymbolType> type = std::nullopt) {
  return Definition{name, value, 0, binding, type, section, path};
}

LinkSymbolTableEntry entry(Definition definition) { return definition; }

LinkSymbolTableEntry start(const Bytes& section) {
  return Operator{SectionOperator<Bytes>{SectionOperatorKind::SectionStart, section}};
}

// The name under which the linker defines the start of a section. An object symbol given this name
// lands in the same list as the linker's own.
Bytes startName(const Bytes& section) {
  return mkSectionSpecialSymbol({SectionOperatorKind::SectionStart, section});
}

// Each definition takes the path of its object, whatever path it was built with, which is why
// later rows can pass an empty one. The name is copied first because the definition is moved from
// in the same call that uses the name as key.
file::elf::ELFObject object(const std::string& path, std::vector<Definition> definitions) {
  file::elf::ELFObject o{};
  o.eo_filepath = path;
  for (Definition& definition : definitions) {
    definition.st_filepath = path;
    const Bytes name = definition.st_name;
    o.eo_defs.emplace(name, std::move(definition));
  }
  return o;
}

// One section entry and no placement groups, so the names passed in are the only source of
// operator symbols.
Mem memory(const std::string& name, std::vector<Bytes> sections) {
  Mem m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_sectionNames = {SectionDesc{std::move(sections), std::nullopt}};
  return m;
}

// The duplicate-symbol errors that the definitions of the objects give.
std::vector<std::string> duplicateErrors(const std::vector<Mem>& memories,
                                         const std::vector<file::elf::ELFObject>& objects) {
  const SymbolDefinitionTable globals = globalDefinitions(symbolDefinitions(memories, objects));
  // Starting from the empty state means that ps_errors holds nothing but the duplicate reports.
  return secondPassInitialState(globals, emptyPlacementState).ps_errors;
}

TEST(SameAbsoluteSymbol, AbsolutePublicOrWeakOfEqualKindNameAndValueCountAsOne) {
  struct Row {
    std::string what;
    Definition a;
    Definition b;
    bool same;
  };
  // Type, name and value decide, and only between absolute symbols that are public or weak. The
  // first row differs in size (0 and 4) and file and still matches, whereas the relocatable row
  // agrees in all three and does not, as its section number is 3. An absent type equals only
  // another absent type.
  const std::vector<Row> rows{
      {"equal, sizes and files aside", symbol("X", 0x10, Public{}, "a.o"),
       Definition{"X", 0x10, 4, Public{}, std::nullopt, absolute, "b.o"}, true},
      {"other value", symbol("X", 0x10), symbol("X", 0x11), false},
      {"public against weak", symbol("X", 0x10, Public{}), symbol("X", 0x10, Weak{}), true},
      {"local", symbol("X", 0x10, Local{}), symbol("X", 0x10), false},
      {"relocatable", symbol("f", 4, Public{}, "a.o", code), symbol("f", 4, Public{}, "b.o", code),
       false},
      {"function against object",
       symbol("X", 0x10, Public{}, "a.o", absolute, SymbolType{SymFunc{}}),
       symbol("X", 0x10, Public{}, "b.o", absolute, SymbolType{SymObject{}}), false},
      {"one kind absent", symbol("X", 0x10, Public{}, "a.o", absolute, SymbolType{SymFunc{}}),
       symbol("X", 0x10), false},
      {"equal buckets", symbol("X", 1, Public{}, "a.o", absolute, SymbolType{SymbolBucket{5}}),
       symbol("X", 1, Public{}, "b.o", absolute, SymbolType{SymbolBucket{5}}), true},
      {"other buckets", symbol("X", 1, Public{}, "a.o", absolute, SymbolType{SymbolBucket{5}}),
       symbol("X", 1, Public{}, "b.o", absolute, SymbolType{SymbolBucket{6}}), false},
  };
  for (const Row& row : rows) {
    // Both directions are checked, since the answer must not depend on which definition was
    // gathered first.
    EXPECT_EQ(sameAbsoluteSymbol(row.a, row.b), row.same) << row.what;
    EXPECT_EQ(sameAbsoluteSymbol(row.b, row.a), row.same) << row.what;
  }
}

TEST(SameAbsoluteSymbol, SectionOperatorSymbolsAreOneOnlyWithAnEqualOperator) {
  const LinkSymbolTableEntry end =
      Operator{SectionOperator<Bytes>{SectionOperatorKind::SectionEnd, "Code"}};
  EXPECT_TRUE(sameAbsoluteSymbol(start("Code"), start("Code")));
  EXPECT_FALSE(sameAbsoluteSymbol(start("Code"), start("RPN")));
  EXPECT_FALSE(sameAbsoluteSymbol(start("Code"), end));
  // The object's symbol has the very name of the operator, yet the two remain separate
  // definitions; this is what lets a redefinition be reported.
  EXPECT_FALSE(sameAbsoluteSymbol(start("Code"), entry(symbol(startName("Code"), 0))));
  EXPECT_FALSE(sameAbsoluteSymbol(entry(symbol(startName("Code"), 0)), start("Code")));
}

TEST(DistinctDefinitions, KeepsTheFirstOfEachRepeatAndTheOrderOfTheRest) {
  // The value 0x10 comes from a.o and c.o, and 0x11 from b.o and d.o. The third and fourth entries
  // repeat the first and second, the weak binding in a.o making no difference, so a.o and b.o
  // remain.
  const std::vector<LinkSymbolTableEntry> definitions{
      entry(symbol("X", 0x10, Weak{}, "a.o")), entry(symbol("X", 0x11, Public{}, "b.o")),
      entry(symbol("X", 0x10, Public{}, "c.o")), entry(symbol("X", 0x11, Public{}, "d.o"))};
  const auto distinct = distinctDefinitions(definitions);
  ASSERT_EQ(distinct.size(), 2u);
  EXPECT_EQ(std::get<Definition>(distinct[0]).st_filepath, "a.o");
  EXPECT_EQ(std::get<Definition>(distinct[1]).st_filepath, "b.o");
}

TEST(SymbolDefinitions, SectionOperatorsComeFirstThenTheObjectsInInputOrder) {
  const Bytes shared = startName("Code");
  // b.o is passed before a.o, so a result sorted by path would differ from one in input order.
  const auto definitions = symbolDefinitions(
      std::vector<Mem>{memory("ROM", {"Code"})},
      {object("b.o", {symbol(shared, 1), symbol("f", 2)}), object("a.o", {symbol("f", 3)})});
  ASSERT_TRUE(definitions.contains(shared));
  const auto& list = definitions.at(shared);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Operator>(list[0]));
  EXPECT_EQ(std::get<Definition>(list[1]).st_filepath, "b.o");
  const auto& f = definitions.at("f");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(std::get<Definition>(f[0]).st_filepath, "b.o");
  EXPECT_EQ(std::get<Definition>(f[1]).st_filepath, "a.o");
  // Three operator symbols for "Code" (start, end and size) and f make four names; the object's
  // symbol with the start name adds none.
  EXPECT_EQ(definitions.size(), 4u);
}

TEST(SymbolDefinitions, ASectionNamedInTwoMemoriesIsDefinedOnceAndReportsNothing) {
  const std::vector<Mem> memories{memory("A", {"Code"}), memory("B", {"Code", "RPN"})};
  const auto definitions = symbolDefinitions(memories, {});
  // "Code" and "RPN" are two distinct sections with three symbols each, which gives six, although
  // "Code" is named by both memories.
  EXPECT_EQ(definitions.size(), 6u);
  for (const auto& [name, list] : definitions)
    EXPECT_EQ(list.size(), 1u);
  EXPECT_THAT(duplicateErrors(memories, {}), IsEmpty());
}

TEST(GlobalDefinitions, KeepsPublicWeakAndSectionOperatorDefinitions) {
  // Local and extern definitions fall away one by one and not by name: f keeps the one from a.o, g
  // loses its local one there and is left with the weak one from b.o, and e disappears because its
  // only definition is extern.
  const auto globals = globalDefinitions(
      symbolDefinitions(std::vector<Mem>{memory("ROM", {"Code"})},
                        {object("a.o", {symbol("f", 1, Public{}), symbol("g", 2, Local{}),
                                        symbol("h", 3, Weak{}), symbol("e", 0, Extern{})}),
                         object("b.o", {symbol("g", 4, Weak{}), symbol("f", 5, Local{})})}));
  EXPECT_FALSE(globals.contains("e"));
  ASSERT_TRUE(globals.contains("f"));
  EXPECT_EQ(globals.at("f").size(), 1u);
  ASSERT_TRUE(globals.contains("g"));
  EXPECT_EQ(std::get<Definition>(globals.at("g").front()).st_filepath, "b.o");
  EXPECT_TRUE(globals.contains("h"));
  EXPECT_TRUE(globals.contains(startName("Code")));
}

TEST(GlobalSymbolTable, TheSectionOperatorWinsThenTheEarliestObject) {
  const Bytes shared = startName("Code");
  const auto table = globalSymbolTable(globalDefinitions(symbolDefinitions(
      std::vector<Mem>{memory("ROM", {"Code"})},
      {object("b.o", {symbol(shared, 1), symbol("f", 2, Weak{})}), object("a.o", {symbol("f", 3)}),
       object("c.o", {symbol("l", 3, Local{})})})));
  EXPECT_TRUE(std::holds_alternative<Operator>(table.at(shared)));
  // The weak f of b.o wins over the public f of a.o: position in the input decides, and binding is
  // not weighed.
  EXPECT_EQ(std::get<Definition>(table.at("f")).st_filepath, "b.o");
  EXPECT_FALSE(table.contains("l"));
}

TEST(SecondPassInitialState, ReportsTheNamesThatKeepSeveralDistinctDefinitions) {
  struct Row {
    std::string what;
    std::vector<file::elf::ELFObject> objects;
    std::vector<std::string> errors;
  };
  // A weak symbol next to a public one is still a duplicate when both are relocatable, while a
  // local one is filtered out before counting. The last row fixes the order of the reports, with b
  // ahead of a.
  const std::vector<Row> rows{
      {"absolute 0x10 twice",
       {object("a.o", {symbol("X", 0x10)}), object("b.o", {symbol("X", 0x10)})},
       {}},
      {"absolute 0x10 and 0x11",
       {object("a.o", {symbol("X", 0x10)}), object("b.o", {symbol("X", 0x11)})},
       {"duplicate symbol X defined in a.o and b.o"}},
      {"relocatable twice",
       {object("a.o", {symbol("f", 4, Public{}, "", code)}),
        object("b.o", {symbol("f", 4, Public{}, "", code)})},
       {"duplicate symbol f defined in a.o and b.o"}},
      {"public against weak, relocatable",
       {object("a.o", {symbol("f", 4, Public{}, "", code)}),
        object("b.o", {symbol("f", 4, Weak{}, "", code)})},
       {"duplicate symbol f defined in a.o and b.o"}},
      {"public against local",
       {object("a.o", {symbol("f", 4, Public{}, "", code)}),
        object("b.o", {symbol("f", 4, Local{}, "", code)})},
       {}},
      {"two names, the last in byte order first",
       {object("a.o", {symbol("a", 1), symbol("b", 1)}),
        object("b.o", {symbol("a", 2), symbol("b", 2)})},
       {"duplicate symbol b defined in a.o and b.o", "duplicate symbol a defined in a.o and b.o"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(duplicateErrors({}, row.objects), row.errors) << row.what;
}

TEST(SecondPassInitialState, AnObjectDefiningASectionOperatorSymbolRedefinesIt) {
  const Bytes shared = startName("Code");
  const auto errors = duplicateErrors({memory("A", {"Code"}), memory("B", {"Code"})},
                                      {object("a.o", {symbol(shared, 1)})});
  // Two memories name "Code" but contribute one operator symbol, so the clash is between that one
  // and the symbol of a.o. The message lists only a.o, as the linker's own definition has no
  // object file to show.
  EXPECT_THAT(errors, ElementsAre(duplicateSymbolError(shared, {"a.o"})));
  EXPECT_TRUE(errors.front().starts_with("redefinition of internal symbol ")) << errors.front();
}

TEST(SecondPassInitialState, DuplicatesGoInFrontOfTheObjectPassErrors) {
  // The state arrives with a warning and an error already in it. The warning must survive, and the
  // new error has to come before the old one.
  const PlacementState objectPass{{"w"}, {"attribute conflict"}};
  const auto globals = globalDefinitions(symbolDefinitions(
      std::vector<Mem>{}, {object("a.o", {symbol("X", 1)}), object("b.o", {symbol("X", 2)})}));
  const PlacementState state = secondPassInitialState(globals, objectPass);
  EXPECT_THAT(state.ps_warnings, ElementsAre("w"));
  EXPECT_THAT(state.ps_errors,
              ElementsAre("duplicate symbol X defined in a.o and b.o", "attribute conflict"));
}

TEST(Unlist, AnEmptyListIsAnInternalError) {
  EXPECT_THROW(unlist({}), common::MyException);
  // The reference returned by unlist points into a temporary vector, so it is used within the same
  // expression and not stored.
  EXPECT_TRUE(std::holds_alternative<Operator>(unlist({start("Code"), entry(symbol("X", 1))})));
}

TEST(SecondObjectPass, RunsTheStepOnEveryObjectInOrderThreadingTheState) {
  const std::vector<file::elf::ELFObject> objects{object("a.o", {}), object("b.o", {})};
  // Adds a warning with the object's path on each call, so the final warnings show both the order
  // of the calls and that each one received the state left by the one before.
  const auto step = [](const std::string& wrapper, const file::elf::ELFObject& o,
                       PlacementState state) {
    state = addPlacementWarning(std::move(state), o.eo_filepath);
    return std::pair{wrapper + o.eo_filepath, std::move(state)};
  };
  const PlacementState initial{{}, {"duplicate"}};
  const auto [results, state] = secondObjectPass(objects, step, std::string("w:"), initial);
  EXPECT_THAT(results, ElementsAre("w:a.o", "w:b.o"));
  EXPECT_THAT(state.ps_warnings, ElementsAre("a.o", "b.o"));
  EXPECT_THAT(state.ps_errors, ElementsAre("duplicate"));

  // With no objects the step never runs, and the initial state comes back as it was, including its
  // error.
  const auto [none, unchanged] = secondObjectPass({}, step, std::string("w:"), initial);
  EXPECT_THAT(none, IsEmpty());
  EXPECT_EQ(unchanged, initial);
}

TEST(SymbolDefinitions, WithoutObjectsOnlySectionOperatorSymbolsAreDefined) {
  const auto table = globalSymbolTable(
      globalDefinitions(symbolDefinitions(std::vector<Mem>{memory("A", {"Code"})}, {})));
  // A single section gives its start, end and size symbols, and without objects there is nothing
  // else to define.
  EXPECT_EQ(table.size(), 3u);
  for (const auto& [name, definition] : table)
    EXPECT_TRUE(std::holds_alternative<Operator>(definition)) << name;
}

} // namespace
} // namespace symbol_definitions_test
} // namespace vornale::translator::linker
