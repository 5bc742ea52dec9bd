/*
 * Tests three of the description checks alone and then the whole chain. The single tests put cases
 * that must be reported next to near misses that must not. The last test builds one description
 * that breaks a rule of each check, so the position of each message proves the order in which the
 * checks ran.
 */
#include "linker/placement/description_checks.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace description_checks_test {
namespace {

using namespace testing;

Section shadowing(const Bytes& name) {
  Section s = section(name);
  // One shadow is enough, since shadowGroupCheck asks only whether the list is empty.
  s.s_shadows.emplace_back(section("shadowed"), 0);
  return s;
}

TEST(DuplicateMemoryNameCheck, OneErrorPerNameInNameOrder) {
  // rom occurs three times, a and b twice, in mixed order; each gives a single error, sorted by
  // name, and single gives none.
  const std::vector<Mem> memories{memoryOf("rom"), memoryOf("b"),     memoryOf("rom"),
                                  memoryOf("a"),   memoryOf("b"),     memoryOf("rom"),
                                  memoryOf("a"),   memoryOf("single")};
  EXPECT_EQ(duplicateMemoryNameCheck(memories, emptyPlacementState).ps_errors,
            (std::vector<std::string>{"duplicate memory name: 'a'", "duplicate memory name: 'b'",
                                      "duplicate memory name: 'rom'"}));
  EXPECT_EQ(
      duplicateMemoryNameCheck(std::vector<Mem>{memoryOf("a"), memoryOf("b")}, emptyPlacementState),
      emptyPlacementState);
}

TEST(ShadowGroupCheck, ASectionWithShadowsListedByAPlacementGroupNamesTheGroupListedLast) {
  const std::vector<Mem> memories{
      memoryOf("rom", {}, {placementOf("first", {entry({"shared", "plain"})})}),
      memoryOf("ram", {}, {placementOf("later", {entry({"shared"})})}),
  };
  // unlisted has a shadow but is in no placement group, and plain is in one but has no shadow, so
  // neither is reported. shared occurs in two section groups and is therefore reported twice.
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
  // free has no start address in rom, and grouprange has one only inside a placement group, so
  // neither counts as restricted. The errors come in byte order, also before fixed, not in the
  // order of the entry.
  const std::vector<Mem> memories{
      memoryOf("rom", {entry({"fixed", "also"}, StartVal{0x100}), entry({"free"})}),
      memoryOf("ram", {},
               {placementOf("g", {entry({"free", "also"}), entry({"fixed"}),
                                  entry({"grouprange"}, StartVal{0x10})})}),
  };
  EXPECT_EQ(restrictedGroupMemberCheck(memories, emptyPlacementState).ps_errors,
            (std::vector<std::string>{
                "section 'also' is both placement address restricted and part of a placement "
                "group, not allowed",
                "section 'fixed' is both placement address restricted and part of a placement "
                "group, not allowed"}));
}

TEST(DescriptionChecks, EveryCheckAddsItsFindingsInTheOrderOfTheChain) {
  // This memory scatters to its own section text, mixes text with BSS and gives fixed a start
  // address. No section called fixed is needed in the groups below, because the last check
  // compares only the names in entries.
  Mem scatter = memoryOf("rom", {entry({"text", "bss", "fixed"}, StartVal{0})});
  scatter.m_scatterTo = "text";
  const std::vector<Mem> memories{
      scatter,
      memoryOf("rom", {}, {placementOf("g", {entry({"shadowed", "fixed"})})}),
  };
  // A second section named text whose flags are replaced by write alone, which the type check
  // reports as inconsistent.
  Section data = section("text");
  data.s_header.sh_flags = {file::elf::SectionAttributeFlags::SHF_WRITE};
  const std::vector<SectionGroup> groups{
      groupOf({section("text"), data}),
      groupOf({section("bss", ELFSectionType::SHT_NOBITS)}),
      groupOf({shadowing("shadowed")}),
  };
  const PlacementGroupsByName placementGroups = placementGroupsByName(memories);
  const SectionsByGroupName byName = sectionsByGroupName(groups);
  using Step = std::function<std::pair<int, PlacementState>(PlacementState)>;
  // The added S1 is the proof that the recorded step ran, on the state already holding S0 and
  // ahead of the checks.
  const std::vector<Step> recorded{[](PlacementState state) {
    return std::pair{0, addPlacementError(std::move(state), "S1")};
  }};
  const PlacementState state = descriptionChecks(
      PlacementState{{"w"}, {"S0"}}, recorded,
      DescriptionCheckInputs<NoReloc>{memories, groups, placementGroups, byName, false});
  EXPECT_EQ(state.ps_warnings, (std::vector<std::string>{"w"}));
  ASSERT_EQ(state.ps_errors.size(), 8u);
  EXPECT_EQ(state.ps_errors[0], "S0");
  EXPECT_EQ(state.ps_errors[1], "S1");
  EXPECT_EQ(state.ps_errors[2], "scatter-to cannot be made to section in the same memory: 'rom'");
  EXPECT_EQ(state.ps_errors[3],
            "cannot mix sections providing bits ('text') with BSS ('bss') in the same memory");
  // A backward search from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(state.ps_errors[4].rfind("inconsistent section type used for section 'text'", 0), 0u);
  EXPECT_EQ(state.ps_errors[5], "duplicate memory name: 'rom'");
  EXPECT_EQ(state.ps_errors[6], "section 'shadowed' has shadow relation and appears in placement "
                                "group 'g' which is not allowed");
  EXPECT_EQ(state.ps_errors[7], "section 'fixed' is both placement address restricted and part "
                                "of a placement group, not allowed");
}

} // namespace
} // namespace description_checks_test
} // namespace vornale::translator::linker
