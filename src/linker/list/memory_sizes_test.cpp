/*
 * Checks the memory sizes block from the bottom up: the order of the classes, the size map, the
 * three totals and the printed text. Sections are built with explicit sizes, so that a total can
 * be added up by hand. The map keeps totals of 0 while the printed block leaves their lines out,
 * and the two are tested separately.
 */
#include "linker/list/memory_sizes.hpp"

#include "linker/placement/placement_test_records.hpp"
#include "linker/shake/test_objects.hpp"
#include "translator/list/header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace memory_sizes_test {
namespace {

using namespace testing;
using common::SectionType;
using common::options::Qualifier;

TEST(SectionClass, OrdersByTypeThenNoQualifierThenQualifiersInDeclarationOrder) {
  const std::vector<SectionClass> ascending{
      {SectionType::TEXT, std::nullopt},           {SectionType::TEXT, Qualifier::Const},
      {SectionType::TEXT, Qualifier::MacFunction}, {SectionType::BSS, std::nullopt},
      {SectionType::DATA, Qualifier::Near},        {SectionType::DATA, Qualifier::MacFunction},
      {SectionType::RODATA, std::nullopt},         {SectionType::NOINIT, std::nullopt}};
  // Neighbours compared in both directions are enough, since the order is transitive. Writing i +
  // 1 < size() avoids the unsigned wrap that size() - 1 would have on an empty list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_EQ(compareSectionClass(ascending[i], ascending[i + 1]), std::strong_ordering::less) << i;
    EXPECT_EQ(compareSectionClass(ascending[i + 1], ascending[i]), std::strong_ordering::greater);
    EXPECT_EQ(compareSectionClass(ascending[i], ascending[i]), std::strong_ordering::equal);
  }
}

TEST(SectionSizeMap, KeepsTheLastSizeOfAClass) {
  // DATA is given as 4 and then as 6 with another class between them, and 6 remains.
  EXPECT_EQ(sectionSizeMap({{{SectionType::DATA, std::nullopt}, 4},
                            {{SectionType::TEXT, std::nullopt}, 2},
                            {{SectionType::DATA, std::nullopt}, 6}}),
            (SectionSizeMap{{{SectionType::TEXT, std::nullopt}, 2},
                            {{SectionType::DATA, std::nullopt}, 6}}));
  EXPECT_TRUE(sectionSizeMap({}).empty());
}

// Takes the section by value, so the attribute goes on a copy. In these tests it is what moves a
// bss fragment from the DATA total to the NOINIT total.
Section noInit(Section s) {
  s.s_attributes.push_back(assembler::FragmentAttribute::NoInit);
  return s;
}

TEST(LinkSizeMap, CountsContentsZeroedAndUninitialisedDataAndNothingElse) {
  // The sizes all differ, so a fragment counted under the wrong class changes the numbers: TEXT is
  // 0x60 + 0x04 = 0x64, DATA is 0x20, NOINIT is 0x08, and the 0x100 of .ro must appear nowhere.
  const std::vector<Section> sections{placedAt(fragment(".text", 1, 1), 0, 0x60),
                                      // Writable contents count as executable contents too.
                                      placedAt(dataFragment(".data", 1, 2), 0, 0x04),
                                      placedAt(bssFragment(".bss", 1, 3), 0, 0x20),
                                      placedAt(noInit(bssFragment(".noinit", 1, 4)), 0, 0x08),
                                      // Read-only and zero-filled: in no total.
                                      placedAt(fragment(".ro", 1, 5, ELFSectionType::SHT_NOBITS,
                                                        {SectionAttributeFlags::SHF_ALLOC}),
                                               0, 0x100)};
  const SectionSizeMap sizes = linkSizeMap(sections);
  EXPECT_EQ(sizes, (SectionSizeMap{{{SectionType::TEXT, std::nullopt}, 0x64},
                                   {{SectionType::DATA, std::nullopt}, 0x20},
                                   {{SectionType::NOINIT, std::nullopt}, 0x08}}));
  // Without fragments all three are there, each 0.
  EXPECT_EQ(linkSizeMap(std::vector<Section>{}),
            (SectionSizeMap{{{SectionType::TEXT, std::nullopt}, 0},
                            {{SectionType::DATA, std::nullopt}, 0},
                            {{SectionType::NOINIT, std::nullopt}, 0}}));
}

std::string title() { return list::textHeader(list::SizeHeader{}).bytes(); }

TEST(MemorySizesBlock, SummarisesThePlacedFragmentsInTheTargetsUnit) {
  // The second fragment starts right behind the first, at 0x4000 + 60 = 0x403C. The sizes add up
  // across fragments, 60 + 40 = 100, and print as words without conversion.
  const std::vector<Mem> memories{placedMemory("rom", {0x4000, 0x4FFF},
                                               {placedAt(fragment(".text", 1, 1), 0x4000, 60),
                                                placedAt(fragment(".text", 2, 1), 0x403C, 40)})};
  // DATA and NOINIT are 0 here, and the text has no line for either.
  EXPECT_EQ(memorySizesBlock(nutConfig(), placedPairs(memories)).bytes(),
            title() + "Executable  (Text): 100 words\n");
  std::vector<Mem> withData = memories;
  // A fragment in a second memory adds to the same totals. Its label is padded to the 18 columns
  // of the executable label, and the 3 is right-aligned under the 100.
  withData.push_back(placedMemory("ram", {0, 0xFF}, {placedAt(bssFragment(".bss", 1, 2), 0, 3)}));
  EXPECT_EQ(memorySizesBlock(nutConfig(), placedPairs(withData)).bytes(),
            title() + "Executable  (Text): 100 words\n" + "Data       " + std::string(7, ' ') +
                ":   3 words\n");
}

TEST(MemorySizesBlock, WithoutFragmentsOnlyTheTitleIsLeft) {
  // The map still holds three totals, but each is 0 and so prints nothing.
  EXPECT_EQ(memorySizesBlock(nutConfig(), placedPairs(std::vector<Mem>{})).bytes(), title());
}

} // namespace
} // namespace memory_sizes_test
} // namespace vornale::translator::linker
