/*
 * Checks the ordering, width, lookup and grouping functions directly on their return values,
 * without rendering a table. Memories are built by two helpers, one for a memory standing on its
 * own and one for a memory placed out of another. The grouping tests are driven by a table of
 * cases over three fixed memories.
 */
#include "linker/list/summary_order.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace summary_order_test {
namespace {

using namespace testing;

Mem described(const std::string& name, AddressRange range) { return placedMemory(name, range, {}); }

// A memory placed out of `parent`, described over the parent's range and
// now over `current`.
Mem childOf(const std::string& name, const std::string& parent, AddressRange described,
            AddressRange current) {
  Mem m = placedMemory(name, current, {});
  m.m_originalRange = described;
  // The parent key is what makes memorySortKey take its child branch, with rank 1 and the current
  // start in the key.
  m.m_placementParent = key(parent);
  return m;
}

std::vector<std::string> names(const std::vector<Mem>& memories) {
  std::vector<std::string> out;
  for (const Mem& m : memories)
    out.push_back(memoryName(m));
  return out;
}

// The keys share the origin 0x4000 from "rom" to "xrom": rom is (rom, 0x4000, 0), low (rom,
// 0x4000, 1), high (rom, 0x4800, 1) and xrom (xrom, 0x4000, 0). The rank puts rom before low, and
// the current start puts low before high.
TEST(SummaryMemories, ChildrenFollowTheirParentByCurrentStart) {
  const std::vector<Mem> memories{
      childOf("high", "rom", {0x4000, 0x4FFF}, {0x4800, 0x4FFF}),
      described("ram", {0x0000, 0x03FF}),
      childOf("low", "rom", {0x4000, 0x4FFF}, {0x4000, 0x47FF}),
      described("rom", {0x4000, 0x4FFF}),
      described("xrom", {0x4000, 0x4FFF}),
      described("io", {0x8000, 0x80FF}),
  };
  // "xrom" starts where "rom" does but has a key of its own, after "rom".
  EXPECT_EQ(names(summaryMemories(memories)),
            (std::vector<std::string>{"ram", "rom", "low", "high", "xrom", "io"}));
}

// Sections take no part in the sort key, so they can mark which of two equal memories came first;
// a sort that is not stable could swap them.
TEST(SummaryMemories, EqualKeysKeepTheirOrder) {
  Mem first = described("a", {0, 0xFF});
  first.m_sections = {placedAt(fragment(".first", 1, 1), 0, 1)};
  Mem second = described("a", {0, 0xFF});
  second.m_sections = {placedAt(fragment(".second", 1, 2), 0, 1)};
  const std::vector<Mem> sorted = summaryMemories(std::vector<Mem>{first, second});
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sectionName(sorted[0].m_sections.front()), ".first");
  EXPECT_EQ(sectionName(sorted[1].m_sections.front()), ".second");
}

TEST(MemorySortKey, InstanceNumbersOrderAfterTheBareNameAndAsSignedNumbers) {
  Mem bare = described("m", {0, 0xFF});
  Mem minusOne = bare;
  minusOne.m_key.instance = ScatterIdentity{-1};
  Mem two = bare;
  two.m_key.instance = ScatterIdentity{2};
  EXPECT_TRUE(compareMemorySortKeys(memorySortKey(bare), memorySortKey(minusOne)) < 0);
  // Read as unsigned, -1 would be the largest number and come after 2.
  EXPECT_TRUE(compareMemorySortKeys(memorySortKey(minusOne), memorySortKey(two)) < 0);
  // A parent's key sorts a child; the child rank breaks a tie of starts.
  const Mem child = childOf("a", "m", {0, 0xFF}, {0, 0xFF});
  // The child's own name "a" would sort before "m"; it comes second because its group key is the
  // parent's, and with both starts 0 only the rank differs.
  EXPECT_TRUE(compareMemorySortKeys(memorySortKey(bare), memorySortKey(child)) < 0);
  EXPECT_EQ(memorySortKey(child), (MemorySortKey{0, key("m"), 0, 1}));
}

TEST(MemoryNameColumnWidth, CountsThePrefixOfChildren) {
  EXPECT_EQ(memoryNameColumnWidth(std::vector<Mem>{}, 4), 5);
  // The child's name takes 8 characters and the prefix 4, so the column is 12 + 1 = 13 wide.
  EXPECT_EQ(
      memoryNameColumnWidth(
          std::vector<Mem>{described("a", {0, 1}), childOf("eightchr", "a", {0, 1}, {0, 1})}, 4),
      13);
  // Width counts characters, not bytes: three letters give 3 + 1 = 4, though they take six bytes
  // in UTF-8.
  EXPECT_EQ(memoryNameColumnWidth(std::vector<Mem>{described("äöü", {0, 1})}, 2), 4);
}

TEST(MemoryLookup, ALaterMemoryReplacesAnEarlierOne) {
  const std::vector<Mem> memories{described("a", {0, 1}), described("a", {2, 3})};
  const MemoryLookup<NoReloc> lookup = memoryLookup(memories);
  ASSERT_EQ(lookup.size(), 1u);
  // Compares addresses: the map points at the list's own elements, so the list must outlive it and
  // must not reallocate meanwhile.
  EXPECT_EQ(lookup.at(key("a")), &memories[1]);
}

// The two expected lists run in parallel, with one entry in each for every group.
struct GroupCase {
  const char* label;
  std::vector<std::pair<int, Bytes>> fragments; // (memory, section name)
  std::vector<std::size_t> sizes;               // the groups' sizes, in order
  std::vector<std::string> firstNames;          // "memory:section" of each group
};

class SummaryGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(SummaryGroups, CutsAdjacentRunsAndSortsThemByStart) {
  // Memory 0 "M" at 0x100, memory 1 "M" instance 1 at 0x100, memory 2 "L"
  // at 0x10.
  std::vector<Mem> memories{described("M", {0x100, 0x1FF}), described("M", {0x100, 0x1FF}),
                            described("L", {0x10, 0x1F})};
  // The key now differs from memory 0's but the name does not, and runs are matched by name.
  memories[1].m_key.instance = ScatterIdentity{1};
  std::vector<PlacedPair<NoReloc>> pairs;
  std::vector<Section> sections;
  sections.reserve(GetParam().fragments.size());
  for (const auto& [memory, name] : GetParam().fragments)
    sections.push_back(fragment(name, 1, static_cast<std::uint16_t>(sections.size() + 1)));
  // Pairs are made only after the section list is complete, because they refer to its elements and
  // growth of the list could leave them dangling.
  for (std::size_t i = 0; i < sections.size(); ++i)
    pairs.emplace_back(memories[GetParam().fragments[i].first], sections[i]);

  const std::vector<SummaryGroup<NoReloc>> groups = summaryGroups(pairs);
  std::vector<std::size_t> sizes;
  std::vector<std::string> firstNames;
  for (const SummaryGroup<NoReloc>& g : groups) {
    sizes.push_back(g.size());
    // Only the first fragment is named; the sizes show how many others joined its run.
    firstNames.push_back(memoryName(g.front().first.get()) + ":" +
                         sectionName(g.front().second.get()));
  }
  EXPECT_EQ(sizes, GetParam().sizes) << GetParam().label;
  EXPECT_EQ(firstNames, GetParam().firstNames) << GetParam().label;
}

// In the last case the run in "L" starts at 0x10 and moves ahead of the two in "M", which tie at
// 0x100 and keep their order. "instances join" gives one group of two, since the instance number
// is not compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryGroups,
    ::testing::Values(GroupCase{"none", {}, {}, {}},
                      GroupCase{"text data text",
                                {{0, ".text"}, {0, ".data"}, {0, ".text"}},
                                {1, 1, 1},
                                {"M:.text", "M:.data", "M:.text"}},
                      GroupCase{
                          "one run", {{0, ".text"}, {0, ".text"}, {0, ".text"}}, {3}, {"M:.text"}},
                      GroupCase{"instances join", {{0, ".text"}, {1, ".text"}}, {2}, {"M:.text"}},
                      GroupCase{"lower start first",
                                {{0, ".text"}, {2, ".text"}, {1, ".data"}},
                                {1, 1, 1},
                                {"L:.text", "M:.text", "M:.data"}}));

// The empty check comes before front(), which is undefined on an empty vector. summaryGroups
// itself cuts no empty run, since each holds at least its first fragment.
TEST(SummaryGroupKey, AnEmptyRunStartsAtZero) {
  EXPECT_EQ(summaryGroupKey(SummaryGroup<NoReloc>{}).first, 0u);
}

TEST(ArchiveNameWidth, CountsTheNameAsPrintedAndZeroWithoutArchive) {
  XRefObject object{"a.o", std::nullopt, file::elf::TUIndex{0}, std::nullopt};
  EXPECT_EQ(archiveNameWidth(object), 0);
  object.xo_archive = "libc.a";
  EXPECT_EQ(archiveNameWidth(object), 6);
  // The line break is printed as the four characters \x0a, so the five raw characters become 8.
  object.xo_archive = "l\nb.a";
  EXPECT_EQ(archiveNameWidth(object), 8);
}

} // namespace
} // namespace summary_order_test
} // namespace vornale::translator::linker
