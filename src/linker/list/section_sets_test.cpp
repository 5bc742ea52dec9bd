/*
 * Checks the union, listing and referencing functions on small hand-built keys. Sets are compared
 * whole or through sectionSetList, so a wrong order shows as well as a wrong member.
 */
#include "linker/list/section_sets.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace section_sets_test {
namespace {

using namespace testing;
using file::elf::ObjectSymbol;
using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;

SectionIndexPlus initializerKey(std::int64_t object, std::uint16_t number) {
  return {TUIndex{object}, SectionIndexInitializer{number}};
}

// Only the name and the referring set vary; the symbol's own key (5, 1) matches the section that
// definingSection describes.
XRefSectionSymbol referenced(const std::string& name, SectionSet from) {
  return {ObjectSymbol{name, 0, 0, Public{}, std::nullopt, fragmentKey(5, 1), "e.o"},
          std::move(from)};
}

SectionReference definingSection(std::vector<XRefSectionSymbol> globals,
                                 std::vector<XRefSectionSymbol> locals = {}) {
  return {fragment(".text", 5, 1), std::nullopt, std::move(globals), std::move(locals), {}};
}

TEST(SectionSets, ListKeysByObjectSignedThenKindThenNumberUnsigned) {
  // Written in the expected order. Object -1 comes before 0; number 0xFFF1 comes after 2, which a
  // signed 16-bit reading (-15) would reverse; and within object 0 even initializer 0 follows
  // plain section 0xFFF1.
  const std::vector<SectionIndexPlus> ascending{
      fragmentKey(-1, 7),   fragmentKey(0, 2),         fragmentKey(0, 0xFFF1),
      initializerKey(0, 0), initializerKey(0, 1),      fragmentKey(1, 0),
      fragmentKey(1, 2),    initializerKey(1, 0xFFFF), fragmentKey(1'000'000, 1)};
  // Filled from the back, so the insertion order cannot pass for the sorted order.
  const SectionSet set(ascending.rbegin(), ascending.rend());
  EXPECT_EQ(sectionSetList(set), ascending);
}

TEST(SectionSets, UnionHoldsEachKeyOnce) {
  const SectionSet a{fragmentKey(2, 1), fragmentKey(0, 3)};
  // Shares (0, 3) with the first set: four keys go in and three come out.
  const SectionSet b{fragmentKey(0, 3), initializerKey(0, 1)};
  EXPECT_EQ(
      sectionSetList(unionSectionSets(a, b)),
      (std::vector<SectionIndexPlus>{fragmentKey(0, 3), initializerKey(0, 1), fragmentKey(2, 1)}));
  EXPECT_EQ(unionSectionSets(a, a), a);
  EXPECT_EQ(unionSectionSets(a, {}), a);
  EXPECT_EQ(unionSectionSets({}, b), b);
}

TEST(SectionSets, UnionOfListGoesLeftToRightFromEmpty) {
  EXPECT_TRUE(unionsSectionSets({}).empty());
  // The empty set in the middle must not drop what was gathered before it, and (3, 1) occurs in
  // two of the sets.
  EXPECT_EQ(unionsSectionSets({{fragmentKey(3, 1)}, {}, {fragmentKey(1, 1), fragmentKey(3, 1)}}),
            (SectionSet{fragmentKey(1, 1), fragmentKey(3, 1)}));
}

TEST(ReferencingSections, UnreferencedOrLocalOnlySectionsGiveNone) {
  EXPECT_TRUE(referencingSections(definingSection({})).empty());
  EXPECT_TRUE(referencingSections(definingSection({referenced("g", {})})).empty());
  // Referenced local symbols take no part.
  EXPECT_TRUE(
      referencingSections(definingSection({}, {referenced("l", {fragmentKey(1, 1)})})).empty());
}

TEST(ReferencingSections, ListEveryReferringSectionOnceInKeyOrder) {
  // The two global symbols hold five references, with (2, 3) in both, so four keys remain; (9, 9)
  // comes from a local symbol and must not appear.
  const SectionReference reference = definingSection(
      {referenced("b", {fragmentKey(2, 3), fragmentKey(0, 3)}),
       referenced("a", {fragmentKey(2, 3), fragmentKey(-4, 3), initializerKey(0, 1)})},
      {referenced("l", {fragmentKey(9, 9)})});
  EXPECT_EQ(referencingSections(reference),
            (std::vector<SectionIndexPlus>{fragmentKey(-4, 3), fragmentKey(0, 3),
                                           initializerKey(0, 1), fragmentKey(2, 3)}));
}

} // namespace
} // namespace section_sets_test
} // namespace vornale::translator::linker
