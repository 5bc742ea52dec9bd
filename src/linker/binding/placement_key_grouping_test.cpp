/*
 * Checks which keys a section receives, how the entries gather into a table, and which section
 * stands for a name that occurs more than once. The first two tests look at the entry list itself,
 * with and without target rules. The last two pass the entries through groupByPlacementKey,
 * because the result of distinctUnlistedSections depends on the order in which that table stores
 * them.
 */
#include "linker/binding/placement_key_grouping.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_key_grouping_test {
namespace {

using namespace testing;
using enum SectionType;
using enum Qualifier;

using KeyedNames = std::vector<std::pair<PlacementKey, std::vector<Bytes>>>;

// Reduces sections to their names, so that expected values can be written as literals.
KeyedNames keyedNames(const SectionKeyEntries& entries) {
  KeyedNames out;
  for (const auto& [k, sections] : entries) {
    std::vector<Bytes> names;
    for (const Section& s : sections)
      names.push_back(s.s_header.sh_name);
    out.emplace_back(k, names);
  }
  return out;
}

// Copies the table into an entry list in its iteration order and reuses the overload above.
KeyedNames keyedNames(const PlacementKeyTable<Section>& table) {
  return keyedNames(SectionKeyEntries(table.begin(), table.end()));
}

// The target names the qualifier of ".far" sections.
std::optional<Qualifier> farSections(const Bytes& name) {
  return name == ".far" ? std::optional{Far} : std::nullopt;
}

// A key without kinds, which shows that a bound key reaches the entries without the section's kind
// being added.
const PlacementKey zpage{ZPage, {}};

TEST(PlacementKeyGrouping, TheFirstRuleThatAppliesGivesTheKeys) {
  // This fragment and the next share the name "init" but differ in index, so the fixed qualifier
  // applies to this one only.
  const Section fixed = fragment("init", 1, 1);
  const Section bound = dataFragment("init", 2, 1);
  const Section unbound = fragment("empty", 1, 2);
  const Section named = dataFragment(".far", 1, 3);
  const Section plain = bssFragment(".bss", 1, 4);
  const Section kindless = fragment(".note", 1, 5, ELFSectionType::SHT_NOBITS, {});
  // "init" has three keys, while "empty" is bound to an empty list and must vanish from the
  // entries.
  const PlacementKeyBindings bindings{{"init", {nearData, farData, zpage}}, {"empty", {}}};
  const SectionQualifiers fixedQualifiers{{fixed.s_index, Huge}, {kindless.s_index, Tiny}};

  // Six sections give seven entries: one for the fixed "init", three for the bound one, none for
  // "empty" and one each for the rest. ".note" has a qualifier but no kind, so its key is {Tiny,
  // {}}.
  EXPECT_EQ(keyedNames(sectionKeyEntries(farSections, bindings, fixedQualifiers,
                                         {fixed, bound, unbound, named, plain, kindless})),
            (KeyedNames{{{Huge, {TEXT}}, {"init"}},
                        {nearData, {"init"}},
                        {farData, {"init"}},
                        {zpage, {"init"}},
                        {{Far, {DATA}}, {".far"}},
                        {{std::nullopt, {BSS}}, {".bss"}},
                        {{Tiny, {}}, {".note"}}}));
}

TEST(PlacementKeyGrouping, WithoutTargetRulesEverySectionGoesUnderItsKind) {
  const MetaRules<NoReloc> rules = noMetaRules<NoReloc>();
  // Here ".far" gets no qualifier, since that name means something only to the farSections rule. A
  // section without a kind still gets an entry, under a key with neither part.
  EXPECT_EQ(keyedNames(sectionKeyEntries(rules.qualifierForSpecificSection, {}, {},
                                         {dataFragment(".far", 1, 1),
                                          fragment(".note", 1, 2, ELFSectionType::SHT_NOTE, {})})),
            (KeyedNames{{{std::nullopt, {DATA}}, {".far"}}, {{std::nullopt, {}}, {".note"}}}));
}

// Sections under one key are held in the reverse of their order; keys are
// ordered absent qualifier first.
TEST(PlacementKeyGrouping, TablesHoldEachKeysSectionsNewestFirst) {
  const auto table =
      groupByPlacementKey(PlacementKeyTable<Section>{},
                          sectionKeyEntries(noQualifierForSpecificSection, {{"b", {nearData}}}, {},
                                            {fragment("a", 1, 1), dataFragment("b", 1, 2),
                                             fragment("c", 1, 3), fragment("a", 2, 1)}));
  // The binding puts "b" under nearData, while the three unbound sections share the key made of
  // their kind alone.
  EXPECT_EQ(keyedNames(table),
            (KeyedNames{{{std::nullopt, {TEXT}}, {"a", "c", "a"}}, {nearData, {"b"}}}));
  EXPECT_TRUE(groupByPlacementKey(PlacementKeyTable<Section>{}, SectionKeyEntries{}).empty());
}

TEST(PlacementKeyGrouping, DistinctUnlistedSectionsKeepTheFirstOfEachNameInStoredOrder) {
  const Section tripleBound = dataFragment("init", 1, 1);
  const Section a1 = fragment("a", 1, 2);
  const Section a2 = fragment("a", 2, 2);
  const Section c = fragment("c", 1, 3);
  // "init" is stored under three keys, and the two "a" fragments share one key, where a2 comes
  // before a1 because it was added later.
  const auto table = groupByPlacementKey(PlacementKeyTable<Section>{},
                                         sectionKeyEntries(noQualifierForSpecificSection,
                                                           {{"init", {zpage, nearData, farData}}},
                                                           {}, {tripleBound, a1, c, a2}));
  const NamedSections distinct = distinctUnlistedSections(table);

  ASSERT_EQ(distinct.size(), 3u);
  EXPECT_EQ(distinct[0].first, "a");
  // The first in stored order wins, which is a2 and not a1, the first in the input.
  EXPECT_EQ(distinct[0].second.s_index, a2.s_index);
  EXPECT_EQ(distinct[1].first, "c");
  // Last, because its keys all have a qualifier and so sort after the absent one; its three copies
  // count once.
  EXPECT_EQ(distinct[2].first, "init");
  EXPECT_TRUE(distinctUnlistedSections({}).empty());
}

} // namespace
} // namespace placement_key_grouping_test
} // namespace vornale::translator::linker
