/*
 * Checks how enumerations convert to and from integer codes, step to neighbours, form ranges,
 * compare and print. Two families behave differently. Explicitly coded enumerations may have holes
 * between their codes, so their stepped ranges run over integers and fail on a code without a
 * value, while position-coded ones number their values from 0 without holes and their ranges
 * simply stop at either end. The helpers at the top serve the first family: collect keeps what a
 * range produced before it failed, and toVector drains a range that is expected to finish. Exact
 * failure texts are compared throughout, so rewording a message breaks these tests.
 */
#include "translator/clang/definitions.hpp"

#include "common/show.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::clang {
namespace definitions_test {
namespace {

using common::enumFrom;
using common::enumFromThen;
using common::enumFromThenTo;
using common::enumFromTo;
using common::fromEnum;
using common::pred;
using common::show;
using common::succ;
using common::toEnum;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Builds a matcher for a callable: gmock invokes it and requires a common::ProgramError whose
// what() equals the message in full. A substring is not enough, and a call that returns normally
// or throws an unrelated type fails the expectation. This is why the tests wrap each failing call
// in a lambda instead of making it directly.
auto failsWith(const std::string& message) {
  return ThrowsMessage<common::ProgramError>(StrEq(message));
}

// The elements of a lazy range read one by one, up to `limit` of them, and
// the failure text of the element that failed (empty when none did).
template <typename T> struct Collected {
  // Holds the elements read before the failure, so a test can check both where a range broke off
  // and why.
  std::vector<T> values;
  std::string failure;
};
// T cannot be deduced from the argument, so callers name it, as in collect<QualifierBits>(...);
// Range is deduced. The limit keeps a range that neither ends nor fails from hanging the test: it
// is cut off after 1000 elements with an empty failure text.
template <typename T, typename Range>
Collected<T> collect(Range&& range, std::size_t limit = 1000) {
  Collected<T> out;
  // The try block surrounds the whole loop because a failure may surface while advancing or while
  // reading an element. Since out lives outside it, the values already stored survive the
  // exception. Other exception types are not caught and fail the test.
  try {
    // The size is tested before the element is read, so no element beyond the limit is ever
    // dereferenced.
    for (auto it = range.begin(); it != range.end() && out.values.size() < limit; ++it)
      out.values.push_back(*it);
  } catch (const common::ProgramError& e) {
    out.failure = e.what();
  }
  return out;
}

// Copies a range into a vector so that it can be compared with an expected list. Unlike collect it
// has neither a limit nor a catch, so it suits only ranges that end by themselves; a failing
// element makes the test fail with the exception.
template <typename Range> auto toVector(Range&& range) {
  std::vector<std::ranges::range_value_t<Range>> out;
  for (auto v : range)
    out.push_back(v);
  return out;
}

// --- Explicitly coded: the flag enumerations

TEST(FlagEnumerations, ConvertBySingleBitCodes) {
  using enum QualifierBits;
  EXPECT_EQ(toEnum<QualifierBits>(4), QualVolatile);
  EXPECT_EQ(fromEnum(QualAtomic), 8);
  EXPECT_EQ(fromEnum(FunctionBits::FunInlineExternallyVisible), 32);
  EXPECT_EQ(toEnum<FunctionBits>(32), FunctionBits::FunInlineExternallyVisible);
  EXPECT_EQ(fromEnum(ForStmtPresent::ForStmtInc), 8);
  EXPECT_EQ(fromEnum(FieldFlags::FieldAnonymousStructUnion), 4);
}

TEST(FlagEnumerations, RejectIntegersThatAreNoCode) {
  // 3 is the union of the codes 1 and 2, yet it is rejected: a code must name exactly one value,
  // so a combined mask cannot be converted. 0, the empty mask, is refused for the same reason, and
  // 64 is the next bit after the highest FunctionBits code, 32.
  EXPECT_THAT([] { toEnum<QualifierBits>(3); }, failsWith("QualifierBits.toEnum: Cannot match 3"));
  EXPECT_THAT([] { toEnum<QualifierBits>(0); }, failsWith("QualifierBits.toEnum: Cannot match 0"));
  EXPECT_THAT([] { toEnum<InitListFlag>(-1); }, failsWith("InitListFlag.toEnum: Cannot match -1"));
  EXPECT_THAT([] { toEnum<FunctionBits>(64); }, failsWith("FunctionBits.toEnum: Cannot match 64"));
}

TEST(FlagEnumerations, SuccessorAndPredecessorFailWithTheirNames) {
  // Pairs a deferred call with its expected text. The call has to be stored unexecuted, because
  // running it while the table is being built would throw before any expectation could look at it.
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  // ParamIsKNRPromoted appears in both directions because it is the first and the last value of
  // its enumeration. The messages name the value as well as the type, unlike those of the
  // position-coded enumerations.
  const std::vector<Case> cases = {
      {[] { pred(QualifierBits::QualConst); }, "QualifierBits.pred: QualConst has no predecessor"},
      {[] { succ(QualifierBits::QualAtomic); }, "QualifierBits.succ: QualAtomic has no successor"},
      {[] { succ(FunctionBits::FunInlineExternallyVisible); },
       "FunctionBits.succ: FunInlineExternallyVisible has no successor"},
      {[] { pred(ParamBits::ParamIsKNRPromoted); },
       "ParamBits.pred: ParamIsKNRPromoted has no predecessor"},
      {[] { succ(ParamBits::ParamIsKNRPromoted); },
       "ParamBits.succ: ParamIsKNRPromoted has no successor"},
      {[] { succ(FieldAccessBits::FieldAccessArrow); },
       "FieldAccessBits.succ: FieldAccessArrow has no successor"},
      {[] { pred(SwitchStmtPresent::SwitchConditionVariableDeclStmt); },
       "SwitchStmtPresent.pred: SwitchConditionVariableDeclStmt has no predecessor"},
      {[] { succ(IfStmtPresent::IfStmtElse); }, "IfStmtPresent.succ: IfStmtElse has no successor"},
  };
  for (const Case& c : cases)
    EXPECT_THAT(c.call, failsWith(c.message));
  EXPECT_EQ(succ(ForStmtPresent::ForStmtInit), ForStmtPresent::ForStmtConditionVariableDeclStmt);
}

TEST(FlagEnumerations, PlainRangesFollowTheOrder) {
  using enum ForStmtPresent;
  // A start that lies after the end gives an empty range, not an error and not a descending one.
  EXPECT_TRUE(enumFromTo(ForStmtCond, ForStmtInit).empty());
  EXPECT_EQ(enumFrom(ForStmtConditionVariableDeclStmt),
            (std::vector{ForStmtConditionVariableDeclStmt, ForStmtCond, ForStmtInc}));
  EXPECT_EQ(enumFromTo(ParamBits::ParamIsKNRPromoted, ParamBits::ParamIsKNRPromoted),
            std::vector{ParamBits::ParamIsKNRPromoted});
}

// The step is the difference of the first two codes and is added to integers, not to positions in
// the declaration. Bits double while the step stays constant, so such a range soon hits a number
// that is no code.
TEST(FlagEnumerations, SteppedRangesRunOverCodesAndFailAtTheFirstNonCode) {
  using enum QualifierBits;
  // Codes 1 and 2 give step 1, so the third element would be 3, which names nothing.
  const auto up = collect<QualifierBits>(enumFromThen(QualConst, QualRestrict));
  EXPECT_EQ(up.values, (std::vector{QualConst, QualRestrict}));
  EXPECT_EQ(up.failure, "QualifierBits.toEnum: Cannot match 3");
  // Codes 1 and 4 give step 3. The next number, 7, is still within the limit of 8, so it is
  // converted and fails; the upper bound does not hide the hole.
  const auto bounded = collect<QualifierBits>(enumFromThenTo(QualConst, QualVolatile, QualAtomic));
  EXPECT_EQ(bounded.values, (std::vector{QualConst, QualVolatile}));
  EXPECT_EQ(bounded.failure, "QualifierBits.toEnum: Cannot match 7");

  using enum FieldFlags;
  // The limit is inclusive. When it equals the start, the second element already lies beyond it
  // and only the start remains; with the first two swapped, the limit is the second element and is
  // kept.
  EXPECT_EQ(toVector(enumFromThenTo(FieldBitField, FieldUnnamedBitField, FieldBitField)),
            std::vector{FieldBitField});
  EXPECT_EQ(toVector(enumFromThenTo(FieldUnnamedBitField, FieldBitField, FieldBitField)),
            (std::vector{FieldUnnamedBitField, FieldBitField}));
}

TEST(FlagEnumerations, ZeroStepIsAnErrorInsteadOfEndlessRepetition) {
  // The range is discarded without being read, so these expectations hold only if the step is
  // checked in the call itself and not at the first element. A limit would not help here, since a
  // zero step never reaches it.
  EXPECT_THAT([] { enumFromThen(ParamBits::ParamIsKNRPromoted, ParamBits::ParamIsKNRPromoted); },
              failsWith("enumFromThen{ParamBits}: the step is zero"));
  EXPECT_THAT(
      [] {
        enumFromThenTo(AttributeTag::AT_Used, AttributeTag::AT_Used, AttributeTag::AT_EndAttrs);
      },
      failsWith("enumFromThenTo{AttributeTag}: the step is zero"));
}

TEST(FlagEnumerations, OrderByDeclarationAndShowTheirNames) {
  EXPECT_LT(FieldAccessBits::FieldAccessLValue, FieldAccessBits::FieldAccessArrow);
  EXPECT_EQ(show(IfStmtPresent::IfStmtElse), "IfStmtElse");
  // Precedence 11 is where a compound value would be put in parentheses; a bare name must stay
  // without them.
  EXPECT_EQ(common::showPrec(11, ForStmtPresent::ForStmtCond), "ForStmtCond");
  EXPECT_EQ(
      show(std::vector{InitListFlag::InitListArrayFiller, InitListFlag::InitListFieldInUnion}),
      "[InitListArrayFiller,InitListFieldInUnion]");
  // Checked at compile time: giving one of these three a text form, or taking it from the two
  // below, stops the build instead of failing a test.
  static_assert(!common::hasTextForm<QualifierBits>() && !common::hasTextForm<FunctionBits>() &&
                !common::hasTextForm<FieldAccessBits>());
  static_assert(common::hasTextForm<ParamBits>() && common::hasTextForm<SwitchStmtPresent>());
}

// --- Explicitly coded: the attribute tags

TEST(AttributeTag, CodesHaveGapsThatNameNoValue) {
  using enum AttributeTag;
  EXPECT_EQ(toEnum<AttributeTag>(0), AT_IgnoreMe);
  EXPECT_EQ(toEnum<AttributeTag>(12), AT_ZPage);
  EXPECT_EQ(toEnum<AttributeTag>(25), AT_VRAM);
  EXPECT_EQ(toEnum<AttributeTag>(100), AT_Interrupt);
  EXPECT_EQ(toEnum<AttributeTag>(124), AT_EndAttrs);
  // The numbers sit directly on both sides of the holes and past both ends: valid codes are 0, 12
  // to 25 and 100 to 124.
  for (std::int64_t notACode : {1, 11, 26, 99, 125, -1})
    EXPECT_THAT([=] { toEnum<AttributeTag>(notACode); },
                failsWith("AttributeTag.toEnum: Cannot match " + std::to_string(notACode)));
  EXPECT_EQ(fromEnum(AT_Far24), 24);
  EXPECT_EQ(fromEnum(AT_KernalInterrupt), 112);
  // 1 value at code 0, 14 from 12 to 25 and 25 from 100 to 124 make 40.
  EXPECT_EQ(common::allValues<AttributeTag>().size(), 40u);
}

TEST(AttributeTag, StepsOverTheGaps) {
  using enum AttributeTag;
  // Neighbours follow the declaration, not code plus one: from 0 the successor is 12, and from 25
  // it is 100.
  EXPECT_EQ(succ(AT_IgnoreMe), AT_ZPage);
  EXPECT_EQ(succ(AT_VRAM), AT_Interrupt);
  EXPECT_EQ(pred(AT_Interrupt), AT_VRAM);
  EXPECT_EQ(pred(AT_ZPage), AT_IgnoreMe);
  EXPECT_THAT([] { succ(AT_EndAttrs); },
              failsWith("AttributeTag.succ: AT_EndAttrs has no successor"));
  EXPECT_THAT([] { pred(AT_IgnoreMe); },
              failsWith("AttributeTag.pred: AT_IgnoreMe has no predecessor"));
}

TEST(AttributeTag, Ranges) {
  using enum AttributeTag;
  // Ranges without a step also walk the declaration, so this one passes from 25 to 100 without
  // failing.
  EXPECT_EQ(enumFromTo(AT_Far24, AT_InterruptVector),
            (std::vector{AT_Far24, AT_VRAM, AT_Interrupt, AT_InterruptVector}));
  EXPECT_EQ(enumFrom(AT_MacOS), (std::vector{AT_MacOS, AT_EndAttrs}));
  EXPECT_TRUE(enumFromTo(AT_Interrupt, AT_ZPage).empty());
  EXPECT_EQ(enumFromTo(AT_Used, AT_Used), std::vector{AT_Used});
  // With step 1 from 12 to 25 there is no hole on the way, so the stepped range equals the plain
  // one.
  EXPECT_EQ(toVector(enumFromThenTo(AT_ZPage, AT_Near, AT_VRAM)), enumFromTo(AT_ZPage, AT_VRAM));
  // Step 12 gives 0, 12 and 24; the next number, 36, exceeds the limit of 25 and is never
  // converted.
  EXPECT_EQ(toVector(enumFromThenTo(AT_IgnoreMe, AT_ZPage, AT_VRAM)),
            (std::vector{AT_IgnoreMe, AT_ZPage, AT_Far24}));

  // Same start and step, but the limit now lies beyond 36, so 36 is converted and fails after
  // three good values.
  const auto failing = collect<AttributeTag>(enumFromThenTo(AT_IgnoreMe, AT_ZPage, AT_TextSection));
  EXPECT_EQ(failing.values, (std::vector{AT_IgnoreMe, AT_ZPage, AT_Far24}));
  EXPECT_EQ(failing.failure, "AttributeTag.toEnum: Cannot match 36");

  // Without a limit the range does not stop at the last value: it yields 100 to 124, then fails on
  // 125.
  const auto unbounded = collect<AttributeTag>(enumFromThen(AT_Interrupt, AT_InterruptVector));
  EXPECT_EQ(unbounded.values, enumFrom(AT_Interrupt));
  EXPECT_EQ(unbounded.values.size(), 25u);
  EXPECT_EQ(unbounded.failure, "AttributeTag.toEnum: Cannot match 125");

  // Descending works alike: 12, 0, then -12, which is no code.
  const auto down = collect<AttributeTag>(enumFromThen(AT_ZPage, AT_IgnoreMe));
  EXPECT_EQ(down.values, (std::vector{AT_ZPage, AT_IgnoreMe}));
  EXPECT_EQ(down.failure, "AttributeTag.toEnum: Cannot match -12");
  EXPECT_TRUE(toVector(enumFromThenTo(AT_Near, AT_Far, AT_ZPage)).empty());
}

TEST(AttributeTag, OrdersAndShows) {
  using enum AttributeTag;
  EXPECT_LT(AT_VRAM, AT_Interrupt);
  EXPECT_EQ(std::ranges::min(common::allValues<AttributeTag>()), AT_IgnoreMe);
  EXPECT_EQ(show(AT_KernalInterrupt), "AT_KernalInterrupt");
  EXPECT_EQ(show(std::vector{AT_Near, AT_Far}), "[AT_Near,AT_Far]");
}

// --- Position-coded

TEST(PositionCoded, CodesAreDeclarationPositions) {
  // Codes here are positions, so inserting or reordering a value shifts those after it. The
  // samples from the middle and the end of the lists catch such a shift.
  EXPECT_EQ(toEnum<TopTags>(0), TopTags::TT_DefFunctionC);
  EXPECT_EQ(toEnum<TopTags>(89), TopTags::TT_SetLine32);
  EXPECT_EQ(toEnum<TopTags>(109), TopTags::TT_StaticAssert);
  EXPECT_EQ(fromEnum(TopTags::TT_SetColumn), 90);
  EXPECT_EQ(fromEnum(TopTags::TT_SetColumn32), 91);
  EXPECT_EQ(fromEnum(TopTags::TT_Type), 104);
  EXPECT_EQ(fromEnum(TopTags::TT_Type32), 105);
  EXPECT_EQ(toEnum<CastKind>(24), CastKind::IntegralCast);
  EXPECT_EQ(toEnum<CastKind>(44), CastKind::AddressSpaceConversionRefVar);
  EXPECT_EQ(fromEnum(CastKind::NoOp), 3);
  EXPECT_EQ(fromEnum(CastKind::ArrayToPointerDecay), 9);
  EXPECT_EQ(fromEnum(CastKind::FloatingCast), 30);
  EXPECT_EQ(fromEnum(CastKind::AddressSpaceConversion), 42);
  EXPECT_EQ(toEnum<BuiltinTypes>(5), BuiltinTypes::BuiltinTypeNullPtr);
  EXPECT_EQ(toEnum<IntegerKind>(6), IntegerKind::IntegerInt);
  EXPECT_EQ(toEnum<IntegerKind>(13), IntegerKind::IntegerUInt128);
  EXPECT_EQ(fromEnum(IntegerKind::IntegerLong), 8);
  EXPECT_EQ(fromEnum(IntegerKind::IntegerLongLong), 10);
  EXPECT_EQ(fromEnum(FloatKind::FloatingPointDouble), 1);
  EXPECT_EQ(fromEnum(Linkage::LinkageExtern), 3);
  EXPECT_EQ(fromEnum(CaseTag::EndCase), 0);
  EXPECT_EQ(toEnum<XArraySizeModifier>(2), XArraySizeModifier::Star);
  EXPECT_EQ(toEnum<UETT>(1), UETT::UETT_TypeTrait);
  EXPECT_EQ(fromEnum(IntVariant::ABORT), 4);
  EXPECT_EQ(fromEnum(IntVariant::NMI), 6);
  EXPECT_EQ(fromEnum(CharKind::UTF16), 3);
  EXPECT_EQ(fromEnum(TagKind::TagInterface), 3);
}

TEST(PositionCoded, RejectCodesOutsideTheirRange) {
  // Builds the expected text. The last argument is the highest valid position, one less than the
  // number of values: range("FloatKind", 3, 2) ends in "range (0,2)" for an enumeration of three.
  const auto range = [](std::string type, std::int64_t tag, int last) {
    return "toEnum{" + type + "}: tag (" + std::to_string(tag) +
           ") is outside of enumeration's range (0," + std::to_string(last) + ")";
  };
  EXPECT_THAT([] { toEnum<TopTags>(110); }, failsWith(range("TopTags", 110, 109)));
  EXPECT_THAT([] { toEnum<TopTags>(-1); }, failsWith(range("TopTags", -1, 109)));
  EXPECT_THAT([] { toEnum<CastKind>(45); }, failsWith(range("CastKind", 45, 44)));
  EXPECT_THAT([] { toEnum<BuiltinTypes>(6); }, failsWith(range("BuiltinTypes", 6, 5)));
  EXPECT_THAT([] { toEnum<IntegerKind>(14); }, failsWith(range("IntegerKind", 14, 13)));
  EXPECT_THAT([] { toEnum<IntegerKind>(-1); }, failsWith(range("IntegerKind", -1, 13)));
  EXPECT_THAT([] { toEnum<FloatKind>(3); }, failsWith(range("FloatKind", 3, 2)));
  EXPECT_THAT([] { toEnum<Linkage>(5); }, failsWith(range("Linkage", 5, 4)));
  EXPECT_THAT([] { toEnum<CaseTag>(4); }, failsWith(range("CaseTag", 4, 3)));
  EXPECT_THAT([] { toEnum<XArraySizeModifier>(3); }, failsWith(range("XArraySizeModifier", 3, 2)));
  EXPECT_THAT([] { toEnum<TagKind>(4); }, failsWith(range("TagKind", 4, 3)));
  EXPECT_THAT([] { toEnum<CharKind>(5); }, failsWith(range("CharKind", 5, 4)));
  EXPECT_THAT([] { toEnum<IntVariant>(7); }, failsWith(range("IntVariant", 7, 6)));
  EXPECT_THAT([] { toEnum<UETT>(-1); }, failsWith(range("UETT", -1, 1)));
}

TEST(PositionCoded, SuccessorAndPredecessor) {
  EXPECT_EQ(succ(TopTags::TT_EndStmtBlock), TopTags::TT_SetFilename);
  EXPECT_EQ(pred(TopTags::TT_Call), TopTags::TT_CompoundLiteralExpr);
  EXPECT_EQ(succ(CastKind::AddressSpaceConversion), CastKind::BuiltinFnToFnPtr);
  EXPECT_EQ(succ(CastKind::BuiltinFnToFnPtr), CastKind::AddressSpaceConversionRefVar);
  EXPECT_EQ(pred(CastKind::NoOp), CastKind::LValueToRValue);
  EXPECT_EQ(succ(IntegerKind::IntegerULongLong), IntegerKind::IntegerInt128);
  EXPECT_EQ(pred(Linkage::LinkageStatic), Linkage::LinkageStaticLocal);
  EXPECT_EQ(succ(UETT::UETT_UnaryExpr), UETT::UETT_TypeTrait);
  EXPECT_EQ(pred(IntVariant::IRQ), IntVariant::BRK);
  // These messages name only the type and the direction, not the value at the end.
  EXPECT_THAT([] { succ(TopTags::TT_StaticAssert); },
              failsWith("succ{TopTags}: tried to take `succ' of last tag in enumeration"));
  EXPECT_THAT([] { pred(CastKind::BitCast); },
              failsWith("pred{CastKind}: tried to take `pred' of first tag in enumeration"));
  EXPECT_THAT([] { succ(CaseTag::RangeCase); },
              failsWith("succ{CaseTag}: tried to take `succ' of last tag in enumeration"));
  EXPECT_THAT([] { pred(FloatKind::FloatingPointFloat); },
              failsWith("pred{FloatKind}: tried to take `pred' of first tag in enumeration"));
  EXPECT_THAT([] { succ(UETT::UETT_TypeTrait); },
              failsWith("succ{UETT}: tried to take `succ' of last tag in enumeration"));
  EXPECT_THAT(
      [] { pred(XArraySizeModifier::Normal); },
      failsWith("pred{XArraySizeModifier}: tried to take `pred' of first tag in enumeration"));
  EXPECT_THAT([] { pred(IntVariant::BRK); },
              failsWith("pred{IntVariant}: tried to take `pred' of first tag in enumeration"));
}

TEST(PositionCoded, Ranges) {
  EXPECT_EQ(enumFrom(TopTags::TT_SetFilename).size(), 23u);
  // The result converts straight to a vector, with no need for collect, because running off the
  // end is not an error here. Codes 1, 3, 5 up to 109 make 55 values.
  const std::vector<TopTags> odd = enumFromThen(TopTags::TT_Add, TopTags::TT_FieldAccess);
  EXPECT_EQ(odd.size(), 55u);
  EXPECT_EQ(odd.back(), TopTags::TT_StaticAssert);
  // Descends through 5, 3 and 1 and stops, since -1 is below the first position.
  EXPECT_EQ(enumFromThen(TopTags::TT_Div, TopTags::TT_FieldAccess),
            (std::vector{TopTags::TT_Div, TopTags::TT_FieldAccess, TopTags::TT_Add}));
  EXPECT_EQ(enumFromThenTo(TopTags::TT_Add, TopTags::TT_And, TopTags::TT_Sub),
            (std::vector{TopTags::TT_Add, TopTags::TT_And, TopTags::TT_Mul, TopTags::TT_Shr}));
  EXPECT_TRUE(enumFromTo(TopTags::TT_Xor, TopTags::TT_Add).empty());

  using enum CastKind;
  // Codes 0, 3, 6 up to 42 make 15 values; 45 would be past the last position, 44.
  const std::vector<CastKind> everyThird = enumFromThen(BitCast, NoOp);
  EXPECT_EQ(everyThird.size(), 15u);
  EXPECT_EQ(everyThird.back(), AddressSpaceConversion);
  EXPECT_EQ(enumFromThen(NoOp, BitCast), (std::vector{NoOp, BitCast}));
  EXPECT_EQ(
      enumFromThenTo(FloatingRealToComplex, FloatingComplexToBoolean, IntegralComplexCast),
      (std::vector{FloatingRealToComplex, FloatingComplexToBoolean,
                   FloatingComplexToIntegralComplex, IntegralComplexToReal, IntegralComplexCast}));

  using enum IntegerKind;
  // Step 2 from 1 to 13 picks out the unsigned kinds, which alternate with the signed ones in this
  // stretch.
  EXPECT_EQ(enumFromThen(IntegerChar_U, IntegerUChar),
            (std::vector{IntegerChar_U, IntegerUChar, IntegerUShort, IntegerUInt, IntegerULong,
                         IntegerULongLong, IntegerUInt128}));
  EXPECT_EQ(enumFromThenTo(IntegerUInt128, IntegerULongLong, IntegerUChar),
            (std::vector{IntegerUInt128, IntegerULongLong, IntegerULong, IntegerUInt, IntegerUShort,
                         IntegerUChar}));
  EXPECT_EQ(enumFromThen(BuiltinTypes::BuiltinTypeNullPtr, BuiltinTypes::BuiltinTypeUnsigned),
            (std::vector{BuiltinTypes::BuiltinTypeNullPtr, BuiltinTypes::BuiltinTypeUnsigned,
                         BuiltinTypes::BuiltinTypeBool}));
  // Codes 0 and 2; the next, 4, passes the limit of 3, so RangeCase itself is not included.
  EXPECT_EQ(enumFromThenTo(CaseTag::EndCase, CaseTag::DefaultCase, CaseTag::RangeCase),
            (std::vector{CaseTag::EndCase, CaseTag::DefaultCase}));

  using enum IntVariant;
  EXPECT_EQ(enumFrom(FIQ), (std::vector{FIQ, SWI, ABORT, UNDEF, NMI}));
  // Positions 0, 2, 4, 6, then the reverse direction with step -3: 6, 3, 0. The bounded case gives
  // 1, 3, 5 and leaves out the limit, 6, because the step jumps over it.
  EXPECT_EQ(enumFromThen(BRK, FIQ), (std::vector{BRK, FIQ, ABORT, NMI}));
  EXPECT_EQ(enumFromThen(NMI, SWI), (std::vector{NMI, SWI, BRK}));
  EXPECT_EQ(enumFromThenTo(IRQ, SWI, NMI), (std::vector{IRQ, SWI, UNDEF}));
  // The step points upwards while the limit lies below the start, so not even the start is
  // produced.
  EXPECT_TRUE(enumFromThenTo(CharKind::Wide, CharKind::UTF8, CharKind::ASCII).empty());
  EXPECT_EQ(enumFromTo(XArraySizeModifier::Static, XArraySizeModifier::Static),
            std::vector{XArraySizeModifier::Static});
}

TEST(PositionCoded, OrderAndShow) {
  EXPECT_LT(CastKind::NoOp, CastKind::BaseToDerived);
  EXPECT_EQ(std::max(CastKind::IntegralCast, CastKind::NoOp), CastKind::IntegralCast);
  EXPECT_EQ(std::min(IntegerKind::IntegerUChar, IntegerKind::IntegerShort),
            IntegerKind::IntegerUChar);
  EXPECT_GT(XArraySizeModifier::Star, XArraySizeModifier::Normal);
  EXPECT_LT(CharKind::UTF8, CharKind::UTF16);
  EXPECT_EQ(common::showPrec(11, TopTags::TT_SpaceShip), "TT_SpaceShip");
  EXPECT_EQ(show(IntegerKind::IntegerChar_S), "IntegerChar_S");
  EXPECT_EQ(show(CastKind::AnyPointerToBlockPointerCast), "AnyPointerToBlockPointerCast");
  EXPECT_EQ(show(std::vector{TopTags::TT_LT, TopTags::TT_GT}), "[TT_LT,TT_GT]");
  EXPECT_EQ(show(std::vector{XArraySizeModifier::Normal, XArraySizeModifier::Star}),
            "[Normal,Star]");
  // The element type has to be spelled out, as an empty list offers nothing to deduce it from.
  EXPECT_EQ(show(std::vector<UETT>{}), "[]");
}

} // namespace
} // namespace definitions_test
} // namespace vornale::translator::clang
