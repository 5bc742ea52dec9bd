/*
 * Describes two small enumerations through EnumInfo, one numbered by position and one with codes
 * of its own, and checks conversion, stepping, ranges and text forms on both. The two kinds differ
 * in their failure texts and in how their ranges step, so each has its own tests. Failing calls go
 * through failureOf, which turns the exception into a string to compare.
 */
#include "common/enum.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::common {
namespace {

enum class Colour : std::uint8_t { Red, Green, Blue };

} // namespace

// The unnamed namespace closes before this because EnumInfo may only be specialised in a namespace
// that encloses it.
template <> struct EnumInfo<Colour> {
  static constexpr std::string_view typeName = "Colour";
  static constexpr std::array<std::string_view, 3> names = {"Red", "Green", "Blue"};
};

namespace {

// Explicitly coded, with a gap in its codes, and without a text form.
enum class Mask : std::uint8_t { Low, High };

} // namespace

template <> struct EnumInfo<Mask> {
  static constexpr std::string_view typeName = "Mask";
  static constexpr std::array<std::string_view, 2> names = {"Low", "High"};
  // Parallel to names: Low has code 1 and High code 4, while their underlying values remain 0 and
  // 1.
  static constexpr std::array<std::int64_t, 2> codes = {1, 4};
  static constexpr bool textForm = false;
};

namespace {

// Gives the text of the ProgramError that the call raises, or "no failure" when it returns; an
// exception of another type passes through.
std::string failureOf(auto&& f) {
  try {
    f();
  } catch (const ProgramError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(Enum, ConvertsAndFailsWithFixedTexts) {
  EXPECT_EQ(toEnum<Colour>(2), Colour::Blue);
  EXPECT_EQ(failureOf([] { toEnum<Colour>(3); }),
            "toEnum{Colour}: tag (3) is outside of enumeration's range (0,2)");
  // The message keeps the sign, so the tag must be checked before any narrowing to the unsigned
  // underlying type, where -1 would become 255.
  EXPECT_EQ(failureOf([] { toEnum<Colour>(-1); }),
            "toEnum{Colour}: tag (-1) is outside of enumeration's range (0,2)");
  EXPECT_EQ(failureOf([] { succ(Colour::Blue); }),
            "succ{Colour}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(failureOf([] { pred(Colour::Red); }),
            "pred{Colour}: tried to take `pred' of first tag in enumeration");
  EXPECT_EQ(succ(Colour::Red), Colour::Green);
}

TEST(Enum, RangesFollowOrdinals) {
  using V = std::vector<Colour>;
  EXPECT_EQ(enumFrom(Colour::Green), (V{Colour::Green, Colour::Blue}));
  EXPECT_EQ(enumFromTo(Colour::Blue, Colour::Green), V{});
  // The first two values set the step: ordinals 2 and 1 give -1, so the range runs on to Red at 0.
  EXPECT_EQ(enumFromThen(Colour::Blue, Colour::Green),
            (V{Colour::Blue, Colour::Green, Colour::Red}));
  // The step is 2, and the next ordinal, 4, lies past Blue: the range ends there without a
  // failure.
  EXPECT_EQ(enumFromThen(Colour::Red, Colour::Blue), (V{Colour::Red, Colour::Blue}));
  EXPECT_EQ(enumFromThenTo(Colour::Red, Colour::Green, Colour::Green),
            (V{Colour::Red, Colour::Green}));
}

TEST(Enum, TextFormIsTheNameAtEveryPrecedence) {
  EXPECT_EQ(showPrec(11, Colour::Green), "Green");
  EXPECT_EQ(show(std::vector<Colour>{Colour::Red, Colour::Blue}), "[Red,Blue]");
}

TEST(Enum, ExplicitCodesConvertAndFailWithTheirOwnTexts) {
  EXPECT_EQ(fromEnum(Mask::High), 4);
  EXPECT_EQ(toEnum<Mask>(4), Mask::High);
  // 2 lies between the codes 1 and 4 but is neither of them.
  EXPECT_EQ(failureOf([] { toEnum<Mask>(2); }), "Mask.toEnum: Cannot match 2");
  EXPECT_EQ(failureOf([] { succ(Mask::High); }), "Mask.succ: High has no successor");
  EXPECT_EQ(failureOf([] { pred(Mask::Low); }), "Mask.pred: Low has no predecessor");
  EXPECT_EQ(enumFrom(Mask::Low), (std::vector{Mask::Low, Mask::High}));
  static_assert(!hasTextForm<Mask>() && hasTextForm<Colour>());
}

TEST(Enum, ExplicitCodesStepLazilyOverTheIntegers) {
  // 4, 7: the second element names no value and fails only when read.
  auto steps = enumFromThen(Mask::High, Mask::Low);
  std::vector<Mask> read;
  // The step is 1 - 4 = -3, so going on would lead to -2, which is no code. The size test comes
  // before the next read and ends the loop after two elements.
  for (auto it = steps.begin(); it != steps.end() && read.size() < 2; ++it)
    read.push_back(*it);
  EXPECT_EQ(read, (std::vector{Mask::High, Mask::Low}));
  EXPECT_EQ(failureOf([] {
              // Step 3 gives 1, 4, 7: the first two convert, and the loop raises on reading the
              // third.
              auto up = enumFromThen(Mask::Low, Mask::High);
              for (Mask m : up)
                (void)m;
            }),
            "Mask.toEnum: Cannot match 7");
  // The limit, code 4, is included and ends the range before 7 is reached.
  EXPECT_EQ(std::ranges::distance(enumFromThenTo(Mask::Low, Mask::High, Mask::High)), 2);
  // Raised by the call itself: nothing here reads an element.
  EXPECT_EQ(failureOf([] { enumFromThen(Mask::Low, Mask::Low); }),
            "enumFromThen{Mask}: the step is zero");
}

} // namespace
} // namespace vornale::common
