/*
 * Follows vector sections from their names to their fixed entries, or out of the groups when they
 * are suppressed. Small builders make sections, groups and memories with just the fields these
 * steps read, and a stand-alone resolver supplies the addresses. The tests cover parsing of the
 * designation, the choice of undeclared names, entry order within memories, warnings, and finally
 * the groups handed to the second stage together with those made from blocks.
 */
#include "linker/binding/vector_sections.hpp"

#include "linker/binding/placement_group_memories.hpp"
#include "object/section_operator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace vector_sections_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An empty kind for instantiating the Memory templates; the tests here use nothing from it.
struct NoReloc {};
using Mem = Memory<NoReloc>;

// Held as Bytes so that the tests can build section names with +.
const Bytes prefix(vectorSectionPrefix);

// Only the name is set, as the functions under test pick sections by name alone; the other fields
// are value-initialised.
Section section(const Bytes& name) {
  Section s{};
  s.s_header.sh_name = name;
  return s;
}

SectionGroup group(const std::vector<Bytes>& names, std::optional<Placement> placement = {}) {
  SectionGroup g{{}, std::move(placement)};
  for (const Bytes& name : names)
    g.sg_sections.push_back(section(name));
  return g;
}

// Takes a range because vectorMemories skips a memory without one; a test that wants that case
// uses Mem{} instead.
Mem memory(const std::string& name, AddressRange range, std::vector<SectionDesc> entries = {}) {
  Mem m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_range = range;
  m.m_sectionNames = std::move(entries);
  return m;
}

// Builds the same form of entry as vectorMemories does, one name with a start value, so results
// can be compared directly.
SectionDesc at(const Bytes& name, std::uint64_t address) {
  return SectionDesc{{name}, Range{StartVal{address}}};
}

// Addresses stand for themselves; the vector named "reset" is at 0x20.
std::optional<std::uint64_t> resolve(const Vector& vector) {
  // An address resolves to itself, which lets a test read the expected start straight from the
  // section name.
  if (const auto* address = std::get_if<VectorAddress>(&vector))
    return address->address;
  if (std::get<VectorName>(vector).name == "reset")
    return 0x20;
  // An unknown name yields no address, which is how a test provokes the warning for a well-formed
  // designation.
  return std::nullopt;
}

std::vector<std::string> sectionNames(const SectionGroup& g) {
  std::vector<std::string> names;
  for (const Section& s : g.sg_sections)
    names.push_back(s.s_header.sh_name);
  return names;
}

TEST(VectorOfDesignation, AddressesNamesAndTextsThatDesignateNothing) {
  // The long row has seventeen digits, so its leading 1 is pushed out of the 64-bit value. An
  // upper-case X, a missing 0 or a second 0 makes the text a vector name, since only a leading
  // "0x" selects the address form. Once that form is selected, a stray character gives nothing
  // instead of falling back to a name; the byte 0xff is rejected there too.
  const std::vector<std::pair<std::string, std::optional<Vector>>> rows{
      {"0x", VectorAddress{0}},      {"0x10", VectorAddress{0x10}},
      {"0xfF", VectorAddress{0xFF}}, {"0x1234567890abcdef1", VectorAddress{0x234567890abcdef1}},
      {"0X10", VectorName{"0X10"}},  {"0x1g", std::nullopt},
      {"0x 1", std::nullopt},        {"", VectorName{""}},
      {"0", VectorName{"0"}},        {"00x1", VectorName{"00x1"}},
      {"x10", VectorName{"x10"}},    {"reset", VectorName{"reset"}},
      {"0x1\xff", std::nullopt},
  };
  for (const auto& [designation, vector] : rows)
    EXPECT_EQ(vectorOfDesignation(designation), vector) << designation;
}

TEST(VectorSections, OnlyUndeclaredNamesWithThePrefixAreVectorSections) {
  const std::set<Bytes> declared{prefix + "0x10"};
  EXPECT_TRUE(isUndeclaredVectorSection(prefix + "0x20", declared));
  // Nothing has to follow the prefix for the name to match.
  EXPECT_TRUE(isUndeclaredVectorSection(prefix, declared));
  EXPECT_FALSE(isUndeclaredVectorSection(prefix + "0x10", declared));
  // The prefix starts with two dollar signs, so a name with just one is an ordinary section.
  EXPECT_FALSE(isUndeclaredVectorSection("$interruptVector_0x20", declared));
  EXPECT_FALSE(isUndeclaredVectorSection(".text", declared));
}

TEST(DeclaredSectionNames, OwnEntriesCountAndAGroupCountsThroughItsMemory) {
  Mem rom = memory("ROM", {0, 0xFF}, {SectionDesc{{"Code", "RPN"}, std::nullopt}});
  // The name "Grouped" sits only inside a placement group, so it is absent from the first result
  // below.
  rom.m_placementGroups = {
      Placement{MemoryId{"g", std::nullopt}, {}, {SectionDesc{{"Grouped"}, {}}}}};
  const std::vector<Mem> bound{rom, memory("RAM", {0x100, 0x1FF}, {at("Data", 0x100)})};
  EXPECT_THAT(declaredSectionNames(bound), ElementsAre("Code", "Data", "RPN"));
  // placementGroupChildren turns the group into a memory whose own entries are the group's, and so
  // its name counts as declared. The names come out sorted because they are held in a std::set.
  EXPECT_THAT(declaredSectionNames(placementMemories(placementGroupChildren(bound), bound)),
              ElementsAre("Code", "Data", "Grouped", "RPN"));
}

TEST(PlacementMemories, GroupMemoriesComeFirst) {
  const auto memories =
      placementMemories(std::vector<Mem>{memory("child", {0, 1})},
                        std::vector<Mem>{memory("A", {0, 1}), memory("B", {2, 3})});
  // One group memory and two bound ones; positions 0 and 2 show that the bound memories follow in
  // their own order.
  ASSERT_EQ(memories.size(), 3u);
  EXPECT_EQ(memoryName(memories[0]), "child");
  EXPECT_EQ(memoryName(memories[2]), "B");
}

TEST(VectorMemories, EachVectorSectionIsFixedAtItsAddressInTheMemoriesThatHoldIt) {
  // The ranges overlap on purpose: "wide" covers both "low" and "high", so an address in either
  // has to appear in two memories. The last memory has no range.
  const std::vector<Mem> memories{memory("low", {0, 0xFF}, {at("Code", 0)}),
                                  memory("high", {0x100, 0x1FF}), memory("wide", {0, 0x1FF}),
                                  Mem{}};
  // "Code" lacks the prefix and produces no vector entry. Address 0x200 lies one past the end of
  // the highest range, so its section resolves but fits no memory.
  const std::vector<SectionGroup> groups{group({"Code", prefix + "0x10"}),
                                         group({prefix + "reset", prefix + "0x100"}),
                                         group({prefix + "0x200"})};
  const auto [placed, state] =
      vectorMemories(resolve, {"Code"}, groups, memories, false, emptyPlacementState);
  ASSERT_EQ(placed.size(), 4u);
  // The vector entries keep group and section order and stand before the memory's existing entry.
  EXPECT_THAT(placed[0].m_sectionNames,
              ElementsAre(at(prefix + "0x10", 0x10), at(prefix + "reset", 0x20), at("Code", 0)));
  EXPECT_THAT(placed[1].m_sectionNames, ElementsAre(at(prefix + "0x100", 0x100)));
  EXPECT_THAT(placed[2].m_sectionNames,
              ElementsAre(at(prefix + "0x10", 0x10), at(prefix + "reset", 0x20),
                          at(prefix + "0x100", 0x100)));
  // Without a range there is nothing to test an address against, so this memory is skipped.
  EXPECT_THAT(placed[3].m_sectionNames, IsEmpty());
  // The section at 0x200 leaves no warning: only a missing address is reported, not an address
  // outside the memories.
  EXPECT_EQ(state, emptyPlacementState);
}

TEST(VectorMemories, DeclaredVectorSectionsAreLeftToTheDescription) {
  const Bytes declared = prefix + "0x10";
  const std::vector<Mem> memories{memory("ROM", {0, 0xFF}, {SectionDesc{{declared}, {}}})};
  const auto [placed, state] = vectorMemories(resolve, {declared}, {group({declared})}, memories,
                                              false, emptyPlacementState);
  // The entry keeps its missing start instead of being pinned at 0x10, and no second entry is
  // added.
  EXPECT_THAT(placed[0].m_sectionNames, ElementsAre(SectionDesc{{declared}, {}}));
}

TEST(VectorMemories, TheSameVectorSectionInTwoGroupsAddsTwoEntries) {
  const Bytes name = prefix + "0x8";
  const auto [placed, state] =
      vectorMemories(resolve, {}, {group({name}), group({name})},
                     std::vector<Mem>{memory("ROM", {0, 0xFF})}, false, emptyPlacementState);
  // Unlike withLeadingEntry, vectorMemories does not remove equal entries, so each occurrence of
  // the section adds one.
  EXPECT_THAT(placed[0].m_sectionNames, ElementsAre(at(name, 8), at(name, 8)));
}

TEST(VectorMemories, SectionsWithoutAnAddressAreIgnoredWithAWarning) {
  // "0x1g" designates nothing, while "unknown" is a proper vector name that the resolver cannot
  // place; both routes lead to the same text.
  const std::vector<SectionGroup> groups{group({prefix + "0x1g", prefix + "unknown"}),
                                         group({prefix + "bad\n"})};
  // A state that already holds a warning shows that new ones are appended and earlier ones kept.
  const PlacementState before{{"earlier"}, {}};
  const auto [placed, state] = vectorMemories(
      resolve, {}, groups, std::vector<Mem>{memory("ROM", {0, 0xFF})}, false, before);
  EXPECT_THAT(placed[0].m_sectionNames, IsEmpty());
  // Warnings follow group and section order, and the newline in the last name is printed as an
  // escape.
  EXPECT_THAT(state.ps_warnings,
              ElementsAre("earlier", "interrupt vector section '$$interruptVector_0x1g' ignored",
                          "interrupt vector section '$$interruptVector_unknown' ignored",
                          "interrupt vector section '$$interruptVector_bad\\x0a' ignored"));
  EXPECT_THAT(state.ps_errors, IsEmpty());
}

TEST(VectorMemories, NoVectorSectionsLeavesTheMemoriesAlone) {
  const std::vector<Mem> memories{memory("ROM", {0, 0xFF}, {at("Code", 0)})};
  // With suppression on, the call returns before it looks at the sections, so even the malformed
  // "0x1g" gives no warning.
  const auto [placed, state] =
      vectorMemories(resolve, {}, {group({prefix + "0x10", prefix + "0x1g"})}, memories, true,
                     emptyPlacementState);
  EXPECT_THAT(placed[0].m_sectionNames, ElementsAre(at("Code", 0)));
  EXPECT_EQ(state, emptyPlacementState);
}

TEST(PlacementSectionGroups, NoVectorSectionsDropsTheUndeclaredVectorSections) {
  const Placement pg{MemoryId{"g", std::nullopt}, {}, {}};
  const Bytes declared = prefix + "0x10";
  // The first group consists only of undeclared vector sections and vanishes; the second loses its
  // middle section; the third is kept because its name is declared.
  const std::vector<SectionGroup> groups{group({prefix + "0x20", prefix + "0x1g"}),
                                         group({"Code", prefix + "0x30", "More"}, pg),
                                         group({declared})};
  const std::vector<SectionGroup> blocks{group({prefix + "0x40"})};

  const auto filtered = placementSectionGroups(groups, {declared}, true, blocks);
  ASSERT_EQ(filtered.size(), 3u);
  EXPECT_THAT(sectionNames(filtered[0]), ElementsAre("Code", "More"));
  // Filtering rebuilds the group, so its placement group has to be carried over.
  EXPECT_EQ(filtered[0].sg_placementGroup, pg);
  EXPECT_THAT(sectionNames(filtered[1]), ElementsAre(declared));
  // The block's group comes last and stays, although its name looks like an undeclared vector
  // section.
  EXPECT_THAT(sectionNames(filtered[2]), ElementsAre(prefix + "0x40"));

  const auto unfiltered = placementSectionGroups(groups, {declared}, false, blocks);
  // Three groups plus one block group: without suppression they pass through unfiltered.
  ASSERT_EQ(unfiltered.size(), 4u);
  EXPECT_THAT(sectionNames(unfiltered[0]), ElementsAre(prefix + "0x20", prefix + "0x1g"));
}

TEST(BlockSectionGroups, BlocksPairWithTheirIndexesAndAnAbsentSectionKeepsItsIndex) {
  const std::vector<Block> blocks{{"stack", 0x10, Alignment{1}},
                                  {"empty", 0, Alignment{1}},
                                  {"heap", 0x20, Alignment{1}},
                                  {"spare", 0x30, Alignment{1}}};
  // One index fewer than there are blocks, so pairing stops before "spare".
  const std::vector<file::elf::SectionIndex> indexes{file::elf::SectionIndexNumber{1},
                                                     file::elf::SectionIndexNumber{2},
                                                     file::elf::SectionIndexNumber{3}};
  // Records each call, including the one that returns no group, since the groups alone would not
  // show which index a block was given.
  std::vector<std::string> made;
  const auto make = [&](const file::elf::SectionIndex& index, const std::string& name,
                        std::uint64_t size, Alignment) -> std::optional<SectionGroup> {
    made.push_back(name + "@" + std::to_string(file::elf::unSectionIndex(index)));
    if (size == 0)
      return std::nullopt;
    return group({name});
  };
  const auto groups = blockSectionGroups(blocks, indexes, make);
  // "empty" yields no group but still uses index 2, so "heap" gets 3 and not 2.
  EXPECT_THAT(made, ElementsAre("stack@1", "empty@2", "heap@3"));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_THAT(sectionNames(groups[1]), ElementsAre("heap"));
}

} // namespace
} // namespace vector_sections_test
} // namespace vornale::translator::linker
