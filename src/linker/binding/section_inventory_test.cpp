/*
 * Checks the order of the section list, the split by listed names and the lookup by fragment key.
 * The middle tests build a whole inventory from groups, block sections and a description, so they
 * also cover the way each value is derived from the one before. Sections are compared as pairs of
 * name and key, which tells fragments of one name apart.
 */
#include "linker/binding/section_inventory.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace section_inventory_test {
namespace {

using namespace testing;
using enum SectionType;

TEST(SectionInventory, GroupSectionsInOrderThenBlockSections) {
  const std::vector<SectionGroup> groups{
      SectionGroup{{fragment("a", 1, 1), fragment("b", 1, 2)}, std::nullopt},
      SectionGroup{{fragment("c", 2, 1)}, std::nullopt}};
  const std::vector<Section> blocks{bssFragment("stack", -1, 1), bssFragment("heap", -1, 2)};
  const auto sections = allSections(groups, blocks);
  // The block sections come last although their keys start with -1: the order follows the input
  // and not the keys.
  EXPECT_EQ(namesAndKeys(sections), (std::vector<std::pair<Bytes, file::elf::SectionIndexPlus>>{
                                        {"a", fragmentKey(1, 1)},
                                        {"b", fragmentKey(1, 2)},
                                        {"c", fragmentKey(2, 1)},
                                        {"stack", fragmentKey(-1, 1)},
                                        {"heap", fragmentKey(-1, 2)}}));
}

TEST(SectionInventory, NoGroupsAndNoBlocksGiveEmptyValues) {
  // The description has a memory but there are no sections to classify, so every value stays
  // empty.
  const SectionInventory inventory =
      sectionInventory(std::vector<SectionGroup>{}, {}, description({memory("ROM", {})}));
  EXPECT_TRUE(inventory.allSections.empty());
  EXPECT_TRUE(inventory.unlistedSectionNames.empty());
  EXPECT_TRUE(inventory.sectionsByListing.first.empty());
  EXPECT_TRUE(inventory.sectionsByListing.second.empty());
  EXPECT_TRUE(inventory.sectionNameByIndex.empty());
}

// "fast" is listed only by a placement group, so it counts as unlisted;
// "Data" and "data" are two names; both "Code" fragments land in one half.
TEST(SectionInventory, SplitsByTheNamesOfTheMemoriesOwnEntries) {
  // The memory's own entry lists "Code" and "data"; "fast" appears only in the group "tables".
  const Desc rules =
      description({memory("ROM", {std::nullopt, {TEXT}}, {entry({"Code", "data"})},
                          {group("tables", {std::nullopt, {RODATA}}, {entry({"fast"})})})});
  const std::vector<SectionGroup> groups{
      SectionGroup{{fragment("Code", 1, 1), fragment("fast", 1, 2)}, std::nullopt},
      SectionGroup{{dataFragment("Data", 1, 3)}, std::nullopt},
      SectionGroup{{fragment("Code", 2, 1), dataFragment("data", 2, 2)}, std::nullopt}};
  const SectionInventory inventory = sectionInventory(groups, {bssFragment("fast", -1, 1)}, rules);

  // Two sections are called "fast", one from a group and one from the blocks, but the set holds
  // the name once.
  EXPECT_EQ(inventory.unlistedSectionNames, (std::set<Bytes>{"Data", "fast"}));
  // The split keeps the order of the full list, so "Data" stands between the two "fast" sections
  // and the block section is last.
  EXPECT_EQ(
      namesAndKeys(inventory.sectionsByListing.first),
      (std::vector<std::pair<Bytes, file::elf::SectionIndexPlus>>{
          {"fast", fragmentKey(1, 2)}, {"Data", fragmentKey(1, 3)}, {"fast", fragmentKey(-1, 1)}}));
  EXPECT_EQ(
      namesAndKeys(inventory.sectionsByListing.second),
      (std::vector<std::pair<Bytes, file::elf::SectionIndexPlus>>{
          {"Code", fragmentKey(1, 1)}, {"Code", fragmentKey(2, 1)}, {"data", fragmentKey(2, 2)}}));
  // The lookup covers both halves: six sections with six different keys give six entries, listed
  // names or not.
  EXPECT_EQ(inventory.sectionNameByIndex, (SectionNameByIndex{{fragmentKey(-1, 1), "fast"},
                                                              {fragmentKey(1, 1), "Code"},
                                                              {fragmentKey(1, 2), "fast"},
                                                              {fragmentKey(1, 3), "Data"},
                                                              {fragmentKey(2, 1), "Code"},
                                                              {fragmentKey(2, 2), "data"}}));
}

TEST(SectionInventory, AFragmentKeyMetAgainTakesTheLaterName) {
  // Both sections have the key (1, 1). insert_or_assign overwrites "first" with "later", where a
  // plain insert would have kept "first".
  EXPECT_EQ(sectionNameByIndex({fragment("first", 1, 1), fragment("later", 1, 1)}),
            (SectionNameByIndex{{fragmentKey(1, 1), "later"}}));
}

} // namespace
} // namespace section_inventory_test
} // namespace vornale::translator::linker
