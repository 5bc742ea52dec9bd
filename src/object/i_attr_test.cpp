/*
 * Fixes the integer codes of IAttr, which the line tables carry as operands, so reordering the
 * enumerators would change what stored codes mean. The other tests cover ranges over these codes
 * and the exact error texts at both ends.
 */
#include "object/i_attr.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using common::show;

TEST(IAttr, LineTableCodesAreTheOrdinals) {
  EXPECT_EQ(common::ordinal(IAttr::IA_Empty), 0);
  EXPECT_EQ(common::ordinal(IAttr::IA_Data3), 5);
  EXPECT_EQ(common::ordinal(IAttr::IA_Char), 8);
  EXPECT_EQ(common::toEnum<IAttr>(7), IAttr::IA_Data8);
  EXPECT_LT(IAttr::IA_Data2, IAttr::IA_Data3);
  EXPECT_LT(IAttr::IA_Data3, IAttr::IA_Data4);
  EXPECT_EQ(common::succ(IAttr::IA_Data4), IAttr::IA_Data8);
}

TEST(IAttr, RangesStepByCodes) {
  // The codes 3 and 6 give a step of 3; the next would be 9, beyond the last code 8, so the range
  // ends after two values.
  EXPECT_EQ(show(common::enumFromThen(IAttr::IA_Data1, IAttr::IA_Data4)), "[IA_Data1,IA_Data4]");
  // A step of 2 visits 0, 2, 4, 6 and 8.
  EXPECT_EQ(show(common::enumFromThen(IAttr::IA_Empty, IAttr::IA_Cond)),
            "[IA_Empty,IA_Cond,IA_Data2,IA_Data4,IA_Char]");
  // Even at precedence 11 a bare name takes no parentheses.
  EXPECT_EQ(common::showPrec(11, IAttr::IA_Data4), "IA_Data4");
}

TEST(IAttr, EnumerationFailuresHaveFixedTexts) {
  EXPECT_THAT([] { common::toEnum<IAttr>(9); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("toEnum{IAttr}: tag (9) is outside of enumeration's range (0,8)")));
  EXPECT_THAT([] { common::succ(IAttr::IA_Char); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("succ{IAttr}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { common::pred(IAttr::IA_Empty); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("pred{IAttr}: tried to take `pred' of first tag in enumeration")));
}

} // namespace
} // namespace vornale::translator
