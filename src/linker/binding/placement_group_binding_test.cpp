/*
 * Builds one description with grouped and ungrouped memories and follows it through the whole
 * chain: group memories, then the table by name, then the binding of a section group. The first
 * test checks the first two steps, including a name listed by two groups. The second feeds the
 * finished table to the lookup and compares both the binding and the sections that come back.
 */
#include "linker/binding/placement_group_binding.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_group_binding_test {
namespace {

using namespace testing;
using enum SectionType;
using enum Qualifier;

const PlacementKey rodata{std::nullopt, {RODATA}};

// The expected table value: the section entries stay empty because the table does not carry the
// group's own list over.
Placement binding(const std::string& name, const PlacementKey& placementKey) {
  return Placement{key(name), placementKey, {}};
}

// ROM lists "code" itself and "tables", "shared" in a group; RAM lists
// "shared" and "vars" in its groups, so RAM's group takes "shared".
Desc bound() {
  return description({memory("ROM", {std::nullopt, {TEXT}}, {entry({"code"})},
                             {group("tables", rodata, {entry({"tables", "shared"})})}),
                      memory("PLAIN", {std::nullopt, {TEXT}}, {entry({"other"})}),
                      memory("RAM", nearData, {},
                             {group("fast", nearData, {entry({"shared"})}),
                              group("slow", nearData, {entry({"vars"})})})});
}

TEST(PlacementGroupBinding, EachGroupNameIsBoundToItsLastGroup) {
  const auto groups = placementGroupMemories(bound());
  // Three groups from two memories, in the order tables, fast, slow; PLAIN has no group and adds
  // nothing.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].m_key, key("tables"));
  EXPECT_EQ(groups[0].m_placementParent, key("ROM"));
  EXPECT_EQ(groups[2].m_key, key("slow"));
  // "shared" is first bound to "tables" and then overwritten by "fast", which comes later. "code"
  // and "other" are missing because only their memories list them.
  EXPECT_EQ(placementGroupByName(groups),
            (PlacementGroupByName{{"shared", binding("fast", nearData)},
                                  {"tables", binding("tables", rodata)},
                                  {"vars", binding("slow", nearData)}}));
  EXPECT_TRUE(placementGroupMemories(description({memory("PLAIN", {})})).empty());
}

TEST(PlacementGroupBinding, AGroupTakesTheBindingOfItsFirstGroupedSection) {
  const PlacementGroupByName table = placementGroupByName(placementGroupMemories(bound()));
  struct Row {
    std::string what;
    std::vector<Section> sections;
    std::optional<Placement> expected;
  };
  // In the first row the lookup misses "unlisted" and goes on to "vars"; in the second it stops at
  // "tables" and never reaches "vars".
  const std::vector<Row> rows{
      {"unlisted first, grouped second",
       {fragment("unlisted", 1, 1), fragment("vars", 1, 2)},
       binding("slow", nearData)},
      {"two groups: the earliest grouped section decides",
       {fragment("tables", 1, 1), fragment("vars", 1, 2)},
       binding("tables", rodata)},
      {"listed by the memory itself: no binding",
       {fragment("code", 1, 1), fragment("other", 1, 2)},
       std::nullopt},
  };
  for (const Row& row : rows) {
    const SectionGroup made = sectionGroupWithPlacement(table, row.sections);
    EXPECT_EQ(made.sg_placementGroup, row.expected) << row.what;
    // The sections must come back complete and in order, whether or not a binding was found.
    EXPECT_EQ(namesAndKeys(made.sg_sections), namesAndKeys(row.sections)) << row.what;
  }
}

} // namespace
} // namespace placement_group_binding_test
} // namespace vornale::translator::linker
