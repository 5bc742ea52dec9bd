#include "linker/relocation/merge_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace merge_info_test {
namespace {

using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;
using ::testing::ElementsAre;

using Mem = Memory<int>;
// A relocation's offset and addend.
using Reloc = std::pair<std::uint64_t, std::int32_t>;

SectionRelocation relocationAt(std::uint64_t offset, std::int32_t addend) {
  return {offset, file::elf::SectionOperatorEntry<Bytes>{}, RelID{7}, addend};
}

// A section of object `object` with `size` bytes of `fill`, the same size in
// its header and in s_size unless `sectionSize` says otherwise.
Section infoSection(const Bytes& name, std::int64_t object, std::uint64_t size, char fill,
                    std::vector<SectionRelocation> relocations = {},
                    std::optional<std::uint64_t> sectionSize = std::nullopt) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = file::elf::ELFSectionType::SHT_PROGBITS;
  s.s_header.sh_addralign = noAlign;
  s.s_header.sh_size = size;
  s.s_header.sh_data = Bytes(size, fill);
  s.s_size = sectionSize.value_or(size);
  s.s_index = SectionIndexPlus{TUIndex{object}, SectionIndexNumber{3}};
  s.s_location = 1000 + static_cast<std::uint64_t>(object);
  s.s_relocation = std::move(relocations);
  s.s_filepath = "o" + std::to_string(object) + ".o";
  return s;
}

std::vector<Bytes> namesOf(const std::vector<Section>& sections) {
  std::vector<Bytes> names;
  for (const Section& s : sections)
    names.push_back(s.s_header.sh_name);
  return names;
}

std::vector<std::uint64_t> locationsOf(const std::vector<Section>& sections) {
  std::vector<std::uint64_t> locations;
  for (const Section& s : sections)
    locations.push_back(s.s_location);
  return locations;
}

std::vector<std::string> filesOf(const std::vector<Section>& sections) {
  std::vector<std::string> files;
  for (const Section& s : sections)
    files.push_back(s.s_filepath);
  return files;
}

std::vector<Reloc> relocationsOf(const Section& section) {
  std::vector<std::pair<std::uint64_t, std::int32_t>> relocations;
  for (const SectionRelocation& r : section.s_relocation)
    relocations.emplace_back(r.r_offset, r.r_addend);
  return relocations;
}

TEST(MergeInfoSections, JoinsAbbreviationsOfThreeObjectsFromTheLastToTheFirst) {
  const std::vector<Section> input{
      infoSection(".debug_abbrev", 0, 16, 'a', {relocationAt(2, 10)}),
      infoSection(".debug_abbrev", 1, 32, 'b', {relocationAt(2, 11), relocationAt(5, 12)}),
      infoSection(".debug_abbrev", 2, 8, 'c', {relocationAt(2, 13)})};
  const auto [sections, memories] = mergeInfoSections<int>(input);

  ASSERT_EQ(sections.size(), 1U);
  const Section& merged = sections.front();
  EXPECT_EQ(merged.s_header.sh_size, 56U);
  EXPECT_EQ(merged.s_header.sh_data, Bytes(8, 'c') + Bytes(32, 'b') + Bytes(16, 'a'));
  EXPECT_THAT(relocationsOf(merged),
              ElementsAre(Reloc{2, 13}, Reloc{10, 11}, Reloc{13, 12}, Reloc{42, 10}));
  // A copy of C's section: its origin, location and own size stay.
  EXPECT_EQ(merged.s_filepath, "o2.o");
  EXPECT_EQ(merged.s_index.sip_tuIndex, TUIndex{2});
  EXPECT_EQ(merged.s_location, 1002U);
  EXPECT_EQ(merged.s_size, 8U);

  ASSERT_EQ(memories.size(), 1U);
  const Mem& memory = memories.front();
  EXPECT_EQ(memory.m_range, (AddressRange{0, 55}));
  EXPECT_EQ(memory.m_originalRange, (AddressRange{0, 55}));
  EXPECT_THAT(filesOf(memory.m_sections), ElementsAre("o2.o", "o1.o", "o0.o"));
  EXPECT_THAT(locationsOf(memory.m_sections), ElementsAre(1002U, 8U, 40U));
  // The pieces keep their own bytes and relocations.
  EXPECT_EQ(memory.m_sections[1].s_header.sh_data, Bytes(32, 'b'));
  EXPECT_THAT(relocationsOf(memory.m_sections[1]), ElementsAre(Reloc{2, 11}, Reloc{5, 12}));
}

TEST(MergeInfoSections, MovesRelocationsAndLocationsByHeaderSizes) {
  // Word-addressed sections, two bytes per address, one of an odd byte
  // size: offsets into information sections still count bytes.
  const auto [sections, memories] =
      mergeInfoSections<int>({infoSection(".debug_frame", 0, 6, 'a', {relocationAt(0, 1)}, 3),
                              infoSection(".debug_abbrev", 0, 7, 'a', {}, 3),
                              infoSection(".debug_frame", 1, 4, 'b', {}, 2),
                              infoSection(".debug_abbrev", 1, 9, 'b', {}, 4)});
  ASSERT_EQ(sections.size(), 2U);
  EXPECT_THAT(relocationsOf(sections.back()), ElementsAre(Reloc{4, 1}));
  ASSERT_EQ(memories.size(), 2U);
  EXPECT_THAT(locationsOf(memories.front().m_sections), ElementsAre(1001U, 9U));
  EXPECT_EQ(memories.front().m_range, (AddressRange{0, 15}));
  EXPECT_THAT(locationsOf(memories.back().m_sections), ElementsAre(1001U, 4U));
  EXPECT_EQ(memories.back().m_range, (AddressRange{0, 9}));
}

TEST(MergeInfoSections, PassesOtherSectionsThroughInReverseOrder) {
  const auto [sections, memories] = mergeInfoSections<int>(
      {infoSection(".text", 0, 2, 't'), infoSection(".vornale_info", 0, 3, 'v'),
       infoSection(".data", 1, 1, 'd'), infoSection(".vornale_info", 1, 3, 'w')});
  EXPECT_THAT(namesOf(sections), ElementsAre(".vornale_info", ".data", ".vornale_info", ".text"));
  EXPECT_THAT(filesOf(sections), ElementsAre("o1.o", "o1.o", "o0.o", "o0.o"));
  EXPECT_EQ(sections.front().s_header.sh_data, "www");
  EXPECT_TRUE(memories.empty());
}

TEST(MergeInfoSections, EmptyInputGivesNothing) {
  const auto [sections, memories] = mergeInfoSections<int>({});
  EXPECT_TRUE(sections.empty());
  EXPECT_TRUE(memories.empty());
}

TEST(MergeInfoSections, MergedSectionsComeInByteOrderBeforeTheOthers) {
  const auto [sections, memories] = mergeInfoSections<int>(
      {infoSection(".vornale_config_info", 0, 1, 'c'), infoSection(".text", 0, 1, 't'),
       infoSection(".debug_line", 0, 1, 'l'), infoSection(".debug_frame", 0, 1, 'f'),
       infoSection(".debug_addr", 0, 1, 'r'), infoSection(".debug_info", 1, 1, 'i'),
       infoSection(".debug_line", 1, 1, 'm')});
  EXPECT_THAT(namesOf(sections), ElementsAre(".debug_addr", ".debug_frame", ".debug_info",
                                             ".debug_line", ".vornale_config_info", ".text"));
  EXPECT_EQ(sections[3].s_header.sh_data, "ml");
  ASSERT_EQ(memories.size(), 2U);
  EXPECT_THAT(namesOf(memories[0].m_sections), ElementsAre(".debug_addr"));
  EXPECT_THAT(namesOf(memories[1].m_sections), ElementsAre(".debug_frame"));
}

struct NameCase {
  std::string name;
  bool merged;
  bool fictive;
};

class TwoSectionsOfAName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TwoSectionsOfAName, AreMergedOnlyForAnInformationName) {
  const NameCase& c = GetParam();
  const auto [sections, memories] =
      mergeInfoSections<int>({infoSection(".text", 0, 1, 't'), infoSection(c.name, 4, 5, 'x'),
                              infoSection(c.name, 5, 2, 'y')});
  if (c.merged) {
    EXPECT_THAT(namesOf(sections), ElementsAre(c.name, ".text"));
    EXPECT_EQ(sections.front().s_header.sh_data, "yyxxxxx");
  } else {
    EXPECT_THAT(namesOf(sections), ElementsAre(c.name, c.name, ".text"));
    EXPECT_THAT(filesOf(sections), ElementsAre("o5.o", "o4.o", "o0.o"));
  }
  ASSERT_EQ(memories.size(), c.fictive ? 1U : 0U);
  if (c.fictive) {
    EXPECT_EQ(memories.front().m_range, (AddressRange{0, 6}));
    EXPECT_THAT(locationsOf(memories.front().m_sections), ElementsAre(1005U, 2U));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TwoSectionsOfAName,
    ::testing::Values(NameCase{".debug_info", true, false}, NameCase{".debug_abbrev", true, true},
                      NameCase{".debug_addr", true, true}, NameCase{".debug_rnglists", true, true},
                      NameCase{".debug_loclists", true, true}, NameCase{".debug_line", true, false},
                      NameCase{".debug_frame", true, true},
                      NameCase{".vornale_config_info", true, false},
                      NameCase{".vornale_info", false, false}, NameCase{".debug_str", false, false},
                      NameCase{".debug_abbrevs", false, false}));

TEST(MergeInfoSections, SectionAloneOfItsNameComesBackAsItWas) {
  const Section alone = infoSection(".debug_addr", 4, 5, 'x', {relocationAt(1, 9)});
  const auto [sections, memories] = mergeInfoSections<int>({alone});
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections.front().s_header, alone.s_header);
  EXPECT_EQ(sections.front().s_size, alone.s_size);
  EXPECT_EQ(sections.front().s_location, alone.s_location);
  EXPECT_THAT(relocationsOf(sections.front()), ElementsAre(Reloc{1, 9}));
  ASSERT_EQ(memories.size(), 1U);
  EXPECT_EQ(memories.front().m_range, (AddressRange{0, 4}));
  EXPECT_THAT(locationsOf(memories.front().m_sections), ElementsAre(1004U));
}

TEST(MergeInfoSections, EqualSectionsAreBothMerged) {
  const auto [sections, memories] = mergeInfoSections<int>(
      {infoSection(".debug_rnglists", 0, 4, 'r'), infoSection(".debug_rnglists", 0, 4, 'r')});
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections.front().s_header.sh_size, 8U);
  EXPECT_EQ(sections.front().s_header.sh_data, "rrrrrrrr");
  ASSERT_EQ(memories.size(), 1U);
  EXPECT_EQ(memories.front().m_sections.size(), 2U);
}

TEST(MergeInfoSections, FictiveMemoryOfEmptySectionsWrapsToTheLargestAddress) {
  const auto [sections, memories] = mergeInfoSections<int>(
      {infoSection(".debug_loclists", 0, 0, 'l'), infoSection(".debug_loclists", 1, 0, 'l')});
  ASSERT_EQ(memories.size(), 1U);
  const AddressRange wrapped{0, std::numeric_limits<std::uint64_t>::max()};
  EXPECT_EQ(memories.front().m_range, wrapped);
  EXPECT_EQ(memories.front().m_originalRange, wrapped);
  EXPECT_THAT(locationsOf(memories.front().m_sections), ElementsAre(1001U, 0U));
}

TEST(MakeFictiveMemory, HoldsTheGivenSectionsUnderTheSharedPrefix) {
  const Section piece = infoSection(".debug_info", 3, 12, 'i');
  const Mem memory = makeFictiveMemory<int>(piece.s_size, {piece});
  EXPECT_EQ(memory.m_prefix,
            (AddressPrefix{std::nullopt, std::nullopt, "info-section-memory-container"}));
  EXPECT_EQ(memory.m_range, (AddressRange{0, 11}));
  EXPECT_EQ(memory.m_originalRange, memory.m_range);
  ASSERT_EQ(memory.m_sections.size(), 1U);
  EXPECT_EQ(memory.m_sections.front().s_location, piece.s_location);
  EXPECT_EQ(memory.m_filler, std::nullopt);
  EXPECT_EQ(memory.m_checksum, std::nullopt);
  EXPECT_TRUE(memory.m_freeList.empty());
  EXPECT_TRUE(memory.m_sectionNames.empty());
  EXPECT_TRUE(memory.m_contents.empty());
  EXPECT_EQ(makeFictiveMemory<int>(0, {}).m_range,
            (AddressRange{0, std::numeric_limits<std::uint64_t>::max()}));
}

} // namespace
} // namespace merge_info_test
} // namespace vornale::translator::linker
