/*
 * Tests three checks that take memory or section descriptions and record messages in the
 * `ps_errors` of a placement state. Each test starts from `emptyPlacementState` and compares the
 * whole list, so the wording, number and order of the messages are all fixed.
 */
#include "translator/linker/description_checks.hpp"

#include "translator/linker/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace {

using namespace testing;

// A single shadow is enough for the shadow check to report the section once a placement group
// lists it.
Section shadowing(const Bytes& name) {
  Section s = section(name);
  s.s_shadows.emplace_back(section("shadowed"), 0);
  return s;
}

TEST(DuplicateMemoryNameCheck, OneErrorPerNameInNameOrder) {
  // 'rom' stands first and occurs three times, yet it gives one message and that one comes last;
  // 'single' gives none.
  const std::vector<Mem> memories{memory("rom"), memory("b"),   memory("rom"), memory("a"),
                                  memory("b"),   memory("rom"), memory("a"),   memory("single")};
  EXPECT_EQ(duplicateMemoryNameCheck(memories, emptyPlacementState).ps_errors,
            (std::vector<std::string>{"duplicate memory name: 'a'", "duplicate memory name: 'b'",
                                      "duplicate memory name: 'rom'"}));
  EXPECT_EQ(
      duplicateMemoryNameCheck(std::vector<Mem>{memory("a"), memory("b")}, emptyPlacementState),
      emptyPlacementState);
}

TEST(ShadowGroupCheck, ASectionWithShadowsListedByAPlacementGroupNamesTheGroupListedLast) {
  const std::vector<Mem> memories{
      memory("rom", {}, {group("first", {entry({"shared", "plain"})})}),
      memory("ram", {}, {group("later", {entry({"shared"})})}),
  };
  // 'shared' stands in two section groups and so is reported twice. 'unlisted' has a shadow but no
  // placement group, and 'plain' has a group but no shadow, so neither is reported.
  const std::vector<SectionGroup> groups{
      groupOf({shadowing("shared"), shadowing("unlisted"), section("plain")}),
      groupOf({shadowing("shared")}),
  };
  const std::string error = "section 'shared' has shadow relation and appears in placement group "
                            "'later' which is not allowed";
  EXPECT_EQ(
      shadowGroupCheck(groups, placementGroupsByName(memories), emptyPlacementState).ps_errors,
      (std::vector<std::string>{error, error}));
}

TEST(RestrictedGroupMemberCheck, AddressRestrictedInAMemoryAndListedByAGroup) {
  // 'free' has no address in rom and 'grouprange' has one only inside the group, so neither
  // conflicts.
  const std::vector<Mem> memories{
      memory("rom", {entry({"fixed", "also"}, StartVal{0x100}), entry({"free"})}),
      memory("ram", {},
             {group("g", {entry({"free", "also"}), entry({"fixed"}),
                          entry({"grouprange"}, StartVal{0x10})})}),
  };
  EXPECT_EQ(restrictedGroupMemberCheck(memories, emptyPlacementState).ps_errors,
            (std::vector<std::string>{
                "section 'also' is both placement address restricted and part of a placement "
                "group, not allowed",
                "section 'fixed' is both placement address restricted and part of a placement "
                "group, not allowed"}));
}

} // namespace
} // namespace vornale::translator::linker
