/*
 * Checks the placement messages word for word, on section groups built from a bare name by
 * sectionNamed and groupNamed. Raising functions run through internalErrorOf, which turns the
 * exception into a string, so returned and raised texts are compared alike. The relocation test
 * starts from a state that already holds a warning and an error, to show that both survive.
 */
#include "linker/core/placement_texts.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_texts_test {
namespace {

using ::testing::ElementsAre;

// The name under test goes into sh_name; the string lookup is a stub that answers empty bytes for
// every offset.
Section sectionNamed(const Bytes& name) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_filepath = "main.o";
  s.s_strfun = [](std::uint64_t) { return Bytes{}; };
  return s;
}

SectionGroup groupNamed(const Bytes& name) { return singletonSectionGroup(sectionNamed(name), {}); }

// Answers "no error" when the callable comes back normally, so a missing throw fails the text
// comparison instead of going unnoticed.
std::string internalErrorOf(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const common::MyException& e) {
    return e.what();
  }
  return "no error";
}

TEST(PlacementTexts, MisalignedPlacementWritesTheAddressInDecimal) {
  EXPECT_EQ(misalignedPlacementError(groupNamed(".text"), 0x1001),
            "section .text to be placed at 4097, cannot be placed there due to its alignment");
}

TEST(PlacementTexts, MisalignedPlacementOfAGroupWithoutSectionsIsAnInternalError) {
  EXPECT_THROW(misalignedPlacementError(SectionGroup{}, 0), common::MyException);
}

TEST(PlacementTexts, ShadowMessageJoinsGroupNamesAndWritesTheAddressInHex) {
  struct Case {
    std::vector<Bytes> names;
    std::uint64_t address;
    std::string expected;
  };
  // One, two and three names cover no joiner, "and" alone, and a comma before the final "and". The
  // addresses show that the hexadecimal has no prefix or padding: 0 stays "0" and the largest
  // value gives sixteen digits.
  const std::vector<Case> cases = {
      {{"A"},
       0x1A2B,
       "unable to place sections (A) at 1a2b due to that shadowing sections cannot be satisfied"},
      {{"A", "B"},
       0x0,
       "unable to place sections (A and B) at 0 due to that shadowing sections cannot be "
       "satisfied"},
      {{"X", "Y", "Z"},
       0xFFFFFFFFFFFFFFFF,
       "unable to place sections (X, Y and Z) at ffffffffffffffff due to that shadowing sections "
       "cannot be "
       "satisfied"},
  };
  for (const Case& c : cases) {
    std::vector<SectionGroup> groups;
    for (const Bytes& name : c.names)
      groups.push_back(groupNamed(name));
    EXPECT_EQ(unsatisfiableShadowsError(groups, c.address), c.expected);
  }
}

TEST(PlacementTexts, SectionNamesFromObjectsAreWrittenWithControlBytesEscaped) {
  // Newline and DEL become four visible characters apiece; the doubled backslashes in the expected
  // text stand for single ones.
  EXPECT_EQ(misalignedPlacementError(groupNamed("a\nb\x7f"), 2),
            "section a\\x0ab\\x7f to be placed at 2, cannot be placed there due to its alignment");
  EXPECT_EQ(unsatisfiableShadowsError({groupNamed("\x1b[2J")}, 16),
            "unable to place sections (\\x1b[2J) at 10 due to that shadowing sections cannot be "
            "satisfied");
}

TEST(PlacementTexts, EscapeObjectNameTouchesOnlyControlBytesAndDelete) {
  // The length 3 is passed explicitly because a string built from the bare literal would end at
  // its leading NUL. Space and "~" are the printable neighbours of the escaped values, and bytes
  // from 0x80 up must pass through as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain.o", "plain.o"},
      {std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1f"},
      {" ~\x7f", " ~\\x7f"},
      {"gr\xc3\xbc\xc3\x9f\\", "gr\xc3\xbc\xc3\x9f\\"},
      {"\x80\xff", "\x80\xff"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(escapeObjectName(name), expected) << name;
}

TEST(PlacementTexts, InternalErrorsOfShadowsAndFreeLists) {
  EXPECT_EQ(internalErrorOf(shadowPlacedTooLow),
            "internal error: placeShadow with too low actual placement");
  EXPECT_EQ(internalErrorOf([] { freeListUpdatedTwice("RAM", {}); }),
            "internal error: update free list already done for 'RAM' (parent memory)");
  const Section a = sectionNamed(".a");
  const Section b = sectionNamed(".b");
  EXPECT_EQ(internalErrorOf([&] {
              freeListUpdatedTwice("ROM", {a, b});
            }),
            "internal error: update free list already done for 'ROM' (placement child) holds: [" +
                common::show(a) + "," + common::show(b) + "]");
}

TEST(PlacementTexts, UnknownRelocationsAreAppendedOnePerNumberInOrder) {
  const PlacementState before{{"w"}, {"earlier"}};
  EXPECT_EQ(reportUnknownRelocations(std::vector<std::int64_t>{}, before), before);
  // The repeated 7 must yield two errors, as equal numbers are not merged.
  const PlacementState after = reportUnknownRelocations({7, 7, 12}, before);
  EXPECT_THAT(after.ps_warnings, ElementsAre("w"));
  EXPECT_THAT(after.ps_errors, ElementsAre("earlier", "unknown relocation: 7",
                                           "unknown relocation: 7", "unknown relocation: 12"));
  EXPECT_EQ(reportUnknownRelocations(7, {7, 12}, before), after);
  // INT64_MIN checks that the lowest value keeps its sign and all its digits.
  EXPECT_THAT(reportUnknownRelocations(-3, {INT64_MIN}, {}).ps_errors,
              ElementsAre("unknown relocation: -3", "unknown relocation: -9223372036854775808"));
}

} // namespace
} // namespace placement_texts_test
} // namespace vornale::translator::linker
