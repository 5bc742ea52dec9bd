/*
 * Checks the conversions by building the expected tree by hand and comparing it with the tree the
 * templates return. Two shared runs, one with a 16-bit and one with a 32-bit int, supply the sizes
 * and ranks, and constant leaves of a chosen type serve as operands. The tests climb from the rank
 * of a single type through the promotion of one operand to the common type of two. Many results
 * hinge on which side carries a Cast, so the expected trees spell out each cast and its kind.
 */
#include "debugger/expression/typing/tree_builder_conversions.hpp"

#include "common/options/qualifier.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornale::debugger::expression {
namespace tree_builder_conversions_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::BitSize;
using translator::clang::CastKind;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;

using Attr = il::TreeAttribute<int, Reg, DQT, il::VarIdent>;
using T = il::Tree<Attr>;
using test::alias;
using test::floatOf;
using test::made;
using test::signedOf;
using test::unsignedOf;

const DQT charT = signedOf(8, IntegerKind::IntegerChar_S);
const DQT unsignedCharT = unsignedOf(8, IntegerKind::IntegerUChar);
const DQT short16 = signedOf(16, IntegerKind::IntegerShort);
const DQT unsignedShort16 = unsignedOf(16, IntegerKind::IntegerUShort);
const DQT int16 = signedOf(16, IntegerKind::IntegerInt);
// Has the size of long32 below and differs from it in kind. The pair shows that rank, and not type
// equality, decides between an int and a long of one size.
const DQT int32 = signedOf(32, IntegerKind::IntegerInt);
const DQT unsignedInt16 = unsignedOf(16, IntegerKind::IntegerUInt);
const DQT unsignedInt32 = unsignedOf(32, IntegerKind::IntegerUInt);
const DQT long32 = signedOf(32, IntegerKind::IntegerLong);
const DQT unsignedLong32 = unsignedOf(32, IntegerKind::IntegerULong);
const DQT int128 = signedOf(128, IntegerKind::IntegerInt128);
const DQT long64 = signedOf(64, IntegerKind::IntegerLong);
const DQT floatT = floatOf(32, FloatKind::FloatingPointFloat);
const DQT doubleT = floatOf(64, FloatKind::FloatingPointDouble);
const DQT longDoubleT = floatOf(64, FloatKind::FloatingPointLongDouble);
// Differs from longDoubleT only in having a name of its own. That is enough for
// isUnnamedLongDouble to refuse it, so it competes as an ordinary 64-bit floating type.
const DQT namedLongDoubleT = floatOf(64, FloatKind::FloatingPointLongDouble, "long double");
const DQT boolT = made(c::Bool{});
const DQT enumT = made(c::Enum<TypeAnnotation>{c::Tag{c::TagIdent{1}, "colour"}, {}, std::nullopt});
const DQT pointerT = made(c::Pointer<TypeAnnotation>{int16});

// The conversions over the test configuration with the basic sizes given
// and an 8-bit Bool, without debug information.
OperandConversions conversionsFor(const c::TypeConfiguration& sizes) {
  TargetTypeConfig config = test::nearFarTypeConfig(sizes);
  // With 8 bits, Bool is narrower than int in both runs, which is why the promotion test expects a
  // cast to int for it.
  config.boolSize = BitSize{8};
  const TypeSystem types = typeSystem(config, nullptr);
  // The run's int comes from the type system, whereas the expected trees use int16 and int32 from
  // above. The tests rely on the two comparing equal.
  return OperandConversions(
      types.int_, newTypeLookup(config, types, nullptr, [](const file::dwarf::RefDIE& ref) {
        return kernel::safeLookupDIE(static_cast<const kernel::ProgramDebugInfo*>(nullptr), ref);
      }));
}
// Built on the first call and then kept. The case tables hold references to the run, and its
// lazily computed size and rank of int are worked out once for the tests that share it.
const OperandConversions& int16Run() {
  static const OperandConversions run = conversionsFor(c::typeConfig16);
  return run;
}
const OperandConversions& int32Run() {
  static const OperandConversions run = conversionsFor(c::typeConfig32);
  return run;
}

// The value has no part in choosing a conversion; only the type does. It stays the same by default
// so that two leaves of one type compare equal.
T leaf(const DQT& type, std::int64_t value = 1) {
  return pattern::LoadConst<Attr>(type, translator::expr::Value{value});
}
T castOf(const DQT& type, CastKind kind, T tree) { return pattern::Cast<Attr>(type, kind, tree); }
T integralCast(const DQT& type, T tree) { return castOf(type, CastKind::IntegralCast, tree); }

// Records the type it is handed as the node's annotation, so a comparison of trees also checks
// which common type the conversions chose.
const BinaryNodeBuilder<Attr> add = [](const DQT& type, T left, T right) {
  return T(il::Binary<Attr>{il::NodeLabel::Add, il::QT<DQT>{type}, left, right});
};
T sum(const DQT& type, T left, T right) { return add(type, left, right); }

// --- Ranks and promotion ----------------------------------------------------

TEST(IntegerRank, GoesBySizeThenByTheWordsOfTheTypeName) {
  const TypeLookup& lookup = int16Run().lookup();
  EXPECT_EQ(integerRank(lookup, long64), 60);
  EXPECT_EQ(integerRank(lookup, signedOf(64, IntegerKind::IntegerLongLong)), 60);
  // The name "char" does not bring the rank down to 20: only a size of 8 bits does. At 16 bits the
  // words are read, and with neither "long" nor "short" among them the rank is 40.
  EXPECT_EQ(integerRank(lookup, signedOf(16, IntegerKind::IntegerChar_S, "char")), 40);
  EXPECT_EQ(integerRank(lookup, boolT), 10);
  EXPECT_EQ(integerRank(lookup, made(c::Bool{})), 10);
  EXPECT_EQ(integerRank(lookup, long32), 50);
  // "long" counts wherever it stands in the name, here as the first of three words.
  EXPECT_EQ(integerRank(lookup, unsignedOf(32, IntegerKind::IntegerULong, "long unsigned int")),
            50);
  EXPECT_EQ(integerRank(lookup, unsignedShort16), 30);
  EXPECT_EQ(integerRank(lookup, enumT), 40);
  EXPECT_EQ(integerRank(lookup, unsignedCharT), 20);
  // The name after typedef removal decides: a typedef of long is a long.
  EXPECT_EQ(integerRank(lookup, alias("mylong_t", long32)), 50);
  // Only 64 bits gives 60. A 128-bit type falls through to the words and ranks 40, level with int.
  EXPECT_EQ(integerRank(int32Run().lookup(), int128), 40);
}

TEST(PromoteInteger, ConvertsTypesNarrowerThanIntOrAsWideWithALowerRank) {
  // The run's int has 16 bits, so the unsigned type derived from it must have 16 as well.
  const DQT internalUnsigned = int16Run().internalUnsignedInt();
  const auto* part = std::get_if<c::Unsigned>(&internalUnsigned.rawTypePart);
  // The lines below dereference part, so the test has to stop here when the type is not an
  // Unsigned.
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->size, BitSize{16});
  EXPECT_EQ(part->kind, IntegerKind::IntegerUInt);
  EXPECT_FALSE(part->ownName);
  EXPECT_TRUE(internalUnsigned.rawQualifiers.empty());
  EXPECT_TRUE(std::holds_alternative<InternalQT>(internalUnsigned.rawAnnotation));
  struct Case {
    const OperandConversions& run;
    DQT type;
    // Empty when the operand must come back as it is, without even a cast to its own type.
    std::optional<DQT> target;
  };
  // With a 16-bit int, the signed short has int's size but rank 30 against 40, so it goes to the
  // unsigned int just as the unsigned short does. With a 32-bit int the same short is narrower (16
  // < 32) and goes to int. The 32-bit long in that run is as wide as int but ranks 50, so it
  // stays.
  const Case cases[] = {
      {int16Run(), unsignedCharT, int16},
      {int16Run(), short16, internalUnsigned},
      {int16Run(), unsignedShort16, internalUnsigned},
      {int16Run(), long32, std::nullopt},
      {int16Run(), enumT, std::nullopt},
      {int16Run(), boolT, int16},
      {int16Run(), alias("byte_t", unsignedCharT), int16},
      {int16Run(), doubleT, std::nullopt},
      {int32Run(), long32, std::nullopt},
      {int32Run(), short16, int32},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(common::show(each.type));
    const T operand = leaf(each.type);
    const T expected = each.target ? integralCast(*each.target, operand) : operand;
    EXPECT_EQ(promoteInteger<Attr>(each.run, operand), expected);
  }
}

// The child is already an int, but the Neg node is annotated as an 8-bit char. Promotion looks at
// the type of the finished node, so the cast goes around the negation and not around the child.
TEST(PromotedUnary, PromotesTheNodeBuilt) {
  const T child = leaf(int16);
  const T node = il::Unary<Attr>{il::NodeLabel::Neg, il::QT<DQT>{charT}, child};
  EXPECT_EQ(promotedUnary<Attr>(int16Run(), il::NodeLabel::Neg, il::QT<DQT>{charT}, child),
            integralCast(int16, node));
}

T unaryNode(il::NodeLabel label, const DQT& type, T operand) {
  return il::Unary<Attr>{label, il::QT<DQT>{type}, operand};
}

TEST(PromoteOperand, WidensNarrowIntegersAndSingleFloatsOnly) {
  const auto neg = [](const DQT& type, T tree) {
    return unaryNode(il::NodeLabel::Neg, type, tree);
  };
  const auto lnot = [](const DQT& type, T tree) {
    return unaryNode(il::NodeLabel::LNot, type, tree);
  };
  const T single = leaf(floatT);
  // The continuation must receive the internal double as the type along with the cast operand;
  // were it given the old type, the Neg node would still be marked as a float.
  EXPECT_EQ(promoteOperand<Attr>(int16Run(), neg, single),
            unaryNode(il::NodeLabel::Neg, internalDouble(),
                      castOf(internalDouble(), CastKind::FloatingCast, single)));
  EXPECT_EQ(internalDouble(), floatOf(64, FloatKind::FloatingPointDouble));
  EXPECT_EQ(promoteOperand<Attr>(int16Run(), neg, leaf(doubleT)),
            unaryNode(il::NodeLabel::Neg, doubleT, leaf(doubleT)));
  // Here promoteOperand parts from promoteInteger: it looks at size alone, so a 16-bit unsigned
  // short beside a 16-bit int is not cast to unsigned int.
  EXPECT_EQ(promoteOperand<Attr>(int16Run(), neg, leaf(unsignedShort16)),
            unaryNode(il::NodeLabel::Neg, unsignedShort16, leaf(unsignedShort16)));
  // A pointer is neither a narrow integer nor a 32-bit float and reaches the continuation as it
  // is.
  EXPECT_EQ(promoteOperand<Attr>(int16Run(), lnot, leaf(pointerT)),
            unaryNode(il::NodeLabel::LNot, pointerT, leaf(pointerT)));
  EXPECT_EQ(promoteOperand<Attr>(int16Run(), neg, leaf(charT)),
            unaryNode(il::NodeLabel::Neg, int16, integralCast(int16, leaf(charT))));
  // No conversion: the typedef itself is handed on.
  const DQT wide = alias("word_t", unsignedShort16);
  EXPECT_EQ(promoteOperand<Attr>(int16Run(), neg, leaf(wide)),
            unaryNode(il::NodeLabel::Neg, wide, leaf(wide)));
}

TEST(PromoteShiftOperands, PromotesEachOperandAndTypesTheNodeByTheLeft) {
  const BinaryNodeBuilder<Attr> shl = [](const DQT& type, T left, T right) {
    return T(il::Binary<Attr>{il::NodeLabel::Shl, il::QT<DQT>{type}, left, right});
  };
  // The char on the left is cast to the 16-bit int, and that becomes the type of the node. The
  // 32-bit long on the right neither widens the left operand nor is narrowed to it, since a shift
  // has no common type.
  EXPECT_EQ(promoteShiftOperands<Attr>(int16Run(), shl, leaf(charT), leaf(long32)),
            shl(int16, integralCast(int16, leaf(charT)), leaf(long32)));
}

// --- Arithmetic conversions ---------------------------------------------------

struct Conversion {
  std::string name;
  const OperandConversions& run;
  T left;
  T right;
  T expected;
};

TEST(ConvertArithmeticTrees, BringsBothOperandsToTheCommonType) {
  const T l = leaf(long32);
  // With a 32-bit int, long ranks 50 against 40 for unsigned int, so the unsigned side does not
  // win by rank. Nor is long the larger (32 against 32), so both operands are cast to the unsigned
  // type of long's size.
  const DQT counterpart32 = unsignedOf(32, IntegerKind::IntegerULong);
  // The qualifier makes this type unequal to plain int, although sign and rank agree. On such a
  // tie the right operand's type wins, so const int with int gives int, and int with const int
  // gives const int.
  const DQT constInt = made(int16.rawTypePart, {common::options::Qualifier::Const});
  // Compares equal to its target and has the same rank, so neither side is cast and the node takes
  // the left operand's type, typedef included.
  const DQT typedefInt = alias("count_t", int16);
  // The winning floating type is used as it stands, so const remains on the node and on the cast
  // of the other operand.
  const DQT constDouble = made(doubleT.rawTypePart, {common::options::Qualifier::Const});
  // Used in the run with the 32-bit int, where the enum ranks 40 like int and is signed like it;
  // the tie goes to the right operand, the enum.
  const DQT intEnum16 = enumT;
  // The floating rules have no test for equal types, so of two doubles the left wins and the right
  // still gets a cast to double. A named long double beside a double wins only by standing on the
  // left, as both have 64 bits. With a 16-bit int, a long (32 bits, rank 50) can hold the unsigned
  // int (16 bits, rank 40), so only the latter is cast. A char beside a long is cast twice, first
  // to int by promotion and then to long.
  const Conversion cases[] = {
      {"double with unnamed long double", int16Run(), leaf(doubleT), leaf(longDoubleT),
       sum(longDoubleT, castOf(longDoubleT, CastKind::FloatingCast, leaf(doubleT)),
           leaf(longDoubleT))},
      {"unnamed long double with double", int16Run(), leaf(longDoubleT), leaf(doubleT),
       sum(longDoubleT, leaf(longDoubleT),
           castOf(longDoubleT, CastKind::FloatingCast, leaf(doubleT)))},
      {"named long double with double", int16Run(), leaf(namedLongDoubleT), leaf(doubleT),
       sum(namedLongDoubleT, leaf(namedLongDoubleT),
           castOf(namedLongDoubleT, CastKind::FloatingCast, leaf(doubleT)))},
      {"float with double", int16Run(), leaf(floatT), leaf(doubleT),
       sum(doubleT, castOf(doubleT, CastKind::FloatingCast, leaf(floatT)), leaf(doubleT))},
      {"char with double", int16Run(), leaf(charT), leaf(doubleT),
       sum(doubleT, castOf(doubleT, CastKind::IntegralToFloating, leaf(charT)), leaf(doubleT))},
      {"double with int", int16Run(), leaf(doubleT), leaf(int16),
       sum(doubleT, leaf(doubleT), castOf(doubleT, CastKind::IntegralToFloating, leaf(int16)))},
      {"const double with int", int16Run(), leaf(constDouble), leaf(int16),
       sum(constDouble, leaf(constDouble),
           castOf(constDouble, CastKind::IntegralToFloating, leaf(int16)))},
      {"two doubles", int16Run(), leaf(doubleT), leaf(doubleT),
       sum(doubleT, leaf(doubleT), castOf(doubleT, CastKind::FloatingCast, leaf(doubleT)))},
      {"a sum times a float", int16Run(), sum(int16, leaf(int16), leaf(int16)), leaf(floatT),
       sum(floatT,
           castOf(floatT, CastKind::IntegralToFloating, sum(int16, leaf(int16), leaf(int16))),
           leaf(floatT))},
      {"a typedef and its target", int16Run(), leaf(typedefInt), leaf(int16),
       sum(typedefInt, leaf(typedefInt), leaf(int16))},
      // One type to the type model, but long ranks above int.
      {"int and long of one size", int32Run(), leaf(int32), leaf(long32),
       sum(long32, integralCast(long32, leaf(int32)), leaf(long32))},
      {"long and int of one size", int32Run(), leaf(long32), leaf(int32),
       sum(long32, leaf(long32), integralCast(long32, leaf(int32)))},
      {"equal-rank signed", int16Run(), leaf(int16), leaf(int128),
       sum(int128, integralCast(int128, leaf(int16)), leaf(int128))},
      {"const int with int", int16Run(), leaf(constInt), leaf(int16),
       sum(int16, integralCast(int16, leaf(constInt)), leaf(int16))},
      {"int with const int", int16Run(), leaf(int16), leaf(constInt),
       sum(constInt, integralCast(constInt, leaf(int16)), leaf(constInt))},
      {"int 32: long with unsigned int", int32Run(), l, leaf(unsignedInt32),
       sum(counterpart32, integralCast(counterpart32, l),
           integralCast(counterpart32, leaf(unsignedInt32)))},
      {"int 32: int with an int-wide enum", int32Run(), leaf(int32), leaf(intEnum16),
       sum(intEnum16, integralCast(intEnum16, leaf(int32)), leaf(intEnum16))},
      {"int 32: int with unsigned int", int32Run(), leaf(int32), leaf(unsignedInt32),
       sum(unsignedInt32, integralCast(unsignedInt32, leaf(int32)), leaf(unsignedInt32))},
      {"int 32: long with unsigned long", int32Run(), l, leaf(unsignedLong32),
       sum(unsignedLong32, integralCast(unsignedLong32, l), leaf(unsignedLong32))},
      {"int 16: long with unsigned int", int16Run(), l, leaf(unsignedInt16),
       sum(long32, l, integralCast(long32, leaf(unsignedInt16)))},
      {"int 16: unsigned int with long", int16Run(), leaf(unsignedInt16), l,
       sum(long32, integralCast(long32, leaf(unsignedInt16)), l)},
      {"int 16: two chars", int16Run(), leaf(charT), leaf(charT),
       sum(int16, integralCast(int16, leaf(charT)), integralCast(int16, leaf(charT)))},
      {"int 16: a promoted char against a long", int16Run(), leaf(charT), l,
       sum(long32, integralCast(long32, integralCast(int16, leaf(charT))), l)},
  };
  for (const Conversion& each : cases) {
    SCOPED_TRACE(each.name);
    // Equal only if the result holds a tree, so an error fails the case too. The operands are
    // passed as copies, which leaves the table intact when the conversions move from them.
    EXPECT_EQ(convertArithmeticTrees<Attr>(each.run, add, each.left, each.right), each.expected);
  }
}

TEST(ConvertArithmeticTrees, HandsTheCommonTypeToAComparison) {
  // The type handed to the builder is the one in which the operands are compared, here long, and
  // not the type of the comparison's result.
  const BinaryNodeBuilder<Attr> compare = [](const DQT& type, T left, T right) {
    return T(
        il::Binary<Attr>{il::NodeLabel::Cmp, il::QTCC<DQT>{type, il::Comparison::LT}, left, right});
  };
  EXPECT_EQ(convertArithmeticTrees<Attr>(int16Run(), compare, leaf(int16), leaf(long32)),
            compare(long32, integralCast(long32, leaf(int16)), leaf(long32)));
}

TEST(ConvertArithmeticOperands, EqualsTheTreeFormOnTheRebuiltLeftOperand) {
  const T child = leaf(charT);
  // The right operands lead the negated char down different paths: long outranks the promoted int,
  // double takes the char without promotion, unsigned int wins at equal rank, and with another
  // char both sides become int.
  for (const DQT& right : {long32, doubleT, unsignedInt16, charT}) {
    SCOPED_TRACE(common::show(right));
    const T node = il::Unary<Attr>{il::NodeLabel::Neg, il::QT<DQT>{charT}, child};
    // The right operand comes before the parts of the left one in this call, yet it must end up on
    // the right of the node.
    EXPECT_EQ(convertArithmeticOperands<Attr>(int16Run(), leaf(right), il::NodeLabel::Neg,
                                              il::QT<DQT>{charT}, child, add),
              convertArithmeticTrees<Attr>(int16Run(), add, node, leaf(right)));
  }
}

// A 24-bit signed type from foreign debug information, wider than a 16-bit
// int and so not promoted, has no unsigned counterpart of its size.
TEST(ConvertArithmeticTrees, ReportsASignedSizeWithoutAnUnsignedType) {
  // As a long it ranks 50 against 40 for the unsigned int, and its 24 bits are not more than 32.
  // Both operands would therefore need an unsigned type of 24 bits, which is the one path that can
  // fail.
  const DQT odd = signedOf(24, IntegerKind::IntegerLong, "long int");
  const auto result = convertArithmeticTrees<Attr>(int16Run(), add, leaf(odd), leaf(unsignedInt32));
  // Reading error() from a result that holds a tree is undefined, so the test must stop here if
  // the conversion succeeded.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no unsigned type of 24 bits for 'long int'");
}

} // namespace
} // namespace tree_builder_conversions_test
} // namespace vornale::debugger::expression
