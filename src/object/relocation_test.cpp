/*
 * Checks relocation from the range test of a single field up to whole descriptors, recorded
 * targets and tables. Field values are driven through builders that return the number unchanged,
 * and a helper turns each outcome into text, so that one string comparison covers both the value
 * and the kind and wording of a failure. The descriptor and table cases share a small factory that
 * makes kinds with a one-byte signed position value, whatever width they declare. The cases that
 * look for a target build a request around such a kind and compare the addend and symbol found.
 */
#include "object/relocation.hpp"

#include "object/expr/operators.hpp"
#include "object/expr/reduce.hpp"
#include "object/symbol.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace vornale::translator {
namespace {

using expr::Expr;
using expr::ExprErrorKind;

Expr v(std::int64_t n) { return expr::Value{n}; }
Expr id(std::string_view name) { return expr::Identifier{mkSymbol(name)}; }

// The display transform for messages that show numbers as they are.
const expr::Display identity = [](std::int64_t n) { return n; };

// The outcome of a check as text: the value the builder was given, or the
// kind and message of the failure.
std::string outcome(const std::expected<std::int64_t, expr::ExprError>& r) {
  if (r)
    return std::to_string(*r);
  // Any kind other than RangeError is printed as ExprError.
  return (r.error().kind == ExprErrorKind::RangeError ? "RangeError: " : "ExprError: ") +
         r.error().message;
}

// The builder that passes the field value through, so the cases see the masked and scaled number
// itself.
std::int64_t asField(std::int64_t n) { return n; }

// --- Range checks -------------------------------------------------------------------

using Check = std::expected<std::int64_t, expr::ExprError> (*)(std::int64_t);

// Plain functions with one signature, so that the table of cases below can hold them as Check
// pointers.
std::expected<std::int64_t, expr::ExprError> signed8(std::int64_t n) {
  return symbolRangeCheckSigned(asField, 8, v(n), identity, notScaled);
}
std::expected<std::int64_t, expr::ExprError> unsigned8(std::int64_t n) {
  return symbolRangeCheckUnsigned(asField, 8, v(n), identity, notScaled);
}
std::expected<std::int64_t, expr::ExprError> mixed8(std::int64_t n) {
  return symbolRangeCheck(asField, 8, v(n), identity, notScaled);
}

TEST(RelocationRangeCheck, SignedUnsignedAndMixedRangesOfAByte) {
  struct Case {
    Check check;
    std::int64_t value;
    std::string expected;
  };
  // An accepted negative value comes back masked to the field's bits: -128 becomes 128 and -1
  // becomes 255. Each range is tested at its bounds and one step beyond them.
  const Case cases[] = {
      {signed8, -128, "128"},
      {signed8, 127, "127"},
      {signed8, -129, "RangeError: value -129 is out of range, allowed range is -128 to 127"},
      {signed8, 128, "RangeError: value 128 is out of range, allowed range is -128 to 127"},
      {unsigned8, 255, "255"},
      {unsigned8, 0, "0"},
      {unsigned8, -1, "RangeError: value -1 is out of range, allowed range is 0 to 255"},
      {unsigned8, 256, "RangeError: value 256 is out of range, allowed range is 0 to 255"},
      {mixed8, -1, "255"},
      {mixed8, 255, "255"},
      {mixed8, -128, "128"},
      {mixed8, 256, "RangeError: value 256 is out of range, allowed range is -128 to 255"},
      {mixed8, -129, "RangeError: value -129 is out of range, allowed range is -128 to 255"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(c.check(c.value)), c.expected) << c.value;
}

TEST(RelocationRangeCheck, TwelveBitFieldTakesBothSpellings) {
  // 12 bits give M = 4095 and a lowest value of -(4095 >> 1) - 1 = -2048, whose low 12 bits are
  // 2048.
  EXPECT_EQ(outcome(symbolRangeCheck(asField, 12, v(-2048), identity, notScaled)), "2048");
  EXPECT_EQ(outcome(symbolRangeCheck(asField, 12, v(4095), identity, notScaled)), "4095");
  // -1 and 4095 are two spellings of the same twelve set bits.
  EXPECT_EQ(outcome(symbolRangeCheck(asField, 12, v(-1), identity, notScaled)), "4095");
  EXPECT_EQ(outcome(symbolRangeCheck(asField, 12, v(4096), identity, notScaled)),
            "RangeError: value 4096 is out of range, allowed range is -2048 to 4095");
  EXPECT_EQ(outcome(symbolRangeCheck(asField, 12, v(-2049), identity, notScaled)),
            "RangeError: value -2049 is out of range, allowed range is -2048 to 4095");
}

TEST(RelocationRangeCheck, WidthZeroMasksNothing) {
  // Width 0 gives M = 0 and so a signed range of -1 to 0. Masking with M would turn -1 into 0; the
  // result -1 shows that the mask is left out.
  EXPECT_EQ(outcome(symbolRangeCheckSigned(asField, 0, v(-1), identity, notScaled)), "-1");
  EXPECT_EQ(outcome(symbolRangeCheckSigned(asField, 0, v(1), identity, notScaled)),
            "RangeError: value 1 is out of range, allowed range is -1 to 0");
  EXPECT_EQ(outcome(symbolRangeCheckUnsigned(asField, 0, v(0), identity, notScaled)), "0");
  EXPECT_EQ(outcome(symbolRangeCheckUnsigned(asField, 0, v(-1), identity, notScaled)),
            "RangeError: value -1 is out of range, allowed range is 0 to 0");
  // The mixed range is also -1 to 0 here, since its upper end M is 0.
  EXPECT_EQ(outcome(symbolRangeCheck(asField, 0, v(-1), identity, notScaled)), "-1");
}

TEST(RelocationRangeCheck, ScalingTestsTheMaskedValueAfterTheRange) {
  // A field of 7 bits holding an even value halved: the range is that of 8
  // bits.
  const Scaling halved{[](std::int64_t n) { return n % 2 == 0; },
                       [](std::int64_t n) { return n >> 1; },
                       [](std::int64_t width) { return width + 1; }};
  // Captures the scaling by reference and is called only within this test, while the scaling
  // lives.
  const auto check = [&](std::int64_t n) {
    return outcome(symbolRangeCheckSigned(asField, 7, v(n), identity, halved));
  };
  // -2 is in range, is masked to 254 in 8 bits, and is halved to 127, which fits the 7 bits of the
  // field.
  EXPECT_EQ(check(-2), "127");
  // Masked to 128 before halving; halving first would have given -64.
  EXPECT_EQ(check(-128), "64");
  EXPECT_EQ(check(126), "63");
  // 5 is within the range but odd, so the validity test refuses it.
  EXPECT_EQ(check(5), "RangeError: invalid scaled value");
  // 301 is odd as well, yet the range error is reported, because the range is tested before the
  // scaling.
  EXPECT_EQ(check(301), "RangeError: value 301 is out of range, allowed range is -128 to 127");
}

TEST(RelocationRangeCheck, DisplayTransformChangesOnlyTheMessage) {
  const expr::Display doubled = [](std::int64_t n) { return n * 2; };
  // The range of 4 bits is 0 to 15. The test runs on the real 20, and only the message doubles the
  // value and both bounds.
  EXPECT_EQ(outcome(symbolRangeCheckUnsigned(asField, 4, v(20), doubled, notScaled)),
            "RangeError: value 40 is out of range, allowed range is 0 to 30");
  // An accepted value is not passed through the display transform: 15 stays 15, not 30.
  EXPECT_EQ(outcome(symbolRangeCheckUnsigned(asField, 4, v(15), doubled, notScaled)), "15");
}

TEST(RelocationRangeCheck, ExpressionsWithoutValueAreUnsolvable) {
  // The symbol has no value, so the sum cannot be reduced to a number, and both the checked and
  // the unchecked form must say so.
  const Expr undefined = expr::eadd(id("reloc-test-undefined"), v(1));
  EXPECT_EQ(outcome(symbolRangeCheckSigned(asField, 8, undefined, identity, notScaled)),
            "ExprError: unsolvable expression");
  EXPECT_EQ(outcome(noSymbolRangeCheck(asField, 8, undefined, identity, notScaled)),
            "ExprError: unsolvable expression");
}

TEST(RelocationRangeCheck, ErrorsOfTheOperandPassUnchanged) {
  // The sum holds both an undefined symbol and an error. The error's own text must win over the
  // general "unsolvable expression".
  const Expr failed =
      expr::eadd(id("x"), expr::Bottom{std::nullopt, expr::exprError("undefined section: text2")});
  EXPECT_EQ(outcome(symbolRangeCheckUnsigned(asField, 8, failed, identity, notScaled)),
            "ExprError: undefined section: text2");
  EXPECT_EQ(outcome(noSymbolRangeCheck(asField, 8, failed, identity, notScaled)),
            "ExprError: undefined section: text2");
}

TEST(RelocationRangeCheck, NoRangeCheckNeitherTestsNorMasks) {
  // The width of 8 is passed but has no effect: -1 is not masked to 255, and 100000 is not
  // refused.
  EXPECT_EQ(outcome(noSymbolRangeCheck(asField, 8, v(-1), identity, notScaled)), "-1");
  EXPECT_EQ(outcome(noSymbolRangeCheck(asField, 8, v(100000), identity, notScaled)), "100000");
}

TEST(RelocationRangeCheck, TheBuilderMakesTheResult) {
  const auto word = [](std::int64_t n) { return "word " + std::to_string(n); };
  // The result type follows the builder, here a string instead of a number; 1023 is the largest
  // value of 10 bits.
  const std::expected<std::string, expr::ExprError> r =
      symbolRangeCheckUnsigned(word, 10, v(1023), identity, notScaled);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "word 1023");
}

// --- Descriptors --------------------------------------------------------------------

// A one-byte signed field holding value plus addend.
std::expected<std::int64_t, expr::ExprError> signedByte(const RelocationContext&, const Expr& value,
                                                        const Addend& addend) {
  // Both operands must already be plain values, as a position value does not reduce expressions
  // itself.
  const auto* x = value.get<expr::Value>();
  const auto* a = addend.value.get<expr::Value>();
  if (x == nullptr || a == nullptr)
    return cannotRelocate;
  // The range applies to the sum and not to its parts: 130 with addend -3 gives 127 and is
  // accepted.
  return symbolRangeCheckSigned(asField, 8, v(x->value + a->value), identity, notScaled);
}

// Makes a descriptor whose number, width, size and linker flag vary while its arithmetic stays
// that of one signed byte. partSize is therefore only a label here and a key for the data table;
// it does not change the range.
RelocationDesc kind(std::uint8_t number, std::int64_t partSize, std::uint64_t size = 1,
                    bool linkerOnly = false) {
  return RelocationDesc{{
      .relID = RelID{number},
      .relSize = common::StorageSize{size},
      .relPartSize = common::BitSize{partSize},
      .relPositionValue = signedByte,
      .relValueShift = std::identity{},
      .relLinkerOnly = linkerOnly,
      .relDotted = std::vector(size == 0 ? 1 : size, std::function<Expr(const Expr&)>(dotted)),
      .relUseCheck = noRelUseCheck,
  }};
}

TEST(RelocationDescriptor, PositionValueRefusesNonValues) {
  const RelocationDesc byte = kind(1, 8);
  // Value and addend are each replaced by a symbol in turn, since either one alone must be enough
  // for the refusal.
  EXPECT_EQ(outcome(byte.relPositionValue(noRelocationContext, id("x"), Addend{v(0)})),
            "ExprError: internal error: relocation cannot relocate non-values");
  EXPECT_EQ(outcome(byte.relPositionValue(noRelocationContext, v(3), Addend{id("x")})),
            "ExprError: internal error: relocation cannot relocate non-values");
  // -3 + 1 = -2, which is 254 in 8 bits.
  EXPECT_EQ(outcome(byte.relPositionValue(noRelocationContext, v(-3), Addend{v(1)})), "254");
}

TEST(RelocationDescriptor, DottedHasOneEntryPerStorageUnit) {
  // A field of size 0 still gets one function, not an empty list.
  EXPECT_EQ(kind(1, 8, 0).relDotted.size(), 1u);
  EXPECT_EQ(kind(1, 16, 2).relDotted.size(), 2u);
  EXPECT_TRUE(dotted(v(7)).is<expr::RelocationMarker>());
}

TEST(RelocationDescriptor, ReductionFoldsOnlyWhatTheLinkerNeedNotCompute) {
  // Places a relocation operator over the operand and reduces it, so that the outcome shows
  // whether the descriptor's position value was applied.
  const auto over = [](const RelocationDesc& desc, const Expr& operand) {
    return expr::reduceExpr(expr::baseReduce,
                            expr::RelocationOperator{
                                ".byte", std::make_shared<const RelocationDesc>(desc), 0, operand});
  };
  // The fold replaces the operator by the field's contents, so -1 becomes the masked 255.
  const Expr folded = over(kind(1, 8), v(-1));
  ASSERT_TRUE(folded.is<expr::Value>());
  EXPECT_EQ(folded.get<expr::Value>()->value, 255);
  // The operand is the same -1 as above; the linker-only flag alone keeps the operator.
  EXPECT_TRUE(over(kind(1, 8, 1, true), v(-1)).is<expr::RelocationOperator>());
  // A failing computation leaves the operator in place.
  EXPECT_TRUE(over(kind(1, 8), v(300)).is<expr::RelocationOperator>());
}

TEST(RelocationDescriptor, NoRelUseCheckAcceptsEverything) {
  // The target is a plain number here and an address further down, so both alternatives of
  // RelocationUseTarget are covered.
  EXPECT_EQ(noRelUseCheck(Unplaced{}, std::int64_t{5}), std::nullopt);
  const Address placed = PlacedAddress{AddressPrefix{std::nullopt, 1, "rom"}, 0x100};
  EXPECT_EQ(noRelUseCheck(placed, placed), std::nullopt);
  EXPECT_EQ(kind(1, 8).relUseCheck(placed, std::int64_t{-1}), std::nullopt);
}

TEST(RelocationDescriptor, LiftingAddsNoLoadTimeVariant) {
  // The values differ from the factory's defaults where they can, the linker flag above all, so
  // that a field lost or swapped in lifting would show.
  const LoadRelocationDesc lifted = liftToLoadReloc(kind(7, 8, 1, true));
  EXPECT_EQ(lifted.relID, RelID{7});
  EXPECT_EQ(lifted.relSize, common::StorageSize{1});
  EXPECT_EQ(lifted.relPartSize, common::BitSize{8});
  EXPECT_TRUE(lifted.relLinkerOnly);
  EXPECT_EQ(lifted.relDotted.size(), 1u);
  EXPECT_EQ(lifted.relValueShift(-9), -9);

  // The field value is the one the original kind gives, now paired with an empty load-time
  // variant.
  const auto value = lifted.relPositionValue(noRelocationContext, v(-1), Addend{v(0)});
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, (LoadRelocatedValue{255, std::nullopt}));

  // Failures must come through lifting with kind and message unchanged, first for a non-value and
  // then for a value out of range.
  const auto refused = lifted.relPositionValue(noRelocationContext, id("x"), Addend{v(0)});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ExprErrorKind::ExprError);
  EXPECT_EQ(refused.error().message, "internal error: relocation cannot relocate non-values");

  // 200 would fit an unsigned byte, but the position value checks the signed range.
  const auto outOfRange = lifted.relPositionValue(noRelocationContext, v(200), Addend{v(0)});
  ASSERT_FALSE(outOfRange.has_value());
  EXPECT_EQ(outOfRange.error().kind, ExprErrorKind::RangeError);
  EXPECT_EQ(outOfRange.error().message, "value 200 is out of range, allowed range is -128 to 127");
}

TEST(RelocationDescriptor, UnusedRelocationAlwaysFails) {
  const RelocationDesc unused = unusedRelocation(RelID{42});
  EXPECT_EQ(unused.relID, RelID{42});
  EXPECT_EQ(unused.relSize, common::StorageSize{1});
  EXPECT_EQ(unused.relPartSize, common::BitSize{8});
  EXPECT_FALSE(unused.relLinkerOnly);
  EXPECT_EQ(unused.relValueShift(12345), 12345);
  ASSERT_EQ(unused.relDotted.size(), 1u);
  EXPECT_TRUE(unused.relDotted[0](v(1)).is<expr::RelocationMarker>());
  EXPECT_EQ(unused.relUseCheck(Unplaced{}, std::int64_t{0}), std::nullopt);
  // The failure does not depend on the operand: even the symbol gives the placeholder text and not
  // the refusal of non-values.
  for (const Expr& value : {v(5), v(0), id("x")})
    EXPECT_EQ(outcome(unused.relPositionValue(noRelocationContext, value, Addend{v(0)})),
              "ExprError: unused (unimplemented) place-holder relocation");
}

TEST(RelocationContext, EmptyContextHasNothing) {
  EXPECT_FALSE(noRelocationContext.locationCounter.has_value());
  // Constructing a position value's context from these defaults gives it no location counter and
  // no base address to refer to.
  EXPECT_TRUE(noRelocationContext.baseAddressContext.empty());
  EXPECT_TRUE(noLoadTimeRelocations<int>.loadRelocations.empty());
}

// --- Relocation expressions --------------------------------------------------------

RelocationExpr request(Expr e, std::int64_t addend) {
  // Number, width and offset are arbitrary, because the search for a target reads only the
  // expression and the addend.
  return RelocationExpr{std::nullopt, kind(1, 8), 0, std::move(e), addend};
}

std::optional<std::pair<std::int64_t, RelSymbol>> targetOf(Expr e, std::int64_t addend) {
  return relocationExpression(request(std::move(e), addend));
}

using Target = std::optional<std::pair<std::int64_t, RelSymbol>>;

// Builds the expected result for a named symbol, with the addend first as in the pair that
// relocationExpression returns.
Target symbolPlus(std::int64_t addend, std::string_view name) {
  return std::pair{addend, RelSymbol{RelNamedSymbol{mkSymbol(name)}}};
}

TEST(RelocationExpression, SymbolPlusOrMinusAConstant) {
  // The constant 4 and the request's addend 2 add up to 6.
  EXPECT_EQ(targetOf(expr::eadd(id("sym"), v(4)), 2), symbolPlus(6, "sym"));
  // Subtraction turns the constant around: 0 - 4 = -4.
  EXPECT_EQ(targetOf(expr::esub(id("sym"), v(4)), 0), symbolPlus(-4, "sym"));
  EXPECT_EQ(targetOf(id("sym"), 9), symbolPlus(9, "sym"));
}

TEST(RelocationExpression, OnlyOneSumWithTheConstantOnTheRight) {
  // Addition would allow the operands to be swapped, but only the form with the symbol on the left
  // is recognised.
  EXPECT_EQ(targetOf(expr::eadd(v(4), id("sym")), 0), std::nullopt);
  // The left side is itself a sum and so no target, even though the constants could be joined to
  // 3.
  EXPECT_EQ(targetOf(expr::eadd(expr::eadd(id("sym"), v(1)), v(2)), 0), std::nullopt);
  EXPECT_EQ(targetOf(expr::multiply(id("sym"), v(2)), 0), std::nullopt);
  // A second symbol on the right is no constant, and the result has room for one target only.
  EXPECT_EQ(targetOf(expr::eadd(id("sym"), id("other")), 0), std::nullopt);
  EXPECT_EQ(targetOf(v(5), 0), std::nullopt);
}

TEST(RelocationExpression, RangeChecksAreLookedThrough) {
  const auto checked = [](Expr e) {
    return Expr(
        expr::RangeCheck{std::move(e), expr::unsignedRangeCheck(8, identity), std::nullopt});
  };
  // The check may stand around the symbol, around the whole sum, or around the left operand alone;
  // all three positions must give the same result as no check.
  EXPECT_EQ(targetOf(checked(id("sym")), 3), symbolPlus(3, "sym"));
  EXPECT_EQ(targetOf(checked(expr::eadd(id("sym"), v(4))), 2), symbolPlus(6, "sym"));
  EXPECT_EQ(targetOf(expr::eadd(checked(id("sym")), v(4)), 2), symbolPlus(6, "sym"));
}

TEST(RelocationExpression, SectionOffsetsNameTheFragmentAndSpecialSymbols) {
  const Expr inSection = expr::Reloc{expr::SectionID{3}, expr::FragmentID{1}, 16};
  // The offset 16 stays in the target while the constant 4 goes into the addend; the two are not
  // added. The section number is not part of the result.
  EXPECT_EQ(targetOf(expr::eadd(inSection, v(4)), 0),
            (Target{std::pair{std::int64_t{4}, RelSymbol{RelSection{expr::FragmentID{1}, 16}}}}));
  const Expr special = expr::SpecialIdentifier{mkSymbol("_start_text"), mkSymbol("text")};
  // Of the two symbols given, the first is the one recorded.
  EXPECT_EQ(
      targetOf(special, 1),
      (Target{std::pair{std::int64_t{1}, RelSymbol{RelSpecialSymbol{mkSymbol("_start_text")}}}}));
  const Expr label =
      expr::IdentifierSwitchLabel{mkSymbol("case1"), 0, [](std::int64_t) { return v(0); }};
  // A switch label is recorded as an ordinary named symbol, and its function is not needed for
  // that.
  EXPECT_EQ(targetOf(expr::esub(label, v(1)), 0), symbolPlus(-1, "case1"));
}

TEST(RelocationExpression, KeysAndErrorsHaveNoTarget) {
  // A key names a symbol but is a different kind of node from an identifier, so it falls to the
  // case without a target.
  EXPECT_EQ(targetOf(expr::IdentifierKey{PlainSymbolKey{mkSymbol("sym")}}, 0), std::nullopt);
  const Expr failed = expr::Bottom{std::nullopt, expr::exprError("undefined section: x")};
  EXPECT_EQ(targetOf(failed, 0), std::nullopt);
  // An error on the right is no constant, so the valid symbol on the left does not help.
  EXPECT_EQ(targetOf(expr::eadd(id("sym"), failed), 0), std::nullopt);
}

TEST(RelocationExpression, AddendWrapsAround) {
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
  // Both directions are tested at the limits of 64 bits: the largest value plus 1 gives the
  // smallest, and the smallest minus 1 gives the largest.
  EXPECT_EQ(targetOf(expr::eadd(id("sym"), v(1)), largest), symbolPlus(smallest, "sym"));
  EXPECT_EQ(targetOf(expr::esub(id("sym"), v(1)), smallest), symbolPlus(largest, "sym"));
}

TEST(RelocationExpression, OperatorAndOffsetPlayNoPart) {
  // The expression and addend are those of the first sum above, so the result must again be 6,
  // whatever operator and offset are set.
  RelocationExpr r = request(expr::eadd(id("sym"), v(4)), 2);
  r.relOperator = common::intern(".low8");
  r.relOffset = 99;
  EXPECT_EQ(relocationExpression(r), symbolPlus(6, "sym"));
}

// --- Tables -------------------------------------------------------------------------

TEST(RelocationTable, EmptyListGivesEmptyTables) {
  EXPECT_TRUE(relocationTable({}).empty());
  EXPECT_TRUE(dataRelocations({}).empty());
}

TEST(RelocationTable, LaterDescriptorWithTheSameNumberReplacesTheEarlier) {
  // The two kinds differ in width, so the width found under number 5 tells which of them was kept.
  const RelocationTable table = relocationTable({kind(5, 8), kind(5, 16, 2)});
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(RelID{5}).relPartSize, common::BitSize{16});
}

TEST(RelocationTable, NumbersAreOrderedKeysOverTheWholeByte) {
  // Given out of order and including both ends of the byte, so that the sorting is seen to come
  // from the map.
  const RelocationTable table =
      relocationTable({kind(200, 8), kind(255, 8), kind(0, 8), kind(17, 8)});
  std::vector<int> numbers;
  for (const auto& [number, desc] : table) {
    EXPECT_EQ(desc.relID, number);
    numbers.push_back(number.unRelID);
  }
  EXPECT_EQ(numbers, (std::vector{0, 17, 200, 255}));
  EXPECT_FALSE(table.contains(RelID{1}));
}

TEST(RelocationTable, DataTableKeepsTheLastKindOfEachWidth) {
  const std::vector<RelocationDesc> kinds{kind(1, 8), kind(2, 8), kind(3, 16)};
  // All three numbers differ, so the table by number keeps every kind, while the table by width
  // below has to drop one.
  EXPECT_EQ(relocationTable(kinds).size(), 3u);
  const DataRelocationTable data = dataRelocations(kinds);
  ASSERT_EQ(data.size(), 2u);
  // Kinds 1 and 2 are both 8 bits wide; kind 2 comes later and takes the entry.
  EXPECT_EQ(data.at(8).relID, RelID{2});
  EXPECT_EQ(data.at(16).relID, RelID{3});
}

TEST(RelocationTable, SingleTenBitKindIsFoundOnlyByItsWidth) {
  const DataRelocationTable data = dataRelocations({kind(4, 10)});
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data.at(10).relID, RelID{4});
  // Lookup is by exact width: a 10-bit kind does not serve for 8 or for the next larger width, 16.
  for (std::int64_t width : {8, 16, 32, 64})
    EXPECT_FALSE(data.contains(width));
}

} // namespace
} // namespace vornale::translator
