/*
 * Checks how memories and section groups are divided between the two placement runs, and the table
 * from section names to placement groups. The calls build on each other: memories are split first,
 * the scattering ones give the source names, and those names decide where a group goes.
 */
#include "linker/placement/scatter_split.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace scatter_split_test {
namespace {

using namespace testing;

// The split asks only whether a target is present; its text plays no part in what these tests
// expect.
Mem scattering(const std::string& name, std::vector<SectionDesc> entries,
               std::vector<Placement> groups = {}) {
  Mem m = memoryOf(name, std::move(entries), std::move(groups));
  m.m_scatterTo = name + "_copy";
  return m;
}

// A group goes by its first section's name here, so the one of both and fast appears as both.
std::vector<std::string> names(const std::vector<SectionGroup>& groups) {
  std::vector<std::string> out;
  for (const SectionGroup& group : groups)
    out.push_back(sectionGroupNameString(group));
  return out;
}

TEST(ScatterMemorySplit, ScatteringMemoriesFirstBothInDescriptionOrder) {
  const std::vector<Mem> memories{scattering("s1", {}), memoryOf("a"), scattering("s2", {}),
                                  memoryOf("b")};
  const auto [scatter, others] = scatterMemorySplit(memories);
  ASSERT_EQ(scatter.size(), 2u);
  EXPECT_EQ(memoryName(scatter[1]), "s2");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(memoryName(others[0]), "a");
}

// The name both counts as a source although ram lists it too, while grouped does not, since s
// lists it only inside a placement group.
TEST(ScatterGroupSplit, GroupsListedByScatterMemoriesGoToTheFirstRun) {
  const std::vector<Mem> memories{
      scattering("s", {entry({"fast", "both"})}, {placementOf("g", {entry({"grouped"})})}),
      memoryOf("ram", {entry({"both", "slow", "grouped"})}),
  };
  const std::set<Bytes> sources = scatterSourceNames(scatterMemorySplit(memories).first);
  EXPECT_EQ(sources, (std::set<Bytes>{"both", "fast"}));
  const std::vector<SectionGroup> groups{
      groupOf({section("slow")}),
      groupOf({section("fast")}),
      groupOf({section("both"), section("fast")}),
      groupOf({section("grouped")}),
  };
  const auto [split, state] = scatterGroupSplit(sources, groups, emptyPlacementState);
  EXPECT_EQ(names(split.scatterGroups), (std::vector<std::string>{"fast", "both"}));
  EXPECT_EQ(names(split.otherGroups), (std::vector<std::string>{"slow", "grouped"}));
  EXPECT_EQ(state, emptyPlacementState);
}

// With an empty name set, each one-section group counts 0 of 1 listed.
TEST(ScatterGroupSplit, WithoutScatterMemoriesEveryGroupGoesToTheSecondRun) {
  const std::vector<SectionGroup> groups{groupOf({section("a")}), groupOf({section("b")})};
  const auto [split, state] = scatterGroupSplit({}, groups, emptyPlacementState);
  EXPECT_TRUE(split.scatterGroups.empty());
  EXPECT_EQ(names(split.otherGroups), (std::vector<std::string>{"a", "b"}));
}

// One of two sections is listed, neither none nor all: the group is kept whole, under the name
// fast, and reported once.
TEST(ScatterGroupSplit, AGroupListedPartlyIsAnErrorNamingItAndGoesToTheSecondRun) {
  const std::vector<SectionGroup> groups{groupOf({section("fast"), section("slow")})};
  const auto [split, state] = scatterGroupSplit({"fast"}, groups, emptyPlacementState);
  EXPECT_TRUE(split.scatterGroups.empty());
  EXPECT_EQ(names(split.otherGroups), (std::vector<std::string>{"fast"}));
  EXPECT_EQ(state.ps_errors,
            (std::vector<std::string>{"section group 'fast' holds sections both of scatter-to "
                                      "memories and of other memories"}));
}

// The listings run a in g1, b in g1, a in g2, then b in g3 twice, and each name's keys are
// expected from the last back to the first. g3 stands twice under b because two of its entries
// list it; own is absent because only the memory itself lists it.
TEST(PlacementGroupsByName, EveryListingOnceTheLastListedFirst) {
  const std::vector<Mem> memories{
      memoryOf("rom", {entry({"own"})},
               {placementOf("g1", {entry({"a", "b"})}), placementOf("g2", {entry({"a"})})}),
      memoryOf("ram", {}, {placementOf("g3", {entry({"b"}), entry({"b"})})}),
  };
  const PlacementGroupsByName table = placementGroupsByName(memories);
  EXPECT_EQ(table, (PlacementGroupsByName{
                       {"a", {key("g2"), key("g1")}},
                       {"b", {key("g3"), key("g3"), key("g1")}},
                   }));
}

} // namespace
} // namespace scatter_split_test
} // namespace vornale::translator::linker
