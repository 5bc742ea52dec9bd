/*
 * Resolves relocation targets against one small link with known addresses and compares the value,
 * memory, address prefix and flags that come out, along with the messages. The link holds its
 * memories, an index of placed sections built from them, the global and pruned definitions, and
 * the relocation numbers that resolve to scatter copies. Its `value` call starts from the empty
 * placement state, so whatever the returned state contains was added by that one resolution.
 */
#include "linker/relocation/relocation_symbol_values.hpp"

#include "common/exception.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace relocation_symbol_values_test {
namespace {

using namespace testing;
using file::elf::SectionIndexPlus;
using file::elf::SectionOperatorEntry;

using Target = RelocTarget<NoReloc>;

constexpr RelID plainNumber{0};
constexpr RelID copyNumber{7};
// Starts with a space because the messages append it directly to their last word or comma.
const std::string site = " referenced from section '.text' at offset 3 in a.o";

LinkSymbolTableEntry sectionOperator(SectionOperatorKind kind, const Bytes& section) {
  return SectionOperatorEntry<Bytes>{{kind, section}};
}

// ROM 0x4000-0x4FFF holds .text of objects 1 and 2 (the second placed
// lower) and the copy of RAM at 0x4800; RAM 0x200-0x3FF holds .data.
struct Link {
  // Declared before `index`, which is built from it during construction. The .data fragment of
  // object 1 has two addresses: 0x200 in RAM and 0x4800 as its copy in ROM.
  std::vector<Mem> memories{
      placedMemory("ROM", {0x4000, 0x4FFF},
                   {placedAt(fragment(".text", 1, 1), 0x4100, 0x20),
                    placedAt(fragment(".text", 2, 1), 0x4000, 0x10),
                    scatterCopyOf("RAM", 1, 2, 0x4800)}),
      placedMemory("RAM", {0x200, 0x3FF}, {placedAt(dataFragment(".data", 1, 2), 0x200, 0x10)})};
  SectionFragmentIndex<NoReloc> index = sectionEntryMap(memories);
  // The entries end in different ways: "start" is 0x4000 + 6 = 0x4006 in the .text of object 2,
  // "limit" is absolute and needs no section, and "lost" names section 1 of object 9, which no
  // memory holds.
  GlobalSymbolTable globals{
      {"start", symbolIn("start", fragmentKey(2, 1), 6)},
      {"table", symbolIn("table", fragmentKey(1, 2), 4)},
      {"limit", symbolIn("limit", {{1}, file::elf::absoluteSI}, 0x1234)},
      {"lost", symbolIn("lost", fragmentKey(9, 1), 0)},
      {"textStart", sectionOperator(SectionOperatorKind::SectionStart, ".text")},
  };
  PrunedSymbolMap pruned{{"gone", file::elf::ObjectSymbol{}}};
  std::set<RelID> scatter{copyNumber};

  // The result refers to the members without copying them, so it must not outlive this `Link`.
  RelocationLookups<NoReloc> lookups() const { return {globals, pruned, memories, index, scatter}; }

  std::pair<Target, PlacementState> value(const LinkSymbolTableEntry& target,
                                          RelID number = plainNumber,
                                          bool fromDebugSection = false) const {
    return relocationSymbolValue(lookups(), fromDebugSection, target, number, site,
                                 emptyPlacementState);
  }
};

// What a resolved target says, with its memory by name.
struct Resolved {
  std::uint64_t value;
  // Empty when the target lies in no memory, as for absolute symbols and section sizes.
  std::string memory;
  std::optional<std::string> prefix;
  bool absolute;
  bool errorReported;
  bool operator==(const Resolved&) const = default;
};

Resolved resolved(const Target& t) {
  return {t.targetValue, t.targetMemory ? memoryName(*t.targetMemory) : "",
          t.targetPrefix ? std::optional(t.targetPrefix->adrMemory) : std::nullopt,
          t.targetIsAbsolute, t.targetErrorReported};
}

TEST(RelocationSymbolValues, ResolvesSymbolsAndSectionOperatorsOfOneMemory) {
  const Link link;
  struct Case {
    const char* name;
    LinkSymbolTableEntry target;
    RelID number;
    Resolved expected;
  };
  // Global references carry the section key 7/7, which is placed nowhere: they resolve because the
  // definition is looked up by name. The .text fragments occupy 0x4000-0x400F and 0x4100-0x411F,
  // so the start is the lower one although it is listed second, and the size 0x411F - 0x4000 + 1 =
  // 0x120 includes the gap between them. With copies, 0x4800 + 4 = 0x4804 replaces 0x200 + 4, but
  // memory and prefix remain RAM.
  const std::vector<Case> cases = {
      {"local symbol",
       symbolIn("here", fragmentKey(1, 1), 2, Local{}),
       plainNumber,
       {0x4102, "ROM", "ROM", false, false}},
      {"global symbol",
       symbolIn("start", fragmentKey(7, 7), 0),
       plainNumber,
       {0x4006, "ROM", "ROM", false, false}},
      {"absolute global symbol",
       symbolIn("limit", fragmentKey(7, 7), 0),
       plainNumber,
       {0x1234, "", std::nullopt, true, false}},
      {"local symbol, number without copies",
       symbolIn("d", fragmentKey(1, 2), 4, Local{}),
       plainNumber,
       {0x204, "RAM", "RAM", false, false}},
      {"local symbol, number resolving to copies",
       symbolIn("d", fragmentKey(1, 2), 4, Local{}),
       copyNumber,
       {0x4804, "RAM", "RAM", false, false}},
      {"global symbol resolving to copies",
       symbolIn("table", fragmentKey(7, 7), 0),
       copyNumber,
       {0x4804, "RAM", "RAM", false, false}},
      {".sectionStart of two fragments",
       sectionOperator(SectionOperatorKind::SectionStart, ".text"),
       plainNumber,
       {0x4000, "ROM", "ROM", false, false}},
      {".sectionEnd: the last address",
       sectionOperator(SectionOperatorKind::SectionEnd, ".text"),
       plainNumber,
       {0x411F, "ROM", "ROM", false, false}},
      {".sectionSize: end - start + 1",
       sectionOperator(SectionOperatorKind::SectionSize, ".text"),
       plainNumber,
       {0x120, "", "ROM", true, false}},
      {".sectionStart of a copied section",
       sectionOperator(SectionOperatorKind::SectionStart, ".data"),
       copyNumber,
       {0x4800, "RAM", "RAM", false, false}},
      {"global naming a section operator",
       symbolIn("textStart", fragmentKey(7, 7), 0),
       plainNumber,
       {0x4000, "ROM", "ROM", false, false}},
  };
  for (const Case& c : cases) {
    const auto [target, state] = link.value(c.target, c.number);
    EXPECT_EQ(resolved(target), c.expected) << c.name;
    EXPECT_EQ(state, emptyPlacementState) << c.name;
  }
}

TEST(RelocationSymbolValues, EmptySectionHasSizeZero) {
  Link link;
  link.memories = {placedMemory("ROM", {0, 0xFFF}, {placedAt(fragment(".e", 1, 1), 0x40, 0)})};
  // The index made at construction describes the memories just replaced, so it has to be rebuilt
  // before anything is resolved.
  link.index = sectionEntryMap(link.memories);
  const auto end = link.value(sectionOperator(SectionOperatorKind::SectionEnd, ".e")).first;
  const auto size = link.value(sectionOperator(SectionOperatorKind::SectionSize, ".e")).first;
  // The end is the last occupied address, which for an empty section is one below its start 0x40.
  // The size is then 0x3F - 0x40 + 1, which wraps round in unsigned arithmetic and gives 0.
  EXPECT_EQ(end.targetValue, 0x3Fu);
  EXPECT_EQ(size.targetValue, 0u);
}

TEST(RelocationSymbolValues, UnresolvedTargetsReportOneErrorAndGiveTheErrorTarget) {
  const Link link;
  struct Case {
    const char* name;
    LinkSymbolTableEntry target;
    std::string error;
  };
  // The global "lost" is defined, yet reads as undefined since its section has no place. The
  // directive symbol is taken apart into a directive and a section name, which gives a message of
  // its own. The pruned "gone" is reported because this reference does not come from a debugging
  // section.
  const std::vector<Case> cases = {
      {"undefined global", symbolIn("foo", fragmentKey(1, 0), 0), "undefined symbol 'foo'" + site},
      {"global whose section is not placed", symbolIn("lost", fragmentKey(1, 0), 0),
       "undefined symbol 'lost'" + site},
      {"directive symbol", symbolIn("_O\x03.sectionStart_.missing", fragmentKey(1, 0), 0),
       "directive .sectionStart refers to an undefined section named `.missing`," + site},
      {"section placed nowhere", sectionOperator(SectionOperatorKind::SectionSize, ".none"),
       "undefined section `.none`" + site},
      {"pruned definition outside debugging sections", symbolIn("gone", fragmentKey(1, 0), 0),
       "undefined symbol 'gone'" + site},
      {"local symbol of a section placed nowhere", symbolIn("x", fragmentKey(4, 4), 0, Local{}),
       "unable to find the section of symbol 'x'" + site},
  };
  for (const Case& c : cases) {
    const auto [target, state] = link.value(c.target);
    EXPECT_EQ(resolved(target), (Resolved{0, "", std::nullopt, false, true})) << c.name;
    EXPECT_EQ(state.ps_errors, std::vector<std::string>{c.error}) << c.name;
    EXPECT_TRUE(state.ps_warnings.empty()) << c.name;
  }
}

TEST(RelocationSymbolValues, SectionInSeveralMemoriesNamesThemAll) {
  Link link;
  // Different object numbers keep the fragments apart in the index; the shared section name alone
  // causes the error.
  const auto named = [](const std::string& memory, std::int64_t object) {
    return placedMemory(memory, {0, 0xFFF}, {placedAt(dataFragment(".data", object, 1), 0x10)});
  };
  const std::string tail = ", cannot apply .sectionEnd operator," + site;
  struct Case {
    std::vector<Mem> memories;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{named("A", 1), named("B", 2)},
       "section `.data` is placed in multiple memories (A and B)" + tail},
      {{named("A", 1), named("B", 2), named("C", 3)},
       "section `.data` is placed in multiple memories (A, B and C)" + tail},
  };
  for (const Case& c : cases) {
    link.memories = c.memories;
    link.index = sectionEntryMap(link.memories);
    const auto [target, state] =
        link.value(sectionOperator(SectionOperatorKind::SectionEnd, ".data"));
    EXPECT_EQ(resolved(target), (Resolved{0, "", std::nullopt, false, true}));
    EXPECT_EQ(state.ps_errors, std::vector<std::string>{c.error});
  }
}

TEST(RelocationSymbolValues, DebuggingReferencesToPrunedDefinitionsAreSilent) {
  const Link link;
  // Global and local references reach the check for pruned names by different branches, the local
  // one only after its section 4/4 turns out not to be placed. Both must give the placeholder and
  // leave the state alone.
  for (const LinkSymbolTableEntry& target :
       {LinkSymbolTableEntry{symbolIn("gone", fragmentKey(1, 0), 0)},
        LinkSymbolTableEntry{symbolIn("gone", fragmentKey(4, 4), 0, Local{})}}) {
    const auto [value, state] = link.value(target, plainNumber, true);
    EXPECT_EQ(resolved(value), (Resolved{0xDEADBEEF, "", std::nullopt, true, false}));
    EXPECT_EQ(state, emptyPlacementState);
  }
  // Coming from a debugging section is not enough: "foo" is not among the pruned names, so it is
  // reported like any undefined symbol.
  const auto [value, state] = link.value(symbolIn("foo", fragmentKey(1, 0), 0), plainNumber, true);
  EXPECT_TRUE(value.targetErrorReported);
  EXPECT_EQ(state.ps_errors.size(), 1u);
}

TEST(RelocationSymbolValues, PrunedDefinitionsKeepTheFirstObjectsEntry) {
  std::vector<file::elf::ELFObject> objects(2);
  objects[0].eo_defs_pruned["f"].st_value = 1;
  objects[1].eo_defs_pruned["f"].st_value = 2;
  objects[1].eo_defs_pruned["g"].st_value = 3;
  const PrunedSymbolMap pruned = prunedSymbolMap(objects);
  // The second object's f = 2 is ignored while its g, a new name, is added, hence two entries.
  ASSERT_EQ(pruned.size(), 2u);
  EXPECT_EQ(pruned.at("f").st_value, 1u);
}

} // namespace
} // namespace relocation_symbol_values_test
} // namespace vornale::translator::linker
