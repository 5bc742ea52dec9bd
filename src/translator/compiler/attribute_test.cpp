/*
 * Checks the printed form, ordering and equality of attributes and the two searches over sequences
 * of them. Most tests walk a table of cases, and the failure messages print the attributes with
 * the same show functions that the first tests pin down. The expected texts and orders depend on
 * the sequence of alternatives in the variant, so reordering it breaks several tests at once.
 */
#include "translator/compiler/attribute.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler {
namespace {

using clang::IntVariant;
using common::options::Qualifier;

// One more than the largest signed 64-bit value, so a field treated as signed would print as
// negative and sort before 0.
constexpr std::uint64_t twoToThe63 = std::uint64_t{1} << 63;

// Fields are shown as arguments even when the attribute itself is at the lowest precedence, so -1
// and Just 5 have parentheses in both columns. Only the outer pair depends on the precedence, and
// Banked, having no fields, does without it at 11 too.
TEST(Attribute, ShowsNameAndFieldsAsArgumentsParenthesisedOnlyWithFields) {
  const struct {
    Attribute attribute;
    std::string plain;
    std::string argument; // at precedence 11
  } cases[] = {
      {Interrupt{IntVariant::IRQ, std::nullopt}, "Interrupt IRQ Nothing",
       "(Interrupt IRQ Nothing)"},
      {Interrupt{IntVariant::IRQ, 5}, "Interrupt IRQ (Just 5)", "(Interrupt IRQ (Just 5))"},
      {AlignAttr{Alignment{4}}, "AlignAttr (Alignment {alignTo = 4})",
       "(AlignAttr (Alignment {alignTo = 4}))"},
      {Banked{}, "Banked", "Banked"},
      {KernalInterrupt{}, "KernalInterrupt", "KernalInterrupt"},
      {AttrMac{}, "AttrMac []", "(AttrMac [])"},
      {AttrMac{{1, 2}}, "AttrMac [1,2]", "(AttrMac [1,2])"},
      {Format{"printf", 2, -1}, "Format \"printf\" 2 (-1)", "(Format \"printf\" 2 (-1))"},
      {Format{"", -3, 0}, "Format \"\" (-3) 0", "(Format \"\" (-3) 0)"},
      {AttrCallingConvention{Qualifier::CC_Simple}, "AttrCallingConvention CC_Simple",
       "(AttrCallingConvention CC_Simple)"},
      {AttrIIgs{twoToThe63, 0}, "AttrIIgs 9223372036854775808 0",
       "(AttrIIgs 9223372036854775808 0)"},
      {SectionAttr{""}, "SectionAttr \"\"", "(SectionAttr \"\")"},
      {BSSSectionAttr{".bss"}, "BSSSectionAttr \".bss\"", "(BSSSectionAttr \".bss\")"},
      {TextSectionAttr{"code"}, "TextSectionAttr \"code\"", "(TextSectionAttr \"code\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::show(c.attribute), c.plain);
    EXPECT_EQ(common::showPrec(11, c.attribute), c.argument);
  }
}

// The last two cases need the empty escape \&. Without it, \SO before H would read as the single
// escape \SOH, and \233 before 1 as \2331. The two bytes C3 A9 are one UTF-8 character, number
// 233, and the literal is split so that the digit 1 does not join the hex escape.
TEST(Attribute, ShowsSectionNamesQuotedWithEscapes) {
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"a\"b", R"(RodataSectionAttr "a\"b")"},
      {"a\\b", R"(RodataSectionAttr "a\\b")"},
      {"x\ny", R"(RodataSectionAttr "x\ny")"},
      {"\x0EH", R"(RodataSectionAttr "\SO\&H")"},
      {"\xC3\xA9"
       "1",
       R"(RodataSectionAttr "\233\&1")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::show(Attribute{RodataSectionAttr{c.name}}), c.text);
}

// Elements are shown at the lowest precedence, unlike fields: AlignAttr has no parentheses of its
// own, but the Alignment inside it keeps them.
TEST(Attribute, ShowsSequencesWithoutParenthesesAroundTheElements) {
  EXPECT_EQ(common::show(std::vector<Attribute>{Root{}, Task{}}), "[Root,Task]");
  EXPECT_EQ(common::show(std::vector<Attribute>{AlignAttr{Alignment{2}}, SaveDS{}}),
            "[AlignAttr (Alignment {alignTo = 2}),SaveDS]");
  EXPECT_EQ(common::show(std::vector<Attribute>{}), "[]");
}

// The first three cases give the lesser side the larger looking fields, such as NMI 99 against
// Intrinsic, to show that the alternative decides first. The rest stay within one alternative: no
// number sorts before 0, 2 before 16 as numbers and not as text, "B" before "a" by character code,
// and a list before any longer list it begins.
TEST(Attribute, OrdersByAlternativeThenFieldsLeftToRight) {
  const struct {
    Attribute less;
    Attribute greater;
  } cases[] = {
      {Task{}, AlignAttr{Alignment{0}}},
      {Interrupt{IntVariant::NMI, 99}, Intrinsic{}},
      {TextSectionAttr{"zzz"}, Format{"", 0, 0}},
      {Interrupt{IntVariant::BRK, 9}, Interrupt{IntVariant::IRQ, std::nullopt}},
      {Interrupt{IntVariant::IRQ, std::nullopt}, Interrupt{IntVariant::IRQ, 0}},
      {AlignAttr{Alignment{2}}, AlignAttr{Alignment{16}}},
      {SectionAttr{"text"}, SectionAttr{"text2"}},
      {SectionAttr{""}, SectionAttr{"a"}},
      {SectionAttr{"B"}, SectionAttr{"a"}},
      {AttrMac{{1}}, AttrMac{{1, 0}}},
      {AttrMac{}, AttrMac{{0}}},
      {AttrMac{{1, 5}}, AttrMac{{twoToThe63}}},
      {AttrIIgs{1, 7}, AttrIIgs{twoToThe63, 0}},
      {Format{"f", -1, 9}, Format{"f", 3, 0}},
      {Format{"f", 1, -2}, Format{"f", 1, -1}},
      {AttrCallingConvention{Qualifier::Const}, AttrCallingConvention{Qualifier::CC_Simple}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::show(c.less) + " < " + common::show(c.greater));
    EXPECT_LT(c.less, c.greater);
    EXPECT_GT(c.greater, c.less);
    EXPECT_NE(c.less, c.greater);
    // std::max and std::min use operator< on the variant, so they must agree with the comparisons
    // above.
    EXPECT_EQ(std::max(c.less, c.greater), c.greater);
    EXPECT_EQ(std::min(c.less, c.greater), c.less);
  }
}

// One field is changed at a time, down to the case of a letter. SectionAttr and DataSectionAttr
// with the same name still differ, because the alternative is part of the value.
TEST(Attribute, EqualsOnlyTheSameAlternativeWithEqualFields) {
  const Attribute format = Format{"scanf", 1, 2};
  EXPECT_EQ(format, (Attribute{Format{"scanf", 1, 2}}));
  EXPECT_NE(format, (Attribute{Format{"scanf", 0, 2}}));
  EXPECT_NE(format, (Attribute{Format{"scanf", 1, 3}}));
  EXPECT_NE(format, (Attribute{Format{"scanF", 1, 2}}));
  EXPECT_NE((Attribute{SectionAttr{"s"}}), (Attribute{DataSectionAttr{"s"}}));
  EXPECT_EQ((Attribute{Banked{}}), (Attribute{Banked{}}));
}

TEST(Attribute, SetsHoldEachOnceInAscendingOrder) {
  const std::vector<Attribute> listed{AttrMac{},
                                      Banked{},
                                      Interrupt{IntVariant::NMI, 1},
                                      Banked{},
                                      AlignAttr{Alignment{8}},
                                      AlignAttr{Alignment{2}}};
  // Six are listed and five remain: the second Banked equals the first, while the two AlignAttr
  // differ in their field and are sorted by it.
  const std::set<Attribute> set(listed.begin(), listed.end());
  EXPECT_EQ(common::show(std::vector<Attribute>(set.begin(), set.end())),
            "[Interrupt NMI (Just 1),Banked,AlignAttr (Alignment {alignTo = 2}),"
            "AlignAttr (Alignment {alignTo = 8}),AttrMac []]");
}

// Position counts, not the order of the variant: KernalInterrupt is found ahead of a later
// Interrupt, although Interrupt is the first alternative.
TEST(FindInterruptAttr, GivesTheFirstInterruptKindByPosition) {
  const struct {
    std::vector<Attribute> attributes;
    std::optional<Attribute> found;
  } cases[] = {
      {{}, std::nullopt},
      {{Root{}, Task{}, SectionAttr{"irq"}}, std::nullopt},
      {{SaveDS{}, KernalInterrupt{}, Interrupt{IntVariant::IRQ, std::nullopt}}, KernalInterrupt{}},
      {{Interrupt{IntVariant::NMI, 7}, AmigaInterrupt{}}, Interrupt{IntVariant::NMI, 7}},
      {{Root{}, AmigaInterrupt{}, KernalInterrupt{}}, AmigaInterrupt{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findInterruptAttr(c.attributes), c.found) << common::show(c.attributes);
}

// The last case keeps an empty name apart from no name: the first section is returned as "", and
// the search does not go on to "B".
TEST(RoDataSectionName, GivesTheNameOfTheFirstReadOnlyDataSection) {
  const struct {
    std::vector<Attribute> attributes;
    std::optional<std::string> name;
  } cases[] = {
      {{}, std::nullopt},
      {{SectionAttr{"A"}, DataSectionAttr{"B"}, TextSectionAttr{"C"}}, std::nullopt},
      {{SectionAttr{"S"}, RodataSectionAttr{"A"}, RodataSectionAttr{"B"}}, "A"},
      {{RodataSectionAttr{""}, RodataSectionAttr{"B"}}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roDataSectionName(c.attributes), c.name) << common::show(c.attributes);
}

} // namespace
} // namespace vornale::translator::compiler
