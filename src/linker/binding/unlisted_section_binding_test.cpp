/*
 * Checks how sections that the description leaves unnamed reach memories and placement groups. A
 * small fixed layout is run through bindUnlistedSections with differing tables and sections, and
 * the result is reduced to entry lists so that a failure shows just what moved. The remaining
 * tests call the helper steps directly: leading entries, group choice, table union, the separate
 * BSS group and the first recorded code model.
 */
#include "linker/binding/unlisted_section_binding.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace unlisted_section_binding_test {
namespace {

using namespace testing;
using enum SectionType;
using enum Qualifier;

// Keeps the given order and repeated names, since bindUnlistedSections walks the pairs from the
// back and the tests depend on both.
NamedSections unlisted(const std::vector<Section>& sections) {
  NamedSections pairs;
  for (const Section& s : sections)
    pairs.emplace_back(sectionName(s), s);
  return pairs;
}

// The memories' own entries and their groups' entries, memory by memory.
struct Entries {
  std::vector<SectionDesc> own;
  std::vector<std::vector<SectionDesc>> groups;
  bool operator==(const Entries&) const = default;
};

// Reduces a description to its entries, memory by memory, so an expected value need not repeat
// keys or ranges.
std::vector<Entries> entriesOf(const Desc& d) {
  std::vector<Entries> out;
  for (const Mem& m : d.memories) {
    // The reference is used only within this iteration; the next emplace_back may move the
    // elements and leave it dangling.
    Entries& e = out.emplace_back(Entries{m.m_sectionNames, {}});
    for (const Placement& g : m.m_placementGroups)
      e.groups.push_back(g.sections);
  }
  return out;
}

void PrintTo(const Entries& e, std::ostream* os) {
  *os << common::show(e.own) << " groups " << common::show(e.groups);
}

// RAM takes near data itself; ROM has no qualifier and two groups that take
// data, so with Far accepted the first group takes far data.
Desc layout() {
  // RAM and FAST share a key, so a near section has to show up in both. The group "more" accepts
  // far data as well, but stays empty because "tables" comes first.
  return description({memory("RAM", nearData, {entry({"listed"})}),
                      memory("ROM", {std::nullopt, {TEXT}}, {entry({"code"})},
                             {group("tables", {std::nullopt, {DATA, RODATA}}, {entry({"grouped"})}),
                              group("more", {std::nullopt, {DATA}})}),
                      memory("FAST", nearData)});
}

struct Row {
  std::string what;
  PlacementKeyBindings table;
  std::vector<Section> sections;
  std::vector<Entries> expected;
};

TEST(UnlistedSectionBinding, EachBoundSectionGoesToTheMemoriesOrGroupsThatAcceptItsFirstKey) {
  const std::set<Qualifier> accepted{Far};
  // The entries of the untouched layout, which a row reuses for each memory that its sections must
  // not change.
  const Entries ramAsIs{{entry({"listed"})}, {}};
  const Entries romAsIs{{entry({"code"})}, {{entry({"grouped"})}, {}}};
  const Entries fastAsIs{{}, {}};
  // In the last row the sections stand as x, p, y, q and are visited as q, y, p, x. Putting y and
  // then x in front gives x, y, listed, while appending q and then p to the group gives grouped,
  // q, p. Where a key list holds two keys, only the first counts, so swapping nearData and farData
  // moves the section to another place.
  const std::vector<Row> rows{
      {"no unlisted section", {{"x", {nearData}}}, {}, {ramAsIs, romAsIs, fastAsIs}},
      {"named directly or in a group: never added",
       {{"listed", {farData}}, {"grouped", {nearData}}},
       {dataFragment("listed", 1, 1), dataFragment("grouped", 1, 2)},
       {ramAsIs, romAsIs, fastAsIs}},
      {"not in the table", {}, {dataFragment("x", 1, 1)}, {ramAsIs, romAsIs, fastAsIs}},
      {"an empty key list", {{"x", {}}}, {dataFragment("x", 1, 1)}, {ramAsIs, romAsIs, fastAsIs}},
      {"near data: every accepting memory takes it in front",
       {{"x", {nearData, farData}}},
       {dataFragment("x", 1, 1)},
       {{{entry({"x"}), entry({"listed"})}, {}}, romAsIs, {{entry({"x"})}, {}}}},
      {"far data: the first accepting group of ROM takes it at its end",
       {{"x", {farData, nearData}}},
       {dataFragment("x", 1, 1)},
       {ramAsIs, {{entry({"code"})}, {{entry({"grouped"}), entry({"x"})}, {}}}, fastAsIs}},
      {"two sections: in front in their order, at a group's end in reverse",
       {{"x", {nearData}}, {"y", {nearData}}, {"p", {farData}}, {"q", {farData}}},
       {dataFragment("x", 1, 1), dataFragment("p", 1, 2), dataFragment("y", 1, 3),
        dataFragment("q", 1, 4)},
       {{{entry({"x"}), entry({"y"}), entry({"listed"})}, {}},
        {{entry({"code"})}, {{entry({"grouped"}), entry({"q"}), entry({"p"})}, {}}},
        {{entry({"x"}), entry({"y"})}, {}}}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(
        entriesOf(bindUnlistedSections(accepted, row.table, layout(), unlisted(row.sections))),
        row.expected)
        << row.what;
}

// The memory, table and section stay the same between the two calls; only the accepted set
// differs. With an empty set the far key is refused, and with Far in it the key without a
// qualifier accepts.
TEST(UnlistedSectionBinding, AMemoryWithoutQualifierTakesOnlyAcceptedQualifiers) {
  const Desc rom = description({memory("ROM", {std::nullopt, {DATA}})});
  const PlacementKeyBindings table{{"x", {farData}}};
  const NamedSections sections = unlisted({dataFragment("x", 1, 1)});
  EXPECT_TRUE(bindUnlistedSections({}, table, rom, sections).memories[0].m_sectionNames.empty());
  EXPECT_EQ(bindUnlistedSections({Far}, table, rom, sections).memories[0].m_sectionNames,
            std::vector{entry({"x"})});
}

TEST(UnlistedSectionBinding, OnlyTheNamesOfTheStartingDescriptionCountAsListed) {
  // Two fragments of one name each get an entry: the first one added does
  // not make the name listed for the second.
  const Desc ram = description({memory("RAM", nearData)});
  const Desc bound = bindUnlistedSections(
      {}, {{"x", {nearData}}}, ram, unlisted({dataFragment("x", 1, 1), dataFragment("x", 2, 1)}));
  // Both passes offer the entry [x]; on the second, withLeadingEntry drops the older equal one, so
  // a single entry is left.
  EXPECT_EQ(bound.memories[0].m_sectionNames, std::vector{entry({"x"})});
  EXPECT_EQ(bound.descfilename, ram.descfilename);
}

// Entries are equal only if their start matches too: the plain [a] and the [a] at 0 both stay,
// while the second plain [a] and the trailing [x] are dropped.
TEST(UnlistedSectionBinding, TheLeadingEntryDropsEntriesEqualToEarlierOnes) {
  const SectionDesc at0 = entry({"a"}, StartVal{0});
  EXPECT_EQ(withLeadingEntry(entry({"x"}), {entry({"a"}), at0, entry({"a"}), entry({"x"})}),
            (std::vector{entry({"x"}), entry({"a"}), at0}));
}

TEST(UnlistedSectionBinding, AGroupOnlyWhenOneAccepts) {
  const std::vector<Placement> groups{group("text", {std::nullopt, {TEXT}}),
                                      group("near1", nearData), group("near2", nearData)};
  // The text group takes no data and the near groups refuse far data, so the result is empty
  // rather than an unchanged copy of the groups.
  EXPECT_FALSE(addSectionToPlacementGroups({}, entry({"x"}), farData, groups));
  const auto added = addSectionToPlacementGroups({}, entry({"x"}), nearData, groups);
  ASSERT_TRUE(added);
  // near2 would accept the key too, but the search stops at near1. The groups went in by value, so
  // the originals can still serve as the expected neighbours.
  EXPECT_EQ(*added, (std::vector{groups[0], group("near1", nearData, {entry({"x"})}), groups[2]}));
}

// A name found in both tables keeps farData from the first one. The name with an empty key list
// survives the union too, and addSectionToMemories then leaves the memories unchanged for it.
TEST(UnlistedSectionBinding, TheTargetsTableWinsOverTheInitializerBindings) {
  EXPECT_EQ(sectionBindTable({{"data_init_table", {farData}}, {"t", {}}},
                             {{"data_init_table", {nearData}}, {"i", {nearData}}}),
            (PlacementKeyBindings{{"data_init_table", {farData}}, {"i", {nearData}}, {"t", {}}}));
}

TEST(UnlistedSectionBinding, AdjustedMemoriesHandBssBesideOtherKindsToAGroup) {
  // RAM mixes DATA and BSS, so its own key is left with data only and BSS moves to a new group; ZP
  // takes nothing but BSS and stays as it was.
  const auto adjusted = adjustedMemories(
      std::vector{memory("RAM", {Near, {DATA, BSS}}), memory("ZP", {ZPage, {BSS}})});
  ASSERT_EQ(adjusted.size(), 2u);
  EXPECT_EQ(adjusted[0].m_placementKey, nearData);
  EXPECT_EQ(adjusted[0].m_placementGroups, std::vector{group("RAM-NoBits", {Near, {BSS}})});
  EXPECT_EQ(adjusted[1], memory("ZP", {ZPage, {BSS}}));
}

TEST(UnlistedSectionBinding, TheFirstObjectSettingIsTheFirstCodeModelRecorded) {
  using Settings = std::pair<std::vector<std::optional<int>>, std::vector<std::optional<char>>>;
  // The leading empty setting is skipped and 2 is taken, not 3; the data models in the second list
  // play no part.
  EXPECT_EQ(firstObjectSetting(Settings{{std::nullopt, 2, 3}, {'d', std::nullopt, std::nullopt}}),
            2);
  EXPECT_FALSE(firstObjectSetting(Settings{{std::nullopt}, {'d'}}));
  EXPECT_FALSE(firstObjectSetting(Settings{}));
}

} // namespace
} // namespace unlisted_section_binding_test
} // namespace vornale::translator::linker
