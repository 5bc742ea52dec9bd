/*
 * Checks the size sums, the first and last address of a fragment and the order of the object table
 * on hand-built records. The sums run over plain section lists, over placed pairs that refer into
 * a memory, and over pairs that own their section, since the templates accept each of these.
 */
#include "linker/list/list_file_data.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace list_file_data_test {
namespace {

using namespace testing;
using assembler::FragmentAttribute;
using file::elf::TUIndex;

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

Section withSize(Section s, std::uint64_t size, std::uint64_t location = 0) {
  s.s_size = size;
  s.s_location = location;
  return s;
}

Section noInit(Section s) {
  s.s_attributes = {FragmentAttribute::Root, FragmentAttribute::NoInit};
  return s;
}

// Each size has its one nonzero hex digit in a place of its own, so a sum shows which sections
// entered it. The program sum is the start plus 0x2, 0x30 and 0x700000: the NoInit attribute does
// not take rom out. The 0x400 of the read-only zeros section appears in none of the three.
TEST(ListFileData, EachKindSumCountsItsOwnSections) {
  const std::vector<Section> sections{
      withSize(fragment("code", 1, 1), 0x2),
      withSize(dataFragment("data", 1, 2), 0x30),
      withSize(
          fragment("zeros", 1, 3, ELFSectionType::SHT_NOBITS, {SectionAttributeFlags::SHF_ALLOC}),
          0x400),
      withSize(bssFragment("bss", 1, 4), 0x5000),
      withSize(noInit(bssFragment("keep", 1, 5)), 0x60000),
      withSize(noInit(fragment("rom", 1, 6)), 0x700000),
  };
  const struct {
    const char* name;
    std::uint64_t (*sum)(const std::vector<Section>&, std::uint64_t);
    std::uint64_t expected;
  } cases[] = {
      {"program", progbitsSize<std::vector<Section>>, 0x100700032},
      {"zero-initialised", zeroInitDataSize<std::vector<Section>>, 0x100005000},
      {"uninitialised", noInitDataSize<std::vector<Section>>, 0x100060000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The start lies above 32 bits, so a sum held in a narrower type would lose it.
    EXPECT_EQ(c.sum(sections, 0x100000000), c.expected);
    EXPECT_EQ(c.sum({}, 7), 7u);
  }
}

TEST(ListFileData, SizesWrapAround) {
  const std::vector<Section> sections{withSize(fragment("a", 1, 1), top),
                                      withSize(fragment("b", 1, 2), 3)};
  // The largest value plus 3 wraps to 2; with the start of 1 below, the same sections give 3.
  EXPECT_EQ(progbitsSize(sections, 0), 2u);
  const Mem rom = [&] {
    Mem m = memoryOf("ROM");
    m.m_sections = sections;
    return m;
  }();
  const std::vector<Mem> memories{rom};
  EXPECT_EQ(fragmentsSize(placedPairs(memories), 1), 3u);
}

TEST(ListFileData, GroupSizesAddTheFirstSectionToTheRest) {
  Mem rom = memoryOf("ROM");
  rom.m_sections = {withSize(fragment("a", 1, 1), 4), withSize(fragment("b", 1, 2), 8)};
  // The pairs refer to the memories and sections in this vector, as the address checks below show,
  // so it has to outlive them.
  const std::vector<Mem> memories{rom};
  const auto pairs = placedPairs(memories);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(&pairs[1].first.get(), &memories[0]);
  EXPECT_EQ(&pairs[1].second.get(), &memories[0].m_sections[1]);
  EXPECT_EQ(fragmentsSize(pairs, 0), 12u);
  const std::vector<std::pair<MemoryId, Section>> rest{{key("ROM"), rom.m_sections[1]}};
  EXPECT_EQ(groupFragmentsSize(16, rom.m_sections[0], rest), 28u);
  // The key type is int here because the sums read only the section of a pair; an empty rest
  // leaves 16 + 4.
  EXPECT_EQ(groupFragmentsSize(16, rom.m_sections[0], std::vector<std::pair<int, Section>>{}), 20u);
}

TEST(ListFileData, AFragmentEndsOneBelowItsStartPlusSize) {
  const struct {
    // An empty fragment at 0 ends at 0 - 1, which wraps to the top. At the top with size 1 the sum
    // wraps to 0 and the subtraction brings it back.
    std::uint64_t location, size, end;
  } cases[] = {{0x10, 4, 0x13}, {0x10, 0, 0xF}, {0, 0, top}, {top, 1, top}};
  for (const auto& c : cases) {
    const std::pair<MemoryId, Section> pair{key("ROM"),
                                            withSize(fragment("a", 1, 1), c.size, c.location)};
    EXPECT_EQ(fragmentStart(pair), c.location);
    EXPECT_EQ(fragmentEnd(pair), c.end);
  }
}

TEST(ListFileData, TheObjectTableSortsByIndexAndKeepsEqualIndicesInOrder) {
  const auto unit = [](const std::string& path, std::int64_t index) {
    return XRefObject{path, std::nullopt, TUIndex{index}, std::nullopt};
  };
  // The objects c.o and d.o share index 2 and keep their given order, while -1 sorts before 0.
  const std::vector<XRefObject> ordered =
      objectTableOrder({unit("c.o", 2), unit("m.o", -1), unit("d.o", 2), unit("a.o", 0)});
  EXPECT_EQ(ordered, (std::vector<XRefObject>{unit("m.o", -1), unit("a.o", 0), unit("c.o", 2),
                                              unit("d.o", 2)}));
  EXPECT_EQ(compareUnitKey(objectUnitKey(unit("x.o", 3)), objectUnitKey(unit("y.o", 3))),
            std::strong_ordering::equal);
  EXPECT_EQ(compareUnitKey(objectUnitKey(unit("x.o", -3)), objectUnitKey(unit("y.o", 1))),
            std::strong_ordering::less);
}

} // namespace
} // namespace list_file_data_test
} // namespace vornale::translator::linker
