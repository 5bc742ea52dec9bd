/*
 * Checks how placed memories are sorted by start and how neighbours are folded into one. The
 * helpers build small memories with one section each and print a result as text, so a case shows
 * at once which ranges were joined and whose sections ended up together. mergeAdjacentMemories
 * looks only at direct neighbours, so the lists are written in address order or passed through
 * sortByRangeStart first.
 */
#include "linker/relocation/adjacent_memories.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace adjacent_memories_test {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// A memory of the range holding one section of the type.
Mem placed(const std::string& name, AddressRange range,
           ELFSectionType type = ELFSectionType::SHT_PROGBITS) {
  Mem m = memoryOf(name);
  m.m_range = range;
  // Both ranges start out equal; a test that needs a declared range larger than the placed one
  // changes this field afterwards.
  m.m_originalRange = range;
  m.m_sections = {section(Bytes(name) + ".s", type)};
  return m;
}

Mem childOf(const std::string& parent, const std::string& name, AddressRange range) {
  Mem m = placed(name, range);
  m.m_placementParent = key(parent);
  return m;
}

// Each memory of the result as "NAME start-end [sections]".
std::vector<std::string> layout(const std::vector<Mem>& memories) {
  std::vector<std::string> lines;
  for (const Mem& m : memories) {
    std::string line =
        fmt::format("{} {:x}-{:x}", memoryName(m), m.m_range->first, m.m_range->second);
    for (const Section& s : m.m_sections)
      line += " " + sectionName(s);
    lines.push_back(line);
  }
  return lines;
}

TEST(MergeAdjacentMemories, FoldsRunsOfNeighboursThatMayBeFolded) {
  Mem checksummed = placed("C", {0x1000, 0x1FFF});
  // A default checksum definition is enough, since its presence alone prevents folding.
  checksummed.m_checksum = ChecksumDef{};
  Mem filledOne = placed("F1", {0x0000, 0x0FFF});
  filledOne.m_filler = 0;
  // Starts right after F1 ends, so the fill is the only thing that keeps the two apart.
  Mem filledTwo = placed("F2", {0x1000, 0x1FFF});
  filledTwo.m_filler = 0xFF;
  Mem scatter = placed("S", {0x1000, 0x1FFF});
  scatter.m_scatterTo = "A";
  // A copy of F2 keeps its name and section, which is why the case with equal fills expects F2.s.
  Mem filledSame = filledTwo;
  filledSame.m_filler = 0;
  Mem noSections = placed("E", {0x1000, 0x1FFF});
  noSections.m_sections.clear();
  struct Case {
    const char* name;
    std::vector<Mem> memories;
    std::vector<std::string> expected;
  };
  // Folding compares with the memory built so far: A and B give 0-1fff, which C at 0x2000 then
  // touches. Touching does not count when the first memory is a child, so G of P stays apart from
  // B. G and H fold because both belong to P, although their ranges are the same.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one", {placed("A", {0, 0xFFF})}, {"A 0-fff A.s"}},
      {"touching", {placed("A", {0, 0xFFF}), placed("B", {0x1000, 0x1FFF})}, {"A 0-1fff A.s B.s"}},
      {"a gap",
       {placed("A", {0, 0xFFF}), placed("B", {0x1001, 0x1FFF})},
       {"A 0-fff A.s", "B 1001-1fff B.s"}},
      {"a gap within one memory",
       {placed("A", {0, 0xFFF}), childOf("A", "G", {0x1001, 0x1FFF})},
       {"A 0-1fff A.s G.s"}},
      {"three touching",
       {placed("A", {0, 0xFFF}), placed("B", {0x1000, 0x1FFF}), placed("C", {0x2000, 0x2FFF})},
       {"A 0-2fff A.s B.s C.s"}},
      {"zero-initialised first section",
       {placed("A", {0, 0xFFF}), placed("B", {0x1000, 0x1FFF}, ELFSectionType::SHT_NOBITS),
        placed("C", {0x2000, 0x2FFF})},
       {"A 0-fff A.s", "B 1000-1fff B.s", "C 2000-2fff C.s"}},
      {"no sections",
       {placed("A", {0, 0xFFF}), noSections, placed("C", {0x2000, 0x2FFF})},
       {"A 0-fff A.s", "E 1000-1fff", "C 2000-2fff C.s"}},
      {"a scatter target", {placed("A", {0, 0xFFF}), scatter}, {"A 0-fff A.s", "S 1000-1fff S.s"}},
      {"a checksum", {placed("A", {0, 0xFFF}), checksummed}, {"A 0-fff A.s", "C 1000-1fff C.s"}},
      {"different fills", {filledOne, filledTwo}, {"F1 0-fff F1.s", "F2 1000-1fff F2.s"}},
      {"equal fills", {filledOne, filledSame}, {"F1 0-1fff F1.s F2.s"}},
      {"a child and a touching memory of another",
       {childOf("P", "G", {0, 0xFFF}), placed("B", {0x1000, 0x1FFF})},
       {"G 0-fff G.s", "B 1000-1fff B.s"}},
      {"two children of one memory",
       {childOf("P", "G", {0, 0xFFF}), childOf("P", "H", {0, 0xFFF})},
       {"G 0-fff G.s H.s"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout(mergeAdjacentMemories(c.memories)), c.expected) << c.name;
}

TEST(MergeAdjacentMemories, AParentFoldsItsChildrenAndDropsTheirGroups) {
  // Parent and child start at the same address, so the parent comes first only because the sort is
  // stable. The order matters, as the folded memory takes its key and other fields from the first.
  Mem parent = placed("P", {0x4000, 0x4FFF});
  parent.m_originalRange = AddressRange{0x4000, 0x5FFF};
  parent.m_placementGroups = {placementOf("G", {}), placementOf("K", {})};
  parent.m_sectionNames = {entry({".p"})};
  Mem child = childOf("P", "G", {0x4000, 0x4FFF});
  child.m_sectionNames = {entry({".g"})};
  const std::vector<Mem> merged =
      mergeAdjacentMemories(sortByRangeStart(std::vector<Mem>{parent, child}));
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged.front().m_key, key("P"));
  // The child has a parent, so its own declared range is ignored and the end stays 0x5FFF instead
  // of shrinking to 0x4FFF.
  EXPECT_EQ(merged.front().m_originalRange, (AddressRange{0x4000, 0x5FFF}));
  // G is now part of the folded memory and its group goes; K was not folded in and stays.
  EXPECT_EQ(merged.front().m_placementGroups, std::vector<Placement>{placementOf("K", {})});
  EXPECT_EQ(merged.front().m_sectionNames,
            (std::vector<SectionDesc>{entry({".p"}), entry({".g"})}));
}

TEST(MergeAdjacentMemories, TouchingMemoriesJoinTheirDeclaredRanges) {
  const std::vector<Mem> merged =
      mergeAdjacentMemories<NoReloc>({placed("A", {0, 0xFFF}), placed("B", {0x1000, 0x1FFF})});
  // Neither memory is a child, so the declared ranges are joined as well, from the start of A to
  // the end of B.
  EXPECT_EQ(merged.front().m_originalRange, (AddressRange{0, 0x1FFF}));
}

TEST(MergeAdjacentMemories, SortingByStartIsUnsignedAndStable) {
  // A signed comparison would put TOP first, as its start has the highest bit set. P and G tie at
  // 0x10 and must keep their input order.
  const std::vector<Mem> sorted =
      sortByRangeStart<NoReloc>({placed("TOP", {0x8000000000000000, 0x8000000000000FFF}),
                                 placed("FIRST", {0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF}),
                                 placed("P", {0x10, 0x1F}), childOf("P", "G", {0x10, 0x1F})});
  EXPECT_THAT(layout(sorted), ElementsAre("P 10-1f P.s", "G 10-1f G.s",
                                          "FIRST 7fffffffffffffff-7fffffffffffffff FIRST.s",
                                          "TOP 8000000000000000-8000000000000fff TOP.s"));
}

} // namespace
} // namespace adjacent_memories_test
} // namespace vornale::translator::linker
