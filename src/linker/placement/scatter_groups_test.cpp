/*
 * Builds groups of copies from small memories and compares their order, sizes, header fields and
 * bound addresses with figures worked out by hand. The fixture gives each memory two sections
 * whose values would show if a copy kept too much or merged too little. Binding needs a context
 * that holds a MemoryMap<NoReloc>, the exact type the binding casts to, with the keys of both the
 * leading and the copied memory.
 */
#include "linker/placement/scatter_groups.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace scatter_groups_test {
namespace {

using namespace testing;
using assembler::FragmentAttribute;

// NoInit appears in both sections, so merging has a duplicate to drop. The first section's size 4,
// header size 8, contents and alignment 4 all differ from what a copy must carry.
Mem scattering(const std::string& name, AddressRange range, const std::string& target) {
  Mem m = memoryOf(name);
  m.m_range = range;
  m.m_scatterTo = target;
  Section code = section("code", ELFSectionType::SHT_PROGBITS, 4);
  code.s_header.sh_size = 8;
  code.s_header.sh_data = "12345678";
  code.s_header.sh_addralign = Alignment{4};
  code.s_index = file::elf::SectionIndexPlus{{1}, file::elf::SectionIndexNumber{3}};
  code.s_attributes = {FragmentAttribute::Root, FragmentAttribute::NoInit};
  code.s_relocation = {SectionRelocation{}};
  Section more = section("more", ELFSectionType::SHT_PROGBITS, 2);
  more.s_attributes = {FragmentAttribute::NoInit, FragmentAttribute::Reorder};
  more.s_relocation = {SectionRelocation{}};
  m.m_sections = {code, more};
  return m;
}

// The memories go in as high, low, so the sort has to make low the leader. Ranges include their
// last address: 0x1FFF - 0x1000 + 1 = 0x1000.
TEST(ScatterGroup, TheSectionsKeepTheDistancesOfTheirMemories) {
  const Mem low = scattering("low", {0x1000, 0x1FFF}, "copy_low");
  const Mem high = scattering("high", {0x3000, 0x37FF}, "copy_high");
  const SectionGroup group = scatterGroup(std::vector<Mem>{high, low});
  ASSERT_EQ(group.sg_sections.size(), 2u);
  EXPECT_FALSE(group.sg_placementGroup);
  EXPECT_EQ(group.sg_sections[0].s_header.sh_name, "copy_low");
  EXPECT_EQ(group.sg_sections[0].s_size, 0x1000u);
  EXPECT_EQ(group.sg_sections[1].s_size, 0x800u);

  MemoryMap<NoReloc> table{{low.m_key, low}, {high.m_key, high}};
  const auto placed = sectionGroupBind(ScatterContext{table}, group, 0x8000);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->second[0].s_location, 0x8000u);
  // low leads at 0x8000 and high starts 0x2000 above low, hence 0xA000.
  EXPECT_EQ(placed->second[1].s_location, 0xA000u);

  // The distance is taken from the table placement hands over.
  table.at(high.m_key).m_range = AddressRange{0x5000, 0x57FF};
  // Now 0x5000 - 0x1000 = 0x4000 above 0x8000; a distance stored when the group was built would
  // still give 0xA000.
  EXPECT_EQ(group.sg_sections[1].s_scatterMemory->second(placed->second[0], ScatterContext{table}),
            0xC000u);
}

// Leader and copied memory share one key, so the distance is zero. The range from 0x10 to 0x10
// still covers one address unit.
TEST(ScatterGroup, AGroupOfOneBindsToTheLeadingLocation) {
  const Mem only = scattering("only", {0x10, 0x10}, "");
  const SectionGroup group = scatterGroup(std::vector<Mem>{only});
  ASSERT_EQ(group.sg_sections.size(), 1u);
  const Section& copy = group.sg_sections[0];
  EXPECT_EQ(copy.s_size, 1u);
  EXPECT_EQ(copy.s_header.sh_name, "");
  Section leading = copy;
  leading.s_location = 0x1234;
  EXPECT_EQ(
      copy.s_scatterMemory->second(leading, ScatterContext{MemoryMap<NoReloc>{{only.m_key, only}}}),
      0x1234u);
}

// The two b1 memories tie on both addresses and keep their input order; b2 starts at the same
// address but ends later, so it follows them.
TEST(ScatterGroup, MemoriesInRangeOrderFirstAddressThenLastStable) {
  const std::vector<Mem> memories{
      scattering("c", {0x3000, 0x3FFF}, "c"),
      scattering("b2", {0x1000, 0x2FFF}, "b2"),
      scattering("b1", {0x1000, 0x1FFF}, "b1"),
      scattering("b1again", {0x1000, 0x1FFF}, "b1again"),
  };
  std::vector<Bytes> names;
  for (const Section& s : scatterGroup(memories).sg_sections)
    names.push_back(s.s_header.sh_name);
  EXPECT_EQ(names, (std::vector<Bytes>{"b1", "b1again", "b2", "c"}));
}

TEST(ScatterSection, FieldsFromTheMemoryAndItsFirstSectionNothingLeftUndefined) {
  const Mem m = scattering("m", {0x100, 0x1FF}, "copy");
  const Section copy = scatterSection(m, m);
  EXPECT_EQ(copy.s_header.sh_type, ELFSectionType::SHT_PROGBITS);
  EXPECT_EQ(copy.s_header.sh_addralign, Alignment{0});
  EXPECT_EQ(copy.s_header.sh_size, 0u);
  EXPECT_TRUE(copy.s_header.sh_data.empty());
  EXPECT_EQ(copy.s_index, m.m_sections.front().s_index);
  EXPECT_EQ(copy.s_location, 0u);
  EXPECT_EQ(copy.s_relocation.size(), 2u);
  EXPECT_EQ(copy.s_strfun(0), "");
  EXPECT_EQ(copy.s_filepath, "<scatter section>");
  EXPECT_TRUE(copy.s_shadows.empty());
  // Root and NoInit come from the first section; of the second section's NoInit and Reorder only
  // Reorder is new.
  EXPECT_EQ(copy.s_attributes,
            (std::vector<FragmentAttribute>{FragmentAttribute::Root, FragmentAttribute::NoInit,
                                            FragmentAttribute::Reorder}));
  EXPECT_TRUE(copy.s_relocOutput.empty());
  EXPECT_EQ(copy.s_scatterMemory->first, "m");
}

// The map iterates by key, so the entry under a comes out first although b is written first.
TEST(ScatterSectionGroups, OneGroupPerEntryInKeyOrder) {
  const std::map<std::string, std::vector<Mem>> groups{
      {"b", {scattering("m2", {0, 1}, "two")}},
      {"a", {scattering("m1", {0, 1}, "one")}},
  };
  const std::vector<SectionGroup> made = scatterSectionGroups(groups);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(sectionGroupName(made[0]), "one");
  EXPECT_EQ(sectionGroupName(made[1]), "two");
}

} // namespace
} // namespace scatter_groups_test
} // namespace vornale::translator::linker
