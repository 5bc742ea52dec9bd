/*
 * Pins how runtime attributes compare and print, and how their predefined keys enumerate.
 * Attributes built by key and by name text go through the same interning, so the tests mix both
 * makers freely. Comparison looks at the interned name first and at the value only when the names
 * are equal.
 */
#include "object/rt_attr.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vornale::translator {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using common::show;

TEST(RTAttr, KeyAndNameTextGiveEqualAttributes) {
  EXPECT_EQ(rtAttr(RTAttrKey::Core, "nut"), rtAttrByName("core", "nut"));
  EXPECT_EQ(rtAttr(RTAttrKey::Core, "nut") <=> rtAttrByName("core", "nut"),
            std::strong_ordering::equal);
  EXPECT_EQ(rtAttr(RTAttrKey::InstructionSet, "x").rtName.text(), "instruction-set");
  // The text form of this key has a hyphen, so the camel-case spelling interns as a different
  // name.
  EXPECT_NE(rtAttr(RTAttrKey::InstructionSet, "x"), rtAttrByName("instructionSet", "x"));
  EXPECT_EQ(rtAttr(RTAttrKey::ABI, "").rtName.text(), "abi");
}

TEST(RTAttr, NamesOrderByFirstInterningNotAlphabetically) {
  // These two lines must stay in this order: b is interned first and therefore sorts first. The
  // names must not be interned earlier in the process, hence their unusual spelling.
  const RTAttr b = rtAttrByName("rtattr-test-order-b", "zzz");
  const RTAttr a = rtAttrByName("rtattr-test-order-a", "");
  EXPECT_LT(b, a);
  // Both names are interned by now, so the order in which the arguments are evaluated cannot
  // matter. "~" sorts after "", which shows that the name decides before the value.
  EXPECT_LT(rtAttrByName("rtattr-test-order-b", "~"), rtAttrByName("rtattr-test-order-a", ""));
  EXPECT_EQ(std::min(a, b), b);
}

TEST(RTAttr, EqualNamesOrderByValueText) {
  // One shared name leaves the decision to the values, where a prefix sorts before the longer
  // text: "a" before "ab".
  std::vector<RTAttr> attrs = {rtAttrByName("stubs", "b"), rtAttrByName("stubs", "ab"),
                               rtAttrByName("stubs", ""), rtAttrByName("stubs", "a")};
  std::sort(attrs.begin(), attrs.end());
  std::vector<std::string> values;
  for (const RTAttr& a : attrs)
    values.push_back(a.rtValue);
  EXPECT_EQ(values, (std::vector<std::string>{"", "a", "ab", "b"}));
}

TEST(RTAttr, OnlyTheSingleAsteriskIsTheWildcard) {
  EXPECT_EQ(rtAttrByName("printf", "*").rtValue, wildRTAttr);
  for (const char* value : {"**", " *", ""})
    EXPECT_NE(rtAttrByName("printf", value).rtValue, wildRTAttr) << value;
}

TEST(RTAttr, ShowsAsRecordWithQuotedLiterals) {
  EXPECT_EQ(show(rtAttrByName("codeSlot", "say \"hi\"")),
            "RTAttr {rtName = \"codeSlot\", rtValue = \"say \\\"hi\\\"\"}");
  EXPECT_EQ(show(std::optional(rtAttr(RTAttrKey::PPU, "1"))),
            "Just (RTAttr {rtName = \"ppu\", rtValue = \"1\"})");
  EXPECT_EQ(show(std::vector{rtAttrByName("a", "1"), rtAttrByName("b", "2")}),
            "[RTAttr {rtName = \"a\", rtValue = \"1\"},RTAttr {rtName = \"b\", rtValue = \"2\"}]");
}

TEST(RTAttrKey, EnumeratesWithNameTextsAndFixedFailures) {
  EXPECT_EQ(show(common::enumFrom(RTAttrKey::Huge)), "[huge,instruction-set,ppu]");
  // The step is the distance of the first two tags: 0 and 4 give 0, 4, 8, 12, and 16 would pass
  // the last tag, 13.
  EXPECT_EQ(show(common::enumFromThen(RTAttrKey::Version, RTAttrKey::Target)),
            "[version,target,abi,instruction-set]");
  // A smaller second tag counts down: 13, 11, 9 and so on to 1, as the next step would fall below
  // 0.
  EXPECT_EQ(show(common::enumFromThen(RTAttrKey::PPU, RTAttrKey::Huge)),
            "[ppu,huge,dataSlot,nearDataBase,codeModel,longDoubleSize,core]");
  EXPECT_EQ(common::showPrec(11, RTAttrKey::LongDoubleSize), "longDoubleSize");
  // With 14 keys the tags run from 0 to 13, so 14 and -1 are the nearest values that fail.
  EXPECT_THAT([] { common::toEnum<RTAttrKey>(14); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("toEnum{RTAttrKey}: tag (14) is outside of enumeration's range (0,13)")));
  EXPECT_THAT([] { common::toEnum<RTAttrKey>(-1); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("toEnum{RTAttrKey}: tag (-1) is outside of enumeration's range (0,13)")));
  EXPECT_THAT([] { common::succ(RTAttrKey::PPU); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("succ{RTAttrKey}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { common::pred(RTAttrKey::Version); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("pred{RTAttrKey}: tried to take `pred' of first tag in enumeration")));
}

} // namespace
} // namespace vornale::translator
