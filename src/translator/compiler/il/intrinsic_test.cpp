/*
 * Checks the intrinsic codes as an enumeration, the intrinsic records with their argument checks,
 * and the predicates that accept or refuse types. Records and trees are instantiated with int for
 * both the register and the function reference, so no target model is needed. Small builders make
 * the types, and the predicates then run over one table whose rows mostly vary a single property
 * of an accepted type.
 */
#include "translator/compiler/il/intrinsic.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il::intrinsic_test {
namespace {

using common::options::Qualifier;
using namespace type_test;

// The debugger's trees name functions by number; registers here are numbers too.
using TestIntrinsic = Intrinsic<int, int>;
using Argument = IntrinsicArgument<int, int>;
using Attr = TreeAttribute<int, int, QualType, VarIdent>;

// Size and kind are independent here, so a test can build pairs that disagree, such as 32 bits
// with the unsigned short kind.
QualType unsignedType(std::int64_t bits, clang::IntegerKind kind, QualifierSet qualifiers = {}) {
  return plain(Unsigned{common::BitSize{bits}, kind, std::nullopt}, std::move(qualifiers));
}

const QualType ushortType = unsignedType(16, clang::IntegerKind::IntegerUShort);
const QualType voidType = plain(Void{});

// An absent variadic count makes an ordinary function; IsVariadic{0} makes a variadic one without
// fixed parameters.
QualType functionType(QualType result, std::vector<QualType> parameters,
                      IsVariadic variadic = IsVariadic{std::nullopt}) {
  return plain(FunType<NoAnnotation>{
      std::move(result), std::move(parameters), IsPrototyped{true}, variadic, {}});
}

// Positions count from zero in declaration order, so BuiltinCLZ, the eighteenth code, is 17. With
// twenty codes, 20 and -1 are the nearest tags outside the range, and stepping past either end
// fails instead of wrapping. Inserting a code in the middle shifts the later numbers.
TEST(IntrinsicCode, PositionsTextsAndEnds) {
  EXPECT_EQ(common::fromEnum(IntrinsicCode::BuiltinCLZ), 17);
  EXPECT_EQ(common::toEnum<IntrinsicCode>(12), IntrinsicCode::GetReturnAddress24);
  EXPECT_EQ(common::show(IntrinsicCode::GetReturnAddress24), "GetReturnAddress24");
  EXPECT_EQ(common::show(IntrinsicCode::EnableInterrupts), "EnableInterrupts");
  expectProgramError([] { common::toEnum<IntrinsicCode>(20); },
                     "toEnum{IntrinsicCode}: tag (20) is outside of enumeration's range (0,19)");
  expectProgramError([] { common::toEnum<IntrinsicCode>(-1); },
                     "toEnum{IntrinsicCode}: tag (-1) is outside of enumeration's range (0,19)");
  expectProgramError([] { common::succ(IntrinsicCode::BuiltinCLZLL); },
                     "succ{IntrinsicCode}: tried to take `succ' of last tag in enumeration");
  expectProgramError([] { common::pred(IntrinsicCode::EnableInterrupts); },
                     "pred{IntrinsicCode}: tried to take `pred' of first tag in enumeration");
}

TEST(IntrinsicCode, AllIntrinsicsAreTheTwentyCodesInOrder) {
  const std::vector<IntrinsicCode> all = allIntrinsics();
  // A new code has to be added to the enumeration, to its name table and to this count.
  ASSERT_EQ(all.size(), 20u);
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(common::fromEnum(all[i]), static_cast<std::int64_t>(i));
  EXPECT_EQ(all, common::enumFromTo(IntrinsicCode::EnableInterrupts, IntrinsicCode::BuiltinCLZLL));
}

TEST(Intrinsic, RecordsAreEqualByNameOnly) {
  const TestIntrinsic ei{IntrinsicCode::EnableInterrupts, "__ei", voidType, nullptr};
  // Code, result type and check all differ from those of ei; the shared name is enough for
  // equality.
  const TestIntrinsic sameName{IntrinsicCode::BuiltinCLZ, "__ei", intType,
                               [](const std::vector<Argument>&) { return std::string("no"); }};
  EXPECT_EQ(ei, sameName);
  EXPECT_NE(ei, setIntrName(ei, "__di"));
  // The setters take the record by value and return it changed, so they nest and ei itself stays
  // as it was.
  const TestIntrinsic recoded = setIntrCode(setIntrReturn(ei, intType), IntrinsicCode::Synchronize);
  EXPECT_EQ(recoded._intrCode, IntrinsicCode::Synchronize);
  EXPECT_EQ(recoded._intrReturn, intType);
  EXPECT_EQ(recoded._intrName, "__ei");
}

TEST(Intrinsic, EmptyArgListComplainsAboutAnyArgument) {
  const TestIntrinsic nop{IntrinsicCode::NoOperation, "__nop", voidType, nullptr};
  const std::vector<Argument> one = {Leaf<Attr>{NodeLabel::DummyNode, QT<QualType>{intType}}};
  EXPECT_EQ(emptyArgList(nop, one), "__nop expects empty argument list");
  EXPECT_EQ(emptyArgList(nop, {}), std::nullopt);
  // The one-argument emptyArgList returns a check that holds its own copy of the record. Its
  // complaint therefore uses the name nop has at this point; renaming the record later would not
  // change the text.
  const TestIntrinsic checked = setIntrValidate(nop, emptyArgList(nop));
  EXPECT_EQ(checked._intrValidate(one), "__nop expects empty argument list");
  EXPECT_EQ(checked._intrValidate({}), std::nullopt);
  // A plain int can stand as the third argument because inspectArgList takes any types and looks
  // at none of the values.
  EXPECT_EQ(inspectArgList(nop, one, 3), std::nullopt);
}

TEST(Intrinsic, InterruptStateTypeHasTheSizesUnsignedKind) {
  EXPECT_EQ(std::get<Unsigned>(interruptStateType(common::BitSize{16}).rawTypePart).kind,
            clang::IntegerKind::IntegerUShort);
  // At 32 bits the kind is unsigned long, not unsigned int, so acceptInterruptStateType refuses an
  // unsigned int of the same size.
  const QualType state32 = interruptStateType(common::BitSize{32});
  const auto& part = std::get<Unsigned>(state32.rawTypePart);
  EXPECT_EQ(part.kind, clang::IntegerKind::IntegerULong);
  EXPECT_EQ(part.size, common::BitSize{32});
  EXPECT_EQ(part.ownName, std::nullopt);
  EXPECT_TRUE(state32.rawQualifiers.empty());
  expectInternalError([] { interruptStateType(common::BitSize{12}); },
                      "internal error: integralSizeType: no integer kind for 12 bits");
}

// The type's alternative is tested before the wanted type is built. int is refused before the size
// 12 matters, while an unsigned type gets as far as integralSizeType, which has no kind for 12
// bits.
TEST(Intrinsic, InterruptStateTypeOfAKindlessSizeFailsOnlyForUnsignedTypes) {
  EXPECT_FALSE(acceptInterruptStateType(common::BitSize{12}, intType));
  expectInternalError([] { acceptInterruptStateType(common::BitSize{12}, ushortType); },
                      "internal error: integralSizeType: no integer kind for 12 bits");
}

TEST(Intrinsic, AcceptPredicates) {
  using Predicate = std::function<bool(const QualType&)>;
  // Binds the size so that the two-argument predicate fits the table's one-argument form.
  const Predicate state16 = [](const QualType& q) {
    return acceptInterruptStateType(common::BitSize{16}, q);
  };
  struct Case {
    std::string name;
    Predicate accept;
    QualType type;
    bool expected;
  };
  const QualType voidFunction = functionType(voidType, {});
  // The state rows vary the qualifier, the kind, the size and the signedness; a const inside a
  // typedef counts too, since it shows once the typedef is stripped. The pointer rows place const
  // or a typedef on the pointer, the pointee or the result: typedefs pass, const does not. The
  // unsigned short rows show the looser rule, under which a volatile type passes and so does
  // another kind of 16 bits.
  const std::vector<Case> cases = {
      {"state: unsigned short", state16, ushortType, true},
      {"state: typedef of unsigned short", state16, alias("u16", ushortType), true},
      {"state: const unsigned short", state16,
       unsignedType(16, clang::IntegerKind::IntegerUShort, {Qualifier::Const}), false},
      {"state: typedef of const unsigned short", state16,
       alias("cu16", unsignedType(16, clang::IntegerKind::IntegerUShort, {Qualifier::Const})),
       false},
      {"state: 16 bits of another kind", state16, unsignedType(16, clang::IntegerKind::IntegerUInt),
       false},
      {"state: unsigned short kind of 32 bits", state16,
       unsignedType(32, clang::IntegerKind::IntegerUShort), false},
      {"state: signed short", state16,
       plain(Signed{common::BitSize{16}, clang::IntegerKind::IntegerShort, std::nullopt}), false},
      {"void*: plain", acceptVoidPointer, pointerTo(voidType), true},
      {"void*: to const void", acceptVoidPointer, pointerTo(plain(Void{}, {Qualifier::Const})),
       false},
      {"void*: const pointer", acceptVoidPointer, pointerTo(voidType, {Qualifier::Const}), false},
      {"void*: typedef of the pointer", acceptVoidPointer, alias("vp", pointerTo(voidType)), true},
      {"void*: to a typedef of void", acceptVoidPointer, pointerTo(alias("v", voidType)), true},
      {"void*: to int", acceptVoidPointer, pointerTo(intType), false},
      {"void*: not a pointer", acceptVoidPointer, voidType, false},
      {"void(*)(): plain", acceptVoidFunctionPointer, pointerTo(voidFunction), true},
      {"void(*)(): variadic without parameters", acceptVoidFunctionPointer,
       pointerTo(functionType(voidType, {}, IsVariadic{0})), true},
      {"void(*)(): through typedefs", acceptVoidFunctionPointer,
       alias("fp", pointerTo(alias("f", functionType(alias("v", voidType), {})))), true},
      {"void(*)(): one parameter", acceptVoidFunctionPointer,
       pointerTo(functionType(voidType, {intType})), false},
      {"void(*)(): int result", acceptVoidFunctionPointer, pointerTo(functionType(intType, {})),
       false},
      {"void(*)(): const void result", acceptVoidFunctionPointer,
       pointerTo(functionType(plain(Void{}, {Qualifier::Const}), {})), false},
      {"void(*)(): const pointer", acceptVoidFunctionPointer,
       pointerTo(voidFunction, {Qualifier::Const}), false},
      {"void(*)(): pointer to void", acceptVoidFunctionPointer, pointerTo(voidType), false},
      {"ushort: volatile", acceptUnsignedShort,
       unsignedType(16, clang::IntegerKind::IntegerUShort, {Qualifier::Volatile}), true},
      {"ushort: another 16-bit kind", acceptUnsignedShort,
       unsignedType(16, clang::IntegerKind::IntegerUInt), true},
      {"ushort: typedef", acceptUnsignedShort, alias("u16", ushortType), true},
      {"ushort: 32 bits", acceptUnsignedShort, unsignedType(32, clang::IntegerKind::IntegerUShort),
       false},
      {"ushort: signed short", acceptUnsignedShort,
       plain(Signed{common::BitSize{16}, clang::IntegerKind::IntegerShort, std::nullopt}), false},
      {"bool: const", acceptBool, plain(Bool{}, {Qualifier::Const}), true},
      {"bool: typedef", acceptBool, alias("b", plain(Bool{})), true},
      {"bool: int", acceptBool, intType, false},
  };
  // The row's name goes into the failure message, since a bare true against false would not tell
  // which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(c.accept(c.type), c.expected) << c.name;
}

} // namespace
} // namespace vornale::translator::compiler::il::intrinsic_test
