#include "common/enum.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::common {
namespace {

enum class Colour : std::uint8_t { Red, Green, Blue };

} // namespace

template <> struct EnumInfo<Colour> {
  static constexpr std::string_view typeName = "Colour";
  static constexpr std::array<std::string_view, 3> names = {"Red", "Green", "Blue"};
};

namespace {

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
  EXPECT_EQ(enumFromThen(Colour::Blue, Colour::Green), (V{Colour::Blue, Colour::Green, Colour::Red}));
  EXPECT_EQ(enumFromThen(Colour::Red, Colour::Blue), (V{Colour::Red, Colour::Blue}));
  EXPECT_EQ(enumFromThenTo(Colour::Red, Colour::Green, Colour::Green), (V{Colour::Red, Colour::Green}));
}

TEST(Enum, TextFormIsTheNameAtEveryPrecedence) {
  EXPECT_EQ(showPrec(11, Colour::Green), "Green");
  EXPECT_EQ(show(std::vector<Colour>{Colour::Red, Colour::Blue}), "[Red,Blue]");
}

} // namespace
} // namespace vornale::common
