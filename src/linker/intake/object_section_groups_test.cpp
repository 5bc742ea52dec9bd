#include "linker/intake/object_section_groups.hpp"

#include "linker/intake/intake_test_objects.hpp"
#include "linker/intake/section_groups.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace vornale::translator::linker {
namespace object_section_groups_test {
namespace {

using namespace testing;

constexpr auto W = SectionAttributeFlags::SHF_WRITE;
constexpr auto X = SectionAttributeFlags::SHF_EXECINSTR;

const SectionIntakeSettings copying{2, [](const LinkSectionHeader&) { return true; }};

// The groups as "[a,b] [c]".
std::string describe(const std::vector<SectionGroup>& groups) {
  std::string text;
  for (const SectionGroup& group : groups) {
    text += text.empty() ? "[" : " [";
    for (std::size_t i = 0; i < group.sg_sections.size(); ++i)
      text += (i ? "," : "") + group.sg_sections[i].s_header.sh_name;
    text += ']';
  }
  return text;
}

TEST(ObjectSectionGroups, KeepsRunsOfNoReorderSectionsTogether) {
  struct Case {
    std::string sections;
    std::string groups;
  };
  // Upper-case names carry the no-reorder attribute.
  const std::vector<Case> cases = {
      {"a b N1 N2 c N3", "[a] [b] [N1,N2] [c] [N3]"},
      {"N1 N2 a", "[N1,N2] [a]"},
      {"a N1 b N2 N3", "[a] [N1] [b] [N2,N3]"},
      {"a b", "[a] [b]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::vector<Section> sections;
    std::istringstream words(c.sections);
    for (std::string name; words >> name;) {
      Section s{};
      s.s_header.sh_name = name;
      if (std::isupper(static_cast<unsigned char>(name[0])))
        s.s_attributes = {assembler::FragmentAttribute::Root,
                          assembler::FragmentAttribute::NoReorder};
      sections.push_back(s);
    }
    EXPECT_EQ(describe(groupObjectSections(ungroupedSectionGroup, sections)), c.groups)
        << c.sections;
  }
}

TEST(ObjectPlacementStep, GroupsTheSectionsAndPassesTheEntriesOn) {
  auto object = emptyObject();
  addSection(object, 1, sectionHeader("a", file::elf::ELFSectionType::SHT_PROGBITS, {X}));
  addSection(object, 2, sectionHeader("N1", file::elf::ELFSectionType::SHT_PROGBITS, {X}));
  addSection(object, 3, sectionHeader("N2", file::elf::ELFSectionType::SHT_PROGBITS, {X}));
  addSection(object, 4, sectionHeader(".bss", file::elf::ELFSectionType::SHT_NOBITS, {W}));
  addFragment(object, 2, true);
  addFragment(object, 3, true);
  const auto [placement, state] =
      objectPlacementStep(ungroupedSectionGroup, copying, object, emptyPlacementState);
  EXPECT_EQ(describe(placement.groups), "[a] [N1,N2] [.bss]");
  ASSERT_EQ(placement.inits.size(), 1u);
  EXPECT_EQ(common::show(placement.inits[0]), R"(InitBSS ".bss")");
  EXPECT_EQ(state, emptyPlacementState);
}

TEST(ObjectPlacementStep, AttachedShadowsLeaveTheGroupsInIndexOrder) {
  auto object = emptyObject();
  addSection(object, 3, sectionHeader("c", file::elf::ELFSectionType::SHT_PROGBITS, {X}));
  addSection(object, 1, sectionHeader("a", file::elf::ELFSectionType::SHT_PROGBITS, {X}));
  addSection(object, 2, sectionHeader("sh", file::elf::ELFSectionType::SHT_PROGBITS, {X}));
  addShadow(object, 2, 3, 6);
  const auto [placement, state] =
      objectPlacementStep(ungroupedSectionGroup, copying, object, emptyPlacementState);
  EXPECT_EQ(describe(placement.groups), "[a] [c]");
  const Section& shadowed = placement.groups[1].sg_sections[0];
  ASSERT_EQ(shadowed.s_shadows.size(), 1u);
  EXPECT_EQ(shadowed.s_shadows[0].first.s_header.sh_name, "sh");
  EXPECT_EQ(shadowed.s_shadows[0].second, 6u);
  EXPECT_EQ(state, emptyPlacementState);
}

TEST(ObjectPlacementStep, RecordsTheRelocationWarningThenTheShadowErrors) {
  const std::string unmatched =
      "obj/a.o: failed to find matching text section for relocation section";
  const std::string failed = "obj/a.o: failed to set up a shadow relation for ";
  struct Case {
    std::vector<std::pair<std::int64_t, std::uint16_t>> shadows;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      {{{1, 2}, {2, 1}}, {failed + "a and b"}},
      {{{1, 2}, {2, 3}, {3, 1}}, {failed + "a, b and c"}},
      {{{3, 3}}, {failed + "c"}},
      {{{1, 9}},
       {"obj/a.o: section 'a' shadows 'anchor1', which lies in no section of the object taken "
        "into the link",
        failed + "a"}},
  };
  for (const Case& c : cases) {
    auto object = emptyObject();
    for (std::uint16_t i = 1; i <= 3; ++i)
      addSection(object, i,
                 sectionHeader(std::string(1, static_cast<char>('a' + i - 1)),
                               file::elf::ELFSectionType::SHT_PROGBITS, {X}));
    for (const auto& [shadow, shadowed] : c.shadows)
      addShadow(object, shadow, shadowed, 0);
    object.eo_relas = {{12, {relocationTo("info", 0)}}};
    const auto [placement, state] =
        objectPlacementStep(ungroupedSectionGroup, copying, object, emptyPlacementState);
    EXPECT_EQ(describe(placement.groups), "[a] [b] [c]");
    EXPECT_EQ(state.ps_warnings, std::vector{unmatched});
    EXPECT_EQ(state.ps_errors, c.errors);
  }
}

TEST(ObjectPlacementStep, AnObjectWithoutSectionsGivesNothing) {
  const auto [placement, state] =
      objectPlacementStep(ungroupedSectionGroup, copying, emptyObject(), emptyPlacementState);
  EXPECT_TRUE(placement.groups.empty());
  EXPECT_TRUE(placement.inits.empty());
  EXPECT_EQ(state, emptyPlacementState);
}

} // namespace
} // namespace object_section_groups_test
} // namespace vornale::translator::linker
