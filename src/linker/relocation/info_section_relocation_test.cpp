#include "linker/relocation/info_section_relocation.hpp"

#include "linker/relocation/relocation_test_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace info_section_relocation_test {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notes "PREFIX/SECTION" for every group and records the names of the
// look-up memories of every pass.
struct InfoFixture {
  LinkRelocationTable table = relocationKinds();
  std::map<OutputFormat, LinkRelocationTable> loadTimeTables;
  std::vector<std::vector<std::string>> lookups;

  RelocationPassInputs<NoReloc> inputs() {
    return RelocationPassInputs<NoReloc>{
        table, loadTimeTables, std::nullopt, wordCoding(),
        [this](const std::vector<Mem>& memories) -> SectionGroupRelocator<NoReloc> {
          std::vector<std::string>& names = lookups.emplace_back();
          for (const Mem& m : memories)
            names.push_back(memoryName(m));
          return [](const LinkRelocationTable&, const Mem& memory, const Section& s) {
            return addingRelocator(memory.m_prefix.adrMemory + "/" + sectionName(s));
          };
        }};
  }
};

Section infoSection(const Bytes& name, ELFSectionType type, std::int32_t addend) {
  Section s = sectionWith(name, Bytes("\x00\x10", 2), {relocationAt(0, 1, addend)});
  s.s_header.sh_type = type;
  return s;
}

Mem placedWith(const std::string& name, std::vector<Section> sections) {
  Mem m = memoryOf(name);
  m.m_sections = std::move(sections);
  return m;
}

TEST(InfoSectionRelocation, WithoutInfoSectionsTheMemoryPassStartsFromTheGivenState) {
  InfoFixture fixture;
  const RelocatedLink<NoReloc> link =
      relocateLink(fixture.inputs(), MergedInfoSections<NoReloc>{},
                   {placedWith("ROM", {infoSection(".text", ELFSectionType::SHT_PROGBITS, 1)})},
                   PlacementState{{"seed"}, {}});
  EXPECT_THAT(link.infoSections, IsEmpty());
  EXPECT_THAT(link.state.ps_warnings, ElementsAre("seed", "ROM/.text@0+1"));
}

TEST(InfoSectionRelocation, InfoSectionsAreRelocatedBeforeTheMemories) {
  InfoFixture fixture;
  const MergedInfoSections<NoReloc> merged{
      {infoSection(".debug_info", ELFSectionType::SHT_VENDOR_INFO, 1),
       infoSection(".vornale_config", ELFSectionType::SHT_VENDOR_CONFIG_INFO, 2)},
      {placedWith("STRINGS", {})}};
  const std::vector<Mem> placed = {
      placedWith("ROM", {infoSection(".text", ELFSectionType::SHT_PROGBITS, 3)})};
  const RelocatedLink<NoReloc> link =
      relocateLink(fixture.inputs(), merged, placed, PlacementState{{"seed"}, {}});
  EXPECT_THAT(link.state.ps_warnings,
              ElementsAre("seed", "info-section-memory-container/.debug_info@0+1",
                          "info-section-memory-container/.vornale_config@0+2", "ROM/.text@0+3"));
  ASSERT_EQ(link.infoSections.size(), 2u);
  EXPECT_EQ(link.infoSections[1].s_header.sh_data, Bytes("\x00\x12", 2));
  EXPECT_EQ(link.memories.front().m_sections.front().s_header.sh_data, Bytes("\x00\x13", 2));
  // The info pass looks up the merged look-up memories and the placed ones,
  // the memory pass the placed ones only.
  EXPECT_THAT(fixture.lookups, ElementsAre(ElementsAre("STRINGS", "ROM"), ElementsAre("ROM")));
}

TEST(InfoSectionRelocation, WithoutDebugInformationOnlyConfigurationSectionsAreKept) {
  const std::vector<Section> relocated = {
      infoSection(".debug_info", ELFSectionType::SHT_VENDOR_INFO, 0),
      infoSection(".cfg", ELFSectionType::SHT_VENDOR_CONFIG_INFO, 0),
      infoSection(".debug_line", ELFSectionType::SHT_PROGBITS, 0),
      infoSection(".cfg2", ELFSectionType::SHT_VENDOR_CONFIG_INFO, 0)};
  const auto names = [](const std::vector<LinkSectionHeader>& headers) {
    std::vector<Bytes> out;
    for (const LinkSectionHeader& header : headers)
      out.push_back(header.sh_name);
    return out;
  };
  EXPECT_THAT(names(infoSectionHeaders(keptInfoSections(false, relocated))),
              ElementsAre(".cfg", ".cfg2"));
  EXPECT_THAT(names(infoSectionHeaders(keptInfoSections(true, relocated))),
              ElementsAre(".debug_info", ".cfg", ".debug_line", ".cfg2"));
}

} // namespace
} // namespace info_section_relocation_test
} // namespace vornale::translator::linker
