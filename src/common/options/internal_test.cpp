/*
 * Pins the option enumerations through the generic helpers: display texts, tag conversion,
 * stepping and listings, then the text and equality of OptLevel and the mapping of GenerateFile.
 * The expected texts come from the EnumInfo names arrays, which are tied to their enumerators by
 * position alone, so a swapped entry still compiles and surfaces only as a wrong word. Error
 * messages are matched in full, with type name and range. The tests share no state and can run in
 * any order.
 */
#include "common/options/internal.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::common::options {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(OptionValues, DisplayTextsAreTheCommandLineWords) {
  EXPECT_EQ(show(Target::TargetEmbedded), "embedded/ROM");
  EXPECT_EQ(show(Target::TargetMega65), "MEGA65");
  EXPECT_EQ(show(Target::TargetSpectrumNext), "SpectrumNext");
  EXPECT_EQ(show(DataModel::DataModelFarOnly), "far-only");
  EXPECT_EQ(show(CodeModel::CodeModelCompact), "compact");
  EXPECT_EQ(show(Ravivo::Ravivo41), "Ravivo-41");
  EXPECT_EQ(show(Ravivo::DoR64), "DoR-64");
  EXPECT_EQ(show(Board::HB68K08), "HB68K08");
  EXPECT_EQ(show(DriverVariant::GDBServer), "GDBServer");
  EXPECT_EQ(show(Verbosity::NormalOutput), "NormalOutput");
  EXPECT_EQ(show(PaperSize::Letter), "Letter");
  EXPECT_EQ(show(OutputFormat::SREC), "S-record");
  EXPECT_EQ(show(OutputFormat::IntelHex), "intel-hex");
  EXPECT_EQ(show(OutputFormat::Mod2File), "MOD2");
}

// The words agree although the ordinals need not: small is tag 3 among the code models but tag 5
// among the data models, so a tag cannot be carried from one type to the other.
TEST(OptionValues, CodeAndDataModelsShareTheirCommonNames) {
  EXPECT_EQ(show(CodeModel::CodeModelNear), show(DataModel::DataModelNear));
  EXPECT_EQ(show(CodeModel::CodeModelFar), show(DataModel::DataModelFar));
  EXPECT_EQ(show(CodeModel::CodeModelSmall), "small");
  EXPECT_EQ(show(DataModel::DataModelSmall), "small");
  EXPECT_EQ(show(CodeModel::CodeModelLarge), show(DataModel::DataModelLarge));
}

TEST(OptionValues, TextsNeverTakeParentheses) {
  EXPECT_EQ(showPrec(11, Target::TargetEmbedded), "embedded/ROM");
  EXPECT_EQ(show(std::vector{Target::TargetEmbedded, Target::TargetC64}), "[embedded/ROM,C64]");
  EXPECT_EQ(show(std::vector{OutputFormat::Raw, OutputFormat::Hunk}), "[raw,hunk]");
  // With no element to deduce from, the element type has to be spelled out.
  EXPECT_EQ(show(std::vector<Ravivo>{}), "[]");
}

TEST(OptionValues, ConversionFailuresNameTheTypeAndRange) {
  // The call sits in a lambda because ThrowsMessage invokes it itself and inspects the exception.
  // Ravivo has tags 0 to 2, so 3 and -1 are the nearest values outside.
  EXPECT_THAT([] { toEnum<Ravivo>(3); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{Ravivo}: tag (3) is outside of enumeration's range (0,2)")));
  EXPECT_THAT([] { toEnum<Ravivo>(-1); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{Ravivo}: tag (-1) is outside of enumeration's range (0,2)")));
  // Tag 12 is the last of 13 targets; together with the failing 13 it fixes the upper bound
  // exactly.
  EXPECT_EQ(toEnum<Target>(12), Target::TargetOS9);
  EXPECT_THAT([] { toEnum<Target>(13); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{Target}: tag (13) is outside of enumeration's range (0,12)")));
  EXPECT_THAT([] { toEnum<CodeModel>(7); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{CodeModel}: tag (7) is outside of enumeration's range (0,6)")));
  EXPECT_THAT([] { toEnum<DataModel>(8); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{DataModel}: tag (8) is outside of enumeration's range (0,7)")));
  EXPECT_THAT([] { toEnum<DriverVariant>(2); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{DriverVariant}: tag (2) is outside of enumeration's range (0,1)")));
  EXPECT_THAT([] { toEnum<OutputFormat>(12); },
              ThrowsMessage<ProgramError>(StrEq(
                  "toEnum{OutputFormat}: tag (12) is outside of enumeration's range (0,11)")));
}

// Stepping does not wrap round: the last tag has no successor and the first no predecessor.
TEST(OptionValues, SteppingPastEitherEndFails) {
  EXPECT_THAT([] { succ(Target::TargetOS9); },
              ThrowsMessage<ProgramError>(
                  StrEq("succ{Target}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { pred(CodeModel::CodeModelNear); },
              ThrowsMessage<ProgramError>(
                  StrEq("pred{CodeModel}: tried to take `pred' of first tag in enumeration")));
  EXPECT_THAT([] { succ(OutputFormat::Mod2File); },
              ThrowsMessage<ProgramError>(
                  StrEq("succ{OutputFormat}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { pred(DataModel::DataModelNear); },
              ThrowsMessage<ProgramError>(
                  StrEq("pred{DataModel}: tried to take `pred' of first tag in enumeration")));
  EXPECT_EQ(succ(Ravivo::RavivoD), Ravivo::DoR64);
  EXPECT_EQ(pred(DriverVariant::GDBServer), DriverVariant::Simulator);
}

TEST(OptionValues, ListingsFollowTheDeclarationOrder) {
  EXPECT_EQ(enumFrom(Ravivo::RavivoD), (std::vector{Ravivo::RavivoD, Ravivo::DoR64}));
  // Small is tag 5 and tiny tag 4; a start above the end gives an empty list, not a descending
  // one.
  EXPECT_TRUE(enumFromTo(DataModel::DataModelSmall, DataModel::DataModelTiny).empty());
  // The first two values set the step: tags 0 and 2 continue with 4 and 6, the last code model.
  EXPECT_EQ(enumFromThen(CodeModel::CodeModelNear, CodeModel::CodeModelPlain),
            (std::vector{CodeModel::CodeModelNear, CodeModel::CodeModelPlain,
                         CodeModel::CodeModelLarge, CodeModel::CodeModelCompact}));
  // Tags 12 and 11 give a step of -1, so the listing runs down to tag 0 and holds all 13 targets.
  const auto falling = enumFromThen(Target::TargetOS9, Target::TargetF256);
  ASSERT_EQ(falling.size(), 13u);
  EXPECT_EQ(falling.back(), Target::TargetEmbedded);
  // Tags 0, 2, 4 are listed; the next, 6, would pass the limit 5, so Raw itself is left out.
  EXPECT_EQ(enumFromThenTo(OutputFormat::IntelHex, OutputFormat::S19, OutputFormat::Raw),
            (std::vector{OutputFormat::IntelHex, OutputFormat::S19, OutputFormat::S37}));
  // The step from tag 5 to 6 rises while the limit, tag 2, already lies below the start.
  EXPECT_TRUE(enumFromThenTo(OutputFormat::Raw, OutputFormat::PRG, OutputFormat::S19).empty());
  EXPECT_LT(DriverVariant::Simulator, DriverVariant::GDBServer);
}

TEST(OptLevelText, ShowsLevelAndSpeedOnly) {
  EXPECT_EQ(show(defaultOptimize), "0");
  OptLevel fast;
  fast.optLevel = 2;
  fast.optKind = OptKind::OptSpeed;
  // This flag leaves no trace in the text, so settings that differ can show alike; compare them
  // with == instead.
  fast.optNoInline = true;
  EXPECT_EQ(show(fast), "2-speed");
  OptLevel negative;
  negative.optLevel = -1;
  // The precedence is ignored, so even a negative level stays without parentheses, and the default
  // OptSpace adds no suffix.
  EXPECT_EQ(showPrec(11, negative), "-1");
}

TEST(OptLevelEquality, ComparesEveryField) {
  OptLevel other;
  // One changed flag is enough to make the settings unequal, even though both would show as "0".
  other.optNoLiftCallParameters = true;
  EXPECT_NE(other, defaultOptimize);
  EXPECT_EQ(OptLevel{}, defaultOptimize);
  EXPECT_EQ(defaultOptimize.optInlineCostLimit, (std::pair<std::int64_t, std::int64_t>{20, 10}));
}

TEST(GenerateFileNames, MappingTouchesOnlyAnExplicitName) {
  const auto upper = [](const FilePath& name) { return name + ".lst"; };
  EXPECT_EQ(mapGenerateFile(upper, GenerateFile{WithThisName{"out"}}),
            GenerateFile{WithThisName{"out.lst"}});
  // With WithBaseName there is no name to pass, so the function is not called and the choice comes
  // back unchanged.
  EXPECT_EQ(mapGenerateFile(upper, GenerateFile{WithBaseName{}}), GenerateFile{WithBaseName{}});
  EXPECT_EQ(replaceGenerateFile("b", GenerateFile{WithThisName{"a"}}),
            GenerateFile{WithThisName{"b"}});
  EXPECT_EQ(replaceGenerateFile("b", GenerateFile{WithBaseName{}}), GenerateFile{WithBaseName{}});
}

} // namespace
} // namespace vornale::common::options
