/*
 * Pins the numbering, order and texts of Formatter, since printFormatter compares enumerators with
 * `<=` and the debug information records positions. The tests go from the attribute texts to the
 * integer codes, then to stepping and ranges, and last to the printf family and the shown names.
 * They share no state, so they can run in any order.
 */
#include "object/formatter.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using F = Formatter;

TEST(Formatter, FamiliesShareTheAttributeValuesButReduced) {
  // "medium", "nofloat" and "float" each stand for a printf and a scanf variant, so the text alone
  // does not identify the enumerator.
  const std::pair<Formatter, std::string_view> cases[] = {
      {F::PrintReduced, "reduced"}, {F::PrintMedium, "medium"}, {F::PrintNoFloat, "nofloat"},
      {F::PrintFloat, "float"},     {F::ReadMedium, "medium"},  {F::ReadNoFloat, "nofloat"},
      {F::ReadFloat, "float"},
  };
  for (const auto& [variant, value] : cases)
    EXPECT_EQ(formatterRT(variant), value) << common::show(variant);
}

TEST(Formatter, IndexIsTheDeclarationPosition) {
  EXPECT_EQ(common::fromEnum(F::PrintReduced), 0);
  EXPECT_EQ(common::fromEnum(F::ReadFloat), 6);
  EXPECT_EQ(common::toEnum<Formatter>(4), F::ReadMedium);
  // 7 and -1 are the nearest tags outside 0 to 6, one past each end.
  for (const int tag : {7, -1})
    EXPECT_THAT(
        [tag] { common::toEnum<Formatter>(tag); },
        ThrowsMessage<common::ProgramError>(StrEq("toEnum{Formatter}: tag (" + std::to_string(tag) +
                                                  ") is outside of enumeration's range (0,6)")));
}

TEST(Formatter, EveryPrintfVariantIsBelowEveryScanfVariant) {
  EXPECT_LT(F::PrintFloat, F::ReadMedium);
  EXPECT_EQ(std::max(F::PrintFloat, F::ReadMedium), F::ReadMedium);
  // Stepping crosses from one family to the other without a gap: 3 to 4 and back.
  EXPECT_EQ(common::succ(F::PrintFloat), F::ReadMedium);
  EXPECT_EQ(common::pred(F::ReadMedium), F::PrintFloat);
  EXPECT_THAT([] { common::succ(F::ReadFloat); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("succ{Formatter}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { common::pred(F::PrintReduced); },
              ThrowsMessage<common::ProgramError>(
                  StrEq("pred{Formatter}: tried to take `pred' of first tag in enumeration")));
  EXPECT_EQ(common::show(common::enumFrom(F::ReadMedium)), "[ReadMedium,ReadNoFloat,ReadFloat]");
  // The second value sets the step: from 4 to 3 is -1, so the range runs down to 0.
  EXPECT_EQ(common::show(common::enumFromThen(F::ReadMedium, F::PrintFloat)),
            "[ReadMedium,PrintFloat,PrintNoFloat,PrintMedium,PrintReduced]");
}

TEST(Formatter, PrintfFamilyIsTheFirstFourVariants) {
  std::vector<Formatter> printfFamily;
  // Filtering the whole enumeration also catches a printf variant added after the scanf ones,
  // which the `<=` test would miss.
  for (const Formatter variant : common::allValues<Formatter>())
    if (printFormatter(variant))
      printfFamily.push_back(variant);
  EXPECT_EQ(printfFamily,
            (std::vector{F::PrintReduced, F::PrintMedium, F::PrintNoFloat, F::PrintFloat}));
  EXPECT_FALSE(printFormatter(F::ReadMedium));
}

TEST(Formatter, ShowsTheVariantsOwnNames) {
  EXPECT_EQ(common::show(F::ReadNoFloat), "ReadNoFloat");
  EXPECT_EQ(common::show(std::vector{F::PrintReduced, F::ReadFloat}), "[PrintReduced,ReadFloat]");
}

} // namespace
} // namespace vornale::translator
