// The qualifiers that objects record for their section fragments.

#include "linker/intake/fragment_qualifiers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace fragment_qualifiers_test {
namespace {

using file::dwarf::DIE_Fragment;
using file::dwarf::DW_Tag;
using file::elf::ELFObject;
using file::elf::SectionIndex;
using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// Both parts are optional so that a test can leave either one out.
DIE_Fragment fragment(std::optional<SectionIndex> section, std::optional<Qualifier> qualifier) {
  DIE_Fragment f{};
  f._fs_section = section;
  f._fs_qualifier = qualifier;
  return f;
}

// The number sets both the object's key and its path: 4 gives "o4.o".
ELFObject object(std::int64_t number,
                 std::map<std::int64_t, file::dwarf::XDIE<std::uint64_t>> fragments) {
  ELFObject o{};
  o.eo_tuIndex = TUIndex{number};
  o.eo_filepath = "o" + std::to_string(number) + ".o";
  o.eo_vendorInfo = file::dwarf::VendorInfo{{DW_Tag::DW_TAG_fragment, std::move(fragments)}};
  return o;
}

SectionIndexPlus key(std::int64_t number, SectionIndex section) {
  return {TUIndex{number}, section};
}

// On failure the test is marked failed and an empty table returned, so the caller's checks can
// still run.
SectionQualifiers qualifiersOf(const ELFObject& o) {
  const auto table = objectFragmentQualifiers(o);
  EXPECT_TRUE(table) << table.error();
  return table.value_or(SectionQualifiers{});
}

TEST(FragmentQualifiers, EntriesWithSectionAndQualifierGiveRows) {
  const SectionIndex three = SectionIndexNumber{3};
  // Entries 12 and 13 each lack one half and give no row. Entries 11 and 14 both name section 3,
  // so Near is replaced by Far.
  const ELFObject o = object(4, {{10, fragment(SectionIndexInitializer{1}, Qualifier::Far)},
                                 {11, fragment(three, Qualifier::Near)},
                                 {12, fragment(SectionIndexNumber{5}, std::nullopt)},
                                 {13, fragment(std::nullopt, Qualifier::ZPage)},
                                 {14, fragment(three, Qualifier::Far)}});
  // The later entry for section 3 wins; plain indexes come before the
  // initializer index.
  EXPECT_THAT(qualifiersOf(o),
              ElementsAre(Pair(key(4, three), Qualifier::Far),
                          Pair(key(4, SectionIndexInitializer{1}), Qualifier::Far)));
}

// Two separate cases: no vendor information at all, then vendor information without the fragment
// tag.
TEST(FragmentQualifiers, NoVendorInformationOrNoFragmentsGiveNoRows) {
  ELFObject bare{};
  EXPECT_TRUE(qualifiersOf(bare).empty());
  bare.eo_vendorInfo = file::dwarf::VendorInfo{};
  EXPECT_TRUE(qualifiersOf(bare).empty());
}

TEST(FragmentQualifiers, AnEntryOfAnotherKindIsAnErrorNamingTheObject) {
  // The entry at offset 10 is well formed, yet the one at 20 fails the whole object and no partial
  // table is returned.
  ELFObject o = object(
      2, {{10, fragment(SectionIndexNumber{1}, Qualifier::Near)}, {20, file::dwarf::DIE_NoDIE{}}});
  // The line break in the path must appear escaped as \x0a, which keeps the message on one line.
  o.eo_filepath = "lib/\nbad.o";
  const auto own = objectFragmentQualifiers(o);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), "lib/\\x0abad.o: malformed vendor information: section fragment entry "
                         "at offset 20 is of another kind");
  // Object 1 has no fragments and passes; the error of the second object becomes the result for
  // the link.
  const auto all = objectFragmentTable({object(1, {}), o});
  ASSERT_FALSE(all);
  EXPECT_THAT(all.error(), HasSubstr("bad.o"));
}

TEST(FragmentQualifiers, TheLinkTableHoldsEveryObjectsRowsInObjectOrder) {
  const SectionIndex one = SectionIndexNumber{1};
  // The objects are given as 7, 3, 5, but rows are sorted by key, so 3 comes before 7. Object 5
  // has no fragments and adds nothing.
  const auto table =
      objectFragmentTable({object(7, {{10, fragment(one, Qualifier::Far)}}),
                           object(3, {{10, fragment(one, Qualifier::Near)}}), object(5, {})});
  ASSERT_TRUE(table) << table.error();
  EXPECT_THAT(*table,
              ElementsAre(Pair(key(3, one), Qualifier::Near), Pair(key(7, one), Qualifier::Far)));
  EXPECT_EQ(objectFragmentTable({}), SectionQualifiers{});
  // Two objects with the same number collide on one key, and Near from the first stays. This is
  // the reverse of the rule within one object, where the later entry wins.
  const auto sameNumber = objectFragmentTable({object(3, {{10, fragment(one, Qualifier::Near)}}),
                                               object(3, {{10, fragment(one, Qualifier::Far)}})});
  EXPECT_EQ(sameNumber, (SectionQualifiers{{key(3, one), Qualifier::Near}}));
}

} // namespace
} // namespace fragment_qualifiers_test
} // namespace vornale::translator::linker
