/*
 * Checks how integer constants are cut to a type's width, how floating constants become bit
 * patterns and how function types are rewritten for calls. Constants go in as expressions and are
 * compared as the signed 64-bit number of the Value that comes out. The cases share one
 * configuration and a few fixed types, and a helper builds the function types, which are wrapped
 * as unqualified types on both sides of a comparison. Refused input is matched by the text of its
 * internal error.
 */
#include "translator/compiler/il/normalize.hpp"

#include "common/symbol.hpp"
#include "object/expr/operators.hpp"
#include "translator/compiler/il/cast_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il::normalize_test {
namespace {

using namespace tree_test;

// At namespace scope, so that the lambdas below without a capture list can name these constants.
const CastConfig<Attr> config = castConfig();
const QualType unsignedChar = unsignedOf(8, clang::IntegerKind::IntegerUChar);
const QualType signedChar = signedOf(8, clang::IntegerKind::IntegerSChar);
const QualType longLong = signedOf(64, clang::IntegerKind::IntegerLongLong);
const QualType int128 = unsignedOf(128, clang::IntegerKind::IntegerUInt128);

// A node of another kind records a failure and gives 0, so the test goes on without reading
// through a null pointer.
std::int64_t valueOf(const expr::Expr& e) {
  const auto* value = e.get<expr::Value>();
  EXPECT_NE(value, nullptr);
  return value ? value->value : 0;
}

// In 8 bits 255 is 0xFF; its top bit is set, so ones fill the bits above and the result is -1 even
// though the type is unsigned. 256 keeps only eight zero bits, and -129 ends in 0x7F, whose clear
// top bit gives 127.
TEST(NormalizeReduce, GivesTheCanonicalFormOfTheWidth) {
  const struct {
    QualType type;
    std::int64_t given;
    std::int64_t expected;
  } cases[] = {
      {unsignedChar, 255, -1},
      {unsignedChar, 127, 127},
      {unsignedChar, 256, 0},
      {signedChar, -129, 127},
      {longLong, INT64_MIN, INT64_MIN},
      {longLong, -2, -2},
      // Above 64 bits every bit stays and nothing is sign-extended.
      {int128, -1, -1},
      {int128, INT64_MIN, INT64_MIN},
      // A pointer is masked to its 32 bits, never sign-extended.
      {pointerTo(intType), -1, 0xFFFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueOf(normalizeReduce(config, c.type)(expr::Value{c.given})), c.expected)
        << common::show(c.type) << " " << c.given;
}

TEST(NormalizeReduce, ReducesTheConstantFirst) {
  const expr::Expr sum = expr::Binary{expr::eaddOperator, expr::Value{200}, expr::Value{100}};
  // The sum 300 loses 256 in 8 bits; 44 has a clear top bit and so stays positive.
  EXPECT_EQ(valueOf(normalizeReduce(config, unsignedChar)(sum)), 44);
  expectInternalError(
      [] { normalizeReduce(config, unsignedChar)(expr::Identifier{common::intern("x")}); },
      "internal error: ensureValue: the constant does not reduce to a value");
}

TEST(NormalizeReduce, ReadsACastConstantAsItsSourceType) {
  const QualType shortType16 = signedOf(16, clang::IntegerKind::IntegerShort);
  // Read as unsigned char, 255 stays 255 and fits 16 bits with the top bit clear. Read as signed
  // char it is already -1 before the widening, and stays -1.
  EXPECT_EQ(valueOf(normalizeReduceForCast(config, shortType16, unsignedChar)(expr::Value{255})),
            255);
  EXPECT_EQ(valueOf(normalizeReduceForCast(config, shortType16, signedChar)(expr::Value{255})), -1);
}

TEST(NormalizeReduce, RefusesAWidthOfZero) {
  // A changed copy, since the other tests share the original configuration.
  CastConfig<Attr> voidSized = config;
  voidSized.typeSize = [](std::string_view, const QualType&) { return common::BitSize{0}; };
  // No constant is applied here: the width is checked as soon as the rewrite is built.
  expectInternalError([&] { normalizeReduce(voidSized, plain(Void{})); },
                      "internal error: normalizeReduce: type void has size 0");
}

// For 8 bits, the bits from 8 up must be all clear or all set. 200 has them clear and is accepted
// as an unsigned number, then comes back as -56; 300 is 0x12C, with bit 8 set and the rest clear,
// so there is no result.
TEST(ValueBitsPreserved, KeepsValuesTheWidthHolds) {
  const struct {
    std::int64_t given;
    std::optional<std::int64_t> expected;
  } cases[] = {{200, -56}, {-56, -56}, {300, std::nullopt}, {-128, -128}, {0, 0}};
  for (const auto& c : cases) {
    const auto preserved = valueBitsPreserved(config, signedChar, expr::Value{c.given});
    ASSERT_EQ(preserved.has_value(), c.expected.has_value()) << c.given;
    if (preserved) {
      EXPECT_EQ(valueOf(*preserved), *c.expected) << c.given;
    }
  }
  // At 64 bits no bits lie above the width, so even the smallest number is held.
  EXPECT_EQ(valueOf(*valueBitsPreserved(config, longLong, expr::Value{INT64_MIN})), INT64_MIN);
  // The sum is constant, but this check takes only a plain Value and does not reduce its argument
  // first as normalizeReduce does.
  expectInternalError(
      [] {
        valueBitsPreserved(config, signedChar,
                           expr::Binary{expr::eaddOperator, expr::Value{1}, expr::Value{2}});
      },
      "internal error: valueBitsPreserved: the constant is not a value");
}

TEST(FloatingConstants, AreTheirBitPatterns) {
  // The pattern is 0xBF800000: the float's sign lands in bit 31, and zero extension keeps the
  // 64-bit number positive.
  EXPECT_EQ(valueOf(floatExprValue(-1.0f)), 3212836864);
  EXPECT_EQ(valueOf(floatExprValue(1.0f)), 0x3F800000);
  EXPECT_EQ(valueOf(doubleExprValue(1.0)), 4607182418800017408);
  // A double's sign is bit 63, so the same pattern read as a signed number is negative.
  EXPECT_EQ(valueOf(doubleExprValue(-2.0)), static_cast<std::int64_t>(0xC000000000000000));
}

const QualType record = plain(Struct{Tag{TagIdent{3}, "r"}});

// `variadic` is the number of fixed parameters, not counting a hidden result pointer; without a
// value the function takes no "...".
Type function(QualType result, std::vector<QualType> parameters,
              std::optional<std::int64_t> variadic = std::nullopt, bool prototyped = true) {
  return FunType<NoAnnotation>{
      std::move(result), std::move(parameters), IsPrototyped{prototyped}, IsVariadic{variadic}, {}};
}

const QualType recordPointer = unqual(Pointer<NoAnnotation>{record});

TEST(CallTypes, PassRecordsByReference) {
  EXPECT_EQ(mkRefType(config, record), recordPointer);
  EXPECT_EQ(mkRefType(config, intType), intType);

  // When the result is a record, the first parameter is taken as the hidden pointer and the fixed
  // count starts after it. With a count of 1, the second parameter becomes a pointer and the third
  // stays a record.
  const struct {
    std::string name;
    Type given;
    Type expected;
  } cases[] = {
      {"without a hidden result", function(intType, {record, intType, record}),
       function(intType, {recordPointer, intType, recordPointer})},
      {"with a hidden result", function(record, {recordPointer, record, record}),
       function(record, {recordPointer, recordPointer, recordPointer})},
      {"with a hidden result and one fixed parameter",
       function(record, {recordPointer, record, record}, 1),
       function(record, {recordPointer, recordPointer, record}, 1)},
      {"with a hidden result and no fixed parameter",
       function(record, {recordPointer, record, record}, 0),
       function(record, {recordPointer, record, record}, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unqual(refPassingFunType(config, c.given)), unqual(c.expected)) << c.name;
}

TEST(CallTypes, ReturnRecordsThroughAHiddenPointer) {
  // The new pointer goes in front, so two parameters become three, and the record parameter is
  // then turned into a pointer of its own.
  EXPECT_EQ(unqual(hiddenType(config, function(record, {record, intType}))),
            unqual(function(recordPointer, {recordPointer, recordPointer, intType})));
  EXPECT_EQ(unqual(hiddenType(config, function(intType, {record}))),
            unqual(function(intType, {recordPointer})));
  expectInternalError([] { hiddenType(config, intPart); },
                      "internal error: hiddenType: not a function type: int");
  expectInternalError([] { refPassingFunType(config, intPart); },
                      "internal error: refPassingFunType: not a function type: int");
}

TEST(CallTypes, TakeArgumentTypesWithoutPrototype) {
  const std::vector<T> arguments{refVar(intType, 1), refVar(charType, 2), refVar(record, 3)};
  // The empty parameter list makes the argument types the parameters, and this happens before the
  // by-reference step, so the record ends up as a pointer.
  EXPECT_EQ(unqual(knrType(arguments, config, function(intType, {}, std::nullopt, false))),
            unqual(function(intType, {intType, charType, recordPointer}, std::nullopt, false)));
  // The arguments past the parameters go to "..." as they are.
  EXPECT_EQ(unqual(knrType(arguments, config, function(intType, {record}, 1))),
            unqual(function(intType, {recordPointer, charType, record}, 1)));
  // With a parameter list and no "...", the two surplus arguments add nothing.
  EXPECT_EQ(unqual(knrType(arguments, config, function(intType, {record}))),
            unqual(function(intType, {recordPointer})));
}

} // namespace
} // namespace vornale::translator::compiler::il::normalize_test
