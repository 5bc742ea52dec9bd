/*
 * Checks merging, splitting, wrapping and naming of section groups on sections that carry little
 * more than a name, flags and attributes. Small helpers build such sections and their placements,
 * and internalErrorOf turns a thrown internal error into text so that whole messages can be
 * compared. Several cases give the first section other properties than the later ones, which shows
 * that the first alone decides.
 */
#include "linker/intake/section_groups.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace section_groups_test {
namespace {

using file::elf::SectionAttributeFlags;

Section section(const Bytes& name, std::vector<SectionAttributeFlags> flags = {},
                std::vector<assembler::FragmentAttribute> attributes = {}) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_flags = std::move(flags);
  s.s_attributes = std::move(attributes);
  return s;
}

Placement owner(const std::string& name, std::optional<std::int64_t> instance = std::nullopt) {
  std::optional<ScatterIdentity> identity;
  if (instance)
    identity = ScatterIdentity{*instance};
  return Placement{MemoryId{name, identity}, {}, {SectionDesc{{name}, std::nullopt}}};
}

std::vector<Bytes> names(const SectionGroup& group) {
  std::vector<Bytes> out;
  for (const Section& s : group.sg_sections)
    out.push_back(s.s_header.sh_name);
  return out;
}

// A run that does not throw returns a text unlike the expected messages, so a missing error fails
// the comparison. Exceptions of another type pass through and fail the test.
std::string internalErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const common::MyException& e) {
    return e.what();
  }
  return "no exception";
}

TEST(MergeSectionGroups, KeepsTheFirstKeyAndPutsTheFirstSectionsFirst) {
  const auto merged =
      mergeSectionGroups(std::pair{1, SectionGroup{{section("a")}, std::nullopt}},
                         std::pair{2, SectionGroup{{section("b"), section("c")}, std::nullopt}});
  EXPECT_EQ(merged.first, 1);
  EXPECT_EQ(names(merged.second), (std::vector<Bytes>{"a", "b", "c"}));
  EXPECT_FALSE(merged.second.sg_placementGroup);
}

TEST(MergeSectionGroups, GroupsOfOnePlacementGroupKeepTheFirstsPlacement) {
  // The second placement has the same name and instance but no section descriptions. The merge
  // must accept it, since keys alone are compared, and the result must still hold the first's
  // descriptions.
  Placement second = owner("G", 3);
  second.sections.clear();
  const SectionGroup merged = mergeGroups(SectionGroup{{section("a")}, owner("G", 3)},
                                          SectionGroup{{section("b")}, second});
  EXPECT_EQ(merged.sg_placementGroup, owner("G", 3));
}

TEST(MergeSectionGroups, DisagreeingPlacementGroupsAreAnInternalError) {
  struct Row {
    const char* what;
    std::optional<Placement> first, second;
    std::string text;
  };
  // Equal names are not enough: A against A fails for instances 1 and 2, and also when one side
  // has no instance and the other has 0.
  const std::vector<Row> rows{
      {"names differ", owner("A"), owner("B"),
       "internal error: combine section groups error '.text' owned by 'A' and 'B'"},
      {"instances differ", owner("A", 1), owner("A", 2),
       "internal error: combine section groups error '.text' owned by 'A' and 'A'"},
      {"instance on one side", owner("A"), owner("A", 0),
       "internal error: combine section groups error '.text' owned by 'A' and 'A'"},
      {"only the first owned", owner("A"), std::nullopt,
       "internal error: combine section groups error '.text': no rule for a group owned by 'A' "
       "and one owned by none"},
      {"only the second owned", std::nullopt, owner("B"),
       "internal error: combine section groups error '.text': no rule for a group owned by none "
       "and one owned by 'B'"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(internalErrorOf([&] {
                // The first group holds .text and the second .data, so the expected messages also
                // show which side gives the name.
                mergeGroups(SectionGroup{{section(".text")}, row.first},
                            SectionGroup{{section(".data")}, row.second});
              }),
              row.text)
        << row.what;
}

TEST(SectionGroupTests, TheFirstSectionDecides) {
  using enum SectionAttributeFlags;
  Section bss = section(".bss", {SHF_ALLOC, SHF_WRITE});
  bss.s_header.sh_type = file::elf::ELFSectionType::SHT_NOBITS;
  // Differs from bss in one attribute. Although it is a writable NOBITS section too, it must count
  // neither as zero-initialised data nor as initialised.
  Section noInit = bss;
  noInit.s_attributes = {assembler::FragmentAttribute::NoInit};
  const auto entry = [](std::vector<Section> sections) {
    return std::pair{Bytes{"key"}, SectionGroup{std::move(sections), std::nullopt}};
  };
  // The 0 passed as key has another type than the entry's own key and plays no part in the answer.
  EXPECT_TRUE(firstSectionIsBss(0, entry({bss, noInit})));
  EXPECT_FALSE(firstSectionIsBss(0, entry({noInit, bss})));
  EXPECT_TRUE(firstSectionIsInitialized(0, entry({bss, noInit})));
  EXPECT_FALSE(firstSectionIsInitialized(0, entry({noInit, bss})));
  // With no first section to look at, the check ends in an internal error instead of an answer.
  EXPECT_THROW(firstSectionIsBss(0, entry({})), common::MyException);
}

TEST(SectionNames, QuotedAndReadFromHeaders) {
  EXPECT_EQ(quotedSectionName(section("data")), "'data'");
  EXPECT_EQ(quotedSectionName(section("a\nb")), "'a\\x0ab'");
  const std::pair<std::int64_t, LinkSectionHeader> entry{4, section(".rela.text").s_header};
  EXPECT_EQ(sectionNameText(entry), ".rela.text");
}

TEST(SplitByAllocation, StablePartitionByTheFirstSectionsFlag) {
  using enum SectionAttributeFlags;
  const auto group = [](const Bytes& name, std::vector<SectionAttributeFlags> flags,
                        std::vector<SectionAttributeFlags> later = {}) {
    // A second section follows in each group with flags of its own. Group i has SHF_ALLOC only
    // there and so must land among the others.
    return SectionGroup{{section(name, std::move(flags)), section(name + "2", std::move(later))},
                        std::nullopt};
  };
  // The empty middle list must not disturb the order: a comes before b and i before j, as in the
  // input.
  const auto [allocated, other] =
      splitByAllocation({{group("a", {SHF_ALLOC}), group("i", {}, {SHF_ALLOC})},
                         {},
                         {group("b", {SHF_WRITE, SHF_ALLOC}), group("j", {SHF_WRITE})}});
  std::vector<Bytes> firstNames;
  for (const SectionGroup& g : allocated)
    firstNames.push_back(sectionGroupName(g));
  EXPECT_EQ(firstNames, (std::vector<Bytes>{"a", "b"}));
  firstNames.clear();
  for (const SectionGroup& g : other)
    firstNames.push_back(sectionGroupName(g));
  EXPECT_EQ(firstNames, (std::vector<Bytes>{"i", "j"}));

  const auto [none, nothing] = splitByAllocation({{}, {}});
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(nothing.empty());
}

TEST(UngroupedSectionGroup, WrapsTheListWithoutPlacementGroup) {
  const SectionGroup group = ungroupedSectionGroup({section("first"), section("second")});
  EXPECT_EQ(names(group), (std::vector<Bytes>{"first", "second"}));
  EXPECT_FALSE(group.sg_placementGroup);
}

} // namespace
} // namespace section_groups_test
} // namespace vornale::translator::linker
