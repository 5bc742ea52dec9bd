/*
 * Checks that a qualifier has two separate texts, the constructor name that show gives and the C
 * keyword from showQualifier, and that both follow the declaration order. The remaining tests fix
 * the ordinals, the errors at the ends of the range and the one-based constructor indices, which
 * lie one above the ordinals.
 */
#include "common/options/qualifier.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::common::options {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(Qualifier, TextFormIsTheConstructorName) {
  EXPECT_EQ(show(Qualifier::Plain), "Plain");
  EXPECT_EQ(show(Qualifier::CC_Simple), "CC_Simple");
  EXPECT_EQ(show(Qualifier::Far24), "Far24");
  EXPECT_EQ(showPrec(11, Qualifier::VRAM), "VRAM");
  EXPECT_EQ(show(std::vector{Qualifier::Const, Qualifier::ZPage}), "[Const,ZPage]");
}

TEST(Qualifier, KeywordIsTheCSpelling) {
  // Keywords cannot be derived from the enumerator names, as BursUseFunction with "__internal"
  // shows, so the pairs are written out.
  const std::vector<std::pair<Qualifier, std::string_view>> cases = {
      {Qualifier::Const, "const"},
      {Qualifier::Atomic, "atomic"},
      {Qualifier::Plain, "__plain"},
      {Qualifier::ZPage, "__zpage"},
      {Qualifier::HugeFlash, "__hugeflash"},
      {Qualifier::PlainFunction, "__plainfunc"},
      {Qualifier::BankedFunction, "__banked"},
      {Qualifier::BursUseFunction, "__internal"},
      {Qualifier::NonBankedFunction, "__non_banked"},
      {Qualifier::CC_Simple, "__simple_call"},
      {Qualifier::CompactFunction, "__compact"},
      {Qualifier::MacFunction, "__mac"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch; the streamed name tells which row failed.
  for (const auto& [qualifier, keyword] : cases)
    EXPECT_EQ(showQualifier(qualifier), keyword) << show(qualifier);
}

TEST(Qualifier, OrdinalsAndOrderFollowTheDeclaration) {
  // An enumerator inserted anywhere before VRAM would move it off 24 and fail here.
  EXPECT_EQ(ordinal(Qualifier::VRAM), 24);
  EXPECT_EQ(toEnum<Qualifier>(29), Qualifier::MacFunction);
  EXPECT_LT(Qualifier::Restrict, Qualifier::Volatile);
  EXPECT_GT(Qualifier::Plain, Qualifier::Atomic);
  // Both ends are included: tags 5 to 8 give four qualifiers.
  EXPECT_EQ(enumFromTo(Qualifier::Near, Qualifier::Huge),
            (std::vector{Qualifier::Near, Qualifier::Far, Qualifier::Far24, Qualifier::Huge}));
}

TEST(Qualifier, ConversionFailuresNameTheLargestIndex) {
  EXPECT_THAT([] { toEnum<Qualifier>(30); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{Qualifier}: tag (30) is outside of enumeration's range (0,29)")));
  EXPECT_THAT([] { succ(Qualifier::MacFunction); },
              ThrowsMessage<ProgramError>(
                  StrEq("succ{Qualifier}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { pred(Qualifier::Const); },
              ThrowsMessage<ProgramError>(
                  StrEq("pred{Qualifier}: tried to take `pred' of first tag in enumeration")));
}

TEST(Qualifier, GenericTraversalSeesALeafWithOneBasedIndices) {
  EXPECT_EQ(dataTypeName(Qualifier::Near), "Qualifier");
  EXPECT_EQ(constructorName(Qualifier::Data16), "Data16");
  // Data16 has ordinal 12, hence index 13.
  EXPECT_EQ(constructorIndex(Qualifier::Data16), 13);
  EXPECT_TRUE(constructorFieldNames(Qualifier::Data16).empty());
  EXPECT_EQ(qualifierFromConstructorIndex(1), Qualifier::Const);
  EXPECT_EQ(qualifierFromConstructorIndex(13), Qualifier::Data16);
  // Index 30 reaches MacFunction by conversion, as tag 29, while 31 and 0 get the same result from
  // the out-of-range fallback.
  EXPECT_EQ(qualifierFromConstructorIndex(30), Qualifier::MacFunction);
  EXPECT_EQ(qualifierFromConstructorIndex(31), Qualifier::MacFunction);
  EXPECT_EQ(qualifierFromConstructorIndex(0), Qualifier::MacFunction);
}

} // namespace
} // namespace vornale::common::options
