/*
 * Checks the grouping of sections by name and the errors given for names with fragments of
 * different kinds. Most tests go through typeErrors, which builds the table from the groups, runs
 * the check on an empty state and hands back the errors. The expected messages are spelled out in
 * full where wording, order or escaping matters.
 */
#include "linker/placement/section_type_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace section_type_check_test {
namespace {

using file::elf::ELFSectionType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Flag = file::elf::SectionAttributeFlags;

constexpr auto progbits = ELFSectionType::SHT_PROGBITS;
constexpr auto nobits = ELFSectionType::SHT_NOBITS;
constexpr auto W = Flag::SHF_WRITE;
constexpr auto A = Flag::SHF_ALLOC;
constexpr auto X = Flag::SHF_EXECINSTR;

// Flags stay in the order and number given, which the tests on order and repetition depend on; the
// fields not set here are zero or empty.
Section section(const Bytes& name, const std::string& path, ELFSectionType type,
                std::vector<Flag> flags) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_header.sh_type = type;
  s.s_header.sh_flags = std::move(flags);
  s.s_filepath = path;
  return s;
}

SectionGroup group(std::vector<Section> sections) { return SectionGroup{std::move(sections), {}}; }

// Drops the warnings; the test that looks at them calls sectionTypeCheck itself.
std::vector<std::string> typeErrors(const std::vector<SectionGroup>& groups, bool hosted) {
  return sectionTypeCheck(sectionsByGroupName(groups), hosted, emptyPlacementState).ps_errors;
}

// The first group goes whole under a, its section b included. So a holds a of 1.o, b of 1.o and a
// of 3.o, which puts 3.o at index 2, while b holds just the section from 2.o.
TEST(SectionsByGroupName, GroupsGoUnderTheNameOfTheirFirstSection) {
  const auto table = sectionsByGroupName(
      {group({section("a", "1.o", progbits, {}), section("b", "1.o", progbits, {})}),
       group({section("b", "2.o", progbits, {})}), group({section("a", "3.o", progbits, {})})});
  ASSERT_EQ(table.size(), 2u);
  ASSERT_EQ(table.at("a").size(), 3u);
  EXPECT_EQ(table.at("a")[2].s_filepath, "3.o");
  ASSERT_EQ(table.at("b").size(), 1u);
  EXPECT_EQ(table.at("b")[0].s_filepath, "2.o");
}

TEST(SectionTypeCheck, FragmentsOfOneKindGiveNoMessage) {
  struct Row {
    std::string what;
    std::vector<Flag> a;
    std::vector<Flag> b;
  };
  // Each pair differs in the flag list but gives the same compared set: {W}, {W, X} and {W}.
  const std::vector<Row> rows{
      {"alloc flag only", {W, A}, {W}},
      {"order", {W, X}, {X, W}},
      {"repetition", {W, W, A}, {A, W}},
  };
  for (const Row& row : rows)
    EXPECT_THAT(typeErrors({group({section("d", "a.o", progbits, row.a)}),
                            group({section("d", "b.o", progbits, row.b)})},
                           false),
                IsEmpty())
        << row.what;
}

// Both sections carry SHF_ALLOC, yet the message leaves it out, as it plays no part in the
// comparison.
TEST(SectionTypeCheck, DataAgainstBssNamesTheSectionAndBothKinds) {
  EXPECT_THAT(typeErrors({group({section("data", "a.o", progbits, {W, A})}),
                          group({section("data", "b.o", nobits, {A, W})})},
                         false),
              ElementsAre("inconsistent section type used for section 'data' found in a.o (with "
                          "(SHT_PROGBITS,[SHF_WRITE])) and b.o (with (SHT_NOBITS,[SHF_WRITE]))"));
}

// The same two groups pass in a hosted link and fail otherwise, since W and X differ but the type
// does not. The last case differs in type, which is an error in a hosted link as well, and its
// message still prints the flags.
TEST(SectionTypeCheck, AHostedLinkComparesTheTypeOnly) {
  const std::vector<SectionGroup> groups{group({section("t", "a.o", progbits, {W, A})}),
                                         group({section("t", "b.o", progbits, {X, A})})};
  EXPECT_THAT(typeErrors(groups, true), IsEmpty());
  EXPECT_THAT(
      typeErrors(groups, false),
      ElementsAre("inconsistent section type used for section 't' found in a.o (with "
                  "(SHT_PROGBITS,[SHF_WRITE])) and b.o (with (SHT_PROGBITS,[SHF_EXECINSTR]))"));
  EXPECT_THAT(typeErrors({group({section("t", "a.o", progbits, {W})}),
                          group({section("t", "b.o", nobits, {W})})},
                         true),
              ElementsAre("inconsistent section type used for section 't' found in a.o (with "
                          "(SHT_PROGBITS,[SHF_WRITE])) and b.o (with (SHT_NOBITS,[SHF_WRITE]))"));
}

// Without the allocation flag, d.o is of the same kind as b.o and e.o of the same kind as a.o.
// Five fragments thus give three kinds, described by a.o, b.o and c.o.
TEST(SectionTypeCheck, EachKindIsListedOnceByItsFirstFragment) {
  EXPECT_THAT(typeErrors({group({section("k", "a.o", progbits, {A})}),
                          group({section("k", "b.o", nobits, {W})}),
                          group({section("k", "c.o", progbits, {X})}),
                          group({section("k", "d.o", nobits, {W, A})}),
                          group({section("k", "e.o", progbits, {})})},
                         false),
              ElementsAre("inconsistent section type used for section 'k' found in a.o (with "
                          "(SHT_PROGBITS,[])), b.o (with (SHT_NOBITS,[SHF_WRITE])) and c.o "
                          "(with (SHT_PROGBITS,[SHF_EXECINSTR]))"));
}

// Section b is checked under a, the name of its group's first section, so the message names both.
// The second a of x.o adds neither a name nor a kind.
TEST(SectionTypeCheck, TheNamesOfAllFragmentsUnderTheGroupNameAreShownOnce) {
  EXPECT_THAT(
      typeErrors({group({section("a", "x.o", progbits, {X}), section("b", "x.o", progbits, {X}),
                         section("a", "x.o", progbits, {X})}),
                  group({section("a", "y.o", nobits, {W})})},
                 false),
      ElementsAre("inconsistent section type used for sections 'a' and 'b' found in x.o "
                  "(with (SHT_PROGBITS,[SHF_EXECINSTR])) and y.o (with (SHT_NOBITS,[SHF_WRITE]))"));
}

// The groups of b come first, but the table is walked in name order and 'B' (0x42) sorts before
// 'b' (0x62). The earlier error stays in front and the warning is left as it was.
TEST(SectionTypeCheck, MessagesComeInByteOrderOfTheNamesAfterEarlierErrors) {
  const std::vector<SectionGroup> groups{
      group({section("b", "1.o", progbits, {})}), group({section("b", "2.o", nobits, {})}),
      group({section("B", "1.o", progbits, {})}), group({section("B", "2.o", nobits, {})})};
  const PlacementState state =
      sectionTypeCheck(sectionsByGroupName(groups), false, PlacementState{{"w"}, {"earlier"}});
  ASSERT_EQ(state.ps_errors.size(), 3u);
  EXPECT_EQ(state.ps_errors[0], "earlier");
  EXPECT_TRUE(state.ps_errors[1].starts_with("inconsistent section type used for section 'B'"));
  EXPECT_TRUE(state.ps_errors[2].starts_with("inconsistent section type used for section 'b'"));
  EXPECT_THAT(state.ps_warnings, ElementsAre("w"));
}

// A control byte must come out as a visible escape in names and paths alike. The hexadecimal
// escape in the path literal ends at the dot, which is no hexadecimal digit.
TEST(SectionTypeCheck, NamesAndPathsFromObjectsAreEscaped) {
  EXPECT_THAT(typeErrors({group({section("d\n", "a\x1b.o", progbits, {})}),
                          group({section("d\n", "b.o", nobits, {})})},
                         false),
              ElementsAre("inconsistent section type used for section 'd\\x0a' found in a\\x1b.o "
                          "(with (SHT_PROGBITS,[])) and b.o (with (SHT_NOBITS,[]))"));
}

} // namespace
} // namespace section_type_check_test
} // namespace vornale::translator::linker
