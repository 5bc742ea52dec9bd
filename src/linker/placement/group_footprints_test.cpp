#include "linker/placement/group_footprints.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace group_footprints_test {
namespace {

using namespace testing;

Section plain(std::uint64_t size, std::uint64_t alignment) {
  return alignedTo(section("s", ELFSectionType::SHT_PROGBITS, size), alignment);
}

TEST(SectionFootprint, WeighsSizeAlignmentAndShadows) {
  const Section z = plain(3, 1);
  const Section y = shadowedBy(plain(2, 1), {z});
  struct Row {
    const char* what;
    Section section;
    std::uint64_t footprint;
  };
  const std::vector<Row> rows{
      {"100 bytes aligned to 4", plain(100, 4), 104},
      {"alignment 0 adds nothing", plain(0, 0), 0},
      {"alignment 1 adds 1", plain(0, 1), 1},
      {"two shadow-free shadows", shadowedBy(plain(10, 1), {plain(4, 2), plain(6, 2)}), 150},
      {"one shadow", shadowedBy(plain(10, 4), {plain(10, 4)}), 112},
      {"the same without the shadow", plain(10, 4), 14},
      // y weighs (3 + 4) * 4 = 28; x weighs (1 + 28) * 2 * (1 + 4).
      {"a chain of shadows", shadowedBy(plain(0, 1), {y}), 290},
      {"the sums wrap", plain(~std::uint64_t{0}, 2), 1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(sectionFootprint(row.section), row.footprint) << row.what;
}

TEST(ShadowFactor, CountsShadowsOfShadows) {
  const Section z = plain(1, 1);
  const Section y = shadowedBy(plain(1, 1), {z});
  EXPECT_EQ(shadowFactor(y.s_shadows), 4u);
  EXPECT_EQ(shadowFactor(shadowedBy(plain(1, 1), {y}).s_shadows), 10u);
}

TEST(GroupWeight, SumsTheSectionsAndIsZeroForNone) {
  EXPECT_EQ(groupWeight({plain(100, 4), plain(10, 4)}), 118u);
  EXPECT_EQ(groupWeight({}), 0u);
}

TEST(OrderByFootprint, PutsTheHeaviestFirstAndKeepsTiesInOrder) {
  const std::vector<SectionGroup> groups{sized("a", 7), groupOf({}), sized("b", 15), sized("c", 7),
                                         groupOf({})};
  const std::vector<SectionGroup> ordered = orderByFootprint(groups);
  EXPECT_EQ(groupNames(ordered), (std::vector<Bytes>{"b", "a", "c", "", ""}));
  EXPECT_TRUE(orderByFootprint({}).empty());
}

TEST(SplitByPlacementGroup, KeepsTheOrderOfBothParts) {
  const Placement g = placementOf("g", {});
  const auto [grouped, ungrouped] =
      splitByPlacementGroup({sized("a", 1, g), sized("b", 1), sized("c", 1, g), sized("d", 1)});
  EXPECT_EQ(groupNames(grouped), (std::vector<Bytes>{"a", "c"}));
  EXPECT_EQ(groupNames(ungrouped), (std::vector<Bytes>{"b", "d"}));
}

TEST(CollectByPlacementGroup, OrdersByPlacementGroupAndReversesWithinOne) {
  const Placement k = placementOf("K", {}), j = placementOf("J", {});
  EXPECT_EQ(groupNames(
                collectByPlacementGroup({sized("w1", 1, k), sized("w2", 1, j), sized("w3", 1, k)})),
            (std::vector<Bytes>{"w2", "w3", "w1"}));
  EXPECT_EQ(groupNames(collectByPlacementGroup(
                {sized("a", 1), sized("b", 1), sized("c", 1), sized("w", 1, k)})),
            (std::vector<Bytes>{"c", "b", "a", "w"}));
}

TEST(SplitProgbitsFirst, LooksAtTheFirstSectionOnly) {
  const Section bits = section("bits"), nobits = section("nobits", ELFSectionType::SHT_NOBITS);
  const auto [first, rest] = splitProgbitsFirst(
      {groupOf({nobits, bits}), groupOf({bits}), groupOf({}), groupOf({bits, nobits})});
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(groupNames(first), (std::vector<Bytes>{"bits", "bits"}));
  EXPECT_EQ(groupNames(rest), (std::vector<Bytes>{"nobits", ""}));
}

} // namespace
} // namespace group_footprints_test
} // namespace vornale::translator::linker
