/*
 * Runs the binary operator rule on small hand-built operands and compares the whole resulting
 * tree, or the exact refusal text, with the expected one. A table row holds a label, an operator,
 * two operands and the outcome; binary applies the rule in the int16Run environment, and the
 * shared expectTyped and expectRefused go through the rows. Expected trees spell out their casts,
 * so a missing cast, a superfluous one or exchanged operands make a row fail. Only the value-first
 * forms of += and -= are called directly, because their parameters do not fit a row.
 */
#include "debugger/expression/typing/tree_builder_binary.hpp"

#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/typed_tree_test_support.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_binary_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::expression::Op;
using common::options::Qualifier;
using il::Comparison;
using test::charT;
using test::constant;
using test::doubleT;
using test::int16Run;
using test::intPointer;
using test::intT;
using test::longT;
using test::made;
using test::pointerTo;
using test::structS;
using test::unsignedOf;
using test::variable;
using test::variableAddress;
using test::voidT;
using translator::clang::CastKind;
using translator::clang::IntegerKind;
using Attr = test::TreeAttr;
using T = test::TypedTree;

const DQT unsignedLongT = unsignedOf(32, IntegerKind::IntegerULong);
// A record type unequal to structS, needed to reach the branch of storeToObject that refuses two
// records of different types.
const DQT structT = made(c::Struct{c::Tag{c::TagIdent{2}, "T"}});
const DQT charPointer = pointerTo(charT);
const DQT constCharPointer = pointerTo(made(charT.rawTypePart, {Qualifier::Const}));
const DQT voidPointerT = pointerTo(voidT);

T doubleConstant(double value) { return pattern::LoadDouble<Attr>(doubleT, value); }
// The kind is given by the row and not computed by il::castKind, so a change in the kind chosen
// for a conversion shows up as an unequal tree.
T cast(const DQT& type, CastKind kind, T tree) { return pattern::Cast(type, kind, tree); }
// A comparison's value, an int whatever the type it compares in.
T asInt(T comparison) { return cast(intT, CastKind::IntegralCast, comparison); }

// The operands are copied into the rule's by-value parameters, which it moves from; a row can
// therefore use the same trees again in its expected result.
std::expected<T, std::string> binary(Op op, const T& left, const T& right) {
  return buildBinaryOperation<Attr>(int16Run(), op, left, right);
}
void expectTyped(const std::vector<test::TypedCase>& cases) { test::expectTyped(binary, cases); }
void expectRefused(const std::vector<test::RefusedCase>& cases) {
  test::expectRefused(binary, cases);
}

// --- Comparisons ----------------------------------------------------------------

TEST(BuildComparison, ComparesPointersToOneTypeAndTheNullPointerConstantAsTheyAre) {
  const T p = variable(intPointer, 1);
  const T zero = constant(intT, 0);
  // A null pointer constant need not be an int: in p != 0L the long zero stays uncast beneath a
  // node that compares in int*.
  const T longZero = constant(longT, 0);
  const T v = variable(voidPointerT, 2);
  const T cp = variable(charPointer, 3);
  const T ccp = variable(constCharPointer, 4);
  // The Cmp node takes the left operand's type and neither pointer nor zero is cast, so void* ==
  // char* compares in void* and char* != void* in char*. The cast to int that asInt adds lies
  // outside the node.
  std::vector<test::TypedCase> cases = {
      {"p == 0", Op::EQ, p, zero, asInt(pattern::Cmp(intPointer, Comparison::EQ, p, zero))},
      {"p != 0L", Op::NE, p, longZero,
       asInt(pattern::Cmp(intPointer, Comparison::NE, p, longZero))},
      // The constant on the left types the node.
      {"0 != p", Op::NE, zero, p, asInt(pattern::Cmp(intT, Comparison::NE, zero, p))},
      {"void* == char*", Op::EQ, v, cp, asInt(pattern::Cmp(voidPointerT, Comparison::EQ, v, cp))},
      {"char* != void*", Op::NE, cp, v, asInt(pattern::Cmp(charPointer, Comparison::NE, cp, v))},
  };
  // The pointed-to types' own qualifiers aside, for every comparison.
  const std::pair<Op, Comparison> all[] = {{Op::LT, Comparison::LT}, {Op::GT, Comparison::GT},
                                           {Op::LE, Comparison::LE}, {Op::GE, Comparison::GE},
                                           {Op::EQ, Comparison::EQ}, {Op::NE, Comparison::NE}};
  // Pointers that differ only in the const of the pointed-to char pass all six comparisons. Mixing
  // void* with char* is accepted above for == and != only; as an ordering it is refused in the
  // test of refusals below.
  for (const auto& [op, code] : all)
    cases.push_back({"const char* vs char*", op, ccp, cp,
                     asInt(pattern::Cmp(constCharPointer, code, ccp, cp))});
  // Typedefs of pointers are pointers.
  const DQT named = test::alias("intp", intPointer);
  const T q = variable(named, 5);
  // The node keeps the typedef itself as its type; int* in its place would make the trees unequal.
  cases.push_back({"intp < int*", Op::LT, q, p, asInt(pattern::Cmp(named, Comparison::LT, q, p))});
  expectTyped(cases);
}

TEST(BuildComparison, BringsArithmeticOperandsToTheirCommonTypeAndKeepsTheOrder) {
  const T i = variable(intT, 1);
  const T d = variable(doubleT, 2);
  const T a = variable(intT, 3);
  const T c = variable(charT, 4);
  // For int < double the common type is double, so only i is cast and the node compares in double;
  // double == int casts the right operand instead. Two ints need no cast, while char is first
  // promoted to int. The variables a and i have one type but different numbers, so a > b turned
  // into b < a would be noticed.
  expectTyped({
      {"int < double", Op::LT, i, d,
       asInt(pattern::Cmp(doubleT, Comparison::LT, cast(doubleT, CastKind::IntegralToFloating, i),
                          d))},
      {"double == int", Op::EQ, d, i,
       asInt(pattern::Cmp(doubleT, Comparison::EQ, d,
                          cast(doubleT, CastKind::IntegralToFloating, i)))},
      {"a > b", Op::GT, a, i, asInt(pattern::Cmp(intT, Comparison::GT, a, i))},
      {"char >= int", Op::GE, c, i,
       asInt(pattern::Cmp(intT, Comparison::GE, cast(intT, CastKind::IntegralCast, c), i))},
  });
}

TEST(BuildComparison, RefusesIncompatiblePointersAndOperandsThatAreNotArithmetic) {
  const T p = variable(intPointer, 1);
  // A nonzero constant is no null pointer constant, so p == 1 falls through to the arithmetic test
  // and is refused there on account of the pointer.
  const T one = constant(intT, 1);
  const T zero = constant(intT, 0);
  const T s = variable(structS, 2);
  const T v = variable(voidPointerT, 3);
  const T cp = variable(charPointer, 4);
  const T cpp = variable(pointerTo(charPointer), 5);
  // Here the const sits two levels down. Only the qualifiers of the type directly pointed to are
  // set aside, so char** and const char** stay incompatible although char* and const char*
  // compare.
  const T ccpp = variable(pointerTo(constCharPointer), 6);
  const std::string arithmetic = "operands expected to be arithmetic types, but have types ";
  // Two pointers that do not fit are named as incompatible pointers; a pair with a non-pointer
  // gets the arithmetic text. Zero helps only == and !=, hence p < 0 is refused as arithmetic. The
  // types appear in operand order, so 0 > p names int first.
  expectRefused({
      {"p == 1", Op::EQ, p, one, arithmetic + "'int*' and 'int'"},
      {"p < 0", Op::LT, p, zero, arithmetic + "'int*' and 'int'"},
      {"0 > p", Op::GT, zero, p, arithmetic + "'int' and 'int*'"},
      // Only a constant leaf is the null pointer constant.
      {"p == (int)0", Op::EQ, p, cast(intT, CastKind::NoOp, zero), arithmetic + "'int*' and 'int'"},
      {"void* < char*", Op::LT, v, cp, "incompatible pointers 'void*' and 'char*'"},
      {"char** == const char**", Op::EQ, cpp, ccpp,
       "incompatible pointers 'char**' and 'char const**'"},
      {"int* <= char*", Op::LE, p, cp, "incompatible pointers 'int*' and 'char*'"},
      {"struct == int", Op::EQ, s, one, arithmetic + "'struct S' and 'int'"},
      {"int < struct", Op::LT, one, s, arithmetic + "'int' and 'struct S'"},
      {"void expression", Op::NE, constant(voidT, 0), one, arithmetic + "'void' and 'int'"},
  });
}

// --- The other binary operators --------------------------------------------------

TEST(BuildBinaryOperation, ConvertsArithmeticBitwiseAndShiftOperandsByTheRulesOfC) {
  const T i = variable(intT, 1);
  const T l = variable(longT, 2);
  const T c = variable(charT, 3);
  const T ul = variable(unsignedLongT, 4);
  const T d = variable(doubleT, 5);
  const T p = variable(intPointer, 6);
  const T s = variable(structS, 7);
  const T v = constant(voidT, 0);
  // The logical operators take their node type from the environment's type system, so the expected
  // nodes read it from the same place.
  const DQT intType = int16Run().typeSystem().int_;
  // Arithmetic and bitwise rows cast only the operand that lacks the common type: int + long casts
  // i to long and leaves l alone. Shifts promote each side separately: in char << long the char
  // becomes int, the long stays, and the result is int, where a common type would have given long.
  expectTyped({
      {"int + long", Op::Add, i, l, pattern::Add(longT, cast(longT, CastKind::IntegralCast, i), l)},
      {"double - int", Op::Sub, d, i,
       pattern::Sub(doubleT, d, cast(doubleT, CastKind::IntegralToFloating, i))},
      {"char * int", Op::Mul, c, i, pattern::Mul(intT, cast(intT, CastKind::IntegralCast, c), i)},
      {"int / int", Op::Div, i, i, pattern::Div(intT, i, i)},
      {"long % int", Op::Mod, l, i, pattern::Mod(longT, l, cast(longT, CastKind::IntegralCast, i))},
      {"char | int", Op::Or, c, i, pattern::Or(intT, cast(intT, CastKind::IntegralCast, c), i)},
      {"int & int", Op::And, i, i, pattern::And(intT, i, i)},
      {"int ^ long", Op::Xor, i, l, pattern::Xor(longT, cast(longT, CastKind::IntegralCast, i), l)},
      // A shift has the promoted left operand's type.
      {"char << long", Op::LeftShift, c, l,
       pattern::Shl(intT, cast(intT, CastKind::IntegralCast, c), l)},
      {"unsigned long >> char", Op::RightShift, ul, c,
       pattern::Shr(unsignedLongT, ul, cast(intT, CastKind::IntegralCast, c))},
      // && and || leave scalars as they are and have the type int.
      {"ptr && int", Op::LogAnd, p, i, pattern::LAnd(intType, p, i)},
      {"double || ptr", Op::LogOr, d, p, pattern::LOr(intType, d, p)},
      // "," checks nothing.
      {"void , struct", Op::Comma, v, s, pattern::Comma(structS, v, s)},
  });
}

TEST(BuildBinaryOperation, RefusesOperandsOutsideTheOperatorsClassAndOperatorsThatAreNotBinary) {
  const T i = variable(intT, 1);
  const T two = constant(intT, 2);
  const T f = variable(doubleT, 2);
  const T s = variable(structS, 3);
  const T p = variable(intPointer, 4);
  const std::string expected = "operands expected to be ";
  // Most operators here appear with the bad operand on one side only, but % has it on both, since
  // the class test must cover left and right. A pointer fails the arithmetic test of * though &&
  // takes it as a scalar. The last four operators reach the default branch, whose text leaves the
  // types unquoted.
  expectRefused({
      {"f % 2", Op::Mod, f, two, expected + "integer types, but have types 'double' and 'int'"},
      {"2 % f", Op::Mod, two, f, expected + "integer types, but have types 'int' and 'double'"},
      {"f << 2", Op::LeftShift, f, two,
       expected + "integer types, but have types 'double' and 'int'"},
      {"2 >> f", Op::RightShift, two, f,
       expected + "integer types, but have types 'int' and 'double'"},
      {"f & 2", Op::And, f, two, expected + "integer types, but have types 'double' and 'int'"},
      {"s + 1", Op::Add, s, two,
       expected + "compatible with '+', but have types 'struct S' and 'int'"},
      {"2 - s", Op::Sub, two, s,
       expected + "compatible with '-', but have types 'int' and 'struct S'"},
      {"p * 2", Op::Mul, p, two, expected + "arithmetic types, but have types 'int*' and 'int'"},
      {"s && 1", Op::LogAnd, s, two,
       expected + "scalar types, but have types 'struct S' and 'int'"},
      {"1 || s", Op::LogOr, two, s, expected + "scalar types, but have types 'int' and 'struct S'"},
      {"Bang", Op::Bang, i, i, "'!' invalid types int and int"},
      {"Dot", Op::Dot, s, i, "'.' invalid types struct S and int"},
      {"CondMark", Op::CondMark, i, p, "'?' invalid types int and int*"},
      {"Subscript", Op::Subscript, p, i, "'[]' invalid types int* and int"},
  });
}

// --- Assignments ----------------------------------------------------------------------

TEST(BuildSimpleAssignment, ConvertsScalarsStoresEqualRecordsAndWritesRegistersAsGiven) {
  // The address is kept apart from the Deref over it because a store is expected to hold the bare
  // address: the target's Deref is taken off, never evaluated as a read.
  const T xAddress = variableAddress(intT, 1);
  const T x = pattern::Deref(intT, xAddress);
  const T two = constant(intT, 2);
  const T twoAndAHalf = doubleConstant(2.5);
  const T qAddress = variableAddress(intPointer, 2);
  const T q = pattern::Deref(intPointer, qAddress);
  const T zero = constant(intT, 0);
  const T sAddress = variableAddress(structS, 3);
  const T s = pattern::Deref(structS, sAddress);
  const T s2 = variable(structS, 4);
  const DQT constInt = made(intT.rawTypePart, {Qualifier::Const});
  const T kAddress = variableAddress(constInt, 5);
  // A register has no address to extract, so the expected Store holds the LoadRegister tree itself
  // as its target, and even a struct value goes in uncast.
  const T reg = test::registerRead(longT);
  // Stores to memory cast scalars even when the types agree: x = 2 holds a cast from int to int,
  // unlike int / int above. Records get no cast. For s.m the field access moves from the record's
  // value to its address, and s2 passes under a NoOp cast because no test precedes it.
  expectTyped({
      {"x = 2.5", Op::Store, x, twoAndAHalf,
       pattern::Store(intT, xAddress, cast(intT, CastKind::FloatingToIntegral, twoAndAHalf))},
      {"x = 2", Op::Store, x, two,
       pattern::Store(intT, xAddress, cast(intT, CastKind::IntegralCast, two))},
      // Scalars of any classes convert to each other, a pointer and a
      // number as between two memories.
      {"q = 0", Op::Store, q, zero,
       pattern::Store(intPointer, qAddress,
                      cast(intPointer, CastKind::AddressSpaceConversion, zero))},
      {"q = 1.5", Op::Store, q, doubleConstant(1.5),
       pattern::Store(intPointer, qAddress,
                      cast(intPointer, CastKind::AddressSpaceConversion, doubleConstant(1.5)))},
      {"x = q", Op::Store, x, q,
       pattern::Store(intT, xAddress, cast(intT, CastKind::AddressSpaceConversion, q))},
      {"s = s2", Op::Store, s, s2, pattern::Store(structS, sAddress, s2)},
      // A const object is written all the same.
      {"k = 2, k const", Op::Store, pattern::Deref(constInt, kAddress), two,
       pattern::Store(constInt, kAddress, cast(constInt, CastKind::IntegralCast, two))},
      // A member is stored untested, the value cast to the member's type.
      {"s.m = s2", Op::Store, pattern::FieldAccess(intT, s, 0, false), s2,
       pattern::Store(intT, pattern::FieldAccess(intT, sAddress, 0, false),
                      cast(intT, CastKind::NoOp, s2))},
      {"register = struct", Op::Store, reg, s2, pattern::Store(longT, reg, s2)},
      {"register = 2", Op::Store, reg, two, pattern::Store(longT, reg, two)},
  });
}

TEST(BuildSimpleAssignment, RefusesTargetsAndValuesThatDoNotFit) {
  const T s = variable(structS, 1);
  // Record types are compared with their qualifiers, so a const struct refuses a plain one,
  // although a const int is written.
  const DQT constS = made(structS.rawTypePart, {Qualifier::Const});
  const T one = constant(intT, 1);
  const T n = variable(intT, 2);
  const DQT arrayT =
      made(c::Array<TypeAnnotation>{c::ArraySizeConst{4}, c::ArraySizeModifier::ArrayNormal, intT});
  const DQT functionT =
      made(c::FunType<TypeAnnotation>{intT, {}, c::IsPrototyped{true}, c::IsVariadic{}, {}});
  // The text comes from common::show, as in the message itself, so the row does not depend on how
  // function types are spelled.
  const std::string functionText = common::show(functionT);
  // Two unequal records get the assignment text; pairs that are neither two records nor two
  // scalars fall through to "'=' invalid types". So do targets of the wrong shape: for a field of
  // a field both types are int, yet the inner access is no Deref, so there is no record address to
  // start from.
  expectRefused({
      {"s = s2, other struct", Op::Store, s, variable(structT, 3),
       "incompatible types in assignment struct S and struct T"},
      {"const s = s2", Op::Store, variable(constS, 4), s,
       "incompatible types in assignment struct S const and struct S"},
      {"s = 1", Op::Store, s, one, "'=' invalid types struct S and int"},
      {"n = s", Op::Store, n, s, "'=' invalid types int and struct S"},
      {"n = void", Op::Store, n, constant(voidT, 0), "'=' invalid types int and void"},
      {"array = 1", Op::Store, variable(arrayT, 5), one, "'=' invalid types int[4] and int"},
      {"function = 1", Op::Store, variable(functionT, 6), one,
       "'=' invalid types " + functionText + " and int"},
      {"void = 1", Op::Store, variable(voidT, 7), one, "'=' invalid types void and int"},
      {"3 = x", Op::Store, constant(longT, 3), n, "'=' invalid types long and int"},
      {"field of a field", Op::Store,
       pattern::FieldAccess(intT, pattern::FieldAccess(structS, s, 0, false), 1, false), one,
       "'=' invalid types int and int"},
  });
}

TEST(BuildCompoundAssignmentRule, TypesTheOperationByItsSimpleOperator) {
  const T nAddress = variableAddress(intT, 1);
  const T n = pattern::Deref(intT, nAddress);
  const T z = doubleConstant(2.5);
  const T chAddress = variableAddress(charT, 2);
  const T ch = pattern::Deref(charT, chAddress);
  const T one = constant(intT, 1);
  const T sAddress = variableAddress(structS, 3);
  const T field = pattern::FieldAccess(intT, pattern::Deref(structS, sAddress), 0, false);
  const T l = variable(longT, 4);
  // The first type is the target's, the other two are the type the simple operator works in: n +=
  // 2.5 gives int, double, double. For ch >>= long they are int, because a shift ignores the right
  // operand's type. The value is cast only where the operation needs it, as ch in n *= ch; the
  // target is passed as an address without a cast.
  expectTyped({
      {"n += 2.5", Op::AddAsg, n, z, pattern::AddAsg(intT, doubleT, doubleT, nAddress, z)},
      {"ch <<= 1", Op::ShlAsg, ch, one, pattern::ShlAsg(charT, intT, intT, chAddress, one)},
      {"ch >>= long", Op::ShrAsg, ch, l, pattern::ShrAsg(charT, intT, intT, chAddress, l)},
      {"n -= long", Op::SubAsg, n, l, pattern::SubAsg(intT, longT, longT, nAddress, l)},
      {"n *= ch", Op::MulAsg, n, ch,
       pattern::MulAsg(intT, intT, intT, nAddress, cast(intT, CastKind::IntegralCast, ch))},
      {"n /= 1", Op::DivAsg, n, one, pattern::DivAsg(intT, intT, intT, nAddress, one)},
      {"n %= 1", Op::ModAsg, n, one, pattern::ModAsg(intT, intT, intT, nAddress, one)},
      {"n &= 1", Op::AndAsg, n, one, pattern::AndAsg(intT, intT, intT, nAddress, one)},
      {"n |= 1", Op::OrAsg, n, one, pattern::OrAsg(intT, intT, intT, nAddress, one)},
      {"n ^= 1", Op::XorAsg, n, one, pattern::XorAsg(intT, intT, intT, nAddress, one)},
      {"s.m *= 1", Op::MulAsg, field, one,
       pattern::MulAsg(intT, intT, intT, pattern::FieldAccess(intT, sAddress, 0, false), one)},
  });
}

TEST(BuildCompoundAssignmentRule, GivesTheSimpleOperatorsMessagesAndInvalidLvalue) {
  const T s = variable(structS, 1);
  const T one = constant(intT, 1);
  const T x = variable(intT, 2);
  // The simple operator's refusal comes through unchanged, so s += 1 speaks of '+' and not of
  // '+='. In 3 ^= s both the target and the value are unfit, and the target is reported. A
  // register is refused here although plain = writes it.
  expectRefused({
      {"s += 1", Op::AddAsg, s, one,
       "operands expected to be compatible with '+', but have types 'struct S' and 'int'"},
      {"x %= 1.5", Op::ModAsg, x, doubleConstant(1.5),
       "operands expected to be integer types, but have types 'int' and 'double'"},
      {"register += 1", Op::AddAsg, test::registerRead(intT), one, "invalid lvalue"},
      {"3 += x", Op::AddAsg, constant(intT, 3), x, "invalid lvalue"},
      {"3 ^= s", Op::XorAsg, constant(intT, 3), s, "invalid lvalue"},
  });
}

TEST(BuildAddAndSubAssignment, TakeTheValueFirstAndTypeAsTheCompoundOperators) {
  const T nAddress = variableAddress(intT, 1);
  const T n = pattern::Deref(intT, nAddress);
  const T l = variable(longT, 2);
  // The value l comes first, yet the node stores to n; with the parameters exchanged it would be
  // typed long and hold the address of l.
  EXPECT_EQ(buildAddAssignment<Attr>(int16Run(), l, n),
            pattern::AddAsg(intT, longT, longT, nAddress, l));
  EXPECT_EQ(buildSubAssignment<Attr>(int16Run(), l, n),
            pattern::SubAsg(intT, longT, longT, nAddress, l));
  // The register is the target here and n the value, so the refusal concerns the second argument.
  const auto refused = buildAddAssignment<Attr>(int16Run(), n, test::registerRead(intT));
  // Must stop the test on failure, since error() may be called only when the result holds no tree.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid lvalue");
}

} // namespace
} // namespace tree_builder_binary_test
} // namespace vornale::debugger::expression
