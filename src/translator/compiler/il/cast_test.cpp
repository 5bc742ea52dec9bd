/*
 * Checks how conversions between C types are classified, built into expression trees and removed
 * again. The tests are tables: castKind maps a target and a source type to a kind, castWithKind
 * and cast apply a conversion to a tree, and elimCast simplifies a tree that already holds casts.
 * Expected trees are written out by hand and compared with ==. The types and the configuration
 * declared at the top are constants shared by the tests.
 */
#include "translator/compiler/il/cast.hpp"

#include "translator/compiler/il/cast_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::compiler::il::cast_test {
namespace {

using namespace tree_test;
using clang::CastKind;

const CastConfig<Attr> config = castConfig();

const QualType boolType = plain(Bool{});
const QualType unsignedChar = unsignedOf(8, clang::IntegerKind::IntegerUChar);
const QualType signedChar = signedOf(8, clang::IntegerKind::IntegerSChar);
const QualType short16 = signedOf(16, clang::IntegerKind::IntegerShort);
const QualType longLong = signedOf(64, clang::IntegerKind::IntegerLongLong);
// As large as floatType32 though another C type, as longDouble64 is to doubleType; with such pairs
// the cases show that size decides whether a floating cast is needed.
const QualType double32 = floatOf(32, clang::FloatKind::FloatingPointDouble);
const QualType longDouble64 = floatOf(64, clang::FloatKind::FloatingPointLongDouble);
const QualType record = plain(Struct{Tag{TagIdent{1}, "r"}});
// It names no underlying type; as the target of a cast it is treated as int.
const QualType enumType = plain(Enum<NoAnnotation>{Tag{TagIdent{2}, "e"}, {}, std::nullopt});

// The qualifier goes on a copy of the pointee, not on the pointer, because a pointer's memory is
// read from the type it points to.
QualType pointerInto(Qualifier memory, const QualType& pointee) {
  QualType placed = pointee;
  placed.rawQualifiers.insert(memory);
  return pointerTo(placed);
}
const QualType farInt = pointerInto(Qualifier::Far, intType);
const QualType farChar = pointerInto(Qualifier::Far, charType);
const QualType nearInt = pointerInto(Qualifier::Near, intType);
const QualType nearChar = pointerInto(Qualifier::Near, charType);

// The kind is the caller's choice and is not derived from the types, so a case can pair them
// freely.
T castTo(const QualType& type, CastKind kind, T operand) {
  return pattern::Cast<Attr>(type, kind, std::move(operand));
}
// A value of the type read from memory: no constant, no variable.
T valueOf(const QualType& type, std::int64_t n = 1) {
  // Values with different n read different variables and so are distinct trees. Retyping such a
  // value changes the type of the Deref only; the pointer below keeps its old pointee, as the
  // expected trees spell out.
  return pattern::Deref<Attr>(type, refVar(pointerTo(type), n));
}

// castKind gets the two types and no configuration. Aliases are looked through and an enumeration
// counts as an integer. Between pointers the memory decides, not the pointee: near char to near
// int is NoOp, near int to far int is an AddressSpaceConversion. A pointer that names no memory
// differs from a far one here, although castConfig treats both as Far. Int to pointer also gives
// AddressSpaceConversion, not IntegralToPointer.
TEST(CastKinds, ClassifyEveryConversion) {
  const struct {
    QualType target;
    QualType source;
    CastKind expected;
  } cases[] = {
      {doubleType, floatType32, CastKind::FloatingCast},
      {floatType32, intType, CastKind::IntegralToFloating},
      {floatType32, boolType, CastKind::IntegralToFloating},
      {intType, doubleType, CastKind::FloatingToIntegral},
      {charType, alias("myint", intType), CastKind::IntegralCast},
      {intType, enumType, CastKind::IntegralCast},
      {farInt, intType, CastKind::AddressSpaceConversion},
      {intType, farInt, CastKind::AddressSpaceConversion},
      {pointerTo(intType), doubleType, CastKind::AddressSpaceConversion},
      {nearInt, nearChar, CastKind::NoOp},
      {pointerTo(intType), alias("cp", pointerTo(charType)), CastKind::NoOp},
      {farInt, nearInt, CastKind::AddressSpaceConversion},
      {farInt, pointerTo(intType), CastKind::AddressSpaceConversion},
      {record, record, CastKind::NoOp},
  };
  for (const auto& c : cases)
    EXPECT_EQ(castKind(c.target, c.source), c.expected)
        << common::show(c.source) << " to " << common::show(c.target);
}

// An integer cast to the same size rewrites the node's type, one to another size wraps the tree.
// Integer constants are recomputed instead: 255 as a signed char has its top bit set and becomes
// -1 as a short, while 255 as an unsigned char stays 255. The 64-bit -1 made a near pointer keeps
// its low 32 bits, 0xFFFFFFFF. Between floating types of equal size the tree comes back as it was,
// its old type included.
TEST(CastWithKind, RetypesConvertsOrWraps) {
  const T u = valueOf(unsignedInt);
  const T f = valueOf(floatType32);
  const T p = valueOf(farInt);
  const struct {
    std::string name;
    QualType target;
    CastKind kind;
    T tree;
    T expected;
  } cases[] = {
      {"a same-size integer", intType, CastKind::IntegralCast, u,
       pattern::Deref<Attr>(intType, refVar(pointerTo(unsignedInt), 1))},
      {"a larger integer", longLong, CastKind::IntegralCast, u,
       castTo(longLong, CastKind::IntegralCast, u)},
      {"the tree's own type", unsignedInt, CastKind::IntegralCast, u, u},
      {"an unsigned constant", short16, CastKind::IntegralCast, constant(unsignedChar, 255),
       constant(short16, 255)},
      {"a signed constant", short16, CastKind::IntegralCast, constant(signedChar, 255),
       constant(short16, -1)},
      // Floating constants hold bit patterns: integer constants do not
      // become one, nor they integers, without a conversion.
      {"an integer constant to a floating type", floatType32, CastKind::IntegralToFloating,
       constant(intType, 5),
       castTo(floatType32, CastKind::IntegralToFloating, constant(intType, 5))},
      {"a floating constant to an integer", intType, CastKind::FloatingToIntegral,
       constant(floatType32, 0x3F800000),
       castTo(intType, CastKind::FloatingToIntegral, constant(floatType32, 0x3F800000))},
      {"a constant to a pointer", nearInt, CastKind::IntegralToPointer, constant(longLong, -1),
       constant(nearInt, 0xFFFFFFFF)},
      {"a same-size floating type", double32, CastKind::FloatingCast, f, f},
      {"a floating type of another size", doubleType, CastKind::FloatingCast, f,
       castTo(doubleType, CastKind::FloatingCast, f)},
      {"NoOp", nearInt, CastKind::NoOp, p, p},
      {"ToVoid", plain(Void{}), CastKind::ToVoid, p, p},
      {"an integer to a pointer", farInt, CastKind::IntegralToPointer, u,
       castTo(farInt, CastKind::IntegralToPointer, u)},
  };
  // The kind passed in decides, not the types: a far pointer cast to a near one with NoOp comes
  // back unchanged, although castKind calls that pair an AddressSpaceConversion.
  for (const auto& c : cases)
    EXPECT_EQ(castWithKind(config, c.target, c.kind, c.tree), c.expected) << c.name;
  // cast takes no kind; it finds one from the target and the tree's own type.
  EXPECT_EQ(cast(config, longLong, u), castTo(longLong, CastKind::IntegralCast, u));
  EXPECT_EQ(cast(config, farInt, valueOf(nearInt)),
            castTo(farInt, CastKind::AddressSpaceConversion, valueOf(nearInt)));
}

// Where tree and expected are equal, the case states that elimCast must leave the tree alone.
struct ElimCase {
  std::string name;
  T tree;
  T expected;
};

void expectEliminations(const std::vector<ElimCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(elimCast(config, c.tree), c.expected) << c.name;
}

TEST(ElimCast, IntegralCastsAndOperands) {
  const T a = valueOf(intType, 1);
  const T b = valueOf(intType, 2);
  const T c = valueOf(charType, 3);
  const T toUnsignedA = castTo(unsignedInt, CastKind::IntegralCast, a);
  const T toUnsignedB = castTo(unsignedInt, CastKind::IntegralCast, b);
  // The way through char keeps only the low 8 bits, so 300 would come out as 44; the pair cannot
  // go as the one that widens first does.
  const T narrowing =
      castTo(intType, CastKind::IntegralCast, castTo(charType, CastKind::IntegralCast, a));
  // Division depends on the sign of its type: -6 / 2 is -3, but the same 32-bit patterns divided
  // as unsigned give 2147483645. The cast over a quotient therefore stays instead of being
  // absorbed by retyping the node.
  const T quotient = pattern::Div<Attr>(intType, a, b);
  const T overQuotient = castTo(unsignedInt, CastKind::IntegralCast, quotient);
  // A sign change over a read moves into the type of the Deref, which keeps its volatile. Below
  // Add, Mul and Neg it is dropped, as the low bits of those results do not depend on the
  // operands' sign. A Cast node that carries a plain type in place of a cast's type and kind is
  // passed over, and even its operand keeps its cast.
  expectEliminations({
      {"NoOp", castTo(intType, CastKind::NoOp, a), a},
      {"ToVoid", castTo(plain(Void{}), CastKind::ToVoid, a), a},
      {"a built-in function", castTo(intType, CastKind::BuiltinFnToFnPtr, a),
       castTo(intType, CastKind::BuiltinFnToFnPtr, a)},
      {"char over int over char",
       castTo(charType, CastKind::IntegralCast, castTo(intType, CastKind::IntegralCast, c)), c},
      {"int over char over int", narrowing, narrowing},
      {"a sign change of a plain value", toUnsignedA,
       pattern::Deref<Attr>(unsignedInt, refVar(pointerTo(intType), 1))},
      {"a sign change of a quotient", overQuotient, overQuotient},
      {"a sign change of a volatile value",
       castTo(unsignedInt, CastKind::IntegralCast, valueOf(volatileInt, 4)),
       pattern::Deref<Attr>(addQualifier(Qualifier::Volatile, unsignedInt),
                            refVar(pointerTo(volatileInt), 4))},
      {"an enumeration target counts as int", castTo(enumType, CastKind::IntegralCast, a), a},
      {"both operands of a binary node", pattern::Add<Attr>(intType, toUnsignedA, toUnsignedB),
       pattern::Add<Attr>(intType, a, b)},
      {"only the left operand of ScaleVLA",
       pattern::ScaleVLA<Attr>(intType, toUnsignedA, toUnsignedB),
       pattern::ScaleVLA<Attr>(intType, a, toUnsignedB)},
      {"the right operand when the left is no cast", pattern::Mul<Attr>(intType, a, toUnsignedB),
       pattern::Mul<Attr>(intType, a, b)},
      {"a widening operand stays",
       pattern::Add<Attr>(intType, castTo(intType, CastKind::IntegralCast, c), b),
       pattern::Add<Attr>(intType, castTo(intType, CastKind::IntegralCast, c), b)},
      {"the operand of a unary node", pattern::Neg<Attr>(intType, toUnsignedA),
       pattern::Neg<Attr>(intType, a)},
      {"a Cast node that is no cast",
       Unary<Attr>{NodeLabel::Cast, QT<QualType>{intType}, toUnsignedA},
       Unary<Attr>{NodeLabel::Cast, QT<QualType>{intType}, toUnsignedA}},
      {"a leaf", a, a},
  });
}

TEST(ElimCast, BitCastsDecaysAndWidenings) {
  const T c = valueOf(charType, 3);
  const T i = valueOf(intType, 4);
  const T d = valueOf(doubleType, 5);
  const T array = refVar(pointerTo(arrayOf(ArraySizeConst{2}, intType)), 6);
  const T function = pattern::RefFun<Attr>(intType, 7);
  // An LDeref must have a function type for the decay above it to vanish; the same cast over an
  // LDeref of int stays.
  const QualType functionType =
      plain(FunType<NoAnnotation>{intType, {}, IsPrototyped{true}, IsVariadic{}, {}});
  // The two members differ only in the memory their pointer type names. A bit cast to farChar is
  // absorbed by the far one and stays over the near one.
  const T member = pattern::FieldAccess<Attr>(farInt, i, 2, true);
  const T nearMember = pattern::FieldAccess<Attr>(nearInt, i, 2, true);
  // Widening char to short keeps the value, so a later conversion to a pointer or a floating type
  // can start from the char itself.
  const T widened = castTo(short16, CastKind::IntegralCast, c);
  // Dropping an inner integer cast must not change the number converted. A char of -1 widened to
  // unsigned int is 4294967295, which as a double is not -1.0, so that cast stays; an unsigned
  // char of 200 is 200 as a short as well, so that one goes. Narrowing stays because an int of
  // 70000 would become 4464 as a short. Widening to 64 bits before a pointer conversion stays too,
  // being larger than the pointer.
  expectEliminations({
      {"a constant of the same size", castTo(farInt, CastKind::BitCast, constant(longType, 64)),
       constant(farInt, 64)},
      {"a constant of another size", castTo(farInt, CastKind::BitCast, constant(longLong, 64)),
       castTo(farInt, CastKind::BitCast, constant(longLong, 64))},
      {"a member in the same memory", castTo(farChar, CastKind::BitCast, member),
       pattern::FieldAccess<Attr>(farChar, i, 2, true)},
      {"a member in another memory", castTo(farChar, CastKind::BitCast, nearMember),
       castTo(farChar, CastKind::BitCast, nearMember)},
      {"a decay", castTo(farChar, CastKind::BitCast, pattern::Decay<Attr>(farInt, array)),
       pattern::Decay<Attr>(farChar, array)},
      {"a function reference",
       castTo(pointerTo(functionType), CastKind::FunctionToPointerDecay, function), function},
      {"a function read",
       castTo(pointerTo(functionType), CastKind::FunctionToPointerDecay,
              pattern::LDeref<Attr>(functionType, i)),
       i},
      {"a read of something else",
       castTo(pointerTo(functionType), CastKind::FunctionToPointerDecay,
              pattern::LDeref<Attr>(intType, i)),
       castTo(pointerTo(functionType), CastKind::FunctionToPointerDecay,
              pattern::LDeref<Attr>(intType, i))},
      {"a widened integer to a pointer", castTo(farInt, CastKind::IntegralToPointer, widened),
       castTo(farInt, CastKind::IntegralToPointer, c)},
      {"an integer widened past the pointer",
       castTo(farInt, CastKind::IntegralToPointer, castTo(longLong, CastKind::IntegralCast, c)),
       castTo(farInt, CastKind::IntegralToPointer, castTo(longLong, CastKind::IntegralCast, c))},
      {"a narrowed integer to a pointer",
       castTo(farInt, CastKind::IntegralToPointer, castTo(short16, CastKind::IntegralCast, i)),
       castTo(farInt, CastKind::IntegralToPointer, castTo(short16, CastKind::IntegralCast, i))},
      {"a signed integer widened to unsigned to a floating type",
       castTo(doubleType, CastKind::IntegralToFloating,
              castTo(unsignedInt, CastKind::IntegralCast, c)),
       castTo(doubleType, CastKind::IntegralToFloating,
              castTo(unsignedInt, CastKind::IntegralCast, c))},
      {"an unsigned integer widened to signed to a pointer",
       castTo(farInt, CastKind::IntegralToPointer,
              castTo(short16, CastKind::IntegralCast, valueOf(unsignedChar))),
       castTo(farInt, CastKind::IntegralToPointer, valueOf(unsignedChar))},
      {"a widened integer to a floating type",
       castTo(doubleType, CastKind::IntegralToFloating,
              castTo(longLong, CastKind::IntegralCast, c)),
       castTo(doubleType, CastKind::IntegralToFloating, c)},
      {"a same-size floating cast over casts",
       castTo(doubleType, CastKind::FloatingCast, castTo(longDouble64, CastKind::FloatingCast, d)),
       d},
      {"a same-size floating cast", castTo(longDouble64, CastKind::FloatingCast, d), d},
      {"a floating cast of another size", castTo(floatType32, CastKind::FloatingCast, d),
       castTo(floatType32, CastKind::FloatingCast, d)},
  });
}

TEST(ElimCast, AddressSpaceConversions) {
  // y's memory converts when dereferenced, z's does not.
  const T y = valueOf(nearInt, 1);
  const T z = valueOf(farChar, 2);
  // These three differ in the memory their pointer type names: Far, none and Near. Only the near
  // one keeps its conversion below.
  const T farVar = refVar(farInt, 3);
  const T plainVar = refVar(pointerTo(intType), 4);
  const T nearVar = refVar(nearInt, 5);
  const auto asc = [](const QualType& type, T operand) {
    return castTo(type, CastKind::AddressSpaceConversion, std::move(operand));
  };
  // The kind for converting a reference to a variable, which elimCast resolves by other rules than
  // a conversion of a pointer value.
  const auto ascRef = [](const QualType& type, T operand) {
    return castTo(type, CastKind::AddressSpaceConversionRefVar, std::move(operand));
  };
  // Two steps from y to far char and on to far int become one step to far int, but a near step
  // between far ones stays, since near and far pointers differ in size here. Far to far changes no
  // bits, so z is merely retyped. A variable reference takes the new type directly when its memory
  // is Far or unnamed, and keeps the conversion when it is Near, decayed or not.
  expectEliminations({
      {"an inner conversion that keeps the bits goes", asc(farInt, asc(farChar, y)),
       asc(farInt, y)},
      {"an inner conversion that changes them stays", asc(farInt, asc(nearInt, asc(farChar, y))),
       asc(farInt, asc(nearInt, y))},
      {"a variable conversion of the target's type", asc(farInt, ascRef(farChar, farVar)), farVar},
      {"a variable conversion of another type", asc(farInt, ascRef(farChar, plainVar)),
       asc(farInt, plainVar)},
      {"a conversion that keeps the bits", asc(farInt, z), setNodeType(z, farInt)},
      {"a conversion that changes them", asc(nearInt, z), asc(nearInt, z)},
      {"a variable in the default memory", ascRef(farChar, farVar), refVar(farChar, 3)},
      {"a variable in no named memory", ascRef(pointerTo(charType), plainVar),
       refVar(pointerTo(charType), 4)},
      {"a variable outside the default memory", ascRef(nearChar, nearVar),
       ascRef(nearChar, nearVar)},
      {"a decayed variable outside the default memory",
       ascRef(nearChar, pattern::Decay<Attr>(nearInt, nearVar)),
       ascRef(nearChar, pattern::Decay<Attr>(nearInt, nearVar))},
  });
  // The operand of an AddressSpaceConversion must have a pointer type when it reaches elimCast; an
  // int there ends in an internal error that names the type.
  expectInternalError(
      [] { elimCast(config, castTo(farInt, CastKind::AddressSpaceConversion, valueOf(intType))); },
      "internal error: pointerTypeMemory: not a pointer type: int");
}

} // namespace
} // namespace vornale::translator::compiler::il::cast_test
